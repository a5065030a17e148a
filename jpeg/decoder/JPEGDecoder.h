// The JPEG decoder: marker parsing, entropy decoding (sequential and
// progressive) and delivery of pixels through a tiled-content writer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGAllocator.h"
#include "jpeg/decoder/JPEGHuffman.h"
#include "jpeg/decoder/JPEGInverseDCT.h"
#include "jpeg/decoder/JPEGStreamReader.h"

namespace NXJPEG::Impl {

struct FrameComponent {
  uint8_t id;
  uint8_t h;
  uint8_t v;
  uint8_t tq;
};

struct ScanComponent {
  uint8_t frameIndex;
  uint8_t h;
  uint8_t v;
  uint8_t dcTable;
  uint8_t acTable;
};

struct ScanRecord {
  int count;
  ScanComponent components[4];
  int ss, se, ah, al;
};

// Hooks for consumers of tables and coefficient blocks; every default does nothing.
class DecodeContentHandler {
 public:
  virtual ~DecodeContentHandler() = default;
  virtual void OnStartOfImage() {}
  virtual void OnEndOfImage() {}
  virtual void OnQuantizationTable(int /*precision*/, const uint16_t* /*natural*/, int /*id*/) {}
  virtual void OnRestartInterval(uint16_t /*interval*/) {}
  virtual void OnFrameHeader(uint16_t /*width*/, uint16_t /*height*/, const FrameComponent* /*components*/,
                             int /*count*/) {}
  virtual void OnDCTable(const HuffmanTable& /*table*/, int /*slots*/) {}
  virtual void OnACTable(const HuffmanTable& /*table*/, int /*slots*/) {}
  virtual void OnScanHeader(const ScanRecord& /*scan*/) {}
  virtual void OnBlock(const int16_t* /*coefficients*/, int /*component*/, int /*one*/) {}
  virtual void OnBufferedBlock(const int16_t* /*coefficients*/, int /*component*/, int /*one*/) {}
  virtual int32_t CheckAfterFrame() { return 0; }
};

class DefaultDecodeContentHandler : public DecodeContentHandler {};

struct JPEGThreadParams;
struct SlotBuffers;
struct CoefficientRow;

class JPEGDecoderBase : public JPEGAllocator {
 public:
  JPEGDecoderBase(JPEGByteSource* source, NXJPEGDecodeOptions options, bool strict,
                  const NXJPEGWarningHandler* warningHandler, const NXJPEGTaskManager& taskManager);
  ~JPEGDecoderBase() override;

  JPEGDecoderBase(const JPEGDecoderBase&) = delete;
  JPEGDecoderBase& operator=(const JPEGDecoderBase&) = delete;

  virtual int32_t ReadHeader(NXJPEGHeader* header, const NXJPEGMetaDataHandler* handler, NXJPEGEncodedParams* params);
  virtual int32_t ReadContent(int32_t colorSpace, const NXJPEGTiledContentWriter& writer);
  virtual int32_t SetOutColorSpace(int32_t code);
  virtual int32_t SetUpsamplingMethod(int32_t method);
  virtual int32_t GetNextTileInfo(NXJPEGRect* rect);
  virtual int32_t HasMoreTiles(uint8_t* hasMore);
  virtual int32_t ReadNextTile(const NXJPEGImageContent& content);
  virtual int32_t UnusedCacheBytes();

  void SetContentHandler(DecodeContentHandler* handler);
  // Decodes the whole image for its coefficients only: sequential blocks go
  // to the content handler's OnBlock as they are decoded, buffered ones to
  // OnBufferedBlock after the last scan; no pixels are made. With `keepAll`
  // every frame is buffered, so each block reaches OnBufferedBlock once, in
  // MCU order, after the last scan.
  int32_t ReadCoefficients(bool keepAll = false);
  void SetMemoryLimit(uint64_t bytes) { fMemoryLimit = bytes; }
  uint32_t WarningCount() const { return fWarnings; }

  // Runs one chunk's reconstruction; the task function of the task manager.
  void Reconstruct(const JPEGThreadParams& params);

 private:
  enum class Mode { kHeader, kDecode };
  static constexpr int kNoMarker = -1;
  static constexpr int kOtherMarker = 8;
  static constexpr int kMaxScans = 1000;

  // Parsing (markers and segments).
  int32_t Parse(Mode mode, bool pull);
  // betweenSegments: bytes skipped before the marker count as a warning.
  bool NextMarker(int& marker, bool betweenSegments = false);
  int32_t SegmentBody(uint32_t& body, uint32_t& available);
  void SkipBody(uint32_t bytes);
  int32_t ParseFrame(uint32_t body, uint32_t available);
  int32_t ParseQuantization(uint32_t body, uint32_t available);
  int32_t ParseHuffman(uint32_t body, uint32_t available);
  int32_t ParseScanHeader(uint32_t body, uint32_t available);
  int32_t ParseApplication(int marker, uint32_t body);
  bool AskWarning(int32_t code);

  // Entropy decoding.
  void ClearBits();
  uint32_t EntropyByteSlow();
  void FillBits();
  int DecodeSlow(const HuffmanTable& table);
  int DecodeSymbol(const HuffmanTable& table);
  uint32_t GetBits(int n);
  int FindRestart();
  bool CheckTruncation();
  void ResetPredictors();
  bool AfterRestartUnit(bool& ended);
  bool DecodeBlock(int16_t* block, const ScanComponent& sc, int& count);
  bool DecodeSequentialRun(SlotBuffers& slot, int mcuCount);
  int32_t DecodeBufferedScan();
  void DecodeDCFirst(int16_t* block, const ScanComponent& sc);
  void DecodeACFirst(int16_t* block, const HuffmanTable& table);
  void DecodeACRefine(int16_t* block, const HuffmanTable& table);

  // Output.
  int32_t ResolvedColorSpace() const;
  bool NoColorTransform() const;
  int32_t CheckContent(const NXJPEGImageContent& content) const;
  int32_t BeginContent();
  int32_t GetTileBuffer(const NXJPEGRect& rect);
  int32_t PutTile(const NXJPEGRect& rect);
  int32_t DecodeStreamingTile();
  int32_t BufferedOutput();
  int32_t ReconstructRow(int mcuRow, int outRow, int rows, int maxChunk, bool tasks, bool counted);
  void EnsureSlots(int n, int mcus, bool withBlocks);
  int OutWidth() const { return fReduced ? fReducedWidth : fWidth; }
  int OutHeight() const { return fReduced ? fReducedHeight : fHeight; }
  int TileRows() const { return fReduced ? fMaxV : 8 * fMaxV; }
  int McuColumns() const { return (fWidth + 8 * fMaxH - 1) / (8 * fMaxH); }
  int McuRows() const { return (fHeight + 8 * fMaxV - 1) / (8 * fMaxV); }
  uint64_t CoefficientBytes() const;
  void AllocateCoefficients();
  void FreeCoefficients();
  // Coefficients are stored by MCU row in column chunks of fChunkMcus MCUs;
  // in a chunk, component c holds fc.v rows of fChunkMcus * fc.h blocks. A
  // chunk is made when a scan first writes a block of it, so a short file
  // cannot make the decoder hold more than the part its data covers, even
  // of one row of a very wide frame; a chunk no scan reached reads as zeros.
  // BlockAt makes the chunk of block (bx, blockRow) of component c's part
  // of an MCU row; ChunkBlocks gives a chunk's first block of c, or null.
  int16_t* BlockAt(int c, int mcuRow, int blockRow, int bx);
  const int16_t* ChunkBlocks(int c, int mcuRow, int chunk) const;
  int ChunkOf(int c, int bx) const { return bx / (fChunkMcus * fComponents[c].h); }
  // The row's last chunk holds only the MCUs left, so no row is padded.
  int ChunkWidth(int chunk) const { return std::min(fChunkMcus, McuColumns() - chunk * fChunkMcus); }
  // Component c's stored blocks of mcus MCUs from MCU first of a row, copied
  // into the slot's blocks and laid out as a row.
  const int16_t* GatherBlocks(SlotBuffers& slot, int c, int mcuRow, int first, int mcus);
  // Component c's zero blocks of a chunk of mcus MCUs, laid out as a row.
  const int16_t* ZeroBlocks(int c, int mcus);
  // Bits taken beyond the scan's data: the file ended or a marker came early.
  bool PastData() const { return fBitCount < static_cast<int>(fPadding + fMarkerPadding); }

  // Options and policy.
  JPEGByteSource* fSource;
  NXJPEGDecodeOptions fOptions;
  bool fStrict;
  NXJPEGWarningHandler fWarningHandler;
  bool fHasWarningHandler;
  const NXJPEGMetaDataHandler* fMetaData = nullptr;
  NXJPEGTiledContentWriter fWriter = {};
  NXJPEGImageContent fOut = {};
  bool fPull = false;
  bool fBegun = false;
  int32_t fColorSpace = 0;
  bool fColorSpaceChosen = false;
  bool fReduced = false;
  int32_t fUpsampling = 0;
  uint64_t fMemoryLimit = kNXJPEGDefaultMemoryLimit;
  uint32_t fWarnings = 0;
  bool fTruncationAsked = false;
  bool fDeliverCoefficients = false;
  bool fKeepAllCoefficients = false;
  int fScansDecoded = 0;

  // Markers.
  uint32_t fSeen = 0;  // SOF 1, DHT 2, DQT 4, SOS 8
  uint32_t fParseState = 0;
  int fFrameKind = 0;
  bool fProgressive = false;
  bool fStreaming = true;
  bool fScanHeaderRead = false;
  int32_t fError = 0;
  int fStoredTransform = -1;  // the last APP14 transform byte; -1 none

  // Frame.
  uint16_t fWidth = 0, fHeight = 0, fReducedWidth = 0, fReducedHeight = 0;
  int fComponentCount = 0;
  FrameComponent fComponents[4] = {};
  int fMaxH = 1, fMaxV = 1;

  // Tables.
  uint16_t fQuantRaw[4][64] = {};
  int64_t fQuant[4][64] = {};
  NarrowQuant fNarrowQuant[4];
  bool fQuantDefined[4] = {};
  HuffmanTable fDC[4], fAC[4];

  // Scan.
  ScanRecord fScan = {};
  int16_t fPredictor[4] = {};
  uint16_t fRestartInterval = 0;
  uint32_t fRestartCountdown = 0;
  uint32_t fEOBRun = 0;

  // Bit reader.
  uint64_t fBits = 0;
  int fBitCount = 0;
  uint32_t fPadding = 0;
  uint32_t fMarkerPadding = 0;  // zero bits fed while a marker waits
  // A code failed on the bits before a waiting marker: the end of a block
  // when the scan ends there, missing data when more rows follow.
  bool fRanIntoMarker = false;
  int fPending = kNoMarker;

  // Delivery.
  uint32_t fDelivered = 0;  // full-size rows
  int fMcuRowsDone = 0;
  bool fCoefficientsAllocated = false;
  CoefficientRow* fRows = nullptr;
  WorkBuffer fZeroBlocks;
  int fZeroMcus = 0;
  int fChunkMcus = 1;
  int fChunksPerRow = 0;
  int fMcuBlocksBefore[5] = {};  // blocks of an MCU in the components before c

  DecodeContentHandler* fHandler;
  NXJPEGTaskManager fTaskManager;
  NXJPEGTaskManager fDefaultTaskManager;
  SlotBuffers* fSlots = nullptr;
  int fSlotCount = 0;
  bool fSlotsHaveBlocks = false;
};

template <class Source>
class JPEGDecoder final : public JPEGDecoderBase {
 public:
  JPEGDecoder(const NXJPEGReader& reader, NXJPEGDecodeOptions options, bool strict,
              const NXJPEGWarningHandler* warningHandler, const NXJPEGTaskManager& taskManager)
      : JPEGDecoderBase(&fStream, options, strict, warningHandler, taskManager), fStream(reader) {}

 private:
  Source fStream;
};

}  // namespace NXJPEG::Impl
