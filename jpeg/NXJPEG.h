// The JPEG codec's exported interface: plain records of callbacks and flat
// functions that return 0 or a negative result code and never throw.
#pragma once

#include <cstdint>

// C linkage keeps the symbol names unmangled, and default visibility exports them even from a
// build that hides symbols by default.
#define NXJPEG_API extern "C" __attribute__((visibility("default")))

// Result codes.
enum : int32_t {
  // Callers may compare against these numbers, so keep the values and gaps when adding a code.
  // -300 and -301 also serve as warning codes.
  kNXJPEG_OK = 0,
  kNXJPEG_ShortQuantTable = -1,
  kNXJPEG_BadQuantTableId = -2,
  kNXJPEG_BadHuffmanTable = -3,
  kNXJPEG_BadScanHeader = -4,
  kNXJPEG_EntropyFailed = -5,
  kNXJPEG_BadFrameHeader = -6,
  kNXJPEG_NoScan = -7,
  kNXJPEG_BadQuantPrecision = -8,
  kNXJPEG_BadComponentCount = -9,
  kNXJPEG_RotateNotWholeMCU = -101,
  kNXJPEG_BadArgument = -102,
  kNXJPEG_OutOfMemory = -103,
  kNXJPEG_WriteFailed = -105,
  kNXJPEG_ReadFailed = -106,
  kNXJPEG_SkipFailed = -107,
  kNXJPEG_ScanBeforeFrame = -109,
  kNXJPEG_ScanBeforeQuant = -110,
  kNXJPEG_ScanBeforeHuffman = -111,
  kNXJPEG_BadSampling = -112,
  kNXJPEG_CorruptData = -300,
  kNXJPEG_Truncated = -301,
  kNXJPEG_CallbackRefused = -350,
};

// Output colour-space codes of the decoder.
enum : int32_t {
  // The value 3 has no name here, so the codes are not a dense range to index a table with.
  kNXJPEGColorAuto = 0,
  kNXJPEGColorRGB = 1,
  kNXJPEGColorGray = 2,
  kNXJPEGColorCMYK = 4,
  kNXJPEGColorUnconverted = 5,
  kNXJPEGColorXRGB = 6,
  kNXJPEGColorNative = 7,
};

// Upsampling methods for horizontal factor-2 chroma.
enum : int32_t {
  kNXJPEGUpsampleReplicate = 0,
  kNXJPEGUpsampleLinear = 211,
  kNXJPEGUpsampleSmooth = 212,
};

// Only pointers to these two types cross the interface, so their layout can change without callers
// being rebuilt.
struct NXJPEGDecoder;
struct NXJPEGEncoder;

struct NXJPEGDecodeOptions {
  uint8_t reduction[2];
};

// As in the other callback records, context comes back as the first argument of each call, which
// lets plain functions carry state. byteCount is 32 bits wide, so one request cannot reach 4 GiB.
struct NXJPEGMemoryManager {
  void* context;
  void* (*allocate)(void* context, uint32_t byteCount, int32_t flag);
  void (*free)(void* context, void* pointer, int32_t flag);
};

// The record is passed to run by value, but argument is a bare pointer: what it points at must
// live until function has finished with it.
struct NXJPEGTask {
  void* argument;
  int32_t (*function)(void* argument);
};

struct NXJPEGTaskManager {
  void* context;
  // The slot has to stay even if nothing calls it: with 8-byte pointers, dropping it would move
  // release from offset 16 to 8 and shift the members after it.
  uint8_t (*unused)(void* context);
  void (*release)(void* context);
  int32_t (*run)(void* context, NXJPEGTask task);
  uint8_t (*wait)(void* context);
  uint32_t (*threadCount)(void* context);
};

struct NXJPEGTaskManagerBuilder {
  void* context;
  NXJPEGTaskManager (*build)(void* context);
};

struct NXJPEGWarningHandler {
  void* context;
  uint8_t (*callback)(void* context, int32_t warningCode);
};

struct NXJPEGReader {
  void* context;
  uint8_t (*Skip)(void* context, uint32_t count);
  // The byte count travels apart from the result, so a short read can be told from a refused one.
  // Skip has no such output and can report only through its result.
  uint8_t (*Read)(void* context, void* buffer, uint32_t count, uint32_t* countRead);
  void (*Release)(void* context);
};

struct NXJPEGWriter {
  void* context;
  uint8_t (*Write)(void* context, const void* buffer, uint32_t count, uint32_t* countWritten);
  // Finish returns nothing, so a writer can report a failure only from Write.
  void (*Finish)(void* context);
};

struct NXJPEGMetaDataHandler {
  void* context;
  // With no return value, the handler can answer only through *buffer.
  void (*GetBuffer)(void* context, uint8_t kind, uint32_t length, void** buffer);
  void (*Deliver)(void* context, uint8_t kind, uint32_t length, void* buffer, uint8_t complete);
};

// The explicit padding puts colorSpace at offset 8: 2 + 2 + 1 + 3 bytes, then 4 more make 12.
struct NXJPEGHeader {
  uint16_t width;
  uint16_t height;
  uint8_t componentCount;
  uint8_t padding[3];
  int32_t colorSpace;
};

// Rows come before columns: {8, 0, 16, 640} is 16 rows of 640 columns starting at row 8. The sum
// of a start and a count can pass 65535, so do not store it in 16 bits.
struct NXJPEGRect {
  uint16_t firstRow;
  uint16_t firstColumn;
  uint16_t rowCount;
  uint16_t columnCount;
};

// Copying this record copies the plane pointers, not the pixels, so a callee given it by value
// still writes into the caller's memory.
struct NXJPEGImageContent {
  uint8_t* planes[4];
  int32_t columnStep;
  int32_t rowStep;
  uint8_t planeCount;
  uint8_t padding[3];
};

// Used for decoding: GetTileBuffer fills in the content record through its pointer, and PutTile
// takes one by value.
struct NXJPEGTiledContentWriter {
  void* context;
  uint8_t (*BeginContent)(void* context, uint16_t rowsPerTile, uint16_t width);
  uint8_t (*GetTileBuffer)(void* context, NXJPEGRect rect, NXJPEGImageContent* content);
  uint8_t (*PutTile)(void* context, NXJPEGRect rect, NXJPEGImageContent content);
  void (*EndContent)(void* context);
};

// The encoding counterpart, with no PutTile: the pixels are supplied through the content that
// GetTileBuffer fills in.
struct NXJPEGTiledContentReader {
  void* context;
  uint8_t (*BeginContent)(void* context, uint16_t rowsPerTile, uint16_t width);
  uint8_t (*GetTileBuffer)(void* context, NXJPEGRect rect, NXJPEGImageContent* content);
  void (*EndContent)(void* context);
};

struct NXJPEGData {
  const uint8_t* bytes;
  uint32_t byteCount;
};

struct NXJPEGMetaData {
  const uint8_t* body;
  uint16_t length;
  uint8_t kind;
  uint8_t padding;
};

struct NXJPEGEncodedParams {
  uint16_t quantTables[4][64];
  uint8_t horizontalSampling[4];
  uint8_t verticalSampling[4];
  // Selects one of the four quantTables, so each entry must stay within 0 to 3.
  uint8_t quantTableIndex[4];
  uint8_t componentCount;
  uint8_t padding[3];
  int32_t frameKind;
};

// The first 524 bytes are laid out as in NXJPEGEncodedParams: 512 for the tables and 12 for the
// three arrays. The 2 unused bytes make 526.
struct NXJPEGQualityParams {
  uint16_t quantTables[4][64];
  uint8_t horizontalSampling[4];
  uint8_t verticalSampling[4];
  uint8_t quantTableIndex[4];
  uint8_t unused[2];
};

struct NXJPEGEncodeOptions {
  int32_t quality;
  NXJPEGQualityParams qualityParams;
  // Aligns encodingMode: 4 + 526 + 2 = 532, and the two modes bring the size to 540.
  uint8_t padding[2];
  int32_t encodingMode;
  int32_t huffmanTableMode;
};

struct NXJPEGRotateOptions {
  int32_t rotation;
  NXJPEGEncodeOptions encodeOptions;
  int32_t reserved;
};

// These sizes are part of the binary interface. Records holding pointers are not listed, since
// their size varies with pointer width. Swapping two fields of equal size would pass these checks
// and still break callers.
static_assert(sizeof(NXJPEGDecodeOptions) == 2);
static_assert(sizeof(NXJPEGHeader) == 12);
static_assert(sizeof(NXJPEGRect) == 8);
static_assert(sizeof(NXJPEGEncodedParams) == 532);
static_assert(sizeof(NXJPEGQualityParams) == 526);
static_assert(sizeof(NXJPEGEncodeOptions) == 540);
static_assert(sizeof(NXJPEGRotateOptions) == 548);

// The extern "C" in the macro makes this a declaration with external linkage, although a
// namespace-scope const is otherwise internal; the definition must be supplied elsewhere.
NXJPEG_API const NXJPEGMemoryManager defaultNXJPEGMemoryManager;

// Library.
NXJPEG_API int32_t NXJPEGLibInit(NXJPEGMemoryManager memoryManager, NXJPEGTaskManagerBuilder builder);
NXJPEG_API int32_t NXJPEGLibTerminate();

// Options.
NXJPEG_API int32_t NXJPEGDecodeOptionsInitDefault(NXJPEGDecodeOptions* options);
NXJPEG_API int32_t NXJPEGEncodeOptionsInitDefault(NXJPEGEncodeOptions* options);
NXJPEG_API int32_t NXJPEGRotateOptionsInitDefault(NXJPEGRotateOptions* options);

// Decoder.
NXJPEG_API int32_t NXJPEGDecoderCreate(NXJPEGReader reader, NXJPEGDecodeOptions options, uint8_t tolerateWarnings,
                                       const NXJPEGWarningHandler* warningHandler, NXJPEGDecoder** decoder);
NXJPEG_API int32_t NXJPEGDecoderCreateUsingUncachedReader(NXJPEGReader reader, NXJPEGDecodeOptions options,
                                                          uint8_t tolerateWarnings,
                                                          const NXJPEGWarningHandler* warningHandler,
                                                          NXJPEGDecoder** decoder);
NXJPEG_API int32_t NXJPEGDecoderCreateUsingData(NXJPEGData data, NXJPEGDecodeOptions options, uint8_t tolerateWarnings,
                                                const NXJPEGWarningHandler* warningHandler, NXJPEGDecoder** decoder);
// The pointer is passed by value, so the caller's variable still holds the old address afterwards
// and must not be used again.
NXJPEG_API int32_t NXJPEGDecoderRelease(NXJPEGDecoder* decoder);
NXJPEG_API int32_t NXJPEGDecoderReadHeader(NXJPEGDecoder* decoder, const NXJPEGMetaDataHandler* metaDataHandler,
                                           NXJPEGHeader* header);
NXJPEG_API int32_t NXJPEGDecoderReadHeaderAndEncodedParams(NXJPEGDecoder* decoder,
                                                           const NXJPEGMetaDataHandler* metaDataHandler,
                                                           NXJPEGHeader* header, NXJPEGEncodedParams* params);
NXJPEG_API int32_t NXJPEGDecoderSetOutColorSpace(NXJPEGDecoder* decoder, int32_t colorSpace);
NXJPEG_API int32_t NXJPEGDecoderSetUpsamplingMethod(NXJPEGDecoder* decoder, int32_t method);
// The image content follows as one NXJPEGImageContent passed by value.
NXJPEG_API int32_t NXJPEGDecoderReadContent(NXJPEGDecoder* decoder, int32_t colorSpace, ...);
// Here the callbacks in writer receive the tiles; with the three functions below, the caller
// drives the loop.
NXJPEG_API int32_t NXJPEGDecoderReadTiledContent(NXJPEGDecoder* decoder, int32_t colorSpace,
                                                 NXJPEGTiledContentWriter writer);
// Ask for the rectangle before reading the tile: NXJPEGDecoderReadNextTile takes no rectangle, so
// the position is kept in the decoder and the caller needs this one to size its buffers.
NXJPEG_API int32_t NXJPEGDecoderGetNextTileInfo(NXJPEGDecoder* decoder, NXJPEGRect* rect);
NXJPEG_API int32_t NXJPEGDecoderHasMoreTiles(NXJPEGDecoder* decoder, uint8_t* hasMore);
NXJPEG_API int32_t NXJPEGDecoderReadNextTile(NXJPEGDecoder* decoder, NXJPEGImageContent content);
// There is no output pointer, so the count can come only through the return value, and a positive
// result is not an error.
NXJPEG_API int32_t NXJPEGGetUnusedCacheBytesCount(NXJPEGDecoder* decoder);

// Encoder. Creation is reached through the class layer.
extern "C" int32_t NXJPEGEncoderCreate(NXJPEGWriter writer, NXJPEGEncodeOptions options, NXJPEGEncoder** encoder);
NXJPEG_API int32_t NXJPEGEncoderRelease(NXJPEGEncoder* encoder);
NXJPEG_API int32_t NXJPEGEncoderWriteMetaData(NXJPEGEncoder* encoder, NXJPEGMetaData metaData);
NXJPEG_API int32_t NXJPEGEncoderBulkWriteMetaData(NXJPEGEncoder* encoder, NXJPEGData data);
NXJPEG_API int32_t NXJPEGEncoderWriteHeader(NXJPEGEncoder* encoder, NXJPEGHeader header);
// Unlike the decoder's tile call, this one has the caller state the rectangle.
NXJPEG_API int32_t NXJPEGEncoderWriteNextTileContent(NXJPEGEncoder* encoder, NXJPEGRect rect,
                                                     NXJPEGImageContent content);
NXJPEG_API int32_t NXJPEGEncoderWriteTiledContent(NXJPEGEncoder* encoder, NXJPEGHeader header,
                                                  NXJPEGTiledContentReader reader);
// The image content follows as one NXJPEGImageContent passed by value.
NXJPEG_API int32_t NXJPEGEncoderWriteContent(NXJPEGEncoder* encoder, NXJPEGHeader header, ...);

// Rotation: kind 0 re-encodes, 1 turns 90° clockwise, 2 by 180°, 3 90° anticlockwise.
NXJPEG_API int32_t NXJPEGRotateImage(NXJPEGReader reader, NXJPEGWriter writer, NXJPEGRotateOptions options);

// Hardening beyond the historical interface. The limit bounds the bytes of
// coefficient storage an image may need (and so the work a hostile header can
// demand); a larger image gives -103 before any of it is allocated.
inline constexpr uint64_t kNXJPEGDefaultMemoryLimit = uint64_t(2) << 30;
// The default above is 2,147,483,648 bytes, one more than a 32-bit int can hold, which is why the
// cast comes before the shift. A new limit has to be set before the coefficient storage is
// allocated to have any effect on it.
NXJPEG_API int32_t NXJPEGDecoderSetMemoryLimit(NXJPEGDecoder* decoder, uint64_t maxBytes);
// Warnings (-300, -301) met so far, whether the policy let decoding go on or not.
NXJPEG_API int32_t NXJPEGDecoderGetWarningCount(NXJPEGDecoder* decoder, uint32_t* count);
