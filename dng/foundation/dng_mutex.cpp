/*
 * Implements mutexes that record, per thread, which ones are held, plus condition variables,
 * thread wrappers and priority scopes built on them. Lock pushes a mutex onto the calling thread's
 * chain and Unlock takes it off; Wait does both around its sleep. Priority scopes raise a
 * process-wide counter, and lower-priority threads sleep in WaitForPriority until the highest
 * active level drops.
 */
#include "dng/foundation/dng_mutex.h"

#include <algorithm>
#include <new>

#include "dng/foundation/dng_exception.h"
#include "platform/NativeThread.h"

namespace {

// Head of this thread's chain, linked through fPrevInnermost. The link can live in the mutex
// because one thread at a time holds it.
thread_local dng_mutex* gInnermost = nullptr;
thread_local uint32 gThreadScopePriority = 0;

}  // namespace

dng_mutex* dng_mutex::Innermost() { return gInnermost; }

void dng_mutex::Lock() {
  if (gInnermost == this) {
    ++fRecursionCount;
    return;
  }
  for (dng_mutex* held = gInnermost; held; held = held->fPrevInnermost) {
    if (held == this) dng_throw_program_error("re-locking a mutex held further out");
  }
  fLock.lock();
  // Written only once the lock is held; before that, the field belongs to the thread holding the
  // mutex.
  fPrevInnermost = gInnermost;
  gInnermost = this;
}

void dng_mutex::Unlock() {
  // Undoes a nested Lock; the real release comes with the outermost Unlock.
  if (fRecursionCount > 0) {
    --fRecursionCount;
    return;
  }
  if (gInnermost == this) {
    gInnermost = fPrevInnermost;
  } else {
    // Released out of order: take it out of the chain so the chain keeps
    // naming exactly the mutexes still held.
    for (dng_mutex* held = gInnermost; held; held = held->fPrevInnermost) {
      if (held->fPrevInnermost == this) {
        held->fPrevInnermost = fPrevInnermost;
        break;
      }
    }
  }
  fPrevInnermost = nullptr;
  fLock.unlock();
}

void dng_condition_variable::Unlink(waiter& w) {
  (w.prev ? w.prev->next : fHead) = w.next;
  (w.next ? w.next->prev : fTail) = w.prev;
  w.prev = w.next = nullptr;
}

bool dng_condition_variable::Wait(dng_mutex& mutex, double timeoutSeconds) {
  using clock = std::chrono::steady_clock;
  const bool unlimited = timeoutSeconds < 0.0;
  clock::time_point deadline{};
  if (!unlimited) {
    // Keeps the conversion to clock ticks in range: 1e9 seconds is 1e18 nanoseconds, which still
    // fits a signed 64-bit count.
    const double capped = std::min(timeoutSeconds, 1.0e9);
    deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(capped));
  }

  waiter self;
  std::unique_lock<std::mutex> guard(fGuard);
  self.prev = fTail;
  (fTail ? fTail->next : fHead) = &self;
  fTail = &self;

  // The mutex is released while waiting: it leaves the thread's chain and
  // comes back at the same place.
  dng_mutex* const previous = mutex.fPrevInnermost;
  if (gInnermost == &mutex) gInnermost = previous;
  mutex.fPrevInnermost = nullptr;
  // fGuard is already held and self is queued, so a Signal arriving after this release still finds
  // the waiter.
  mutex.fLock.unlock();

  bool woken = true;
  if (unlimited) {
    fWake.wait(guard, [&] { return self.signalled; });
  } else if (!fWake.wait_until(guard, deadline, [&] { return self.signalled; })) {
    // Only an unsignalled waiter is still linked. It must leave the list before self goes out of
    // scope.
    Unlink(self);
    woken = false;
  }
  // Dropped before relocking the mutex: a signalling thread may hold that mutex while waiting for
  // fGuard, and keeping both would deadlock.
  guard.unlock();

  mutex.fLock.lock();
  mutex.fPrevInnermost = previous;
  gInnermost = &mutex;
  return woken;
}

void dng_condition_variable::Signal() {
  std::lock_guard<std::mutex> guard(fGuard);
  if (!fHead) return;
  waiter& first = *fHead;
  Unlink(first);
  first.signalled = true;
  // All waiters share fWake, so notifying one could rouse the wrong thread. Everyone checks its
  // own flag and the rest sleep on.
  fWake.notify_all();
}

void dng_condition_variable::Broadcast() {
  std::lock_guard<std::mutex> guard(fGuard);
  ++fGeneration;
  while (fHead) {
    waiter& w = *fHead;
    Unlink(w);
    w.signalled = true;
  }
  fWake.notify_all();
}

// ---- threads ----

int dng_thread_attr_create(dng_thread_attr** attr) {
  if (!attr) return -1;
  *attr = new (std::nothrow) dng_thread_attr;
  return *attr ? 0 : -1;
}

int dng_thread_attr_set_stack_size(dng_thread_attr* attr, uint64 bytes) {
  if (!attr) return -1;
  attr->stackSize = bytes;
  return 0;
}

int dng_thread_attr_destroy(dng_thread_attr* attr) {
  if (!attr) return -1;
  delete attr;
  return 0;
}

int dng_thread_create(dng_thread_id* id, const dng_thread_attr* attr, dng_thread_entry entry, void* arg) {
  if (!id || !entry) return -1;
  // A local receives the ID, so the caller's variable stays untouched when starting fails.
  std::uint64_t started = 0;
  if (KestrinStartThread(started, attr ? attr->stackSize : 0, entry, arg) != 0) return -1;
  *id = started;
  return 0;
}

int dng_thread_join(dng_thread_id id, void** result) { return KestrinJoinThread(id, result) == 0 ? 0 : -1; }

// ---- priorities ----

dng_priority_manager& dng_priority_manager::Get() {
  static dng_priority_manager* manager = new dng_priority_manager;  // outlives static scopes
  return *manager;
}

uint32 dng_priority_manager::ThreadScopePriority() { return gThreadScopePriority; }

uint32 dng_priority_manager::HighestActiveLocked() const {
  if (fActive[2]) return 2;
  if (fActive[1]) return 1;
  return 0;
}

uint32 dng_priority_manager::HighestActive() {
  dng_scoped_mutex_lock lock(fMutex);
  return HighestActiveLocked();
}

void dng_priority_manager::Increment(uint32 priority) {
  dng_scoped_mutex_lock lock(fMutex);
  ++fActive[std::min<uint32>(priority, 2)];
}

void dng_priority_manager::Decrement(uint32 priority) {
  dng_scoped_mutex_lock lock(fMutex);
  const uint32 before = HighestActiveLocked();
  uint32& counter = fActive[std::min<uint32>(priority, 2)];
  if (counter == 0) return;  // runs from destructors: never throw
  --counter;
  // With two scopes at level 2, ending the first changes nothing for waiters; ending the second
  // wakes them.
  if (HighestActiveLocked() < before) fCondition.Broadcast();
}

void dng_priority_manager::WaitForPriority(uint32 priority) {
  // Levels are capped at 2, so nothing can outrank this caller.
  if (priority >= 2) return;
  dng_scoped_mutex_lock lock(fMutex);
  while (priority < HighestActiveLocked()) fCondition.Wait(fMutex);
}

dng_priority_scope::dng_priority_scope(uint32 priority)
    : fPriority(priority), fOuterThreadPriority(gThreadScopePriority) {
  dng_priority_manager::Get().Increment(priority);
  // A nested scope never lowers the thread: level 1 inside level 2 stays at 2, though both are
  // counted.
  gThreadScopePriority = std::max(gThreadScopePriority, priority);
}

dng_priority_scope::~dng_priority_scope() {
  gThreadScopePriority = fOuterThreadPriority;
  dng_priority_manager::Get().Decrement(fPriority);
}
