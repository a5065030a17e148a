/*
 * Checks how an area is cut into tiles, how the tiles are run on one or several threads, and how a
 * host fills in its size limits. Most threading tests give a recording task to PerformThreaded
 * with 1 and with 8 threads, then read back what its Start, Process and Finish hooks wrote.
 * Process may run on several threads at once, so the log, area and index list change under one
 * mutex. Failures come from the task at a chosen tile or from a sniffer after a chosen number of
 * polls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"

namespace {

struct size_task : dng_area_task {
  void Process(uint32, const dng_int_rect&, dng_abort_sniffer*) override {}
};

TEST(DngAreaTask, FindTileSizeExamples) {
  size_task task;
  // Points are height, then width. With tiles of at most 256 a side, 1000 rows need four tiles and
  // 600 columns need three, which gives 250 by 200.
  EXPECT_EQ(task.FindTileSize(dng_int_rect(0, 0, 1000, 600)), dng_int_point(250, 200));
  EXPECT_EQ(task.FindTileSize(dng_int_rect(0, 0, 100, 100)), dng_int_point(100, 100));
  EXPECT_EQ(task.FindTileSize(dng_int_rect(0, 0, 0, 100)), dng_int_point(0, 0));
  EXPECT_EQ(task.FindTileSize(dng_int_rect(5, 5, 5, 5)), dng_int_point(0, 0));

  struct cell_task : size_task {
    cell_task() { fUnitCell = dng_int_point(2, 2); }
  } cells;
  EXPECT_EQ(cells.FindTileSize(dng_int_rect(0, 0, 255, 255)), dng_int_point(256, 256));

  struct odd_cell_task : size_task {
    odd_cell_task() { fUnitCell = dng_int_point(3, 3); }
  } odd;
  // 257 splits into two of 129, rounded up to 129; 256 capped stays a
  // multiple of the cell (255) when rounding overshoots.
  EXPECT_EQ(odd.FindTileSize(dng_int_rect(0, 0, 511, 257)), dng_int_point(255, 129));
}

TEST(DngTileWalker, GridClippedToArea) {
  // The grid starts at the first rectangle's corner, not at the area's. Its lines at 256 and 512
  // cut the rows into three and the columns into two, so six clipped tiles come out, column by
  // column within a row.
  dng_tile_walker walker(dng_int_rect(0, 0, 256, 256), dng_int_rect(10, 10, 600, 300));
  std::vector<dng_int_rect> tiles;
  dng_int_rect tile;
  while (walker.NextTile(tile)) tiles.push_back(tile);
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles.front(), dng_int_rect(10, 10, 256, 256));
  EXPECT_EQ(tiles[1], dng_int_rect(10, 256, 256, 300));
  EXPECT_EQ(tiles.back(), dng_int_rect(512, 256, 600, 300));

  dng_tile_walker empty(dng_int_point(16, 16), dng_int_rect(4, 4, 4, 40));
  EXPECT_FALSE(empty.NextTile(tile));
}

// Records the hooks; fails or cancels on request.
class recording_task : public dng_area_task {
 public:
  explicit recording_task(uint32 minArea = 0) {
    fMinTaskArea = minArea;
    fMaxTileSize = dng_int_point(32, 32);
  }

  void Start(uint32 threads, const dng_int_point& tile, dng_memory_allocator*, dng_abort_sniffer*) override {
    std::lock_guard<std::mutex> g(lock);
    log += "S" + std::to_string(threads);
    startThreads = threads;
    tileSize = tile;
  }
  void Process(uint32 index, const dng_int_rect& tile, dng_abort_sniffer*) override {
    EXPECT_LT(index, startThreads);
    // Thrown before anything is recorded, so the failing tile is not in indices. fetch_add returns
    // the old count: with failAtTile 5 the sixth call fails, and no other does.
    if (failAtTile >= 0 && processed.fetch_add(1) == failAtTile) dng_throw_bad_format();
    std::lock_guard<std::mutex> g(lock);
    // Repeats of P are folded into one, so the expected log is the same for any number of tiles.
    // back() needs the entry that Start has already written.
    if (log.back() != 'P') log += "P";
    area += uint64(tile.Height()) * tile.Width();
    indices.push_back(index);
  }
  void Finish(uint32 threads) override {
    std::lock_guard<std::mutex> g(lock);
    log += "F" + std::to_string(threads);
  }

  std::mutex lock;
  std::string log;
  uint32 startThreads = 0;
  dng_int_point tileSize;
  uint64 area = 0;
  std::vector<uint32> indices;
  int failAtTile = -1;
  std::atomic<int> processed{0};
};

// Lets the first fAfter polls pass and throws on every later one. The counter is atomic because
// several threads may poll one sniffer.
class cancel_sniffer : public dng_abort_sniffer {
 public:
  explicit cancel_sniffer(int after) : fAfter(after) {}
  void Sniff() override {
    if (fPolls.fetch_add(1) >= fAfter) dng_throw_exception(dng_error_user_cancel);
  }
  std::atomic<int> fPolls{0};

 private:
  int fAfter;
};

TEST(DngAreaTask, HookOrderOnOneAndEightThreads) {
  const dng_int_rect area(3, 7, 3 + 500, 7 + 300);
  for (uint32 threads : {1u, 8u}) {
    recording_task task;
    dng_area_task::PerformThreaded(task, area, nullptr, nullptr, threads);
    EXPECT_EQ(task.log, "S" + std::to_string(threads) + "PF" + std::to_string(threads)) << threads;
    EXPECT_EQ(task.area, uint64(500) * 300);
    // Indices count from 0, so this shows that the last thread got at least one tile.
    const uint32 highest = *std::max_element(task.indices.begin(), task.indices.end());
    EXPECT_EQ(highest + 1, threads);
  }
  // More threads than allowed are cut to the per-thread slots.
  recording_task many;
  dng_area_task::PerformThreaded(many, area, nullptr, nullptr, 64);
  EXPECT_EQ(many.startThreads, kMaxMPThreads);
  // A small area runs on one thread.
  recording_task small(1u << 20);
  dng_area_task::PerformThreaded(small, area, nullptr, nullptr, 8);
  EXPECT_EQ(small.log, "S1PF1");
}

TEST(DngAreaTask, EmptyAreaProcessesNothing) {
  for (uint32 threads : {1u, 8u}) {
    recording_task task;
    dng_area_task::PerformThreaded(task, dng_int_rect(10, 10, 10, 500), nullptr, nullptr, threads);
    EXPECT_TRUE(task.indices.empty());
    EXPECT_EQ(task.tileSize, dng_int_point(0, 0));
  }
}

TEST(DngAreaTask, FirstExceptionWinsAndFinishDoesNotRun) {
  for (uint32 threads : {1u, 8u}) {
    recording_task task;
    // The area below makes 16 * 16 = 256 tiles of 32 by 32; on one thread exactly five are
    // recorded before the throw.
    task.failAtTile = 5;
    EXPECT_EQ(DngErrorOf([&] {
                dng_area_task::PerformThreaded(task, dng_int_rect(0, 0, 512, 512), nullptr, nullptr, threads);
              }),
              dng_error_bad_format);
    EXPECT_EQ(task.log.find('F'), std::string::npos);
    // The others stopped instead of finishing the whole area.
    EXPECT_LT(task.indices.size(), 256u);
  }
}

TEST(DngAreaTask, SnifferCancelStopsEveryThread) {
  for (uint32 threads : {1u, 8u}) {
    cancel_sniffer sniffer(0);
    recording_task task;
    EXPECT_EQ(DngErrorOf([&] {
                dng_area_task::PerformThreaded(task, dng_int_rect(0, 0, 512, 512), nullptr, &sniffer, threads);
              }),
              dng_error_user_cancel);
    // The first poll already throws, so each thread has to poll before its first tile.
    EXPECT_TRUE(task.indices.empty()) << threads;

    cancel_sniffer later(20);
    recording_task part;
    EXPECT_EQ(DngErrorOf([&] {
                dng_area_task::PerformThreaded(part, dng_int_rect(0, 0, 512, 512), nullptr, &later, threads);
              }),
              dng_error_user_cancel);
    // Only 20 polls pass, so with a poll ahead of each tile at most 20 of the 256 can be
    // processed.
    EXPECT_LE(part.indices.size(), 20u);
  }
}

TEST(DngHost, DefaultsRunnerAndSizes) {
  dng_host host;
  EXPECT_FALSE(host.IsTransientError(dng_error_reserved_100004));
  EXPECT_EQ(host.AreaTaskThreadCount(), 1u);
  host.SniffForAbort();  // null sniffer: nothing
  recording_task task;
  host.PerformAreaTask(task, dng_int_rect(0, 0, 100, 100));
  EXPECT_EQ(task.log, "S1PF1");

  struct sizes {
    uint32 minimum, preferred, maximum;
    uint32 wantMinimum, wantPreferred;
  };
  // A preferred size of 0 takes the maximum, and one above the maximum is cut to it. A minimum of
  // 0 is then derived from the preferred size: 512 gives 490, and 256 gives 160 while 257 gives
  // 257.
  const sizes table[] = {
      {0, 256, 0, 160, 256},          {0, 257, 0, 257, 257}, {0, 2048, 0, 1960, 2048},
      {1500, 2000, 1000, 1000, 1000}, {0, 0, 512, 490, 512}, {0, 0, 0, 0, 0},
  };
  for (const sizes& s : table) {
    dng_host h;
    h.SetMinimumSize(s.minimum);
    h.SetPreferredSize(s.preferred);
    h.SetMaximumSize(s.maximum);
    h.NormalizeSizes();
    EXPECT_EQ(h.MinimumSize(), s.wantMinimum) << s.preferred;
    EXPECT_EQ(h.PreferredSize(), s.wantPreferred) << s.preferred;
  }
}

}  // namespace
