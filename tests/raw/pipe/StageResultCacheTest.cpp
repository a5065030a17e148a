#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_cache_stage.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace stage_result_cache_test {

using namespace raw_pipe_test;

namespace {

dng_digest16 Digest(uint8 seed) {
  dng_digest16 d;
  for (uint8 i = 0; i < 16; ++i) d.data[i] = uint8(seed + i);
  return d;
}

// Synthetic samples that count how often each pixel of an area is made.
class CountingSource : public SourceStage {
 public:
  CountingSource(const dng_int_rect& area, uint32 planes) : SourceStage(planes), fArea(area) {
    fCounts = std::make_unique<std::atomic<uint32>[]>(size_t(area.Width()) * area.Height());
  }
  void Process_16(wz_pipe& pipe, uint32 t, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    SourceStage::Process_16(pipe, t, buffer, area);
    const dng_int_rect inside = dng_int_rect_intersection(area, fArea);
    for (int32 r = inside.t; r < inside.b; ++r)
      for (int32 c = inside.l; c < inside.r; ++c) Count(r, c).fetch_add(1);
  }
  std::atomic<uint32>& Count(int32 r, int32 c) {
    return fCounts[size_t(r - fArea.t) * fArea.Width() + size_t(c - fArea.l)];
  }
  // The largest and smallest count over the area.
  std::pair<uint32, uint32> Range() {
    uint32 lo = ~0u, hi = 0;
    for (size_t i = 0; i < size_t(fArea.Width()) * fArea.Height(); ++i) {
      lo = std::min(lo, fCounts[i].load());
      hi = std::max(hi, fCounts[i].load());
    }
    return {lo, hi};
  }

  dng_int_rect fArea;
  std::unique_ptr<std::atomic<uint32>[]> fCounts;
};

class TestCacheStage : public wz_cache_stage {
 public:
  TestCacheStage(const dng_int_rect& area, CountingSource* source, const dng_digest16& fingerprint,
                 uint32 minimumCellBytes)
      : wz_cache_stage(gDefaultDNGAllocator, 0, MakePipe(source), area, ttShort, 3, wz_lock_level_cache_stage,
                       minimumCellBytes),
        fFingerprint(fingerprint) {}
  void Fingerprint(dng_digest16& fingerprint) override { fingerprint = fFingerprint; }

 private:
  static std::unique_ptr<wz_pipe> MakePipe(CountingSource* source) {
    auto pipe = std::make_unique<wz_pipe>();
    pipe->AppendStage(source, false);
    return pipe;
  }
  dng_digest16 fFingerprint;
};

// The cache stage's result through an outer pipe of small tiles.
std::vector<uint16_t> Render(TestCacheStage& stage, const dng_int_rect& area, uint32 threads) {
  ThreadLimit limit(threads);
  wz_host host;
  wz_pipe pipe;
  CaptureStage sink(area, 3);
  pipe.AppendStage(&stage, false);
  pipe.AppendStage(&sink, false);
  pipe.SetFixedTileSize(32);
  pipe.PrepareAndRun(host, area);
  return std::move(sink.fPixels);
}

std::vector<uint16_t> Expected(const dng_int_rect& area) {
  std::vector<uint16_t> pixels;
  for (int32 r = area.t; r < area.b; ++r)
    for (int32 c = area.l; c < area.r; ++c)
      for (uint32 p = 0; p < 3; ++p) pixels.push_back(SyntheticSample(r, c, p));
  return pixels;
}

class StageResultCache : public ::testing::Test {
 protected:
  void SetUp() override { wz_stage_result_cache_start(0); }
  void TearDown() override { wz_stage_result_cache_stop(); }
};

TEST_F(StageResultCache, EachCellComputedOnceUnderEightWorkers) {
  // Cells of several store tiles, cut by the area's right and bottom edges;
  // outer tiles of 32 pixels ask for each cell from many threads at once.
  const dng_int_rect area(0, 0, 700, 900);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CountingSource source(area, 3);
    TestCacheStage stage(area, &source, Digest(1), 1052544);
    const std::vector<uint16_t> out = Render(stage, area, 8);
    EXPECT_TRUE(out == Expected(area));
    ASSERT_NE(stage.Entry(), nullptr);
    EXPECT_GT(stage.Entry()->RowFactor(), 1u);
    // The clipped cells are what was computed and counted.
    EXPECT_EQ(stage.Entry()->PixelsComputed(), area.Width() * area.Height());
    EXPECT_EQ(wz_stage_result_cache_get()->Total(), area.Width() * area.Height());
    // Later renders with the same fingerprint reuse the cached cells.
    const auto [lo, hi] = source.Range();
    EXPECT_EQ(hi, round == 0 ? 1u : 0u);
    EXPECT_EQ(lo, round == 0 ? 1u : 0u);
  }
}

TEST_F(StageResultCache, PrivateResultsAreComputedOnceAndNotShared) {
  const dng_int_rect area(10, 20, 300, 333);
  CountingSource source(area, 3);
  TestCacheStage stage(area, &source, dng_digest16(), 0);
  EXPECT_TRUE(Render(stage, area, 8) == Expected(area));
  EXPECT_EQ(stage.Entry(), nullptr);
  EXPECT_EQ(source.Range(), std::make_pair(1u, 1u));
  EXPECT_EQ(wz_stage_result_cache_get()->EntryCount(), 0u);
}

TEST_F(StageResultCache, EvictionDropsLeastRecentlyUsedImagesNothingUses) {
  wz_stage_result_cache_stop();
  wz_stage_result_cache_start(10000);
  wz_stage_result_cache& cache = *wz_stage_result_cache_get();
  const wz_cache_creation_record record{0, dng_int_rect(0, 0, 100, 100), ttShort, 1, &gDefaultDNGAllocator, 0};

  wz_stage_result_cache_entry* a = cache.FindOrCreate(Digest(1));
  wz_stage_result_cache_entry* b = cache.FindOrCreate(Digest(2));
  wz_stage_result_cache_entry* c = cache.FindOrCreate(Digest(3));
  EXPECT_EQ(cache.FindOrCreate(Digest(1)), a);
  cache.ReleaseEntry(a);
  for (wz_stage_result_cache_entry* e : {a, b, c}) {
    ASSERT_NE(cache.GetImage(*e, record, false), nullptr);
    cache.AddComputed(*e, 6000);
  }
  // a and b are no longer used; c still is. The next request evicts from
  // the least recently used end until the total fits: a, then b.
  cache.ReleaseUse(*a, false);
  cache.ReleaseUse(*b, false);
  wz_stage_result_cache_entry* d = cache.FindOrCreate(Digest(4));
  cache.GetImage(*d, record, false);
  EXPECT_EQ(a->Image(), nullptr);
  EXPECT_EQ(b->Image(), nullptr);
  EXPECT_NE(c->Image(), nullptr);
  EXPECT_EQ(cache.Total(), 6000u);
  EXPECT_EQ(a->PixelsComputed(), 0u);

  // Entries without images that only the cache holds go at pruning.
  cache.ReleaseEntry(a);
  cache.Prune();
  EXPECT_EQ(cache.EntryCount(), 3u);  // b is still held by this test
  for (wz_stage_result_cache_entry* e : {c, d}) cache.ReleaseUse(*e, true);
  for (wz_stage_result_cache_entry* e : {b, c, d}) cache.ReleaseEntry(e);
  cache.Prune();
  EXPECT_EQ(cache.EntryCount(), 2u);  // c and d keep their images
}

TEST_F(StageResultCache, CacheImageComputesOnTheAskingWorker) {
  const dng_int_rect area(0, 0, 400, 500);
  CountingSource source(area, 3);
  auto pipe = std::make_unique<wz_pipe>();
  pipe->AppendStage(&source, false);
  wz_host host;
  std::unique_ptr<wz_cache_image> image =
      wz_make_cache_image(host, std::move(pipe), area, ttShort, 3, Digest(9), 0, wz_lock_level_cache_stage, 0);

  // Eight workers read the image at once through an outer area task.
  class reader : public dng_area_task {
   public:
    explicit reader(const dng_image& image) : fImage(image) { fMinTaskArea = 32 * 32; }
    void Process(uint32, const dng_int_rect& area, dng_abort_sniffer*) override {
      dng_tile_walker walker(fImage, area);
      dng_int_rect tile;
      while (walker.NextTile(tile)) {
        dng_const_tile_buffer buffer(fImage, tile);
        for (int32 r = tile.t; r < tile.b; ++r)
          for (int32 c = tile.l; c < tile.r; ++c)
            if (*buffer.ConstPixel_T<uint16>(r, c, 1) != SyntheticSample(r, c, 1)) fWrong.fetch_add(1);
      }
    }
    const dng_image& fImage;
    std::atomic<uint32> fWrong{0};
  } task(*image);
  {
    ThreadLimit limit(8);
    host.PerformAreaTask(task, area);
  }
  EXPECT_EQ(task.fWrong.load(), 0u);
  EXPECT_EQ(source.Range(), std::make_pair(1u, 1u));

  EXPECT_THROW(dng_dirty_tile_buffer(*image, dng_int_rect(0, 0, 8, 8)), dng_exception);
}

}  // namespace

}  // namespace stage_result_cache_test
