/*
 * Runs the grain stages in small pipes between a synthetic source and a capturing sink, and checks
 * that the grain depends on the pixel's position and not on tile size or thread count. Noise
 * tables, blur kernels and derived parameters are first checked by themselves. Render computes
 * grain inside the pipe, while GrainImage and Overlay prepare a one-plane grain image and lay it
 * over a source; at equal size both ways must give the same pixels. Over a constant source,
 * whatever differs from the constant is grain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_grain.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

// Arguments are amount, size and frequency, in that order, in all the calls below; other
// parameters keep their defaults.
wz_adjust_params Settings(int32 amount, int32 size, int32 frequency) {
  wz_adjust_params params;
  params.Set(wz_adjust_param_index_of("GrainAmount"), amount);
  params.Set(wz_adjust_param_index_of("GrainSize"), size);
  params.Set(wz_adjust_param_index_of("GrainFrequency"), frequency);
  return params;
}

// 16-bit source of one value in every plane.
class ConstantStage : public wz_pipe_stage {
 public:
  ConstantStage(uint16 value, uint32 planes) : fValue(value) {
    // Both flags are set because the pipe may hand over signed or unsigned tiles, and Process_16
    // fills either kind.
    fSupports16 = true;
    fSupportsSigned16 = true;
    fDstPlanes = planes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    // Signed tiles hold the value less 32768, which flipping the top bit achieves: 0 becomes
    // -32768, 32768 becomes 0 and 65535 becomes 32767.
    const uint16 v = buffer.IsSigned() ? uint16(fValue ^ 0x8000) : fValue;
    for (uint32 p = 0; p < fDstPlanes; ++p)
      for (int32 r = area.t; r < area.b; ++r)
        for (int32 c = area.l; c < area.r; ++c) *buffer.fBuffer.DirtyPixel_T<uint16>(r, c, p) = v;
  }

 private:
  uint16 fValue;
};

std::vector<uint16_t> Render(const wz_grain_params& params, wz_pipe_stage& source, const dng_int_rect& area,
                             uint32 tileSize, uint32 threads) {
  // Declared first, so the limit is still in force while the pipe runs and until everything below
  // is destroyed.
  ThreadLimit limit(threads);
  wz_host host;
  wz_pipe pipe;
  wz_stage_grain grain(params);
  // The plane count comes from the grain stage, so the same helper serves the three-plane render
  // and the one-plane grain image.
  CaptureStage sink(area, grain.fDstPlanes);
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&grain, false);
  pipe.AppendStage(&sink, false);
  pipe.SetFixedTileSize(tileSize);
  pipe.PrepareAndRun(host, area);
  return std::move(sink.fPixels);
}

}  // namespace

TEST(GrainNoise, TablesAreAStandardNormalAroundHalf) {
  const wz_grain_noise_tables& t = wz_grain_noise_tables::Get();
  EXPECT_EQ(&t, &wz_grain_noise_tables::Get());
  real64 sum = 0.0, squares = 0.0;
  for (uint32 i = 0; i < t.kCount; ++i) {
    // Maps the stored 16-bit range onto -0.5 to 0.5: -32768 gives -0.5 and 32767 gives 0.5.
    const real64 v = (t.fNoise[i] + 32768) / 65535.0 - 0.5;
    sum += v;
    squares += v * v;
  }
  const real64 mean = sum / t.kCount;
  EXPECT_NEAR(mean, 0.0, 0.002);
  // The spread is a tenth of the full range, taken as the root of the mean square less the squared
  // mean.
  EXPECT_NEAR(std::sqrt(squares / t.kCount - mean * mean), 0.1, 0.002);
  // The hashes are the generator's states: never 0, always below 2^31 - 1.
  for (uint32 i = 0; i < t.kCount; ++i) ASSERT_TRUE(t.fHash[i] > 0 && t.fHash[i] < 2147483647u) << i;
  EXPECT_NE(t.fHash[0], t.fHash[1]);
}

TEST(GrainNoise, KernelsSumToOneInFixedPoint) {
  for (real64 radius : {0.0, 0.1, 0.3, 0.4, 0.9, 2.5, 7.0}) {
    const std::vector<int16> taps = wz_grain_kernel(radius);
    // The taps are the centre and one side only. Radius 2.5 gives int(10.5) + 1 = 11 taps; radius
    // 0.1 gives int(0.9) + 1 = 1, which leaves the noise unblurred.
    ASSERT_EQ(taps.size(), size_t(int32(4 * radius + 0.5)) + 1) << radius;
    // Side taps count twice because the kernel is symmetric. 16384 stands for 1.0, and the sum
    // must hit it exactly despite rounding, or blurring would change the level of a flat area.
    const int32 total = taps[0] + 2 * std::accumulate(taps.begin() + 1, taps.end(), 0);
    EXPECT_EQ(total, 16384) << radius;
    for (size_t k = 1; k < taps.size(); ++k) EXPECT_LE(taps[k], taps[k - 1]) << radius;
  }
  EXPECT_EQ(wz_grain_kernel(0.0), std::vector<int16>{16384});
  EXPECT_THROW(wz_grain_kernel(-0.5), dng_exception);
  // NaN compares false with everything, so a plain test for a negative radius would let it
  // through.
  EXPECT_THROW(wz_grain_kernel(std::nan("")), dng_exception);
}

TEST(GrainParams, RadiiFadeAndOffsets) {
  // Top, left, bottom, right. The render offsets below are minus the top and left, so the area's
  // first pixel lands on position 0, 0.
  const dng_int_rect area(100, 200, 400, 600);
  const wz_grain_params small(Settings(50, 0, 50), 5000.0, wz_grain_render, 1.0, 1.0, area);
  EXPECT_DOUBLE_EQ(small.fRadius[0], 0.3);
  EXPECT_DOUBLE_EQ(small.fRadius[1], 0.9);
  EXPECT_DOUBLE_EQ(small.fRadius[2], 0.4);
  EXPECT_EQ(small.fRadius[3], 0.0);
  EXPECT_EQ(small.fRowOffset, -100);
  EXPECT_EQ(small.fColOffset, -200);
  EXPECT_DOUBLE_EQ(small.fStrength, 1.0);
  EXPECT_DOUBLE_EQ(small.fA1, 20.0);
  // The sign bit tells -0.0 from 0.0, which a comparison cannot.
  EXPECT_TRUE(std::signbit(small.fB1));
  // EXPECT_DOUBLE_EQ allows four units in the last place, and this literal lies five away from
  // -20. A rearranged formula that came out at exactly -20 would fail here.
  EXPECT_DOUBLE_EQ(small.fA2, -19.999999999999982);
  EXPECT_DOUBLE_EQ(small.fB2, 19.999999999999982);

  // Size 75 on a 3000-pixel diagonal: H = 3.3, G0 = 2.35, G = 2.35 + 1.65 x 0.5.
  const wz_grain_params large(Settings(40, 75, 0), 3000.0, wz_grain_render, 1.0, 1.0, area);
  // 1.2 x 0.75 + 0.3 = 1.2; with size 0, as above, only the 0.3 remains.
  EXPECT_NEAR(large.fRadius[0], (1.5 - 0.3) * 0.75 + 0.3, 1e-12);
  EXPECT_NEAR(large.fRadius[3], (2.35 + 0.825) * 0.4, 1e-12);
  // Overlays shrink the softening with the level and the scale measure.
  const wz_grain_params overlay(Settings(40, 75, 0), 3000.0, wz_grain_overlay, 0.5, 0.5, area);
  // The two factors of 0.5 multiply: 3.175 x 0.4 = 1.27 for the render becomes 0.3175 here.
  EXPECT_NEAR(overlay.fRadius[3], large.fRadius[3] * 0.25, 1e-12);
  // An overlay keeps offset 0 although the area starts at row 100.
  EXPECT_EQ(overlay.fRowOffset, 0);
  // Settings beyond the range clamp.
  const wz_grain_params loud(Settings(100, 100, 100), 3000.0, wz_grain_render, 1.0, 1.0, area);
  EXPECT_DOUBLE_EQ(loud.fStrength, 2.0);
}

TEST(GrainStage, SameGrainUnderAnyTilingAndThreadCount) {
  // 263 rows by 279 columns, a multiple of neither tile size, so both runs also have partial tiles
  // at the edges.
  const dng_int_rect area(37, 11, 300, 290);
  for (int32 kind : {wz_grain_render, wz_grain_image}) {
    SCOPED_TRACE(kind);
    const wz_grain_params params(Settings(60, 60, 40), 2000.0, kind, 1.0, 1.0, area);
    SourceStage source(kind == wz_grain_render ? 3 : 1);
    const std::vector<uint16_t> a = Render(params, source, area, 32, 1);
    const std::vector<uint16_t> b = Render(params, source, area, 96, 8);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
  }
}

TEST(GrainStage, GrainFollowsTheImagePosition) {
  // The one-plane grain of a pixel does not depend on the rendered area.
  const wz_grain_params params(Settings(60, 30, 70), 2000.0, wz_grain_image, 1.0, 1.0, dng_int_rect());
  ConstantStage source(0, 1);
  const dng_int_rect whole(0, 0, 120, 160);
  const dng_int_rect part(50, 70, 90, 150);
  const std::vector<uint16_t> a = Render(params, source, whole, 32, 2);
  const std::vector<uint16_t> b = Render(params, source, part, 64, 1);
  size_t differ = 0;
  for (int32 r = part.t; r < part.b; ++r)
    for (int32 c = part.l; c < part.r; ++c)
      differ += a[size_t(r) * whole.Width() + c] != b[size_t(r - part.t) * part.Width() + (c - part.l)];
  EXPECT_EQ(differ, 0u);
  // Grain varies: not a constant image.
  EXPECT_NE(std::count(a.begin(), a.end(), a[0]), std::ptrdiff_t(a.size()));
}

TEST(GrainStage, BlackAndWhiteGetNoGrainMidTonesDo) {
  const dng_int_rect area(0, 0, 64, 64);
  const wz_grain_params params(Settings(100, 40, 50), 2000.0, wz_grain_render, 1.0, 1.0, area);
  // Both ends of the range must come through untouched in every sample, while in the middle fewer
  // than a quarter may keep their value.
  for (uint16 value : {uint16(0), uint16(65535), uint16(32768)}) {
    ConstantStage source(value, 3);
    const std::vector<uint16_t> out = Render(params, source, area, 64, 1);
    const size_t same = std::count(out.begin(), out.end(), value);
    if (value == 32768) {
      EXPECT_LT(same, out.size() / 4) << value;
    } else {
      EXPECT_EQ(same, out.size()) << value;
    }
  }
  // No amount: the image passes unchanged.
  const wz_grain_params none(Settings(0, 40, 50), 2000.0, wz_grain_render, 1.0, 1.0, area);
  SourceStage source(3);
  // The reference is the same source through a pipe without a grain stage.
  CaptureStage plain(area, 3);
  {
    wz_host host;
    wz_pipe pipe;
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&plain, false);
    pipe.PrepareAndRun(host, area);
  }
  EXPECT_TRUE(Render(none, source, area, 64, 1) == plain.fPixels);
}

namespace {

// The one-plane grain over the bounds, as the negative would keep it.
std::unique_ptr<dng_image> GrainImage(const wz_adjust_params& settings, const dng_int_rect& bounds) {
  wz_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  ConstantStage zero(0, 1);
  wz_pipe pipe;
  pipe.AppendStage(&zero, false);
  // The 2000 has to match the diagonal the callers give their own wz_grain_params, or the two
  // grains could differ in radius.
  wz_append_grain_image_stage(pipe, settings, 2000.0);
  AppendStage_PutImage(pipe, *image);
  pipe.PrepareAndRun(host, bounds);
  // The image is filled by the run above, so it must not be used before PrepareAndRun returns.
  return image;
}

std::vector<uint16_t> Overlay(std::unique_ptr<dng_image> grain, const wz_grain_params& params, uint16 value,
                              uint32 tileSize, uint32 threads, bool* resamples = nullptr) {
  // The overlay stage takes over the grain image, so callers build a new one for each call. The
  // area comes from the parameters, which keeps the sink and the run in step.
  ThreadLimit limit(threads);
  wz_host host;
  wz_pipe pipe;
  ConstantStage source(value, 3);
  wz_stage_overlay_grain overlay(std::move(grain), params);
  if (resamples) *resamples = overlay.Resamples();
  CaptureStage sink(params.fArea, 3);
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&overlay, false);
  pipe.AppendStage(&sink, false);
  pipe.SetFixedTileSize(tileSize);
  pipe.PrepareAndRun(host, params.fArea);
  return std::move(sink.fPixels);
}

}  // namespace

TEST(GrainOverlay, SameSizeOverlayIsTheGrainOfTheRender) {
  // With the render covering the grain image's bounds at the origin, the
  // overlay adds exactly what computing the grain in the render adds.
  const wz_adjust_params settings = Settings(70, 20, 60);
  const dng_int_rect area(0, 0, 90, 130);
  const wz_grain_params render(settings, 2000.0, wz_grain_render, 1.0, 1.0, area);
  const wz_grain_params overlay(settings, 2000.0, wz_grain_overlay, 1.0, 1.0, area);
  // A precondition of the exact comparison: any softening of the overlay would make it differ from
  // the grain computed in the render. Size 20 gives none.
  ASSERT_EQ(render.fRadius[3], 0.0);
  ConstantStage mid(30000, 3);
  const std::vector<uint16_t> computed = Render(render, mid, area, 64, 1);
  // Starts as the opposite of the expected answer, so the check passes only if the stage has
  // really reported it.
  bool resamples = true;
  const std::vector<uint16_t> laid = Overlay(GrainImage(settings, area), overlay, 30000, 32, 4, &resamples);
  EXPECT_FALSE(resamples);
  EXPECT_TRUE(computed == laid);
}

TEST(GrainOverlay, ResampledGrainIsTheSameUnderAnyTiling) {
  const wz_adjust_params settings = Settings(70, 60, 60);
  const dng_int_rect grainBounds(0, 0, 200, 300);
  const dng_int_rect area(0, 0, 67, 100);  // a third of the grain image
  const wz_grain_params params(settings, 2000.0, wz_grain_overlay, 1.0, 0.5, area);
  // Makes sure the softening is at work as well as the resampling, so the tiling check covers
  // both.
  EXPECT_GT(params.fRadius[3], 0.0);
  bool resamples = false;
  const std::vector<uint16_t> a = Overlay(GrainImage(settings, grainBounds), params, 30000, 32, 1, &resamples);
  const std::vector<uint16_t> b = Overlay(GrainImage(settings, grainBounds), params, 30000, 64, 8);
  EXPECT_TRUE(resamples);
  EXPECT_TRUE(a == b);
  // Shows that grain survived the resampling; otherwise the equality above could hold for two
  // plain images.
  EXPECT_LT(std::count(a.begin(), a.end(), uint16_t(30000)), std::ptrdiff_t(a.size() / 2));
  // Black stays black.
  const std::vector<uint16_t> black = Overlay(GrainImage(settings, grainBounds), params, 0, 32, 2);
  EXPECT_EQ(std::count(black.begin(), black.end(), uint16_t(0)), std::ptrdiff_t(black.size()));
}

TEST(GrainOverlay, AppendingChoosesTheForm) {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  std::unique_ptr<dng_image> stage3 = host.MakeImage(dng_int_rect(0, 0, 40, 60), 3, ttShort);
  negative->SetStage3Image(std::move(stage3));
  // Width comes before height here, whereas the rectangles give rows first.
  negative->SetDefaultCropSize(dng_unsigned_rational(60, 1), dng_unsigned_rational(40, 1));
  const dng_int_rect area(0, 0, 40, 60);
  // Amount 0 must add no stage at all. Otherwise both forms add three stages with the grain in the
  // middle, at index 1.
  const struct {
    int32 amount;
    bool levelSwitch;
    uint32 stages;
  } cases[] = {{0, true, 0}, {50, true, 3}, {50, false, 3}};  // without level switching: the negative's grain image
  for (const auto& k : cases) {
    wz_pipe pipe;
    wz_append_grain(host, pipe, *negative, Settings(k.amount, 25, 50), k.levelSwitch, 0, 1.0, area);
    EXPECT_EQ(pipe.StageCount(), k.stages) << k.amount << " " << k.levelSwitch;
    // The count is the same for both forms, so only the type of the middle stage tells which one
    // was chosen.
    if (k.stages == 3 && k.levelSwitch) {
      EXPECT_NE(dynamic_cast<wz_stage_grain*>(pipe.Stage(1)), nullptr);
    }
    if (k.stages == 3 && !k.levelSwitch) {
      EXPECT_NE(dynamic_cast<wz_stage_overlay_grain*>(pipe.Stage(1)), nullptr);
    }
  }
}
