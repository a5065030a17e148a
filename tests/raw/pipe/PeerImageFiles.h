// What the demosaic peer suites share: the script's raw files and the peers'
// PPM output read back, and the figures that compare a result with the
// truth. Images are interleaved 16-bit RGB, rows top to bottom.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace peer_images {

inline std::vector<uint16> ReadLE16(const std::string& path) {
  // Read in one piece: byte by byte through a stream iterator, unoptimised
  // test code took most of a peer suite's time here.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
  std::vector<char> bytes(size_t(std::max<std::streamoff>(size, 0)));
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  std::vector<uint16> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(uint8(bytes[2 * i]) | uint8(bytes[2 * i + 1]) << 8);
  return v;
}

// A 16-bit binary PPM, samples big-endian; empty when it is not one.
inline std::vector<uint16> ReadPPM16(const std::string& path, int32 w, int32 h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32 pw = 0, ph = 0, max = 0;
  in >> magic >> pw >> ph >> max;
  in.get();
  if (magic != "P6" || pw != w || ph != h || max != 65535) return {};
  std::vector<uint16> v(size_t(w) * h * 3);
  std::vector<unsigned char> bytes(v.size() * 2);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return in ? v : std::vector<uint16>();
}

struct Figures {
  double psnr = 0, falseColour = 0, zipper = 0;
};

// Over the w x h image inset by border: PSNR in dB, mean |R - G| + |B - G|
// (grey scenes only; in 16-bit codes) and the mean step of the error between
// neighbours along rows (codes), which an alternating zipper raises. The
// result is compared with the truth shifted by (dr, dc).
inline Figures Measure(const std::vector<uint16>& out, const std::vector<uint16>& truth, int32 w, int32 h, int32 border,
                       bool grey, int32 dr = 0, int32 dc = 0) {
  Figures f;
  double sq = 0, fc = 0, zip = 0;
  uint64 n = 0, m = 0;
  for (int32 r = border; r < h - border; ++r)
    for (int32 c = border; c < w - border; ++c) {
      const size_t o = (size_t(r) * w + c) * 3, t = (size_t(r + dr) * w + c + dc) * 3;
      for (int p = 0; p < 3; ++p) {
        const double e = (double(out[o + p]) - truth[t + p]) / 65535.0;
        sq += e * e;
        const double e1 = double(out[o + 3 + p]) - truth[t + 3 + p];
        zip += std::fabs(e1 - e * 65535.0);
        ++n;
      }
      if (grey) fc += std::fabs(double(out[o]) - out[o + 1]) + std::fabs(double(out[o + 2]) - out[o + 1]), ++m;
    }
  f.psnr = 10.0 * std::log10(double(n) / sq);
  f.zipper = zip / double(n);
  f.falseColour = m ? fc / double(m) : 0.0;
  return f;
}

}  // namespace peer_images
