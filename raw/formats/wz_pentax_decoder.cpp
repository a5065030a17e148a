/*
 * Decodes Pentax's Huffman-coded samples into an image, 16 rows at a time. wz_decode_pentax checks
 * the depth and the code table, builds a decoder from the file's table or the built-in one, and
 * has it decode band after band. Each constructor grows a binary tree with Insert, which
 * FillLookup then flattens into a 4096-entry table for decoding. The row number and the vertical
 * predictors stay in the decoder between calls, so one decoder has to take the bands in order.
 */
#include "raw/formats/wz_pentax_decoder.h"

#include <algorithm>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kPentaxBand = 16;

// The built-in code: counts of codes of lengths 1..10, then the symbols in
// code order.
constexpr uint8 kPentaxCounts[10] = {0, 2, 3, 1, 1, 1, 1, 1, 1, 2};
constexpr uint8 kPentaxSymbols[13] = {3, 4, 2, 5, 1, 6, 0, 7, 8, 9, 10, 11, 12};

// Symbols are indexes into the file's table, so this is also one more than the longest difference
// in bits: 14 for kind 3, else 12.
uint32 PentaxCodeCount(const wz_pentax_huffman_table& t) { return t.fKind == 3 ? 15 : 13; }

}  // namespace

bool wz_pentax_table_usable(const wz_pentax_huffman_table& t) {
  if (t.fKind != 1 && t.fKind != 3) return false;
  const uint32 n = PentaxCodeCount(t);
  bool any = false;
  for (uint32 i = 0; i < n; ++i) {
    any = any || t.fCodes[i] != 0 || t.fLengths[i] != 0;
    // A code longer than its 12 bits would be shifted by a negative count.
    if (t.fLengths[i] < 1 || t.fLengths[i] > 12) return false;
  }
  return any;
}

wz_pentax_decoder::wz_pentax_decoder(uint32 bits) {
  fMaximum = int32((1u << bits) - 1);
  uint32 code = 0, k = 0;
  // Codes of one length are consecutive, and the shift carries the next free code to the following
  // length: 00 and 01 stand for symbols 3 and 4, then 100, 101 and 110 for 2, 5 and 1, then 1110
  // for 6.
  for (uint32 length = 1; length <= 10; ++length, code <<= 1)
    for (uint32 i = 0; i < kPentaxCounts[length - 1]; ++i) Insert(code++, length, kPentaxSymbols[k++]);
  FillLookup();
}

wz_pentax_decoder::wz_pentax_decoder(uint32 bits, const wz_pentax_huffman_table& table) {
  fMaximum = int32((1u << bits) - 1);
  const uint32 n = PentaxCodeCount(table);
  for (uint32 i = 0; i < n; ++i) {
    const uint32 length = table.fLengths[i];
    // The file stores codes left-aligned in 12 bits: 0xA00 with length 3 is shifted right by 9 and
    // gives binary 101.
    Insert((uint32(uint16(table.fCodes[i])) & 0xFFF) >> (12 - length), length, i);
  }
  for (int32& v : fVPred) v = table.fInitialPredictor;
  FillLookup();
}

// Walks from the code's highest bit down, adding nodes where the path is new. Node 0 is the root
// and a child of -1 means none. The built-in code is complete with 13 symbols and so needs 25 of
// the 32 nodes.
void wz_pentax_decoder::Insert(uint32 code, uint32 length, uint32 symbol) {
  uint32 node = 0;
  for (uint32 i = length; i-- > 0;) {
    const uint32 bit = (code >> i) & 1;
    if (fNodes[node].child[bit] < 0) {
      if (fNodeCount == 32) dng_throw_bad_format("Pentax code table");
      fNodes[node].child[bit] = int16(fNodeCount++);
    }
    node = uint32(fNodes[node].child[bit]);
  }
  fNodes[node].symbol = int16(symbol);
}

void wz_pentax_decoder::FillLookup() {
  // Every 12-bit pattern that begins with a code gets that code's entry, so a 3-bit code fills 512
  // of them. One table access then replaces the walk.
  for (uint32 look = 0; look < (1u << kLookBits); ++look) {
    Look& e = fLookup[look];
    uint32 node = 0, depth = 0;
    while (fNodes[node].child[0] >= 0) {
      // No path is longer than a code, and no code than 12 bits.
      if (depth == kLookBits) dng_throw_bad_format("Pentax code table");
      const int16 next = fNodes[node].child[(look >> (kLookBits - 1 - depth)) & 1];
      ++depth;
      if (next < 0) {
        e.bad = true;
        break;
      }
      node = uint32(next);
    }
    e.length = uint8(depth);
    e.symbol = uint8(fNodes[node].symbol);
  }
}

void wz_pentax_decoder::SetSource(dng_stream& stream) {
  fBits = std::make_unique<wz_msb_bits>(stream, stream.Position());
}

int32 wz_pentax_decoder::NextDifference(wz_msb_bits& bits) {
  bits.Fill();
  const Look e = fLookup[bits.Peek(kLookBits)];
  // The bits are taken before the bad-code test, so that Overran can tell a code made of bits past
  // the end, which is an end of file, from a corrupt one.
  bits.Skip(e.length);
  if (e.bad) {
    if (bits.Overran()) dng_throw_end_of_file();
    dng_throw_bad_format("Pentax code");
  }
  // A code and its bits take at most 12 + 14 bits, within one fill.
  const uint32 n = e.symbol;
  const int32 v = int32(bits.Get(n));
  // Returns before the shift below, which would otherwise be by -1.
  if (n == 0) return 0;
  // A leading 1 bit means a positive value, a leading 0 a negative one: with 3 bits, 101 is 5 and
  // 010 is 2 - 8 + 1 = -5.
  return (v & (1 << (n - 1))) ? v : v - (1 << n) + 1;
}

int32 wz_pentax_decoder::DecodeDifference() {
  if (!fBits) dng_throw_end_of_file();
  const int32 d = NextDifference(*fBits);
  if (fBits->Overran()) dng_throw_end_of_file();
  return d;
}

void wz_pentax_decoder::DecodeRows(uint16* out, uint32 rows, uint32 columns) {
  if (!fBits) dng_throw_end_of_file();
  wz_msb_bits& bits = *fBits;
  const auto clamp = [this](int32 x) { return std::min(std::max(x, 0), fMaximum); };
  for (uint32 r = 0; r < rows; ++r, ++fRow) {
    uint16* row = out + size_t(r) * columns;
    // Even and odd rows have separate predictor pairs, so the first two columns continue from two
    // rows above, the same colour in a Bayer mosaic. fRow runs on across calls to keep that
    // alternation.
    int32* v = fVPred + 2 * (fRow & 1);
    for (uint32 c = 0; c < columns && c < 2; ++c) {
      // The predictor keeps the clamped value, so later rows build on the sample as stored.
      v[c] = clamp(NextDifference(bits) + v[c]);
      row[c] = uint16(v[c]);
    }
    for (uint32 c = 2; c < columns; ++c) row[c] = uint16(clamp(NextDifference(bits) + row[c - 2]));
    // Data run out is found a row late: the rows are the caller's only
    // once this returns.
    if (bits.Overran()) dng_throw_end_of_file();
  }
}

void wz_decode_pentax(dng_host& host, dng_stream& stream, uint64 dataOffset, const wz_pentax_huffman_table& table,
                      dng_image& image, uint32 bits) {
  // Keeps the shift that forms the maximum valid and the samples within uint16.
  if (bits < 1 || bits > 16) dng_throw_bad_format("Pentax depth");
  const uint32 width = image.Bounds().Width(), height = image.Bounds().Height();
  if (width == 0 || height == 0) return;
  if (table.fPresent && !wz_pentax_table_usable(table))
    dng_throw_bad_format("the maker note's Huffman table cannot be used");
  std::unique_ptr<wz_pentax_decoder> decoder =
      table.fPresent ? std::make_unique<wz_pentax_decoder>(bits, table) : std::make_unique<wz_pentax_decoder>(bits);
  if (dataOffset > stream.Length()) dng_throw_end_of_file();
  stream.SetPositionUnchecked(dataOffset);
  decoder->SetSource(stream);
  std::unique_ptr<dng_memory_block> band = host.Allocate(uint64(width) * std::min(height, kPentaxBand) * 2);
  for (uint32 top = 0; top < height; top += kPentaxBand) {
    host.SniffForAbort();
    const uint32 rows = std::min(kPentaxBand, height - top);
    decoder->DecodeRows(band->Buffer_T<uint16>(), rows, width);
    wz_put_sample_rows(image, top, rows, width, band->Buffer_T<uint16>());
  }
}
