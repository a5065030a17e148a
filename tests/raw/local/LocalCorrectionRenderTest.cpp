// Painted corrections and the roll-over display through whole renders of a
// negative: the settings' lists reach the render's local stages through the
// negative's channel store, whatever mode the user's tuning file gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using raw_local_test::FloatPlanes;
using raw_local_test::Paint;

constexpr int32 kRows = 120, kCols = 180;
constexpr uint32 kExposure2012 = 8;

std::unique_ptr<wz_negative> GreyNegative(wz_host& host) {
  dng_vector neutral(3);
  for (uint32 i = 0; i < 3; ++i) neutral[i] = 1.0;
  auto n = raw_stages_test::Camera(host, neutral);
  std::vector<uint16> samples(size_t(kRows) * kCols * 3, uint16(0.18 * 65535));
  n->SetStage3Image(
      raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, std::move(samples)));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(kCols), 1), dng_unsigned_rational(uint32(kRows), 1));
  return n;
}

// One brush correction raising the exposure by a stop over a disc right of
// the middle, and a gradient correction that does nothing.
wz_params BrushSettings() {
  wz_local_correction_lists lists;
  wz_local_correction_record brush;
  brush.SetValue(kExposure2012, 1.0f);
  brush.AddMask(Paint({{0.5, 0.6, 0.15f, 1.0f, 0.5f}}));
  lists.ListByKind(0).push_back(brush);
  wz_local_correction_record idle;
  idle.AddMask(raw_local_test::Gradient(0.0, 0.0, 1.0, 1.0));
  lists.ListByKind(1).push_back(idle);
  wz_params settings;
  settings.fAdjust.SetLocalCorrectionLists(lists);
  return settings;
}

struct Rendered {
  std::vector<uint8> samples;
  uint8 At(int32 r, int32 c, uint32 p) const { return samples[(size_t(p) * kRows + r) * kCols + c]; }
};

// Each render on a negative of its own, so that each makes its channel store
// in the mode the tuning file gives at that moment.
Rendered Render(const wz_params& settings) {
  wz_host host;
  const std::unique_ptr<wz_negative> n = GreyNegative(host);
  return {raw_stages_test::ReadImage<uint8>(*wz_render_to_new_image_of_size(host, *n, settings, {kRows, kCols}, 0))};
}

// The brush's mask over the level, rendered straight from the lists.
FloatPlanes BrushMask(const wz_params& settings) {
  wz_host host;
  const std::unique_ptr<wz_negative> n = GreyNegative(host);
  const wz_local_render_context context(*n, &settings, nullptr, 0);
  FloatPlanes mask(dng_int_rect(0, 0, kRows, kCols), 1);
  dng_memory_allocator allocator;
  EXPECT_TRUE(RenderChannel(kExposure2012, mask.buffer.fArea, mask.buffer, context,
                            settings.fAdjust.LocalCorrectionLists(), nullptr, allocator));
  return mask;
}

// No mask within four pixels: the detail stages spread a change that far.
bool FarFromTheMask(const FloatPlanes& mask, int32 r, int32 c) {
  for (int32 y = std::max(r - 4, 0); y <= std::min(r + 4, kRows - 1); ++y)
    for (int32 x = std::max(c - 4, 0); x <= std::min(c + 4, kCols - 1); ++x)
      if (mask.At(y, x) != 0.0f) return false;
  return true;
}

class LocalCorrectionRender : public ::testing::Test {
 protected:
  void SetUp() override { wz_file_system_initialize(); }
  void TearDown() override { wz_file_system_terminate(); }
  void Tuning(const std::string& text) {
    const std::filesystem::path folder = temp.Path() / "Kestrin/Kelbo/Brenvar";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "local_corrections_cache_params.txt", std::ios::binary) << text;
  }
  kestrin_test::TempFolder temp{"kestrin-local-render"};
  kestrin::test::ScopedEnv data{"XDG_DATA_HOME", temp.Path().string()};
};

TEST_F(LocalCorrectionRender, ABrushChangesThePixelsUnderItsMaskAndOnlyThere) {
  const wz_params settings = BrushSettings();
  const FloatPlanes mask = BrushMask(settings);
  const Rendered plain = Render(wz_params());
  const Rendered brushed = Render(settings);
  int32 under = 0, changedUnder = 0, changedElsewhere = 0;
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      bool brighter = true, same = true;
      for (uint32 p = 0; p < 3; ++p) {
        brighter = brighter && brushed.At(r, c, p) > plain.At(r, c, p) + 20;
        same = same && brushed.At(r, c, p) == plain.At(r, c, p);
      }
      const float m = mask.At(r, c);
      if (m > 0.9f) {
        ++under;
        changedUnder += brighter;
      }
      if (FarFromTheMask(mask, r, c)) changedElsewhere += !same;
    }
  EXPECT_GT(under, 200);
  EXPECT_EQ(changedUnder, under);
  EXPECT_EQ(changedElsewhere, 0);

  // Every mode of the channel store renders what direct rendering does.
  for (const char* mode : {"direct", "channel", "tree 30000000"}) {
    Tuning(mode);
    const Rendered again = Render(settings);
    int32 worst = 0;
    for (size_t i = 0; i < again.samples.size(); ++i)
      worst = std::max(worst, std::abs(int32(again.samples[i]) - int32(brushed.samples[i])));
    EXPECT_LE(worst, 1) << mode;
  }
}

// Selected, the brush leaves the channels and shows as the display's colour
// where its mask is; the rest of the picture is as without the brush.
TEST_F(LocalCorrectionRender, TheSelectedCorrectionShowsAsTheRolloverOverlay) {
  wz_params settings = BrushSettings();
  const FloatPlanes mask = BrushMask(settings);
  settings.fAdjust.SetLocalSelection({1, 0, 0});
  settings.fAdjust.fRollover.fColor[0] = 1.0f;
  settings.fAdjust.fRollover.fColor[1] = settings.fAdjust.fRollover.fColor[2] = 0.0f;
  settings.fAdjust.fRollover.fOpacity = 1.0f;
  settings.fAdjust.fRollover.fMix = 1.0f;
  const Rendered plain = Render(wz_params());
  for (const char* mode : {"direct", "tree"}) {
    Tuning(mode);
    const Rendered shown = Render(settings);
    int32 under = 0, red = 0, changedElsewhere = 0;
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const float m = mask.At(r, c);
        if (m > 0.99f) {
          ++under;
          red += shown.At(r, c, 0) > 200 && shown.At(r, c, 1) < 60 && shown.At(r, c, 2) < 60;
        }
        if (FarFromTheMask(mask, r, c))
          for (uint32 p = 0; p < 3; ++p) changedElsewhere += shown.At(r, c, p) != plain.At(r, c, p);
      }
    EXPECT_GT(under, 50) << mode;
    EXPECT_EQ(red, under) << mode;
    EXPECT_EQ(changedElsewhere, 0) << mode;
  }

  // A selection past the end of its list shows nothing and leaves the brush
  // in the render.
  settings.fAdjust.SetLocalSelection({1, 0, 1});
  const Rendered past = Render(settings);
  wz_params unselected = BrushSettings();
  EXPECT_EQ(past.samples, Render(unselected).samples);
}

// Red left of column 100, blue from there on.
std::unique_ptr<wz_negative> TwoColourNegative(wz_host& host) {
  dng_vector neutral(3);
  for (uint32 i = 0; i < 3; ++i) neutral[i] = 1.0;
  auto n = raw_stages_test::Camera(host, neutral);
  std::vector<uint16> samples(size_t(kRows) * kCols * 3);
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const bool red = c < 100;
        const double v = (p == 0) == red && (p == 2) != red ? 0.12 : 0.02;
        samples[(size_t(p) * kRows + r) * kCols + c] = uint16(v * 65535);
      }
  n->SetStage3Image(
      raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, std::move(samples)));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(kCols), 1), dng_unsigned_rational(uint32(kRows), 1));
  return n;
}

// A dab limited to the colour at its centre brightens the red it is put on
// and leaves the blue it also covers as it was; without the limit the blue
// under it brightens too.
TEST_F(LocalCorrectionRender, ARangeLimitedDabActsOnlyOnTheColourAtItsCentre) {
  wz_stage_result_cache_start(0);
  const auto render = [](const wz_params& s) {
    wz_host host;
    const std::unique_ptr<wz_negative> n = TwoColourNegative(host);
    return Rendered{raw_stages_test::ReadImage<uint8>(*wz_render_to_new_image_of_size(host, *n, s, {kRows, kCols}, 0))};
  };
  const Rendered plain = render(wz_params());
  for (const bool range : {false, true}) {
    wz_local_correction_lists lists;
    wz_local_correction_record brush;
    brush.SetValue(kExposure2012, 1.0f);
    // 36 pixels wide, centred 18 pixels left of the edge: a fifth of it blue.
    brush.AddMask(Paint({{0.5, 82.0 / kCols, 0.2f, 1.0f, 0.5f, range}}));
    lists.ListByKind(0).push_back(brush);
    wz_params settings;
    settings.fAdjust.SetLocalCorrectionLists(lists);
    const Rendered brushed = render(settings);
    int32 red = 0, redBrighter = 0, blue = 0, blueChanged = 0;
    for (int32 r = 50; r < 70; ++r)
      for (int32 c = 66; c < 112; ++c) {
        if (c >= 96 && c < 105) continue;  // the edge, which detail stages blend
        int32 sum = 0, most = 0;
        for (uint32 p = 0; p < 3; ++p) {
          const int32 d = int32(brushed.At(r, c, p)) - int32(plain.At(r, c, p));
          sum += d;
          most = std::max(most, std::abs(d));
        }
        if (c < 100) {
          ++red;
          redBrighter += sum > 10;
        } else {
          ++blue;
          blueChanged += most > 2;
        }
      }
    EXPECT_EQ(redBrighter, red) << range;
    if (range)
      EXPECT_EQ(blueChanged, 0);
    else
      EXPECT_GT(blueChanged, blue / 2);
  }
  wz_stage_result_cache_stop();
}

}  // namespace
