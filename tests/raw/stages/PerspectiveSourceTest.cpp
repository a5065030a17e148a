#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"
#include "raw/stages/wz_stage_warp.h"
#include "raw/stages/wz_warp_transform.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace perspective_source_test {

using namespace raw_stages_test;

namespace {

constexpr int32 kRows = 120, kCols = 160;

// A three-channel negative of a soft checkerboard.
std::unique_ptr<wz_negative> ChartNegative(wz_host& host) {
  auto n = Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  std::vector<uint16> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c)
        s.push_back(uint16(
            std::lround((0.5 + 0.3 * std::tanh(3.0 * std::sin(0.2 * r) * std::sin(0.17 * c)) + 0.05 * p) * 65535.0)));
  n->SetStage3Image(MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, s));
  n->SetDefaultCropSize(dng_unsigned_rational(kCols, 1), dng_unsigned_rational(kRows, 1));
  return n;
}

wz_params Corrected(int32 vertical, int32 rotate = 0) {
  wz_params s;
  s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), vertical);
  s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), rotate);
  return s;
}

bool IsZero(const dng_digest16& d) { return !d.IsValid(); }

template <class T>
const T* StageOf(const wz_pipe& pipe) {
  for (uint32 i = 0; i < pipe.StageCount(); ++i)
    if (auto* s = dynamic_cast<const T*>(pipe.Stage(i))) return s;
  return nullptr;
}

// The source pipe's pixels over its area, on the given number of threads.
std::vector<uint16> RunSource(dng_host& host, std::unique_ptr<wz_pipe> pipe, const dng_int_rect& area,
                              uint32 threads = 0) {
  wz_image out(area, 3, ttShort, gDefaultDNGAllocator);
  pipe->AppendStage(new wz_stage_put_image(&out, false), true);
  if (threads) pipe->SetThreadLimit(threads);
  pipe->SetFixedTileSize(48);
  pipe->PrepareAndRun(host, area, wz_buffer_16);
  return ReadImage<uint16>(out);
}

// The whole level warped through the same transform, without any cache.
std::vector<uint16> Warped(dng_host& host, wz_negative& n, const wz_params& s, bool geometryOnly) {
  std::unique_ptr<wz_warp_transform> t = MakeWarpTransform(host, n, s, geometryOnly);
  return ReadImage<uint16>(*WarpImage(*t, host, *n.PyramidImage(0), n.CropAreaForLevel(0), true, geometryOnly));
}

}  // namespace

// Neutral settings read the level as it is: one get-image stage, no cache
// stage and a zero key, so the renders that feed a calibration are as they
// always were.
TEST(PerspectiveSource, NeutralSettingsAddNoStage) {
  wz_host host;
  auto n = ChartNegative(host);
  for (uint8 allow : {uint8(1), uint8(0)}) {
    wz_params s;
    s.fAllowCaching = allow;
    dng_digest16 key;
    key.data[0] = 1;
    dng_int_rect area;
    std::unique_ptr<wz_pipe> pipe = BuildPerspectiveSource(host, *n, s, 0, &key, area);
    ASSERT_EQ(pipe->StageCount(), 1u);
    EXPECT_NE(StageOf<wz_stage_get_image>(*pipe), nullptr);
    EXPECT_TRUE(IsZero(key));
    EXPECT_EQ(area, dng_int_rect(0, 0, kRows, kCols));
  }
  const wz_perspective_image image = MakePerspectiveImage(host, *n, wz_params(), 0);
  EXPECT_EQ(image.fImage, n->PyramidImage(0));
  EXPECT_EQ(image.fOwned, nullptr);
  EXPECT_TRUE(IsZero(image.fKey));
}

// A correction warps the level inside one cache stage whose key follows
// the settings, the level and the raw data alone; with caching disallowed
// (or bypassed) there is no cache stage, yet the key asked for is the same.
// Cached or not, the pixels are those of the level warped whole.
TEST(PerspectiveSource, CorrectionIsCachedUnderItsKey) {
  wz_stage_result_cache_start(0);
  wz_host host;
  auto n = ChartNegative(host);
  const wz_params s = Corrected(25, 30);
  dng_digest16 key, again, other, level1, uncachedKey, bypassKey;
  dng_int_rect area, area2;
  std::unique_ptr<wz_pipe> cached = BuildPerspectiveSource(host, *n, s, 0, &key, area);
  ASSERT_EQ(cached->StageCount(), 1u);
  const auto* stage = StageOf<wz_render_perspective_cache_stage>(*cached);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->CacheKey(), key);
  EXPECT_FALSE(IsZero(key));
  EXPECT_EQ(area, dng_int_rect(0, 0, kRows, kCols));
  BuildPerspectiveSource(host, *n, Corrected(25, 30), 0, &again, area2);
  EXPECT_EQ(again, key);
  BuildPerspectiveSource(host, *n, Corrected(26, 30), 0, &other, area2);
  EXPECT_NE(other, key);
  BuildPerspectiveSource(host, *n, s, 1, &level1, area2);
  EXPECT_NE(level1, key);
  EXPECT_EQ(area2, n->GetPyramidLevelBounds(1));

  wz_params uncached = s, bypass = s;
  uncached.fAllowCaching = 0;
  bypass.fBypass = 1;
  std::unique_ptr<wz_pipe> plain = BuildPerspectiveSource(host, *n, uncached, 0, &uncachedKey, area2);
  EXPECT_EQ(StageOf<wz_render_perspective_cache_stage>(*plain), nullptr);
  EXPECT_NE(StageOf<wz_stage_warp>(*plain), nullptr);
  EXPECT_EQ(uncachedKey, key);
  EXPECT_EQ(StageOf<wz_render_perspective_cache_stage>(*BuildPerspectiveSource(host, *n, bypass, 0, &bypassKey, area2)),
            nullptr);
  EXPECT_EQ(bypassKey, key);

  const std::vector<uint16> whole = Warped(host, *n, s, false);
  wz_stage_result_cache& results = *wz_stage_result_cache_get();
  EXPECT_EQ(RunSource(host, std::move(cached), area, 8), whole);
  const uint32 computed = results.Total();
  EXPECT_GT(computed, 0u);
  // A second source of equal settings finds every cell computed.
  EXPECT_EQ(RunSource(host, BuildPerspectiveSource(host, *n, s, 0, nullptr, area2), area, 1), whole);
  EXPECT_EQ(results.Total(), computed);
  EXPECT_EQ(RunSource(host, std::move(plain), area, 1), whole);
  wz_stage_result_cache_stop();
}

// The warped image for local adjustments moves the picture only, shares its
// cells through the cache while one runs and is warped whole otherwise.
TEST(PerspectiveSource, PerspectiveImageIsTheWarpedLevel) {
  wz_host host;
  auto n = ChartNegative(host);
  const wz_params s = Corrected(-20);
  const std::vector<uint16> whole = Warped(host, *n, s, true);
  const wz_perspective_image direct = MakePerspectiveImage(host, *n, s, 0);
  ASSERT_NE(direct.fOwned, nullptr);
  EXPECT_EQ(ReadImage<uint16>(direct.Image()), whole);

  wz_stage_result_cache_start(0);
  {
    const wz_perspective_image first = MakePerspectiveImage(host, *n, s, 0);
    EXPECT_EQ(first.fKey, direct.fKey);
    EXPECT_EQ(first.fArea, dng_int_rect(0, 0, kRows, kCols));
    EXPECT_EQ(ReadImage<uint16>(first.Image()), whole);
    const uint32 computed = wz_stage_result_cache_get()->Total();
    EXPECT_GT(computed, 0u);
    {
      const wz_perspective_image second = MakePerspectiveImage(host, *n, s, 0);
      EXPECT_EQ(ReadImage<uint16>(second.Image()), whole);
      EXPECT_EQ(wz_stage_result_cache_get()->Total(), computed);
    }
    // Its key is of its own kind: never the render source's.
    dng_digest16 sourceKey;
    dng_int_rect area;
    BuildPerspectiveSource(host, *n, s, 0, &sourceKey, area);
    EXPECT_NE(sourceKey, first.fKey);
  }
  wz_stage_result_cache_stop();
}

// The three key recipes differ by kind and follow what they digest.
TEST(PerspectiveSource, KeysOfEachKindFollowTheirInputs) {
  wz_host host;
  auto n = ChartNegative(host);
  const dng_int_rect area(0, 0, kRows, kCols), smaller(0, 0, kRows, kCols - 1);
  dng_digest16 warp, warp2;
  warp.data[3] = 7;
  warp2.data[3] = 8;
  wz_params s, spotted, older;
  spotted.fAdjust.fRetouch.fSpots.push_back("spot");
  older.fAdjust.fProcessVersion = wz_process_version(0x05070000);
  const dng_digest16 stage = PerspectiveStageKey(host, *n, s, area, warp);
  const dng_digest16 local = LocalSourceKey(host, *n, area, warp);
  const dng_digest16 image = PerspectiveImageKey(host, *n, s, area, warp);
  EXPECT_NE(stage, local);
  EXPECT_NE(stage, image);
  EXPECT_NE(local, image);
  EXPECT_EQ(PerspectiveStageKey(host, *n, s, area, warp), stage);
  EXPECT_NE(PerspectiveStageKey(host, *n, s, smaller, warp), stage);
  EXPECT_NE(PerspectiveStageKey(host, *n, s, area, warp2), stage);
  EXPECT_NE(PerspectiveStageKey(host, *n, spotted, area, warp), stage);
  EXPECT_NE(LocalSourceKey(host, *n, area, warp2), local);
  EXPECT_NE(PerspectiveImageKey(host, *n, older, area, warp), image);
  EXPECT_NE(PerspectiveImageKey(host, *n, spotted, area, warp), image);
}

// A transform that cannot be built and a level the negative lacks are the
// engine's own errors, not a half-built source.
TEST(PerspectiveSource, FailuresPassThrough) {
  wz_host host;
  auto n = ChartNegative(host);
  wz_params singular;
  singular.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), 0);
  dng_int_rect area;
  EXPECT_EQ(DngErrorOf([&] { BuildPerspectiveSource(host, *n, singular, 0, nullptr, area); }), dng_error_matrix_math);
  EXPECT_EQ(DngErrorOf([&] { MakePerspectiveImage(host, *n, singular, 0); }), dng_error_matrix_math);
  EXPECT_EQ(DngErrorOf([&] { BuildPerspectiveSource(host, *n, Corrected(10), 9, nullptr, area); }),
            dng_error_bad_format);
}

}  // namespace perspective_source_test
