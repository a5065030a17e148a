// Area tasks on worker threads: the task's area is cut into vertical strips,
// one worker each (at most 8), while the calling thread only coordinates,
// handles messages and polls the caller's sniffer. Where a tile comes out the
// same on any thread (dng_area_task::TilesMayChangeThreads), a worker that has
// finished its strip takes the last tiles left of the fullest other one: a
// worker the processor gives less time to then holds the others up by at
// most a tile. The first error of any worker wins and is thrown once every
// worker has ended.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_thread.h"

class dng_abort_sniffer;
class dng_area_task;
class dng_memory_allocator;
class wz_main_thread_rendezvous;

// Inside a catch block: the code of the exception being handled — a DNG
// error's own code, memory full for memory exhaustion, else `otherwise`.
int32 wz_current_error_code(int32 otherwise = dng_error_program);

// The strips' tiles, each strip's taken from its front by its own worker and
// from its back by the others once theirs are done.
class wz_area_tile_pool {
 public:
  wz_area_tile_pool(const dng_area_task& task, const dng_int_rect& area, uint32 stripWidth, uint32 strips,
                    const dng_int_point& tileSize);
  // Processes strip `own`'s tiles, then others' until none is left.
  void Run(dng_area_task& task, uint32 own, dng_abort_sniffer* sniffer);

 private:
  bool TakeFront(uint32 strip, uint32& index);
  bool TakeBack(uint32 strip, uint32& index);

  std::vector<std::vector<dng_int_rect>> fTiles;
  // Per strip, the next tile from the front in the high word, one past the last from the back in the low.
  std::unique_ptr<std::atomic<uint64>[]> fLeft;
};

class wz_area_task_thread : public wz_thread {
 public:
  wz_area_task_thread() : wz_thread("wz_area_task") {}
  ~wz_area_task_thread() override { Wait(); }

  // Starts a worker over one strip. Memory full (100005) when no thread can be made.
  void Launch(dng_area_task& task, const dng_int_rect& area, const dng_int_point& tileSize,
              dng_memory_allocator* allocator, dng_abort_sniffer* sniffer, dng_mutex& taskMutex, int32& errorCode,
              uint32 threadIndex, wz_main_thread_rendezvous* rendezvous, wz_area_tile_pool* pool = nullptr);

  void Run() override;
  // Processor seconds the worker took, its own workers' included; read once
  // it has been waited for.
  double Seconds() const { return fSeconds; }

 private:
  dng_area_task* fTask = nullptr;
  dng_int_rect fArea;
  dng_int_point fTileSize;
  dng_memory_allocator* fAllocator = nullptr;
  dng_abort_sniffer* fSniffer = nullptr;
  dng_mutex* fTaskMutex = nullptr;
  int32* fErrorCode = nullptr;
  uint32 fThreadIndex = 0;
  wz_main_thread_rendezvous* fRendezvous = nullptr;
  wz_area_tile_pool* fPool = nullptr;
  double fSeconds = 0;
};

// Processor seconds that the workers of area tasks run from the calling
// thread have taken so far (their own workers' included): a thread's
// CLOCK_THREAD_CPUTIME_ID leaves out the work it hands to them, which a
// caller timing its own work (a decode) adds from the difference of two
// readings.
double wz_area_task_worker_seconds();

// Runs on the calling thread when threads would not pay (one strip, a small
// area, a task limited to one thread). allocator, sniffer and rendezvous may
// be null; without a rendezvous a local queue serves.
void MPPerformAreaTask(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                       dng_abort_sniffer* sniffer, wz_main_thread_rendezvous* rendezvous);

// The strip width and count MPPerformAreaTask uses for `workers` workers;
// count 1 or less means the calling thread does the work.
struct wz_area_strips {
  uint32 width = 0;
  uint32 count = 0;
};
wz_area_strips wz_area_task_strips(const dng_area_task& task, const dng_int_rect& area, uint32 workers);
