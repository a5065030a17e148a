#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_fill_light.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

wz_params FillLight(int32 amount) {
  wz_params p;
  p.fAdjust.Set(wz_adjust_param_index_of("FillLight"), amount);
  return p;
}

// A mask rising left to right, and pixels of varied colour with a black
// column.
std::shared_ptr<const dng_image> Mask(const dng_int_rect& area) {
  std::vector<uint16> m(size_t(area.Width()) * area.Height());
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i % area.Width()) * 65535 / (area.Width() - 1));
  return MakeImage(area, 1, ttShort, m);
}

std::vector<uint16> Pixels(const dng_int_rect& area) {
  const size_t n = size_t(area.Width()) * area.Height();
  std::vector<uint16> s(3 * n);
  for (size_t i = 0; i < 3 * n; ++i) s[i] = (i % area.Width()) == 3 ? 0 : uint16(2000 + (i * 7919) % 40000);
  return s;
}

}  // namespace

// The 16-bit stage gives each pixel the gain of its mask value: black stays
// black, a full mask leaves the pixel, a dark mask lifts it; tiles and
// threads change nothing, and the float stage agrees within rounding.
TEST(FillLightStage, GainFollowsMask) {
  const dng_int_rect area(0, 0, 37, 53);
  auto mask = Mask(area);
  auto image = MakeImage(area, 3, ttShort, Pixels(area));
  const std::vector<uint16> in = ReadImage<uint16>(*image);
  auto run = [&](uint32 tile, uint32 threads) {
    ThreadLimit limit(threads);
    return ReadImage<uint16>(*RunPipe(
        *image, 3, 1,
        [&](dng_host& host, wz_pipe& pipe) {
          ASSERT_TRUE(AppendStage_FillLight(host, pipe, FillLight(100), 0.0, 0.0, mask));
        },
        tile));
  };
  const std::vector<uint16> out = run(512, 1);
  const size_t n = in.size() / 3, w = area.Width();
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t col = i % w;
    if (in[i] == 0) {
      ASSERT_EQ(out[i], 0) << i;
    } else if (col == w - 1) {
      ASSERT_NEAR(out[i], in[i], 1) << i;
    } else if (col == 0) {
      ASSERT_GT(out[i], in[i]) << i;
    }
  }
  for (uint32 tile : {16u, 32u})
    for (uint32 threads : {1u, 8u}) EXPECT_EQ(run(tile, threads), out) << tile << " " << threads;

  const wz_fill_light_function gain(1.0, 0.0, 0.0);
  std::vector<real32> floats(in.size());
  for (size_t i = 0; i < in.size(); ++i) floats[i] = in[i] / 65535.0f;
  auto floatImage = MakeImage(area, 3, ttFloat, floats);
  const std::vector<real32> f = ReadImage<real32>(*RunPipe(*floatImage, 3, 2, [&](dng_host&, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_fill_light_32(mask, gain), true);
  }));
  // The 16-bit gains are held in steps of 2^-shift.
  const real32 step = std::ldexp(1.0f, -int32(MakeFillLightGains16(gain).fShift));
  for (size_t i = 0; i < n * 3; ++i) ASSERT_NEAR(f[i] * 65535.0f, out[i], 2.0f + out[i] * step) << i;
}

TEST(FillLightStage, NoStageWithoutFillLightAndBadMasksRefused) {
  wz_host host;
  const dng_int_rect area(0, 0, 8, 8);
  {
    wz_pipe pipe;
    EXPECT_FALSE(AppendStage_FillLight(host, pipe, FillLight(0), 0.0, 0.0, Mask(area)));
  }
  std::shared_ptr<const dng_image> twoPlanes = MakeImage(area, 2, ttShort, std::vector<uint16>(128, 0));
  wz_pipe pipe;
  EXPECT_EQ(DngErrorOf([&] { AppendStage_FillLight(host, pipe, FillLight(50), 0.0, 0.0, twoPlanes); }),
            dng_error_bad_format);
  // A mask that misses the render is refused; one that covers only part of
  // it (the pipe's margins around a render reach beyond the level) has its
  // edges repeated.
  auto image = MakeImage(dng_int_rect(0, 0, 16, 16), 3, ttShort, std::vector<uint16>(768, 100));
  EXPECT_EQ(DngErrorOf([&] {
              RunPipe(*image, 3, 1, [&](dng_host& h, wz_pipe& p) {
                AppendStage_FillLight(h, p, FillLight(50), 0.0, 0.0, Mask(dng_int_rect(100, 100, 108, 108)));
              });
            }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([&] {
              RunPipe(*image, 3, 1, [&](dng_host& h, wz_pipe& p) {
                AppendStage_FillLight(h, p, FillLight(50), 0.0, 0.0, Mask(area));
              });
            }),
            0);
}
