/*
 * Turns the raw data of a CRW file into the 16-bit samples of a one-plane image, either from
 * entropy-coded blocks or from packed ten-bit groups. The raw offset and the table number come
 * from the shared record, so the container must have been parsed first. For coded data,
 * DecodeWhole checks the size, fills one buffer through a wz_crw_decoder, and PutWhole hands the
 * buffer to the image; the whole frame is buffered because blocks of 64 samples run on across row
 * ends. The decoder carries bits, sums and column from block to block, so one instance must take
 * the blocks in file order. The packed readers share ReadPacked10, which goes row by row and
 * differs between them in the bit layout and the row order.
 */
#include "raw/formats/wz_canon_crw_decoder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_shared.h"

namespace wz_crw_tables {

// Per set: 16 counts of codes of lengths 1..16, then the symbols in code
// order. First codes give the size of a block's first difference; second
// codes give run << 4 | size, 0xFF for a code that is not used.
constexpr uint8 kFirst[3][29] = {
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 5, 6, 2, 7, 1, 8, 9, 0, 10, 11, 255},
    {0, 2, 2, 3, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 3, 2, 4, 1, 5, 0, 6, 7, 9, 8, 10, 11, 255},
    {0, 0, 6, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 7, 4, 8, 3, 9, 2, 0, 10, 1, 11, 255},
};

constexpr uint8 kSecond[3][180] = {
    {0x00, 0x02, 0x02, 0x02, 0x01, 0x04, 0x02, 0x01, 0x02, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x8b, 0x03, 0x04,
     0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0a, 0xf0,
     0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29,
     0x79, 0x26, 0x1a, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xf9,
     0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xb7, 0x53, 0xd7, 0x74, 0xb6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91,
     0xfa, 0xb8, 0x68, 0xb5, 0xb9, 0xd6, 0xf7, 0xd8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xf8, 0x81, 0xd5, 0xf6, 0xb4,
     0x88, 0xb1, 0x2a, 0x44, 0x72, 0xd9, 0x87, 0x66, 0xd4, 0xf5, 0x3a, 0xa7, 0x73, 0xa9, 0xa8, 0x86, 0x62, 0xc7,
     0x65, 0xc8, 0xc9, 0xa1, 0xf4, 0xd1, 0xe9, 0x5a, 0x92, 0x85, 0xa6, 0xe7, 0x93, 0xe8, 0xc1, 0xc6, 0x7a, 0x64,
     0xe1, 0x4a, 0x6a, 0xe6, 0xb3, 0xf1, 0xd3, 0xa5, 0x8a, 0xb2, 0x9a, 0xba, 0x84, 0xa4, 0x63, 0xe5, 0xc5, 0xf3,
     0xd2, 0xc4, 0x82, 0xaa, 0xda, 0xe4, 0xf2, 0xca, 0x83, 0xa3, 0xa2, 0xc3, 0xea, 0xc2, 0xe2, 0xe3, 0xff, 0xff},
    {0x00, 0x02, 0x02, 0x01, 0x04, 0x01, 0x04, 0x01, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x8c, 0x02, 0x03,
     0x01, 0x04, 0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32,
     0x0a, 0x16, 0xf0, 0x24, 0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61,
     0x39, 0x71, 0x62, 0x36, 0x53, 0x26, 0x38, 0x1a, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59,
     0xa1, 0xb1, 0x44, 0x69, 0x54, 0x58, 0xd1, 0xfa, 0x57, 0xe1, 0xf1, 0xb9, 0x49, 0x47, 0x63, 0x6a, 0xf9, 0x56,
     0x46, 0xa8, 0x2a, 0x4a, 0x78, 0x99, 0x3a, 0x75, 0x74, 0x86, 0x65, 0xc1, 0x76, 0xb6, 0x96, 0xd6, 0x89, 0x85,
     0xc9, 0xf5, 0x95, 0xb4, 0xc7, 0xf7, 0x8a, 0x97, 0xb8, 0x73, 0xb7, 0xd8, 0xd9, 0x87, 0xa7, 0x7a, 0x48, 0x82,
     0x84, 0xea, 0xf4, 0xa6, 0xc5, 0x5a, 0x94, 0xa4, 0xc6, 0x92, 0xc3, 0x68, 0xb5, 0xc8, 0xe4, 0xe5, 0xe6, 0xe9,
     0xa2, 0xa3, 0xe3, 0xc2, 0x66, 0x67, 0x93, 0xaa, 0xd4, 0xd5, 0xe7, 0xf8, 0x88, 0x9a, 0xd7, 0x77, 0xc4, 0x64,
     0xe2, 0x98, 0xa5, 0xca, 0xda, 0xe8, 0xf3, 0xf6, 0xa9, 0xb2, 0xb3, 0xf2, 0xd2, 0x83, 0xba, 0xd3, 0xff, 0xff},
    {0x00, 0x00, 0x06, 0x02, 0x01, 0x03, 0x03, 0x02, 0x05, 0x01, 0x02, 0x02, 0x08, 0x0a, 0x00, 0x75, 0x04, 0x05,
     0x03, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0a, 0x16, 0x17, 0xf0, 0x00, 0x22,
     0x21, 0x18, 0x23, 0x19, 0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58,
     0x59, 0x28, 0x56, 0x78, 0x27, 0x41, 0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1a, 0x55, 0x98, 0x97, 0xf9, 0x48,
     0x54, 0x96, 0x89, 0x47, 0xb7, 0x49, 0xfa, 0x75, 0x68, 0xb6, 0x67, 0x69, 0xb9, 0xb8, 0xd8, 0x52, 0xd7, 0x88,
     0xb5, 0x74, 0x51, 0x46, 0xd9, 0xf8, 0x3a, 0xd6, 0x87, 0x45, 0x7a, 0x95, 0xd5, 0xf6, 0x86, 0xb4, 0xa9, 0x94,
     0x53, 0x2a, 0xa8, 0x43, 0xf5, 0xf7, 0xd4, 0x66, 0xa7, 0x5a, 0x44, 0x8a, 0xc9, 0xe8, 0xc8, 0xe7, 0x9a, 0x6a,
     0x73, 0x4a, 0x61, 0xc7, 0xf4, 0xc6, 0x65, 0xe9, 0x72, 0xe6, 0x71, 0x91, 0x93, 0xa6, 0xda, 0x92, 0x85, 0x62,
     0xf3, 0xc5, 0xb2, 0xa4, 0x84, 0xba, 0x64, 0xa5, 0xb3, 0xd2, 0x81, 0xe5, 0xd3, 0xaa, 0xc4, 0xca, 0xf2, 0xb1,
     0xe4, 0xd1, 0x83, 0x63, 0xea, 0xc3, 0xe2, 0x82, 0xf1, 0xa3, 0xc2, 0xa1, 0xc1, 0xe3, 0xa2, 0xe1, 0xff, 0xff},
};

// Where the coded blocks start after the raw data offset: a header of the
// camera's that the decoder does not read.
constexpr uint64 kHeaderBytes = 514;

// Blocks of 64 need at least a first code and an end code of two bits each.
constexpr uint64 kMinimumBlockBits = 4;

// Hands over the buffer in bands of 64 rows, the last one shorter: a height of 100 gives bands of
// 64 and 36. The buffer must hold width x height samples without row padding.
void PutWhole(dng_image& image, const uint16* samples, uint32 width) {
  const uint32 height = uint32(image.Bounds().Height());
  constexpr uint32 kBand = 64;
  for (uint32 top = 0; top < height; top += kBand) {
    const uint32 rows = std::min(kBand, height - top);
    wz_put_sample_rows(image, top, rows, width, samples + size_t(top) * width);
  }
}

// An offset at or past the end gives 0, where the plain unsigned subtraction would wrap to a huge
// size and pass the callers' checks.
uint64 BytesAfter(dng_stream& stream, uint64 offset) {
  const uint64 length = stream.Length();
  return offset < length ? length - offset : 0;
}

// The readers write uint16 samples of a single plane, and a non-empty image also means that the
// width and height they divide up are not zero.
void CheckImage(const dng_image& image) {
  if (image.Planes() != 1 || image.PixelSize() != 2 || image.Bounds().IsEmpty()) dng_throw_program_error();
}

// The coded blocks of the whole image into a zeroed buffer: pixels after
// the last whole block keep 0.
std::unique_ptr<dng_memory_block> DecodeWhole(dng_host& host, dng_stream& stream, const wz_shared& shared,
                                              uint64 pixels, uint32 width, uint64 lowBitBytes) {
  const uint64 blocks = pixels / 64;
  // This is a lower bound, tested before the buffer is allocated so that a far too short file
  // costs nothing. For 1000 pixels there are 15 whole blocks, at least 60 bits or 8 bytes, so 522
  // bytes with the header. Passing it does not mean that the coded data is complete.
  const uint64 needed = kHeaderBytes + lowBitBytes + (blocks * kMinimumBlockBits + 7) / 8;
  if (BytesAfter(stream, shared.fRawDataOffset) < needed) dng_throw_end_of_file();
  std::unique_ptr<dng_memory_block> block = host.Allocate(pixels * sizeof(uint16));
  uint16* samples = block->Buffer_T<uint16>();
  std::fill_n(samples, pixels, uint16(0));
  // The plane of low bits, when there is one, comes first at the raw data offset; the header and
  // then the blocks follow it.
  stream.SetPositionUnchecked(shared.fRawDataOffset + kHeaderBytes + lowBitBytes);
  wz_crw_decoder decoder(host, shared.fCRWDecoderTable, width);
  decoder.DecodeBlocks(stream, samples, blocks);
  return block;
}

}  // namespace wz_crw_tables

wz_crw_decoder::wz_crw_decoder(dng_host& host, uint32 table, uint32 width) : fHost(host), fWidth(width) {
  using namespace wz_crw_tables;
  // Table numbers above 2 use the last set, so no value from the file can index past the tables.
  const uint32 set = std::min<uint32>(table, 2);
  Build(kFirst[set], kFirst[set] + 16, 13, fFirst);
  Build(kSecond[set], kSecond[set] + 16, 164, fSecond);
}

// Fills, for each code length, the first code value, the number of codes and the index of the
// first symbol, which is what Symbol needs to look up a code without a tree.
void wz_crw_decoder::Build(const uint8* counts, const uint8* symbols, size_t symbolCount, Code& code) {
  // T.81 Annex C: codes in increasing length, and within a length in
  // increasing value, in symbol order.
  int32 next = 0, at = 0;
  for (uint32 length = 1; length <= 16; ++length) {
    code.first[length] = next;
    code.count[length] = counts[length - 1];
    code.start[length] = at;
    // With counts 0, 2, 2 the codes of length 2 are 00 and 01, and next becomes (0 + 2) << 1 = 4,
    // so those of length 3 are 100 and 101.
    next = (next + counts[length - 1]) << 1;
    at += counts[length - 1];
  }
  // Must come before the copy: the sum of the counts decides how many symbols are read from the
  // table and written to the code.
  if (size_t(at) > symbolCount || size_t(at) > sizeof(code.symbols)) dng_throw_program_error();
  std::copy_n(symbols, at, code.symbols);
}

// Takes the next n bits, highest first. Bytes are loaded as needed and fewer than 8 bits stay
// behind after a call that loads; n must be below 32 for the mask, and DecodeBlocks asks for 14 at
// most.
uint32 wz_crw_decoder::GetBits(dng_stream& stream, uint32 n) {
  if (n == 0) return 0;
  while (fCount < n) {
    const uint8 byte = stream.ReadUInt8();
    // The byte after an 0xFF is stuffing: it is read and dropped whatever its value, or its bits
    // would shift all later codes.
    if (byte == 0xFF) stream.ReadUInt8();
    fBits = fBits << 8 | byte;
    fCount += 8;
  }
  fCount -= n;
  const uint32 value = uint32(fBits >> fCount) & ((1u << n) - 1);
  fBits &= (uint64(1) << fCount) - 1;
  return value;
}

// Lengthens the code bit by bit until it falls in the range of its length. With the counts 0, 2,
// 2, the bits 101 miss at length 2 (index 2 of 2 codes) and match at length 3 with index 5 - 4 =
// 1, which is symbol 2 + 1 = 3. Sixteen bits without a match mean damaged data.
uint32 wz_crw_decoder::Symbol(dng_stream& stream, const Code& code) {
  int32 value = 0;
  for (uint32 length = 1; length <= 16; ++length) {
    value = value << 1 | int32(GetBits(stream, 1));
    const int32 index = value - code.first[length];
    if (index >= 0 && index < code.count[length]) return code.symbols[code.start[length] + index];
  }
  dng_throw_bad_format("CRW code not in the table");
}

// The output needs room for 64 samples per block. Blocks do not start at row starts, so the column
// is a member and a row may end inside a block.
void wz_crw_decoder::DecodeBlocks(dng_stream& stream, uint16* output, uint64 blocks) {
  for (uint64 left = blocks; left > 0; --left) {
    if (left % 4096 == 0) fHost.SniffForAbort();
    int32 c[64] = {};
    const Code* code = &fFirst;
    for (uint32 a = 0; a < 64; ++a) {
      const uint32 s = Symbol(stream, *code);
      code = &fSecond;
      // A zero symbol ends the block and leaves the remaining differences 0, but as the first
      // symbol it means just a first difference of 0.
      if (s == 0 && a > 0) break;
      if (s != 0xFF) {
        // The run skips positions that stay 0: at position 5, symbol 0x23 puts a 3-bit difference
        // at position 7, and decoding goes on at 8. A size of 0 stores nothing, so 0xF0 passes
        // over 16 positions.
        a += s >> 4;
        const uint32 z = s & 15;
        if (z != 0) {
          const uint32 g = GetBits(stream, 1);
          const int32 v = int32(GetBits(stream, z - 1));
          // A leading 1 bit means a positive value, a 0 bit a negative one. For size 3 the values
          // are 4 to 7 or -7 to -4; for size 1 no further bits are read and the value is 1 or -1.
          const int32 value = g ? v + (1 << (z - 1)) : v + 1 - (1 << z);
          // A run can lead past the block's end. The bits have been read by then, so the stream
          // stays in step, and the value is dropped.
          if (a < 64) c[a] = value;
        }
      }
    }
    // The first difference is itself coded against that of the block before; this sum is not reset
    // at row starts.
    c[0] += fDC;
    fDC = c[0];
    for (uint32 j = 0; j < 64; ++j) {
      // Even and odd samples of the block have separate running sums. From 512 each, the
      // differences 5, -2, 3 give 517, 510, 520.
      fPredictor[j & 1] += c[j];
      *output++ = uint16(fPredictor[j & 1]);
      // Both sums restart at 512 for each new row, even in the middle of a block.
      if (++fColumn == fWidth) {
        fPredictor[0] = fPredictor[1] = 512;
        fColumn = 0;
      }
    }
  }
}

void wz_read_crw_compressed(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image) {
  using namespace wz_crw_tables;
  CheckImage(image);
  const uint32 width = uint32(image.Bounds().Width());
  const uint64 pixels = uint64(width) * uint64(image.Bounds().Height());
  // The temporary block lives to the end of this statement, so its buffer stays valid while
  // PutWhole reads it.
  PutWhole(image, DecodeWhole(host, stream, shared, pixels, width, 0)->Buffer_T<uint16>(), width);
}

void wz_read_crw_compressed_lowbits(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image) {
  using namespace wz_crw_tables;
  CheckImage(image);
  const uint32 width = uint32(image.Bounds().Width());
  const uint64 pixels = uint64(width) * uint64(image.Bounds().Height());
  // Passing the plane's size makes the length check cover the plane too, and moves the start of
  // the blocks past it.
  std::unique_ptr<dng_memory_block> block = DecodeWhole(host, stream, shared, pixels, width, pixels / 4);
  uint16* samples = block->Buffer_T<uint16>();
  // Each byte of the plane holds the low bits of four pixels, the first in
  // its lowest two bits. The plane runs to the frame's end, as the cameras
  // write it; only pixels past its last whole byte (a frame whose size is
  // not a multiple of four) have no low bits, and are left 0 rather than at
  // the wrong scale.
  const uint64 covered = pixels / 4 * 4;
  std::vector<uint8> low(covered / 4);
  // Decoding has left the stream after the plane, so it must go back to the raw data offset.
  stream.SetPositionUnchecked(shared.fRawDataOffset);
  stream.ReadBytes(low.data(), uint32(low.size()));
  for (uint64 i = 0; i < covered; ++i) {
    // Pixel 5 takes bits 2 and 3 of byte 1; a decoded 300 with low bits 3 becomes 300 x 4 + 3 =
    // 1203.
    const uint32 bits = (low[i / 4] >> (2 * (i % 4))) & 3;
    samples[i] = uint16(samples[i] << 2 | bits);
  }
  std::fill(samples + covered, samples + pixels, uint16(0));
  PutWhole(image, samples, width);
}

namespace wz_crw_tables {

// Rows of whole groups of eight samples in ten bytes; `unpack` turns one
// group into its samples; `target` maps a stored row to an image row.
template <typename Unpack, typename Target>
void ReadPacked10(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image, Unpack unpack,
                  Target target) {
  CheckImage(image);
  const uint32 width = uint32(image.Bounds().Width()), height = uint32(image.Bounds().Height());
  // Pixels beyond the last whole group are not stored: a width of 20 gives two groups, 20 bytes,
  // and the last four samples keep the row buffer's initial 0.
  const uint64 rowBytes = uint64(width / 8) * 10;
  if (BytesAfter(stream, shared.fRawDataOffset) < rowBytes * height) dng_throw_end_of_file();
  stream.SetPositionUnchecked(shared.fRawDataOffset);
  std::vector<uint8> bytes(rowBytes);
  std::vector<uint16> row(width, 0);
  for (uint32 r = 0; r < height; ++r) {
    if (r % 64 == 0) host.SniffForAbort();
    stream.ReadBytes(bytes.data(), uint32(rowBytes));
    for (uint32 g = 0; g < width / 8; ++g) unpack(bytes.data() + 10 * g, row.data() + 8 * g);
    wz_put_sample_rows(image, target(r, height), 1, width, row.data());
  }
}

}  // namespace wz_crw_tables

// The ten bytes are one bit string, highest bit first, with the bytes of each pair swapped: 1, 0,
// 3, 2 and so on. Bytes 0x40, 0x80 thus start with the sample 0x80 << 2 | 1 = 513. Rows are stored
// in image order.
void wz_read_crw_packed10(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image) {
  wz_crw_tables::ReadPacked10(
      host, stream, shared, image,
      [](const uint8* b, uint16* s) {
        s[0] = uint16((b[1] << 2 | b[0] >> 6) & 0x3FF);
        s[1] = uint16(((b[0] & 0x3F) << 4 | b[3] >> 4) & 0x3FF);
        s[2] = uint16(((b[3] & 0x0F) << 6 | b[2] >> 2) & 0x3FF);
        s[3] = uint16(((b[2] & 3) << 8 | b[5]) & 0x3FF);
        s[4] = uint16((b[4] << 2 | b[7] >> 6) & 0x3FF);
        s[5] = uint16(((b[7] & 0x3F) << 4 | b[6] >> 4) & 0x3FF);
        s[6] = uint16(((b[6] & 0x0F) << 6 | b[9] >> 2) & 0x3FF);
        s[7] = uint16(((b[9] & 3) << 8 | b[8]) & 0x3FF);
      },
      [](uint32 r, uint32) { return r; });
}

// Eight bytes hold the high bits of one sample each, while bytes 1 and 9 hold the low bit pairs of
// four samples each. The even image rows are stored first, then the odd ones: with a height of 6,
// stored rows 0 to 5 go to rows 0, 2, 4, 1, 3, 5.
void wz_read_crw_packed10_interlaced(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image) {
  wz_crw_tables::ReadPacked10(
      host, stream, shared, image,
      [](const uint8* b, uint16* s) {
        s[0] = uint16(b[0] << 2 | b[1] >> 6);
        s[1] = uint16(b[2] << 2 | (b[1] >> 4 & 3));
        s[2] = uint16(b[3] << 2 | (b[1] >> 2 & 3));
        s[3] = uint16(b[4] << 2 | (b[1] & 3));
        // Byte 9 is filled from its lowest pair up, the opposite of byte 1, whose highest pair
        // belongs to the first sample.
        s[4] = uint16(b[5] << 2 | (b[9] & 3));
        s[5] = uint16(b[6] << 2 | (b[9] >> 2 & 3));
        s[6] = uint16(b[7] << 2 | (b[9] >> 4 & 3));
        s[7] = uint16(b[8] << 2 | b[9] >> 6);
      },
      [](uint32 r, uint32 height) { return 2 * r < height ? 2 * r : 2 * r + 1 - height; });
}
