#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/stages/wz_auto_white.h"
#include "raw/stages/wz_white_balance.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace auto_white_test {

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 300, 257);

// Pixel i of plane p: a varied colour, every tenth pixel clipped in one plane.
std::vector<uint16> Scene(uint32 planes) {
  std::vector<uint16> v(size_t(kArea.Width()) * kArea.Height() * planes);
  const size_t n = size_t(kArea.Width()) * kArea.Height();
  for (size_t i = 0; i < n; ++i)
    for (uint32 p = 0; p < planes; ++p) v[p * n + i] = uint16((i * (7 + 3 * p) + 1000 * p) % 60000);
  for (size_t i = 0; i < n; i += 10) v[(i % planes) * n + i] = 64511;
  return v;
}

uint64 Sums(const std::vector<uint16>& v, uint32 planes, uint32 plane) {
  const size_t n = v.size() / planes;
  uint64 sum = 0;
  for (size_t i = 0; i < n; ++i) {
    bool clipped = false;
    for (uint32 p = 0; p < planes; ++p) clipped |= v[p * n + i] >= kWZAutoWhiteClip;
    if (!clipped) sum += v[plane * n + i];
  }
  return sum;
}

}  // namespace

// The sums leave out every pixel with a clipped sample, and are the same on
// one and on eight threads.
TEST(AutoWhite, SumsOfUnclippedPixels) {
  for (const uint32 planes : {3u, 4u}) {
    const std::vector<uint16> scene = Scene(planes);
    const auto image = MakeImage(kArea, planes, ttShort, scene);
    for (const uint32 threads : {1u, 8u}) {
      ThreadLimit limit(threads);
      wz_stage_AutoWhite stage(planes, false);
      wz_host host;
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *image);
      pipe.AppendStage(&stage, false);
      pipe.SetFixedTileSize(64);
      pipe.PrepareAndRun(host, kArea, wz_buffer_16);
      for (uint32 p = 0; p < planes; ++p)
        EXPECT_EQ(stage.Sum(p), Sums(scene, planes, p)) << planes << " planes, " << threads << " threads";
    }
  }
}

// Weighted sums count neutral pixels by their level squared and leave out
// saturated primaries.
TEST(AutoWhite, WeightedSumsFavourNeutrals) {
  const dng_int_rect two(0, 0, 1, 2);
  const auto image = MakeImage(two, 3, ttShort, std::vector<uint16>{32768, 60000, 32768, 0, 32768, 0});
  wz_stage_AutoWhite stage(3, true);
  wz_host host;
  wz_pipe pipe;
  AppendStage_GetImage(pipe, *image);
  pipe.AppendStage(&stage, false);
  pipe.PrepareAndRun(host, two, wz_buffer_16);
  for (uint32 p = 0; p < 3; ++p) EXPECT_EQ(stage.Sum(p), 16384ull * 32768ull) << p;
}

// The white moves 20 mired toward blue and stays in the range of real light;
// whites at and beyond 50000 K stay blue instead of wrapping to the warm end.
TEST(AutoWhite, AdjustedWhite) {
  const auto expect = [](const dng_xy_coordinate& xy, real64 temperature, real64 tint) {
    const dng_temperature_tint tt(xy);
    EXPECT_NEAR(tt.Temperature(), temperature, 1.0);
    EXPECT_NEAR(tt.Tint(), tint, 0.5);
  };
  expect(wz_auto_white_adjust(9000, -5, false, false), 7500, 0);
  expect(wz_auto_white_adjust(50000, 10, false, false), 7500, 10);
  expect(wz_auto_white_adjust(80000, 10, false, false), 7500, 10);
  expect(wz_auto_white_adjust(2000, 40, false, false), 2850, 30);
  expect(wz_auto_white_adjust(5000, 10, false, false), 5550, 10);  // 180 mired
  expect(wz_auto_white_adjust(80000, 10, false, true), wz_incremental_to_temperature(50), 10);
  // Weighted: 4 mired, and the tint pulled toward its centre.
  const real64 h = 20 - 9.562965;
  expect(wz_auto_white_adjust(5000, 20, true, false), 5100, h / (1 + 0.0958127 * h) + 9.562965);
}

// A grey camera under a grey scene gives the adjusted D50 white; clipped,
// grey and imageless negatives do not fault.
TEST(AutoWhite, FromANegative) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  EXPECT_EQ(DngErrorOf([&] { ComputeAutoWhite(host, *n, dng_camera_profile_id(), false); }), dng_error_program);
  const size_t count = size_t(kArea.Width()) * kArea.Height();
  n->SetStage3Image(MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * count, 20000)));
  n->SetDefaultCropSize(dng_unsigned_rational(kArea.Width(), 1), dng_unsigned_rational(kArea.Height(), 1));
  const dng_temperature_tint d50(dng_xy_coordinate_D50());
  const dng_xy_coordinate expected = wz_auto_white_adjust(d50.Temperature(), d50.Tint(), false, false);
  for (const bool preview : {false, true}) {
    const dng_xy_coordinate white = ComputeAutoWhite(host, *n, dng_camera_profile_id(), preview);
    EXPECT_NEAR(white.x, expected.x, 1e-4) << preview;
    EXPECT_NEAR(white.y, expected.y, 1e-4) << preview;
  }
  n->SetStage3Image(MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * count, 65535)));
  EXPECT_EQ(ComputeAutoWhite(host, *n, dng_camera_profile_id(), false), dng_xy_coordinate_D50());
  n->SetStage3Image(MakeImage(kArea, 1, ttShort, std::vector<uint16>(count, 100)));
  EXPECT_EQ(ComputeAutoWhite(host, *n, dng_camera_profile_id(), false), dng_xy_coordinate_D50());
}

// Whites from neutrals land where the settings of the source can hold them:
// absolute temperatures on a slider step for raw sources, incremental values
// for rendered ones.
TEST(AutoWhite, ColourSpecQuantisesWhites) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  const dng_vector_3 neutral(0.62, 1.0, 0.83);
  const dng_xy_coordinate exact = dng_color_spec(*n, &n->CameraProfileByIndex(0)).NeutralToWhitePointXY(neutral);
  for (const bool rendered : {false, true}) {
    n->SetRendered(rendered);
    const wz_color_spec spec(*n, &n->CameraProfileByIndex(0));
    const dng_xy_coordinate white = spec.NeutralToWhiteXY(neutral);
    EXPECT_EQ(white, wz_quantize_white_xy(exact, rendered)) << rendered;
    int32 t = 0, tint = 0;
    wz_white_xy_to_settings(white, rendered, t, tint);
    if (!rendered) {
      EXPECT_EQ(t % 50, 0) << t;
    }
  }
}

}  // namespace auto_white_test
