// Test support for resampling peers: three-plane 16-bit images to and from
// binary PPM files (and vips' raw floats), and the largest interior
// difference between an image and a peer's result.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/TempFolder.h"

namespace raw_peer_test {

// The image's three planes as interleaved 16-bit samples.
inline std::vector<uint16> Interleaved(const dng_image& image) {
  std::vector<uint16> samples(size_t(image.Width()) * image.Height() * 3);
  dng_pixel_buffer b;
  b.fArea = image.Bounds();
  b.fPlanes = 3;
  b.fColStep = 3;
  b.fRowStep = int32(image.Width() * 3);
  b.fPlaneStep = 1;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = samples.data();
  image.Get(b);
  return samples;
}

inline void WritePPM(const std::string& path, const dng_image& image) {
  std::ostringstream out;
  out << "P6\n" << image.Width() << " " << image.Height() << "\n65535\n";
  for (const uint16 v : Interleaved(image)) out.put(char(v >> 8)).put(char(v & 0xFF));
  kestrin_test::WriteFile(path, out.str());
}

struct ppm {
  int32 rows = 0, cols = 0;
  std::vector<real64> samples;  // interleaved RGB, in codes
  real64 At(int32 r, int32 c, uint32 p) const { return samples[(size_t(r) * cols + c) * 3 + p]; }
};

// Interleaved native floats, as vips writes them raw.
inline ppm ReadRawFloats(const std::string& path, int32 rows, int32 cols) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> values(size_t(rows) * cols * 3);
  in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
  if (size_t(in.gcount()) != values.size() * sizeof(float)) return ppm{};
  return ppm{rows, cols, std::vector<real64>(values.begin(), values.end())};
}

// 16-bit binary PPM with optional comments in the header.
inline ppm ReadPPM(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ppm result;
  std::string magic;
  in >> magic;
  int32 header[3] = {};
  for (int32& value : header) {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> value;
  }
  in.get();
  if (magic != "P6" || header[2] != 65535) return result;
  result.cols = header[0];
  result.rows = header[1];
  std::vector<unsigned char> bytes(size_t(result.rows) * result.cols * 6);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (size_t(in.gcount()) != bytes.size()) return ppm{};
  result.samples.resize(bytes.size() / 2);
  for (size_t i = 0; i < result.samples.size(); ++i) result.samples[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  return result;
}

// The largest difference in codes over the destination's interior.
inline real64 WorstInterior(const dng_image& ours, const ppm& peer, int32 margin) {
  const std::vector<uint16> s = Interleaved(ours);
  real64 worst = 0;
  for (int32 r = margin; r < peer.rows - margin; ++r)
    for (int32 c = margin; c < peer.cols - margin; ++c)
      for (uint32 p = 0; p < 3; ++p)
        worst = std::max(worst, std::fabs(s[(size_t(r) * peer.cols + c) * 3 + p] - std::round(peer.At(r, c, p))));
  return worst;
}

}  // namespace raw_peer_test
