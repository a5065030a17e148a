// Test support for the encoders: a synthetic photograph-like picture, a
// memory writer, whole-image encoding through the C interface and a marker walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/jpeg/JPEGTestSupport.h"

namespace jpeg_test {

// Gradients, a disc, fine stripes and mild noise, in `channels` interleaved channels.
inline Image Picture(int width, int height, int channels, uint32_t seed = 1) {
  Image image{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
  uint32_t state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      int noise = int((state >> 16) % 9) - 4;
      double dx = x - width * 0.6, dy = y - height * 0.4, r = height * 0.3;
      bool disc = dx * dx + dy * dy < r * r;
      int stripe = y > height * 3 / 4 ? (x / 2) % 2 : 0;
      int v[4] = {40 + 180 * x / std::max(1, width - 1) + (disc ? 60 : 0) - 40 * stripe,
                  30 + 190 * y / std::max(1, height - 1) - (disc ? 50 : 0) + 30 * stripe,
                  200 - 150 * (x + y) / std::max(1, width + height - 2) + (disc ? 30 : 0), 60 + (x * 7 + y * 3) % 120};
      for (int& c : v) c = std::clamp(c + noise, 0, 255);
      uint8_t* p = &image.pixels[(size_t(y) * width + x) * channels];
      if (channels == 1) {
        p[0] = uint8_t((v[0] * 3 + v[1] * 6 + v[2]) / 10);
      } else {
        for (int c = 0; c < channels; ++c) p[c] = uint8_t(v[c]);
      }
    }
  return image;
}

struct MemoryWriter {
  std::vector<uint8_t> bytes;
  int writes = 0;
  int finishes = 0;
  int refuseAfter = -1;  // refuse the write with this index
  NXJPEGWriter Record() {
    return {this,
            [](void* c, const void* b, uint32_t n, uint32_t*) -> uint8_t {
              auto* w = static_cast<MemoryWriter*>(c);
              if (w->writes++ == w->refuseAfter) return 0;
              w->bytes.insert(w->bytes.end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
              return 1;
            },
            [](void* c) { ++static_cast<MemoryWriter*>(c)->finishes; }};
  }
};

inline NXJPEGEncodeOptions Options(int quality, int encodingMode = 0, int huffmanMode = 0) {
  NXJPEGEncodeOptions o = {};
  NXJPEGEncodeOptionsInitDefault(&o);
  o.quality = quality;
  o.encodingMode = encodingMode;
  o.huffmanTableMode = huffmanMode;
  return o;
}

inline int32_t ColorCodeFor(int channels) { return channels == 1 ? 2 : channels == 3 ? 1 : 4; }

struct EncodeResult {
  int32_t result = 0;
  std::vector<uint8_t> bytes;
};

// Whole image through NXJPEGEncoderWriteContent.
inline EncodeResult EncodeImage(Image& image, const NXJPEGEncodeOptions& options, int32_t colorCode = 0) {
  nxjpeg_ensure_lib_init();
  MemoryWriter writer;
  NXJPEGEncoder* e = nullptr;
  EncodeResult r;
  r.result = NXJPEGEncoderCreate(writer.Record(), options, &e);
  if (r.result) return r;
  NXJPEGHeader header = {uint16_t(image.width),
                         uint16_t(image.height),
                         uint8_t(image.channels),
                         {},
                         colorCode ? colorCode : ColorCodeFor(image.channels)};
  r.result = NXJPEGEncoderWriteContent(e, header, Interleaved(image));
  NXJPEGEncoderRelease(e);
  r.bytes = std::move(writer.bytes);
  return r;
}

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> body;
};

// Markers in file order; entropy-coded data is skipped up to the next marker.
inline std::vector<Segment> Segments(const std::vector<uint8_t>& bytes) {
  std::vector<Segment> out;
  size_t i = 0;
  while (i + 1 < bytes.size()) {
    if (bytes[i] != 0xFF || bytes[i + 1] == 0 || bytes[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    uint8_t m = bytes[i + 1];
    i += 2;
    if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7)) {
      out.push_back({m, {}});
      continue;
    }
    if (i + 2 > bytes.size()) break;
    size_t len = size_t(bytes[i]) << 8 | bytes[i + 1];
    if (len < 2 || i + len > bytes.size()) break;
    out.push_back({m, std::vector<uint8_t>(bytes.begin() + long(i) + 2, bytes.begin() + long(i + len))});
    i += len;
  }
  return out;
}

inline const Segment* Find(const std::vector<Segment>& s, uint8_t marker) {
  for (const Segment& x : s)
    if (x.marker == marker) return &x;
  return nullptr;
}

// SOF component triples (identifier, factors, table).
inline std::vector<uint8_t> FrameComponents(const std::vector<uint8_t>& bytes) {
  for (const Segment& x : Segments(bytes))
    if (x.marker >= 0xC0 && x.marker <= 0xC2) return {x.body.begin() + 6, x.body.end()};
  return {};
}

inline std::vector<uint8_t> MarkerList(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> m;
  for (const Segment& s : Segments(bytes)) m.push_back(s.marker);
  return m;
}

}  // namespace jpeg_test
