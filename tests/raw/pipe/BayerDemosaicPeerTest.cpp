// The full-size demosaic against ground truth beside two independent raw
// converters' bilinear demosaics of the same mosaics, written by a script
// from the truth (tests/data/raw/bayer_scenes.py). The CI size is small; the
// benchmark runs 24 MP.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/raw/pipe/PeerImageFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace mosaic_test;
using namespace peer_images;

namespace {

constexpr int32 kWidth = 384, kHeight = 256, kBorder = 8;

Figures Measure(const std::vector<uint16>& out, const std::vector<uint16>& truth, bool grey, int32 dr = 0,
                int32 dc = 0) {
  return peer_images::Measure(out, truth, kWidth, kHeight, kBorder, grey, dr, dc);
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
