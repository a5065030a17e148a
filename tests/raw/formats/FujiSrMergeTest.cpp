// The dual-exposure merge: its stages' arithmetic, the fits' fallbacks, the
// drivers and the choice the negative's stage-3 build makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_fuji_sr_merge.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/RafImages.h"
#include "tests/support/ThreadedDngHost.h"

namespace fuji_sr_merge_test {

namespace {

using Samples = std::vector<uint16>;

std::unique_ptr<dng_image> Image(dng_host& host, int32 h, int32 w, const Samples& s) {
  return kestrin_test::RafThreePlaneImage(host, h, w, s);
}

Samples Constant(int32 h, int32 w, uint16 v) { return Samples(size_t(h) * w, v); }

// A 16-bit three-plane pipe: get (one image or two), the stage, put.
Samples RunStage(dng_host& host, const dng_image& a, const dng_image* b, wz_pipe_stage* stage) {
  // Gives every run a fresh three-plane 16-bit output with the bounds of a, so a and b must cover
  // the same area.
  std::unique_ptr<dng_image> out = host.MakeImage(a.Bounds(), 3, ttShort);
  wz_pipe pipe;
  // A null b selects the single-image source, which the smoothing tests use; the merge stage needs
  // S and R side by side.
  if (b)
    pipe.AppendStage(new wz_stage_get_two_images(a, *b), true);
  else
    pipe.AppendStage(new wz_stage_get_image(a), true);
  pipe.AppendStage(stage, true);
  pipe.AppendStage(new wz_stage_put_image(out.get(), false), true);
  pipe.PrepareAndRun(host, a.Bounds());
  // The samples come back interleaved, so the callers find the first plane of pixel i at index 3 *
  // i.
  return dng_test::ImageSamples16(*out);
}

// S and R over a ramp of R levels: S = f(R) in normalised units.
template <typename F>
void Ramp(dng_host& host, int32 h, int32 w, F f, std::unique_ptr<dng_image>& s, std::unique_ptr<dng_image>& r) {
  Samples sv, rv;
  for (int32 i = 0; i < h * w; ++i) {
    // Multiplying by 0.12 before dividing keeps the arithmetic in floating point. R runs from
    // 0.002 to just under 0.122; with 512 pixels a step is about 15.4 levels, so each pixel has an
    // R level of its own.
    const real64 x = 0.002 + 0.12 * i / (h * w);
    rv.push_back(uint16(std::lround(x * 65535)));
    // S is held at full scale before the cast, as a value above 65535 would not fit uint16. This
    // is also how the ramp gets its clipped pixels.
    sv.push_back(uint16(std::lround(std::min(f(x), 1.0) * 65535)));
  }
  s = Image(host, h, w, sv);
  r = Image(host, h, w, rv);
}

}  // namespace

TEST(FujiSrMerge, MergeStageBlendsTowardsRNearClipping) {
  kestrin_test::ThreadedDngHost host(1);
  // t = 1/12: c = 21, E = 4031, f = 1536.
  const struct {
    // S scaled is (c s + 128) >> 8: 40000 gives 3281 and 50000 gives 4102. In the third row the
    // result lies 55 of the 398 levels from 4102 up to 4500. In the fourth the scaled S is 4922,
    // yet the result is R itself and no mixture.
    uint16 s, r, want;
  } cases[] = {
      {40000, 9000, 3281},  // S below 49151: S scaled
      {50000, 4000, 4102},  // R not above the scaled S
      {50000, 4500, 4157},  // blended
      {60000, 6000, 6000},  // weight past one half: R
  };
  Samples s, r;
  for (const auto& c : cases) s.push_back(c.s), r.push_back(c.r);
  const auto si = Image(host, 1, 4, s), ri = Image(host, 1, 4, r);
  const Samples got = RunStage(host, *si, ri.get(), new wz_stage_fuji_merge_sr(1.0 / 12));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[3 * i], cases[i].want) << cases[i].s << " " << cases[i].r;
}

TEST(FujiSrMerge, SmoothingActsOnlyOnDarkSamples) {
  kestrin_test::ThreadedDngHost host(1);
  // A dark centre among brighter dark neighbours is lifted; uniform or
  // brighter areas pass unchanged.
  Samples dark = Constant(3, 3, 1000);
  // Index 4 is the centre of the 3 x 3 image, the one pixel with all eight neighbours. It rises to
  // 681, not to the 1000 around it, so its own value still counts.
  dark[4] = 0;
  const auto a = Image(host, 3, 3, dark);
  EXPECT_EQ(RunStage(host, *a, nullptr, new wz_stage_fuji_smooth_r)[3 * 4], 681);
  Samples bright = Constant(3, 3, 20000);
  // The centre is again darker than its neighbours, but at 9000 it has to come through untouched:
  // the level decides, not the contrast alone.
  bright[4] = 9000;
  const auto b = Image(host, 3, 3, bright);
  EXPECT_EQ(RunStage(host, *b, nullptr, new wz_stage_fuji_smooth_r)[3 * 4], 9000);
  const auto c = Image(host, 3, 3, Constant(3, 3, 500));
  const Samples flat = RunStage(host, *c, nullptr, new wz_stage_fuji_smooth_r);
  // Eight of the nine pixels lie on the border, so this also shows that neighbours outside the
  // image do not pull the edge below 500.
  EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](uint16 v) { return v == 500; }));
}

TEST(FujiSrMerge, UnclippedSIsDividedByTheRatio) {
  kestrin_test::ThreadedDngHost host(2);
  const struct {
    const char* name;
    // The three drivers share this signature, S first and R second, and take over both images, so
    // each case builds its own pair.
    std::unique_ptr<dng_image> (*driver)(dng_host&, std::unique_ptr<dng_image>, std::unique_ptr<dng_image>, bool);
    uint16 want;  // (c 12000 + 128) >> 8, c = 21 for 1/12, 18 for 1/14
  } cases[] = {
      {"F700", wz_fuji_merge_f700, 984},
      {"S3Pro", wz_fuji_merge_s3pro, 844},
      {"S5Pro", wz_fuji_merge_s5pro, 844},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // R is 50000, far above the scaled S, so even a small weight on R would show in the result.
    std::unique_ptr<dng_image> merged = c.driver(host, Image(host, 20, 30, Constant(20, 30, 12000)),
                                                 Image(host, 20, 30, Constant(20, 30, 50000)), true);
    const Samples got = dng_test::ImageSamples16(*merged);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](uint16 v) { return v == c.want; }));
  }
}

TEST(FujiSrMerge, FitsFallBackWhereTheDataCannotDecide) {
  kestrin_test::ThreadedDngHost host(1);
  wz_fuji_sr_params p;
  // The ratio to fall back on; 14 lies inside the 6 to 24 that the fitted values are held to, so
  // it can be told from a clamped result.
  p.fRatio = 14;
  // Every pair above the fit limit: no line, no curve, the default ratio.
  {
    const auto s = Image(host, 8, 8, Constant(8, 8, 60000));
    const auto r = Image(host, 8, 8, Constant(8, 8, 30000));
    // The return value is the R level at which S reaches 0.9 under the ratio: 0.9 / 14 is about
    // 0.064.
    EXPECT_DOUBLE_EQ(wz_fuji_fit_sr_curve(p, *s, *r, host), 0.9 / 14);
  }
  // A convex S against R: the quadratic is refused and the line through the
  // origin (b = S1 / S3 of the weighted sums) linearises S.
  std::unique_ptr<dng_image> s, r;
  // S / R is 8 + 20 x, so it grows with the level, and S reaches full scale at x = 0.1: 0.8 + 0.2
  // = 1. The last pixels of the ramp are therefore clipped.
  Ramp(
      host, 16, 32, [](real64 x) { return 8 * x + 20 * x * x; }, s, r);
  // Both copies must be taken before the fit is called, because the fit rewrites S in place.
  const Samples sBefore = dng_test::ImageSamples16(*s), rSamples = dng_test::ImageSamples16(*r);
  std::vector<uint64> count(65536), sum(65536);
  // Collects the S values met at each R level, so that the sums below work on one mean S per
  // level.
  for (size_t i = 0; i < rSamples.size(); ++i) ++count[rSamples[i]], sum[rSamples[i]] += sBefore[i];
  real64 linearA = 0, linearB = 0, s1 = 0, s3 = 0;
  for (uint32 level = 0; level < 65536; ++level) {
    // A level without samples has no mean; skipping it avoids dividing by zero.
    if (!count[level]) continue;
    const real64 x = level / 65535.0, y = real64(sum[level]) / count[level] / 65535,
                 w = std::sqrt(real64(count[level]));
    // Only the lower half of S enters the first ratio. The R limit is where S would reach 0.5 at
    // the smallest ratio, 6: level 5461.
    if (level <= uint32(0.5 / 6 * 65535 + 0.5) && y <= 0.5) linearA += w * y * y, linearB += w * x * y;
  }
  const real64 ratio = std::clamp(linearA / linearB, 6.0, 24.0);
  for (uint32 level = 1; level <= uint32(0.9 / ratio * 65535 + 0.5); ++level) {
    if (!count[level]) continue;
    const real64 x = level / 65535.0, y = real64(sum[level]) / count[level] / 65535,
                 w = std::sqrt(real64(count[level]));
    // These are the sums of a weighted least-squares line without intercept, whose slope is s1 /
    // s3. Level 0 can be left out since x = 0 adds nothing to either.
    s1 += w * x * y, s3 += w * x * x;
  }
  const real64 b = std::clamp(s1 / s3, 6.0, 24.0);
  real64 t = 0.9 / ratio;
  // Keeps the line from passing 0.9 at t. Here ratio is about 8.8 and t starts near 0.102; b is
  // about 9.5, so b t is near 0.97 and t drops to about 0.094.
  if (b * t > 0.9) t = 0.9 / b;
  EXPECT_NEAR(wz_fuji_fit_sr_curve(p, *s, *r, host), t, 1e-12);
  const Samples sAfter = dng_test::ImageSamples16(*s);
  size_t wrong = 0;
  for (size_t i = 0; i < sBefore.size(); ++i) {
    const real64 v = sBefore[i] / 65535.0;
    // Undoes the line, which turns S into R units, and holds it at t. Dividing by t next stretches
    // 0..t over the full range, so with b t = 0.9 an S of 0.45 lands at about half scale.
    const real64 g = v >= b * t ? t : v / b;
    // Counts mismatches instead of expecting each sample, so a failure gives one message. The
    // comparison is exact, with rounding by adding 0.5 and truncating.
    wrong += sAfter[i] != uint16(std::min(g / t * 65535 + 0.5, 65535.0));
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(FujiSrMerge, ExrPairsWithinFivePercentAreNotMerged) {
  kestrin_test::ThreadedDngHost host(1);
  bool notMerged = false;
  std::unique_ptr<dng_image> merged =
      wz_fuji_merge_exr_dr(host, Image(host, 10, 10, Constant(10, 10, 10000)),
                           Image(host, 10, 10, Constant(10, 10, 10400)), true, notMerged);
  // 10400 is 4 percent above 10000. The flag started false, so the driver set it, and the image
  // returned equals the first one passed.
  EXPECT_TRUE(notMerged);
  const Samples got = dng_test::ImageSamples16(*merged);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint16 v) { return v == 10000; }));
  // Two stops apart they merge, the brighter as S.
  std::unique_ptr<dng_image> s, r;
  Ramp(
      host, 10, 10, [](real64 x) { return 4 * x; }, s, r);
  // notMerged is still true from the first call, so the next check also shows that the driver
  // clears it.
  merged = wz_fuji_merge_exr_dr(host, std::move(r), std::move(s), false, notMerged);
  EXPECT_FALSE(notMerged);
  ASSERT_TRUE(merged);
}

TEST(FujiSrMerge, OneAndEightWorkersAgree) {
  const auto scene = [](dng_host& host, std::unique_ptr<dng_image>& s, std::unique_ptr<dng_image>& r) {
    Samples sv, rv;
    for (int32 y = 0; y < 200; ++y)
      for (int32 x = 0; x < 180; ++x) {
        // The small repeating pattern gives neighbouring pixels different values, so a seam
        // between the workers' areas would show. Light reaches about 0.33 and S clips from 0.08
        // on, so both unclipped and clipped S occur.
        const real64 light = 0.01 + 0.3 * (x + y) / 380.0 + 0.02 * ((x * 7 + y * 13) % 17) / 17.0;
        rv.push_back(uint16(std::lround(light * 65535)));
        sv.push_back(uint16(std::lround(std::min(light * 12.5, 1.0) * 65535)));
      }
    s = Image(host, 200, 180, sv);
    r = Image(host, 200, 180, rv);
  };
  for (bool exr : {false, true}) {
    SCOPED_TRACE(exr ? "EXR" : "S5Pro");
    Samples first;
    for (uint32 threads : {1u, 8u}) {
      kestrin_test::ThreadedDngHost host(threads);
      std::unique_ptr<dng_image> s, r;
      // The scene is built anew for each run because the drivers take the images over and the fit
      // changes S.
      scene(host, s, r);
      bool notMerged = false;
      const std::unique_ptr<dng_image> merged =
          exr ? wz_fuji_merge_exr_dr(host, std::move(r), std::move(s), true, notMerged)
              : wz_fuji_merge_s5pro(host, std::move(s), std::move(r), true);
      const Samples got = dng_test::ImageSamples16(*merged);
      // The single-worker run becomes the reference; the run with eight must match it bit for bit.
      if (first.empty()) first = got;
      EXPECT_TRUE(got == first) << threads;
    }
  }
}

TEST(FujiSrMerge, TheModelChoosesTheDriver) {
  EXPECT_TRUE(IsFujifilmEXRModel("Fujifilm X-S1"));
  EXPECT_TRUE(IsFujifilmEXRModel("Fujifilm FinePix F550EXR"));
  // F505 against F550: the EXR at the end of the name is not enough, the model itself has to be
  // known.
  EXPECT_FALSE(IsFujifilmEXRModel("Fujifilm FinePix F505EXR"));
  EXPECT_FALSE(IsFujifilmEXRModel("Fujifilm FinePix S5Pro"));

  // A two-frame EXR negative, its frames two stops apart, builds its stage-3
  // image through the merge; frames alike are not merged and lose their
  // headroom, but for the X-S1; the high-resolution scale doubles the size.
  const struct {
    int32 code;
    bool alike;
    uint32 scale;
    real64 exposure;
    int32 width;
  } cases[] = {
      {88, false, 3264, 3.0, 96},
      {88, true, 3264, 0.0, 96},
      {94, true, 3264, 3.0, 96},
      {88, false, 4608, 3.0, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.alike << " " << c.scale);
    wz_host host;
    std::unique_ptr<wz_negative> n = wz_negative::Make(host);
    // The defaults go in first, so the white levels, exposure and scale set below are the ones in
    // force during the build.
    wz_apply_model_defaults(host, *n, uint32(c.code));
    std::unique_ptr<dng_image> raw = host.MakeImage(dng_int_rect(0, 0, 64, 96), 2, ttShort);
    Samples samples;
    for (int32 y = 0; y < 64; ++y)
      for (int32 x = 0; x < 96; ++x) {
        const uint16 dim = uint16(100 + 9 * x + 5 * y + 40 * ((x ^ y) & 1));
        // Dim runs from 100 to 1305; four times that is held at the white level 3900, so the
        // bright frame clips wherever dim is above 975.
        samples.push_back(c.alike ? dim : uint16(std::min(4 * dim, 3900)));
        samples.push_back(dim);
      }
    dng_pixel_buffer b;
    b.fArea = raw->Bounds();
    b.fPlanes = 2;
    // Steps count samples, not bytes: row 1, column 3, plane 1 is at 192 + 6 + 1 = 199. The two
    // frames are interleaved pixel by pixel, the bright one in plane 0.
    b.fColStep = 2;
    b.fRowStep = 2 * 96;
    b.fPlaneStep = 1;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = samples.data();
    raw->Put(b);
    n->SetStage1Image(std::move(raw));
    n->SetBayerMosaic(1);
    n->SetWhiteLevel(3900, 0);
    n->SetWhiteLevel(3900, 1);
    n->SetBaselineExposure(3.0);
    n->SetDefaultScale(dng_unsigned_rational(c.scale, 3248), dng_unsigned_rational(c.scale * 3 / 4, 2436));
    n->BuildStage2Image(host);
    // Stage 3 is built from stage 2, so the order is fixed. The exposure is checked only
    // afterwards, as this build is what takes the 3.0 down to 0 for frames that are alike.
    n->BuildStage3Image(host);
    ASSERT_TRUE(n->Stage3Image());
    EXPECT_EQ(n->Stage3Image()->Planes(), 3u);
    EXPECT_EQ(n->Stage3Image()->Width(), uint32(c.width));
    EXPECT_EQ(n->BaselineExposure(), c.exposure);
  }
}

}  // namespace fuji_sr_merge_test
