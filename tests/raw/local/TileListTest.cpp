/*
 * Exercises the tile list from grid layout through copy on write, uniform tiles and failed
 * allocations to spilling into the scratch file under several threads. A test acquires a tile into
 * a pixel buffer, works on the lent samples and releases it; until then the tile is pinned.
 * Acquiring, releasing and uniform fills happen with gWZTileMutex held, while lists are created,
 * cloned and released with it free, and lent samples may be used without it. Pattern gives the
 * images position-dependent samples, so that a lost or misplaced one shows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_tile_list.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_scratch.h"
#include "tests/support/ErrorCode.h"

namespace {

// Counts allocations and fails the k-th one (k = 0: never).
class CountingAllocator : public dng_memory_allocator {
 public:
  explicit CountingAllocator(uint32 failAt = 0) : fFailAt(failAt) {}
  std::unique_ptr<dng_memory_block> Allocate(uint64 size) override {
    // Counting starts at 1, so failAt 0 never matches. Only the k-th call fails; a retry gets the
    // next number and succeeds.
    if (++fCount == fFailAt) dng_throw_memory_full();
    return dng_memory_allocator::Allocate(size);
  }
  // Atomic because eight threads allocate through one allocator in the last test.
  std::atomic<uint32> fCount{0};
  uint32 fFailAt;
};

// Lists are given up through Release and not deleted directly; this lets a unique_ptr hold one.
struct ListDeleter {
  void operator()(wz_tile_list* list) const { list->Release(); }
};
using ListPtr = std::unique_ptr<wz_tile_list, ListDeleter>;

ListPtr MakeList(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize, dng_memory_allocator& a) {
  return ListPtr(new wz_tile_list(rows, columns, planes, sampleSize, a));
}

ListPtr CloneOf(wz_tile_list& list, dng_memory_allocator& a) {
  return ListPtr(static_cast<wz_tile_list*>(list.Clone(a)));
}

// Lies between 1 and 54981 for the largest image here (2000 x 3000 x 3), so it never wraps, is
// never 0 and never equals the 60000 written as a marker.
uint16 Pattern(uint32 r, uint32 c, uint32 p) { return static_cast<uint16>(r * 7 + c * 13 + p * 1000 + 1); }

// Runs `f(buffer, cell)` on every tile, lent for writing or reading.
template <typename F>
void ForEachTile(wz_tile_list& list, dng_memory_allocator& a, bool write, F f) {
  const wz_tile_grid& g = list.Grid();
  for (uint32 r = 0; r < g.tilesDown; ++r) {
    for (uint32 c = 0; c < g.tilesAcross; ++c) {
      const dng_int_rect cell = g.TileArea(r, c);
      // Taken anew for each tile and held while f runs. An f that needs the mutex free has to
      // unlock it and lock it again before returning.
      dng_scoped_mutex_lock lock(gWZTileMutex);
      dng_pixel_buffer buffer;
      wz_tile* tile = list.AcquireTile(buffer, cell, write, a);
      f(buffer, cell);
      wz_tile_store_release_tile(tile);
    }
  }
}

// cell must be the area the buffer was acquired for, since fData points at its top left sample in
// plane 0. The steps count samples, not bytes.
uint16& Sample(dng_pixel_buffer& b, const dng_int_rect& cell, uint32 r, uint32 c, uint32 p) {
  return static_cast<uint16*>(b.fData)[int64(r - uint32(cell.t)) * b.fRowStep + int64(c - uint32(cell.l)) * b.fColStep +
                                       int64(p) * b.fPlaneStep];
}

void WritePattern(wz_tile_list& list, dng_memory_allocator& a) {
  ForEachTile(list, a, true, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
    for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
      for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
        for (uint32 p = 0; p < b.fPlanes; ++p) Sample(b, cell, r, c, p) = Pattern(r, c, p);
  });
}

// The first sample that differs from the pattern, or -1.
int64 FirstMismatch(wz_tile_list& list, dng_memory_allocator& a) {
  int64 bad = -1;
  ForEachTile(list, a, false, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
    // A mismatch is coded as row * 100000 + column: 300017 is row 3, column 17.
    for (uint32 r = uint32(cell.t); r < uint32(cell.b) && bad < 0; ++r)
      for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
        for (uint32 p = 0; p < b.fPlanes; ++p)
          if (Sample(b, cell, r, c, p) != Pattern(r, c, p)) bad = int64(r) * 100000 + c;
  });
  return bad;
}

uint16 ReadOne(wz_tile_list& list, dng_memory_allocator& a, uint32 r, uint32 c) {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  dng_pixel_buffer b;
  wz_tile* tile = list.AcquireTile(b, dng_int_rect(int32(r), int32(c), int32(r + 1), int32(c + 1)), false, a);
  // Copied out before the release, after which the memory may be freed or written to the scratch
  // file. A one-pixel request makes fData point at that very pixel.
  const uint16 v = *static_cast<uint16*>(b.fData);
  wz_tile_store_release_tile(tile);
  return v;
}

void WriteOne(wz_tile_list& list, dng_memory_allocator& a, uint32 r, uint32 c, uint16 v) {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  dng_pixel_buffer b;
  wz_tile* tile = list.AcquireTile(b, dng_int_rect(int32(r), int32(c), int32(r + 1), int32(c + 1)), true, a);
  *static_cast<uint16*>(b.fData) = v;
  wz_tile_store_release_tile(tile);
}

TEST(TileListTest, GridFollowsTheBudget) {
  const wz_tile_grid g = wz_tile_grid::For(3000, 4000, 3, 4, kWZDefaultTileBudget);
  // A row of 144 four-byte samples takes 576 bytes, a multiple of 16. 4000 / 144 rounds up to 28
  // tiles, and the last one starts at 27 * 144 = 3888.
  EXPECT_EQ(g.tileRows, 150u);
  EXPECT_EQ(g.tileColumns, 144u);
  EXPECT_EQ(g.tilesAcross, 28u);
  EXPECT_EQ(g.tilesDown, 20u);
  EXPECT_EQ(g.TileArea(19, 27), dng_int_rect(2850, 3888, 3000, 4000));  // last column 112 wide

  struct Case {
    uint32 rows, columns, planes, sampleSize;
  } cases[] = {{1, 100000, 1, 2}, {1, 100000, 3, 4}, {1, 100000, 4, 1}, {100000, 1, 1, 2}, {100000, 1, 3, 4},
               {100000, 1, 4, 1}, {1, 1, 1, 2},      {1, 1, 3, 4},      {1, 1, 4, 1},      {6000, 4000, 3, 2}};
  for (const Case& c : cases) {
    const wz_tile_grid grid = wz_tile_grid::For(c.rows, c.columns, c.planes, c.sampleSize, kWZDefaultTileBudget);
    SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns << "x" << c.planes << " of " << c.sampleSize);
    EXPECT_GE(grid.tileRows, 1u);
    EXPECT_GE(grid.tileColumns, 1u);
    // The grid covers the image exactly; full tiles keep to the budget.
    EXPECT_GE(grid.tilesDown * grid.tileRows, c.rows);
    // Together with the check before it: the last tile row starts inside the image and reaches its
    // edge, so there is no tile without pixels.
    EXPECT_LT((grid.tilesDown - 1) * grid.tileRows, c.rows);
    EXPECT_GE(grid.tilesAcross * grid.tileColumns, c.columns);
    EXPECT_LT((grid.tilesAcross - 1) * grid.tileColumns, c.columns);
    EXPECT_LE(uint64(c.planes) * grid.RowBytes(grid.tileColumns) * grid.tileRows, kWZDefaultTileBudget);
    EXPECT_EQ(grid.RowBytes(grid.tileColumns) % 16, 0u);
    if (c.rows == 1) {
      EXPECT_EQ(grid.tileRows, 1u);
    }
  }
}

TEST(TileListTest, WritesReadBackAndUnwrittenTilesAreZeroWithCornerMarks) {
  CountingAllocator a;
  for (uint32 planes : {1u, 3u, 4u}) {
    auto list = MakeList(700, 500, planes, 2, a);
    dng_scoped_mutex_lock lock(gWZTileMutex);
    dng_pixel_buffer b;
    const dng_int_rect cell = list->Grid().TileArea(0, 0);
    wz_tile* tile = list->AcquireTile(b, cell, false, a);
    uint32 nonzero = 0;
    for (uint32 r = 0; r < cell.Height(); ++r)
      for (uint32 c = 0; c < cell.Width(); ++c)
        for (uint32 p = 0; p < planes; ++p) nonzero += Sample(b, cell, r, c, p) != 0;
    // Lines of the planes alternate row by row, fPlaneStep apart. With 3 planes and 100 rows the
    // last line would be number 299: row 99, plane 2.
    const uint32 lastLine = planes * cell.Height() - 1;
    const auto* base = static_cast<const uint16*>(b.fData);
    EXPECT_EQ(base[0], 1);
    EXPECT_EQ(base[cell.Width() - 1], 2);
    EXPECT_EQ(base[lastLine * uint32(b.fPlaneStep)], 3);
    EXPECT_EQ(base[lastLine * uint32(b.fPlaneStep) + cell.Width() - 1], 4);
    // The four marks account for every nonzero sample, so the rest of the tile is zero.
    EXPECT_LE(nonzero, 4u);
    wz_tile_store_release_tile(tile);
  }
  auto list = MakeList(700, 500, 3, 2, a);
  WritePattern(*list, a);
  EXPECT_EQ(FirstMismatch(*list, a), -1);
}

TEST(TileListTest, RequestAcrossTwoTilesIsAProgramError) {
  CountingAllocator a;
  auto list = MakeList(700, 500, 1, 2, a);
  const uint32 th = list->Grid().tileRows;
  dng_scoped_mutex_lock lock(gWZTileMutex);
  dng_pixel_buffer b;
  // In turn: across a tile boundary, past the bottom, above the top, and empty with zero height.
  for (const dng_int_rect& area : {dng_int_rect(int32(th) - 1, 0, int32(th) + 1, 1), dng_int_rect(0, 0, 701, 1),
                                   dng_int_rect(-1, 0, 1, 1), dng_int_rect(5, 5, 5, 6)}) {
    EXPECT_EQ(DngErrorOf([&] { list->AcquireTile(b, area, false, a); }), dng_error_program);
  }
}

TEST(TileListTest, WritingOnePixelOfACloneCopiesOneTile) {
  CountingAllocator a;
  auto source = MakeList(700, 500, 3, 2, a);
  WritePattern(*source, a);
  auto clone = CloneOf(*source, a);
  // Cloning is already paid for at this point; the difference below counts only the tile copied by
  // the write.
  const uint32 before = a.fCount;
  WriteOne(*clone, a, 3, 4, 60000);
  EXPECT_EQ(a.fCount - before, 1u);
  EXPECT_EQ(ReadOne(*clone, a, 3, 4), 60000);
  EXPECT_EQ(ReadOne(*source, a, 3, 4), Pattern(3, 4, 0));
  EXPECT_NE(clone->TileAt(0, 0), source->TileAt(0, 0));
  EXPECT_EQ(clone->TileAt(0, 1), source->TileAt(0, 1));
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    // The copy holds no pin once lent back, so the scratch system may free it.
    EXPECT_EQ(clone->TileAt(0, 0)->PinCount(), 0);
    // The two copies of tile (0, 0) now have one owner each, while tile (0, 1) is still listed by
    // both.
    EXPECT_FALSE(clone->TileAt(0, 0)->IsShared());
    EXPECT_FALSE(source->TileAt(0, 0)->IsShared());
    EXPECT_TRUE(source->TileAt(0, 1)->IsShared());
  }
  // Releasing the source keeps the tiles the clone still lists.
  source.reset();
  EXPECT_EQ(ReadOne(*clone, a, 3, 4), 60000);
  EXPECT_EQ(ReadOne(*clone, a, 699, 499), Pattern(699, 499, 0));
  dng_scoped_mutex_lock lock(gWZTileMutex);
  EXPECT_FALSE(clone->TileAt(0, 1)->IsShared());
}

TEST(TileListTest, UniformFillsNeverReachAClone) {
  CountingAllocator a;
  auto source = MakeList(700, 500, 1, 2, a);
  WritePattern(*source, a);
  auto clone = CloneOf(*source, a);
  const dng_int_rect all(0, 0, 700, 500);
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    clone->SetUniform(77, all, a);
    uint32 value = 0;
    EXPECT_TRUE(clone->UniformValue(all, value));
    EXPECT_EQ(value, 77u);
    EXPECT_FALSE(source->AllUniform(all));
    // Two uniform values are not one.
    clone->SetUniform(78, clone->Grid().TileArea(0, 0), a);
    // AllUniform asks only whether each tile has one value of its own, UniformValue whether they
    // all share the same one.
    EXPECT_TRUE(clone->AllUniform(all));
    EXPECT_FALSE(clone->UniformValue(all, value));
  }
  EXPECT_EQ(FirstMismatch(*source, a), -1);
  EXPECT_EQ(ReadOne(*clone, a, 699, 499), 77);
  EXPECT_EQ(ReadOne(*clone, a, 0, 0), 78);

  // A partly covered tile keeps its pixels.
  auto partial = MakeList(700, 500, 1, 2, a);
  WritePattern(*partial, a);
  dng_scoped_mutex_lock lock(gWZTileMutex);
  partial->SetUniform(5, dng_int_rect(0, 0, 10, 10), a);
  // The 10 x 10 corner covers only part of tile (0, 0), so that tile does not turn uniform.
  EXPECT_FALSE(partial->AllUniform(dng_int_rect(0, 0, 10, 10)));
  EXPECT_TRUE(partial->AllWritten(all));
}

TEST(TileListTest, AFailedAllocationLeaksNothingAndLeavesTheTileAsItWas) {
  // Allocation 1 is the pointer array; the memory of the three tiles follows.
  for (uint32 failAt : {1u, 2u, 4u}) {
    // Failing call 1 hits the making of the list, 2 the first tile written and 4 the last one.
    CountingAllocator a(failAt);
    const int32 code = DngErrorOf([&] {
      auto list = MakeList(700, 500, 1, 2, a);
      WritePattern(*list, a);
    });
    EXPECT_EQ(code, dng_error_memory_full) << failAt;
  }
  // Call 1 is the pointer array, 2 the tile of (0, 0) and 3 the tile of (699, 499), which fails.
  CountingAllocator a(3);
  auto list = MakeList(700, 500, 1, 2, a);
  WriteOne(*list, a, 0, 0, 9);
  EXPECT_THROW(WriteOne(*list, a, 699, 499, 9), dng_exception);
  const wz_tile_grid& g = list->Grid();
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    wz_tile* failed = list->TileAt(g.tilesDown - 1, g.tilesAcross - 1);
    // The failed acquire has taken its pin back and left no memory behind, so the tile still
    // counts as unwritten and the retry, allocation 4, can use it.
    EXPECT_EQ(failed->PinCount(), 0);
    EXPECT_EQ(failed->References(), 1);
    EXPECT_FALSE(failed->HasMemory());
    EXPECT_FALSE(failed->IsDefined());
  }
  WriteOne(*list, a, 699, 499, 9);
  EXPECT_EQ(ReadOne(*list, a, 699, 499), 9);
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch system is started after the file system and stopped before that is terminated.
    wz_file_system_initialize();
    wz_scratch_start();
    ASSERT_TRUE(wz_scratch_running());
    // 16 MiB; a 2000 x 3000 x 3 image of two-byte samples needs 36,000,000 bytes and has to spill.
    wz_scratch_set_limit(16u << 20);
  }
  void TearDown() override {
    wz_scratch_stop();
    wz_file_system_terminate();
  }
};

// The full-size case (6000 x 4000 x 3) runs in the benchmarks; this one has
// the same structure and still spills most of its tiles.
TEST_F(ScratchTest, ImageLargerThanTheLimitRoundTripsExactly) {
  CountingAllocator a;
  auto list = MakeList(2000, 3000, 3, 2, a);
  const uint64 limit = wz_scratch_limit();
  // Lent tiles may stand above the limit: at most one per thread.
  const uint64 slack = 2 * kWZDefaultTileBudget;
  uint64 peak = 0;
  ForEachTile(*list, a, true, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
    for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
      for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
        for (uint32 p = 0; p < 3; ++p) Sample(b, cell, r, c, p) = Pattern(r, c, p);
    // ForEachTile holds the mutex here, and the scratch query is made without it, as elsewhere in
    // these tests. The tile stays pinned meanwhile. Locking again is required because the lock in
    // ForEachTile unlocks at its end.
    gWZTileMutex.Unlock();
    peak = std::max(peak, wz_scratch_bytes_in_memory());
    gWZTileMutex.Lock();
  });
  EXPECT_LE(peak, limit + slack);
  EXPECT_GT(wz_scratch_tiles_written(), 0u);
  EXPECT_EQ(FirstMismatch(*list, a), -1);
  EXPECT_LE(wz_scratch_bytes_in_memory(), limit + slack);
}

// A program reading one image after another keeps the tile memory the last
// one freed for the next one's tiles, which must still lend none of its
// samples; the memory kept goes before any tile in use is written out.
TEST_F(ScratchTest, FreedTileMemoryServesTheNextImageAndLendsNoOldSample) {
  CountingAllocator a;
  // 8 MiB may be kept, more than the 2,880,000 bytes of samples in the first image.
  wz_scratch_set_reuse(8u << 20);
  uint32 tiles = 0;
  {
    auto first = MakeList(600, 800, 3, 2, a);
    tiles = first->Grid().TileCount();
    WritePattern(*first, a);
  }
  const uint64 kept = wz_scratch_bytes_kept();
  EXPECT_GE(kept, 600u * 800 * 3 * 2);
  EXPECT_LE(kept, 8u << 20);
  // Includes one allocation per tile of the first image. The second image may repeat only the
  // others: if 12 tiles had taken 13 allocations, it would be allowed 1.
  const uint32 allocations = a.fCount;
  {
    auto next = MakeList(600, 800, 3, 2, a);
    uint64 old = 0;
    ForEachTile(*next, a, false, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
      for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
        for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
          for (uint32 p = 0; p < 3; ++p) old += Sample(b, cell, r, c, p) > 4;  // zeros and the corner marks
    });
    EXPECT_EQ(old, 0u);
    // Only what is not a tile's memory is allocated again.
    EXPECT_EQ(a.fCount - allocations, allocations - tiles);
    // Read while next is alive, since its tiles now occupy part of what was kept.
    EXPECT_LT(wz_scratch_bytes_kept(), kept);
  }

  // Twice the limit: tiles in use and memory kept stay within it together.
  const uint64 limit = wz_scratch_limit();
  const uint64 slack = 2 * kWZDefaultTileBudget;
  auto large = MakeList(2000, 2000, 3, 2, a);
  uint64 peak = 0;
  ForEachTile(*large, a, true, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
    for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
      for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
        for (uint32 p = 0; p < 3; ++p) Sample(b, cell, r, c, p) = Pattern(r, c, p);
    gWZTileMutex.Unlock();
    peak = std::max(peak, wz_scratch_bytes_in_memory() + wz_scratch_bytes_kept());
    gWZTileMutex.Lock();
  });
  EXPECT_LE(peak, limit + slack);
  EXPECT_GT(wz_scratch_tiles_written(), 0u);
  EXPECT_EQ(FirstMismatch(*large, a), -1);

  // Zero drops the kept memory at once.
  wz_scratch_set_reuse(0);
  EXPECT_EQ(wz_scratch_bytes_kept(), 0u);
}

TEST_F(ScratchTest, APinnedTileIsNeverWrittenOutOrFreed) {
  CountingAllocator a;
  auto list = MakeList(2000, 3000, 3, 2, a);
  const dng_int_rect first = list->Grid().TileArea(0, 0);
  dng_pixel_buffer held;
  // Outlives the locked block: the pin, not the mutex, keeps the memory in place from here on.
  wz_tile* tile;
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    tile = list->AcquireTile(held, first, true, a);
  }
  for (uint32 r = 0; r < first.Height(); ++r)
    for (uint32 c = 0; c < first.Width(); ++c) Sample(held, first, r, c, 0) = Pattern(r, c, 0);
  // Pressure from every other tile: the lent one stays as it is.
  WritePattern(*list, a);
  EXPECT_GT(wz_scratch_tiles_written(), 0u);
  dng_scoped_mutex_lock lock(gWZTileMutex);
  EXPECT_TRUE(tile->HasMemory());
  // Dirty and not saved: its samples have not gone to the file. WritePattern also borrowed this
  // tile and returned its own pin, which leaves the one taken above.
  EXPECT_EQ(tile->State(), uint32(wz_tile_dirty));
  EXPECT_EQ(tile->PinCount(), 1);
  wz_tile_store_release_tile(tile);
}

TEST_F(ScratchTest, ThreadsReadingOneSavedTileWaitForOneReadBack) {
  CountingAllocator a;
  auto list = MakeList(2000, 3000, 3, 2, a);
  WritePattern(*list, a);
  // The least recently used tile went to the file first.
  const dng_int_rect cell = list->Grid().TileArea(0, 0);
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    // A precondition: with the tile still in memory the threads would not test the read back at
    // all.
    ASSERT_EQ(list->TileAt(0, 0)->State(), uint32(wz_tile_saved));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      dng_pixel_buffer b;
      wz_tile* tile;
      {
        // The mutex covers only the acquire; the samples are compared under each thread's own pin.
        dng_scoped_mutex_lock lock(gWZTileMutex);
        tile = list->AcquireTile(b, cell, false, a);
      }
      for (uint32 r = 0; r < cell.Height(); r += 17)
        for (uint32 c = 0; c < cell.Width(); c += 13) wrong += Sample(b, cell, r, c, 2) != Pattern(r, c, 2);
      dng_scoped_mutex_lock lock(gWZTileMutex);
      wz_tile_store_release_tile(tile);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ScratchTest, UniformTilesCostNoMemory) {
  CountingAllocator a;
  auto list = MakeList(2000, 3000, 1, 2, a);
  ForEachTile(*list, a, true, [&](dng_pixel_buffer& b, const dng_int_rect& cell) {
    for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
      for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c) Sample(b, cell, r, c, 0) = 321;
  });
  // The image has 12,000,000 bytes and fits under the 16 MiB limit, so zero comes from giving up
  // the memory of uniform tiles and not from spilling.
  EXPECT_EQ(wz_scratch_bytes_in_memory(), 0u);
  dng_scoped_mutex_lock lock(gWZTileMutex);
  uint32 value = 0;
  EXPECT_TRUE(list->UniformValue(dng_int_rect(0, 0, 2000, 3000), value));
  EXPECT_EQ(value, 321u);
}

TEST_F(ScratchTest, EightThreadsAcquireWriteAndClone) {
  CountingAllocator a;
  // 4 MiB against 11,520,000 bytes of samples, so tiles have to spill while the threads run.
  wz_scratch_set_limit(4u << 20);
  auto list = MakeList(1200, 1600, 3, 2, a);
  const wz_tile_grid& g = list->Grid();
  // Sized in advance: each thread fills its own slot, so the vector needs no lock.
  std::vector<ListPtr> clones(8);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (uint32 t = 0; t < 8; ++t) {
    // t is copied because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      // An exception leaving a thread would end the program, so it is counted instead.
      try {
        // Each thread owns every eighth tile of the source and one clone.
        for (uint32 i = t; i < g.TileCount(); i += 8) {
          const dng_int_rect cell = g.TileArea(i / g.tilesAcross, i % g.tilesAcross);
          dng_pixel_buffer b;
          wz_tile* tile;
          {
            dng_scoped_mutex_lock lock(gWZTileMutex);
            tile = list->AcquireTile(b, cell, true, a);
          }
          // Lent memory is written without the tile mutex, as the pipe does.
          for (uint32 r = uint32(cell.t); r < uint32(cell.b); ++r)
            for (uint32 c = uint32(cell.l); c < uint32(cell.r); ++c)
              for (uint32 p = 0; p < 3; ++p) Sample(b, cell, r, c, p) = Pattern(r, c, p);
          dng_scoped_mutex_lock lock(gWZTileMutex);
          wz_tile_store_release_tile(tile);
        }
        // Other threads may still be writing the source at this moment, so the clone is checked
        // only at the pixel written into it.
        clones[t] = CloneOf(*list, a);
        WriteOne(*clones[t], a, t, t, 50000);
        if (ReadOne(*clones[t], a, t, t) != 50000) ++failures;
      } catch (...) {
        ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Pixel (t, t) was overwritten in clone t only; the source must show its own value there.
  for (uint32 t = 0; t < 8; ++t) EXPECT_EQ(ReadOne(*list, a, t, t), Pattern(t, t, 0));
  EXPECT_EQ(FirstMismatch(*list, a), -1);
}

}  // namespace
