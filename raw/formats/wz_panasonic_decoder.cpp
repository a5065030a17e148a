#include "raw/formats/wz_panasonic_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_reader.h"

namespace {

constexpr uint32 kPanasonicBand = 16;
constexpr uint32 kPanasonicChunk = 16384;

// One selector's rebuild of an 8-bit code from the previous same-parity
// sample.
struct PanasonicGroup {
  uint32 shift, modulus;
  int32 offset;
};
constexpr PanasonicGroup kPanasonicGroups[4] = {{0, 1, 128}, {1, 2, 256}, {2, 4, 512}, {4, 16, 2048}};

// What a block's value was read as.
enum PanasonicKind : uint8 { kPanasonicZero, kPanasonicWide, kPanasonicCode };

struct PanasonicBlockState {
  uint32 pos = 0;
  bool wide[2] = {false, false};  // a 12-bit value of the parity was read
  uint32 value[14] = {};
  PanasonicKind kind[14] = {};
};

void PanasonicReadValue(const uint8 block[16], PanasonicBlockState& s, uint32 j) {
  const uint32 code = wz_panasonic_block_bits(block, 8, s.pos);
  if (code == 0) {
    s.kind[j] = kPanasonicZero;
    s.pos += 8;
  } else if (!s.wide[j & 1]) {
    s.value[j] = wz_panasonic_block_bits(block, 12, s.pos);
    s.kind[j] = kPanasonicWide;
    s.wide[j & 1] = true;
    s.pos += 12;
  } else {
    s.value[j] = code;
    s.kind[j] = kPanasonicCode;
    s.pos += 8;
  }
}

// The frame loop both codings share: bands of 16 rows of whole blocks, put
// clipped to the image's width.
template <typename DecodeRow>
void PanasonicDecodeFrame(dng_host& host, dng_image& image, DecodeRow decodeRow) {
  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  if (width == 0 || height == 0) return;
  const uint32 columns = (width + 13) / 14 * 14;
  std::unique_ptr<dng_memory_block> band =
      host.Allocate(uint64(columns) * std::min(height, kPanasonicBand) * sizeof(uint16));
  for (uint32 top = 0; top < height; top += kPanasonicBand) {
    host.SniffForAbort();
    const uint32 rows = std::min(kPanasonicBand, height - top);
    uint16* out = band->Buffer_T<uint16>();
    for (uint32 r = 0; r < rows; ++r) decodeRow(out + size_t(r) * columns, columns / 14);
    wz_put_sample_rows(image, top, rows, columns, out);
  }
}

void PanasonicCheckLength(const dng_image& image, dng_stream& stream) {
  const dng_int_rect& bounds = image.Bounds();
  const uint64 blocks = uint64((bounds.Width() + 13) / 14) * bounds.Height();
  const uint64 length = stream.Length(), position = stream.Position();
  if (position > length || blocks * 16 > length - position) dng_throw_end_of_file();
}

}  // namespace

uint32 wz_panasonic_block_bits(const uint8 block[16], uint32 n, uint32 pos) {
  uint32 value = 0;
  for (uint32 k = 0; k < n; ++k) {
    const uint32 at = pos + k;
    if (at >= 128) return value << (n - k);
    value = value << 1 | ((block[15 - (at >> 3)] >> (7 - (at & 7))) & 1);
  }
  return value;
}

void wz_decode_panasonic_block(uint16 out[14], const uint8 block[16]) {
  PanasonicBlockState s;
  uint16 o[14] = {};
  for (uint32 j = 0; j < 2; ++j) {
    PanasonicReadValue(block, s, j);
    o[j] = s.kind[j] == kPanasonicZero ? 0 : uint16(s.value[j]);
  }
  for (uint32 g = 0; g < 4; ++g) {
    const PanasonicGroup& sel = kPanasonicGroups[wz_panasonic_block_bits(block, 2, s.pos)];
    s.pos += 2;
    const uint32 first = 2 + 3 * g;
    for (uint32 j = first; j < first + 3; ++j) PanasonicReadValue(block, s, j);
    for (uint32 j = first; j < first + 3; ++j) {
      if (s.kind[j] == kPanasonicZero) {
        o[j] = o[j - 2];
      } else if (s.kind[j] == kPanasonicWide) {
        o[j] = uint16(s.value[j]);
      } else {
        int32 d = int32(o[j - 2]) - sel.offset;
        if (d < 0 || sel.shift == 4) d = ((d % int32(sel.modulus)) + int32(sel.modulus)) % int32(sel.modulus);
        o[j] = uint16((s.value[j] << sel.shift) + uint32(d));
      }
    }
  }
  for (uint32 j = 0; j < 14; ++j) out[j] = s.kind[j] == kPanasonicZero ? 0 : uint16(o[j] - 15);
}

void wz_panasonic_bit_reader::Load() {
  const uint64 length = fStream.Length(), position = fStream.Position();
  const uint64 left = position < length ? length - position : 0;
  if (left == 0) dng_throw_end_of_file();
  uint8 chunk[kPanasonicChunk] = {};
  fLoaded = uint32(std::min<uint64>(left, kPanasonicChunk));
  fStream.ReadBytes(chunk, fLoaded);
  std::memcpy(fBuffer + 8200, chunk, 8184);
  std::memcpy(fBuffer, chunk + 8184, 8200);
}

void wz_panasonic_bit_reader::NoteMissing(uint32 at, uint32 n) {
  const uint32 k = (at >> 3) ^ 0x3FF0;
  // Buffer bytes below 8200 hold the chunk's second half.
  const auto missing = [this](uint32 at) {
    if (at >= kPanasonicChunk) return false;  // the guard byte
    return (at < 8200 ? at + 8184 : at - 8200) >= fLoaded;
  };
  if (missing(k) || ((at & 7) + n > 8 && missing(k + 1))) fTookMissing = true;
}

namespace {

// The n bits below `at` (0..0x1FFFF) of the buffer: each two bytes' fetch
// runs up from the byte `at` lies in, with the buffer's 16-byte groups in
// reverse.
inline uint32 PanasonicFetch(const uint8* buffer, uint32 at, uint32 n) {
  const uint32 k = (at >> 3) ^ 0x3FF0;
  uint32 pair = 0;
  if constexpr (std::endian::native == std::endian::little) {
    uint16 v;
    std::memcpy(&v, buffer + k, 2);
    pair = v;
  } else {
    pair = buffer[k] | uint32(buffer[k + 1]) << 8;
  }
  return (pair >> (at & 7)) & ((1u << n) - 1);
}

// The most bits a block takes: four selectors and 14 codes, each with the
// four bits of a first value.
constexpr uint32 kPanasonicBlockBits = 4 * 2 + 14 * 12;

// One block's samples from `get`, the reader's next n bits. Written out for
// its 14 samples, so that each sample's place in its group and parity is
// known where it is compiled.
template <typename Get>
inline void PanasonicBitstreamBlock(const Get& get, uint16 out[14]) {
  int32 pred[2] = {0, 0};
  uint32 first[2] = {0, 0};
  uint32 sh = 0;
  const auto sample = [&](uint32 i) {
    const uint32 p = i & 1;
    if (i % 3 == 2) sh = 4u >> (3 - get(2));
    const uint32 c = get(8);
    if (first[p] == 0) {
      first[p] = c;
      if (c != 0 || i > 11) pred[p] = int32(c << 4 | get(4));
    } else if (c != 0) {
      pred[p] -= 128 << sh;
      if (pred[p] < 0 || sh == 4) pred[p] &= (1 << sh) - 1;
      pred[p] += int32(c << sh);
    }
    out[i] = uint16(pred[p]);
  };
#if defined(__GNUC__)
#pragma GCC unroll 14
#endif
  for (uint32 i = 0; i < 14; ++i) sample(i);
}

}  // namespace

uint32 wz_panasonic_bit_reader::Take(uint32& at, uint32 n) {
  if (at == 0) Load();
  at = (at - n) & 0x1FFFF;
  if (fLoaded < kPanasonicChunk) NoteMissing(at, n);
  return PanasonicFetch(fBuffer, at, n);
}

uint32 wz_panasonic_bit_reader::GetBits(uint32 n) { return Take(fBits, n); }

void wz_panasonic_bit_reader::DecodeBlocks(uint16* out, uint32 blocks) {
  // The place is kept in a local for the run: in the reader it would be
  // stored and read again at every field.
  uint32 at = fBits;
  const auto get = [this, &at](uint32 n) {
    // A load that finds the stream's end leaves the reader as GetBits would.
    if (at == 0) fBits = 0;
    return Take(at, n);
  };
  // A block that ends within a whole chunk's bits neither loads nor wraps.
  const auto inChunk = [this, &at](uint32 n) {
    at -= n;
    return PanasonicFetch(fBuffer, at, n);
  };
  for (uint32 b = 0; b < blocks; ++b) {
    if (at >= kPanasonicBlockBits && fLoaded == kPanasonicChunk)
      PanasonicBitstreamBlock(inChunk, out + 14 * b);
    else
      PanasonicBitstreamBlock(get, out + 14 * b);
  }
  fBits = at;
}

void wz_decode_panasonic_bitstream_block(wz_panasonic_bit_reader& bits, uint16 out[14]) { bits.DecodeBlocks(out, 1); }

void wz_decode_panasonic_blocks(dng_host& host, dng_image& image, dng_stream& stream) {
  PanasonicCheckLength(image, stream);
  PanasonicDecodeFrame(host, image, [&stream](uint16* row, uint32 blocks) {
    uint8 block[16];
    for (uint32 b = 0; b < blocks; ++b) {
      stream.ReadBytes(block, 16);
      wz_decode_panasonic_block(row + 14 * b, block);
    }
  });
}

bool wz_decode_panasonic_bitstream(dng_host& host, dng_stream& stream, dng_image& image) {
  PanasonicCheckLength(image, stream);
  // The chunk buffer is large: it lives on the heap, not the stack.
  auto bits = std::make_unique<wz_panasonic_bit_reader>(stream);
  PanasonicDecodeFrame(host, image, [&bits](uint16* row, uint32 blocks) { bits->DecodeBlocks(row, blocks); });
  return bits->TookMissingBytes();
}
