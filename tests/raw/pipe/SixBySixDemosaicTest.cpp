// The six-by-six layout's full-size demosaic: flat fields of any colour come
// out exactly, red and blue sites keep their own samples, tiles do not show,
// the noise level follows the negative's profile, and the mosaic description
// routes every phase of the pattern here. Accuracy against the truth and
// beside other raw converters is in SixBySixDemosaicPeerTest.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_six_by_six_demosaic.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_mosaic_info.h"
#include "tests/raw/pipe/MosaicTestImages.h"

namespace six_by_six_demosaic_test {

using namespace mosaic_test;

namespace {

// The layout at phase 0, written out here rather than taken from the code
// (0 red, 1 green, 2 blue).
constexpr uint8 kCell[6][6] = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                               {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};

uint32 CellColor(int32 r, int32 c, int32 phase = 0) {
  return kCell[((r + phase / 6) % 6 + 6) % 6][((c + phase % 6) % 6 + 6) % 6];
}

std::unique_ptr<dng_simple_image> SixMosaic(const dng_int_rect& bounds, const uint16 (&rgb)[3], int32 phase = 0) {
  auto image = Image16(bounds, 1);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) At(*image, r, c) = rgb[CellColor(r, c, phase)];
  return image;
}

struct NoisyNegative : wz_negative {
  NoisyNegative(dng_host& host, const dng_noise_profile& profile) : wz_negative(host) {
    fNoiseProfile = profile;
    SetColorChannels(3);
  }
};

// The demosaic gives a flat field of any colour back exactly. The full pipe
// keeps it flat; its round trip through 16-bit Lab moves moderate colours by
// a few codes (saturated ones by more, which only that round trip decides).
TEST(SixBySixDemosaic, FlatFieldsComeOutExactly) {
  struct Flat {
    uint16 rgb[3];
    bool moderate;
  };
  const Flat flats[] = {{{40632, 20316, 7864}, true},  {{0, 0, 0}, true},           {{65535, 65535, 65535}, true},
                        {{30000, 30000, 30000}, true}, {{66, 32768, 58982}, false}, {{65535, 0, 12}, false}};
  // Bounds off the origin put every phase of the cell at the image's corner
  // and reach below zero through the margins.
  const dng_int_rect areas[] = {dng_int_rect(0, 0, 40, 52), dng_int_rect(3, 5, 46, 50), dng_int_rect(7, 2, 30, 61)};
  wz_host host;
  for (const Flat& flat : flats)
    for (const dng_int_rect& bounds : areas) {
      const auto mosaic = SixMosaic(bounds, flat.rgb);
      auto demosaiced = Image16(bounds, 3), full = Image16(bounds, 3);
      InterpolateFuji6x6(host, nullptr, *mosaic, *demosaiced, 0, false);
      InterpolateFuji6x6(host, nullptr, *mosaic, *full, 0);
      for (int32 r = bounds.t; r < bounds.b; ++r)
        for (int32 c = bounds.l; c < bounds.r; ++c)
          for (uint32 p = 0; p < 3; ++p) {
            const uint16 want = flat.rgb[p];
            ASSERT_EQ(At(*demosaiced, r, c, p), want) << flat.rgb[0] << " at " << r << "," << c << " plane " << p;
            ASSERT_EQ(At(*full, r, c, p), At(*full, bounds.t, bounds.l, p)) << flat.rgb[0] << " at " << r << "," << c;
            if (flat.moderate) {
              ASSERT_NEAR(At(*full, r, c, p), want, 8) << flat.rgb[0] << " plane " << p;
            }
          }
    }
}

// The stage alone on a noisy float mosaic: a red site's red and a blue site's
// blue are the samples themselves (the site at (0, 4) is red), and the
// tiling leaves no trace.
TEST(SixBySixDemosaic, RedAndBlueSitesKeepTheirSamplesOnAnyTiling) {
  const dng_int_rect bounds(2, 1, 98, 131);
  dng_simple_image mosaic(bounds, 1, ttFloat, gDefaultDNGAllocator);
  std::mt19937 random(69);
  std::uniform_real_distribution<float> level(-12.0f, 0.0f);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      *const_cast<dng_pixel_buffer&>(mosaic.Buffer()).DirtyPixel_T<float>(r, c) = level(random);
  ASSERT_EQ(CellColor(0, 4), 0u);
  ASSERT_EQ(wz_six_by_six_color(0, 4), 0u);
  wz_host host;
  std::unique_ptr<dng_simple_image> results[2];
  const uint32 sizes[2] = {24, 512};
  for (int i = 0; i < 2; ++i) {
    results[i] = std::make_unique<dng_simple_image>(bounds, 3, ttFloat, gDefaultDNGAllocator);
    wz_pipe pipe;
    wz_stage_cfa_get_image reader(mosaic, 0, 6, 6);
    wz_stage_fuji6x6 stage(nullptr);
    wz_stage_put_image writer(results[i].get(), false);
    pipe.AppendStage(&reader, false);
    pipe.AppendStage(&stage, false);
    pipe.AppendStage(&writer, false);
    pipe.SetFixedTileSize(sizes[i]);
    pipe.PrepareAndRun(host, bounds, wz_buffer_32, wz_buffer_none);
  }
  auto out = [&](int i, int32 r, int32 c, uint32 p) { return *results[i]->Buffer().ConstPixel_T<float>(r, c, p); };
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) {
      const float n = *mosaic.Buffer().ConstPixel_T<float>(r, c);
      const uint32 colour = CellColor(r, c);
      if (colour != 1) {
        ASSERT_EQ(out(0, r, c, colour), n) << r << "," << c;
      }
      for (uint32 p = 0; p < 3; ++p) {
        ASSERT_TRUE(std::isfinite(out(0, r, c, p))) << r << "," << c;
        ASSERT_EQ(out(0, r, c, p), out(1, r, c, p)) << r << "," << c << " plane " << p;
      }
    }
}

TEST(SixBySixDemosaic, NoiseLevelFollowsTheLargestOfTheProfile) {
  wz_host host;
  EXPECT_EQ(wz_stage_fuji6x6(nullptr).NoiseLevel(), 0.01);
  const dng_noise_function quiet(1e-5, 1e-8), loud(4e-3, 2e-6);
  const NoisyNegative none(host, dng_noise_profile());
  const NoisyNegative two(host, dng_noise_profile({quiet, loud}));  // fits neither one nor three channels
  EXPECT_EQ(wz_stage_fuji6x6(&none).NoiseLevel(), 0.01);
  EXPECT_EQ(wz_stage_fuji6x6(&two).NoiseLevel(), 0.01);
  const NoisyNegative justQuiet(host, dng_noise_profile({quiet}));
  const NoisyNegative justLoud(host, dng_noise_profile({loud}));
  const real64 q = wz_stage_fuji6x6(&justQuiet).NoiseLevel();
  const NoisyNegative three(host, dng_noise_profile({quiet, loud, quiet}));
  const real64 l = wz_stage_fuji6x6(&justLoud).NoiseLevel();
  EXPECT_GT(q, 0.0);
  EXPECT_GT(l, 10.0 * q);
  EXPECT_EQ(wz_stage_fuji6x6(&three).NoiseLevel(), l);
}

// Every phase of the pattern, as a file declares it, reaches the demosaic
// with its colours in place: a flat field comes out as at phase 0.
TEST(SixBySixDemosaic, MosaicDescriptionRoutesEveryPhase) {
  const uint16 colour[3] = {51000, 23000, 9000};
  const dng_int_rect bounds(0, 0, 36, 42);
  wz_host host;
  wz_negative negative(host);
  auto reference = Image16(bounds, 3);
  InterpolateFuji6x6(host, nullptr, *SixMosaic(bounds, colour), *reference, 0);
  for (int32 phase : {1, 7, 20, 35}) {
    wz_mosaic_info info;
    info.fCFAPatternSize = dng_int_point(6, 6);
    info.fColorPlanes = 3;
    for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
    for (int32 r = 0; r < 6; ++r)
      for (int32 c = 0; c < 6; ++c) info.fCFAPattern[r][c] = uint8(CellColor(r, c, phase));
    info.fCFALayout = 1;
    info.fSrcSize = dng_int_point(bounds.b, bounds.r);
    info.ClassifyPattern();
    ASSERT_EQ(info.fPatternKind, 4) << phase;
    const auto mosaic = SixMosaic(bounds, colour, phase);
    auto out = Image16(bounds, 3);
    info.Interpolate(host, negative, *mosaic, *out, dng_int_point(1, 1), 0);
    for (int32 r = 0; r < bounds.b; ++r)
      for (int32 c = 0; c < bounds.r; ++c)
        for (uint32 p = 0; p < 3; ++p)
          ASSERT_EQ(At(*out, r, c, p), At(*reference, r, c, p)) << phase << " at " << r << "," << c;
  }
}

TEST(SixBySixDemosaic, RefusesWhatItCannotRead) {
  wz_host host;
  const uint16 grey[3] = {1000, 1000, 1000};
  const auto mosaic = SixMosaic(dng_int_rect(0, 0, 12, 12), grey);
  auto onePlane = Image16(dng_int_rect(0, 0, 12, 12), 1);
  EXPECT_THROW(InterpolateFuji6x6(host, nullptr, *mosaic, *onePlane, 0), dng_exception);
  auto out = Image16(dng_int_rect(0, 0, 12, 12), 3);
  EXPECT_THROW(InterpolateFuji6x6(host, nullptr, *mosaic, *out, 1), dng_exception);
}

}  // namespace

}  // namespace six_by_six_demosaic_test
