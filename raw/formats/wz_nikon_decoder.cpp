/*
 * Decodes Nikon raw data into bands of up to 16 rows of 16-bit samples and hands each band to
 * wz_put_sample_rows. For compressed data, wz_decode_nef_compressed readies one decoder in a fixed
 * order: Init, the four vertical predictors, SetSource, then DecodeRow from row 0 down. Rows
 * cannot be skipped or reordered, because the bit position and the predictors carry over from each
 * row to the next. At the split row BuildTree swaps the code table and leaves that carried state
 * alone. Packed 12-bit data takes a separate path with no state between rows.
 */
#include "raw/formats/wz_nikon_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_reader.h"

// The order matters: the split takes the table at the index after the current one, so each "after
// the split" row must directly follow its partner. Leaf 57 is 3 * 16 + 9, a 9-bit difference whose
// 3 lowest bits are dropped, so 6 bits are stored.
const uint8 kNefCodeTables[kNefTableCount][32] = {
    // 12-bit lossy, before the split
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0, 0, 0},
    // 12-bit lossy, after the split
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 57, 90, 56, 39, 22, 5, 4, 3, 2, 1, 0, 11, 12, 12, 0, 0},
    // 12-bit lossless
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12, 0, 0, 0},
    // 14-bit lossy, before the split
    {0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13, 14, 0},
    // 14-bit lossy, after the split
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 8, 92, 75, 58, 41, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14, 0},
    // 14-bit lossless
    {0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13, 14, 0},
};

namespace {

constexpr uint32 kNefBand = 16;
// The most bytes Fill reads at once.
constexpr uint64 kNefChunk = 65536;

}  // namespace

// Turns the counts into code lengths, walks each code into the node tree, which is where a
// malformed table is caught, then derives the two lookup tables from the result. Neither the bit
// reader nor the predictors are touched, so it can run between rows. With counts 0, 1, 5, 1 the
// codes are 00, then 010 to 110, then 1110.
void wz_nef_huffman_decoder::BuildTree(const uint8 table[32]) {
  // Code lengths of the leaves in order, from the counts.
  uint32 lengths[16];
  uint32 leaves = 0;
  for (uint32 len = 1; len <= 16; ++len)
    for (uint32 k = 0; k < table[len - 1]; ++k) {
      // Only 16 leaf values follow the counts, so a 17th leaf would have no value.
      if (leaves == 16) dng_throw_bad_format();
      lengths[leaves++] = len;
    }
  // Nodes are reset as they are handed out, so resetting the root is enough to drop the previous
  // tree.
  fNodeCount = 1;
  fNodes[0] = Node();
  fMaxLength = 0;
  // Canonical codes (T.81 Figure C.2): consecutive within a length, doubled
  // between lengths. Each is walked into the tree from the root.
  uint32 code = 0, previous = lengths[0];
  for (uint32 i = 0; i < leaves; ++i) {
    code <<= (lengths[i] - previous);
    previous = lengths[i];
    if (code >> lengths[i]) dng_throw_bad_format();  // more codes than the length holds
    int16 node = 0;
    for (uint32 b = lengths[i]; b-- > 0;) {
      const uint32 bit = (code >> b) & 1;
      // Passing through a leaf would mean that a shorter code is a prefix of this one.
      if (fNodes[node].leaf >= 0) dng_throw_bad_format();
      if (fNodes[node].child[bit] < 0) {
        if (fNodeCount == std::size(fNodes)) dng_throw_bad_format();
        fNodes[fNodeCount] = Node();
        fNodes[node].child[bit] = int16(fNodeCount++);
      }
      node = fNodes[node].child[bit];
    }
    // Ending on a node with children would make this code a prefix of an earlier one.
    if (fNodes[node].child[0] >= 0 || fNodes[node].child[1] >= 0) dng_throw_bad_format();
    fNodes[node].leaf = table[16 + i];
    fMaxLength = std::max(fMaxLength, lengths[i]);
    ++code;
  }
  // The walk by lookup: every pattern of fMaxLength bits names the leaf its
  // prefix reaches; a pattern no leaf covers stays 0 (no code).
  fLookup.assign(size_t(1) << fMaxLength, 0);
  // The codes are counted out a second time because the shift needs the final fMaxLength.
  code = 0;
  previous = lengths[0];
  for (uint32 i = 0; i < leaves; ++i) {
    code <<= (lengths[i] - previous);
    previous = lengths[i];
    const uint32 shift = fMaxLength - lengths[i];
    const uint16 entry = uint16(lengths[i] << 8 | table[16 + i]);
    // With a longest code of 10 bits, code 010 has shift 7 and fills the 128 entries from 256 on.
    std::fill_n(fLookup.begin() + (size_t(code) << shift), size_t(1) << shift, entry);
    ++code;
  }
  BuildDifferences();
}

// Precomputes code and difference together for each 12-bit pattern that holds both. It reads
// fLookup, so it must run after that is filled, and its arithmetic must stay equal to
// DecodeDifference's or samples would depend on which path decoded them.
void wz_nef_huffman_decoder::BuildDifferences() {
  for (uint32 index = 0; index < (1u << kDifferenceBits); ++index) {
    Difference& e = fDifferences[index];
    e = Difference{};
    // With codes longer than 12 bits the shift would be negative; the entries then stay at length
    // 0 and rows use DecodeDifference.
    const uint32 codeLength = fMaxLength <= kDifferenceBits ? fLookup[index >> (kDifferenceBits - fMaxLength)] >> 8 : 0;
    if (codeLength == 0) continue;
    const uint32 leaf = fLookup[index >> (kDifferenceBits - fMaxLength)] & 0xFF;
    const uint32 len = leaf & 15, sh = leaf >> 4;
    const uint32 stored = len == 0 ? 0 : len > sh ? len - sh : 0;
    if (codeLength + stored > kDifferenceBits) continue;
    const int32 b = int32(index >> (kDifferenceBits - codeLength - stored)) & ((1 << stored) - 1);
    int32 d = 0;
    if (len != 0 && sh == 0) {
      d = b;
      // A leading 0 bit marks a negative difference: of 3 bits, 101 is 5 and 010 is 2 - 7 = -5.
      if ((d & (1 << (len - 1))) == 0) d -= (1 << len) - 1;
    } else if (len != 0) {
      // For leaf 57, stored bits 40 give (81 << 3) >> 1 = 324, the middle of 320 to 327; stored
      // bits 5 give 44, whose top bit is clear, so 44 - 512 = -468.
      d = ((2 * b + 1) << sh) >> 1;
      if ((d & (1 << (len - 1))) == 0) d -= 1 << len;
    }
    e.value = int16(d);
    e.length = uint8(codeLength + stored);
  }
}

// Walks the nodes, not the lookup table. Running past a leaf, a missing branch or a stop at an
// inner node gives -1.
int32 wz_nef_huffman_decoder::LeafFor(uint32 code, uint32 length) const {
  int32 node = 0;
  for (uint32 b = length; b-- > 0;) {
    if (fNodes[node].leaf >= 0) return -1;
    node = fNodes[node].child[(code >> b) & 1];
    if (node < 0) return -1;
  }
  return fNodes[node].leaf;
}

void wz_nef_huffman_decoder::Init(uint32 tableIndex, uint32 bits) {
  if (tableIndex >= kNefTableCount || bits < 1 || bits > 16) dng_throw_bad_format();
  fBits = 0;
  fBitCount = 0;
  fMaximum = int32((1u << bits) - 1);
  BuildTree(kNefCodeTables[tableIndex]);
}

// Keeps a pointer, so the stream must outlive the decoding and its position must not be moved
// meanwhile. Bits already buffered are not cleared here; Init does that.
void wz_nef_huffman_decoder::SetSource(dng_stream& source) {
  fSource = &source;
  const uint64 length = source.Length(), position = source.Position();
  fSourceLeft = position < length ? length - position : 0;
  fChunk.clear();
  fChunkAt = 0;
}

// fBits is left-aligned: the next bit is bit 63 and those below the fBitCount valid ones are zero.
// Filling stops at 57 bits or more, or quietly at the end of the data; callers compare fBitCount
// with what they take.
void wz_nef_huffman_decoder::Fill() {
  while (fBitCount <= 56) {
    if (fChunkAt == fChunk.size()) {
      if (!fSource || fSourceLeft == 0) return;
      const uint64 n = std::min(fSourceLeft, kNefChunk);
      fChunk.resize(size_t(n));
      fSource->ReadBytes(fChunk.data(), uint32(n));
      fSourceLeft -= n;
      fChunkAt = 0;
    }
    fBits |= uint64(fChunk[fChunkAt++]) << (56 - fBitCount);
    fBitCount += 8;
  }
}

uint32 wz_nef_huffman_decoder::Peek(uint32 count) {
  // A shift by 64 would be undefined.
  if (count == 0) return 0;
  if (fBitCount < count) Fill();
  // Past the end the pattern is padded with zeros; the caller checks the
  // bits it takes were there.
  return uint32(fBits >> (64 - count));
}

uint32 wz_nef_huffman_decoder::GetBits(uint32 count) {
  if (count == 0) return 0;
  const uint32 value = Peek(count);
  if (fBitCount < count) dng_throw_end_of_file();
  fBits <<= count;
  fBitCount -= count;
  return value;
}

int32 wz_nef_huffman_decoder::DecodeDifference() {
  const uint16 entry = fLookup[Peek(fMaxLength)];
  const uint32 codeLength = entry >> 8;
  if (codeLength == 0) dng_throw_bad_format();
  // The lookup may have matched padding zeros, so the code counts only if its bits were really
  // there.
  if (fBitCount < codeLength) dng_throw_end_of_file();
  fBits <<= codeLength;
  fBitCount -= codeLength;
  const uint32 leaf = entry & 0xFF;
  const uint32 len = leaf & 15, sh = leaf >> 4;
  if (len == 0) return 0;
  int32 d;
  if (sh == 0) {
    d = int32(GetBits(len));
    if ((d & (1 << (len - 1))) == 0) d -= (1 << len) - 1;
  } else {
    // The dropped low bits come back as half a step, centring the value.
    const int32 b = int32(GetBits(len > sh ? len - sh : 0));
    d = ((2 * b + 1) << sh) >> 1;
    if ((d & (1 << (len - 1))) == 0) d -= 1 << len;
  }
  return d;
}

// bits and count are the caller's copies of fBits and fBitCount. They must be written back before
// Fill or DecodeDifference runs and reloaded afterwards, or bits would be lost or read twice.
__attribute__((always_inline)) inline int32 wz_nef_huffman_decoder::NextDifference(uint64& bits, uint32& count) {
  if (count < 32) {
    if (fChunkAt + 8 <= fChunk.size()) {
      // Whole bytes up to 64 bits in one load; the bits below stay zero.
      uint64 w;
      std::memcpy(&w, fChunk.data() + fChunkAt, 8);
      w = __builtin_bswap64(w);
      // With 20 bits held, n is 5: 40 bits go in below them and count becomes 60. As count is
      // below 32, n is at least 4 and no shift reaches 64.
      const uint32 n = (64 - count) >> 3;
      bits |= (w >> (64 - 8 * n)) << (64 - 8 * n - count);
      count += 8 * n;
      fChunkAt += n;
    } else {
      // Near the end of a chunk Fill goes byte by byte and fetches the next chunk.
      fBits = bits;
      fBitCount = count;
      Fill();
      bits = fBits;
      count = fBitCount;
    }
  }
  const Difference e = fDifferences[bits >> (64 - kDifferenceBits)];
  // The length is compared with count because zeros past the end can also match an entry.
  if (e.length && e.length <= count) {
    bits <<= e.length;
    count -= e.length;
    return e.value;
  }
  fBits = bits;
  fBitCount = count;
  const int32 d = DecodeDifference();
  bits = fBits;
  count = fBitCount;
  return d;
}

// The first two samples are predicted from the same columns two rows up, the others from two
// samples to the left, which has the same colour in a Bayer row. The clamped value, not the raw
// sum, becomes the next predictor.
void wz_nef_huffman_decoder::DecodeRow(uint16* row, uint32 rowNumber, uint32 width) {
  // The reader's bits are kept in registers for the row.
  uint64 bits = fBits;
  uint32 count = fBitCount;
  int32* vpred = fVPred[rowNumber & 1];
  int32 h0 = 0, h1 = 0;
  if (width > 0) {
    h0 = vpred[0] = std::clamp(vpred[0] + NextDifference(bits, count), 0, fMaximum);
    row[0] = uint16(h0);
  }
  if (width > 1) {
    h1 = vpred[1] = std::clamp(vpred[1] + NextDifference(bits, count), 0, fMaximum);
    row[1] = uint16(h1);
  }
  uint32 c = 2;
  for (; c + 1 < width; c += 2) {
    h0 = std::clamp(h0 + NextDifference(bits, count), 0, fMaximum);
    row[c] = uint16(h0);
    h1 = std::clamp(h1 + NextDifference(bits, count), 0, fMaximum);
    row[c + 1] = uint16(h1);
  }
  // An odd width leaves one sample, in an even column, so h0 predicts it.
  if (c < width) row[c] = uint16(std::clamp(h0 + NextDifference(bits, count), 0, fMaximum));
  fBits = bits;
  fBitCount = count;
}

void wz_decode_nef_compressed(dng_image& image, dng_host& host, dng_stream& stream, uint64 predictorOffset,
                              uint64 dataOffset, uint32 tableIndex, uint32 splitRow, uint32 bitsPerSample) {
  // The split switches to the next table: from the last one there is none.
  if (tableIndex >= kNefTableCount || (splitRow != 0 && tableIndex + 1 >= kNefTableCount)) dng_throw_bad_format();
  wz_nef_huffman_decoder decoder;
  decoder.Init(tableIndex, bitsPerSample);
  const uint64 length = stream.Length();
  // Comparing by subtraction keeps a huge offset from wrapping round.
  if (predictorOffset > length || length - predictorOffset < 8 || dataOffset > length) dng_throw_end_of_file();
  stream.SetPositionUnchecked(predictorOffset);
  // File order is row parity 0 columns 0 and 1, then parity 1 columns 0 and 1.
  for (uint32 k = 0; k < 4; ++k) decoder.SetVerticalPredictor(k >> 1, k & 1, int32(stream.ReadUInt16()));
  stream.SetPositionUnchecked(dataOffset);
  decoder.SetSource(stream);

  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  if (width == 0 || height == 0) return;
  std::unique_ptr<dng_memory_block> band = host.Allocate(uint64(width) * std::min(height, kNefBand) * 2);
  for (uint32 top = 0; top < height; top += kNefBand) {
    host.SniffForAbort();
    const uint32 rows = std::min(kNefBand, height - top);
    uint16* out = band->Buffer_T<uint16>();
    for (uint32 r = 0; r < rows; ++r) {
      const uint32 row = top + r;
      // Swapped before the split row itself is decoded; 0 means no split.
      if (splitRow != 0 && row == splitRow) decoder.BuildTree(kNefCodeTables[tableIndex + 1]);
      decoder.DecodeRow(out + size_t(r) * width, row, width);
    }
    wz_put_sample_rows(image, top, rows, width, band->Buffer_T<uint16>());
  }
}

// Each word's bytes are taken last to first. Bytes 78 56 34 12 (hex) form 0x12345678, giving
// 0x123, 0x456 and the top eight bits 0x78 of the third sample, which the next word completes.
void wz_unpack12_dwords(const uint8 b[12], uint16 out[8]) {
  out[0] = uint16(b[3] << 4 | b[2] >> 4);
  out[1] = uint16((b[2] & 15) << 8 | b[1]);
  out[2] = uint16(b[0] << 4 | b[7] >> 4);
  out[3] = uint16((b[7] & 15) << 8 | b[6]);
  out[4] = uint16(b[5] << 4 | b[4] >> 4);
  out[5] = uint16((b[4] & 15) << 8 | b[11]);
  out[6] = uint16(b[10] << 4 | b[9] >> 4);
  out[7] = uint16((b[9] & 15) << 8 | b[8]);
}

void wz_read_packed12_dwords(dng_host& host, dng_stream& stream, dng_image& image) {
  const dng_int_rect& bounds = image.Bounds();
  const uint64 width = bounds.Width(), height = bounds.Height();
  // A width of 20 takes 3 groups: 36 bytes and 24 columns, 4 of them padding.
  const uint64 groups = (width + 7) / 8, rowBytes = groups * 12, columns = groups * 8;
  const uint64 length = stream.Length(), position = stream.Position();
  if (position > length || rowBytes * height > length - position) dng_throw_end_of_file();
  if (width == 0 || height == 0) return;
  std::unique_ptr<dng_memory_block> band = host.Allocate(columns * std::min<uint64>(height, kNefBand) * 2);
  std::vector<uint8> row(rowBytes);
  for (uint64 top = 0; top < height; top += kNefBand) {
    host.SniffForAbort();
    const uint64 rows = std::min<uint64>(kNefBand, height - top);
    for (uint64 r = 0; r < rows; ++r) {
      stream.ReadBytes(row.data(), uint32(rowBytes));
      uint16* samples = band->Buffer_T<uint16>() + r * columns;
      for (uint64 g = 0; g < groups; ++g) wz_unpack12_dwords(row.data() + g * 12, samples + g * 8);
    }
    // The padding samples of the last group fall outside the image and are
    // clipped by the put.
    wz_put_sample_rows(image, uint32(top), uint32(rows), uint32(columns), band->Buffer_T<uint16>());
  }
}
