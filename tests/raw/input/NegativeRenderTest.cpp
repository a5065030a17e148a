// What the negative hands a render: its pyramid kept in step with the
// stage-3 image, the level for a size, its colour, defaults and embedded
// preview.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace {

// Builds small negatives in memory, changes one input and checks what the negative then reports.
// Pyramid levels, the white point, the statistics and the lateral-CA warp are made on request and
// kept, so several tests ask twice or change an input in between. HasPyramidLevel tells what is
// held without making it, which is why it has to be asked before PyramidImage. In the pyramid
// replacement test a single sample is enough to tell which stage-3 image a level came from,
// because the images are constant.
uint16 FirstSample(const dng_image& image) {
  uint16 sample = 0;
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(0, 0, 1, 1);
  buffer.fPlanes = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fColStep = 1;
  buffer.fRowStep = 1;
  buffer.fData = &sample;
  image.Get(buffer);
  return sample;
}

// The mean of equal samples is the same value, so each level made from this image holds that value
// too.
std::unique_ptr<dng_image> Filled(wz_host& host, uint32 rows, uint32 cols, uint16 value) {
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(rows), int32(cols)), 1, ttShort);
  image->SetConstant(value, image->Bounds());
  return image;
}

TEST(NegativeRender, ReplacingTheStage3ImageByAnyPathDropsThePyramid) {
  const struct {
    const char* path;
    void (*replace)(wz_negative&, wz_host&);
  } cases[] = {
      {"the negative's setter", [](wz_negative& n, wz_host& h) { n.SetStage3Image(Filled(h, 40, 40, 900)); }},
      {"the DNG negative's setter",
       [](wz_negative& n, wz_host& h) { static_cast<dng_negative&>(n).SetStage3Image(Filled(h, 40, 40, 900)); }},
      // The same address can come back for the new image.
      {"dropped, then set again",
       [](wz_negative& n, wz_host& h) {
         n.SetStage3Image(nullptr);
         n.SetStage3Image(Filled(h, 40, 40, 900));
       }},
      {"built from stage 2",
       [](wz_negative& n, wz_host& h) {
         // Here stage 3 is replaced by the build itself, with no call to a stage-3 setter from the
         // test.
         n.SetStage2Image(Filled(h, 40, 40, 900));
         n.BuildStage3Image(h);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wz_host host;
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetStage3Image(Filled(host, 40, 40, 100));
    // Asking for level 3 also leaves level 2 in place, as the next line checks. Without these two
    // lines there would be no old pyramid to drop, and the test would prove nothing.
    ASSERT_EQ(FirstSample(*negative->PyramidImage(3)), 100);
    ASSERT_TRUE(negative->HasPyramidLevel(2));
    c.replace(*negative, host);
    // Must come before the loop below, which makes the levels again. A level left over from the
    // old image would read 100 there, not 900.
    EXPECT_FALSE(negative->HasPyramidLevel(2));
    for (uint32 level = 0; level < 4; ++level) EXPECT_EQ(FirstSample(*negative->PyramidImage(level)), 900) << level;
  }
}

TEST(NegativeRender, PyramidLevelForASize) {
  // The answer is the deepest level whose longer side is still at least the size asked for, and no
  // deeper than 5. For 1600 x 1600 and size 900, level 1 is 800 wide and too small, so level 0 is
  // taken; for size 800 level 1 just fits.
  const struct {
    uint32 rows, cols, size, forbid, level;
  } cases[] = {
      {1200, 3600, 900, 0, 2},  // level 2 is 900 x 300: one side suffices
      {1600, 1600, 900, 0, 0},  // level 1 is already smaller
      {1600, 1600, 800, 0, 1}, {1600, 1600, 1, 0, 5},
      {40, 40, 1, 0, 5},       {3, 40, 1, 0, 2},  // level 2 is one row high and the last
      {1200, 3600, 900, 1, 0},
  };
  for (const auto& c : cases) {
    wz_host host;
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, int32(c.rows), int32(c.cols)), 1, ttShort));
    // With reduced levels forbidden, 1200 x 3600 for size 900 must answer 0, where the same image
    // otherwise gives 2.
    negative->SetForbidsReducedLevels(c.forbid != 0);
    EXPECT_EQ(negative->PyramidLevelFor(c.size), c.level) << c.rows << "x" << c.cols << " for " << c.size;
    EXPECT_FALSE(negative->HasPyramidLevel(1)) << "asking made a level";
  }
}

// A camera whose colour matrix maps D50 to (1, 1, 1).
std::unique_ptr<wz_negative> ColorNegative(wz_host& host) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  const dng_vector_3 d50 = dng_xyz_D50();
  auto profile = std::make_unique<dng_camera_profile>();
  // The matrix takes XYZ to camera values. Dividing each entry by D50's own makes D50 come out as
  // (1, 1, 1), so a camera neutral of (1, 1, 1) must lead back to the chromaticity 0.3457, 0.3585.
  profile->SetColorMatrix1(dng_matrix_3by3(1 / d50[0], 0, 0, 0, 1 / d50[1], 0, 0, 0, 1 / d50[2]));
  profile->SetCalibrationIlluminant1(21);
  negative->AddCameraProfile(std::move(profile));
  return negative;
}

TEST(NegativeRender, WhitePointFromTheFileKeptAfterTheFirstCall) {
  // The first case sets both sources and expects D50, so the neutral wins over the chromaticity.
  // The monochrome case sets both as well but expects the chromaticity. With neither set, the
  // answer is the same point that the daylight preset gives.
  const struct {
    const char* what;
    uint32 channels;
    bool neutral, asShot;
    dng_xy_coordinate white;
  } cases[] = {
      {"camera neutral", 3, true, true, dng_xy_coordinate(0.3457, 0.3585)},
      {"as-shot chromaticity", 3, false, true, dng_xy_coordinate(0.31, 0.32)},
      {"nothing: daylight", 3, false, false, dng_xy_coordinate(0.3324, 0.3474)},
      {"monochrome", 1, true, true, dng_xy_coordinate(0.31, 0.32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wz_host host;
    const std::unique_ptr<wz_negative> negative = ColorNegative(host);
    negative->SetColorChannels(c.channels);
    if (c.neutral) negative->SetCameraNeutral(dng_vector_3(1, 1, 1));
    if (c.asShot) negative->SetCameraWhiteXY(dng_xy_coordinate(0.31, 0.32));
    const dng_xy_coordinate white = negative->WhiteXY(host);
    EXPECT_NEAR(white.x, c.white.x, 1e-4);
    EXPECT_NEAR(white.y, c.white.y, 1e-4);
    // The first answer is kept, so a chromaticity set afterwards has no effect. Code that sets up
    // a negative must therefore give it its white before anything asks for WhiteXY.
    negative->SetCameraWhiteXY(dng_xy_coordinate(0.4, 0.4));
    EXPECT_EQ(negative->WhiteXY(host), white);
  }
}

TEST(NegativeRender, ColorSpecWhitePointFollowsTheWhiteBalance) {
  dng_temperature_tint custom;
  custom.SetTemperature(3000);
  custom.SetTint(20);
  // The expected result for a request of 90000 and -400: temperature is held to 50000 and tint to
  // -150.
  dng_temperature_tint clamped;
  clamped.SetTemperature(50000);
  clamped.SetTint(-150);
  // Auto expects the as-shot point here. The presets carry a temperature and tint of 0, which must
  // not influence their white.
  const struct {
    int32 mode, temperature, tint;
    dng_xy_coordinate white;
  } cases[] = {
      {wz_wb_as_shot, 0, 0, dng_xy_coordinate(0.31, 0.32)},
      {wz_wb_auto, 0, 0, dng_xy_coordinate(0.31, 0.32)},
      {wz_wb_daylight, 0, 0, dng_xy_coordinate(0.3324, 0.3474)},
      {wz_wb_tungsten, 0, 0, dng_xy_coordinate(0.4476, 0.4074)},
      {wz_wb_flash, 0, 0, dng_xy_coordinate(0.3324, 0.3408)},
      {wz_wb_custom, 3000, 20, custom.ToXY()},
      {wz_wb_custom, 90000, -400, clamped.ToXY()},
  };
  // One negative serves all the cases, so a spec made for one white balance must not leak into the
  // next.
  wz_host host;
  const std::unique_ptr<wz_negative> negative = ColorNegative(host);
  negative->SetCameraWhiteXY(dng_xy_coordinate(0.31, 0.32));
  EXPECT_EQ(negative->ColorKind(), 3u);
  for (const auto& c : cases) {
    wz_adjust_params params;
    params.fWhiteBalance.fMode = c.mode;
    params.fWhiteBalance.fTemperature = c.temperature;
    params.fWhiteBalance.fTint = c.tint;
    const std::unique_ptr<dng_color_spec> spec = negative->MakeColorSpec(host, params);
    EXPECT_NEAR(spec->WhitePointXY().x, c.white.x, 1e-9) << c.mode;
    EXPECT_NEAR(spec->WhitePointXY().y, c.white.y, 1e-9) << c.mode;
  }
  // A profile the negative does not hold falls back on its default one.
  wz_adjust_params other;
  other.fCameraProfile.fName = "not there";
  EXPECT_NE(negative->MakeColorSpec(host, other), nullptr);
}

TEST(NegativeRender, ColorKindDefaultsAndOutputOptions) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  for (const auto& [channels, kind] : {std::pair{1u, 1u}, {3u, 3u}, {4u, 4u}}) {
    negative->SetColorChannels(channels);
    EXPECT_EQ(negative->ColorKind(), kind);
  }

  for (const bool rendered : {false, true}) {
    negative->SetRendered(rendered);
    wz_adjust_params params;
    // An odd value put in first shows that the defaults overwrite what the caller's record held.
    params.fValue[0] = 12345;
    negative->DefaultAdjustParams(params);
    EXPECT_TRUE(params.SameAs(wz_adjust_params(rendered ? wz_defaults_rendered : wz_defaults_raw))) << rendered;
  }

  // Unit code 2 comes out as 1 and 3 as 2, with the number itself unchanged: 118 in unit 3 stays
  // 118. Unit 1, a missing resolution, and a negative or infinite one all fall back to 240 in
  // output unit 1.
  const struct {
    real64 x, y;
    uint32 unit;
    double resolution;
    int32 outputUnit;
  } cases[] = {
      {0, 0, 0, 240, 1},     {300, 300, 2, 300, 1},
      {118, 118, 3, 118, 2}, {300, 300, 1, 240, 1},  // no absolute unit
      {-72, 72, 2, 240, 1},  {std::numeric_limits<real64>::infinity(), 72, 2, 240, 1},
  };
  for (const auto& c : cases) {
    negative->SetSourceResolution(c.x, c.y, c.unit);
    const wz_output_options options = negative->DefaultOutputOptions();
    EXPECT_EQ(options.fResolution, c.resolution) << c.x << " " << c.unit;
    EXPECT_EQ(options.fResolutionUnit, c.outputUnit) << c.x << " " << c.unit;
  }
}

TEST(NegativeRender, EmbeddedPreviewIsHeldAsAuxObjects) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  EXPECT_FALSE(negative->HasAuxObjects());
  dng_digest16 digest;
  // One byte that isn't zero makes this digest differ from an empty one, so the comparison below
  // can't pass on a digest that was never stored.
  digest.data[3] = 7;
  negative->SetEmbeddedPreview(host.MakeImage(dng_int_rect(0, 0, 4, 6), 3, ttByte), host.Allocate(10), 3, 5, digest);
  EXPECT_TRUE(negative->HasAuxObjects());
  EXPECT_EQ(negative->AuxObjectB()->Bounds(), dng_int_rect(0, 0, 4, 6));
  EXPECT_EQ(negative->AuxObjectA()->LogicalSize(), 10u);
  EXPECT_EQ(negative->PreviewPlanes(), 3u);
  EXPECT_EQ(negative->PreviewColorSpaceCode(), 5);
  EXPECT_EQ(negative->PreviewSettingsDigest(), digest);
  // The image is held as object B and the 10-byte block as object A. They are released one at a
  // time because HasAuxObjects must stay true while either is left.
  EXPECT_NE(negative->ReleaseAuxObjectA(), nullptr);
  EXPECT_TRUE(negative->HasAuxObjects());
  EXPECT_NE(negative->ReleaseAuxObjectB(), nullptr);
  EXPECT_FALSE(negative->HasAuxObjects());
}

TEST(NegativeRender, CropSizeFollowsTheCropAndScale) {
  const struct {
    double top, left, bottom, right, angle, scale;
    bool hasCrop;
    int32 rows, cols;
  } cases[] = {
      {0, 0, 1, 1, 0, 1, false, 300, 400},           {0.1, 0.25, 0.6, 0.75, 0, 1, true, 150, 200},
      {0.1, 0.25, 0.6, 0.75, 30, 1, true, 150, 200},  // turned: the sides keep their lengths
      {0.1, 0.25, 0.6, 0.75, 0, 0.5, true, 75, 100}, {0, 0, 1, 1, 0, 0.001, false, 1, 1},  // never below one pixel
      {0.6, 0.25, 0.1, 0.75, 0, 1, true, 300, 400},  // unusable crop: the whole image
      {0, 0, 1, 1, 0, -2, false, 300, 400},          // unusable scale
  };
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // The width comes first here, 400 by 300, while the expected sizes are given as rows, then
  // columns. No image is set: CropSize works from this default size alone.
  negative->SetDefaultCropSize(dng_unsigned_rational(400, 1), dng_unsigned_rational(300, 1));
  for (const auto& c : cases) {
    wz_params params;
    params.fCrop.fTop = c.top, params.fCrop.fLeft = c.left, params.fCrop.fBottom = c.bottom;
    params.fCrop.fRight = c.right, params.fCrop.fAngle = c.angle, params.fCrop.fHasCrop = c.hasCrop;
    params.fOutput.fScale = c.scale;
    // A crop from 0.1 to 0.6 of 300 rows gives 150, and from 0.25 to 0.75 of 400 columns gives
    // 200; a scale of 0.5 then makes 75 x 100. At scale 0.001 the sides would be 0.3 and 0.4, and
    // both are raised to 1.
    EXPECT_EQ(negative->CropSize(params), dng_int_point(c.rows, c.cols)) << c.top << " " << c.angle << " " << c.scale;
  }
}

TEST(NegativeRender, PreparingNeedsAnImageAndSettingsAreFitted) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  try {
    negative->PrepareForRender(host);
    FAIL() << "prepared without an image";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  // Stage 2 alone is enough: preparing builds the missing stage 3 from it, and the constant 5
  // comes through unchanged.
  negative->SetStage2Image(Filled(host, 8, 8, 5));
  negative->PrepareForRender(host);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(FirstSample(*negative->Stage3Image()), 5);

  wz_params params;
  params.fCrop.fHasCrop = true;
  // An angle of 60 makes the crop unusable. The whole crop record then goes back to its defaults,
  // not just the angle, and it is the caller's own params that are changed.
  params.fCrop.fAngle = 60;
  params.fAdjust.fValue[0] = 1 << 30;
  negative->ApplySettingsToImages(host, params);
  EXPECT_EQ(params.fCrop, wz_crop_params());
  // Normalizing a second time must change nothing. Had the huge value in fValue[0] been left
  // alone, this copy would differ from the original.
  wz_adjust_params normalized = params.fAdjust;
  normalized.Normalize();
  EXPECT_TRUE(params.fAdjust.SameAs(normalized));
}

TEST(NegativeRender, BuildersOfOtherUnitsAnswerNoneAndRenderNothing) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetStage3Image(Filled(host, 16, 16, 1));
  const wz_params params;
  // Statistics the negative measures itself (a flat image: one value), and
  // keeps for later requests.
  const std::shared_ptr<const wz_image_stats> stats = negative->ImageStats(host, 0);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->fMin, stats->fMax);
  // The same pointer comes back although another level is asked for, so the statistics are
  // measured once and shared.
  EXPECT_EQ(negative->ImageStats(host, 3), stats);
  EXPECT_EQ(negative->MakeFillLightMask(host, params), nullptr);
  EXPECT_EQ(negative->ClarityImage(host, params), nullptr);
  EXPECT_EQ(negative->OutputClarityImage(host, params), nullptr);
  EXPECT_EQ(negative->MakeGrainImage(host, params.fAdjust), nullptr);
  // Starts empty and must still be empty after the call, which reports through its return value
  // that nothing was made.
  std::shared_ptr<wz_local_correction_object> corrections;
  EXPECT_FALSE(negative->MakeLocalCorrections(host, params, corrections, true, 0));
  EXPECT_EQ(corrections, nullptr);
  EXPECT_EQ(negative->AutoLateralCAWarp(host), nullptr);
  // The second request checks that an answer of none holds when asked again.
  EXPECT_EQ(negative->AutoLateralCAWarp(host), nullptr);
  // Stands last on purpose of order: it shows that none of the requests above made a reduced level
  // as a side effect.
  for (uint32 level = 1; level < kWZPyramidLevels; ++level) EXPECT_FALSE(negative->HasPyramidLevel(level));
}

// A negative whose lateral-CA warp is built by the test: the first build
// fails with the given error (none for 0, std::bad_alloc for -1).
class warp_negative : public wz_negative {
 public:
  explicit warp_negative(dng_host& host, int32 failure) : wz_negative(host), fFailure(failure) {}
  // Counts each call of the builder, failed ones included.
  int fBuilds = 0;

 protected:
  std::unique_ptr<wz_warp_transform> MakeAutoLateralCAWarp(dng_host&) override {
    // The count goes up here whatever the failure is, so the next line sees 1 during the first
    // call. For -1 this line doesn't throw but the next one does; on the second call the count is
    // 2 and both let the build go on.
    if (fBuilds++ == 0 && fFailure > 0) throw dng_exception(fFailure);
    if (fBuilds == 1 && fFailure < 0) throw std::bad_alloc();
    std::vector<real32> h[4], v[4];
    // Each plane gets four values, one for each of the four rectangles below. Plane 1 stays at
    // zero while planes 0 and 2 shift by 0.001, which makes the warp differ between planes, as the
    // test checks. The fourth vector stays empty.
    for (uint32 p = 0; p < 3; ++p) {
      h[p].assign(4, p == 1 ? 0.0f : 0.001f);
      v[p].assign(4, 0.0f);
    }
    return std::make_unique<wz_auto_lateral_ca_warp>(
        1.5, 2, 2, 3,
        std::vector<dng_real_rect>{{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}}, h, v);
  }

 private:
  int32 fFailure;
};

// Only a cancel or a shortage of memory reaches the requester and lets a
// later request build again; any other failure means no warp for good, and
// the render that asked goes on.
TEST(NegativeRender, LateralCAWarpIsBuiltOnceAndHandedOutAsCopies) {
  const struct {
    int32 failure;
    bool reachesRequester;
  } cases[] = {{0, false},
               {dng_error_bad_format, false},
               {dng_error_program, false},
               {dng_error_user_cancel, true},
               {dng_error_memory_full, true},
               {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    wz_host host;
    warp_negative negative(host, c.failure);
    // This request uses up the failing build, so the two below are the retry and a repeat.
    if (c.reachesRequester) {
      EXPECT_ANY_THROW(negative.AutoLateralCAWarp(host));
    }
    const std::unique_ptr<wz_warp_transform> first = negative.AutoLateralCAWarp(host);
    const std::unique_ptr<wz_warp_transform> second = negative.AutoLateralCAWarp(host);
    // The other errors leave both requests without a warp, as the failure is remembered and not
    // tried again.
    const bool warped = c.failure == 0 || c.reachesRequester;
    EXPECT_EQ(first != nullptr, warped);
    EXPECT_EQ(second != nullptr, warped);
    if (first) {
      // Separate objects with equal contents: each requester can own and change its copy without
      // touching the one that is kept.
      EXPECT_NE(first.get(), second.get());
      EXPECT_TRUE(first->IsEqual(*second));
      EXPECT_TRUE(second->IsPlaneDependent());
    }
    // Two builds are the failed one and the retry. One build means that the second request was
    // answered from what was kept, be it a warp or none.
    EXPECT_EQ(negative.fBuilds, c.reachesRequester ? 2 : 1);
  }
}

TEST(NegativeRender, NegativeCacheFormsOfTheNegative) {
  const struct {
    // The stored size is the longer side of the crop after it is held to the image: 100 x 50 gives
    // 100, while 500 x 600 in a 300 x 400 image gives 400.
    uint32 rows, cols, cropRows, cropCols, stored;
  } cases[] = {
      {300, 400, 300, 400, 400},
      {300, 400, 100, 50, 100},
      {300, 400, 500, 600, 400},  // a crop past the image counts within it
  };
  for (const auto& c : cases) {
    wz_host host;
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, int32(c.rows), int32(c.cols)), 1, ttShort));
    negative->SetDefaultCropSize(dng_unsigned_rational(c.cropCols, 1), dng_unsigned_rational(c.cropRows, 1));
    EXPECT_EQ(negative->CacheStoredSize(), c.stored) << c.cropRows << "x" << c.cropCols;
  }

  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetBaselineExposure(0.5);
  negative->SetPrivateData(host.Allocate(3));
  wz_negative_cache_contents empty;
  empty.fPrivateData = host.Allocate(0);
  negative->AdoptCacheContents(std::move(empty));
  EXPECT_TRUE(negative->CameFromNegativeCache());
  EXPECT_EQ(negative->PrivateData()->LogicalSize(), 3u);  // an empty block does not replace it
  // The contents carry no flag for baseline exposure, so the 0.5 set earlier stays.
  EXPECT_EQ(negative->BaselineExposure(), 0.5);
  EXPECT_TRUE(negative->CacheImages().empty());

  wz_negative_cache_contents stored;
  stored.fPrivateData = host.Allocate(7);
  stored.fImages.push_back(host.MakeImage(dng_int_rect(0, 0, 2, 2), 3, ttByte));
  // A null entry is dropped when the contents are adopted, so two entries leave one image.
  stored.fImages.push_back(nullptr);
  // The value below counts only with this flag set; the shadow scale has a flag of its own.
  stored.fHasBaselineExposure = true;
  stored.fBaselineExposure = -1.25;
  stored.fHasShadowScale = true;
  stored.fShadowScale = dng_unsigned_rational(1, 2);
  negative->AdoptCacheContents(std::move(stored));
  EXPECT_EQ(negative->PrivateData()->LogicalSize(), 7u);
  EXPECT_EQ(negative->CacheImages().size(), 1u);
  EXPECT_EQ(negative->BaselineExposure(), -1.25);
  EXPECT_EQ(negative->ShadowScaleR().AsReal64(), 0.5);
}

}  // namespace

// The DiMAGE A2's raw data lose their period-7 row pattern on their way to
// stage 2 (and come out at 16 bits); another camera's, or the A2's with a
// black level the filter cannot take, linearise as they are.
TEST(NegativeRender, NotchFilterForTheDiMAGEA2) {
  // 168 columns hold exactly 24 periods of 7. Over whole periods the constant part of a row sums
  // to zero against the cosine and sine, so the measurement below sees the pattern alone.
  const int32 rows = 32, cols = 14 * 12;
  std::vector<uint16> samples(size_t(rows) * cols);
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c)
      samples[size_t(r) * cols + c] = uint16(std::lround(1500.0 + 10.0 * r + 40.0 * std::cos(2.0 * M_PI * c / 7.0)));
  // How much of the pattern a row of stage 2 keeps, in 16-bit units.
  auto pattern = [&](const char* model, real64 black) {
    wz_host host;
    const std::unique_ptr<wz_negative> n = wz_negative::Make(host);
    n->SetModelName(model);
    n->SetStage1Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 1, ttShort, samples));
    n->SetWhiteLevel(4095);
    n->SetBlackLevel(black);
    // The model name, the stage-1 image and both levels must be in place by now, because this call
    // reads them.
    n->BuildStage2Image(host);
    const std::vector<uint16> out = raw_stages_test::ReadImage<uint16>(*n->Stage2Image());
    // Projects row 16 on a cosine and a sine of period 7. A cosine of amplitude A gives re = 84 A
    // and im = 0 over 168 columns, and 2 x 84 A / 168 returns A. Taking both parts makes the
    // result independent of any shift of the pattern.
    real64 re = 0.0, im = 0.0;
    for (int32 c = 0; c < cols; ++c) {
      re += out[size_t(16) * cols + c] * std::cos(2.0 * M_PI * c / 7.0);
      im += out[size_t(16) * cols + c] * std::sin(2.0 * M_PI * c / 7.0);
    }
    return 2.0 * std::hypot(re, im) / cols;
  };
  // The amplitude of 40 raw units scaled from a white of 4095 to 16 bits, about 640.
  const real64 kept = 40.0 * 65535.0 / 4095.0;
  EXPECT_LT(pattern("Konica Minolta DiMAGE A2", 0.0), 0.1 * kept);
  EXPECT_NEAR(pattern("Konica Minolta DiMAGE A1", 0.0), kept, 0.05 * kept);
  // A black level of 64 narrows the range to 4031, so the amplitude grows to about 650; a lower
  // bound is enough to show that the pattern was kept.
  EXPECT_GT(pattern("Konica Minolta DiMAGE A2", 64.0), 0.9 * kept);
}
