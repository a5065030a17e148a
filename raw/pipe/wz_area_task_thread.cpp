/*
 * Spreads an area task over worker threads, one vertical strip each, while the calling thread
 * serves their messages. The strips may feed a pool from which idle workers take tiles of slower
 * ones. The first error is kept under the task mutex and thrown on the calling thread after the
 * join. Each strip holds one pending count, which must be released exactly once, whether or not
 * its thread starts, or the message loop would not end.
 */
#include "raw/pipe/wz_area_task_thread.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <new>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_message_queue.h"
#include "raw/pipe/wz_sniffer.h"

namespace {

void StoreFirstError(dng_mutex& taskMutex, int32& errorCode, int32 code) {
  dng_scoped_mutex_lock lock(taskMutex);
  if (errorCode == 0) errorCode = code;
}

uint64 CeilDiv(uint64 a, uint64 b) { return (a + b - 1) / b; }

// Processor seconds of the workers this thread has joined. Run adds a worker's own sum to its
// time, so nested passes count towards the outermost caller.
thread_local double tWorkerSeconds = 0;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

double wz_area_task_worker_seconds() { return tWorkerSeconds; }

// The references are kept as pointers, so what they name must outlive the thread. The fields are
// set before Start because Run reads them at once.
void wz_area_task_thread::Launch(dng_area_task& task, const dng_int_rect& area, const dng_int_point& tileSize,
                                 dng_memory_allocator* allocator, dng_abort_sniffer* sniffer, dng_mutex& taskMutex,
                                 int32& errorCode, uint32 threadIndex, wz_main_thread_rendezvous* rendezvous,
                                 wz_area_tile_pool* pool) {
  fTask = &task;
  fArea = area;
  fTileSize = tileSize;
  fAllocator = allocator;
  fSniffer = sniffer;
  fTaskMutex = &taskMutex;
  fErrorCode = &errorCode;
  fThreadIndex = threadIndex;
  fRendezvous = rendezvous;
  fPool = pool;
  Start(kWZMinThreadStackBytes);
}

void wz_area_task_thread::Run() {
  try {
    if (fPool) {
      fPool->Run(*fTask, fThreadIndex, fSniffer);
    } else {
      fTask->ProcessOnThread(fThreadIndex, fArea, fTileSize, fSniffer);
    }
  } catch (...) {
    StoreFirstError(*fTaskMutex, *fErrorCode, wz_current_error_code());
  }
  fSeconds = ThreadSeconds() + tWorkerSeconds;
  // Comes last, after any error and the time are stored, since it may let the master's loop
  // finish.
  if (fRendezvous) fRendezvous->ReleasePending();
}

// Each fLeft word packs a strip's untaken range: the next front index in the high 32 bits, the end
// in the low 32. Ten tiles start as front 0, back 10.
wz_area_tile_pool::wz_area_tile_pool(const dng_area_task& task, const dng_int_rect& area, uint32 stripWidth,
                                     uint32 strips, const dng_int_point& tileSize)
    : fTiles(strips), fLeft(new std::atomic<uint64>[strips]) {
  dng_int_rect strip(area.t, area.l, area.b, area.l);
  for (uint32 i = 0; i < strips; ++i) {
    strip.l = strip.r;
    strip.r = int32(std::min<int64>(int64(strip.l) + stripWidth, area.r));
    task.CollectTiles(strip, tileSize, fTiles[i]);
    fLeft[i].store(fTiles[i].size(), std::memory_order_relaxed);
  }
}

// Both ends sit in one word, so owner and helper cannot take the same tile. With front 3 and back
// 4 one exchange succeeds; the other fails, reloads left and finds the range empty. Relaxed order
// is enough, as the tile lists are filled before the workers start.
bool wz_area_tile_pool::TakeFront(uint32 strip, uint32& index) {
  uint64 left = fLeft[strip].load(std::memory_order_relaxed);
  for (;;) {
    const uint64 front = left >> 32, back = left & 0xFFFFFFFFu;
    if (front >= back) return false;
    if (fLeft[strip].compare_exchange_weak(left, ((front + 1) << 32) | back, std::memory_order_relaxed)) {
      index = uint32(front);
      return true;
    }
  }
}

bool wz_area_tile_pool::TakeBack(uint32 strip, uint32& index) {
  uint64 left = fLeft[strip].load(std::memory_order_relaxed);
  for (;;) {
    const uint64 front = left >> 32, back = left & 0xFFFFFFFFu;
    if (front >= back) return false;
    if (fLeft[strip].compare_exchange_weak(left, (front << 32) | (back - 1), std::memory_order_relaxed)) {
      index = uint32(back - 1);
      return true;
    }
  }
}

void wz_area_tile_pool::Run(dng_area_task& task, uint32 own, dng_abort_sniffer* sniffer) {
  if (own >= kMaxMPThreads) dng_throw_program_error("thread index beyond the per-thread slots");
  const auto process = [&](uint32 strip, uint32 index) {
    dng_sniff_for_abort(sniffer);
    // A tile taken from another strip still runs under this worker's own index, so per-thread
    // state is not shared between threads.
    task.Process(own, fTiles[strip][index], sniffer);
  };
  uint32 index = 0;
  while (TakeFront(own, index)) process(own, index);
  for (;;) {
    // The fullest strip left, so that the workers end together.
    uint32 fullest = 0;
    uint64 most = 0;
    for (uint32 s = 0; s < fTiles.size(); ++s) {
      const uint64 left = fLeft[s].load(std::memory_order_relaxed);
      const uint64 count = (left & 0xFFFFFFFFu) - std::min(left >> 32, left & 0xFFFFFFFFu);
      if (count > most) {
        most = count;
        fullest = s;
      }
    }
    // Nothing is left to hand out, though other workers may still be processing their last tiles.
    if (most == 0) return;
    // Another worker may have emptied the strip since the scan; the loop then simply scans again.
    if (TakeBack(fullest, index)) process(fullest, index);
  }
}

// Strips may be fewer than the workers, never more. For 1000 x 800 pixels, 6 workers and a minimum
// area of 160000, an even share is 167 columns, the minimum raises it to 200, and 5 strips result.
// Rounding to the unit cell comes after rounding to 8, so whole cells win: a cell of 6 turns 200
// into 204.
wz_area_strips wz_area_task_strips(const dng_area_task& task, const dng_int_rect& area, uint32 workers) {
  wz_area_strips strips;
  const uint64 width = area.Width(), height = area.Height();
  if (width == 0 || height == 0 || workers == 0) return strips;
  uint64 s = CeilDiv(width, workers);
  s = std::max<uint64>(s, task.MinTaskArea() / height);
  s = CeilDiv(s, 8) * 8;
  const uint64 cell = uint64(std::max(task.UnitCell().h, 1));
  s = CeilDiv(s, cell) * cell;
  s = std::min(s, width);
  strips.width = uint32(s);
  strips.count = uint32(CeilDiv(width, s));
  return strips;
}

void MPPerformAreaTask(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                       dng_abort_sniffer* sniffer, wz_main_thread_rendezvous* rendezvous) {
  const uint32 limit = wz_thread_limit();
  const uint64 pixels = uint64(area.Width()) * area.Height();
  const uint32 workers = std::min(limit, task.MaxThreads());
  const wz_area_strips strips =
      workers > 1 && pixels > task.MinTaskArea() ? wz_area_task_strips(task, area, workers) : wz_area_strips{};
  // Too little work or too few threads: the task runs on the calling thread, and rendezvous is not
  // used.
  if (limit <= 1 || task.MaxThreads() <= 1 || strips.count <= 1) {
    dng_area_task::Perform(task, area, allocator, sniffer);
    return;
  }

  wz_message_queue localQueue;
  wz_main_thread_rendezvous& queue = rendezvous ? *rendezvous : localQueue;
  const uint32 n = strips.count;
  dng_int_rect strip(area.t, area.l, area.b, int32(std::min<int64>(int64(area.l) + strips.width, area.r)));
  // The first strip is the widest, and its tile size serves all of them.
  const dng_int_point tileSize = task.FindTileSize(strip);
  task.Start(n, tileSize, allocator, sniffer);
  std::unique_ptr<wz_area_tile_pool> pool;
  if (task.TilesMayChangeThreads()) pool = std::make_unique<wz_area_tile_pool>(task, area, strips.width, n, tileSize);

  dng_mutex taskMutex("MPPerformAreaTask", wz_lock_level_area_task);
  int32 errorCode = 0;
  wz_area_task_master_sniffer master(sniffer, taskMutex, errorCode);
  wz_area_task_slave_sniffer slave(taskMutex, errorCode);
  if (sniffer) slave.SetPriority(sniffer->Priority());
  // Declared after the sniffers: the workers are joined before what they use goes.
  std::unique_ptr<wz_area_task_thread[]> threads(new wz_area_task_thread[kMaxMPThreads]);

  // Set before any launch, because a quick worker may release its count while later strips are
  // still being started.
  queue.SetPendingCount(int32(n));
  uint32 next = 0;  // strips not yet handed out still hold their pending count
  uint32 message = 0, parameter = 0;
  wz_main_thread_rendezvous::message_type* object = nullptr;
  try {
    for (; next < n; ++next) {
      dng_scoped_mutex_lock lock(taskMutex);
      // After an error no more strips are launched, but their counts are still given back.
      if (errorCode != 0) {
        queue.ReleasePending();
      } else {
        try {
          threads[next].Launch(task, strip, tileSize, allocator, &slave, taskMutex, errorCode, next, &queue,
                               pool.get());
        } catch (...) {
          queue.ReleasePending();
          // A failed launch does not leave the loop; its error is thrown after the workers already
          // running are joined.
          if (errorCode == 0) errorCode = wz_current_error_code();
        }
      }
      strip.l = strip.r;
      strip.r = int32(std::min<int64>(int64(strip.l) + strips.width, area.r));
    }
    while (queue.GetMessage(message, parameter, object, sniffer ? &master : nullptr)) {
      queue.Dispatch(message, parameter);
      queue.MessageDone(object);
    }
  } catch (...) {
    // Whatever ends the master early stops the workers at their next poll;
    // their messages are still taken (not handled) so that none waits forever
    // on a sender's reply before they are joined.
    StoreFirstError(taskMutex, errorCode, wz_current_error_code());
    try {
      // Starts at the first strip not handed out; earlier ones have released their count or will
      // do so at the end of Run.
      for (; next < n; ++next) queue.ReleasePending();
      while (queue.GetMessage(message, parameter, object, nullptr)) queue.MessageDone(object);
    } catch (...) {
    }
    throw;
  }

  // Joined first: each worker's time is then its whole.
  for (uint32 i = 0; i < n; ++i) {
    threads[i].Wait();
    tWorkerSeconds += threads[i].Seconds();
  }
  {
    dng_scoped_mutex_lock lock(taskMutex);
    // Finish is skipped when any worker failed.
    if (errorCode != 0) dng_throw_exception(errorCode);
  }
  task.Finish(n);
}

// Call only from inside a catch block: the bare throw raises the current exception again to sort
// it by type, and without one it ends the program.
int32 wz_current_error_code(int32 otherwise) {
  try {
    throw;
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    return dng_error_memory_full;
  } catch (...) {
    return otherwise;
  }
}
