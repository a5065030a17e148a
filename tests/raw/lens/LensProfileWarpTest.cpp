/*
 * Tests the warp built from an image's lens profile and its settings: that it behaves as warps
 * must, when none is made, and how the percentages reach it. BenchNegative supplies an image whose
 * camera and lens fit the installed profile, Settings supplies a Custom choice of that profile,
 * and MakeDiduRavaverWarp combines the two or returns null. The last test asks for the same warp
 * the way a render does.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "tests/raw/lens/LensSettingsPackets.h"
#include "tests/raw/stages/WarpConformance.h"

namespace lens_profile_warp_test {

using raw_lens_test::InstalledProfileTest;

namespace {

// A raw image of the installed profile's camera and lens, as large as the
// warp contract's frame.
std::unique_ptr<wz_negative> BenchNegative(wz_host& host) {
  const dng_int_rect frame = raw_stages_test::kConformanceFrame;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // No pixels are filled in here; the image gives the negative its frame.
  negative->SetStage3Image(host.MakeImage(frame, 1, ttByte));
  // The crop covers the whole frame, so the corner of the crop is also the corner of the image.
  negative->SetDefaultCropSize(dng_unsigned_rational(frame.Width(), 1), dng_unsigned_rational(frame.Height(), 1));
  negative->SetColorChannels(3);
  negative->SetModelName("Canon EOS 5D");
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fMake.Set("Canon");
  exif.fModel.Set("Canon EOS 5D");
  exif.fLensName.Set("EF24-70mm f/2.8L USM");
  exif.fFocalLength = dng_unsigned_rational(50, 1);
  // 80 against the real 50 mm gives the image a crop factor of 1.6.
  exif.fFocalLengthIn35mmFilm = 80;
  return negative;
}

// Uses the Custom setup so that the given amounts apply as they are, with no automatic choice in
// between. Vignetting keeps its default.
wz_adjust_params Settings(int32 enable, int32 distortion, int32 chromatic = 100) {
  wz_adjust_params settings;
  settings.Set(wz_adjust_param_index_of("DiduRavaverEnable"), enable);
  settings.fLensProfile.fSetup = wz_lens_profile_settings::kCustom;
  settings.fLensProfile.fCustom.fId.fName.Set("Bench profile");
  settings.fLensProfile.fCustom.fAmount[0] = distortion;
  settings.fLensProfile.fCustom.fAmount[1] = chromatic;
  return settings;
}

}  // namespace

TEST_F(InstalledProfileTest, LensProfileWarpKeepsTheWarpContract) {
  wz_host host;
  const auto negative = BenchNegative(host);
  const std::unique_ptr<wz_lens_profile_warp> full = MakeDiduRavaverWarp(*negative, Settings(1, 100), false);
  // The same profile at half the distortion, giving the contract check a second warp that differs
  // in amount only.
  const std::unique_ptr<wz_lens_profile_warp> half = MakeDiduRavaverWarp(*negative, Settings(1, 50), false);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(half, nullptr);
  raw_stages_test::ExpectWarpConforms({"lens-profile warp", full.get(), half.get()});
  // The profile's barrel model moves the corner, and the scale fills the crop.
  const dng_point_real64 corner = full->DstToSrc({0.0, 0.0});
  EXPECT_GT(std::fabs(corner.v) + std::fabs(corner.h), 1e-3);
  EXPECT_NE(full->Master()->Scale(), 1.0);
  EXPECT_FALSE(full->MayUncoverBorder());
}

TEST_F(InstalledProfileTest, LensProfileWarpCases) {
  wz_host host;
  const auto negative = BenchNegative(host);
  // No warp while off, or at distortion 0 whatever the CA amount says.
  EXPECT_EQ(MakeDiduRavaverWarp(*negative, Settings(0, 100), false), nullptr);
  EXPECT_EQ(MakeDiduRavaverWarp(*negative, Settings(1, 0, 100), false), nullptr);
  wz_adjust_params unknown = Settings(1, 100);
  // A profile name that is not installed gives no warp; it is not an error.
  unknown.fLensProfile.fCustom.fId.fName.Set("Nowhere");
  EXPECT_EQ(MakeDiduRavaverWarp(*negative, unknown, false), nullptr);

  struct Case {
    int32 percent;
    real64 amount;
  };
  // The amount is the percentage over 100, so 200 gives 2.0. These three values are exact in
  // binary, which is why they are compared without a tolerance.
  for (const Case& c : {Case{200, 2.0}, Case{50, 0.5}, Case{100, 1.0}}) {
    const auto warp = MakeDiduRavaverWarp(*negative, Settings(1, c.percent, 100), false);
    ASSERT_NE(warp, nullptr) << c.percent;
    EXPECT_EQ(warp->DistortionAmount(), c.amount);
    // The chromatic amount is 100, but the profile has no lateral CA model, so one mapping serves
    // all planes.
    EXPECT_FALSE(warp->IsPlaneDependent());
    // The fingerprint ends with the distortion percentage and a 0 for the
    // lateral CA that this profile does not have.
    dng_memory_stream stream(host.Allocator());
    warp->PutFingerprintData(stream);
    // The last 8 bytes are two 32-bit values. At 200 percent they read 200 and then 0, not the 100
    // asked for the chromatic amount.
    stream.SeekForRead(stream.Length() - 8);
    EXPECT_EQ(stream.ReadUInt32(), uint32(c.percent));
    EXPECT_EQ(stream.ReadUInt32(), 0u);
  }

  // The optical centre maps to itself.
  const auto warp = MakeDiduRavaverWarp(*negative, Settings(1, 100), false);
  ASSERT_NE(warp, nullptr);
  // Goes to the destination and back again, so the check holds wherever the centre lands in
  // between.
  const dng_point_real64 centre = warp->SrcToDst({0.5, 0.5});
  EXPECT_NEAR(warp->DstToSrc(centre).v, 0.5, 1e-9);
  EXPECT_NEAR(warp->DstToSrc(centre).h, 0.5, 1e-9);

  // A warp that was never made usable has no point maps.
  const wz_lens_profile_warp empty(*negative);
  EXPECT_THROW(empty.SrcToDst({0.5, 0.5}), dng_exception);
  EXPECT_THROW(empty.DstToSrc({0.5, 0.5}), dng_exception);
  std::vector<float> v = {3.0f}, h = {4.0f};
  // Unlike the point maps this does not throw: the buffer keeps its 3 and the largest scale is 1,
  // as if there were no warp.
  empty.MapBuffer(v.data(), h.data(), 1, 1, 1, -1);
  EXPECT_EQ(v[0], 3.0f);
  EXPECT_EQ(empty.MaxScale(), 1.0);
}

TEST_F(InstalledProfileTest, RendersAskTheManagerForTheLensProfileWarp) {
  wz_host host;
  auto negative = BenchNegative(host);
  wz_params params;
  params.fAdjust = Settings(1, 100);
  const std::unique_ptr<wz_warp_transform> warp = LensProfileWarp(host, *negative, params, false);
  ASSERT_NE(warp, nullptr);
  // The render gets the general warp type, so the cast shows that the lens-profile warp is the one
  // behind it.
  EXPECT_NE(dynamic_cast<const wz_lens_profile_warp*>(warp.get()), nullptr);
  // At distortion 0 this route gives null too, just as the direct call does.
  params.fAdjust = Settings(1, 0);
  EXPECT_EQ(LensProfileWarp(host, *negative, params, false), nullptr);
}

}  // namespace lens_profile_warp_test
