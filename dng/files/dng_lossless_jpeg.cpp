#include "dng/files/dng_lossless_jpeg.h"

#include <cstring>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace {

enum : uint32 {
  M_SOF0 = 0xC0,
  M_SOF1 = 0xC1,
  M_SOF2 = 0xC2,
  M_SOF3 = 0xC3,
  M_DHT = 0xC4,
  M_SOF5 = 0xC5,
  M_SOF6 = 0xC6,
  M_SOF7 = 0xC7,
  M_SOF9 = 0xC9,
  M_SOF10 = 0xCA,
  M_SOF11 = 0xCB,
  M_SOF13 = 0xCD,
  M_SOF14 = 0xCE,
  M_SOF15 = 0xCF,
  M_RST0 = 0xD0,
  M_RST7 = 0xD7,
  M_SOI = 0xD8,
  M_EOI = 0xD9,
  M_SOS = 0xDA,
  M_DQT = 0xDB,
  M_DRI = 0xDD,
  M_APP0 = 0xE0,
  M_TEM = 0x01,
};

struct frame_component {
  uint32 id = 0;
  uint32 h = 1;
  uint32 v = 1;
  uint32 table = 0;
};

class dng_lossless_decoder {
 public:
  dng_lossless_decoder(dng_stream& stream, dng_spooler& spooler, bool bug16)
      : fStream(stream), fSpooler(spooler), fBug16(bug16), fLength(stream.Length()) {}

  void ReadFileHeader();
  bool Decode(uint64 minBytes, uint64 maxBytes);

 private:
  uint32 NextMarker();
  uint32 ProcessTables();
  void SkipSegment();
  void GetDht();
  void GetDri();
  void GetSof();
  void GetSos();
  void DecoderStructInit();
  void ProcessRestart();

  void FillBitBuffer(int32 needed);
  uint32 PeekBits(int32 n) {
    if (fBitCount < n) FillBitBuffer(n);
    return static_cast<uint32>(fBitBuffer >> (fBitCount - n)) & ((1u << n) - 1);
  }
  void ConsumeBits(int32 n) {
    fBitCount -= n;
    if (fBitCount < fPadBits) {
      fTruncated = true;
      fPadBits = fBitCount;
    }
  }
  uint32 GetBits(int32 n) {
    const uint32 v = PeekBits(n);
    ConsumeBits(n);
    return v;
  }
  int32 HuffDecode(const dng_huff_table& table);
  int32 Difference(const dng_huff_table& table);

  void DecodeFirstRow(uint16* row);
  void DecodeImage();
  void DecodePredictor8();
  void DecodeSubsampled2x1();
  void DecodeSubsampled2x2();

  dng_stream& fStream;
  dng_spooler& fSpooler;
  bool fBug16;
  uint64 fLength;

  std::unique_ptr<dng_huff_table> fTables[4];
  uint32 fRestartInterval = 0;

  uint32 fPrecision = 0;
  uint32 fHeight = 0;
  uint32 fWidth = 0;
  uint32 fFrameCount = 0;
  std::vector<frame_component> fFrame;

  uint32 fScanCount = 0;
  uint32 fScan[4] = {};  // frame component of each scan component
  const dng_huff_table* fScanTable[4] = {};
  uint32 fSs = 0;
  uint32 fPt = 0;
  bool fEmptyScan = false;

  std::vector<uint16> fRows;

  uint64 fBitBuffer = 0;
  int32 fBitCount = 0;
  int32 fPadBits = 0;
  bool fAtMarker = false;
  bool fTruncated = false;
  bool fRawBits = false;

  uint32 fRestartRows = 0;
  uint32 fRowsToGo = 0;
  uint32 fNextRestart = 0;
};

uint32 dng_lossless_decoder::NextMarker() {
  uint32 c;
  do {
    do {
      c = fStream.ReadUInt8();
    } while (c != 0xFF);
    do {
      c = fStream.ReadUInt8();
    } while (c == 0xFF);
  } while (c == 0);
  return c;
}

void dng_lossless_decoder::SkipSegment() {
  const uint32 length = fStream.ReadUInt16();
  if (length < 2) dng_throw_bad_format();
  const uint64 end = fStream.Position() + length - 2;
  if (end > fLength) dng_throw_end_of_file();
  fStream.SetPositionUnchecked(end);
}

uint32 dng_lossless_decoder::ProcessTables() {
  for (;;) {
    const uint32 c = NextMarker();
    switch (c) {
      case M_SOF0:
      case M_SOF1:
      case M_SOF2:
      case M_SOF3:
      case M_SOF5:
      case M_SOF6:
      case M_SOF7:
      case M_SOF9:
      case M_SOF10:
      case M_SOF11:
      case M_SOF13:
      case M_SOF14:
      case M_SOF15:
      case M_SOI:
      case M_EOI:
      case M_SOS: return c;
      case M_DHT: GetDht(); break;
      case M_DRI: GetDri(); break;
      case M_TEM:
      case M_DQT: break;
      default:
        if (c >= M_RST0 && c <= M_RST7) break;
        SkipSegment();
        break;
    }
  }
}

void dng_lossless_decoder::GetDht() {
  const uint32 length = fStream.ReadUInt16();
  if (length < 2) dng_throw_bad_format();
  uint32 left = length - 2;
  while (left > 0) {
    if (left < 17) dng_throw_bad_format();
    const uint32 id = fStream.ReadUInt8();
    if (id > 3) dng_throw_bad_format();
    auto table = std::make_unique<dng_huff_table>();
    uint32 count = 0;
    for (uint32 l = 1; l <= 16; ++l) {
      table->bits[l] = fStream.ReadUInt8();
      count += table->bits[l];
    }
    if (count > 256 || 17 + count > left) dng_throw_bad_format();
    fStream.ReadBytes(table->huffval, count);
    left -= 17 + count;
    fTables[id] = std::move(table);
  }
}

void dng_lossless_decoder::GetDri() {
  if (fStream.ReadUInt16() != 4) dng_throw_bad_format();
  fRestartInterval = fStream.ReadUInt16();
}

void dng_lossless_decoder::GetSof() {
  const uint32 length = fStream.ReadUInt16();
  fPrecision = fStream.ReadUInt8();
  fHeight = fStream.ReadUInt16();
  fWidth = fStream.ReadUInt16();
  fFrameCount = fStream.ReadUInt8();
  if (fHeight == 0 || fWidth == 0 || fFrameCount == 0 || fPrecision < 2 || fPrecision > 16 ||
      length != 3 * fFrameCount + 8) {
    dng_throw_bad_format();
  }
  fFrame.resize(fFrameCount);
  for (frame_component& f : fFrame) {
    f.id = fStream.ReadUInt8();
    const uint32 sampling = fStream.ReadUInt8();
    f.h = sampling >> 4;
    f.v = sampling & 15;
    fStream.ReadUInt8();
  }
}

void dng_lossless_decoder::GetSos() {
  const uint32 length = fStream.ReadUInt16();
  fScanCount = fStream.ReadUInt8();
  if (fScanCount < 1 || fScanCount > 4 || length != 2 * fScanCount + 6) dng_throw_bad_format();
  for (uint32 i = 0; i < fScanCount; ++i) {
    const uint32 id = fStream.ReadUInt8();
    const uint32 tables = fStream.ReadUInt8();
    uint32 k = 0;
    while (k < fFrameCount && fFrame[k].id != id) ++k;
    if (k == fFrameCount) dng_throw_bad_format();
    fFrame[k].table = tables >> 4;
    fScan[i] = k;
  }
  fSs = fStream.ReadUInt8();
  fStream.ReadUInt8();
  fPt = fStream.ReadUInt8() & 15;
}

void dng_lossless_decoder::ReadFileHeader() {
  if (fStream.ReadUInt8() != 0xFF || fStream.ReadUInt8() != M_SOI) dng_throw_bad_format();
  fRestartInterval = 0;
  const uint32 sof = ProcessTables();
  if (sof != M_SOF0 && sof != M_SOF1 && sof != M_SOF3) dng_throw_bad_format();
  GetSof();
  const uint32 next = ProcessTables();
  if (next == M_EOI) {
    fEmptyScan = true;
    fScanCount = 0;
    return;
  }
  if (next != M_SOS) dng_throw_bad_format();
  GetSos();
}

void dng_lossless_decoder::DecoderStructInit() {
  bool plain = true;
  for (const frame_component& f : fFrame) plain = plain && f.h == 1 && f.v == 1;
  if (!plain) {
    const bool three = fFrameCount == 3 && fScanCount == 3 && fPrecision == 15 && fSs == 1 && fFrame[1].h == 1 &&
                       fFrame[1].v == 1 && fFrame[2].h == 1 && fFrame[2].v == 1;
    const bool ok21 = three && fFrame[0].h == 2 && fFrame[0].v == 1 && fWidth % 2 == 0;
    const bool ok22 = three && fFrame[0].h == 2 && fFrame[0].v == 2 && fWidth % 2 == 0 && fHeight % 2 == 0;
    if (!ok21 && !ok22) dng_throw_bad_format();
  }
  // A point transform at or above the precision would shift by a negative
  // amount.
  if (fPt >= fPrecision) dng_throw_bad_format();
  // Known predictors only, whatever the height: a one-row tile never reaches
  // the prediction that would otherwise refuse the others.
  if (fSs > 8 || (fSs == 8 && fScanCount != 1)) dng_throw_bad_format();
  for (uint32 i = 0; i < fScanCount; ++i) {
    const uint32 id = fFrame[fScan[i]].table;
    if (id > 3 || !fTables[id]) dng_throw_bad_format();
    fScanTable[i] = fTables[id].get();
  }
  for (std::unique_ptr<dng_huff_table>& t : fTables) {
    if (t) dng_huff_table_build(*t);
  }
  fRows.assign(2 * uint64(fWidth) * fScanCount, 0);
  fRestartRows = fRestartInterval / fWidth;
  fRowsToGo = fRestartRows;
  fNextRestart = 0;
}

void dng_lossless_decoder::FillBitBuffer(int32 needed) {
  if (fRawBits) {
    while (fBitCount <= 32) {
      uint32 word = 0;
      for (uint32 i = 0; i < 4; ++i) {
        word <<= 8;
        if (fStream.Position() < fLength) {
          word |= fStream.ReadUInt8();
        } else {
          fPadBits += 8;
        }
      }
      fBitBuffer = (fBitBuffer << 32) | word;
      fBitCount += 32;
    }
    return;
  }
  while (fBitCount <= 56 && !fAtMarker) {
    if (fStream.Position() >= fLength) {
      fAtMarker = true;
      break;
    }
    uint32 c = fStream.ReadUInt8();
    if (c == 0xFF) {
      if (fStream.Position() >= fLength) {
        fStream.SetPositionUnchecked(fStream.Position() - 1);
        fAtMarker = true;
        break;
      }
      const uint32 c2 = fStream.ReadUInt8();
      if (c2 != 0) {
        fStream.SetPositionUnchecked(fStream.Position() - 2);
        fAtMarker = true;
        break;
      }
    }
    fBitBuffer = (fBitBuffer << 8) | c;
    fBitCount += 8;
  }
  while (fBitCount < needed) {
    fBitBuffer <<= 8;
    fBitCount += 8;
    fPadBits += 8;
  }
}

int32 dng_lossless_decoder::HuffDecode(const dng_huff_table& table) {
  uint32 code = PeekBits(8);
  if (const uint32 l = table.numbits[code]) {
    ConsumeBits(int32(l));
    return table.value[code];
  }
  ConsumeBits(8);
  uint32 l = 8;
  while (int32(code) > table.maxcode[l]) {
    code = (code << 1) | GetBits(1);
    if (++l > 16) return 0;
  }
  const int32 index = table.valptr[l] + int32(code) - table.mincode[l];
  if (index < 0 || index > 255) dng_throw_bad_format();
  return table.huffval[index];
}

int32 dng_lossless_decoder::Difference(const dng_huff_table& table) {
  const int32 s = HuffDecode(table);
  if (s == 0) return 0;
  if (s == 16 && !fBug16) return 32768;
  // Categories past 16 are not defined; their bit counts would run past
  // the accumulator.
  if (s > 16) dng_throw_bad_format();
  const int32 v = int32(GetBits(s));
  return v >= (1 << (s - 1)) ? v : v - (1 << s) + 1;
}

void dng_lossless_decoder::ProcessRestart() {
  fBitBuffer = 0;
  fBitCount = 0;
  fPadBits = 0;
  fAtMarker = false;
  const uint32 c = NextMarker();
  if (c != M_RST0 + fNextRestart) dng_throw_bad_format();
  fRowsToGo = fRestartRows;
  fNextRestart = (fNextRestart + 1) & 7;
}

void dng_lossless_decoder::DecodeFirstRow(uint16* row) {
  const uint32 n = fScanCount;
  for (uint32 c = 0; c < n; ++c) {
    row[c] = static_cast<uint16>(Difference(*fScanTable[c]) + (1 << (fPrecision - fPt - 1)));
  }
  for (uint32 x = 1; x < fWidth; ++x) {
    uint16* p = row + uint64(x) * n;
    for (uint32 c = 0; c < n; ++c) p[c] = static_cast<uint16>(Difference(*fScanTable[c]) + (p - n)[c]);
  }
  if (fRestartRows) --fRowsToGo;
}

void dng_lossless_decoder::DecodeImage() {
  const uint32 n = fScanCount;
  const uint64 rowSamples = uint64(fWidth) * n;
  const uint32 rowBytes = static_cast<uint32>(rowSamples * 2);
  uint16* prev = fRows.data();
  uint16* cur = prev + rowSamples;
  DecodeFirstRow(prev);
  fSpooler.Spool(prev, rowBytes);
  for (uint32 y = 1; y < fHeight; ++y) {
    if (fRestartRows) {
      if (fRowsToGo == 0) {
        ProcessRestart();
        DecodeFirstRow(prev);
        fSpooler.Spool(prev, rowBytes);
        continue;
      }
      --fRowsToGo;
    }
    for (uint32 c = 0; c < n; ++c) cur[c] = static_cast<uint16>(Difference(*fScanTable[c]) + prev[c]);
    for (uint32 x = 1; x < fWidth; ++x) {
      uint16* p = cur + uint64(x) * n;
      const uint16* q = prev + uint64(x) * n;
      for (uint32 c = 0; c < n; ++c) {
        const int32 ra = (p - n)[c], rb = q[c], rc = (q - n)[c];
        int32 predicted;
        switch (fSs) {
          case 0: predicted = 0; break;
          case 1: predicted = ra; break;
          case 2: predicted = rb; break;
          case 3: predicted = rc; break;
          case 4: predicted = ra + rb - rc; break;
          case 5: predicted = ra + ((rb - rc) >> 1); break;
          case 6: predicted = rb + ((ra - rc) >> 1); break;
          default: predicted = (ra + rb) >> 1; break;
        }
        p[c] = static_cast<uint16>(Difference(*fScanTable[c]) + predicted);
      }
    }
    fSpooler.Spool(cur, rowBytes);
    std::swap(prev, cur);
  }
}

void dng_lossless_decoder::DecodePredictor8() {
  fRawBits = true;
  uint16* row = fRows.data();
  const dng_huff_table& table = *fScanTable[0];
  for (uint32 y = 0; y < fHeight; ++y) {
    int32 even = 32768, odd = 32768;
    for (uint32 x = 0; x < fWidth; x += 2) {
      even += Difference(table);
      row[x] = static_cast<uint16>(even);
      if (x + 1 < fWidth) {
        odd += Difference(table);
        row[x + 1] = static_cast<uint16>(odd);
      }
    }
    fSpooler.Spool(row, fWidth * 2);
  }
}

void dng_lossless_decoder::DecodeSubsampled2x1() {
  const uint32 rowSamples = fWidth * 3;
  uint16* prev = fRows.data();
  uint16* cur = prev + rowSamples;
  for (uint32 y = 0; y < fHeight; ++y) {
    int32 yv = y ? prev[0] : 16384, cb = y ? prev[1] : 16384, cr = y ? prev[2] : 16384;
    for (uint32 x = 0; x < fWidth; x += 2) {
      uint16* p = cur + x * 3;
      yv += Difference(*fScanTable[0]);
      p[0] = static_cast<uint16>(yv);
      yv += Difference(*fScanTable[0]);
      p[3] = static_cast<uint16>(yv);
      cb += Difference(*fScanTable[1]);
      cr += Difference(*fScanTable[2]);
      p[1] = p[4] = static_cast<uint16>(cb);
      p[2] = p[5] = static_cast<uint16>(cr);
    }
    fSpooler.Spool(cur, rowSamples * 2);
    std::swap(prev, cur);
  }
}

void dng_lossless_decoder::DecodeSubsampled2x2() {
  const uint32 rowSamples = fWidth * 3;
  uint16* upper = fRows.data();
  uint16* lower = upper + rowSamples;
  for (uint32 y = 0; y < fHeight; y += 2) {
    int32 yv = y ? upper[0] : 16384, cb = y ? upper[1] : 16384, cr = y ? upper[2] : 16384;
    for (uint32 x = 0; x < fWidth; x += 2) {
      uint16* u = upper + x * 3;
      uint16* l = lower + x * 3;
      yv += Difference(*fScanTable[0]);
      u[0] = static_cast<uint16>(yv);
      yv += Difference(*fScanTable[0]);
      u[3] = static_cast<uint16>(yv);
      yv += Difference(*fScanTable[0]);
      l[0] = static_cast<uint16>(yv);
      yv += Difference(*fScanTable[0]);
      l[3] = static_cast<uint16>(yv);
      cb += Difference(*fScanTable[1]);
      cr += Difference(*fScanTable[2]);
      u[1] = u[4] = l[1] = l[4] = static_cast<uint16>(cb);
      u[2] = u[5] = l[2] = l[5] = static_cast<uint16>(cr);
    }
    fSpooler.Spool(upper, rowSamples * 2);
    fSpooler.Spool(lower, rowSamples * 2);
  }
}

bool dng_lossless_decoder::Decode(uint64 minBytes, uint64 maxBytes) {
  ReadFileHeader();
  if (!fEmptyScan) DecoderStructInit();
  const uint64 bytes = 2 * uint64(fWidth) * fHeight * fScanCount;
  if (bytes < minBytes || bytes > maxBytes) dng_throw_bad_format();
  if (fEmptyScan) return true;
  if (fSs == 8) {
    DecodePredictor8();
  } else if (fFrame[0].h == 2 && fFrame[0].v == 1) {
    DecodeSubsampled2x1();
  } else if (fFrame[0].h == 2 && fFrame[0].v == 2) {
    DecodeSubsampled2x2();
  } else {
    DecodeImage();
  }
  return !fTruncated;
}

}  // namespace

void dng_huff_table_build(dng_huff_table& t) {
  // Code sizes and codes in canonical order.
  uint8 huffsize[257];
  uint32 huffcode[257];
  uint32 p = 0;
  for (uint32 l = 1; l <= 16; ++l) {
    for (uint32 i = 0; i < t.bits[l]; ++i) {
      if (p >= 256) dng_throw_bad_format();
      huffsize[p++] = static_cast<uint8>(l);
    }
  }
  huffsize[p] = 0;
  const uint32 lastp = p;
  uint32 code = 0;
  uint32 si = huffsize[0];
  p = 0;
  while (huffsize[p]) {
    while (huffsize[p] == si) {
      huffcode[p++] = code++;
    }
    // Codes that outgrow their length would collide.
    if (code > (1u << si)) dng_throw_bad_format();
    code <<= 1;
    ++si;
  }
  std::memset(t.ehufsi, 0, sizeof(t.ehufsi));
  std::memset(t.ehufco, 0, sizeof(t.ehufco));
  for (p = 0; p < lastp; ++p) {
    t.ehufco[t.huffval[p]] = static_cast<uint16>(huffcode[p]);
    t.ehufsi[t.huffval[p]] = static_cast<int8>(huffsize[p]);
  }
  p = 0;
  for (uint32 l = 1; l <= 16; ++l) {
    if (t.bits[l]) {
      t.valptr[l] = static_cast<int16>(p);
      t.mincode[l] = static_cast<int32>(huffcode[p]);
      p += t.bits[l];
      t.maxcode[l] = static_cast<int32>(huffcode[p - 1]);
    } else {
      t.valptr[l] = 0;
      t.mincode[l] = 0;
      t.maxcode[l] = -1;
    }
  }
  t.maxcode[17] = 0xFFFFF;
  t.maxcode[0] = -1;
  std::memset(t.numbits, 0, sizeof(t.numbits));
  std::memset(t.value, 0, sizeof(t.value));
  for (p = 0; p < lastp; ++p) {
    const uint32 size = huffsize[p];
    if (size <= 8) {
      const uint32 first = huffcode[p] << (8 - size);
      const uint32 last = first | ((1u << (8 - size)) - 1);
      for (uint32 ll = first; ll <= last; ++ll) {
        t.numbits[ll] = static_cast<uint8>(size);
        t.value[ll] = t.huffval[p];
      }
    }
  }
}

bool decode_lossless_jpeg(dng_stream& stream, dng_spooler& spooler, bool bug16, uint64 minDecodedBytes,
                          uint64 maxDecodedBytes) {
  TempBigEndian bigEndian(stream);
  dng_lossless_decoder decoder(stream, spooler, bug16);
  return decoder.Decode(minDecodedBytes, maxDecodedBytes);
}
