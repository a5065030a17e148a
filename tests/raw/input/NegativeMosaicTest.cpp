// A mosaic DNG read as a user's file is: stage 3 must come from the
// engine's own demosaics, not the DNG library's generic one. The files are
// written by a script from ground truth (tests/data/raw/bayer_scenes.py).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_fuji_demosaic.h"
#include "raw/pipe/wz_six_by_six_demosaic.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/raw/pipe/PeerImageFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace negative_mosaic_test {

using namespace mosaic_test;

namespace {

constexpr int32 kWidth = 96, kHeight = 72;

struct Scene {
  std::vector<uint16> raw;  // the mosaic samples, rows top to bottom
  std::unique_ptr<wz_negative> negative;
};

Scene ReadScene(const kestrin_test::TempFolder& dir, wz_host& host, const std::string& pattern,
                const std::string& scene) {
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
  EXPECT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", script, dir.Path().string(), std::to_string(kWidth),
                                      std::to_string(kHeight), pattern, scene}),
            0);
  Scene result;
  result.raw = peer_images::ReadLE16(dir / "mosaic.u16");
  EXPECT_EQ(result.raw.size(), size_t(kWidth) * kHeight);
  const std::string path = dir / "scene.dng";
  dng_file_stream stream(path.c_str());
  result.negative = ReadNegative(host, stream);
  return result;
}

// The mosaic samples as a one-plane image whose top-left sample is at
// (top, left).
std::unique_ptr<dng_simple_image> MosaicImage(const std::vector<uint16>& raw, int32 top, int32 left) {
  auto image = Image16(dng_int_rect(top, left, top + kHeight, left + kWidth), 1);
  for (int32 r = 0; r < kHeight; ++r)
    for (int32 c = 0; c < kWidth; ++c) At(*image, top + r, left + c) = raw[size_t(r) * kWidth + c];
  return image;
}

// Samples of an image over rows [0, rows) and all columns, read from
// (top, left) on.
std::vector<uint16> Samples(const dng_image& image, int32 top, int32 left, int32 rows) {
  dng_simple_image copy(image.Bounds(), image.Planes(), ttShort, gDefaultDNGAllocator);
  image.Get(const_cast<dng_pixel_buffer&>(copy.Buffer()));
  std::vector<uint16> out;
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < kWidth; ++c)
      for (uint32 p = 0; p < 3; ++p) out.push_back(At(copy, top + r, left + c, p));
  return out;
}

// The camera's white at D50 for the scripts' unit colour matrix: the D50
// XYZ, largest entry 1.
dng_vector D50CameraWhite() {
  const real64 x = 0.3457, y = 0.3585;
  dng_vector v(3);
  v[0] = x / y;
  v[1] = 1.0;
  v[2] = (1.0 - x - y) / y;
  return v;
}

// The DNG library's own demosaic of a 2 x 2 pattern.
std::vector<uint16> Generic(wz_host& host, dng_negative& negative, const std::vector<uint16>& raw,
                            const char* pattern) {
  dng_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(2, 2);
  info.fColorPlanes = 3;
  for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
  for (int32 i = 0; i < 4; ++i) info.fCFAPattern[i / 2][i % 2] = pattern[i] == 'R' ? 0 : pattern[i] == 'G' ? 1 : 2;
  info.fSrcSize = dng_int_point(kHeight, kWidth);
  auto mosaic = MosaicImage(raw, 0, 0);
  auto out = Image16(mosaic->Bounds(), 3);
  info.Interpolate(host, negative, *mosaic, *out, dng_int_point(1, 1), 0);
  return Samples(*out, 0, 0, kHeight);
}

TEST(NegativeMosaic, BayerFilesGetTheEnginesDemosaicInEveryPhase) {
  kestrin_test::TempFolder dir("kestrin-negative-mosaic");
  const char* patterns[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  for (const char* name : {"edge", "zone"}) {
    for (int32 phase = 0; phase < 4; ++phase) {
      wz_host host;
      Scene scene = ReadScene(dir, host, patterns[phase], name);
      ASSERT_TRUE(scene.negative && scene.negative->Stage3Image()) << patterns[phase];
      const dng_image& stage3 = *scene.negative->Stage3Image();
      ASSERT_EQ(stage3.Bounds(), dng_int_rect(0, 0, kHeight, kWidth));
      ASSERT_EQ(stage3.Planes(), 3u);

      // The engine's demosaic of the script's samples, red at (even, even).
      const int32 top = phase >> 1, left = phase & 1;
      auto mosaic = MosaicImage(scene.raw, top, left);
      auto expected = Image16(mosaic->Bounds(), 3);
      wz_bayer_capture capture;
      capture.fModel = scene.negative->ModelName().Get();
      capture.fNegative = scene.negative.get();
      InterpolateBayer(host, *mosaic, *expected, 0, false, 1.0, capture, D50CameraWhite());

      const std::vector<uint16> ours = Samples(stage3, 0, 0, kHeight);
      EXPECT_EQ(ours, Samples(*expected, top, left, kHeight)) << name << " " << patterns[phase];
      EXPECT_NE(ours, Generic(host, *scene.negative, scene.raw, patterns[phase])) << name << " " << patterns[phase];
    }
  }
}

TEST(NegativeMosaic, SixBySixAndTwoByFourFilesGetTheEnginesDemosaics) {
  kestrin_test::TempFolder dir("kestrin-negative-mosaic");
  {
    wz_host host;
    Scene scene = ReadScene(dir, host, "6x6", "edge");
    ASSERT_TRUE(scene.negative && scene.negative->Stage3Image());
    const dng_image& stage3 = *scene.negative->Stage3Image();
    ASSERT_EQ(stage3.Bounds(), dng_int_rect(0, 0, kHeight, kWidth));
    auto mosaic = MosaicImage(scene.raw, 0, 0);
    auto expected = Image16(mosaic->Bounds(), 3);
    InterpolateFuji6x6(host, scene.negative.get(), *mosaic, *expected, 0);
    EXPECT_EQ(Samples(stage3, 0, 0, kHeight), Samples(*expected, 0, 0, kHeight));
  }
  {
    wz_host host;
    Scene scene = ReadScene(dir, host, "2x4", "edge");
    ASSERT_TRUE(scene.negative && scene.negative->Stage3Image());
    const dng_image& stage3 = *scene.negative->Stage3Image();
    // Each staggered row stands for two rows of the picture.
    ASSERT_EQ(stage3.Bounds(), dng_int_rect(0, 0, 2 * kHeight, kWidth));
    auto mosaic = MosaicImage(scene.raw, 0, 0);
    auto expected = Image16(stage3.Bounds(), 3);
    InterpolateFuji(host, *mosaic, *expected, 0);
    EXPECT_EQ(Samples(stage3, 0, 0, 2 * kHeight), Samples(*expected, 0, 0, 2 * kHeight));
  }
}

}  // namespace

}  // namespace negative_mosaic_test
