#include "dng/files/dng_lossless_jpeg.h"

#include <algorithm>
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
  // The reader's bits as the decoding loops keep them, in locals the
  // compiler holds in registers: the next `count` bits from the top down,
  // zeros below, so that a lookup's index does not wait on the count. The
  // members have them between rows and around the slower paths. (The
  // padding count stays a member: it changes only at the data's end.)
  struct Bits {
    uint64 top;
    int32 count;
  };
  Bits SaveBits() const { return {fBitCount ? fBitBuffer << (64 - fBitCount) : 0, fBitCount}; }
  void RestoreBits(const Bits& b) {
    fBitBuffer = b.count ? b.top >> (64 - b.count) : 0;
    fBitCount = b.count;
  }
  // The difference of scan component c.
  int32 Difference(uint32 c, Bits& b);
  // Tops the bits up to 56 or more once a group of samples, where the next
  // eight bytes hold no 0xFF, with no branch on how many bytes that takes:
  // a refill taken every third or fourth sample, as noisy data's lengths
  // fall, is a branch the processor cannot foresee. Bits below the count
  // may then hold the stream's next bits rather than zeros.
  void TopUp(Bits& b) {
    uint64 w;
    if (b.count < 56 && NextEightBytes(w)) [[likely]] {
      b.top |= w >> b.count;
      fAt += uint32(63 - b.count) >> 3;
      b.count |= 56;
    } else if (b.count < 56) {
      Fill(b);
    }
  }
  // The byte-wise fill to 32 bits or more (zeros past the data's end).
  void Fill(Bits& b) {
    RestoreBits(b);
    FillBitBuffer(32);
    b = SaveBits();
  }
  // Difference after a TopUp of the samples' group, which leaves room
  // for kLookBits a sample: a refill only after a long code.
  int32 ToppedDifference(uint32 c, Bits& b);
  // The difference the lookup gives once the bits have room for it, or the
  // long code's, which needs 32 bits (filled first where `fill`).
  int32 LookedUpDifference(uint32 c, Bits& b, bool fill);
  // Difference past the lookup of kLookBits, on the members.
  int32 LongDifference(uint32 c);
  void BuildLooks();

  // Entropy-coded bytes are read ahead in blocks: fWindow[fAt, fEnd) are
  // the stream's bytes from fWindowStart + fAt on, and the stream has been
  // read up to fWindowStart + fEnd. Refill keeps the bytes not yet taken;
  // ReturnWindow leaves the stream where the bytes taken end, as reading
  // them one by one would.
  void Refill();
  void ReturnWindow();
  // The next whole bytes up to 64 bits when none of the next eight is 0xFF
  // (a stuffed zero or a marker); false, with nothing taken, otherwise.
  bool NextEightBytes(uint64& w) const {
    if (!fWindowOpen || fEnd - fAt < 8) return false;
    std::memcpy(&w, fWindow.data() + fAt, 8);
    if ((~w - 0x0101010101010101ull) & w & 0x8080808080808080ull) return false;
    w = __builtin_bswap64(w);
    return true;
  }
  bool TakeEightBytes() {
    uint64 w;
    if (!NextEightBytes(w)) return false;
    const uint32 n = uint32(64 - fBitCount) >> 3;
    fBitBuffer = n == 8 ? w : (fBitBuffer << (8 * n)) | (w >> (64 - 8 * n));
    fBitCount += int32(8 * n);
    fAt += n;
    return true;
  }
  bool TakeEightBytes(Bits& b) {
    uint64 w;
    if (!NextEightBytes(w)) return false;
    const uint32 n = uint32(64 - b.count) >> 3;
    b.top |= (w >> (64 - 8 * n)) << (64 - 8 * n - uint32(b.count));
    b.count += int32(8 * n);
    fAt += n;
    return true;
  }

  void DecodeFirstRow(uint16* row);
  template <uint32 kPredictor, uint32 kComponents>
  void DecodeRow(uint16* cur, const uint16* prev);
  template <uint32 kPredictor>
  void DecodeRowOf(uint16* cur, const uint16* prev);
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
  // Per scan component, for every 10-bit prefix: the bits a code and its
  // category's bits take together and the difference they give, or length
  // 0 where they take more (or the category is 16).
  // An entry is the difference times 256 plus the length: a shift by the
  // entry itself takes its length (a shift's count is read modulo 64),
  // which saves the step that would take the length out on the chain from
  // one sample's lookup to the next.
  using DifferenceLook = int32;
  static uint32 LookLength(DifferenceLook e) { return uint32(e) & 0xFF; }
  static int32 LookValue(DifferenceLook e) { return e >> 8; }
  static constexpr int32 kLookBits = 10;
  std::vector<DifferenceLook> fLooks;   // one block of 2^kLookBits a table
  const DifferenceLook* fLook[4] = {};  // the block of each scan component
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

  static constexpr uint32 kWindowBytes = 16384;
  std::vector<uint8> fWindow;
  uint32 fAt = 0;
  uint32 fEnd = 0;
  uint64 fWindowStart = 0;
  bool fWindowOpen = false;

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
  BuildLooks();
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
  if (!fWindowOpen) {
    fWindowStart = fStream.Position();
    fAt = fEnd = 0;
    fWindow.resize(kWindowBytes);
    fWindowOpen = true;
  }
  while (fBitCount <= 56 && !fAtMarker) {
    if (TakeEightBytes()) continue;
    if (fAt == fEnd) Refill();
    if (fAt == fEnd) {
      fAtMarker = true;
      break;
    }
    const uint32 c = fWindow[fAt];
    if (c == 0xFF) {
      // A marker, or 0xFF at the data's end, is left in the stream.
      if (fEnd - fAt < 2) Refill();
      if (fEnd - fAt < 2 || fWindow[fAt + 1] != 0) {
        fAtMarker = true;
        break;
      }
      fAt += 2;
    } else {
      ++fAt;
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

void dng_lossless_decoder::Refill() {
  const uint32 keep = fEnd - fAt;
  std::memmove(fWindow.data(), fWindow.data() + fAt, keep);
  fWindowStart += fAt;
  fAt = 0;
  fEnd = keep;
  const uint64 next = fWindowStart + keep;
  const uint32 n = uint32(std::min<uint64>(kWindowBytes - keep, fLength > next ? fLength - next : 0));
  if (n) {
    fStream.ReadBytes(fWindow.data() + keep, n);
    fEnd += n;
  }
}

void dng_lossless_decoder::ReturnWindow() {
  if (!fWindowOpen) return;
  fStream.SetPositionUnchecked(fWindowStart + fAt);
  fWindowOpen = false;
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

void dng_lossless_decoder::BuildLooks() {
  // Components that share a table share its block, so that the loops touch
  // less memory.
  uint32 blockOf[4] = {}, blocks = 0;
  for (uint32 c = 0; c < fScanCount; ++c) {
    uint32 k = 0;
    while (k < c && fScanTable[k] != fScanTable[c]) ++k;
    blockOf[c] = k < c ? blockOf[k] : blocks++;
  }
  fLooks.assign(size_t(blocks) << kLookBits, 0);
  for (uint32 c = 0; c < fScanCount; ++c) fLook[c] = fLooks.data() + (size_t(blockOf[c]) << kLookBits);
  for (uint32 c = 0, built = 0; c < fScanCount; ++c) {
    if (blockOf[c] < built) continue;
    ++built;
    const dng_huff_table& t = *fScanTable[c];
    DifferenceLook* look = fLooks.data() + (size_t(blockOf[c]) << kLookBits);
    for (uint32 index = 0; index < (1u << kLookBits); ++index) {
      const uint32 prefix = index >> (kLookBits - 8);
      const int32 l = t.numbits[prefix], s = t.value[prefix];
      if (l == 0 || s >= 16 || l + s > kLookBits) continue;
      int32 v = 0;
      if (s) {
        v = int32(index >> (kLookBits - l - s)) & ((1 << s) - 1);
        if (v < (1 << (s - 1))) v = v - (1 << s) + 1;
      }
      look[index] = DifferenceLook(uint32(v) << 8 | uint32(l + s));
    }
  }
}

__attribute__((always_inline)) inline int32 dng_lossless_decoder::Difference(uint32 c, Bits& b) {
  // One refill serves the code (16 bits at most) and its category's bits
  // (16 at most).
  if (b.count < 32 && !TakeEightBytes(b)) Fill(b);
  return LookedUpDifference(c, b, false);
}

__attribute__((always_inline)) inline int32 dng_lossless_decoder::ToppedDifference(uint32 c, Bits& b) {
  if (b.count < kLookBits) [[unlikely]]
    Fill(b);
  return LookedUpDifference(c, b, true);
}

__attribute__((always_inline)) inline int32 dng_lossless_decoder::LookedUpDifference(uint32 c, Bits& b, bool fill) {
  const DifferenceLook e = fLook[c][b.top >> (64 - kLookBits)];
  if (LookLength(e)) [[likely]] {
    b.top <<= uint32(e) & 63;
    b.count -= int32(LookLength(e));
    if (b.count < fPadBits) {
      fTruncated = true;
      fPadBits = b.count;
    }
    return LookValue(e);
  }
  RestoreBits(b);
  if (fill) FillBitBuffer(32);
  const int32 v = LongDifference(c);
  b = SaveBits();
  return v;
}

int32 dng_lossless_decoder::LongDifference(uint32 c) {
  const dng_huff_table& table = *fScanTable[c];
  const uint32 code = uint32(fBitBuffer >> (fBitCount - 8)) & 0xFF;
  int32 s;
  if (const uint32 l = table.numbits[code]) {
    ConsumeBits(int32(l));
    s = table.value[code];
  } else {
    s = HuffDecode(table);
  }
  if (s == 0) return 0;
  if (s == 16 && !fBug16) return 32768;
  // Categories past 16 are not defined; their bit counts would run past
  // the accumulator.
  if (s > 16) dng_throw_bad_format();
  const int32 v = int32(fBitBuffer >> (fBitCount - s)) & ((1 << s) - 1);
  ConsumeBits(s);
  return v >= (1 << (s - 1)) ? v : v - (1 << s) + 1;
}

void dng_lossless_decoder::ProcessRestart() {
  ReturnWindow();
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
  Bits b = SaveBits();
  for (uint32 c = 0; c < n; ++c) {
    row[c] = static_cast<uint16>(Difference(c, b) + (1 << (fPrecision - fPt - 1)));
  }
  for (uint32 x = 1; x < fWidth; ++x) {
    uint16* p = row + uint64(x) * n;
    for (uint32 c = 0; c < n; ++c) p[c] = static_cast<uint16>(Difference(c, b) + (p - n)[c]);
  }
  RestoreBits(b);
  if (fRestartRows) --fRowsToGo;
}

template <uint32 kPredictor, uint32 kComponents>
void dng_lossless_decoder::DecodeRow(uint16* cur, const uint16* prev) {
  constexpr uint32 n = kComponents;
  Bits b = SaveBits();
  // The left and upper-left neighbours are carried from sample to sample
  // in locals rather than read back from the rows.
  int32 left[n], upperLeft[n];
  for (uint32 c = 0; c < n; ++c) {
    cur[c] = static_cast<uint16>(Difference(c, b) + prev[c]);
    left[c] = cur[c];
    upperLeft[c] = prev[c];
  }
  for (uint32 x = 1; x < fWidth; ++x) {
    uint16* p = cur + uint64(x) * n;
    const uint16* q = prev + uint64(x) * n;
    TopUp(b);
    for (uint32 c = 0; c < n; ++c) {
      const int32 ra = left[c], rb = q[c], rc = upperLeft[c];
      int32 predicted;
      if constexpr (kPredictor == 0)
        predicted = 0;
      else if constexpr (kPredictor == 1)
        predicted = ra;
      else if constexpr (kPredictor == 2)
        predicted = rb;
      else if constexpr (kPredictor == 3)
        predicted = rc;
      else if constexpr (kPredictor == 4)
        predicted = ra + rb - rc;
      else if constexpr (kPredictor == 5)
        predicted = ra + ((rb - rc) >> 1);
      else if constexpr (kPredictor == 6)
        predicted = rb + ((ra - rc) >> 1);
      else
        predicted = (ra + rb) >> 1;
      const uint16 value = static_cast<uint16>(ToppedDifference(c, b) + predicted);
      p[c] = value;
      left[c] = value;
      upperLeft[c] = rb;
    }
  }
  RestoreBits(b);
}

template <uint32 kPredictor>
void dng_lossless_decoder::DecodeRowOf(uint16* cur, const uint16* prev) {
  switch (fScanCount) {
    case 1: DecodeRow<kPredictor, 1>(cur, prev); break;
    case 2: DecodeRow<kPredictor, 2>(cur, prev); break;
    case 3: DecodeRow<kPredictor, 3>(cur, prev); break;
    default: DecodeRow<kPredictor, 4>(cur, prev); break;
  }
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
    switch (fSs) {
      case 0: DecodeRowOf<0>(cur, prev); break;
      case 1: DecodeRowOf<1>(cur, prev); break;
      case 2: DecodeRowOf<2>(cur, prev); break;
      case 3: DecodeRowOf<3>(cur, prev); break;
      case 4: DecodeRowOf<4>(cur, prev); break;
      case 5: DecodeRowOf<5>(cur, prev); break;
      case 6: DecodeRowOf<6>(cur, prev); break;
      default: DecodeRowOf<7>(cur, prev); break;
    }
    fSpooler.Spool(cur, rowBytes);
    std::swap(prev, cur);
  }
}

void dng_lossless_decoder::DecodePredictor8() {
  fRawBits = true;
  uint16* row = fRows.data();
  for (uint32 y = 0; y < fHeight; ++y) {
    Bits b = SaveBits();
    int32 even = 32768, odd = 32768;
    for (uint32 x = 0; x < fWidth; x += 2) {
      even += Difference(0, b);
      row[x] = static_cast<uint16>(even);
      if (x + 1 < fWidth) {
        odd += Difference(0, b);
        row[x + 1] = static_cast<uint16>(odd);
      }
    }
    RestoreBits(b);
    fSpooler.Spool(row, fWidth * 2);
  }
}

void dng_lossless_decoder::DecodeSubsampled2x1() {
  const uint32 rowSamples = fWidth * 3;
  uint16* prev = fRows.data();
  uint16* cur = prev + rowSamples;
  for (uint32 y = 0; y < fHeight; ++y) {
    Bits b = SaveBits();
    int32 yv = y ? prev[0] : 16384, cb = y ? prev[1] : 16384, cr = y ? prev[2] : 16384;
    for (uint32 x = 0; x < fWidth; x += 2) {
      uint16* p = cur + x * 3;
      yv += Difference(0, b);
      p[0] = static_cast<uint16>(yv);
      yv += Difference(0, b);
      p[3] = static_cast<uint16>(yv);
      cb += Difference(1, b);
      cr += Difference(2, b);
      p[1] = p[4] = static_cast<uint16>(cb);
      p[2] = p[5] = static_cast<uint16>(cr);
    }
    RestoreBits(b);
    fSpooler.Spool(cur, rowSamples * 2);
    std::swap(prev, cur);
  }
}

void dng_lossless_decoder::DecodeSubsampled2x2() {
  const uint32 rowSamples = fWidth * 3;
  uint16* upper = fRows.data();
  uint16* lower = upper + rowSamples;
  for (uint32 y = 0; y < fHeight; y += 2) {
    Bits b = SaveBits();
    int32 yv = y ? upper[0] : 16384, cb = y ? upper[1] : 16384, cr = y ? upper[2] : 16384;
    for (uint32 x = 0; x < fWidth; x += 2) {
      uint16* u = upper + x * 3;
      uint16* l = lower + x * 3;
      yv += Difference(0, b);
      u[0] = static_cast<uint16>(yv);
      yv += Difference(0, b);
      u[3] = static_cast<uint16>(yv);
      yv += Difference(0, b);
      l[0] = static_cast<uint16>(yv);
      yv += Difference(0, b);
      l[3] = static_cast<uint16>(yv);
      cb += Difference(1, b);
      cr += Difference(2, b);
      u[1] = u[4] = l[1] = l[4] = static_cast<uint16>(cb);
      u[2] = u[5] = l[2] = l[5] = static_cast<uint16>(cr);
    }
    RestoreBits(b);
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
  ReturnWindow();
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
