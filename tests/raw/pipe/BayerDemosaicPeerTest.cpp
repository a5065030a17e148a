// The full-size demosaic against ground truth beside two independent raw
// converters' bilinear demosaics of the same mosaics, written by a script
// from the truth (tests/data/raw/bayer_scenes.py). The CI size is small; the
// benchmark runs 24 MP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace mosaic_test;

namespace {

constexpr int32 kWidth = 384, kHeight = 256, kBorder = 8;

std::vector<uint16> ReadLE16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(uint8(bytes[2 * i]) | uint8(bytes[2 * i + 1]) << 8);
  return v;
}

// A 16-bit binary PPM, samples big-endian; empty when it is not one.
std::vector<uint16> ReadPPM16(const std::string& path, int32 w, int32 h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32 pw = 0, ph = 0, max = 0;
  in >> magic >> pw >> ph >> max;
  in.get();
  if (magic != "P6" || pw != w || ph != h || max != 65535) return {};
  std::vector<uint16> v(size_t(w) * h * 3);
  for (uint16& s : v) {
    const int hi = in.get(), lo = in.get();
    s = uint16(hi << 8 | lo);
  }
  return in ? v : std::vector<uint16>();
}

struct Figures {
  double psnr = 0, falseColour = 0, zipper = 0;
};

// Over the interior: PSNR in dB, mean |R - G| + |B - G| (grey scenes only;
// in 16-bit codes) and the mean step of the error between neighbours along
// rows (codes), which an alternating zipper raises.
Figures Measure(const std::vector<uint16>& out, const std::vector<uint16>& truth, bool grey, int32 dr = 0,
                int32 dc = 0) {
  Figures f;
  double sq = 0, fc = 0, zip = 0;
  uint64 n = 0, m = 0;
  for (int32 r = kBorder; r < kHeight - kBorder; ++r)
    for (int32 c = kBorder; c < kWidth - kBorder; ++c) {
      const size_t o = (size_t(r) * kWidth + c) * 3, t = (size_t(r + dr) * kWidth + c + dc) * 3;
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

TEST(BayerDemosaicPeer, AtLeastAsCloseToTheTruthAsBilinearPeers) {
  kestrin_test::TempFolder dir("kestrin-bayer-peer");
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
  wz_host host;
  const char* patterns[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  for (const char* name : {"gradients", "edge", "zone", "chart"}) {
    const bool grey = std::string(name) == "zone" || std::string(name) == "chart";
    for (int32 phase = 0; phase < 4; ++phase) {
      ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", script, dir.Path().string(), std::to_string(kWidth),
                                          std::to_string(kHeight), patterns[phase], name}),
                0);
      const std::vector<uint16> truth = ReadLE16(dir / "truth.rgb"), raw = ReadLE16(dir / "mosaic.u16");
      ASSERT_EQ(raw.size(), size_t(kWidth) * kHeight);
      // Red sits at (even, even) of the image's coordinates: other phases
      // start the image on an odd row or column.
      const int32 top = phase >> 1, left = phase & 1;
      const dng_int_rect bounds(top, left, top + kHeight, left + kWidth);
      auto mosaic = Image16(bounds, 1);
      for (int32 r = 0; r < kHeight; ++r)
        for (int32 c = 0; c < kWidth; ++c) At(*mosaic, top + r, left + c) = raw[size_t(r) * kWidth + c];
      auto image = Image16(bounds, 3);
      InterpolateBayer(host, *mosaic, *image, 0, false, 1.0, wz_bayer_capture{}, dng_vector());
      std::vector<uint16> ours(truth.size());
      for (int32 r = 0; r < kHeight; ++r)
        for (int32 c = 0; c < kWidth; ++c)
          for (uint32 p = 0; p < 3; ++p) ours[(size_t(r) * kWidth + c) * 3 + p] = At(*image, top + r, left + c, p);

      const std::string dng = dir / "scene.dng";
      ASSERT_EQ(
          kestrin_test::RunProgram({"dcraw_emu", "-c", "0", "-q", "0", "-4", "-o", "0", "-r", "1", "1", "1", "1", dng}),
          0);
      ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-c", "-q", "0", "-4", "-o", "0", "-r", "1", "1", "1", "1", dng},
                                         dir / "dcraw.ppm"),
                0);
      const std::vector<uint16> peerA = ReadPPM16(dng + ".ppm", kWidth, kHeight);
      const std::vector<uint16> peerB = ReadPPM16(dir / "dcraw.ppm", kWidth, kHeight);
      ASSERT_FALSE(peerA.empty());
      ASSERT_FALSE(peerB.empty());

      const Figures o = Measure(ours, truth, grey), a = Measure(peerA, truth, grey), b = Measure(peerB, truth, grey);
      std::printf(
          "%-9s %s  PSNR %6.2f | %6.2f %6.2f dB  false colour %7.1f | %7.1f %7.1f  zipper %7.1f | %7.1f %7.1f\n", name,
          patterns[phase], o.psnr, a.psnr, b.psnr, o.falseColour, a.falseColour, b.falseColour, o.zipper, a.zipper,
          b.zipper);
      // Smooth gradients put every method at the floor of the 16-bit
      // log-encoded mosaic the pipe demosaics (about 95 dB).
      EXPECT_GE(o.psnr, std::min(std::max(a.psnr, b.psnr), 90.0)) << name << " " << patterns[phase];
      for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_GT(o.psnr, Measure(ours, truth, grey, dr, dc).psnr) << name << " " << patterns[phase] << " shifted";
    }
  }
}

}  // namespace
