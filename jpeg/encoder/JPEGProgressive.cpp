// Progressive frames: the four scan scripts and the coding of DC and AC,
// first and refinement scans, from the whole image's quantised blocks.
#include <algorithm>
#include <cstring>

#include "jpeg/decoder/JPEGInverseDCT.h"
#include "jpeg/encoder/JPEGEncoder.h"
#include "jpeg/encoder/JPEGEncoderTables.h"

namespace NXJPEG::Impl {

// Correction bits of a refinement scan waiting for the symbol they follow.
// The buffer grows as the bits arrive: an end-of-band run may hold up to
// 32767 blocks of 63 bits each, and a buffer of fixed size would overflow.
class CorrectionBits {
 public:
  CorrectionBits() = default;
  CorrectionBits(const CorrectionBits&) = delete;
  CorrectionBits& operator=(const CorrectionBits&) = delete;
  ~CorrectionBits() { Impl::Free(fBits, kWorkMemory); }

  void Append(uint8_t bit) {
    if (fCount == fCapacity) Grow();
    fBits[fCount++] = bit;
  }
  void AppendAll(const CorrectionBits& other) {
    for (uint32_t i = 0; i < other.fCount; ++i) Append(other.fBits[i]);
  }
  uint32_t Count() const { return fCount; }
  uint8_t At(uint32_t i) const { return fBits[i]; }
  void Clear() { fCount = 0; }

 private:
  void Grow() {
    const uint32_t capacity = std::max<uint32_t>(1024, fCapacity * 2);
    auto* bigger = static_cast<uint8_t*>(Impl::Allocate(capacity, kWorkMemory));
    if (fCount) std::memcpy(bigger, fBits, fCount);
    Impl::Free(fBits, kWorkMemory);
    fBits = bigger;
    fCapacity = capacity;
  }

  uint8_t* fBits = nullptr;
  uint32_t fCount = 0;
  uint32_t fCapacity = 0;
};

namespace {

void EmitCorrection(const CorrectionBits& bits, auto&& put) {
  for (uint32_t i = 0; i < bits.Count(); ++i) put(bits.At(i));
}

}  // namespace

int JPEGEncoder::BuildScript(ProgressiveScan scans[kMaxProgressiveScans]) const {
  struct Band {
    uint8_t ss, se;
  };
  static const Band kTwoBands[] = {{1, 5}, {6, 63}};
  static const Band kFourBands[] = {{1, 2}, {3, 5}, {6, 14}, {15, 63}};
  const bool scriptB = (fMode & kScriptB) != 0;
  const bool approximate = (fMode & (kScriptC | kScriptD)) != 0;
  const uint8_t dcShift = (fMode & kScriptD) ? 1 : 0;
  const uint8_t acShift = (fMode & kScriptD) ? 2 : (fMode & kScriptC) ? 1 : 0;
  const Band* bands = scriptB ? kFourBands : kTwoBands;
  const int bandCount = scriptB ? 4 : 2;

  int n = 0;
  auto all = [&](uint8_t ah, uint8_t al) {
    ProgressiveScan& s = scans[n++];
    s = {fComponents, {0, 1, 2, 3}, 0, 0, ah, al, 0};
  };
  auto each = [&](uint8_t ss, uint8_t se, uint8_t ah, uint8_t al, auto&& table) {
    for (int c = 0; c < fComponents; ++c) scans[n++] = {1, {uint8_t(c), 0, 0, 0}, ss, se, ah, al, table(c)};
  };
  all(0, dcShift);
  for (int b = 0; b < bandCount; ++b) {
    const bool low = bands[b].se <= 5;
    each(bands[b].ss, bands[b].se, 0, acShift, [&](int c) {
      const bool luma = c == 0 || c == 3;
      if (approximate) return uint8_t(luma ? (low ? 0 : 1) : 3);
      return uint8_t(low ? (luma ? 0 : 2) : (luma ? 1 : 3));
    });
  }
  auto refinementTable = [](int) { return uint8_t(2); };
  if (fMode & kScriptC) each(1, 63, 1, 0, refinementTable);
  if (fMode & kScriptD) {
    each(1, 63, 2, 1, refinementTable);
    all(1, 0);
    each(1, 63, 1, 0, refinementTable);
  }
  return n;
}

void JPEGEncoder::ComponentBlocks(int comp, int& columns, int& rows) const {
  columns = (int(fWidth) * fH[comp] + 8 * fHMax - 1) / (8 * fHMax);
  rows = (int(fHeight) * fV[comp] + 8 * fVMax - 1) / (8 * fVMax);
}

template <bool kEmit>
void JPEGEncoder::Symbol(HuffmanEncodeTable& table, int symbol) {
  if constexpr (kEmit) {
    if (!table.length[symbol]) Throw(kNXJPEG_BadHuffmanTable);
    PutBits(table.code[symbol], table.length[symbol]);
  } else {
    ++table.counts[symbol];
  }
}

template <bool kEmit>
void JPEGEncoder::EndOfBandRun(HuffmanEncodeTable& table, uint32_t& run, CorrectionBits* bits) {
  if (!run) return;
  const int n = 31 - __builtin_clz(run);
  Symbol<kEmit>(table, n << 4);
  if constexpr (kEmit) {
    if (n) PutBits(run & ((1u << n) - 1), n);
    if (bits) {
      EmitCorrection(*bits, [&](uint8_t b) { PutBits(b, 1); });
      bits->Clear();
    }
  }
  run = 0;
}

template <bool kEmit>
void JPEGEncoder::CodeDCScan(const ProgressiveScan& scan) {
  for (int32_t& p : fPredictor) p = 0;
  auto code = [&](int c, int blockRow, int blockColumn) {
    const int value = BlockOf(fPlanes[c], c, blockRow, blockColumn)[0] >> scan.al;
    if (scan.ah) {
      if constexpr (kEmit) PutBits(uint32_t(value) & 1, 1);
      return;
    }
    int diff = value - fPredictor[c];
    fPredictor[c] = value;
    const int size = EncoderCategory(diff);
    HuffmanEncodeTable& table = fDC[fDCTable[c]];
    if constexpr (kEmit) {
      if (!table.length[size]) Throw(kNXJPEG_BadHuffmanTable);
      PutBits((uint32_t(table.code[size]) << size) | (OnesComplementBits(diff) & ((1u << size) - 1)),
              table.length[size] + size);
    } else {
      ++table.counts[size];
    }
  };
  if (scan.count == 1) {
    const int c = scan.components[0];
    int columns, rows;
    ComponentBlocks(c, columns, rows);
    for (int by = 0; by < rows; ++by)
      for (int bx = 0; bx < columns; ++bx) {
        if (kEmit && fStream->Free() < 1024) fStream->Flush();
        code(c, by, bx);
      }
    return;
  }
  for (int my = 0; my < fMcuRows; ++my)
    for (int mx = 0; mx < fMcuColumns; ++mx) {
      if (kEmit && fStream->Free() < 1024) fStream->Flush();
      for (int i = 0; i < scan.count; ++i) {
        const int c = scan.components[i];
        for (int v = 0; v < fV[c]; ++v)
          for (int h = 0; h < fH[c]; ++h) code(c, my * fV[c] + v, mx * fH[c] + h);
      }
    }
}

template <bool kEmit>
void JPEGEncoder::CodeACFirst(const ProgressiveScan& scan) {
  const int c = scan.components[0];
  HuffmanEncodeTable& table = fAC[scan.acTable];
  int columns, rows;
  ComponentBlocks(c, columns, rows);
  uint32_t run = 0;
  for (int by = 0; by < rows; ++by)
    for (int bx = 0; bx < columns; ++bx) {
      if (kEmit && fStream->Free() < 1024) fStream->Flush();
      const int16_t* block = BlockOf(fPlanes[c], c, by, bx);
      int r = 0;
      for (int k = scan.ss; k <= scan.se; ++k) {
        const int v = block[kZigZag[k]];
        const int magnitude = (v < 0 ? -v : v) >> scan.al;
        if (!magnitude) {
          ++r;
          continue;
        }
        EndOfBandRun<kEmit>(table, run, nullptr);
        for (; r > 15; r -= 16) Symbol<kEmit>(table, 0xF0);
        const int size = EncoderCategory(magnitude);
        Symbol<kEmit>(table, r << 4 | size);
        if constexpr (kEmit) PutBits(uint32_t(v < 0 ? ~magnitude : magnitude) & ((1u << size) - 1), size);
        r = 0;
      }
      if (r && ++run == 0x7FFF) EndOfBandRun<kEmit>(table, run, nullptr);
    }
  EndOfBandRun<kEmit>(table, run, nullptr);
}

template <bool kEmit>
void JPEGEncoder::CodeACRefine(const ProgressiveScan& scan) {
  const int c = scan.components[0];
  HuffmanEncodeTable& table = fAC[scan.acTable];
  int columns, rows;
  ComponentBlocks(c, columns, rows);
  // Bits of the blocks in the pending end-of-band run, and of the block at hand.
  CorrectionBits pending, current;
  auto putCurrent = [&] {
    if constexpr (kEmit) EmitCorrection(current, [&](uint8_t b) { PutBits(b, 1); });
    current.Clear();
  };
  uint32_t run = 0;
  int magnitude[64];
  for (int by = 0; by < rows; ++by)
    for (int bx = 0; bx < columns; ++bx) {
      if (kEmit && fStream->Free() < 1024) fStream->Flush();
      const int16_t* block = BlockOf(fPlanes[c], c, by, bx);
      // The last coefficient that becomes significant in this scan.
      int last = -1;
      for (int k = scan.ss; k <= scan.se; ++k) {
        const int v = block[kZigZag[k]];
        magnitude[k] = (v < 0 ? -v : v) >> scan.al;
        if (magnitude[k] == 1) last = k;
      }
      int r = 0;
      for (int k = scan.ss; k <= scan.se; ++k) {
        const int m = magnitude[k];
        if (!m) {
          ++r;
          continue;
        }
        for (; r > 15 && k <= last; r -= 16) {
          EndOfBandRun<kEmit>(table, run, &pending);
          Symbol<kEmit>(table, 0xF0);
          putCurrent();
        }
        if (m > 1) {
          // Already significant: its next bit waits for the next symbol.
          if constexpr (kEmit) current.Append(uint8_t(m & 1));
          continue;
        }
        EndOfBandRun<kEmit>(table, run, &pending);
        Symbol<kEmit>(table, r << 4 | 1);
        if constexpr (kEmit) PutBits(block[kZigZag[k]] < 0 ? 0 : 1, 1);
        putCurrent();
        r = 0;
      }
      if (r > 0 || current.Count() > 0) {
        ++run;
        if constexpr (kEmit) pending.AppendAll(current);
        current.Clear();
        if (run == 0x7FFF) EndOfBandRun<kEmit>(table, run, &pending);
      }
    }
  EndOfBandRun<kEmit>(table, run, &pending);
}

template <bool kEmit>
void JPEGEncoder::CodeScan(const ProgressiveScan& scan) {
  if (scan.ss == 0)
    CodeDCScan<kEmit>(scan);
  else if (scan.ah == 0)
    CodeACFirst<kEmit>(scan);
  else
    CodeACRefine<kEmit>(scan);
}

void JPEGEncoder::WriteScanHeader(const ProgressiveScan& scan) {
  fStream->PutMarker(0xDA);
  fStream->Put16(uint16_t(6 + 2 * scan.count));
  fStream->PutByte(uint8_t(scan.count));
  for (int i = 0; i < scan.count; ++i) {
    const int c = scan.components[i];
    fStream->PutByte(uint8_t(c));
    fStream->PutByte(scan.ss == 0 ? uint8_t(fDCTable[c] << 4) : scan.acTable);
  }
  fStream->PutByte(scan.ss);
  fStream->PutByte(scan.se);
  fStream->PutByte(uint8_t(scan.ah << 4 | scan.al));
}

void JPEGEncoder::WriteProgressiveScans() {
  ProgressiveScan scans[kMaxProgressiveScans];
  const int count = BuildScript(scans);
  for (int i = 0; i < count; ++i) {
    const ProgressiveScan& s = scans[i];
    if (s.ss == 0) {
      for (int k = 0; k < s.count; ++k) fDC[fDCTable[s.components[k]]].present = true;
    } else {
      fAC[s.acTable].present = true;
    }
    CodeScan<false>(s);
  }
  for (HuffmanEncodeTable& t : fDC)
    if (t.present) t.Optimise();
  for (HuffmanEncodeTable& t : fAC)
    if (t.present) t.Optimise();
  WriteDHT();
  for (int i = 0; i < count; ++i) {
    // Every scan's data ends on a byte boundary before the next header.
    if (i) FlushBits();
    WriteScanHeader(scans[i]);
    CodeScan<true>(scans[i]);
  }
  fScanStarted = true;
}

}  // namespace NXJPEG::Impl
