// Every way into the decoder over one input: memory with whole-image output,
// an uncached reader in pull mode with a strict policy, and a caching reader
// fed in small reads for a reduced-size tiled decode with a task manager that
// defers its tasks.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"

namespace decoder_fuzz {

namespace {

// Pictures beyond this are skipped after the header, so that each input
// stays within the fuzzer's time budget under instrumentation.
constexpr uint64_t kMaxPixels = 1u << 20;
// 16 MiB. Each decoder gets this limit before it reads the header, so the sizes a header declares
// are already bound by it.
constexpr uint64_t kMemoryLimit = 16u << 20;

using jpeg_fuzz::Bytes;
using jpeg_fuzz::ReadBytes;
using jpeg_fuzz::SkipBytes;

// The product is taken in 64 bits, since 65535 × 65535 does not fit in an int. 1024 × 1024 still
// passes; one more column does not.
bool Sized(const NXJPEGHeader& h) { return uint64_t(h.width) * h.height <= kMaxPixels; }

// Lays out interleaved pixels in the caller's vector. The result only points into that vector, so
// it must outlive the decode and not be resized meanwhile.
NXJPEGImageContent Content(std::vector<uint8_t>& pixels, const NXJPEGHeader& h, int channels) {
  // The extra byte keeps the buffer from being empty when a dimension is 0.
  pixels.assign(size_t(h.width) * h.height * channels + 1, 0);
  NXJPEGImageContent c = {};
  // planeCount stays 4 whatever the channel count, so with fewer channels the pointers wrap round;
  // with one channel all four name the same byte.
  for (int i = 0; i < 4; ++i) c.planes[i] = pixels.data() + (i % channels);
  c.columnStep = channels;
  c.rowStep = h.width * channels;
  c.planeCount = 4;
  return c;
}

// Runs each task at the next wait, as a pool would, with two slots.
struct DeferredTasks {
  std::vector<NXJPEGTask> pending;
  // Only queues the task and reports success; nothing runs until Wait.
  static int32_t Run(void* c, NXJPEGTask t) {
    static_cast<DeferredTasks*>(c)->pending.push_back(t);
    return 0;
  }
  // Runs the queue last in, first out: with A then B queued, B runs first, so work that relies on
  // the order of submission shows up. The loop holds iterators into pending, so a task run here
  // must not queue another.
  static uint8_t Wait(void* c) {
    auto* self = static_cast<DeferredTasks*>(c);
    for (auto it = self->pending.rbegin(); it != self->pending.rend(); ++it) it->function(it->argument);
    self->pending.clear();
    return 1;
  }
};
// Has static lifetime because the task manager built below keeps its address, and the library is
// set up once for all inputs.
DeferredTasks gDeferred;

NXJPEGTaskManager BuildDeferred(void*) {
  return {&gDeferred,          [](void*) -> uint8_t { return 1; }, [](void*) {}, DeferredTasks::Run,
          DeferredTasks::Wait, [](void*) -> uint32_t { return 2; }};
}

struct TileSink {
  std::vector<uint8_t> pixels;
  int width = 0;
  static uint8_t Begin(void* c, uint16_t, uint16_t width) {
    static_cast<TileSink*>(c)->width = width;
    return 1;
  }
  // One buffer serves every tile. The assign may move it, so planes handed out for an earlier tile
  // are void after the next call.
  static uint8_t Buffer(void* c, NXJPEGRect rect, NXJPEGImageContent* out) {
    auto* s = static_cast<TileSink*>(c);
    // Four spare bytes give each plane pointer a byte of its own even for an empty rectangle.
    s->pixels.assign(size_t(rect.rowCount) * rect.columnCount * 4 + 4, 0);
    *out = {};
    for (int i = 0; i < 4; ++i) out->planes[i] = s->pixels.data() + i;
    out->columnStep = 4;
    // Rows are as wide as the tile, not the image, because the buffer holds this rectangle alone.
    out->rowStep = rect.columnCount * 4;
    out->planeCount = 4;
    return 1;
  }
  static uint8_t Put(void*, NXJPEGRect, NXJPEGImageContent) { return 1; }
  static void End(void*) {}
};

void WholeFromMemory(const uint8_t* data, size_t size) {
  NXJPEGDecodeOptions options;
  NXJPEGDecodeOptionsInitDefault(&options);
  NXJPEGDecoder* d = nullptr;
  // A non-zero result is a refusal, and there is then no decoder to release.
  if (NXJPEGDecoderCreateUsingData({data, uint32_t(size)}, options, 1, nullptr, &d)) return;
  NXJPEGDecoderSetMemoryLimit(d, kMemoryLimit);
  NXJPEGHeader h;
  if (NXJPEGDecoderReadHeader(d, nullptr, &h) == 0 && Sized(h)) {
    std::vector<uint8_t> pixels;
    NXJPEGDecoderSetUpsamplingMethod(d, 212);
    // The result is ignored: broken input may fail here, and only a crash or a sanitizer report
    // counts.
    NXJPEGDecoderReadContent(d, 0, Content(pixels, h, 4));
    NXJPEGGetUnusedCacheBytesCount(d);
  }
  NXJPEGDecoderRelease(d);
}

void PullUncached(const uint8_t* data, size_t size) {
  // The reader keeps a pointer to this local, so it has to live until the decoder is released.
  Bytes bytes = {data, size, 0};
  NXJPEGReader reader = {&bytes, SkipBytes, ReadBytes, nullptr};
  NXJPEGDecodeOptions options;
  NXJPEGDecodeOptionsInitDefault(&options);
  NXJPEGDecoder* d = nullptr;
  if (NXJPEGDecoderCreateUsingUncachedReader(reader, options, 0, nullptr, &d)) return;
  NXJPEGDecoderSetMemoryLimit(d, kMemoryLimit);
  NXJPEGHeader h;
  if (NXJPEGDecoderReadHeader(d, nullptr, &h) == 0 && Sized(h) && NXJPEGDecoderSetOutColorSpace(d, 7) == 0) {
    std::vector<uint8_t> pixels;
    NXJPEGImageContent content = Content(pixels, h, 4);
    uint8_t more = 1;
    // A 16-bit height allows at most 65535 rows, so even one-row tiles finish within 70000 steps,
    // while a decoder that reports more tiles for ever is still stopped.
    for (int guard = 0; guard < 70000 && more; ++guard) {
      NXJPEGRect rect;
      NXJPEGDecoderGetNextTileInfo(d, &rect);
      NXJPEGImageContent tile = content;
      // Each tile starts again from the whole image's planes, as firstRow counts from the top of
      // the picture. At width 100, row 16 lies 16 × 400 = 6400 bytes in.
      for (auto& p : tile.planes) p += size_t(rect.firstRow) * content.rowStep;
      if (NXJPEGDecoderReadNextTile(d, tile)) break;
      NXJPEGDecoderHasMoreTiles(d, &more);
    }
  }
  NXJPEGDecoderRelease(d);
}

// Odd-sized reads, as from a slow stream, through the caching reader.
uint8_t ReadDribble(void* context, void* buffer, uint32_t n, uint32_t* got) {
  // A request for 100 bytes yields at most 13, with the count in got, so the caller has to ask
  // again and multi-byte fields fall across reads.
  return ReadBytes(context, buffer, std::min<uint32_t>(n, 13), got);
}

void ReducedTiled(const uint8_t* data, size_t size) {
  Bytes bytes = {data, size, 0};
  NXJPEGReader reader = {&bytes, SkipBytes, ReadDribble, nullptr};
  NXJPEGDecodeOptions options = {{8, 8}};
  NXJPEGDecoder* d = nullptr;
  if (NXJPEGDecoderCreate(reader, options, 1, nullptr, &d)) return;
  NXJPEGDecoderSetMemoryLimit(d, kMemoryLimit);
  NXJPEGHeader h;
  if (NXJPEGDecoderReadHeader(d, nullptr, &h) == 0 && Sized(h)) {
    TileSink sink;
    NXJPEGTiledContentWriter writer = {&sink, TileSink::Begin, TileSink::Buffer, TileSink::Put, TileSink::End};
    NXJPEGDecoderReadTiledContent(d, 6, writer);
  }
  NXJPEGDecoderRelease(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-local static, so the library is set up once per process and before the first
  // decoder is made.
  static bool initialised = [] {
    NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, BuildDeferred});
    return true;
  }();
  (void)initialised;
  // The three runs share nothing but the input bytes and the library's task manager; each makes
  // and releases its own decoder.
  WholeFromMemory(data, size);
  PullUncached(data, size);
  ReducedTiled(data, size);
  return 0;
}

}  // namespace decoder_fuzz
