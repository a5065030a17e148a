// Test support for the JPEG codec: fixtures, decoding into interleaved
// buffers through the C interface, PNM files of the peer and comparisons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"

namespace jpeg_test {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that can't be opened gives an empty vector, so a missing file shows up as empty input
  // in the calling test.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFile(std::string(KESTRIN_TEST_DATA) + "/jpeg/" + name);
}

// A reader over bytes in memory.
struct MemoryReader : NXJPEG::Reader {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  unsigned chunk = 7;  // small reads, as a slow source would give
  bool Skip(unsigned n) override {
    // All or nothing: with 10 bytes and position 7, Skip(3) lands exactly on the end and succeeds,
    // while Skip(4) fails and leaves the position alone.
    if (position + n > bytes.size()) return false;
    position += n;
    return true;
  }
  bool Read(void* buffer, unsigned n, unsigned* got) override {
    // The smallest of the request, the chunk and what is left. With 10 bytes, reads of 100 give 7,
    // then 3, then 0 with a false return. Skip and Read keep the position within the size, so the
    // subtraction doesn't wrap.
    size_t k = std::min<size_t>({n, chunk, bytes.size() - position});
    if (k) std::memcpy(buffer, bytes.data() + position, k);
    position += k;
    if (got) *got = unsigned(k);
    return k > 0;
  }
  // Frees nothing: the object belongs to whoever declared it.
  void Release() override {}
};

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
  // No bounds check; callers stay in range. In an image 4 wide with 3 channels, at(1, 2, 0) reads
  // index (2 * 4 + 1) * 3 = 27.
  uint8_t at(int x, int y, int c) const { return pixels[(size_t(y) * width + x) * channels + c]; }
};

inline NXJPEGImageContent Interleaved(Image& image) {
  NXJPEGImageContent content = {};
  // The planes share one buffer, each starting one byte after the last. They point into
  // image.pixels, so the image must outlive the content and its vector must not be resized
  // meanwhile. At width 10 with 3 channels, columnStep is 3 and rowStep 30.
  for (int c = 0; c < image.channels; ++c) content.planes[c] = image.pixels.data() + c;
  content.columnStep = image.channels;
  content.rowStep = image.width * image.channels;
  content.planeCount = static_cast<uint8_t>(image.channels);
  return content;
}

inline int ChannelsOf(int32_t code, int components) {
  switch (code) {
    case 1:
    case 5: return 3;
    case 2: return 1;
    case 4:
    case 6: return 4;
    // Codes not listed, 0 and 3 among them, keep the header's component count.
    default: return components;
  }
}

struct DecodeResult {
  // Zero on success, else the code of the step that stopped the decode.
  int32_t result = 0;
  NXJPEGHeader header = {};
  Image image;
  uint32_t warnings = 0;
};

// Header, then the whole image through NXJPEGDecoderReadContent.
inline DecodeResult Decode(const std::vector<uint8_t>& bytes, int32_t code = 0, bool eighth = false,
                           bool tolerate = true, uint32_t fillByte = 0x55) {
  nxjpeg_ensure_lib_init();
  DecodeResult r;
  NXJPEGDecodeOptions options;
  NXJPEGDecodeOptionsInitDefault(&options);
  if (eighth) options.reduction[0] = options.reduction[1] = 8;
  NXJPEGDecoder* d = nullptr;
  r.result = NXJPEGDecoderCreateUsingData({bytes.data(), uint32_t(bytes.size())}, options, tolerate, nullptr, &d);
  // Without a decoder there is nothing to count or release; the header and image stay empty.
  if (r.result) return r;
  r.result = NXJPEGDecoderReadHeader(d, nullptr, &r.header);
  // Code 0 leaves the output colour space as the decoder chose it.
  if (r.result == 0 && code) r.result = NXJPEGDecoderSetOutColorSpace(d, code);
  if (r.result == 0) {
    // Read again because the colour space may just have been set, and the buffer below is sized
    // from what the header now reports.
    NXJPEGDecoderReadHeader(d, nullptr, &r.header);
    r.image.width = r.header.width;
    r.image.height = r.header.height;
    r.image.channels = ChannelsOf(r.header.colorSpace, r.header.componentCount);
    // Samples the decoder leaves unwritten keep fillByte, so a test can recognise them.
    r.image.pixels.assign(size_t(r.image.width) * r.image.height * r.image.channels, uint8_t(fillByte));
    r.result = NXJPEGDecoderReadContent(d, r.header.colorSpace, Interleaved(r.image));
  }
  // Reached after a failed header or content read too, so warnings are reported and the decoder
  // released on each path past creation.
  NXJPEGDecoderGetWarningCount(d, &r.warnings);
  NXJPEGDecoderRelease(d);
  return r;
}

// Binary PGM or PPM as the peer writes them.
inline Image ReadPNM(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  // Extraction stops right after the number; the single whitespace byte before the samples must
  // go, or they would all shift by one.
  in.get();
  image.channels = magic == "P6" ? 3 : 1;
  image.pixels.resize(size_t(image.width) * image.height * image.channels);
  in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
  // A short file or another magic gives an empty 0 by 0 image.
  if (!in || (magic != "P5" && magic != "P6")) image = Image{};
  return image;
}

struct Difference {
  int maxAbs = 0;
  double psnr = 0;
};

// Over the overlap of the two images and their first channels.
inline Difference Compare(const Image& a, const Image& b, int channels) {
  Difference d;
  double sum = 0;
  size_t n = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width); ++x)
      for (int c = 0; c < channels; ++c) {
        int e = int(a.at(x, y, c)) - int(b.at(x, y, c));
        d.maxAbs = std::max(d.maxAbs, std::abs(e));
        sum += double(e) * e;
        ++n;
      }
  // Equal samples give 99 instead of a division by zero. If every sample is off by 1, the mean
  // square is 1 and the result about 48.1.
  d.psnr = sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
  return d;
}

// A host task manager that defers tasks to the wait and runs them last
// first, as a pool might, and counts them.
struct DeferringTasks {
  // Static because the callbacks capture nothing and get a null context. The run count carries
  // over from one test to the next unless reset.
  static inline std::vector<NXJPEGTask> pending;
  static inline int run = 0;
  static inline uint32_t threads = 4;
  static NXJPEGTaskManager Build(void*) {
    return {nullptr,
            [](void*) -> uint8_t { return 1; },
            [](void*) {},
            [](void*, NXJPEGTask t) -> int32_t {
              pending.push_back(t);
              ++run;
              return 0;
            },
            [](void*) -> uint8_t {
              // Tasks queued as A, B, C run as C, B, A, on the waiting thread.
              for (auto it = pending.rbegin(); it != pending.rend(); ++it) it->function(it->argument);
              pending.clear();
              return 1;
            },
            [](void*) -> uint32_t { return threads; }};
  }
};

}  // namespace jpeg_test
