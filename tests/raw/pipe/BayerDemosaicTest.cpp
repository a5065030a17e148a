/*
 * Runs the Bayer demosaic on synthetic mosaics and compares its output with the scene they were
 * sampled from, with a plain bilinear result, or with a second run under other settings. Red sits
 * at even row and even column of image coordinates, so the tests reach the other phases by moving
 * the origin of the bounds and pass no pattern. Most runs go through InterpolateBayer; the tiling
 * test builds its own pipe to fix the tile size, and the settings test only constructs the core
 * stage. The last tests vary the capture details, a noise profile and a model name, with the
 * mosaic held constant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/MosaicTestImages.h"

using namespace mosaic_test;

namespace {

// The output takes the mosaic's bounds, origin included, because the origin carries the phase.
// Capture details stay at their defaults, so no noise profile or model name influences these runs.
std::unique_ptr<dng_simple_image> Demosaic(const dng_simple_image& mosaic, real64 level, bool balance = false,
                                           bool preview = false) {
  wz_host host;
  host.SetForPreview(preview);
  auto out = Image16(mosaic.Bounds(), 3);
  dng_vector none;
  InterpolateBayer(host, mosaic, *out, 0, balance, level, wz_bayer_capture{}, none);
  return out;
}

// A bilinear demosaic of the same mosaic, the figure to beat.
std::unique_ptr<dng_simple_image> Bilinear(const dng_simple_image& m) {
  const dng_int_rect b = m.Bounds();
  auto out = Image16(b, 3);
  auto s = [&](int32 r, int32 c) {
    r = std::clamp(r, b.t, b.b - 1), c = std::clamp(c, b.l, b.r - 1);
    return double(At(m, r, c));
  };
  // The outermost ring is skipped because its neighbours would lie outside the image. Its output
  // is never written here, so a score must keep away from the border.
  for (int32 r = b.t + 1; r < b.b - 1; ++r)
    for (int32 c = b.l + 1; c < b.r - 1; ++c) {
      const double axial = (s(r - 1, c) + s(r + 1, c) + s(r, c - 1) + s(r, c + 1)) / 4;
      const double diag = (s(r - 1, c - 1) + s(r - 1, c + 1) + s(r + 1, c - 1) + s(r + 1, c + 1)) / 4;
      const double h = (s(r, c - 1) + s(r, c + 1)) / 2, v = (s(r - 1, c) + s(r + 1, c)) / 2;
      double rgb[3];
      // An even coordinate sum marks a red or blue site. At (2,2) the sample is red; at (3,3) it
      // is blue, and its four diagonal neighbours, such as (2,2) and (4,4), are all red, so diag
      // supplies the missing colour.
      if (((r + c) & 1) == 0) {
        const bool red = (r & 1) == 0;
        rgb[1] = axial;
        rgb[red ? 0 : 2] = s(r, c);
        rgb[red ? 2 : 0] = diag;
      } else {
        // Green sites find red along one axis and blue along the other. At (2,3), on a red row,
        // red lies left and right at (2,2) and (2,4) while blue lies above and below; at (3,2) the
        // two swap.
        const bool redRow = (r & 1) == 0;
        rgb[1] = s(r, c);
        rgb[0] = redRow ? h : v;
        rgb[2] = redRow ? v : h;
      }
      // Each value is a sample or a mean of samples, so it stays within 16 bits and the cast
      // cannot wrap.
      for (uint32 p = 0; p < 3; ++p) At(*out, r, c, p) = uint16(std::lround(rgb[p]));
    }
  return out;
}

// The expected bias falls from 0.5 by 0.4 x (level - 1) / 5.4 and stops at 0.1: level 3.5 gives
// about 0.315, while level 12 is past the end. Level 0.25 behaves like 1. The margin is 12 where
// the detail weight is above zero and 8 otherwise; a preview at level 6 loses the weight, and with
// it the wider margin, but keeps the bias.
TEST(CoreStageSettings, FollowTheLevelAndPreview) {
  struct Case {
    real64 level;
    bool preview;
    real32 weight, bias;
    int32 margin;
  } cases[] = {{1.0, false, 0.0f, 0.5f, 8},
               {6.0, false, 1.0f, real32(0.5 - 0.4 * (5.0 / 5.4)), 12},
               {12.0, false, 0.0f, 0.1f, 8},
               {3.5, false, 0.5f, real32(0.5 - 0.4 * (2.5 / 5.4)), 12},
               {6.0, true, 0.0f, real32(0.5 - 0.4 * (5.0 / 5.4)), 8},
               {0.25, false, 0.0f, 0.5f, 8}};
  for (const Case& c : cases) {
    wz_stage_bayer_core3 core(c.level, c.preview);
    EXPECT_FLOAT_EQ(core.DetailWeight(), c.weight) << c.level;
    EXPECT_FLOAT_EQ(core.GreenBias(), c.bias) << c.level;
    EXPECT_EQ(core.Margin(), c.margin) << c.level;
  }
}

// Flat colour comes back flat, to the edges, in every phase and at every
// level, with and without green balance, down to images of one cell; a
// single photosite keeps its own sample.
TEST(InterpolateBayer, FlatFieldsStayFlat) {
  const Scene flat = [](double, double) { return RGB{0.2, 0.5, 0.3}; };
  // The first four bounds cover the four phases through odd and even origins. The last two are 2
  // by 3 and 3 by 2 photosites, where nearly every neighbour a filter wants lies outside the
  // image.
  for (const dng_int_rect bounds : {dng_int_rect(0, 0, 40, 56), dng_int_rect(1, 0, 41, 56), dng_int_rect(0, 1, 40, 57),
                                    dng_int_rect(1, 1, 41, 57), dng_int_rect(0, 0, 2, 3), dng_int_rect(5, 0, 8, 2)}) {
    const auto mosaic = Mosaic(bounds, flat);
    for (real64 level : {1.0, 6.0}) {
      for (bool balance : {false, true}) {
        const auto out = Demosaic(*mosaic, level, balance);
        for (int32 r = bounds.t; r < bounds.b; ++r)
          for (int32 c = bounds.l; c < bounds.r; ++c) {
            // The tolerance is three 16-bit steps, and the loop leaves out no border.
            ASSERT_NEAR(At(*out, r, c, 0), To16(0.2), 3) << r << "," << c;
            ASSERT_NEAR(At(*out, r, c, 1), To16(0.5), 3) << r << "," << c;
            ASSERT_NEAR(At(*out, r, c, 2), To16(0.3), 3) << r << "," << c;
          }
      }
    }
  }
}

TEST(InterpolateBayer, OnePhotositeKeepsItsSample) {
  // The only photosite is at (0,0), a red one, so just the red plane has a measured value to
  // compare.
  const auto mosaic = Mosaic(dng_int_rect(0, 0, 1, 1), [](double, double) { return RGB{0.2, 0.5, 0.3}; });
  const auto out = Demosaic(*mosaic, 6.0);
  EXPECT_NEAR(At(*out, 0, 0, 0), To16(0.2), 3);
}

// Edges, rings and gradients: closer to the truth than bilinear, with no
// shift, in all four phases.
TEST(InterpolateBayer, BeatsBilinearWithoutShift) {
  const Scene scenes[] = {[](double r, double c) { return ZonePlate(r, c, 200.0); }, SlantedEdge, Gradients};
  for (const Scene& scene : scenes) {
    for (int32 phase = 0; phase < 4; ++phase) {
      // The high bit of the phase moves the top and the low bit the left edge: phase 2 gives rows
      // 1 to 200 and columns 0 to 199. The scene is a function of image coordinates, so moving the
      // origin changes which colour the first photosite has.
      const dng_int_rect bounds(phase >> 1, phase & 1, 200 + (phase >> 1), 200 + (phase & 1));
      const auto mosaic = Mosaic(bounds, scene);
      const double bilinear = PSNR(*Bilinear(*mosaic), bounds, scene, 4);
      for (real64 level : {1.0, 6.0}) {
        const auto out = Demosaic(*mosaic, level);
        const double ours = PSNR(*out, bounds, scene, 4);
        // On smooth gradients both lie at the floor of the 16-bit log-encoded
        // mosaic the pipe works on (about 95 dB).
        EXPECT_GE(ours, std::min(bilinear, 90.0)) << "phase " << phase << " level " << level;
        if (phase == 0) std::printf("PSNR %.2f dB at level %.0f, bilinear %.2f dB\n", ours, level, bilinear);
        // Scoring against the scene displaced by one pixel each way must give a strictly lower
        // figure. A result displaced by a whole pixel would match one of these better than the
        // true position.
        for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          EXPECT_GT(ours, PSNR(*out, bounds, scene, 4, dr, dc)) << "phase " << phase << " shift " << dr << dc;
      }
    }
  }
}

// The passes follow image coordinates, so the tiling changes nothing.
TEST(InterpolateBayer, TilesDoNotShowInTheResult) {
  // Both origins are odd and the image is 160 by 200, so 32-pixel tiles split it many times while
  // a 512-pixel tile is larger than the whole of it.
  const dng_int_rect bounds(3, 5, 163, 205);
  const auto mosaic = Mosaic(bounds, SlantedEdge);
  wz_host host;
  std::unique_ptr<dng_simple_image> results[2];
  const uint32 sizes[2] = {32, 512};
  for (int i = 0; i < 2; ++i) {
    results[i] = Image16(bounds, 3);
    wz_pipe pipe;
    wz_stage_cfa_get_image reader(*mosaic, 0, 2, 2);
    // Level 6 gives the core its full detail weight and its wider margin of 12, the setting that
    // reaches furthest across tile edges.
    wz_stage_bayer_core3 core(6.0, false);
    wz_stage_put_image writer(results[i].get(), false);
    pipe.AppendStage(&reader, false);
    pipe.AppendStage(&core, false);
    pipe.AppendStage(&writer, false);
    pipe.SetFixedTileSize(sizes[i]);
    pipe.PrepareAndRun(host, bounds, wz_buffer_32, wz_buffer_none);
  }
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*results[0], r, c, p), At(*results[1], r, c, p)) << r << "," << c;
}

TEST(InterpolateBayer, RefusesWhatItCannotRead) {
  wz_host host;
  const auto mosaic = Mosaic(dng_int_rect(0, 0, 8, 8), Gradients);
  // The first call has an output of one plane instead of three. The second has a proper output and
  // differs from the accepted calls only in its fourth argument, 1 instead of 0, so each refusal
  // has a single cause.
  auto onePlane = Image16(dng_int_rect(0, 0, 8, 8), 1);
  EXPECT_THROW(InterpolateBayer(host, *mosaic, *onePlane, 0, false, 1.0, {}, dng_vector()), dng_exception);
  auto out = Image16(dng_int_rect(0, 0, 8, 8), 3);
  EXPECT_THROW(InterpolateBayer(host, *mosaic, *out, 1, false, 1.0, {}, dng_vector()), dng_exception);
}

}  // namespace

namespace {

// A negative as its reader leaves it after a noise-profile tag.
struct NoisyNegative : wz_negative {
  NoisyNegative(dng_host& host, const dng_noise_profile& profile) : wz_negative(host) { fNoiseProfile = profile; }
};

// Greens of red rows 1 % above those of blue rows: with a usable noise
// profile the pipe equalises them in the noise-flattened scale even without
// the balance flag; without one the split stays.
TEST(InterpolateBayer, EqualisesGreensInTheNoiseFlattenedScale) {
  const dng_int_rect bounds(0, 0, 48, 64);
  auto mosaic = Mosaic(bounds, [](double, double) { return RGB{0.3, 0.5, 0.3}; });
  // Even rows hold red, and their odd columns are green, so this raises just one of the two green
  // sets.
  for (int32 r = 0; r < 48; r += 2)
    for (int32 c = 1; c < 64; c += 2) At(*mosaic, r, c) = To16(0.505);
  wz_host host;
  const NoisyNegative noisy(host, dng_noise_profile({dng_noise_function(1e-3, 1e-6)}));
  auto stripes = [&](const wz_negative* negative) {
    wz_bayer_capture capture;
    capture.fNegative = negative;
    auto out = Image16(bounds, 3);
    InterpolateBayer(host, *mosaic, *out, 0, false, 1.0, capture, dng_vector());
    double sum = 0;
    // Averages the green step between vertical neighbours over 24 rows and 40 columns. Staying 12
    // pixels inside the image keeps edge handling out of the figure.
    for (int32 r = 12; r < 36; ++r)
      for (int32 c = 12; c < 52; ++c) sum += std::fabs(double(At(*out, r, c, 1)) - At(*out, r + 1, c, 1));
    return sum / (24.0 * 40.0);
  };
  // The balance flag is off in both runs, so the noise profile alone accounts for the drop from
  // over 100 steps to under 20.
  EXPECT_GT(stripes(nullptr), 100.0);
  EXPECT_LT(stripes(&noisy), 20.0);
}

}  // namespace

namespace {

// The binned backs' blue sites are moved by half a pixel below their size
// limit only.
TEST(InterpolateBayer, ResamplesBlueOfBinnedCapturesBelowTheirSizeLimit) {
  wz_host host;
  for (const auto& [model, width, moved] : {std::tuple{"Phase One IQ180", 5998, true},
                                            {"Phase One IQ180", 6000, false},
                                            {"Phase One P65+", 4998, true},
                                            {"Phase One P65+", 5000, false}}) {
    const dng_int_rect bounds(0, 0, 16, width);
    // Red and green are constant and blue varies quickly along both axes, since moving the sites
    // of a flat blue would leave no trace.
    const auto mosaic = Mosaic(bounds, [](double r, double c) {
      return RGB{0.4, 0.4, 0.4 + 0.3 * std::sin(c * 0.7) * std::cos(r * 0.9)};
    });
    auto plain = Image16(bounds, 3), binned = Image16(bounds, 3);
    wz_bayer_capture capture;
    // The plain run has to come before the model is set, as both runs share one capture.
    InterpolateBayer(host, *mosaic, *plain, 0, false, 1.0, capture, dng_vector());
    capture.fModel = model;
    InterpolateBayer(host, *mosaic, *binned, 0, false, 1.0, capture, dng_vector());
    int32 differ = 0;
    for (int32 r = 0; r < 16; ++r)
      for (int32 c = 0; c < width; ++c) differ += std::abs(At(*plain, r, c, 2) - At(*binned, r, c, 2)) > 200;
    EXPECT_EQ(differ > 0, moved) << model << " " << width;
  }
}

}  // namespace
