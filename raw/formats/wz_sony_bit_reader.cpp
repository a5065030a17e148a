#include "raw/formats/wz_sony_bit_reader.h"

#include <algorithm>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"

void wz_sony_bit_reader::Refill() {
  while (fCount <= 56) {
    uint64 byte = 0;
    if (fStream.Position() < fStream.Length()) {
      byte = fStream.ReadUInt8();
    } else {
      fPadBits += 8;
    }
    fBits |= byte << (56 - fCount);
    fCount += 8;
  }
}

int32 wz_sony_bit_reader::DecodeDifference() {
  Refill();
  const uint32 w = uint32(fBits >> 32);
  uint32 prefix = 0, bits = 0;
  int32 fixed = 0;
  switch (w >> 29) {
    case 3: prefix = 3; break;  // 011: 0
    case 7: prefix = 3, fixed = 1; break;
    case 6: prefix = 3, fixed = -1; break;
    default:
      if ((w >> 30) == 2) {
        prefix = 2, bits = 2;
      } else {
        // 0 1 0 takes 3 value bits; then k zeros and a one take k + 2.
        const uint32 zeros = uint32(__builtin_clz(w | 1));
        if (zeros >= 15) dng_throw_bad_format("Sony difference without a code");
        prefix = zeros == 1 ? 3 : zeros + 1;
        bits = zeros == 1 ? 3 : zeros + 2;
      }
      break;
  }
  const uint32 length = prefix + bits;
  // Bits past the stream's end were never the camera's.
  if (length + fPadBits > fCount) dng_throw_end_of_file();
  int32 value = fixed;
  if (bits) {
    const uint32 v = (w << prefix) >> (32 - bits);
    value = (v >> (bits - 1)) ? int32(v) : int32(v) - int32((1u << bits) - 1);
  }
  fBits <<= length;
  fCount -= length;
  return value;
}

namespace {

void DecodeColumns(dng_host& host, wz_sony_bit_reader& reader, dng_image& image, uint32 width, uint32 height) {
  const dng_int_rect& bounds = image.Bounds();
  if (bounds.Width() != width || bounds.Height() != height || bounds.t != 0 || bounds.l != 0) {
    dng_throw_program_error("Sony column image size");
  }
  constexpr uint32 kBand = 40;
  // The band row by row: the decoder walks it column by column.
  std::unique_ptr<dng_memory_block> block = host.Allocate(kBand * height * sizeof(uint16));
  uint16* band = block->Buffer_T<uint16>();
  const uint32 bands = width / kBand;
  for (uint32 k = 0; k < bands; ++k) {
    // A band is a hundred thousand samples: a user's cancel is heard per band.
    host.SniffForAbort();
    for (uint32 j = 0; j < kBand; ++j) {
      // Column j of the band is image column width - 40k - 1 - j.
      const uint32 column = kBand - 1 - j;
      for (uint32 q = 0; q < 2; ++q) {
        for (uint32 row = q; row < height; row += 2) {
          band[row * kBand + column] = uint16(std::clamp(reader.Accumulate(), 0, 65535));
        }
        const bool last = k + 1 == bands && j + 1 == kBand && q == 1;
        if (!last)
          for (uint32 i = 0; i < 4; ++i) reader.Accumulate();
      }
    }
    dng_pixel_buffer buffer;
    const int32 left = int32(width - kBand * (k + 1));
    buffer.fArea = dng_int_rect(0, left, int32(height), left + int32(kBand));
    buffer.fPlanes = 1;
    buffer.fRowStep = int32(kBand);
    buffer.fColStep = 1;
    buffer.fPlaneStep = 1;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = band;
    image.Put(buffer);
  }
}

}  // namespace

void wz_decode_sony_a100(dng_host& host, dng_stream& stream, dng_image& image) {
  wz_sony_bit_reader reader(stream);
  for (uint32 i = 0; i < 2608; ++i) reader.Accumulate();
  DecodeColumns(host, reader, image, 3880, 2600);
}

void wz_decode_sony_columns_3880(dng_host& host, dng_stream& stream, dng_image& image) {
  wz_sony_bit_reader reader(stream);
  DecodeColumns(host, reader, image, 3880, 2600);
}

void wz_decode_sony_columns_4600(dng_host& host, dng_stream& stream, dng_image& image) {
  wz_sony_bit_reader reader(stream);
  DecodeColumns(host, reader, image, 4600, 3064);
}
