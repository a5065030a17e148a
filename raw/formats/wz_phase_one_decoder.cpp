/*
 * Decodes Phase One raw data into an image a row at a time, from either of two storage forms.
 * Plain data are 16-bit samples, in one format also mixed in pairs under two keys. Compressed rows
 * are found through a table of offsets and rebuilt from variable-length differences. The
 * compressed path also appends opcodes for the tone curve, scaling and black deltas, in an order
 * that matters because each works on the result of the one before, and it lowers the layout's
 * black level by what the column deltas take over.
 */
#include "raw/formats/wz_phase_one_decoder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_reader.h"

namespace {

// Read in pairs: the count of leading zeros picks the pair and one more bit the member.
constexpr uint32 kPhaseOneLengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};

// Bits most significant first from 32-bit words appended below the rest.
class PhaseOneBits {
 public:
  explicit PhaseOneBits(dng_stream& stream) : fStream(stream) {}
  // n must stay below 32 for the mask's shift; the decoder asks for 16 at most. A refill happens
  // only when fewer than n bits are left, so the 64-bit window has room for the new word and one
  // refill is enough.
  uint32 Get(uint32 n) {
    if (fCount < n) {
      fWindow = fWindow << 32 | fStream.ReadUInt32();
      fCount += 32;
    }
    fCount -= n;
    return uint32(fWindow >> fCount) & ((1u << n) - 1);
  }

 private:
  dng_stream& fStream;
  uint64 fWindow = 0;
  uint32 fCount = 0;
};

// A first bit of 1 keeps the current length. Bits 0, 0, 1, 1 count two zeros, then pick index 2 *
// 1 + 1 = 3, a length of 9. Five zeros end the count without a closing 1, which keeps the index
// within the table.
uint32 PhaseOneNextLength(PhaseOneBits& bits, uint32 length) {
  uint32 zeros = 0;
  while (zeros < 5 && bits.Get(1) == 0) ++zeros;
  if (zeros == 0) return length;
  return kPhaseOneLengths[2 * (zeros - 1) + bits.Get(1)];
}

// End of file unless `bytes` bytes stand at `offset`.
void PhaseOneCheckSpan(dng_stream& stream, uint64 offset, uint64 bytes) {
  const uint64 length = stream.Length();
  // Subtracting avoids overflow in offset + bytes. Zero bytes only asks that the offset not lie
  // past the end.
  if (offset > length || bytes > length - offset) dng_throw_end_of_file();
}

// `count` signed 16-bit values at `offset`, every `stride`-th from `first`,
// less `bias`, as a delta table.
std::unique_ptr<dng_memory_block> PhaseOneDeltas(dng_host& host, dng_stream& stream, uint64 offset, uint32 count,
                                                 uint32 stride, uint32 first, int64 bias) {
  PhaseOneCheckSpan(stream, offset, uint64(count) * stride * 2);
  std::unique_ptr<dng_memory_block> table = host.Allocate(uint64(count) * sizeof(real32));
  real32* out = table->Buffer_T<real32>();
  stream.SeekForRead(offset);
  for (uint32 i = 0; i < count; ++i) {
    int16 value = 0;
    // All the interleaved values are read to keep the stream in step, and one is kept: stride 2
    // with first 1 takes values 1, 3, 5 and so on.
    for (uint32 k = 0; k < stride; ++k) {
      const int16 v = int16(stream.ReadUInt16());
      if (k == first) value = v;
    }
    out[i] = real32(int64(value) - bias);
  }
  return table;
}

dng_area_spec PhaseOneArea(int32 top, int32 left, int32 bottom, int32 right) {
  return dng_area_spec(dng_int_rect(top, left, bottom, right), 0, 1, 1, 1);
}

}  // namespace

void wz_phaseone_bit_decoder::DecodeRow(dng_stream& stream, uint16* out, uint32 count) {
  PhaseOneBits bits(stream);
  // Even and odd columns keep separate lengths and predictors, since neighbours in a mosaic row
  // differ in colour. Length 14 means whole 16-bit samples, so a row needs no earlier value to
  // start from.
  uint32 length[2] = {14, 14};
  uint16 pred[2] = {0, 0};
  const uint32 groups = count / 8;
  for (uint32 g = 0; g < groups; ++g) {
    length[0] = PhaseOneNextLength(bits, length[0]);
    length[1] = PhaseOneNextLength(bits, length[1]);
    for (uint32 j = 0; j < 8; ++j) {
      const uint32 p = j & 1, n = length[p];
      if (n == 14) {
        pred[p] = uint16(bits.Get(16));
      } else {
        // Centres the code round zero: with n 8, codes 0 to 255 stand for -127 to 128, so code 130
        // adds 3. Sums wrap to 16 bits.
        pred[p] = uint16(pred[p] + bits.Get(n) + 1 - (1u << (n - 1)));
      }
      out[8 * g + j] = pred[p];
    }
  }
  // Samples after the last full group of eight are stored whole: a width of 20 has 16 coded and 4
  // plain.
  for (uint32 i = groups * 8; i < count; ++i) out[i] = uint16(bits.Get(16));
}

void wz_decode_phaseone_plain(dng_host& host, const wz_phase_one_raw_layout& layout, dng_stream& stream,
                              dng_image& image) {
  if (layout.fFormat != 0 && layout.fFormat != 2) dng_throw_bad_format("Phase One raw format not stored plain");
  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  if (width == 0 || height == 0) dng_throw_bad_format("Phase One raw data of no size");
  PhaseOneCheckSpan(stream, layout.fDataOffset, uint64(width) * height * 2);
  std::unique_ptr<dng_memory_block> buffer = host.Allocate(uint64(width) * sizeof(uint16));
  uint16* row = buffer->Buffer_T<uint16>();
  const uint8* bytes = reinterpret_cast<const uint8*>(row);
  const bool big = stream.IsBigEndian();
  stream.SeekForRead(layout.fDataOffset);
  for (uint32 r = 0; r < height; ++r) {
    host.SniffForAbort();
    // A row at a time: frames reach 81 megapixels.
    stream.ReadBytes(row, width * 2);
    for (uint32 c = 0; c < width; ++c) {
      // Both bytes are fetched before row[c] overwrites them, as the conversion works in place.
      // Assembling them by hand makes the result independent of the machine's own byte order.
      const uint32 b0 = bytes[2 * c], b1 = bytes[2 * c + 1];
      row[c] = uint16(big ? b0 << 8 | b1 : b1 << 8 | b0);
    }
    if (layout.fFormat == 2) {
      // Each pair of samples exchanges the bits outside the mask, under the
      // keys; an odd last sample is taken as stored.
      for (uint32 c = 0; c + 1 < width; c += 2) {
        // Both samples are unkeyed before either is written back, because each result needs bits
        // from both.
        const uint16 a = row[c] ^ layout.fKeys[0], b = row[c + 1] ^ layout.fKeys[1];
        row[c] = uint16((a & kPhaseOneExchangeMask) | (b & ~kPhaseOneExchangeMask));
        row[c + 1] = uint16((a & ~kPhaseOneExchangeMask) | (b & kPhaseOneExchangeMask));
      }
    }
    wz_put_sample_rows(image, r, 1, width, row);
  }
}

void wz_decode_phaseone_compressed(dng_image& image, dng_host& host, dng_negative& negative, dng_stream& stream,
                                   wz_phase_one_raw_layout& layout) {
  if (layout.fRowOffsetTable == 0) dng_throw_bad_format("Phase One raw data without a row-offset table");
  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  if (width == 0 || height == 0) dng_throw_bad_format("Phase One raw data of no size");
  const int32 w = int32(width), h = int32(height);
  PhaseOneCheckSpan(stream, layout.fRowOffsetTable, uint64(height) * 4);
  std::unique_ptr<dng_memory_block> offsets = host.Allocate(uint64(height) * sizeof(uint32));
  uint32* rowOffset = offsets->Buffer_T<uint32>();
  stream.SeekForRead(layout.fRowOffsetTable);
  for (uint32 r = 0; r < height; ++r) rowOffset[r] = stream.ReadUInt32();

  dng_opcode_sequence& list = negative.OpcodeList1();
  if (layout.fFormat == 5) {
    uint16 table[256];
    for (uint32 i = 0; i < 256; ++i)
      table[i] = uint16(std::max(0.0, std::floor(0.5 + 0.25195263290501385 * real64(i) * real64(i))));
    list.Append(std::make_unique<dng_opcode_MapTable>(host, PhaseOneArea(0, 0, h, w), table, 256));
  }
  const real64 scale[2] = {0.0, 4.0};
  // Multiplies by 4, taking 16383 to 65532. The black deltas follow it and so apply to scaled
  // levels.
  list.Append(std::make_unique<dng_opcode_MapPolynomial>(PhaseOneArea(0, 0, h, w), 1, scale));

  if (layout.fColumnBlackTable != 0 && layout.fSplitRow != 0) {
    // The black level is shared between column and row deltas: 1001 gives the columns 500 and
    // leaves 501 in the layout, which the row deltas below use and the caller sees.
    const uint32 half = layout.fBlackLevel / 2;
    layout.fBlackLevel -= half;
    const int32 y = int32(std::min(layout.fSplitRow, height));
    // The table holds two values per column, for the rows above and below the split. A split past
    // the last row leaves the lower area empty.
    std::unique_ptr<dng_memory_block> top =
        PhaseOneDeltas(host, stream, layout.fColumnBlackTable, width, 2, 0, int64(half));
    std::unique_ptr<dng_memory_block> bottom =
        PhaseOneDeltas(host, stream, layout.fColumnBlackTable, width, 2, 1, int64(half));
    list.Append(std::make_unique<dng_opcode_DeltaPerColumn>(PhaseOneArea(0, 0, y, w), std::move(top)));
    list.Append(std::make_unique<dng_opcode_DeltaPerColumn>(PhaseOneArea(y, 0, h, w), std::move(bottom)));
  }
  const int64 black = int64(layout.fBlackLevel);
  // A table with one value per row takes precedence over the one with separate left and right
  // values; with neither, no row deltas are added.
  if (layout.fRowBlackTable != 0) {
    list.Append(std::make_unique<dng_opcode_DeltaPerRow>(
        PhaseOneArea(0, 0, h, w), PhaseOneDeltas(host, stream, layout.fRowBlackTable, height, 1, 0, black)));
  } else if (layout.fLeftRightRowBlackTable != 0) {
    const int32 x = int32(std::min(width, layout.fSplitColumn));
    list.Append(std::make_unique<dng_opcode_DeltaPerRow>(
        PhaseOneArea(0, 0, h, x), PhaseOneDeltas(host, stream, layout.fLeftRightRowBlackTable, height, 2, 0, black)));
    list.Append(std::make_unique<dng_opcode_DeltaPerRow>(
        PhaseOneArea(0, x, h, w), PhaseOneDeltas(host, stream, layout.fLeftRightRowBlackTable, height, 2, 1, black)));
  }

  std::unique_ptr<dng_memory_block> buffer = host.Allocate(uint64(width) * sizeof(uint16));
  uint16* row = buffer->Buffer_T<uint16>();
  for (uint32 r = 0; r < height; ++r) {
    host.SniffForAbort();
    // Row offsets count from the start of the data, not of the file. Only a row's start can be
    // checked here, since its coded length is not known until it is decoded.
    const uint64 at = layout.fDataOffset + rowOffset[r];
    PhaseOneCheckSpan(stream, at, 0);
    stream.SeekForRead(at);
    // Bit reader and predictors start afresh for each row, so rows may lie in any order in the
    // file.
    wz_phaseone_bit_decoder::DecodeRow(stream, row, width);
    wz_put_sample_rows(image, r, 1, width, row);
  }
}
