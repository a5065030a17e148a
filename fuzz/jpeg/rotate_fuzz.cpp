// Lossless rotation over one input, by the kind its last byte names: a
// rotation that succeeds must give a stream our decoder reads without warning.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "jpeg/NXJPEG.h"

namespace rotate_fuzz {

namespace {

// Pictures beyond this are skipped after the header, so that each input
// stays within the fuzzer's time budget under instrumentation.
constexpr uint64_t kMaxPixels = 1u << 20;

using jpeg_fuzz::Bytes;
using jpeg_fuzz::ReadBytes;
using jpeg_fuzz::SkipBytes;

// Appends each chunk to the vector given as context and reports success, so the output side never
// makes a rotation fail.
uint8_t Collect(void* context, const void* buffer, uint32_t n, uint32_t*) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
  return 1;
}

// Reads the header with a decoder of its own, so the rotation later starts from the first byte. A
// header that cannot be read also gives false, and such input is never rotated.
bool SmallEnough(const uint8_t* data, size_t size) {
  NXJPEGDecodeOptions options;
  NXJPEGDecodeOptionsInitDefault(&options);
  NXJPEGDecoder* d = nullptr;
  if (NXJPEGDecoderCreateUsingData({data, uint32_t(size)}, options, 1, nullptr, &d)) return false;
  NXJPEGHeader h;
  const bool ok = NXJPEGDecoderReadHeader(d, nullptr, &h) == 0 && uint64_t(h.width) * h.height <= kMaxPixels;
  NXJPEGDecoderRelease(d);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr});
    return true;
  }();
  (void)initialised;
  // One byte is kept for the options, so at least one more is needed for the stream.
  if (size < 2 || !SmallEnough(data, size - 1)) return 0;
  NXJPEGRotateOptions options;
  NXJPEGRotateOptionsInitDefault(&options);
  // Both options come from the same last byte: 19 gives rotation 19 % 5 = 4 and encoding mode (19
  // >> 3) % 3 = 2.
  options.rotation = data[size - 1] % 5;
  options.encodeOptions.encodingMode = (data[size - 1] >> 3) % 3;
  Bytes bytes = {data, size - 1, 0};
  std::vector<uint8_t> out;
  const int32_t r = NXJPEGRotateImage({&bytes, SkipBytes, ReadBytes, nullptr}, {&out, Collect, nullptr}, options);
  // The input may be damaged, so a refusal is fine. From here on the stream is the rotation's own
  // output, and any failure to decode it traps.
  if (r != 0) return 0;
  NXJPEGDecodeOptions decode;
  NXJPEGDecodeOptionsInitDefault(&decode);
  NXJPEGDecoder* d = nullptr;
  if (NXJPEGDecoderCreateUsingData({out.data(), uint32_t(out.size())}, decode, 0, nullptr, &d)) __builtin_trap();
  NXJPEGHeader h;
  if (NXJPEGDecoderReadHeader(d, nullptr, &h) || NXJPEGDecoderSetOutColorSpace(d, 7)) __builtin_trap();
  std::vector<uint8_t> pixels(size_t(h.width) * h.height * h.componentCount + 1);
  NXJPEGImageContent content = {};
  // Planes beyond the component count wrap round: with three components the fourth pointer repeats
  // the first, with one they all coincide.
  for (int i = 0; i < 4; ++i) content.planes[i] = pixels.data() + (i % h.componentCount);
  content.columnStep = h.componentCount;
  content.rowStep = h.width * h.componentCount;
  content.planeCount = h.componentCount;
  if (NXJPEGDecoderReadContent(d, 7, content)) __builtin_trap();
  NXJPEGDecoderRelease(d);
  return 0;
}

}  // namespace rotate_fuzz
