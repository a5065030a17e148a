// The codec's JPEG writer: segments, tables, the content driver with its
// three Huffman-table strategies, tile-by-tile input and the entropy coder.
#pragma once

#include <cstdint>
#include <memory>

#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGAllocator.h"
#include "jpeg/encoder/JPEGColorConverter.h"
#include "jpeg/encoder/JPEGForwardDCT.h"
#include "jpeg/encoder/JPEGHuffmanEncode.h"

namespace NXJPEG::Impl {

class JPEGOutputStream : public JPEGAllocator {
 public:
  explicit JPEGOutputStream(const NXJPEGWriter& writer);
  ~JPEGOutputStream() override;

  static constexpr uint32_t kSize = 65536;

  void PutByte(uint8_t b) {
    if (fCount == kSize) Flush();
    fBuffer[fCount++] = b;
  }
  void Put16(uint16_t v) {
    PutByte(uint8_t(v >> 8));
    PutByte(uint8_t(v));
  }
  void PutMarker(uint8_t code) {
    PutByte(0xFF);
    PutByte(code);
  }
  uint32_t Free() const { return kSize - fCount; }
  // Direct writes of at most Free() bytes: the next free byte, then how many
  // were written there.
  uint8_t* Cursor() { return fBuffer + fCount; }
  void Advance(uint32_t n) { fCount += n; }
  virtual void Flush();
  virtual void WriteThrough(const uint8_t* data, uint32_t length);
  void Finish() {
    if (fWriter.Finish) fWriter.Finish(fWriter.context);
  }

 private:
  NXJPEGWriter fWriter;
  uint8_t* fBuffer = nullptr;
  uint32_t fCount = 0;
};

class JPEGBufferedContentReader;
class CorrectionBits;

// A source of ready-made coefficients: quantised blocks in zigzag order, each
// component's blocks in MCU order (per MCU its v rows of h blocks).
class DCTReader {
 public:
  virtual ~DCTReader() = default;
  virtual void Read(int component, int16_t* plane, uint32_t count) = 0;
};

class JPEGEncoder : public JPEGAllocator {
 public:
  JPEGEncoder(const NXJPEGWriter& writer, const NXJPEGEncodeOptions& options, const NXJPEGTaskManager& taskManager);
  ~JPEGEncoder() override;

  int32_t WriteMetaData(const NXJPEGMetaData& metaData);
  int32_t BulkWriteMetaData(const uint8_t* data, uint32_t length);
  int32_t WriteHeader(const NXJPEGHeader& header);
  int32_t WriteContent(const NXJPEGHeader& header, const NXJPEGTiledContentReader& reader);
  int32_t WriteNextTileContent(NXJPEGRect rect, const NXJPEGImageContent& content);
  // Codes given coefficients with the source's tables and sampling.
  int32_t WriteCoefficients(const NXJPEGHeader& header, DCTReader& source, const NXJPEGEncodedParams& tables);

  // Per task: converts and transforms a range of MCU columns of the band.
  struct TaskParams {
    JPEGEncoder* encoder;
    NXJPEGImageContent content;
    int rows;
    int firstMcu;
    int mcuCount;
  };

 private:
  enum : uint32_t {
    kBaseline = 1u << 0,
    kExtended = 1u << 1,
    kScriptA = 1u << 2,
    kScriptB = 1u << 3,
    kScriptC = 1u << 4,
    kScriptD = 1u << 5,
    kProgressive = kScriptA | kScriptB | kScriptC | kScriptD,
    kSampledStats = 1u << 8,
    kWholeStats = 1u << 9,
    kFixedTables = 1u << 10,
    kBandPlanes = 1u << 11,
  };
  static constexpr int kMaxProgressiveScans = 24;

  void SelectTables(const NXJPEGHeader& header);
  void SelectSourceTables(const NXJPEGHeader& header, const NXJPEGEncodedParams& tables);
  int32_t DriveCoefficients(DCTReader& source);
  void SetUp(const NXJPEGHeader& header);
  int32_t Drive(const NXJPEGTiledContentReader& reader, bool tileMode);
  void FinishStream(NXJPEGTiledContentReader reader);
  void FreeWork();

  void WriteSOIIfNeeded();
  void WriteDQT();
  void WriteAPP14();
  void WriteSOF();
  void WriteDHT();
  void WriteSOS();
  void PrepareTables(bool sampled, bool fixed);

  bool GetBand(const NXJPEGTiledContentReader& reader, int y, int h, NXJPEGImageContent& content);
  void RunBandTasks(const NXJPEGImageContent& content, int rows);
  void ConvertAndTransform(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                           int16_t* const planes[4], int firstMcuOut) const;
  int16_t* BlockOf(int16_t* plane, int comp, int blockRow, int blockColumn) const;
  void CountBlock(const int16_t* block, int comp);
  void EncodeBlock(const int16_t* block, int comp);
  void CodeBand(int16_t* const planes[4], int firstBlockRowOfPlane);

  // Progressive frames: the scan script, statistics of every scan, then the
  // scans coded from the whole image's coefficients.
  struct ProgressiveScan {
    int count;
    uint8_t components[4];
    uint8_t ss, se, ah, al;
    uint8_t acTable;
  };
  int BuildScript(ProgressiveScan scans[kMaxProgressiveScans]) const;
  void WriteProgressiveScans();
  void WriteScanHeader(const ProgressiveScan& scan);
  template <bool kEmit>
  void CodeScan(const ProgressiveScan& scan);
  template <bool kEmit>
  void CodeDCScan(const ProgressiveScan& scan);
  template <bool kEmit>
  void CodeACFirst(const ProgressiveScan& scan);
  template <bool kEmit>
  void CodeACRefine(const ProgressiveScan& scan);
  template <bool kEmit>
  void Symbol(HuffmanEncodeTable& table, int symbol);
  template <bool kEmit>
  void EndOfBandRun(HuffmanEncodeTable& table, uint32_t& run, CorrectionBits* bits);
  void ComponentBlocks(int comp, int& columns, int& rows) const;

  void PutBits(uint32_t bits, int count) {
    fBitBuffer = (fBitBuffer << count) | bits;
    fBitCount += count;
    if (fBitCount >= 32) EmitBits();
  }
  void EmitBits();
  void FlushBits();
  void StuffedByte(uint8_t b) {
    fStream->PutByte(b);
    if (b == 0xFF) fStream->PutByte(0);
  }

  static int32_t TaskFunction(void* argument);

  NXJPEGEncodeOptions fOptions;
  NXJPEGTaskManager fTasks;
  JPEGOutputStream* fStream = nullptr;
  ColorConverter* fConverter = nullptr;
  JPEGBufferedContentReader* fBuffered = nullptr;

  uint16_t fWidth = 0, fHeight = 0;
  int fComponents = 0;
  int fColorType = 0;
  uint8_t fH[4] = {}, fV[4] = {}, fQuantIndex[4] = {}, fDCTable[4] = {}, fACTable[4] = {};
  int fHMax = 1, fVMax = 1;
  int fMcuColumns = 0, fMcuRows = 0;
  QuantTableRecord fQuant[4];
  HuffmanEncodeTable fDC[4];
  HuffmanEncodeTable fAC[8];
  uint32_t fMode = 0;
  int fHeaderState = 0;
  bool fCallerAPP14 = false;
  uint32_t fRowsEncoded = 0;
  bool fStarted = false;      // planes allocated, SOF written
  bool fScanStarted = false;  // DHT and SOS written
  bool fBroken = false;
  bool fCoefficients = false;  // fed with ready-made coefficients

  // Table selection results, applied by the set-up.
  int fSelComponents = 0;
  bool fSelPresent[4] = {};
  uint8_t fSelQuant[4][64] = {};  // natural order
  uint8_t fSelH[4] = {}, fSelV[4] = {}, fSelIndex[4] = {};

  WorkBuffer fPlaneMemory[4];
  int16_t* fPlanes[4] = {};
  int32_t fRowLength[4] = {};
  int32_t fPredictor[4] = {};

  uint64_t fBitBuffer = 0;
  int fBitCount = 0;

  TaskParams* fTaskParams = nullptr;
  uint32_t fTaskCount = 0;
};

}  // namespace NXJPEG::Impl
