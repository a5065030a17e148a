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

constexpr uint32 kPentaxChunk = 64 * 1024;
constexpr uint32 kPentaxBand = 16;

// The built-in code: counts of codes of lengths 1..10, then the symbols in
// code order.
constexpr uint8 kPentaxCounts[10] = {0, 2, 3, 1, 1, 1, 1, 1, 1, 2};
constexpr uint8 kPentaxSymbols[13] = {3, 4, 2, 5, 1, 6, 0, 7, 8, 9, 10, 11, 12};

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
  for (uint32 length = 1; length <= 10; ++length, code <<= 1)
    for (uint32 i = 0; i < kPentaxCounts[length - 1]; ++i) Insert(code++, length, kPentaxSymbols[k++]);
}

wz_pentax_decoder::wz_pentax_decoder(uint32 bits, const wz_pentax_huffman_table& table) {
  fMaximum = int32((1u << bits) - 1);
  const uint32 n = PentaxCodeCount(table);
  for (uint32 i = 0; i < n; ++i) {
    const uint32 length = table.fLengths[i];
    Insert((uint32(uint16(table.fCodes[i])) & 0xFFF) >> (12 - length), length, i);
  }
  for (int32& v : fVPred) v = table.fInitialPredictor;
}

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

void wz_pentax_decoder::SetSource(dng_stream& stream) {
  fSource = &stream;
  fAt = stream.Position();
  fChunk.clear();
  fChunkAt = 0;
  fBits = 0;
  fBitCount = 0;
}

uint32 wz_pentax_decoder::GetBits(uint32 n) {
  if (n == 0) return 0;
  while (fBitCount < n) {
    if (fChunkAt == fChunk.size()) {
      const uint64 length = fSource ? fSource->Length() : 0;
      if (fAt >= length) dng_throw_end_of_file();
      fChunk.resize(size_t(std::min<uint64>(kPentaxChunk, length - fAt)));
      fSource->SetPositionUnchecked(fAt);
      fSource->ReadBytes(fChunk.data(), uint32(fChunk.size()));
      fAt += fChunk.size();
      fChunkAt = 0;
    }
    fBits = fBits << 8 | fChunk[fChunkAt++];
    fBitCount += 8;
  }
  fBitCount -= n;
  return uint32(fBits >> fBitCount) & ((1u << n) - 1);
}

int32 wz_pentax_decoder::DecodeDifference() {
  uint32 node = 0;
  while (fNodes[node].child[0] >= 0) {
    const int16 next = fNodes[node].child[GetBits(1)];
    if (next < 0) dng_throw_bad_format("Pentax code");
    node = uint32(next);
  }
  const uint32 n = uint32(fNodes[node].symbol);
  if (n == 0) return 0;
  const int32 v = int32(GetBits(n));
  return (v & (1 << (n - 1))) ? v : v - (1 << n) + 1;
}

void wz_pentax_decoder::DecodeRows(uint16* out, uint32 rows, uint32 columns) {
  const auto clamp = [this](int32 x) { return std::min(std::max(x, 0), fMaximum); };
  for (uint32 r = 0; r < rows; ++r, ++fRow) {
    uint16* row = out + size_t(r) * columns;
    int32* v = fVPred + 2 * (fRow & 1);
    for (uint32 c = 0; c < columns && c < 2; ++c) {
      v[c] = clamp(DecodeDifference() + v[c]);
      row[c] = uint16(v[c]);
    }
    for (uint32 c = 2; c < columns; ++c) row[c] = uint16(clamp(DecodeDifference() + row[c - 2]));
  }
}

void wz_decode_pentax(dng_host& host, dng_stream& stream, uint64 dataOffset, const wz_pentax_huffman_table& table,
                      dng_image& image, uint32 bits) {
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
