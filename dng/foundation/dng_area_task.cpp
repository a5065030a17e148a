/*
 * Cuts a rectangle into tiles shaped by a task's unit cell, size limit and repeating grids, and
 * runs the task over them on one thread or several. The tile size is settled first and handed to
 * Start before any tile is processed; Finish runs only when nothing has thrown. The threaded path
 * gives each thread one horizontal band and its own index, and a shared stop flag lets a failure
 * in one end the others. Underneath, a walker steps through the cells of a grid and clips them to
 * an area.
 */
#include "dng/foundation/dng_area_task.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"

void dng_area_task::Start(uint32, const dng_int_point&, dng_memory_allocator*, dng_abort_sniffer*) {}

void dng_area_task::Finish(uint32) {}

namespace {

// A task without a grid returns an empty one; the whole area then serves as its single cell, so
// callers need no special case.
dng_int_rect OrArea(const dng_int_rect& tile, const dng_int_rect& area) { return tile.IsEmpty() ? area : tile; }

uint32 CeilDiv(uint32 a, uint32 b) { return (a + b - 1) / b; }

uint32 RoundUpTo(uint32 value, uint32 cell) { return CeilDiv(value, cell) * cell; }

}  // namespace

dng_int_point dng_area_task::FindTileSize(const dng_int_rect& area) const {
  // An empty area has no tiles; dividing by its zero extent would fault.
  if (area.IsEmpty()) return dng_int_point(0, 0);

  const dng_int_rect grids[3] = {OrArea(RepeatingTile1(), area), OrArea(RepeatingTile2(), area),
                                 OrArea(RepeatingTile3(), area)};
  uint32 repeatV = grids[0].Height();
  uint32 repeatH = grids[0].Width();
  // The smallest cell height and width of the three grids bound the tile, as a larger tile would
  // be cut at a grid line anyway.
  for (const dng_int_rect& g : grids) {
    repeatV = std::min(repeatV, g.Height());
    repeatH = std::min(repeatH, g.Width());
  }
  const dng_int_point maxTile = MaxTileSize();
  const dng_int_point cell = UnitCell();
  const uint32 maxV = static_cast<uint32>(std::max(maxTile.v, 1));
  const uint32 maxH = static_cast<uint32>(std::max(maxTile.h, 1));
  const uint32 cellV = static_cast<uint32>(std::max(cell.v, 1));
  const uint32 cellH = static_cast<uint32>(std::max(cell.h, 1));
  if (repeatV == 0 || repeatH == 0) return dng_int_point(0, 0);

  uint32 tileV = std::min(maxV, repeatV);
  uint32 tileH = std::min(maxH, repeatH);
  // Evens out the tiles instead of leaving a small remainder: 1000 rows with a limit of 256 need 4
  // tiles, so each gets 250 rows.
  tileV = CeilDiv(repeatV, CeilDiv(repeatV, tileV));
  tileH = CeilDiv(repeatH, CeilDiv(repeatH, tileH));
  if (cellV != 1 || cellH != 1) {
    tileV = RoundUpTo(tileV, cellV);
    tileH = RoundUpTo(tileH, cellH);
  }
  // Rounding up to the unit cell may have passed the limit. With a limit of 256 and a cell of 100,
  // 250 became 300 and now drops to 200. A cell larger than the limit wins over it, so the tile
  // never falls to zero.
  if (tileV > maxV) tileV = std::max(maxV / cellV * cellV, cellV);
  if (tileH > maxH) tileH = std::max(maxH / cellH * cellH, cellH);
  return dng_int_point(static_cast<int32>(tileV), static_cast<int32>(tileH));
}

namespace {

// Walks the tiles of `area` within the task's repeating grids, outermost grid first.
template <typename Visit>
void ForEachTile(const dng_area_task& task, const dng_int_rect& area, const dng_int_point& tileSize, Visit&& visit) {
  if (area.IsEmpty()) return;
  const dng_int_rect grid1 = OrArea(task.RepeatingTile1(), area);
  const dng_int_rect grid2 = OrArea(task.RepeatingTile2(), area);
  const dng_int_rect grid3 = OrArea(task.RepeatingTile3(), area);

  dng_int_rect tile3, tile2, tile1, tile;
  // Each walker covers just the tile of the one outside it, so a final tile lies within one cell
  // of each grid.
  dng_tile_walker walker3(grid3, area);
  while (walker3.NextTile(tile3)) {
    dng_tile_walker walker2(grid2, tile3);
    while (walker2.NextTile(tile2)) {
      dng_tile_walker walker1(grid1, tile2);
      while (walker1.NextTile(tile1)) {
        // This grid is anchored at the corner of tile1, so tiling starts afresh in each cell.
        dng_tile_walker walker(tileSize, tile1);
        while (walker.NextTile(tile)) visit(tile);
      }
    }
  }
}

}  // namespace

void dng_area_task::CollectTiles(const dng_int_rect& area, const dng_int_point& tileSize,
                                 std::vector<dng_int_rect>& tiles) const {
  ForEachTile(*this, area, tileSize, [&](const dng_int_rect& tile) { tiles.push_back(tile); });
}

void dng_area_task::ProcessOnThread(uint32 threadIndex, const dng_int_rect& area, const dng_int_point& tileSize,
                                    dng_abort_sniffer* sniffer) {
  if (threadIndex >= kMaxMPThreads) dng_throw_program_error("thread index beyond the per-thread slots");
  ForEachTile(*this, area, tileSize, [&](const dng_int_rect& tile) {
    dng_sniff_for_abort(sniffer);
    Process(threadIndex, tile, sniffer);
  });
}

void dng_area_task::Perform(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                            dng_abort_sniffer* sniffer) {
  const dng_int_point tileSize = task.FindTileSize(area);
  task.Start(1, tileSize, allocator, sniffer);
  task.ProcessOnThread(0, area, tileSize, sniffer);
  task.Finish(1);
}

namespace {

// Stands between the workers and the caller's sniffer: once one worker has
// failed, every other stops at its next poll.
class stop_sniffer final : public dng_abort_sniffer {
 public:
  // Takes over the caller's priority, because the workers poll this object and their waits depend
  // on its value.
  explicit stop_sniffer(dng_abort_sniffer* outer) : fOuter(outer) { SetPriority(outer ? outer->Priority() : 2); }
  bool IsThreadSafe() override { return true; }
  void Sniff() override {
    // The cancel error only unwinds the worker. PerformThreaded has by then recorded the real
    // failure, or is about to report memory full, so this error does not reach the caller.
    if (fStopped.load(std::memory_order_acquire)) dng_throw_exception(dng_error_user_cancel);
    if (fOuter) {
      std::lock_guard<std::mutex> guard(fOuterLock);
      fOuter->Sniff();
    }
  }
  void Stop() { fStopped.store(true, std::memory_order_release); }

 private:
  dng_abort_sniffer* fOuter;
  std::mutex fOuterLock;  // the caller's sniffer need not be thread-safe
  std::atomic<bool> fStopped{false};
};

}  // namespace

void dng_area_task::PerformThreaded(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                                    dng_abort_sniffer* sniffer, uint32 threadCount) {
  const dng_int_point tileSize = task.FindTileSize(area);
  uint32 threads = std::clamp<uint32>(std::min(threadCount, task.MaxThreads()), 1, kMaxMPThreads);
  const uint64 pixels = uint64(area.Height()) * area.Width();
  // An area of exactly MinTaskArea pixels still runs on one thread. The zero test covers an empty
  // area and keeps the division by the tile height below from faulting.
  if (pixels <= task.MinTaskArea() || tileSize.v == 0) threads = 1;

  // Bands of whole tile rows, as even as the tile rows allow.
  std::vector<dng_int_rect> bands;
  if (threads > 1) {
    const uint32 tileRows = CeilDiv(area.Height(), static_cast<uint32>(tileSize.v));
    // With no more threads than tile rows, each band gets at least one row.
    threads = std::min(threads, tileRows);
    int32 top = area.t;
    for (uint32 i = 0; i < threads; ++i) {
      // The first bands take the remainder: 10 tile rows on 4 threads give 3, 3, 2 and 2.
      const uint32 rows = tileRows / threads + (i < tileRows % threads ? 1 : 0);
      const int32 bottom = i + 1 == threads
                               ? area.b
                               : static_cast<int32>(std::min<int64>(int64(top) + int64(rows) * tileSize.v, area.b));
      bands.emplace_back(top, area.l, bottom, area.r);
      top = bottom;
    }
  }
  // Tested again here because a single tile row also brings the count down to one.
  if (threads <= 1) {
    Perform(task, area, allocator, sniffer);
    return;
  }

  // Start gets the final thread count and runs before any worker exists, so per-thread state can
  // be set up without locking.
  task.Start(threads, tileSize, allocator, sniffer);

  stop_sniffer stopper(sniffer);
  std::mutex errorLock;
  std::exception_ptr firstError;
  // An exception that left a thread's function would terminate the process, so all are caught
  // here. The error is stored before the stop flag is set, which keeps the cancellations that
  // follow from taking its place.
  auto run = [&](uint32 index) {
    try {
      task.ProcessOnThread(index, bands[index], tileSize, &stopper);
    } catch (...) {
      std::lock_guard<std::mutex> guard(errorLock);
      if (!firstError) firstError = std::current_exception();
      stopper.Stop();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (uint32 i = 1; i < threads; ++i) workers.emplace_back(run, i);
  } catch (...) {
    stopper.Stop();
    // Workers already running refer to locals of this call, and destroying a joinable thread
    // terminates the process, so they are joined before the throw.
    for (std::thread& w : workers) w.join();
    dng_throw_memory_full();
  }
  run(0);
  // After the joins no worker is left, so firstError can be read without the lock.
  for (std::thread& w : workers) w.join();
  if (firstError) std::rethrow_exception(firstError);

  task.Finish(threads);
}

// Anchors the grid at the area's own corner, so only the last row and column can be cut short.
dng_tile_walker::dng_tile_walker(const dng_int_point& tileSize, const dng_int_rect& area) {
  Initialize(dng_int_rect(area.t, area.l, area.t + tileSize.v, area.l + tileSize.h), area);
}

dng_tile_walker::dng_tile_walker(const dng_int_rect& tile, const dng_int_rect& area) { Initialize(tile, area); }

dng_tile_walker::dng_tile_walker(const dng_image& image, const dng_int_rect& area) {
  Initialize(image.RepeatingTile(), dng_int_rect_intersection(area, image.Bounds()));
}

void dng_tile_walker::Initialize(const dng_int_rect& tile, const dng_int_rect& area) {
  fArea = area;
  if (area.IsEmpty() || tile.IsEmpty()) return;  // last < first: no tiles
  fTileWidth = tile.r - tile.l;
  fTileHeight = tile.b - tile.t;
  fHorizontalFirst = (area.l - tile.l) / fTileWidth;
  // The end is exclusive, hence the - 1. With tiles 256 wide from 0, an area from 300 to 512 has
  // first and last column 1; ending at 513 it would reach column 2.
  fHorizontalLast = (area.r - tile.l - 1) / fTileWidth;
  fVerticalFirst = (area.t - tile.t) / fTileHeight;
  fVerticalLast = (area.b - tile.t - 1) / fTileHeight;
  fVerticalIndex = fVerticalFirst;
  fHorizontalIndex = fHorizontalFirst;
  fTileTop = tile.t + fVerticalFirst * fTileHeight;
  fTileLeft = fFirstLeft = tile.l + fHorizontalFirst * fTileWidth;
}

bool dng_tile_walker::NextTile(dng_int_rect& tile) {
  if (fVerticalIndex > fVerticalLast) return false;
  // Outer edges come from the area and inner ones from the grid: columns 300 to 600 on a 256 grid
  // give 300..512 and 512..600. A lone tile takes all its edges from the area.
  tile.t = fVerticalIndex == fVerticalFirst ? fArea.t : fTileTop;
  tile.b = fVerticalIndex == fVerticalLast ? fArea.b : fTileTop + fTileHeight;
  tile.l = fHorizontalIndex == fHorizontalFirst ? fArea.l : fTileLeft;
  tile.r = fHorizontalIndex == fHorizontalLast ? fArea.r : fTileLeft + fTileWidth;
  if (fHorizontalIndex < fHorizontalLast) {
    ++fHorizontalIndex;
    fTileLeft += fTileWidth;
  } else {
    // The row is done: move down one and return to the first column. Passing the last row is what
    // ends the walk at the next call.
    ++fVerticalIndex;
    fTileTop += fTileHeight;
    fHorizontalIndex = fHorizontalFirst;
    fTileLeft = fFirstLeft;
  }
  return true;
}
