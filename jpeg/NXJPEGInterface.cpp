// The exported functions: argument checks, then the decoder behind a guard
// that turns every exception into a result code.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGAllocator.h"
#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/encoder/JPEGEncoder.h"
#include "jpeg/rotate/JPEGRotate.h"

namespace NXJPEG::Impl {

// A complete JPEG in the caller's memory, read through a reader record.
class JPEGStreamData final : public JPEGAllocator {
 public:
  // Only the pointer is kept. The caller's bytes must outlive the decoder that reads them.
  JPEGStreamData(const uint8_t* bytes, uint32_t count) : fBytes(bytes), fCount(count) {}

  NXJPEGReader Reader() { return {this, SkipThunk, ReadThunk, ReleaseThunk}; }

 private:
  static uint8_t SkipThunk(void* context, uint32_t count) {
    auto* d = static_cast<JPEGStreamData*>(context);
    // The sum is taken in 64 bits because a 32-bit one could wrap: position 10 plus 0xFFFFFFFF
    // would come out as 9 and pass. A skip that is too long moves nothing; one that ends exactly
    // at fCount is accepted.
    if (uint64_t(d->fPosition) + count > d->fCount) return 0;
    d->fPosition += count;
    return 1;
  }
  static uint8_t ReadThunk(void* context, void* buffer, uint32_t count, uint32_t* countRead) {
    auto* d = static_cast<JPEGStreamData*>(context);
    // A call hands out at most 1024 bytes, so callers must go by countRead and ask again. With
    // 3000 bytes of data, requests for 4096 yield 1024, 1024, 952 and then 0, which returns
    // failure. The subtraction cannot wrap because both thunks keep fPosition at or below fCount.
    uint32_t n = std::min<uint32_t>({count, d->fCount - d->fPosition, 1024u});
    // Empty data may come with a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(buffer, d->fBytes + d->fPosition, n);
    d->fPosition += n;
    if (countRead) *countRead = n;
    return n > 0;
  }
  static void ReleaseThunk(void* context) { delete static_cast<JPEGStreamData*>(context); }

  const uint8_t* fBytes;
  uint32_t fCount;
  uint32_t fPosition = 0;
};

namespace {

// The body's return value passes through unchanged, so a body may return a code of its own as well
// as throw. An Exception keeps its code; an exception of an unrelated type loses its identity here
// and becomes the general callback code.
template <typename F>
int32_t Guard(F&& body) {
  try {
    return body();
  } catch (const Exception& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kNXJPEG_OutOfMemory;
  } catch (...) {
    // Whatever a host callback threw: the callback failed.
    return kNXJPEG_CallbackRefused;
  }
}

// Offsets a copied description to each tile, for the whole-image calls.
struct WholeImageTarget {
  NXJPEGImageContent content;

  static uint8_t True(void*, uint16_t, uint16_t) { return 1; }
  static uint8_t GetTileBuffer(void* context, NXJPEGRect rect, NXJPEGImageContent* out) {
    const NXJPEGImageContent& c = static_cast<WholeImageTarget*>(context)->content;
    *out = c;
    // Moves each plane in use to the tile's first sample. With rowStep 300 and columnStep 3, a
    // tile at row 8, column 16 starts 8 * 300 + 16 * 3 = 2448 further on. The casts widen the
    // operands before the multiplication. Null planes stay null.
    for (int i = 0; i < 4; ++i)
      if (c.planes[i])
        out->planes[i] =
            c.planes[i] + std::ptrdiff_t(rect.firstRow) * c.rowStep + std::ptrdiff_t(rect.firstColumn) * c.columnStep;
    return 1;
  }
  // Nothing is left to store: GetTileBuffer handed out pointers into the caller's own image, so
  // the samples are already in place.
  static uint8_t PutTile(void*, NXJPEGRect, NXJPEGImageContent) { return 1; }
  static void End(void*) {}
};

}  // namespace
}  // namespace NXJPEG::Impl

using namespace NXJPEG::Impl;

struct NXJPEGDecoder : JPEGAllocator {
  JPEGDecoderBase* impl = nullptr;
  JPEGStreamData* data = nullptr;
  ~NXJPEGDecoder() override {
    // impl goes first because the reader record it was built with may have data as its context.
    delete impl;
    delete data;
  }
};

struct NXJPEGEncoder : JPEGAllocator {
  JPEGEncoder* impl = nullptr;
  ~NXJPEGEncoder() override { delete impl; }
};

namespace {

// Source selects how the decoder reads its input. The function takes over data, which may be null,
// on every path: it is deleted on failure or belongs to the new handle on success, so the caller
// must not delete it.
template <class Source>
int32_t CreateDecoder(const NXJPEGReader& reader, NXJPEGDecodeOptions options, uint8_t tolerate,
                      const NXJPEGWarningHandler* warningHandler, NXJPEGDecoder** out, JPEGStreamData* data) {
  if (!out) {
    delete data;
    return kNXJPEG_BadArgument;
  }
  NXJPEGDecoder* handle = nullptr;
  int32_t r = Guard([&] {
    handle = new NXJPEGDecoder;
    handle->data = data;
    // The handle owns the stream from here on. The lambda captured data by reference, so clearing
    // it keeps the failure path below from deleting the stream a second time.
    data = nullptr;
    const LibraryState& lib = Library();
    NXJPEGTaskManager tm = lib.builder.build ? lib.builder.build(lib.builder.context) : DefaultTaskManager();
    try {
      // The flag is inverted: the decoder receives true when warnings are not to be tolerated.
      handle->impl = new JPEGDecoder<Source>(reader, options, tolerate == 0, warningHandler, tm);
    } catch (...) {
      // No finished JPEGDecoder exists to look after the task manager, so it is released here. The
      // rethrow lets Guard choose the result code.
      if (tm.release) tm.release(tm.context);
      throw;
    }
    return 0;
  });
  // Either pointer may be null here, depending on how far the body got, and deleting null does
  // nothing. The caller's *out is left untouched on failure.
  if (r) {
    delete data;
    delete handle;
    return r;
  }
  *out = handle;
  return 0;
}

}  // namespace

NXJPEG_API int32_t NXJPEGLibInit(NXJPEGMemoryManager memoryManager, NXJPEGTaskManagerBuilder builder) {
  LibraryState& lib = Library();
  // A repeated call succeeds but keeps the managers from the first one; new ones are taken only
  // after NXJPEGLibTerminate.
  if (lib.initialised) return 0;
  lib.memory = memoryManager;
  lib.builder = builder;
  lib.initialised = true;
  return 0;
}

NXJPEG_API int32_t NXJPEGLibTerminate() {
  // The stored managers stay in the library state; clearing the flag merely lets the next
  // NXJPEGLibInit replace them.
  Library().initialised = false;
  return 0;
}

NXJPEG_API int32_t NXJPEGDecodeOptionsInitDefault(NXJPEGDecodeOptions* options) {
  if (!options) return kNXJPEG_BadArgument;
  options->reduction[0] = options->reduction[1] = 1;
  return 0;
}

NXJPEG_API int32_t NXJPEGEncodeOptionsInitDefault(NXJPEGEncodeOptions* options) {
  if (!options) return kNXJPEG_BadArgument;
  options->quality = 8;
  options->encodingMode = 0;
  options->huffmanTableMode = 0;
  return 0;
}

NXJPEG_API int32_t NXJPEGRotateOptionsInitDefault(NXJPEGRotateOptions* options) {
  if (!options) return kNXJPEG_BadArgument;
  options->rotation = 1;
  return NXJPEGEncodeOptionsInitDefault(&options->encodeOptions);
}

NXJPEG_API int32_t NXJPEGDecoderCreate(NXJPEGReader reader, NXJPEGDecodeOptions options, uint8_t tolerateWarnings,
                                       const NXJPEGWarningHandler* warningHandler, NXJPEGDecoder** decoder) {
  return CreateDecoder<JPEGStreamReaderCache>(reader, options, tolerateWarnings, warningHandler, decoder, nullptr);
}

NXJPEG_API int32_t NXJPEGDecoderCreateUsingUncachedReader(NXJPEGReader reader, NXJPEGDecodeOptions options,
                                                          uint8_t tolerateWarnings,
                                                          const NXJPEGWarningHandler* warningHandler,
                                                          NXJPEGDecoder** decoder) {
  return CreateDecoder<JPEGStreamReader>(reader, options, tolerateWarnings, warningHandler, decoder, nullptr);
}

NXJPEG_API int32_t NXJPEGDecoderCreateUsingData(NXJPEGData data, NXJPEGDecodeOptions options, uint8_t tolerateWarnings,
                                                const NXJPEGWarningHandler* warningHandler, NXJPEGDecoder** decoder) {
  // A null pointer is accepted together with a zero count and gives an empty stream. The output
  // pointer is checked before the stream is allocated.
  if (!decoder || (!data.bytes && data.byteCount)) return kNXJPEG_BadArgument;
  JPEGStreamData* stream = nullptr;
  int32_t r = Guard([&] {
    stream = new JPEGStreamData(data.bytes, data.byteCount);
    return 0;
  });
  if (r) return r;
  NXJPEGReader reader = stream->Reader();
  // CreateDecoder now owns the stream, including when it fails, so there is no cleanup here.
  return CreateDecoder<JPEGStreamReaderCache>(reader, options, tolerateWarnings, warningHandler, decoder, stream);
}

NXJPEG_API int32_t NXJPEGDecoderRelease(NXJPEGDecoder* decoder) {
  delete decoder;
  return 0;
}

NXJPEG_API int32_t NXJPEGDecoderReadHeader(NXJPEGDecoder* decoder, const NXJPEGMetaDataHandler* metaDataHandler,
                                           NXJPEGHeader* header) {
  return NXJPEGDecoderReadHeaderAndEncodedParams(decoder, metaDataHandler, header, nullptr);
}

NXJPEG_API int32_t NXJPEGDecoderReadHeaderAndEncodedParams(NXJPEGDecoder* decoder,
                                                           const NXJPEGMetaDataHandler* metaDataHandler,
                                                           NXJPEGHeader* header, NXJPEGEncodedParams* params) {
  if (!decoder || !header) return kNXJPEG_BadArgument;
  // params is optional, as NXJPEGDecoderReadHeader passes null for it; header is not.
  return Guard([&] { return decoder->impl->ReadHeader(header, metaDataHandler, params); });
}

NXJPEG_API int32_t NXJPEGDecoderSetOutColorSpace(NXJPEGDecoder* decoder, int32_t colorSpace) {
  if (!decoder) return kNXJPEG_BadArgument;
  return Guard([&] { return decoder->impl->SetOutColorSpace(colorSpace); });
}

NXJPEG_API int32_t NXJPEGDecoderSetUpsamplingMethod(NXJPEGDecoder* decoder, int32_t method) {
  if (!decoder) return kNXJPEG_BadArgument;
  return Guard([&] { return decoder->impl->SetUpsamplingMethod(method); });
}

NXJPEG_API int32_t NXJPEGDecoderReadContent(NXJPEGDecoder* decoder, int32_t colorSpace, ...) {
  va_list arguments;
  va_start(arguments, colorSpace);
  // The variadic argument must be an NXJPEGImageContent passed by value. It is fetched before the
  // handle check so that va_start and va_end pair up on both paths.
  WholeImageTarget target{va_arg(arguments, NXJPEGImageContent)};
  va_end(arguments);
  if (!decoder) return kNXJPEG_BadArgument;
  // The record points at target on this stack frame, so it is good only until this call returns.
  NXJPEGTiledContentWriter writer = {&target, WholeImageTarget::True, WholeImageTarget::GetTileBuffer,
                                     WholeImageTarget::PutTile, WholeImageTarget::End};
  return Guard([&] { return decoder->impl->ReadContent(colorSpace, writer); });
}

NXJPEG_API int32_t NXJPEGDecoderReadTiledContent(NXJPEGDecoder* decoder, int32_t colorSpace,
                                                 NXJPEGTiledContentWriter writer) {
  if (!decoder) return kNXJPEG_BadArgument;
  return Guard([&] { return decoder->impl->ReadContent(colorSpace, writer); });
}

NXJPEG_API int32_t NXJPEGDecoderGetNextTileInfo(NXJPEGDecoder* decoder, NXJPEGRect* rect) {
  if (!decoder) return kNXJPEG_BadArgument;
  return Guard([&] { return decoder->impl->GetNextTileInfo(rect); });
}

NXJPEG_API int32_t NXJPEGDecoderHasMoreTiles(NXJPEGDecoder* decoder, uint8_t* hasMore) {
  if (!decoder) return kNXJPEG_BadArgument;
  return Guard([&] { return decoder->impl->HasMoreTiles(hasMore); });
}

NXJPEG_API int32_t NXJPEGDecoderReadNextTile(NXJPEGDecoder* decoder, NXJPEGImageContent content) {
  if (!decoder) return kNXJPEG_BadArgument;
  // The description is passed on as given. No tile offset is added, unlike in
  // NXJPEGDecoderReadContent, so the caller describes the tile's own memory.
  return Guard([&] { return decoder->impl->ReadNextTile(content); });
}

NXJPEG_API int32_t NXJPEGGetUnusedCacheBytesCount(NXJPEGDecoder* decoder) {
  // The historical interface requires a handle; a null one is refused rather than followed.
  if (!decoder) return kNXJPEG_BadArgument;
  // On success the result is the byte count itself, so a nonzero value does not by itself mean
  // failure here.
  return Guard([&] { return decoder->impl->UnusedCacheBytes(); });
}

NXJPEG_API int32_t NXJPEGDecoderSetMemoryLimit(NXJPEGDecoder* decoder, uint64_t maxBytes) {
  if (!decoder) return kNXJPEG_BadArgument;
  decoder->impl->SetMemoryLimit(maxBytes);
  return 0;
}

NXJPEG_API int32_t NXJPEGDecoderGetWarningCount(NXJPEGDecoder* decoder, uint32_t* count) {
  if (!decoder || !count) return kNXJPEG_BadArgument;
  *count = decoder->impl->WarningCount();
  return 0;
}

extern "C" int32_t NXJPEGEncoderCreate(NXJPEGWriter writer, NXJPEGEncodeOptions options, NXJPEGEncoder** encoder) {
  if (!encoder) return 0;
  *encoder = nullptr;
  // The caller's pointer is already null at this point, so a failed creation leaves null there,
  // whereas CreateDecoder leaves the caller's pointer as it was.
  NXJPEGEncoder* handle = nullptr;
  int32_t r = Guard([&] {
    handle = new NXJPEGEncoder;
    const LibraryState& lib = Library();
    NXJPEGTaskManager tm = lib.builder.build ? lib.builder.build(lib.builder.context) : DefaultTaskManager();
    try {
      handle->impl = new JPEGEncoder(writer, options, tm);
    } catch (...) {
      if (tm.release) tm.release(tm.context);
      throw;
    }
    return 0;
  });
  if (r) {
    delete handle;
    return r;
  }
  *encoder = handle;
  return 0;
}

NXJPEG_API int32_t NXJPEGEncoderRelease(NXJPEGEncoder* encoder) {
  delete encoder;
  return 0;
}

NXJPEG_API int32_t NXJPEGEncoderWriteMetaData(NXJPEGEncoder* encoder, NXJPEGMetaData metaData) {
  // The longest body accepted is 65532 bytes. A JPEG segment's 16-bit length also counts its own
  // two bytes, which makes 65534 and still fits.
  if (!encoder || !metaData.body || metaData.length >= 65533) return kNXJPEG_BadArgument;
  return Guard([&] { return encoder->impl->WriteMetaData(metaData); });
}

NXJPEG_API int32_t NXJPEGEncoderBulkWriteMetaData(NXJPEGEncoder* encoder, NXJPEGData data) {
  if (!encoder) return kNXJPEG_BadArgument;
  return Guard([&] { return encoder->impl->BulkWriteMetaData(data.bytes, data.byteCount); });
}

NXJPEG_API int32_t NXJPEGEncoderWriteHeader(NXJPEGEncoder* encoder, NXJPEGHeader header) {
  // A header with color space 0 is refused before the encoder is touched; both whole-content calls
  // below apply the same rule.
  if (!encoder || header.colorSpace == 0) return kNXJPEG_BadArgument;
  return Guard([&] { return encoder->impl->WriteHeader(header); });
}

NXJPEG_API int32_t NXJPEGEncoderWriteNextTileContent(NXJPEGEncoder* encoder, NXJPEGRect rect,
                                                     NXJPEGImageContent content) {
  if (!encoder) return kNXJPEG_BadArgument;
  return Guard([&] { return encoder->impl->WriteNextTileContent(rect, content); });
}

NXJPEG_API int32_t NXJPEGEncoderWriteTiledContent(NXJPEGEncoder* encoder, NXJPEGHeader header,
                                                  NXJPEGTiledContentReader reader) {
  if (!encoder || header.colorSpace == 0) return kNXJPEG_BadArgument;
  return Guard([&] { return encoder->impl->WriteContent(header, reader); });
}

NXJPEG_API int32_t NXJPEGEncoderWriteContent(NXJPEGEncoder* encoder, NXJPEGHeader header, ...) {
  va_list arguments;
  va_start(arguments, header);
  WholeImageTarget target{va_arg(arguments, NXJPEGImageContent)};
  va_end(arguments);
  if (!encoder || header.colorSpace == 0) return kNXJPEG_BadArgument;
  // The same target serves for encoding: GetTileBuffer gives the encoder pointers into the
  // caller's image, so no tile is copied on the way. A reader record has no PutTile entry.
  NXJPEGTiledContentReader reader = {&target, WholeImageTarget::True, WholeImageTarget::GetTileBuffer,
                                     WholeImageTarget::End};
  return Guard([&] { return encoder->impl->WriteContent(header, reader); });
}

NXJPEG_API int32_t NXJPEGRotateImage(NXJPEGReader reader, NXJPEGWriter writer, NXJPEGRotateOptions options) {
  // Both records and the options arrive by value, so there is no handle to check, and no state is
  // kept between calls.
  return Guard([&] { return nxjpeg_rotate_image(reader, writer, options); });
}
