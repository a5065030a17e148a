/*
 * Turns pixel bands or ready-made coefficients into a JPEG stream sent to a writer callback. Each
 * entry call that takes a header picks tables, then SetUp checks the layout and writes the first
 * segments; the drivers then convert, transform, count and code blocks in MCU order. Two values
 * steer the order of calls: fHeaderState (0 nothing written, 1 SOI written, 2 frame header
 * written) closes the metadata calls, and fRowsEncoded tells where the next band starts. Huffman
 * codes come either from fixed lists or from a counting pass that must visit blocks before
 * EncodeBlock does. Tiles pushed by the caller go through a small buffering reader, so they use
 * the same driver as pulled content.
 */
#include "jpeg/encoder/JPEGEncoder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/decoder/JPEGInverseDCT.h"
#include "jpeg/encoder/JPEGEncoderTables.h"

namespace NXJPEG::Impl {

// ---------------------------------------------------------------------------
// Output stream

JPEGOutputStream::JPEGOutputStream(const NXJPEGWriter& writer) : fWriter(writer) {
  fBuffer = static_cast<uint8_t*>(Allocate(kSize, kWorkMemory));
}

// A destructor that lets an exception out ends the program, so a failing last write is swallowed
// here. Callers that must know about the failure get it from an earlier Flush, as in FinishStream.
JPEGOutputStream::~JPEGOutputStream() {
  try {
    Flush();
  } catch (...) {
  }
  Impl::Free(fBuffer, kWorkMemory);
}

void JPEGOutputStream::Flush() {
  const uint32_t n = fCount;
  // The count is cleared before the callback runs: if the write fails and throws, the destructor's
  // Flush does not send the same bytes a second time.
  fCount = 0;
  if (!fWriter.Write || !fWriter.Write(fWriter.context, fBuffer, n, nullptr)) Throw(kNXJPEG_WriteFailed);
}

// Sends a caller's block without copying it into the buffer. The Flush keeps the byte order and
// also throws when there is no Write callback, so the call below needs no test of its own.
void JPEGOutputStream::WriteThrough(const uint8_t* data, uint32_t length) {
  Flush();
  if (!fWriter.Write(fWriter.context, data, length, nullptr)) Throw(kNXJPEG_WriteFailed);
}

// ---------------------------------------------------------------------------
// Tile-by-tile input: holds at most one band of rows of full-width strips.

class JPEGBufferedContentReader final : public JPEGAllocator {
 public:
  JPEGBufferedContentReader(uint16_t width, int capacity, int planes) : fWidth(width), fCapacity(capacity) {
    fPlaneCount = planes;
    // One byte per sample, the planes one after another: width 640, 16 rows and 3 planes take
    // 30720 bytes.
    fMemory.Allocate(uint64_t(width) * uint64_t(capacity) * uint64_t(planes));
  }

  // The reader carries a plain pointer to this object as its context, so it must not be used after
  // the object is gone.
  NXJPEGTiledContentReader Reader() { return {this, BeginThunk, GetTileThunk, EndThunk}; }
  // The image row at which the next tile must start. With 16-row bands, a first tile of 10 rows is
  // held whole and the next one has to start at row 10.
  uint32_t NextRow() const { return fFirstRow + fHeld; }

  // Only the description of the tile is kept, and its pixels are read later from GetTile. Rows
  // that do not fill a band are copied there before the driver returns, so the caller's planes
  // need to live only as long as that call.
  void SetTile(NXJPEGRect rect, const NXJPEGImageContent& content) {
    fTile = rect;
    fTileContent = content;
    fTaken = 0;
  }

 private:
  static uint8_t BeginThunk(void*, uint16_t, uint16_t) { return 1; }
  static void EndThunk(void*) {}
  static uint8_t GetTileThunk(void* context, NXJPEGRect rect, NXJPEGImageContent* out) {
    return static_cast<JPEGBufferedContentReader*>(context)->GetTile(rect.firstRow, rect.rowCount, *out);
  }

  uint8_t* Plane(int k) const { return fMemory.Data() + size_t(k) * fWidth * size_t(fCapacity); }

  void CopyRows(int count) {
    for (int r = 0; r < count; ++r) {
      const int tileRow = fTaken + r;
      const int at = fHeld + r;
      for (int k = 0; k < fPlaneCount; ++k) {
        const uint8_t* src = fTileContent.planes[k] + std::ptrdiff_t(tileRow) * fTileContent.rowStep;
        uint8_t* dst = Plane(k) + size_t(at) * fWidth;
        if (fTileContent.columnStep == 1) {
          std::memcpy(dst, src, fWidth);
        } else {
          // Interleaved pixels are pulled apart here: with a column step of 3, bytes 0, 3, 6 and
          // so on become neighbours.
          for (int x = 0; x < fWidth; ++x) dst[x] = src[std::ptrdiff_t(x) * fTileContent.columnStep];
        }
      }
    }
    fTaken += count;
    fHeld += count;
  }

  // Hands out h rows from row y, or keeps what the tile has left and returns 0 to ask for another
  // tile. With bands of 16 and tiles of 10 rows, the first tile is copied and refused; the second
  // adds 6 rows, completes the band, and its last 4 rows are copied by the next request.
  uint8_t GetTile(int y, int h, NXJPEGImageContent& out) {
    const int tileLeft = fTile.rowCount - fTaken;
    const int pending = fHeld - fHandedOut;
    if (pending < h) {
      if (pending + tileLeft < h) {
        CopyRows(tileLeft);
        return 0;
      }
      // With nothing buffered and enough rows in the tile, the band is served straight from the
      // caller's memory. fFirstRow moves on at once, because these rows never enter the buffer.
      if (fHeld == 0) {
        out = fTileContent;
        for (int k = 0; k < fPlaneCount; ++k)
          out.planes[k] = fTileContent.planes[k] + std::ptrdiff_t(fTaken) * fTileContent.rowStep;
        fTaken += h;
        fFirstRow += uint32_t(h);
        return 1;
      }
      CopyRows(h - pending);
    }
    out = {};
    for (int k = 0; k < fPlaneCount; ++k) out.planes[k] = Plane(k) + size_t(y - int(fFirstRow)) * fWidth;
    out.columnStep = 1;
    out.rowStep = fWidth;
    out.planeCount = uint8_t(fPlaneCount);
    fHandedOut += h;
    // Once all held rows are handed out the buffer starts again at its top. Only the counts
    // change, so the band just handed out stays readable until a later request copies new rows
    // over it.
    if (fHandedOut == fHeld) {
      fFirstRow += uint32_t(fHeld);
      fHeld = fHandedOut = 0;
    }
    return 1;
  }

  uint16_t fWidth;
  int fCapacity;
  int fPlaneCount = 0;
  WorkBuffer fMemory;
  // Image row of the first row in the buffer; fHeld counts the rows stored from there and
  // fHandedOut those of them already given to the driver.
  uint32_t fFirstRow = 0;
  int fHeld = 0;
  int fHandedOut = 0;
  NXJPEGRect fTile = {};
  NXJPEGImageContent fTileContent = {};
  // Rows of the current tile already used, whether copied or handed out directly.
  int fTaken = 0;
};

// ---------------------------------------------------------------------------
// Construction and segments

JPEGEncoder::JPEGEncoder(const NXJPEGWriter& writer, const NXJPEGEncodeOptions& options,
                         const NXJPEGTaskManager& taskManager)
    : fOptions(options), fTasks(taskManager) {
  fStream = new JPEGOutputStream(writer);
  // The cast turns a negative mode into a large number, so a value outside 0 to 7 matches no
  // branch and adds no flag.
  const uint32_t mode = uint32_t(options.encodingMode);
  if (mode <= 1)
    fMode |= kBaseline;
  else if (mode == 2)
    fMode |= kExtended;
  else if (mode <= 7)
    fMode |= mode <= 4 ? kScriptA : mode == 5 ? kScriptC : mode == 6 ? kScriptB : kScriptD;
  const int32_t h = options.huffmanTableMode;
  if (h == 0 || h == 1)
    fMode |= kSampledStats;
  else if (h == 2)
    fMode |= kWholeStats;
  else if (h == 3)
    fMode |= kFixedTables;
}

// Pending bits must reach the stream before it is deleted, since its destructor sends the last
// buffered bytes. After FinishStream no bits are pending, so this concerns only a stream given up
// halfway. Exceptions are held back for the same reason as in the stream's destructor.
JPEGEncoder::~JPEGEncoder() {
  try {
    if (fBitCount) FlushBits();
  } catch (...) {
  }
  delete fStream;
  delete fBuffered;
  delete fConverter;
  if (fTaskParams) Impl::Free(fTaskParams, kObjectMemory);
  if (fTasks.release) fTasks.release(fTasks.context);
}

// Metadata, bulk data and SetUp all come through here, so SOI goes out once, ahead of whichever
// segment is written first.
void JPEGEncoder::WriteSOIIfNeeded() {
  if (fHeaderState == 0) {
    fStream->PutMarker(0xD8);
    fHeaderState = 1;
  }
}

int32_t JPEGEncoder::WriteMetaData(const NXJPEGMetaData& metaData) {
  // Kinds name APP0..APP15 and COM; others would make markers no reader expects.
  if (!metaData.body || metaData.length > 0xFFFC || (metaData.kind > 15 && metaData.kind != 0x1E))
    return kNXJPEG_BadArgument;
  // After the frame header the bytes would land inside or after the scan.
  if (fHeaderState == 2) return kNXJPEG_WriteFailed;
  WriteSOIIfNeeded();
  // The subtraction wraps in eight bits: kind 0 gives 0xE0 (APP0), kind 14 gives 0xEE (APP14) and
  // 0x1E gives 0xFE (COM).
  const uint8_t marker = uint8_t(metaData.kind - 0x20);
  fStream->PutMarker(marker);
  // The length field counts its own two bytes, which is why bodies above 0xFFFC are refused: the
  // largest gives 0xFFFE and still fits 16 bits.
  fStream->Put16(uint16_t(metaData.length + 2));
  fStream->WriteThrough(metaData.body, metaData.length);
  // Remembered so that WriteSOF does not add its own APP14 segment.
  if (marker == 0xEE) fCallerAPP14 = true;
  return 0;
}

// The bytes go out as they stand, with no marker or length added, so the caller has to supply
// whole segments.
int32_t JPEGEncoder::BulkWriteMetaData(const uint8_t* data, uint32_t length) {
  if (!data) return kNXJPEG_BadArgument;
  if (fHeaderState == 2) return kNXJPEG_WriteFailed;
  WriteSOIIfNeeded();
  fStream->WriteThrough(data, length);
  return 0;
}

// Fills the fSel fields that SetUp reads: quality 101 takes the caller's own tables and factors, 0
// to 12 a built-in pair. Quantiser values are kept here in natural order.
void JPEGEncoder::SelectTables(const NXJPEGHeader& header) {
  int n;
  switch (header.colorSpace) {
    case kNXJPEGColorRGB: n = 3; break;
    case kNXJPEGColorGray: n = 1; break;
    case kNXJPEGColorCMYK: n = 4; break;
    case kNXJPEGColorNative: n = header.componentCount; break;
    default: Throw(kNXJPEG_BadArgument);
  }
  if (n < 1 || n > 4) Throw(kNXJPEG_BadArgument);
  fSelComponents = n;
  for (bool& present : fSelPresent) present = false;
  const int32_t q = fOptions.quality;
  if (q == 101) {
    const NXJPEGQualityParams& p = fOptions.qualityParams;
    for (int i = 0; i < n; ++i) {
      const uint8_t index = p.quantTableIndex[i];
      if (index > 3) Throw(kNXJPEG_BadArgument);
      for (int k = 0; k < 64; ++k) {
        const uint16_t value = p.quantTables[index][k];
        // The tables are written with 8-bit precision and divide the coefficients.
        if (value == 0 || value > 255) Throw(kNXJPEG_BadArgument);
        // The caller's list is in zigzag order: entry 2, for example, lands at natural position 8,
        // the start of the second row. Each component gets its own slot i, even when two of them
        // name the same source table.
        fSelQuant[i][kZigZag[k]] = uint8_t(value);
      }
      fSelH[i] = p.horizontalSampling[i];
      fSelV[i] = p.verticalSampling[i];
      fSelIndex[i] = uint8_t(i);
      fSelPresent[i] = true;
    }
    return;
  }
  if (q < 0 || q > 12) Throw(kNXJPEG_BadArgument);
  std::memcpy(fSelQuant[0], kEncoderQualityTables[q][0], 64);
  fSelPresent[0] = true;
  if (n == 1) {
    fSelH[0] = fSelV[0] = 1;
    fSelIndex[0] = 0;
    return;
  }
  std::memcpy(fSelQuant[1], kEncoderQualityTables[q][1], 64);
  fSelPresent[1] = true;
  for (int i = 0; i < n; ++i) {
    const bool luma = i == 0 || i == 3;
    // Up to quality 6, components 0 and 3 are coded at twice the density of the others in both
    // directions. Four components then make 4 + 1 + 1 + 4 = 10 blocks per MCU, just the limit
    // SetUp accepts.
    fSelH[i] = fSelV[i] = luma && q <= 6 ? 2 : 1;
    fSelIndex[i] = luma && i == 0 ? 0 : 1;
  }
}

// Checks the chosen tables and layout, derives the MCU grid and writes the segments that precede
// the frame header. It can run twice on one encoder, through WriteHeader and then WriteContent, so
// it replaces the converter and clears the quantiser records.
void JPEGEncoder::SetUp(const NXJPEGHeader& header) {
  if (header.width == 0 || header.height == 0) Throw(kNXJPEG_BadArgument);
  fWidth = header.width;
  fHeight = header.height;
  fColorType = header.colorSpace;
  delete fConverter;
  // Cleared before the new object is made, so that a failing allocation does not leave a dangling
  // pointer for the destructor to delete again.
  fConverter = nullptr;
  switch (fColorType) {
    case kNXJPEGColorRGB: fConverter = new ColorConverterRGB(fHeight, fWidth); break;
    case kNXJPEGColorGray: fConverter = new ColorConverterGrey(fHeight, fWidth); break;
    case kNXJPEGColorCMYK: fConverter = new ColorConverterCMYK(fHeight, fWidth); break;
    default: fConverter = new ColorConverterNative(fHeight, fWidth); break;
  }
  if (header.componentCount != fSelComponents) Throw(kNXJPEG_BadArgument);
  fComponents = fSelComponents;

  for (int t = 0; t < 4; ++t) fQuant[t] = QuantTableRecord();
  for (int t = 0; t < 4; ++t) {
    if (!fSelPresent[t]) continue;
    for (int k = 0; k < 64; ++k) {
      fQuant[t].values[k] = float(fSelQuant[t][k]);
      // The zigzag copy keeps the plain steps for WriteDQT, while values is rescaled further down.
      fQuant[t].zigzag[k] = fSelQuant[t][kZigZag[k]];
    }
    fQuant[t].present = true;
  }

  fHMax = fVMax = 1;
  int blocks = 0;
  for (int i = 0; i < fComponents; ++i) {
    // A scan with a single component has one block per MCU whatever its factors say, so they are
    // set to 1 and the grid below counts plain 8 by 8 blocks.
    fH[i] = fComponents == 1 ? 1 : fSelH[i];
    fV[i] = fComponents == 1 ? 1 : fSelV[i];
    fQuantIndex[i] = fSelIndex[i];
    if (fH[i] < 1 || fH[i] > 4 || fV[i] < 1 || fV[i] > 4) Throw(kNXJPEG_BadArgument);
    fHMax = std::max<int>(fHMax, fH[i]);
    fVMax = std::max<int>(fVMax, fV[i]);
    blocks += fH[i] * fV[i];
  }
  // Factors must divide the largest ones and an MCU may hold at most ten blocks.
  if (blocks > 10) Throw(kNXJPEG_BadArgument);
  for (int i = 0; i < fComponents; ++i)
    if (fHMax % fH[i] || fVMax % fV[i]) Throw(kNXJPEG_BadArgument);
  // Progressive modes drop the sampled statistics in favour of whole-image ones, as their scans
  // are written only after all bands are in.
  if (fMode & kProgressive) fMode = (fMode & ~kSampledStats) | kWholeStats;
  // Rounded up to whole MCUs: a width of 100 with a largest factor of 2 gives (100 + 15) / 16 = 7
  // columns, or 112 samples.
  fMcuColumns = (fWidth + 8 * fHMax - 1) / (8 * fHMax);
  fMcuRows = (fHeight + 8 * fVMax - 1) / (8 * fVMax);
  fConverter->SetLayout(fComponents, fH, fV, fHMax, fVMax);
  // Coefficient input never runs the converter, so a layout without a kernel is still accepted
  // there. WriteCoefficients sets the flag before calling SetUp for this reason.
  if (!fCoefficients && fColorType == kNXJPEGColorNative &&
      !static_cast<ColorConverterNative*>(fConverter)->Supported())
    Throw(kNXJPEG_BadArgument);

  // The layout and table checks come before this point, so a header they reject adds nothing to
  // the stream.
  WriteSOIIfNeeded();
  WriteDQT();
  // A DRI segment with interval 0: no restart markers, which matches the coder, as it emits none.
  const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00};
  for (uint8_t b : dri) fStream->PutByte(b);

  // Scale factors of the AAN fast DCT: 1 for index 0, and the square root of 2 times cos(k·pi/16)
  // for k from 1 to 7.
  static const double kScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                   1.0, 0.785694958, 0.5411951,   0.275899379};
  for (int t = 0; t < 4; ++t) {
    if (!fQuant[t].present) continue;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const int k = 8 * r + c;
        // Folds the row and column factors and a factor of 8 into the divisor. A step of 16 at the
        // DC position gives 16 · 1 · 1 · 8 = 128.
        const float scaled = float(double(fQuant[t].values[k]) * (kScale[r] * kScale[c] * 8));
        fQuant[t].values[k] = scaled;
        // The reciprocal has 16 fraction bits and is rounded: a divisor of 128 gives 512. A step
        // of 1 at the last position has a divisor near 0.609 and a reciprocal of about 107619,
        // more than 16 bits can hold.
        fQuant[t].reciprocals[k] = int32_t(65536.0 / double(scaled) + 0.5);
      }
    fQuant[t].SplitReciprocals();
  }
}

void JPEGEncoder::WriteDQT() {
  int t = 0;
  for (const QuantTableRecord& q : fQuant) t += q.present;
  fStream->PutMarker(0xDB);
  // All tables share one segment. Each takes 65 bytes, one for precision 0 and the slot number and
  // 64 for the steps, so two tables give a length of 132.
  fStream->Put16(uint16_t(2 + 65 * t));
  for (int n = 0; n < 4; ++n) {
    if (!fQuant[n].present) continue;
    fStream->PutByte(uint8_t(n));
    for (int k = 0; k < 64; ++k) fStream->PutByte(uint8_t(fQuant[n].zigzag[k]));
  }
}

void JPEGEncoder::WriteAPP14() {
  static const uint8_t kAPP14[16] = {0xFF, 0xEE, 0x00, 0x0E, 'K',  'e',  'l',  'b',
                                     'o',  0x00, 0x64, 0xC0, 0x00, 0x00, 0x00, 0x01};
  for (uint8_t b : kAPP14) fStream->PutByte(b);
}

// Runs once: any later call finds the state at 2 and returns. Reaching state 2 also ends the time
// for metadata and for a new set of tables.
void JPEGEncoder::WriteSOF() {
  if (fHeaderState != 1) return;
  if (!fCallerAPP14) WriteAPP14();
  fStream->PutMarker((fMode & kBaseline) ? 0xC0 : (fMode & kProgressive) ? 0xC2 : 0xC1);
  fStream->Put16(uint16_t(8 + 3 * fComponents));
  fStream->PutByte(8);
  fStream->Put16(fHeight);
  fStream->Put16(fWidth);
  fStream->PutByte(uint8_t(fComponents));
  for (int i = 0; i < fComponents; ++i) {
    fStream->PutByte(uint8_t(i));
    // Horizontal factor in the high four bits, vertical in the low four: 2 by 2 is 0x22.
    fStream->PutByte(uint8_t(fH[i] << 4 | fV[i]));
    fStream->PutByte(fQuantIndex[i]);
  }
  fHeaderState = 2;
}

void JPEGEncoder::WriteDHT() {
  // A table takes 17 bytes, its class and id plus 16 counts by code length, followed by one byte
  // per symbol.
  int length = 2;
  for (const HuffmanEncodeTable& t : fDC)
    if (t.present) length += 17 + t.valueCount;
  for (const HuffmanEncodeTable& t : fAC)
    if (t.present) length += 17 + t.valueCount;
  fStream->PutMarker(0xC4);
  fStream->Put16(uint16_t(length));
  for (int n = 0; n < 4; ++n) {
    if (!fDC[n].present) continue;
    fStream->PutByte(uint8_t(n));
    for (int i = 1; i <= 16; ++i) fStream->PutByte(fDC[n].bits[i]);
    for (int i = 0; i < fDC[n].valueCount; ++i) fStream->PutByte(fDC[n].values[i]);
  }
  // AC ids are counted over the tables present, whereas DC ids are slot numbers. The two agree
  // with the scan header because PrepareTables marks slots from 0 upwards without gaps.
  int k = 0;
  for (HuffmanEncodeTable& t : fAC) {
    if (!t.present) continue;
    fStream->PutByte(uint8_t(0x10 | k));
    for (int i = 1; i <= 16; ++i) fStream->PutByte(t.bits[i]);
    for (int i = 0; i < t.valueCount; ++i) fStream->PutByte(t.values[i]);
    ++k;
  }
}

void JPEGEncoder::WriteSOS() {
  fStream->PutMarker(0xDA);
  fStream->Put16(uint16_t(6 + 2 * fComponents));
  fStream->PutByte(uint8_t(fComponents));
  for (int i = 0; i < fComponents; ++i) {
    fStream->PutByte(uint8_t(i));
    fStream->PutByte(uint8_t(fDCTable[i] << 4 | fACTable[i]));
  }
  // Coefficients 0 to 63 with no successive approximation: this scan carries the blocks whole.
  fStream->PutByte(0);
  fStream->PutByte(63);
  fStream->PutByte(0);
}

// Marks the scan's tables present and builds them: fixed lists or optimised
// from the statistics (with every possible symbol counted once more when the
// statistics were only sampled).
void JPEGEncoder::PrepareTables(bool sampled, bool fixed) {
  if (sampled && !fixed) {
    for (int t = 0; t < 4; ++t) {
      // A symbol that the sample missed would get no code, and EncodeBlock would throw on meeting
      // it. The extra count covers DC categories 0 to 11, end of block, the run of sixteen zeros,
      // and all 160 pairs of run 0 to 15 and size 1 to 10.
      for (int s = 0; s < 12; ++s) ++fDC[t].counts[s];
      ++fAC[t].counts[0x00];
      ++fAC[t].counts[0xF0];
      for (int r = 0; r < 16; ++r)
        for (int s = 1; s <= 10; ++s) ++fAC[t].counts[r << 4 | s];
    }
  }
  // Components may share a table, so only slots in use are marked; the others are neither built
  // nor written.
  for (int i = 0; i < fComponents; ++i) {
    fDC[fDCTable[i]].present = true;
    fAC[fACTable[i]].present = true;
  }
  int dcK = 0, acK = 0;
  for (HuffmanEncodeTable& t : fDC) {
    if (!t.present) continue;
    if (fixed)
      t.Load(kEncoderFixedDC[dcK].bits, kEncoderFixedDC[dcK].symbols);
    else
      t.Optimise();
    ++dcK;
  }
  for (HuffmanEncodeTable& t : fAC) {
    if (!t.present) continue;
    if (fixed)
      t.Load(kEncoderFixedAC[acK].bits, kEncoderFixedAC[acK].symbols);
    else
      t.Optimise();
    ++acK;
  }
  // The tables must be final before they are written, and the scan header has to follow them
  // directly, because the next bytes are coded data.
  WriteDHT();
  WriteSOS();
  // The counting pass moved the DC predictors along. Coding has to start from 0 again, as a
  // decoder does at the start of a scan.
  for (int32_t& p : fPredictor) p = 0;
  fScanStarted = true;
}

// ---------------------------------------------------------------------------
// Public content calls

int32_t JPEGEncoder::WriteHeader(const NXJPEGHeader& header) {
  if (fHeaderState == 2 || fBroken) return kNXJPEG_WriteFailed;
  SelectTables(header);
  SetUp(header);
  return 0;
}

int32_t JPEGEncoder::WriteContent(const NXJPEGHeader& header, const NXJPEGTiledContentReader& reader) {
  // A finished or started stream takes no second set of tables.
  if (fHeaderState == 2 || fBroken || (fHeight && fRowsEncoded >= fHeight)) return kNXJPEG_WriteFailed;
  if (!reader.GetTileBuffer) return kNXJPEG_BadArgument;
  SelectTables(header);
  SetUp(header);
  const int32_t r = Drive(reader, false);
  if (r) fBroken = true;
  return r;
}

int32_t JPEGEncoder::WriteNextTileContent(NXJPEGRect rect, const NXJPEGImageContent& content) {
  if (fBroken || fRowsEncoded >= fHeight) return kNXJPEG_WriteFailed;
  const bool progressive = (fMode & kProgressive) != 0;
  // A tile is seen only once, so a second reading for statistics is impossible: sequential modes
  // switch to the fixed tables. Progressive modes collect the whole image first and need no such
  // switch.
  fMode &= ~(kSampledStats | kWholeStats | kFixedTables);
  if (!progressive) fMode |= kFixedTables | kBandPlanes;
  const int needed = fColorType == kNXJPEGColorRGB ? 3 : fColorType == kNXJPEGColorCMYK ? 4 : fComponents;
  // A progressive frame needs every row before its first scan.
  if (!fBuffered) fBuffered = new JPEGBufferedContentReader(fWidth, progressive ? fHeight : 8 * fVMax, needed);
  // Full-width strips, top to bottom, each starting at the next row.
  if (rect.firstColumn != 0 || rect.columnCount != fWidth || rect.rowCount == 0 ||
      rect.firstRow != fBuffered->NextRow() || uint32_t(rect.firstRow) + rect.rowCount > fHeight)
    return kNXJPEG_BadArgument;
  // This test and the one above come before SetTile, so a refused tile changes neither the buffer
  // nor the row count, and the caller may send a corrected one.
  for (int k = 0; k < needed; ++k)
    if (!content.planes[k]) return kNXJPEG_BadArgument;
  fBuffered->SetTile(rect, content);
  int32_t r = Drive(fBuffered->Reader(), true);
  // A refusal here only means that the tile ran out before the next band was full. Its rows are
  // kept, and the next tile carries on from them.
  if (r == kNXJPEG_CallbackRefused) r = 0;
  if (r) fBroken = true;
  return r;
}

void JPEGEncoder::SelectSourceTables(const NXJPEGHeader& header, const NXJPEGEncodedParams& tables) {
  const int n = header.componentCount;
  if (n < 1 || n > 4 || tables.componentCount != n) Throw(kNXJPEG_BadArgument);
  fSelComponents = n;
  for (bool& present : fSelPresent) present = false;
  for (int i = 0; i < n; ++i) {
    const uint8_t t = tables.quantTableIndex[i];
    if (t > 3) Throw(kNXJPEG_BadArgument);
    fSelH[i] = tables.horizontalSampling[i];
    fSelV[i] = tables.verticalSampling[i];
    fSelIndex[i] = t;
    // Components naming the same table share its slot: indices 0, 1, 1 fill slots 0 and 1, and the
    // third component finds its table already copied.
    if (fSelPresent[t]) continue;
    for (int k = 0; k < 64; ++k) {
      const uint16_t value = tables.quantTables[t][k];
      if (value == 0 || value > 255) Throw(kNXJPEG_BadArgument);
      fSelQuant[t][kZigZag[k]] = uint8_t(value);
    }
    fSelPresent[t] = true;
  }
}

int32_t JPEGEncoder::WriteCoefficients(const NXJPEGHeader& header, DCTReader& source,
                                       const NXJPEGEncodedParams& tables) {
  // Progressive scans are made from pixels read band by band, which a
  // coefficient source does not offer.
  if (fMode & kProgressive) return kNXJPEG_BadArgument;
  if (fHeaderState == 2 || fBroken) return kNXJPEG_WriteFailed;
  fCoefficients = true;
  SelectSourceTables(header, tables);
  SetUp(header);
  const int32_t r = DriveCoefficients(source);
  if (r) fBroken = true;
  return r;
}

// Holds all coefficients in memory, counts every symbol, builds the tables and then codes the same
// blocks. The counts are complete, so nothing needs to be added for missing symbols.
int32_t JPEGEncoder::DriveCoefficients(DCTReader& source) {
  int16_t* planes[4] = {};
  for (int i = 0; i < fComponents; ++i) {
    const uint64_t count = uint64_t(fMcuColumns) * uint64_t(fMcuRows) * fH[i] * fV[i] * 64;
    fPlaneMemory[i].Allocate(count * sizeof(int16_t) + 32);
    planes[i] = fPlaneMemory[i].As<int16_t>();
    source.Read(i, planes[i], uint32_t(count));
    // The coders take blocks in natural order, as the transform leaves them.
    for (uint64_t b = 0; b < count; b += 64) {
      int16_t zigzag[64];
      // The reordering writes back into the same 64 places, so it works from a copy.
      std::memcpy(zigzag, planes[i] + b, sizeof(zigzag));
      for (int k = 0; k < 64; ++k) planes[i][b + uint64_t(kZigZag[k])] = zigzag[k];
    }
    const bool sof1 = (fMode & kBaseline) == 0;
    // A baseline frame may use only two tables of each class, so all components after the first
    // share table 1; other frames give every component its own.
    fDCTable[i] = fACTable[i] = uint8_t(sof1 ? i : (i == 0 ? 0 : 1));
  }
  WriteSOF();
  fStarted = true;
  const long mcus = long(fMcuColumns) * fMcuRows;
  // Visits blocks in scan order by walking each plane straight through, fH · fV blocks per MCU.
  // The source therefore has to deliver each component's blocks grouped by MCU, unlike the pixel
  // planes addressed by BlockOf. Both passes use this walk, so they see the same DC differences.
  auto each = [&](auto&& f) {
    int16_t* at[4] = {planes[0], planes[1], planes[2], planes[3]};
    for (long m = 0; m < mcus; ++m)
      for (int i = 0; i < fComponents; ++i)
        for (int b = 0; b < fH[i] * fV[i]; ++b) {
          f(at[i], i);
          at[i] += 64;
        }
  };
  each([&](int16_t* block, int i) { CountBlock(block, i); });
  PrepareTables(false, false);
  each([&](int16_t* block, int i) { EncodeBlock(block, i); });
  fRowsEncoded = fHeight;
  // An empty reader: there is no EndContent to call.
  FinishStream({});
  return 0;
}

// ---------------------------------------------------------------------------
// Content driver

bool JPEGEncoder::GetBand(const NXJPEGTiledContentReader& reader, int y, int h, NXJPEGImageContent& content) {
  // Cleared first, so a reader that reports success without setting a needed plane is caught by
  // the null test below.
  content = {};
  const NXJPEGRect rect = {uint16_t(y), 0, uint16_t(h), fWidth};
  if (!reader.GetTileBuffer(reader.context, rect, &content)) return false;
  const int needed = fColorType == kNXJPEGColorRGB ? 3 : fColorType == kNXJPEGColorCMYK ? 4 : fComponents;
  for (int k = 0; k < needed; ++k)
    if (!content.planes[k]) Throw(kNXJPEG_BadArgument);
  return true;
}

// A plane stores rows of blocks, with the 64 values of a block side by side. With a row length of
// 112, block row 1, column 3 starts at 1 · 8 · 112 + 3 · 64 = 1088.
int16_t* JPEGEncoder::BlockOf(int16_t* plane, int comp, int blockRow, int blockColumn) const {
  return plane + std::ptrdiff_t(blockRow) * 8 * fRowLength[comp] + std::ptrdiff_t(blockColumn) * 64;
}

// Converts a run of MCU columns of one band and transforms it in place, so samples become
// quantised coefficients in the same memory. The source column and the output column are separate
// because the sampling pass packs distant columns together. It touches only its own columns, which
// lets several tasks fill one band at once.
void JPEGEncoder::ConvertAndTransform(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                      int16_t* const planes[4], int firstMcuOut) const {
  ConverterTarget target = {};
  for (int i = 0; i < fComponents; ++i) {
    target.planes[i] = planes[i];
    target.rowLength[i] = fRowLength[i];
  }
  target.firstMcuOut = firstMcuOut;
  fConverter->Convert(content, rows, firstMcu, mcuCount, target);
  for (int i = 0; i < fComponents; ++i) {
    const QuantTableRecord& table = fQuant[fQuantIndex[i]];
    for (int by = 0; by < fV[i]; ++by)
      for (int bx = firstMcuOut * fH[i]; bx < (firstMcuOut + mcuCount) * fH[i]; ++bx)
        ForwardDCTQuantise(BlockOf(planes[i], i, by, bx), table);
  }
}

int32_t JPEGEncoder::TaskFunction(void* argument) {
  auto* p = static_cast<TaskParams*>(argument);
  p->encoder->ConvertAndTransform(p->content, p->rows, p->firstMcu, p->mcuCount, p->encoder->fPlanes, p->firstMcu);
  return 0;
}

void JPEGEncoder::RunBandTasks(const NXJPEGImageContent& content, int rows) {
  uint32_t threads = fTasks.threadCount ? fTasks.threadCount(fTasks.context) : 1;
  // More threads than MCU columns would leave tasks without work, and the lower bound keeps the
  // division below valid.
  threads = std::clamp<uint32_t>(threads, 1, uint32_t(fMcuColumns));
  if (!fTaskParams || fTaskCount < threads) {
    if (fTaskParams) Impl::Free(fTaskParams, kObjectMemory);
    // Cleared before allocating, so that a throw does not make the destructor free the old block
    // again.
    fTaskParams = nullptr;
    fTaskParams = static_cast<TaskParams*>(Allocate(sizeof(TaskParams) * threads, kObjectMemory));
    fTaskCount = threads;
  }
  if (threads == 1 || !fTasks.run) {
    ConvertAndTransform(content, rows, 0, fMcuColumns, fPlanes, 0);
    return;
  }
  // Rounded up, so the tasks never outnumber the parameter entries: 7 columns on 4 threads make
  // runs of 2, 2, 2 and 1, while 9 columns make only three runs of 3.
  const int per = (fMcuColumns + int(threads) - 1) / int(threads);
  int used = 0;
  for (int first = 0; first < fMcuColumns; first += per, ++used) {
    TaskParams& p = fTaskParams[used];
    p = {this, content, rows, first, std::min(per, fMcuColumns - first)};
    fTasks.run(fTasks.context, {&p, TaskFunction});
  }
  // CodeBand reads the planes right after this, and the next band reuses the parameter entries, so
  // all tasks must have ended. Without a wait callback, run itself has to finish the work before
  // it returns.
  if (fTasks.wait) fTasks.wait(fTasks.context);
}

namespace {

// For each row of a block and each pattern of nonzero coefficients in it,
// those coefficients' bits in zigzag order.
struct ZigZagBitTable {
  uint64_t rows[8][256];
};

constexpr ZigZagBitTable MakeZigZagBitTable() {
  ZigZagBitTable t = {};
  for (int k = 0; k < 64; ++k) {
    // Zigzag position 2 is natural position 8, that is row 1, bit 0; so every odd pattern of row 1
    // gets bit 2 of the mask.
    const int n = kZigZag[k];
    for (int pattern = 0; pattern < 256; ++pattern)
      if (pattern >> (n & 7) & 1) t.rows[n >> 3][pattern] |= uint64_t{1} << k;
  }
  return t;
}

constexpr ZigZagBitTable kZigZagBits = MakeZigZagBitTable();

// Bit k set where coefficient k (zigzag order) of a block held in natural
// order is not zero. Moving the bits costs less than moving the coefficients.
inline uint64_t NonZeroMask(const int16_t* block) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    // The comparison gives all ones for a zero coefficient, and the signed pack keeps that as one
    // 0xFF byte. Each round thus yields 16 bits in natural order, set where the coefficient is
    // zero.
    const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    zeros |= uint64_t(uint32_t(_mm_movemask_epi8(z))) << (16 * i);
  }
  const uint64_t natural = ~zeros;
#else
  uint64_t natural = 0;
  for (int n = 0; n < 64; ++n) natural |= uint64_t(block[n] != 0) << n;
#endif
  uint64_t mask = 0;
  for (int r = 0; r < 8; ++r) mask |= kZigZagBits.rows[r][(natural >> (8 * r)) & 0xFF];
  return mask;
}

// Calls f(run, value) for each nonzero AC coefficient with the zeros before
// it, and returns whether zeros end the block.
template <typename F>
inline bool ForEachAC(const int16_t* block, F&& f) {
  // Bit 0 is the DC coefficient, which is coded apart. Starting last at 0 makes the first run
  // count from position 1: nonzero values at 1 and 5 give runs of 0 and 3.
  uint64_t mask = NonZeroMask(block) & ~uint64_t{1};
  int last = 0;
  while (mask) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    f(k - last - 1, int(block[kZigZag[k]]));
    last = k;
  }
  // Only a nonzero coefficient at position 63 makes an end-of-block symbol unnecessary; a block
  // without AC values returns true.
  return last != 63;
}

}  // namespace

// Counts the symbols EncodeBlock would emit for the block, so the two must split runs and choose
// tables alike. DC differences depend on the order of blocks, so whole-image statistics are exact
// only when counted in scan order.
void JPEGEncoder::CountBlock(const int16_t* block, int comp) {
  const int diff = block[0] - fPredictor[comp];
  fPredictor[comp] = block[0];
  ++fDC[fDCTable[comp]].counts[EncoderCategory(diff)];
  uint32_t* ac = fAC[fACTable[comp]].counts;
  const bool endOfBlock = ForEachAC(block, [ac](int run, int v) {
    // A symbol holds a run of at most 15, so longer ones are cut into sixteens: a run of 35 counts
    // 0xF0 twice and leaves 3.
    for (; run > 15; run -= 16) ++ac[0xF0];
    ++ac[run << 4 | EncoderCategory(v)];
  });
  if (endOfBlock) ++ac[0x00];
}

void JPEGEncoder::EmitBits() {
  while (fBitCount >= 8) {
    fBitCount -= 8;
    StuffedByte(uint8_t(fBitBuffer >> fBitCount));
  }
}

void JPEGEncoder::FlushBits() {
  EmitBits();
  if (fBitCount) {
    StuffedByte(uint8_t(fBitBuffer << (8 - fBitCount)));
    fBitCount = 0;
  }
  fBitBuffer = 0;
}

namespace {

// The rare word with a 0xFF byte, out of line so that the coder's hot loop
// keeps its state in registers.
[[gnu::noinline]] uint8_t* EmitStuffed(uint8_t* out, uint64_t word, int bytes) {
  // Most significant byte first, with a 0 after each 0xFF so that a decoder does not take it for a
  // marker: 0x12FF34 goes out as 12 FF 00 34.
  for (int i = bytes - 1; i >= 0; --i) {
    const uint8_t b = uint8_t(word >> (8 * i));
    *out++ = b;
    if (b == 0xFF) *out++ = 0;
  }
  return out;
}

}  // namespace

void JPEGEncoder::EncodeBlock(const int16_t* block, int comp) {
  // A block takes well under 1024 bytes, stuffing included, so it is coded
  // straight into the buffer from locals.
  if (fStream->Free() < 1024) fStream->Flush();
#if defined(__SSE2__)
  // The band was transformed well before it is coded, so ask for the blocks
  // this component codes next, one and two blocks on, while this one codes.
  for (int ahead = 64; ahead < 192; ahead += 32)
    _mm_prefetch(reinterpret_cast<const char*>(block + ahead), _MM_HINT_T0);
#endif
  const HuffmanEncodeTable& dc = fDC[fDCTable[comp]];
  // One base address for every AC symbol keeps the loop's registers free.
  const uint32_t* const ac = fAC[fACTable[comp]].codeAndLength;
  // The stream's cursor stays put until the end: out runs ahead of it.
  uint8_t* out = fStream->Cursor();
  uint64_t buffer = fBitBuffer;
  int used = fBitCount;  // below 32 between blocks, in the low bits
  // The state goes by value, so that no local's address escapes and all
  // of them stay in registers.
  auto fail = [this](uint8_t* at, uint64_t bits, int count) {
    fStream->Advance(uint32_t(at - fStream->Cursor()));
    fBitBuffer = bits;
    fBitCount = count;
    Throw(kNXJPEG_BadHuffmanTable);
  };
  // Every symbol (at most 32 bits) is followed by its whole bytes: eight
  // bytes are stored and the cursor moves by those complete, which costs
  // less than a branch on a filling buffer that the processor cannot
  // foresee. Only a 0xFF byte among them, which needs its stuffed 0, leaves
  // this path. The buffer keeps fewer than 8 bits afterwards, so a symbol
  // always fits.
  auto put = [&](uint32_t bits, int count) {
    buffer = (buffer << count) | bits;
    used += count;  // at least 1: no symbol is empty
    // Moves the pending bits to the top, which also drops older bits still lying above them. With
    // 3 bits pending and 7 added, used is 10: one byte is complete and 2 bits stay behind.
    const uint64_t word = buffer << (64 - used);
    const int bytes = used >> 3;
    const uint64_t inverse = ~word;
    // The usual test for a zero byte, applied to the inverse, so it finds bytes of 0xFF. The zero
    // fill below the pending bits cannot look like one.
    const uint64_t ffBytes = (inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull;
    // Shifting in two steps keeps the count below 64 when no byte is whole.
    if ((ffBytes >> 1 >> (63 - 8 * bytes)) == 0) [[likely]] {
      // Swapped so that the first bit of the stream lands in the first byte in memory. All eight
      // bytes are written even if fewer count, so there must be room past the cursor, which the
      // check at the top of the function provides.
      const uint64_t bigEndian = __builtin_bswap64(word);
      std::memcpy(out, &bigEndian, 8);
      out += bytes;
    } else {
      // At least one byte is whole here, since the test above gives 0 when none is; the shift
      // therefore stays below 64.
      out = EmitStuffed(out, word >> (64 - 8 * bytes), bytes);
    }
    used &= 7;
  };
  int diff = block[0] - fPredictor[comp];
  fPredictor[comp] = block[0];
  int size = EncoderCategory(diff);
  if (!dc.length[size]) fail(out, buffer, used);
  // The code and the value's bits go out as one symbol. JPEG sends a negative value as its ones'
  // complement: -5 has size 3 and goes out as 010. A size of 0 makes the mask 0 and adds no bits.
  put((uint32_t(dc.code[size]) << size) | (OnesComplementBits(diff) & ((1u << size) - 1)), dc.length[size] + size);
  const bool endOfBlock = ForEachAC(block, [&](int run, int v) {
#pragma GCC unroll 1
    for (; run > 15; run -= 16) {
      const uint32_t zeros = ac[0xF0];
      if (!zeros) fail(out, buffer, used);
      put(zeros >> 8, int(zeros & 0xFF));
    }
    // v is never 0 here: no test for it.
    const int bits = 32 - __builtin_clz(uint32_t(v < 0 ? -v : v));
    // Run in the high four bits, size in the low four: the value -5 after three zeros has 3 bits
    // and uses symbol 0x33.
    const uint32_t entry = ac[run << 4 | bits];
    if (!entry) fail(out, buffer, used);
    put(((entry >> 8) << bits) | (OnesComplementBits(v) & ((1u << bits) - 1)), int(entry & 0xFF) + bits);
  });
  if (endOfBlock) {
    const uint32_t end = ac[0x00];
    if (!end) fail(out, buffer, used);
    put(end >> 8, int(end & 0xFF));
  }
  // Less than a byte may remain in the bit buffer; it carries over, because blocks follow each
  // other without alignment.
  fStream->Advance(uint32_t(out - fStream->Cursor()));
  fBitBuffer = buffer;
  fBitCount = used;
}

// Codes one MCU row in interleaved order, every block of a component before the next component.
// The last argument counts MCU rows, not block rows: with a vertical factor of 2, a value of 2
// selects block rows 4 and 5. It is 0 when the planes hold a single band.
void JPEGEncoder::CodeBand(int16_t* const planes[4], int firstBlockRowOfPlane) {
  for (int m = 0; m < fMcuColumns; ++m)
    for (int i = 0; i < fComponents; ++i)
      for (int by = 0; by < fV[i]; ++by)
        for (int bx = 0; bx < fH[i]; ++bx)
          EncodeBlock(BlockOf(planes[i], i, firstBlockRowOfPlane * fV[i] + by, m * fH[i] + bx), i);
}

void JPEGEncoder::FreeWork() {
  for (int i = 0; i < 4; ++i) {
    fPlaneMemory[i].Reset();
    fPlanes[i] = nullptr;
  }
  delete fConverter;
  fConverter = nullptr;
}

// The pending bits have to go before the end marker, and everything is flushed to the writer
// before the reader hears that the content is over.
void JPEGEncoder::FinishStream(NXJPEGTiledContentReader reader) {
  FlushBits();
  fStream->PutMarker(0xD9);
  fStream->Flush();
  if (reader.EndContent) reader.EndContent(reader.context);
  fStream->Finish();
  FreeWork();
}

// Runs one of four ways: progressive over whole-image planes, two readings with sampled
// statistics, one reading with whole-image statistics, or fixed tables for tiles. In tile mode it
// is entered once per tile and resumes at fRowsEncoded, which advances only by finished bands.
int32_t JPEGEncoder::Drive(const NXJPEGTiledContentReader& reader, bool tileMode) {
  if (fRowsEncoded >= fHeight) return kNXJPEG_WriteFailed;
  const int bandRows = 8 * fVMax;
  const bool wholeStats = (fMode & kWholeStats) != 0;
  const bool fixed = (fMode & kFixedTables) != 0;
  // Without the whole-image flag the set-up leaves the sampled one on, so the
  // fixed-table mode too reads every band twice.
  const bool progressive = (fMode & kProgressive) != 0;
  const bool pathA = !tileMode && !wholeStats && !progressive;
  const bool pathB = !tileMode && wholeStats && !progressive;

  // Done once per image. Later tiles must find the planes and their contents as the earlier ones
  // left them.
  if (!fStarted) {
    for (int i = 0; i < fComponents; ++i) {
      fRowLength[i] = 8 * fH[i] * fMcuColumns;
      const bool whole = pathB || progressive;
      // Whole-image planes cost memory for every MCU row; the other ways reuse the space of a
      // single band.
      const uint64_t rows = whole ? uint64_t(8) * fV[i] * uint64_t(fMcuRows) : uint64_t(8) * fV[i];
      fPlaneMemory[i].Allocate(rows * uint64_t(fRowLength[i]) * sizeof(int16_t) + 32);
      fPlanes[i] = fPlaneMemory[i].As<int16_t>();
      const bool sof1 = (fMode & kBaseline) == 0;
      fDCTable[i] = fACTable[i] = uint8_t(sof1 ? i : (i == 0 ? 0 : 1));
      if (progressive) fDCTable[i] = uint8_t(i == 0 || i == 3 ? 0 : 1);
    }
    // Asked before the frame header is written, so a refusal here leaves the stream without one.
    if (!tileMode && reader.BeginContent && !reader.BeginContent(reader.context, uint16_t(bandRows), fWidth))
      return kNXJPEG_CallbackRefused;
    WriteSOF();
    fStarted = true;
  }

  NXJPEGImageContent content;
  if (progressive) {
    // Every band is transformed into the whole-image planes; the scans follow
    // once the last band is in.
    while (fRowsEncoded < fHeight) {
      const int y = int(fRowsEncoded);
      const int h = std::min<int>(bandRows, fHeight - y);
      if (!GetBand(reader, y, h, content)) return kNXJPEG_CallbackRefused;
      const int band = y / bandRows;
      int16_t* bandPlanes[4] = {};
      // Moves each plane pointer down to this band, so the conversion can treat it as if it
      // started at block row 0.
      for (int i = 0; i < fComponents; ++i) bandPlanes[i] = BlockOf(fPlanes[i], i, band * fV[i], 0);
      ConvertAndTransform(content, h, 0, fMcuColumns, bandPlanes, 0);
      fRowsEncoded += uint32_t(h);
    }
    WriteProgressiveScans();
  } else if (pathA) {
    // Pass 1: statistics from one MCU column in ten.
    const int step = (10 + 100 - 1) / 10;
    // Rounded up so that even a narrow image gives one column: 25 MCU columns are sampled at 0, 10
    // and 20.
    const int sampledColumns = (fMcuColumns + step - 1) / step;
    WorkBuffer sampledMemory[4];
    int16_t* sampledPlanes[4] = {};
    int32_t saved[4];
    for (int i = 0; i < fComponents; ++i) {
      saved[i] = fRowLength[i];
      sampledMemory[i].Allocate(uint64_t(8) * fV[i] * 8 * fH[i] * uint64_t(sampledColumns) * sizeof(int16_t) + 32);
      sampledPlanes[i] = sampledMemory[i].As<int16_t>();
    }
    for (int y = 0; y < fHeight; y += bandRows) {
      const int h = std::min<int>(bandRows, fHeight - y);
      if (!GetBand(reader, y, h, content)) return kNXJPEG_CallbackRefused;
      // Fixed tables ignore the counts: the reader still sees both passes,
      // but the sampled columns need not be transformed and counted.
      if (fixed) continue;
      // BlockOf and the converter take the plane width from fRowLength, so it is set to the small
      // sampled planes for these steps and put back before the full-width pass.
      for (int i = 0; i < fComponents; ++i) fRowLength[i] = 8 * fH[i] * sampledColumns;
      for (int j = 0; j < sampledColumns; ++j) ConvertAndTransform(content, h, j * step, 1, sampledPlanes, j);
      for (int j = 0; j < sampledColumns; ++j)
        for (int i = 0; i < fComponents; ++i)
          for (int by = 0; by < fV[i]; ++by)
            for (int bx = 0; bx < fH[i]; ++bx) CountBlock(BlockOf(sampledPlanes[i], i, by, j * fH[i] + bx), i);
      for (int i = 0; i < fComponents; ++i) fRowLength[i] = saved[i];
    }
    PrepareTables(true, fixed);
    // Pass 2: the same bands again, coded.
    for (int y = int(fRowsEncoded); y < fHeight; y += bandRows) {
      const int h = std::min<int>(bandRows, fHeight - y);
      if (!GetBand(reader, y, h, content)) return kNXJPEG_CallbackRefused;
      RunBandTasks(content, h);
      CodeBand(fPlanes, 0);
      fRowsEncoded += uint32_t(h);
    }
  } else if (pathB) {
    for (int y = 0, band = 0; y < fHeight; y += bandRows, ++band) {
      const int h = std::min<int>(bandRows, fHeight - y);
      if (!GetBand(reader, y, h, content)) return kNXJPEG_CallbackRefused;
      // Each band is read, transformed and counted once, and its coefficients stay in the planes
      // until coding. The inner loops follow the order of CodeBand, so the counts match what is
      // coded.
      int16_t* bandPlanes[4] = {};
      for (int i = 0; i < fComponents; ++i) bandPlanes[i] = BlockOf(fPlanes[i], i, band * fV[i], 0);
      ConvertAndTransform(content, h, 0, fMcuColumns, bandPlanes, 0);
      for (int m = 0; m < fMcuColumns; ++m)
        for (int i = 0; i < fComponents; ++i)
          for (int by = 0; by < fV[i]; ++by)
            for (int bx = 0; bx < fH[i]; ++bx) CountBlock(BlockOf(bandPlanes[i], i, by, m * fH[i] + bx), i);
    }
    PrepareTables(false, false);
    for (int band = 0; band < fMcuRows; ++band) CodeBand(fPlanes, band);
    fRowsEncoded = fHeight;
  } else {
    // Only the first tile writes the tables and the scan header; later ones continue the same
    // scan.
    if (!fScanStarted) PrepareTables(false, true);
    while (fRowsEncoded < fHeight) {
      const int y = int(fRowsEncoded);
      const int h = std::min<int>(bandRows, fHeight - y);
      // In tile mode this is the normal way out when a tile is used up. The bands before it are
      // already coded and counted in fRowsEncoded.
      if (!GetBand(reader, y, h, content)) return kNXJPEG_CallbackRefused;
      RunBandTasks(content, h);
      CodeBand(fPlanes, 0);
      fRowsEncoded += uint32_t(h);
    }
  }
  // Reached only with every row coded. A tile call that ends early returns above and leaves the
  // stream open.
  FinishStream(reader);
  return 0;
}

}  // namespace NXJPEG::Impl
