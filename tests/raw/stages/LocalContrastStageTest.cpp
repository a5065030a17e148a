#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_sharpen_setup.h"
#include "raw/stages/wz_stage_local_contrast.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// A render area away from the origin, and the small clarity image of a
// quarter of its size that covers it.
const dng_int_rect kArea(8, 16, 48, 96);
const dng_int_rect kSmall(0, 0, 10, 20);

// Clarity image samples: a ramp across its columns, or one value.
std::unique_ptr<dng_image> ClarityImage(uint32 planes, uint16 base, int32 step) {
  std::vector<uint16> s;
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = 0; r < kSmall.b; ++r)
      for (int32 c = 0; c < kSmall.r; ++c) s.push_back(uint16(base + step * c));
  return MakeImage(kSmall, planes, ttShort, s);
}

std::vector<uint16> Apply(const dng_image& src, real64 amount, bool threePlanes, std::unique_ptr<dng_image> clarity,
                          uint32 tile = 32, uint32 threads = 0) {
  ThreadLimit limit(threads);
  return ReadImage<uint16>(*RunPipe(
      src, 3, wz_buffer_16,
      [&](dng_host& host, wz_pipe& pipe) {
        pipe.AppendStage(new wz_stage_local_contrast(host, amount, std::move(clarity), kArea, threePlanes), true);
      },
      tile));
}

std::vector<uint16> Edge() {
  std::vector<uint16> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = kArea.t; r < kArea.b; ++r)
      for (int32 c = kArea.l; c < kArea.r; ++c) s.push_back(uint16((c < 56 ? 12000 : 40000) + 3000 * p));
  return s;
}

}  // namespace

TEST(LocalContrastStage, AppendsOnlyWhenTheAmountApplies) {
  const struct {
    real64 amount;
    bool legacy;
    dng_int_rect covered;
    uint32 stages;  // localized, output
  } cases[] = {
      {0.0, false, kArea, 0},    {0.3, false, kArea, 0}, {-0.3, false, kArea, 1},
      {0.3, true, kArea, 1},     {0.0, true, kArea, 0},  {-0.3, false, dng_int_rect(8, 16, 8, 96), 0},
      {0.3, true, dng_int_rect(), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.amount << " " << k.legacy << " " << k.covered.Height());
    wz_host host;
    wz_pipe localized, output;
    EXPECT_EQ(AppendStage_LocalizedDetail(host, localized, k.amount, k.legacy, ClarityImage(1, 30000, 0), k.covered),
              k.stages == 1);
    EXPECT_EQ(localized.StageCount(), k.stages);
    // Output clarity applies at any amount but 0, as encoding, stage, decoding.
    const bool out = k.amount != 0.0 && !k.covered.IsEmpty();
    EXPECT_EQ(AppendStage_LocalContrast(host, output, k.amount, ClarityImage(3, 30000, 0), k.covered), out);
    ASSERT_EQ(output.StageCount(), out ? 3u : 0u);
    if (out) {
      EXPECT_NE(dynamic_cast<wz_stage_1d_table*>(output.Stage(0)), nullptr);
      EXPECT_NE(dynamic_cast<wz_stage_local_contrast*>(output.Stage(1)), nullptr);
      EXPECT_NE(dynamic_cast<wz_stage_1d_table*>(output.Stage(2)), nullptr);
    }
  }
}

TEST(LocalContrastStage, ThreePlanesMoveAwayFromTheEnlargedBlur) {
  // A flat render and a clarity ramp of 1000 codes per small pixel: the
  // enlarged blur at a render column is the ramp at that column's centre
  // scaled down by 4 (the cubic keeps ramps), so every sample is known.
  const auto src = MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * 40 * 80, 30000));
  for (const real64 amount : {0.6, -0.8}) {
    const std::vector<uint16> d = Apply(*src, amount, true, ClarityImage(3, 20000, 1000));
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < 40; ++r)
        for (int32 c = 8; c < 72; ++c) {
          const real64 b = 20000 + 1000 * ((c + 0.5) * 0.25 - 0.5);
          const real64 expected = 30000 + amount * 0.5 * (30000 - b);
          ASSERT_NEAR(d[(size_t(p) * 40 + r) * 80 + c], expected, 2.0) << amount << " " << r << " " << c;
        }
  }
}

TEST(LocalContrastStage, LuminanceClarityKeepsBlackAndFollowsTheSign) {
  const auto edge = MakeImage(kArea, 3, ttShort, Edge());
  const auto black = MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * 40 * 80, 0));
  // A blur halfway between the two sides of the edge.
  for (const real64 amount : {1.0, -1.0, 0.4}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(Apply(*black, amount, false, ClarityImage(1, 26000, 0)), std::vector<uint16>(3 * 40 * 80, 0));
    const std::vector<uint16> d = Apply(*edge, amount, false, ClarityImage(1, 26000, 0));
    const std::vector<uint16> s = Edge();
    for (size_t i = 0; i < d.size(); ++i) {
      const bool dark = (i % 80) < 40;
      // Positive amounts push each side away from the blur, negative pull.
      if ((amount > 0) == dark) {
        ASSERT_LT(d[i], s[i]) << i;
      } else {
        ASSERT_GT(d[i], s[i]) << i;
      }
    }
  }
  // Tiles and threads do not change the result.
  const std::vector<uint16> one = Apply(*edge, 0.7, false, ClarityImage(1, 20000, 800), 32, 1);
  EXPECT_EQ(Apply(*edge, 0.7, false, ClarityImage(1, 20000, 800), 512, 8), one);
}

TEST(LocalContrastStage, LuminancePlaneForTheClarityImage) {
  const dng_int_rect area(0, 0, 2, 2);
  const auto src = MakeImage(area, 3, ttShort, std::vector<uint16>{0, 100, 65535, 7, 0, 200, 65535, 9, 0, 300, 0, 11});
  const auto d = RunPipe(*src, 1, wz_buffer_16, [](dng_host&, wz_pipe& pipe) { AppendStage_LocalContrastY(pipe); });
  // (R + 2 G + B + 2) / 4 on the values.
  EXPECT_EQ(ReadImage<uint16>(*d), (std::vector<uint16>{0, 200, 49151, 9}));
}
