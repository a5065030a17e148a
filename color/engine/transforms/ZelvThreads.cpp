// The worker pool of a context: one job at a time, cut into parts that the
// workers and the calling thread convert side by side.
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "color/engine/transforms/ZelvTransform.h"

using namespace zelv_status;

namespace {
// Workers convert with the kernels' stack check on; their stacks are far
// larger than the budget the check allows.
constexpr size_t kWorkerStack = size_t(2) << 20;
// Address-sanitised frames are several times larger than the frames the
// budget was set for, so such builds scale it (the stacks have room).
#if defined(KESTRIN_ADDRESS_SANITIZED)
constexpr uint32_t kWorkerBudget = 130048 * 8;
#else
constexpr uint32_t kWorkerBudget = 130048;
#endif
// The calling thread converts a part too, so a job has at most 16 parts.
constexpr uint32_t kMaxWorkers = 15;
}  // namespace

// The library may answer 0 when the count is unknown; that is taken as one processor.
uint32_t ZelvProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

// Stops at the first processor whose file cannot be opened, so numbering is expected to have no
// gaps. A list such as "0,4" or "2-3" means sharing, a lone "0" does not.
bool ZelvHasHyperThreading() {
  // A core shared by two logical processors lists both as thread siblings.
  for (uint32_t cpu = 0; cpu < 4096; ++cpu) {
    std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
    if (!in) return false;
    std::string list;
    std::getline(in, list);
    if (list.find_first_of(",-") != std::string::npos) return true;
  }
  return false;
}

// One processor is left for the calling thread and, with shared cores and more than two
// processors, one more. Eight such processors give 6. A `limit` of 4 then returns 4 and stays 4,
// while a `limit` of 100 returns 6 and is lowered to 6. A single processor gives 0 and sets the
// limit to 0.
uint32_t ZelvWorkerCount(uint32_t processors, bool hyperThreading, uint32_t& limit) {
  int64_t n = int64_t(processors) - 1;
  if (hyperThreading && processors > 2) --n;
  if (n > kMaxWorkers) n = kMaxWorkers;
  if (n < int64_t(limit)) {
    limit = uint32_t(n < 0 ? 0 : n);
  } else {
    n = limit;
  }
  return n < 1 ? 0 : uint32_t(n);
}

// Cuts by rows, or by columns when there is just one row. Dividing what remains by the parts still
// to fill spreads the remainder: 10 rows in 4 parts give 2, 2, 3 and 3. Clamping k to the total
// keeps parts from being empty. `parts` must have room for k entries, and the return value is the
// number filled.
uint32_t ZelvSplitArea(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                       uint32_t columns, uint32_t k, ZelvApplyPart* parts) {
  const bool byColumns = rows < 2;
  const uint32_t total = byColumns ? columns : rows;
  if (k > total) k = total;
  uint32_t start = 0;
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t share = (total - start) / (k - i);
    ZelvApplyPart& p = parts[i];
    p.source = ZelvBufferDescriptor{};
    p.destination = ZelvBufferDescriptor{};
    const int32_t r = byColumns ? 0 : int32_t(start), c = byColumns ? int32_t(start) : 0;
    ZelvSubBlock(p.source, source, r, c, columns);
    ZelvSubBlock(p.destination, destination, r, c, columns);
    p.rows = byColumns ? rows : share;
    p.columns = byColumns ? share : columns;
    start += share;
  }
  return k;
}

// The mutex guards the flags and the job fields. While `busy` is set, Run leaves `parts`
// unchanged, so workers may read their part without the lock.
struct ZelvMPState::Impl {
  struct Worker {
    ZelvMPState::Impl* impl = nullptr;
    uint32_t index = 0;
    pthread_t thread{};
    bool started = false;
    bool go = false;
    bool done = false;
    uint32_t status = 0;
    ZelvRunState state;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  bool quit = false;
  bool busy = false;
  Worker workers[kMaxWorkers];
  ZelvApplyPart parts[kMaxWorkers + 1];
  ZelvTransform* transform = nullptr;
  uint32_t flags = 0;
};

namespace {

uint32_t RunPart(ZelvTransform* transform, const ZelvApplyPart& part, uint32_t flags, ZelvRunState& state) {
  // Turns exceptions into status codes. One escaping a worker would end the process, and one
  // escaping the calling thread's part would skip the wait for the workers.
  try {
    transform->ApplyBuffers(part.source, part.destination, part.rows, part.columns, flags, state);
    return 0;
  } catch (const ZelvException& e) {
    return e.code;
  } catch (const ZelvKernelException& e) {
    return e.status;
  } catch (...) {
    return kGeneral;
  }
}

void* WorkerBody(void* arg) {
  auto* w = static_cast<ZelvMPState::Impl::Worker*>(arg);
  ZelvMPState::Impl* impl = w->impl;
  int frame = 0;
  // Each worker has its own run state with a distinct seed, from 2 for worker 0 upwards. The stack
  // base is a local of this function, which outlives every job the worker runs.
  w->state.ditherSeed = int32_t(w->index + 2);
  w->state.stackCheck = 1;
  w->state.stackBase = &frame;
  w->state.stackSize = kWorkerBudget;
  std::unique_lock<std::mutex> lock(impl->mutex);
  for (;;) {
    // The predicate also catches a job or a quit posted before this wait began. Quit is looked at
    // first, so a pool being torn down starts no new work.
    impl->wake.wait(lock, [&] { return impl->quit || w->go; });
    if (impl->quit) return nullptr;
    w->go = false;
    ZelvTransform* transform = impl->transform;
    const uint32_t flags = impl->flags;
    const ZelvApplyPart& part = impl->parts[w->index];
    lock.unlock();
    const uint32_t status = RunPart(transform, part, flags, w->state);
    lock.lock();
    w->status = status;
    w->done = true;
    impl->finished.notify_all();
  }
}

}  // namespace

ZelvMPState::ZelvMPState(ZelvGlobals* context) : context_(context), impl_(new Impl) {}

// Setting `quit` under the mutex keeps a worker from missing it between testing the predicate and
// going to sleep.
ZelvMPState::~ZelvMPState() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->wake.notify_all();
  // Stopping joins every worker: none is ever left running on freed state.
  for (uint32_t i = 0; i < workerCount_; ++i)
    if (impl_->workers[i].started) pthread_join(impl_->workers[i].thread, nullptr);
  delete impl_;
}

// The lowered thread limit is written back to the context's defaults. Returns null when no workers
// are wanted.
ZelvMPState* ZelvMPState::Make(ZelvGlobals* context) {
  uint32_t limit = context->Defaults().maxThreads;
  const uint32_t n = ZelvWorkerCount(ZelvProcessorCount(), ZelvHasHyperThreading(), limit);
  context->Defaults().maxThreads = limit;
  if (n == 0) return nullptr;
  auto* mp = new ZelvMPState(context);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkerStack);
  for (uint32_t i = 0; i < n; ++i) {
    Impl::Worker& w = mp->impl_->workers[i];
    w.impl = mp->impl_;
    w.index = i;
    // On failure, deleting the pool joins the workers already running. That works because
    // workerCount_ grows with each successful start rather than being set at the end.
    if (pthread_create(&w.thread, &attr, WorkerBody, &w) != 0) {
      pthread_attr_destroy(&attr);
      delete mp;
      ThrowZelvException(kMemory);
    }
    w.started = true;
    mp->workerCount_ = i + 1;
  }
  pthread_attr_destroy(&attr);
  return mp;
}

// Returns false at once if another job holds the pool, and the caller then converts by itself.
// Worker i takes part i and the calling thread takes the last: three workers and enough rows give
// parts 0 to 2 to the workers and part 3 to the caller.
bool ZelvMPState::Run(ZelvTransform* transform, const ZelvBufferDescriptor& source,
                      const ZelvBufferDescriptor& destination, uint32_t rows, uint32_t columns, uint32_t flags) {
  Impl& s = *impl_;
  uint32_t k;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.busy) return false;
    s.busy = true;
    s.transform = transform;
    s.flags = flags;
    k = ZelvSplitArea(source, destination, rows, columns, workerCount_ + 1, s.parts);
    lastParts_ = k;
    for (uint32_t i = 0; i + 1 < k; ++i) {
      s.workers[i].done = false;
      s.workers[i].status = 0;
      s.workers[i].go = true;
    }
  }
  s.wake.notify_all();
  uint32_t status = RunPart(transform, s.parts[k - 1], flags, context_->RunState());
  {
    // Waits even if the calling thread's own part failed, because the workers still use the
    // caller's buffers and transform. Its own error is reported first, then that of the
    // lowest-numbered failing worker. `busy` is cleared before the throw so that the pool can take
    // the next job.
    std::unique_lock<std::mutex> lock(s.mutex);
    s.finished.wait(lock, [&] {
      for (uint32_t i = 0; i + 1 < k; ++i)
        if (!s.workers[i].done) return false;
      return true;
    });
    for (uint32_t i = 0; status == 0 && i + 1 < k; ++i) status = s.workers[i].status;
    s.busy = false;
  }
  if (status) ThrowZelvException(status);
  return true;
}

// mpTried_ is set before the attempt. A null result or an exception is therefore not retried on
// each call, and later calls fall back to a single thread.
ZelvMPState* ZelvGlobals::MPState() {
  if (!threadsStarted_) return nullptr;
  if (!mp_ && !mpTried_) {
    mpTried_ = true;
    mp_ = ZelvMPState::Make(this);
  }
  return mp_;
}

// Clearing mpTried_ lets a new pool be made once threadsStarted_ is set again. Deleting the pool
// blocks until its workers have ended.
void ZelvGlobals::StopThreads() {
  threadsStarted_ = false;
  mpTried_ = false;
  delete mp_;
  mp_ = nullptr;
}

void ZelvApplyDispatch(ZelvTransform* transform, const ZelvBufferDescriptor& source,
                       const ZelvBufferDescriptor& destination, uint32_t rows, uint32_t columns, uint32_t flags) {
  ZelvGlobals* context = transform->Context();
  // The product is taken in 64 bits so that large areas do not wrap. A block of 32 by 32 reaches
  // the 1024 limit; one of 31 by 33, with 1023 pixels, stays on the calling thread.
  const uint64_t area = uint64_t(rows) * columns;
  if (area >= 1024 && transform->CanSplitAcrossThreads()) {
    ZelvMPState* mp = context->MPState();
    if (mp && mp->Run(transform, source, destination, rows, columns, flags)) return;
  }
  transform->ApplyBuffers(source, destination, rows, columns, flags, context->RunState());
}
