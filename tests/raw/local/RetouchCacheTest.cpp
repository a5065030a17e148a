// The retouch cache and its copy-in stage: patches computed once per key and
// shared, keys that follow the spots they depend on, uses that stay
// balanced through failures and random sequences, and renders that receive
// the patches whatever the thread count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_prerender_cache.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_stage_copy_in_retouch.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"
#include "raw/stages/wz_tone_map_mask.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/ThreadedDngHost.h"

namespace retouch_cache_test {

namespace {

const dng_int_rect kImage(0, 0, 120, 160);

uint16 Sample(int32 r, int32 c, uint32 p) { return uint16((r * 331 + c * 997 + p * 7919 + (r * c) % 61 * 50) % 60000); }

// A fresh process cache for each test.
class RetouchCache : public ::testing::Test {
 protected:
  void SetUp() override {
    wz_retouch_cache_stop();
    wz_retouch_cache_start(Limit());
    cache = wz_retouch_cache::Instance();
    negative = wz_negative::Make(host);
    negative->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
    dng_digest16 id;
    id.data[0] = 42;
    negative->SetRawDataUniqueID(id);
    std::unique_ptr<dng_image> image = HostMakeImage(host, kImage, 3, ttShort);
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, kImage);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = kImage.t; r < kImage.b; ++r)
        for (int32 c = kImage.l; c < kImage.r; ++c) *b.DirtyPixel_T<uint16>(r, c, p) = Sample(r, c, p);
    image->Put(b);
    negative->SetStage3Image(std::move(image));
  }
  void TearDown() override {
    cache.reset();
    wz_retouch_cache_stop();
  }
  virtual uint64 Limit() const { return 0; }

 public:
  // A spot at normalised (v, h) with its source at (sv, sh).
  static wz_retouch_area Spot(double v, double h, double radius, int32 type, double sv, double sh) {
    wz_retouch_area a(dng_point_real64(v, h), radius, type);
    a.SetSource(kWZSourceSetExplicitly, dng_point_real64(sv, sh));
    return a;
  }
  static wz_retouch_list List(const std::vector<wz_retouch_area>& spots) {
    wz_retouch_list l;
    for (const auto& s : spots) l.Append(s);
    return l;
  }

 protected:
  void Prepare(const wz_retouch_list& spots, wz_retouch_key_list& keys) {
    cache->Prepare(host, *negative, 0, spots, keys);
  }

  wz_host host;
  std::shared_ptr<wz_retouch_cache> cache;
  std::unique_ptr<wz_negative> negative;
};

const wz_retouch_area kA = RetouchCache::Spot(0.3, 0.2, 0.04, kWZSpotClone, 0.3, 0.5);
const wz_retouch_area kB = RetouchCache::Spot(0.7, 0.8, 0.04, kWZSpotHeal, 0.3, 0.8);
const wz_retouch_area kC = RetouchCache::Spot(0.7, 0.3, 0.05, kWZSpotHeal, 0.7, 0.55);

TEST_F(RetouchCache, KeysAreSharedAndFollowTheSpotsTheyDependOn) {
  wz_retouch_key_list first, second;
  Prepare(List({kA, kB, kC}), first);
  EXPECT_EQ(cache->Computations(), 3u);
  ASSERT_EQ(first.Keys().size(), 3u);
  // Only the last spot differs: the other two share keys and patches.
  wz_retouch_area c2 = kC;
  c2.SetOpacity(0.5);
  Prepare(List({kA, kB, c2}), second);
  EXPECT_EQ(cache->Computations(), 4u);
  EXPECT_EQ(second.Keys()[0], first.Keys()[0]);
  EXPECT_EQ(second.Keys()[1], first.Keys()[1]);
  EXPECT_FALSE(second.Keys()[2] == first.Keys()[2]);
  EXPECT_EQ(cache->UseCount(first.Keys()[0]), 2);
  // Preparing the same list again holds the same uses.
  Prepare(List({kA, kB, c2}), second);
  EXPECT_EQ(cache->UseCount(first.Keys()[0]), 2);
  EXPECT_EQ(cache->Computations(), 4u);
  // Moving the first spot onto the third re-keys the third, not the second.
  wz_retouch_key_list moved;
  Prepare(List({Spot(0.7, 0.35, 0.04, kWZSpotClone, 0.3, 0.5), kB, kC}), moved);
  EXPECT_EQ(moved.Keys()[1], first.Keys()[1]);
  EXPECT_FALSE(moved.Keys()[2] == first.Keys()[2]);
  // An empty list gives every use back.
  Prepare(wz_retouch_list(), second);
  Prepare(wz_retouch_list(), moved);
  EXPECT_TRUE(second.IsEmpty());
  EXPECT_EQ(cache->UseCount(first.Keys()[0]), 1);
  EXPECT_EQ(cache->Total(), cache->RecountTotal());
}

TEST_F(RetouchCache, SpotGeometry) {
  // A clone circle covers the bounds of a circle 1.1 times its radius.
  const wz_retouch_area clone = Spot(0.5, 0.5, 0.1, kWZSpotClone, 0.2, 0.2);
  wz_ellipse wide;
  wide.SetFromNormalized(dng_point_real64(0.5, 0.5), 0.11, negative->CropAreaForLevel(0), negative->AspectRatio());
  EXPECT_TRUE(clone.Bounds(host, *negative, 0) == wide.IntBounds());
  EXPECT_TRUE(clone.AffectedBounds(host, *negative, 0) == clone.Bounds(host, *negative, 0));
  // A heal spot's affected area is its bounds grown by 32.
  const wz_retouch_area heal = Spot(0.5, 0.5, 0.1, kWZSpotHeal, 0.2, 0.2);
  const dng_int_rect b = heal.Bounds(host, *negative, 0);
  EXPECT_TRUE(heal.AffectedBounds(host, *negative, 0) == dng_int_rect(b.t - 32, b.l - 32, b.b + 32, b.r + 32));
  // The offset is the crop's size times the distance, halves away from 0.
  EXPECT_TRUE(heal.SourceOffset(dng_int_rect(0, 0, 120, 160)) == dng_int_point(-36, -48));
  EXPECT_TRUE(Spot(0.5, 0.5, 0.1, kWZSpotHeal, 0.5125, 0.4875).SourceOffset(dng_int_rect(0, 0, 100, 100)) ==
              dng_int_point(1, -1));
}

TEST_F(RetouchCache, NarrowPatchesStopTheirPyramidEarly) {
  // A circle 8 x 8 pixels on a block boundary: one pixel at level 3.
  const wz_retouch_area small = Spot(44.0 / 120.0, 44.0 / 160.0, 0.025 / 1.1, kWZSpotClone, 0.3, 0.6);
  wz_retouch_key_list keys;
  Prepare(List({small}), keys);
  const dng_int_rect b = small.Bounds(host, *negative, 0);
  ASSERT_TRUE(b == dng_int_rect(40, 40, 48, 48)) << b.t << " " << b.l << " " << b.b << " " << b.r;
  for (uint32 level = 0; level < 6; ++level) EXPECT_EQ(cache->Patch(keys.Keys()[0], level) != nullptr, level <= 3);
  // One pixel at level 0: that level only.
  wz_retouch_key_list dot;
  Prepare(List({Spot(40.5 / 120.0, 40.5 / 160.0, 0.000001, kWZSpotHeal, 0.3, 0.6)}), dot);
  for (uint32 level = 0; level < 6; ++level) EXPECT_EQ(cache->Patch(dot.Keys()[0], level) != nullptr, level == 0);
}

TEST_F(RetouchCache, EightThreadsComputeEachKeyOnceAndAFailureLetsTheWaitersCompute) {
  const wz_retouch_list spots = List({kA, kB, kC});
  std::atomic<int> calls{0};
  cache->SetComputeHook([&](const dng_digest16&) {
    // The first computation fails after the others have started waiting.
    if (calls.fetch_add(1) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      dng_throw_memory_full();
    }
  });
  std::atomic<int> failed{0};
  std::vector<std::unique_ptr<wz_retouch_key_list>> lists(8);
  std::vector<std::thread> threads;
  for (auto& l : lists) {
    l = std::make_unique<wz_retouch_key_list>();
    threads.emplace_back([&, list = l.get()] {
      wz_host own;
      if (DngErrorOf([&] { cache->Prepare(own, *negative, 0, spots, *list); }) == dng_error_memory_full) ++failed;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 1);
  EXPECT_EQ(cache->Computations(), 3u);
  uint32 complete = 0;
  for (const auto& l : lists) complete += l->Keys().size() == 3 ? 1 : 0;
  EXPECT_EQ(complete, 7u);
  lists.clear();
  EXPECT_EQ(cache->EntryCount(), 3u);
}

TEST_F(RetouchCache, AFailedPatchGivesBackTheUsesItWouldHaveCarriedOver) {
  wz_retouch_key_list keys;
  Prepare(List({kB, kC}), keys);
  const dng_digest16 b = keys.Keys()[0], c = keys.Keys()[1];
  cache->SetComputeHook([](const dng_digest16&) { dng_throw_memory_full(); });
  // A new first spot far from the others: their keys stay, but the failure
  // comes before they are reached.
  EXPECT_EQ(DngErrorOf([&] { Prepare(List({kA, kB, kC}), keys); }), int32(dng_error_memory_full));
  EXPECT_TRUE(keys.IsEmpty());
  EXPECT_EQ(cache->UseCount(b), 0);
  EXPECT_EQ(cache->UseCount(c), 0);
  cache->SetComputeHook(nullptr);
  Prepare(List({kA, kB, kC}), keys);
  EXPECT_EQ(cache->UseCount(b), 1);
}

class SmallRetouchCache : public RetouchCache {
  uint64 Limit() const override { return 20000; }
};

TEST_F(SmallRetouchCache, RandomSequencesKeepUsesAndTotalsBalanced) {
  const std::vector<wz_retouch_area> pool = {kA, kB, kC, Spot(0.2, 0.7, 0.03, kWZSpotClone, 0.5, 0.7),
                                             Spot(0.5, 0.5, 0.02, kWZSpotHeal, 0.8, 0.5)};
  std::mt19937 rng(7);
  std::vector<wz_retouch_key_list> lists(4);
  for (int step = 0; step < 60; ++step) {
    wz_retouch_key_list& target = lists[rng() % lists.size()];
    switch (rng() % 3) {
      case 0: {
        std::vector<wz_retouch_area> spots;
        for (uint32 n = rng() % 4; n > 0; --n) spots.push_back(pool[rng() % pool.size()]);
        Prepare(List(spots), target);
        break;
      }
      case 1: cache->AssignKeys(target, lists[rng() % lists.size()], true); break;
      default: cache->ReleaseKeys(target, rng() % 2 != 0); break;
    }
    std::map<std::vector<uint8>, int64> uses;
    for (const auto& l : lists)
      for (const dng_digest16& k : l.Keys()) ++uses[std::vector<uint8>(k.data, k.data + 16)];
    for (const auto& [bytes, count] : uses) {
      dng_digest16 k;
      std::copy(bytes.begin(), bytes.end(), k.data);
      ASSERT_EQ(cache->UseCount(k), count) << step;  // never evicted while in use
    }
    ASSERT_EQ(cache->Total(), cache->RecountTotal()) << step;
  }
}

// The stage's render: the image read, the patches copied in, written out.
std::unique_ptr<dng_image> Render(dng_host& host, wz_negative& negative, const wz_params& settings) {
  const dng_image& image = *negative.Stage3Image();
  std::unique_ptr<dng_image> out = HostMakeImage(host, image.Bounds(), image.Planes(), image.PixelType());
  wz_pipe pipe;
  pipe.SetFixedTileSize(32);
  AppendStage_GetImage(pipe, image);
  AppendStage_CopyInRetouch(host, pipe, negative, settings, 0);
  AppendStage_PutImage(pipe, *out);
  pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_16);
  return out;
}

// One sample of an 8- or 16-bit image.
uint16 At(const dng_image& image, int32 r, int32 c, uint32 p) {
  wz_host host;
  dng_pixel_buffer b;
  const auto block = MakeBufferForImage(b, host, image, dng_int_rect(r, c, r + 1, c + 1));
  image.Get(b);
  return image.PixelType() == ttByte ? *b.ConstPixel_T<uint8>(r, c, p) : *b.ConstPixel_T<uint16>(r, c, p);
}

TEST_F(RetouchCache, RendersReceiveThePatchesWhateverTheThreadCount) {
  wz_params settings;
  EXPECT_EQ(
      [&] {
        wz_pipe pipe;
        AppendStage_CopyInRetouch(host, pipe, *negative, settings, 0);
        return pipe.StageCount();
      }(),
      0u);
  settings.fAdjust.fRetouch.fSpots = List({kA, kB, kC}).Texts();
  ASSERT_EQ(settings.fAdjust.fRetouch.fSpots.size(), 3u);
  kestrin_test::ThreadedDngHost one(1), eight(8);
  const auto a = Render(one, *negative, settings);
  const auto b = Render(eight, *negative, settings);
  EXPECT_EQ(cache->Computations(), 3u);
  int changed = 0, differ = 0;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < 120; ++r)
      for (int32 c = 0; c < 160; ++c) {
        const uint16 v = At(*a, r, c, p);
        differ += v != At(*b, r, c, p);
        changed += v != Sample(r, c, p);
      }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(changed, 100);
  // The clone's centre is its source.
  EXPECT_EQ(At(*a, 36, 32, 1), Sample(36, 80, 1));
  // Far from every spot nothing changed.
  EXPECT_EQ(At(*a, 5, 150, 0), Sample(5, 150, 0));
}

// The tone map's analysis image sees the picture the spots leave: the
// clone's centre reads what its source reads without spots, and the image
// away from the spots is the unretouched one.
TEST_F(RetouchCache, SpotsReachTheToneMapsGreyLogImage) {
  // The fixture's picture from a camera with colour, as the image needs.
  const std::unique_ptr<wz_negative> coloured = raw_stages_test::Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  coloured->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
  coloured->SetRawDataUniqueID(negative->RawDataUniqueID());
  coloured->SetStage3Image(negative->Stage3Image()->Clone());
  wz_params settings;
  const std::unique_ptr<dng_image> plain = MakeGrayLogImage(settings.fAdjust, host, *coloured, 0);
  settings.fAdjust.fRetouch.fSpots = List({kA}).Texts();
  const std::unique_ptr<dng_image> healed = MakeGrayLogImage(settings.fAdjust, host, *coloured, 0);
  const auto log = [&](const dng_image& image, int32 r, int32 c) {
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, image, dng_int_rect(r, c, r + 1, c + 1));
    image.Get(b);
    return *b.ConstPixel_T<real32>(r, c, 0);
  };
  // Colour noise reduction blends a little across the clone's edge.
  EXPECT_GT(std::fabs(log(*plain, 36, 32) - log(*plain, 36, 80)), 0.05);
  EXPECT_NEAR(log(*healed, 36, 32), log(*plain, 36, 80), 0.01);
  EXPECT_EQ(log(*healed, 5, 150), log(*plain, 5, 150));
}

// A spot follows the picture through the geometric corrections: put on a
// dark dot of a distorted picture, it removes the dot where the corrected
// render shows it, which is not where the dot lies in the photograph.
TEST_F(RetouchCache, ASpotIsHealedWhereTheCorrectedRenderShowsItsPlace) {
  const std::unique_ptr<wz_negative> coloured = raw_stages_test::Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  coloured->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
  coloured->SetRawDataUniqueID(negative->RawDataUniqueID());
  constexpr int32 kDotRow = 18, kDotColumn = 22;
  std::unique_ptr<dng_image> image = HostMakeImage(host, kImage, 3, ttShort);
  {
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, kImage);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = kImage.t; r < kImage.b; ++r)
        for (int32 c = kImage.l; c < kImage.r; ++c)
          *b.DirtyPixel_T<uint16>(r, c, p) = std::hypot(r - kDotRow, c - kDotColumn) <= 3.0 ? 1500 : 20000;
    image->Put(b);
  }
  coloured->SetStage3Image(std::move(image));

  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), 80);
  // Where the corrected picture shows the dot's centre.
  const std::unique_ptr<wz_warp_transform> warp = MakeWarpTransform(host, *coloured, settings, false);
  ASSERT_NE(warp, nullptr);
  const dng_point_real64 q = warp->SrcToDst({(kDotRow + 0.5) / 120.0, (kDotColumn + 0.5) / 160.0});
  const int32 row = int32(std::lround(q.v * 120.0 - 0.5)), column = int32(std::lround(q.h * 160.0 - 0.5));
  ASSERT_GT(std::hypot(row - kDotRow, column - kDotColumn), 6.0) << "the correction should move the dot";

  const auto green = [&](const wz_params& s, int32 r, int32 c) {
    const std::unique_ptr<dng_image> out = wz_render_to_new_image_at_crop_size(host, *coloured, s);
    return int(At(*out, r, c, 1));
  };
  const int background = green(settings, 60, 80);
  EXPECT_LT(green(settings, row, column), background - 40) << "the dot before the spot";
  settings.fAdjust.fRetouch.fSpots =
      List({Spot((kDotRow + 0.5) / 120.0, (kDotColumn + 0.5) / 160.0, 0.04, kWZSpotClone, 0.5, 0.5)}).Texts();
  EXPECT_NEAR(green(settings, row, column), background, 3) << "at " << row << ", " << column;
}

// The render reads each level through the source pipe, which copies the
// level's patches in: level 1 shows the reduced level-0 result.
TEST_F(RetouchCache, TheRendersSourceCarriesTheSpotsAtEveryLevel) {
  wz_params settings;
  settings.fAdjust.fRetouch.fSpots = List({kA, kC}).Texts();
  std::unique_ptr<dng_image> levels[2];
  for (uint32 level = 0; level < 2; ++level) {
    dng_int_rect area;
    std::unique_ptr<wz_pipe> pipe = BuildPerspectiveSource(host, *negative, settings, level, nullptr, area);
    levels[level] = HostMakeImage(host, area, 3, ttShort);
    pipe->AppendStage(new wz_stage_put_image(levels[level].get(), false), true);
    pipe->PrepareAndRun(host, area, wz_buffer_16);
  }
  EXPECT_EQ(At(*levels[0], 36, 32, 1), Sample(36, 80, 1));
  const std::unique_ptr<dng_image> halved = wz_halve_image(host, *levels[0]);
  ASSERT_TRUE(halved);
  int far = 0;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < 60; ++r)
      for (int32 c = 0; c < 80; ++c) far += std::abs(int(At(*halved, r, c, p)) - int(At(*levels[1], r, c, p))) > 1;
  EXPECT_EQ(far, 0);
  EXPECT_EQ(cache->Computations(), 2u);
}

// A cache that keeps nothing nobody uses.
class TinyRetouchCache : public RetouchCache {
  uint64 Limit() const override { return 1; }
};

// The negative keeps its uses of the patches its renders copy in, so a
// second render heals nothing again however small the cache; full-size
// reads come from its retouched copy, which an edit of one spot redraws
// only where that spot was and now is, while a copy still being read keeps
// what it showed.
TEST_F(TinyRetouchCache, TheNegativeKeepsItsPatchesAndRedrawsOnlyTheTilesASpotEditTouches) {
  const auto read = [&](const wz_params& s, uint32 level) {
    dng_int_rect area;
    std::unique_ptr<wz_pipe> pipe = BuildPerspectiveSource(host, *negative, s, level, nullptr, area);
    std::unique_ptr<dng_image> out = HostMakeImage(host, area, 3, ttShort);
    pipe->AppendStage(new wz_stage_put_image(out.get(), false), true);
    pipe->PrepareAndRun(host, area, wz_buffer_16);
    return out;
  };
  const auto same = [](const dng_image& a, const dng_image& b) {
    return raw_stages_test::ReadImage<uint16>(a) == raw_stages_test::ReadImage<uint16>(b);
  };
  wz_params settings;
  settings.fAdjust.fRetouch.fSpots = List({kA, kB, kC}).Texts();
  read(settings, 1);
  read(settings, 1);
  EXPECT_EQ(cache->Computations(), 3u);
  const std::unique_ptr<dng_image> full = read(settings, 0);
  EXPECT_EQ(cache->Computations(), 3u) << "the retouched copy takes the renders' patches";
  EXPECT_TRUE(same(*full, *Render(host, *negative, settings)));
  const std::shared_ptr<wz_prerender_cache> prerender = negative->PrerenderCache();
  ASSERT_NE(prerender, nullptr);
  EXPECT_TRUE(prerender->LastRedrawn() == kImage);

  // Tiles of 32 pixels: 4 x 5 of them.
  const auto tiles = [](const dng_int_rect& r) {
    std::vector<int> touched;
    for (int32 t = 0; t < 4; ++t)
      for (int32 l = 0; l < 5; ++l)
        if (!dng_int_rect_intersection(r, dng_int_rect(t * 32, l * 32, t * 32 + 32, l * 32 + 32)).IsEmpty())
          touched.push_back(t * 5 + l);
    return touched;
  };
  const wz_retouch_list before = settings.fAdjust.fRetouch.List();
  const std::shared_ptr<const dng_image> shown = negative->RetouchedStage3Image(host, before);
  settings.fAdjust.fRetouch.fSpots = List({kA, kB, Spot(0.75, 0.3, 0.05, kWZSpotHeal, 0.7, 0.55)}).Texts();
  const std::unique_ptr<dng_image> edited = read(settings, 0);
  EXPECT_EQ(cache->Computations(), 4u);
  const dng_int_rect spotAreas = dng_int_rect_union(
      before.Area(2).Bounds(host, *negative, 0), settings.fAdjust.fRetouch.List().Area(2).Bounds(host, *negative, 0));
  EXPECT_TRUE(prerender->LastRedrawn() == spotAreas);
  EXPECT_EQ(tiles(prerender->LastRedrawn()), tiles(spotAreas));
  EXPECT_LT(tiles(spotAreas).size(), 20u / 2);
  EXPECT_TRUE(same(*edited, *Render(host, *negative, settings)));
  EXPECT_TRUE(same(*shown, *full)) << "a copy being read is never redrawn";
  EXPECT_FALSE(same(*edited, *full));
}

// A brush-stroke spot, which only the structured form stores, comes back
// from the settings' packet and clones its strokes' shape: the stroke's
// middle takes the source's pixels, a circle the stroke does not reach
// keeps its own, and spots without a source get one when the settings meet
// the negative.
TEST_F(RetouchCache, ABrushStrokeSpotFromTheSettingsClonesTheStrokesShape) {
  wz_retouch_area stroke;
  stroke.AddMask(raw_local_test::Paint({{0.5, 0.25, 0.05f, 1.0f, 0.5f}, {0.5, 0.3, 0.05f, 1.0f, 0.5f}}));
  stroke.SetSpotType(kWZSpotClone);
  stroke.SetSource(kWZSourceSetExplicitly, dng_point_real64(0.5, 0.75));
  wz_retouch_area unsourced = Spot(0.2, 0.8, 0.03, kWZSpotHeal, 0.0, 0.0);
  unsourced.SetSource(kWZSourceInvalid, dng_point_real64(-1.0, -1.0));
  wz_params written;
  written.fAdjust.fRetouch.fAreas = std::make_shared<wz_retouch_list>(List({stroke, unsourced}));
  written.fAdjust.fRetouch.fSpots = written.fAdjust.fRetouch.fAreas->Texts();
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(written.fAdjust);
  const std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
  wz_xmp packet(host.Allocator());
  packet.Parse(host, static_cast<const char*>(block->Buffer()), block->LogicalSize());
  wz_params settings;
  ASSERT_TRUE(packet.ReadAdjustParams(settings.fAdjust));
  ASSERT_NE(settings.fAdjust.fRetouch.fAreas, nullptr);
  ASSERT_EQ(settings.fAdjust.fRetouch.List().Count(), 2u);
  EXPECT_FALSE(settings.fAdjust.fRetouch.List().Area(0).IsCircle());
  negative->CompleteSettings(host, settings);
  EXPECT_NE(settings.fAdjust.fRetouch.List().Area(1).SourceState(), kWZSourceInvalid);

  const std::unique_ptr<dng_image> out = Render(host, *negative, settings);
  // The stroke's dabs are centred on row 60 at columns 40 and 48; the
  // source lies 80 columns right.
  for (const int32 c : {40, 48}) EXPECT_NEAR(At(*out, 60, c, 1), Sample(60, c + 80, 1), 1) << c;
  // Beyond the stroke's ends and above it.
  EXPECT_EQ(At(*out, 60, 20, 1), Sample(60, 20, 1));
  EXPECT_EQ(At(*out, 40, 44, 1), Sample(40, 44, 1));
  EXPECT_EQ(cache->Computations(), 2u);
}

}  // namespace

}  // namespace retouch_cache_test
