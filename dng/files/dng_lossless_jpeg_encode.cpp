#include "dng/files/dng_lossless_jpeg_encode.h"

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace {

// Category of a 16-bit difference; |d| = 32768 gives 16.
inline uint32 DiffCategory(const uint8 numBits[256], int32 diff) {
  uint32 a = static_cast<uint32>(diff < 0 ? -diff : diff);
  return a < 256 ? numBits[a] : 8u + numBits[a >> 8];
}

// The difference as the 16-bit signed value the decoder adds back.
inline int32 WrapDiff(uint32 sample, uint32 predictor) {
  return static_cast<int16>(static_cast<uint16>(sample - predictor));
}

}  // namespace

dng_lossless_encoder::dng_lossless_encoder(const uint16* source, uint32 rows, uint32 columns, uint32 channels,
                                           uint32 bitDepth, int32 rowStep, int32 colStep, dng_stream& stream)
    : fSource(source),
      fRows(rows),
      fColumns(columns),
      fChannels(channels),
      fBitDepth(bitDepth),
      fRowStep(rowStep),
      fColStep(colStep),
      fStream(stream) {
  if (!source || rows == 0 || rows > 65535 || columns == 0 || columns > 65535 || channels == 0 ||
      channels > kMaxChannels || bitDepth < 2 || bitDepth > 16) {
    dng_throw_program_error("Bad lossless JPEG tile");
  }
  fNumBitsTable[0] = 0;
  for (uint32 v = 1; v < 256; ++v) {
    uint32 n = 0;
    for (uint32 t = v; t; t >>= 1) ++n;
    fNumBitsTable[v] = static_cast<uint8>(n);
  }
  std::memset(fFreqCount, 0, sizeof(fFreqCount));
}

void dng_lossless_encoder::FreqCountSet() {
  std::memset(fFreqCount, 0, sizeof(fFreqCount));
  const uint32 start = 1u << (fBitDepth - 1);
  for (uint32 row = 0; row < fRows; ++row) {
    const uint16* s = fSource + int64(row) * fRowStep;
    for (uint32 ch = 0; ch < fChannels; ++ch) {
      uint32 pred = row == 0 ? start : (s - fRowStep)[ch];
      uint32* freq = fFreqCount[ch];
      const uint16* p = s + ch;
      for (uint32 col = 0; col < fColumns; ++col, p += fColStep) {
        const uint32 sample = *p;
        ++freq[DiffCategory(fNumBitsTable, WrapDiff(sample, pred))];
        pred = sample;
      }
    }
  }
}

bool dng_lossless_encoder::GenHuffCoding(dng_huff_table& table, const uint32 freqIn[257]) {
  // Figure K.1 with 64-bit sums; freq[256] = 1 keeps a code of all ones out
  // of the real symbols.
  uint64 freq[257];
  int32 codesize[257];
  int32 others[257];
  for (uint32 i = 0; i < 257; ++i) {
    freq[i] = freqIn[i];
    codesize[i] = 0;
    others[i] = -1;
  }
  freq[256] = 1;
  for (;;) {
    // The least and next-least non-zero frequencies; ties go to the largest
    // symbol.
    int32 c1 = -1;
    uint64 v = ~uint64(0);
    for (int32 i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    int32 c2 = -1;
    v = ~uint64(0);
    for (int32 i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++codesize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codesize[c1];
    }
    others[c1] = c2;
    ++codesize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codesize[c2];
    }
  }
  uint32 bits[33] = {};
  for (uint32 i = 0; i <= 256; ++i) {
    if (codesize[i]) {
      if (codesize[i] > 32) return false;
      ++bits[codesize[i]];
    }
  }
  for (uint32 l = 17; l <= 32; ++l) {
    if (bits[l]) return false;
  }
  // Drop the reserved entry: one code of the longest length in use.
  uint32 longest = 16;
  while (longest > 0 && bits[longest] == 0) --longest;
  if (longest) --bits[longest];
  std::memset(table.bits, 0, sizeof(table.bits));
  std::memset(table.huffval, 0, sizeof(table.huffval));
  for (uint32 l = 1; l <= 16; ++l) table.bits[l] = static_cast<uint8>(bits[l]);
  uint32 p = 0;
  for (int32 l = 1; l <= 32; ++l) {
    for (uint32 j = 0; j <= 255; ++j) {
      if (codesize[j] == l) table.huffval[p++] = static_cast<uint8>(j);
    }
  }
  return true;
}

void dng_lossless_encoder::HuffOptimize() {
  for (uint32 ch = 0; ch < fChannels; ++ch) {
    dng_huff_table& table = fHuffTable[ch];
    table = dng_huff_table();
    if (!GenHuffCoding(table, fFreqCount[ch])) {
      uint32 flat[257] = {};
      for (uint32 i = 0; i <= 16; ++i) flat[i] = 1;
      table = dng_huff_table();
      GenHuffCoding(table, flat);
    }
    dng_huff_table_build(table);
  }
}

void dng_lossless_encoder::EmitBits(uint32 code, uint32 size) {
  // Pending bits sit at the top of a 24-bit window.
  uint32 putBits = fPutBits + size;
  uint32 putBuffer = (code & ((1u << size) - 1)) << (24 - putBits);
  putBuffer |= fPutBuffer;
  while (putBits >= 8) {
    const uint8 c = static_cast<uint8>(putBuffer >> 16);
    fStream.WriteUInt8(c);
    if (c == 0xFF) fStream.WriteUInt8(0);
    putBuffer = (putBuffer << 8) & 0xFFFFFF;
    putBits -= 8;
  }
  fPutBuffer = putBuffer;
  fPutBits = putBits;
}

void dng_lossless_encoder::FlushBits() {
  EmitBits(0x7F, 7);
  fPutBuffer = 0;
  fPutBits = 0;
}

void dng_lossless_encoder::HuffEncode() {
  const uint32 start = 1u << (fBitDepth - 1);
  uint32 pred[kMaxChannels];
  for (uint32 row = 0; row < fRows; ++row) {
    const uint16* s = fSource + int64(row) * fRowStep;
    for (uint32 ch = 0; ch < fChannels; ++ch) pred[ch] = row == 0 ? start : (s - fRowStep)[ch];
    for (uint32 col = 0; col < fColumns; ++col, s += fColStep) {
      for (uint32 ch = 0; ch < fChannels; ++ch) {
        const uint32 sample = s[ch];
        int32 diff = WrapDiff(sample, pred[ch]);
        pred[ch] = sample;
        const uint32 cat = DiffCategory(fNumBitsTable, diff);
        const dng_huff_table& table = fHuffTable[ch];
        EmitBits(table.ehufco[cat], static_cast<uint32>(table.ehufsi[cat]));
        if (cat != 0 && cat != 16) {
          if (diff < 0) --diff;
          EmitBits(static_cast<uint32>(diff), cat);
        }
      }
    }
  }
  FlushBits();
}

void dng_lossless_encoder::WriteFileHeader() {
  fStream.WriteUInt8(0xFF);
  fStream.WriteUInt8(0xD8);
  fStream.WriteUInt8(0xFF);
  fStream.WriteUInt8(0xC3);
  fStream.WriteUInt16(static_cast<uint16>(3 * fChannels + 8));
  fStream.WriteUInt8(static_cast<uint8>(fBitDepth));
  fStream.WriteUInt16(static_cast<uint16>(fRows));
  fStream.WriteUInt16(static_cast<uint16>(fColumns));
  fStream.WriteUInt8(static_cast<uint8>(fChannels));
  for (uint32 i = 0; i < fChannels; ++i) {
    fStream.WriteUInt8(static_cast<uint8>(i));
    fStream.WriteUInt8(0x11);
    fStream.WriteUInt8(0);
  }
}

void dng_lossless_encoder::WriteScanHeader() {
  for (uint32 i = 0; i < fChannels; ++i) {
    const dng_huff_table& table = fHuffTable[i];
    uint32 count = 0;
    for (uint32 l = 1; l <= 16; ++l) count += table.bits[l];
    fStream.WriteUInt8(0xFF);
    fStream.WriteUInt8(0xC4);
    fStream.WriteUInt16(static_cast<uint16>(19 + count));
    fStream.WriteUInt8(static_cast<uint8>(i));
    fStream.WriteBytes(table.bits + 1, 16);
    fStream.WriteBytes(table.huffval, count);
  }
  fStream.WriteUInt8(0xFF);
  fStream.WriteUInt8(0xDA);
  fStream.WriteUInt16(static_cast<uint16>(2 * fChannels + 6));
  fStream.WriteUInt8(static_cast<uint8>(fChannels));
  for (uint32 i = 0; i < fChannels; ++i) {
    fStream.WriteUInt8(static_cast<uint8>(i));
    fStream.WriteUInt8(static_cast<uint8>(i << 4));
  }
  fStream.WriteUInt8(1);
  fStream.WriteUInt8(0);
  fStream.WriteUInt8(0);
}

void dng_lossless_encoder::Encode() {
  FreqCountSet();
  HuffOptimize();
  WriteFileHeader();
  WriteScanHeader();
  HuffEncode();
  fStream.WriteUInt8(0xFF);
  fStream.WriteUInt8(0xD9);
}

void encode_lossless_jpeg(const uint16* source, uint32 rows, uint32 columns, uint32 channels, uint32 bitDepth,
                          int32 rowStep, int32 colStep, dng_stream& stream) {
  // Big-endian segment fields whatever the stream's order.
  TempBigEndian bigEndian(stream);
  dng_lossless_encoder encoder(source, rows, columns, channels, bitDepth, rowStep, colStep, stream);
  encoder.Encode();
}
