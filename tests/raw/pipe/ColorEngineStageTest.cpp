#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_zelv_context.h"
#include "raw/pipe/wz_zelv_glue.h"
#include "tests/raw/pipe/PipeTestStages.h"
#include "tests/support/ErrorCode.h"

using namespace raw_pipe_test;

namespace {

std::vector<uint8> SpaceProfile(const dng_color_space& space) {
  uint32 size = 0;
  const uint8* data = nullptr;
  space.EmbeddedProfileData(size, data);
  return std::vector<uint8>(data, data + size);
}

class ColorEngineStage : public ::testing::Test {
 protected:
  void SetUp() override { InitializeZelvEngine(); }
  void TearDown() override { TerminateZelvEngine(); }
};

TEST(ColorEngineContext, StartAndStopRepeatHarmlessly) {
  EXPECT_EQ(wz_zelv_context(), nullptr);
  InitializeZelvEngine();
  ZelvGlobals* first = wz_zelv_context();
  ASSERT_NE(first, nullptr);
  InitializeZelvEngine();
  EXPECT_EQ(wz_zelv_context(), first);
  TerminateZelvEngine();
  EXPECT_EQ(wz_zelv_context(), nullptr);
  EXPECT_NO_THROW(TerminateZelvEngine());
  // The glue refuses to work without a context.
  wz_zelv_ref profile;
  EXPECT_THROW(profile.SetProfileForSpace(wz_zelv_rgb), dng_exception);
}

TEST_F(ColorEngineStage, ProfileFilesOnlyByTheirExtension) {
  wz_zelv_ref profile;
  const std::string longPath = "/nonexistent/" + std::string(600, 'x') + ".CDMP";
  for (const char* path : {static_cast<const char*>(nullptr), ".cdm", "profile.icc", "profile.cdmpx",
                           "/nonexistent/profile.CDMP", "/nonexistent/p.CdMp", longPath.c_str()}) {
    EXPECT_FALSE(profile.SetProfileFromFile(path)) << (path ? path : "null");
    EXPECT_EQ(profile.Get(), nullptr);
  }
}

TEST_F(ColorEngineStage, ProfilesByKindAndTheirCheck) {
  for (uint32 kind : {wz_zelv_gray, wz_zelv_rgb, wz_zelv_lab, wz_zelv_cmyk}) {
    wz_zelv_ref profile;
    profile.SetProfile(kind, "no-profile.icc", nullptr, 0);
    EXPECT_NE(profile.Get(), nullptr) << kind;
    EXPECT_GT(profile.CopyProfileData(gDefaultDNGAllocator)->LogicalSize(), 128u) << kind;
  }
  const std::vector<uint8> rgb = SpaceProfile(dng_space_sRGB::Get());
  wz_zelv_ref profile;
  EXPECT_EQ(DngErrorOf([&] { profile.SetProfile(wz_zelv_gray, nullptr, rgb.data(), uint32(rgb.size())); }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([&] { profile.SetProfileForSpace(7); }), dng_error_program);
  const std::vector<uint8> junk(300, 0x5A);
  EXPECT_NE(DngErrorOf([&] { profile.SetProfileFromMemory(junk.data(), uint32(junk.size())); }), 0);
}

TEST_F(ColorEngineStage, DescriptionAndMatching) {
  const std::vector<uint8> srgb = SpaceProfile(dng_space_sRGB::Get());
  EXPECT_FALSE(wz_profile_description(srgb.data(), uint32(srgb.size())).empty());
  const std::vector<uint8> junk(300, 0x5A);
  EXPECT_EQ(wz_profile_description(junk.data(), uint32(junk.size())), "");

  const dng_color_space* candidates[] = {&dng_space_ProPhoto::Get(), &dng_space_fakeRGB::Get(), &dng_space_sRGB::Get()};
  EXPECT_EQ(wz_find_matching_profile(srgb.data(), uint32(srgb.size()), 3, candidates), 2);
  EXPECT_EQ(wz_find_matching_profile(srgb.data(), uint32(srgb.size()), 2, candidates), -1);
  std::vector<uint8> large(10241, 0);
  EXPECT_EQ(wz_find_matching_profile(large.data(), uint32(large.size()), 3, candidates), -1);
}

TEST_F(ColorEngineStage, ShapesOfTheStage) {
  const struct {
    uint32 src, dst;
    bool inPlace, floats;
    uint32 planes;
  } cases[] = {{wz_zelv_rgb, wz_zelv_gray, true, true, 1},
               {wz_zelv_gray, wz_zelv_rgb, false, true, 3},
               {wz_zelv_lab, wz_zelv_rgb, true, false, 3},
               {wz_zelv_cmyk, wz_zelv_rgb, true, false, 3},
               {wz_zelv_rgb, wz_zelv_cmyk, false, false, 4}};
  for (const auto& k : cases) {
    wz_zelv_ref source, destination;
    source.SetProfileForSpace(k.src);
    destination.SetProfileForSpace(k.dst);
    wz_zelv_transform_ref transform;
    transform.Make(source, destination, 1, true, false, false);
    wz_stage_ace stage(k.src, k.dst, 0, 0, transform);
    EXPECT_EQ(transform.Get(), nullptr);
    EXPECT_EQ(stage.fInPlace, k.inPlace);
    EXPECT_EQ(stage.fSupports32, k.floats);
    EXPECT_TRUE(stage.fSupports16);
    EXPECT_EQ(stage.fDstPlanes, k.planes);
  }
}

TEST_F(ColorEngineStage, GreyRoundTripThroughAPipe) {
  // Grey into RGB (a separate buffer of three planes) and back to grey in
  // place, on both tile kinds: neutral values come back.
  const dng_int_rect area(0, 0, 40, 70);
  for (uint32 kind : {wz_buffer_16, wz_buffer_32}) {
    wz_host host;
    wz_pipe pipe;
    SourceStage source(1);
    CaptureStage sink(area, 1);
    pipe.AppendStage(&source, false);
    AppendStage_Zelv(pipe, wz_zelv_gray, nullptr, nullptr, 0, dng_space_sRGB::Get(), 1, true, 0, false);
    AppendStage_Zelv(pipe, wz_zelv_rgb, nullptr, nullptr, 0, dng_space_GrayGamma22::Get(), 1, true, 0, false);
    pipe.AppendStage(&sink, false);
    pipe.PrepareAndRun(host, area, kind);
    int32 worst = 0;
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c)
        worst = std::max(worst, std::abs(int32(sink.At(r, c, 0)) - int32(SyntheticSample(r, c, 0))));
    EXPECT_LT(worst, 400) << kind;
  }
  // A destination space without a profile of its own has no stage.
  wz_pipe pipe;
  EXPECT_EQ(DngErrorOf([&] {
              AppendStage_Zelv(pipe, wz_zelv_rgb, nullptr, nullptr, 0, dng_space_fakeRGB::Get(), 1, true, 0, false);
            }),
            dng_error_program);
  EXPECT_EQ(pipe.StageCount(), 0u);
  std::vector<uint16> samples = {0, 1000, 30000, 65535};
  const std::vector<uint8> gray = SpaceProfile(dng_space_GrayGamma22::Get());
  wz_convert_through_profile_to_gray(gray.data(), uint32(gray.size()), dng_space_GrayGamma22::Get(), samples.data(),
                                     uint32(samples.size()));
  EXPECT_NEAR(samples[2], 30000, 64);
  EXPECT_EQ(samples[3], 65535);
  EXPECT_THROW(
      wz_convert_through_profile_to_gray(gray.data(), uint32(gray.size()), dng_space_sRGB::Get(), samples.data(), 4),
      dng_exception);
}

TEST_F(ColorEngineStage, ProfilesFromChromaticities) {
  const wz_chromaticity white{0.3127, 0.3290}, red{0.64, 0.33}, green{0.30, 0.60}, blue{0.15, 0.06};
  const std::unique_ptr<dng_memory_block> data = MakeRGBProfileData(white, red, green, blue, 2.2, gDefaultDNGAllocator);
  ASSERT_NE(data, nullptr);
  wz_zelv_ref profile;
  EXPECT_NO_THROW(profile.SetProfile(wz_zelv_rgb, nullptr, data->Buffer(), uint32(data->LogicalSize())));
  // Three primaries on one line make no profile.
  EXPECT_EQ(MakeRGBProfileData(white, red, red, blue, 2.2, gDefaultDNGAllocator), nullptr);
}

}  // namespace
