// The six-by-six layout's demosaic against ground truth beside independent
// raw converters' demosaics of the same mosaics, written by a script from the
// truth (tests/data/raw/bayer_scenes.py): one converter's bilinear and
// gradient-based interpolations, the other's three-pass method for this
// layout. A pattern at another phase goes through the mosaic description as a
// file's would. The figures are printed; the test holds the result above the
// bilinear one and free of shifts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dng/files/dng_negative.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_mosaic_info.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/raw/pipe/PeerImageFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace six_by_six_demosaic_peer_test {

using namespace mosaic_test;
using namespace peer_images;

namespace {

// The peers leave a few pixels at the edges to simpler rules.
constexpr int32 kWidth = 384, kHeight = 252, kBorder = 12;

// Entries are plane numbers: 20 of the 36 are plane 1, 8 each are planes 0 and 2, and every row
// and column holds all three.
constexpr uint8 kCell[6][6] = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                               {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};

std::vector<uint16> Demosaic(const std::vector<uint16>& raw, int32 phase) {
  wz_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(6, 6);
  info.fColorPlanes = 3;
  for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
  // phase packs a row and a column shift as 6 * row + column; 7 moves the cell by one each way, so
  // the top left sample is kCell[1][1]. The script's 6x6@7 has to mean the same shift.
  for (int32 r = 0; r < 6; ++r)
    for (int32 c = 0; c < 6; ++c) info.fCFAPattern[r][c] = kCell[(r + phase / 6) % 6][(c + phase % 6) % 6];
  info.fCFALayout = 1;
  info.fSrcSize = dng_int_point(kHeight, kWidth);
  // Works from the pattern set above, so it has to follow those lines and come before Interpolate.
  // The check after it makes sure that a shifted cell is recognised as the same kind.
  info.ClassifyPattern();
  EXPECT_EQ(info.fPatternKind, 4);
  const dng_int_rect bounds(0, 0, kHeight, kWidth);
  auto mosaic = Image16(bounds, 1);
  for (int32 r = 0; r < kHeight; ++r)
    for (int32 c = 0; c < kWidth; ++c) At(*mosaic, r, c) = raw[size_t(r) * kWidth + c];
  auto image = Image16(bounds, 3);
  wz_host host;
  wz_negative negative(host);
  info.Interpolate(host, negative, *mosaic, *image, dng_int_point(1, 1), 0);
  // Pixels leave as interleaved triples, so that Measure can index ours, the truth and the peers'
  // pictures alike.
  std::vector<uint16> out(size_t(kWidth) * kHeight * 3);
  for (int32 r = 0; r < kHeight; ++r)
    for (int32 c = 0; c < kWidth; ++c)
      for (uint32 p = 0; p < 3; ++p) out[(size_t(r) * kWidth + c) * 3 + p] = At(*image, r, c, p);
  return out;
}

TEST(SixBySixDemosaicPeer, CloserToTheTruthThanBilinearBesidePeers) {
  kestrin_test::TempFolder dir("kestrin-six-peer");
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
  for (const char* name : {"gradients", "edge", "zone", "chart"}) {
    // Measure is told which scenes are grey, so a new grey scene has to be named here too.
    const bool grey = std::string(name) == "zone" || std::string(name) == "chart";
    for (int32 phase : {0, 7}) {
      const std::string pattern = phase == 0 ? "6x6" : "6x6@" + std::to_string(phase);
      // Each pass reuses the same folder and file names, so a failed script must stop the test or
      // the previous scene would be measured.
      ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", script, dir.Path().string(), std::to_string(kWidth),
                                          std::to_string(kHeight), pattern, name}),
                0);
      const std::vector<uint16> truth = ReadLE16(dir / "truth.rgb"), raw = ReadLE16(dir / "mosaic.u16");
      ASSERT_EQ(raw.size(), size_t(kWidth) * kHeight);
      const std::vector<uint16> ours = Demosaic(raw, phase);

      const std::string dng = dir / "scene.dng";
      // The options keep the peer's output comparable with the truth: 16-bit linear samples, raw
      // colour and unit multipliers. The check is an EXPECT because ASSERT cannot be used in a
      // lambda that returns a value.
      auto emu = [&](const char* quality) {
        EXPECT_EQ(kestrin_test::RunProgram(
                      {"dcraw_emu", "-c", "0", "-q", quality, "-4", "-o", "0", "-r", "1", "1", "1", "1", dng}),
                  0);
        // Each call writes scene.dng.ppm, so the picture is read before the next quality replaces
        // it.
        return ReadPPM16(dng + ".ppm", kWidth, kHeight);
      };
      const std::vector<uint16> bilinear = emu("0"), gradient = emu("1");
      // For dcraw, -c sends the picture to standard output, which RunProgram saves as dcraw.ppm.
      ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-c", "-q", "3", "-4", "-o", "0", "-r", "1", "1", "1", "1", dng},
                                         dir / "dcraw.ppm"),
                0);
      const std::vector<uint16> threePass = ReadPPM16(dir / "dcraw.ppm", kWidth, kHeight);
      ASSERT_FALSE(bilinear.empty());
      ASSERT_FALSE(gradient.empty());
      ASSERT_FALSE(threePass.empty());

      auto measure = [&](const std::vector<uint16>& out, int32 dr = 0, int32 dc = 0) {
        return Measure(out, truth, kWidth, kHeight, kBorder, grey, dr, dc);
      };
      const Figures o = measure(ours), a = measure(bilinear), b = measure(gradient), c = measure(threePass);
      std::printf("%-9s %-6s PSNR %6.2f | %6.2f %6.2f %6.2f dB  false colour %7.1f | %7.1f %7.1f %7.1f\n", name,
                  pattern.c_str(), o.psnr, a.psnr, b.psnr, c.psnr, o.falseColour, a.falseColour, b.falseColour,
                  c.falseColour);
      EXPECT_GT(o.psnr, a.psnr) << name << " " << pattern;
      // If our picture were displaced by a pixel, measuring it at the matching offset would score
      // higher than in place. Each of the four directions must therefore score lower than no
      // offset at all.
      for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_GT(o.psnr, measure(ours, dr, dc).psnr) << name << " " << pattern << " shifted";
    }
  }
}

}  // namespace

}  // namespace six_by_six_demosaic_peer_test
