// Named, levelled mutexes with per-thread lock chains, conditions, threads
// and the process-wide priority manager.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dng/foundation/dng_types.h"

class dng_condition_variable;

// Recursive only for the thread's innermost mutex: the chain of held
// mutexes is kept per thread so that a lock taken out of order is caught
// instead of deadlocking.
class dng_mutex {
 public:
  // Level -1: unordered.
  explicit dng_mutex(const char* name, int32 level = -1) : fLevel(level), fName(name) {}
  virtual ~dng_mutex() = default;

  dng_mutex(const dng_mutex&) = delete;
  dng_mutex& operator=(const dng_mutex&) = delete;

  // Program error when this thread holds the mutex but not innermost: the
  // plain lock would wait for itself forever.
  void Lock();
  void Unlock();

  const char* MutexName() const { return fName; }
  int32 MutexLevel() const { return fLevel; }

  // The calling thread's innermost held mutex, or null.
  static dng_mutex* Innermost();

 private:
  friend class dng_condition_variable;

  std::mutex fLock;
  int32 fLevel;
  uint32 fRecursionCount = 0;
  dng_mutex* fPrevInnermost = nullptr;
  const char* fName;
};

class dng_scoped_mutex_lock {
 public:
  explicit dng_scoped_mutex_lock(dng_mutex* mutex) : fMutex(mutex) {
    if (fMutex) fMutex->Lock();
  }
  explicit dng_scoped_mutex_lock(dng_mutex& mutex) : dng_scoped_mutex_lock(&mutex) {}
  ~dng_scoped_mutex_lock() {
    if (fMutex) fMutex->Unlock();
  }

  dng_scoped_mutex_lock(const dng_scoped_mutex_lock&) = delete;
  dng_scoped_mutex_lock& operator=(const dng_scoped_mutex_lock&) = delete;

 private:
  dng_mutex* fMutex;
};

// Releases a held mutex for its lifetime.
class dng_scoped_mutex_unlock {
 public:
  explicit dng_scoped_mutex_unlock(dng_mutex* mutex) : fMutex(mutex) {
    if (fMutex) fMutex->Unlock();
  }
  ~dng_scoped_mutex_unlock() {
    if (fMutex) fMutex->Lock();
  }

  dng_scoped_mutex_unlock(const dng_scoped_mutex_unlock&) = delete;
  dng_scoped_mutex_unlock& operator=(const dng_scoped_mutex_unlock&) = delete;

 private:
  dng_mutex* fMutex;
};

// Waiters are woken in arrival order; a wake-up is never lost to a waiter
// whose time ran out at the same moment.
class dng_condition_variable {
 public:
  dng_condition_variable() = default;
  ~dng_condition_variable() = default;
  dng_condition_variable(const dng_condition_variable&) = delete;
  dng_condition_variable& operator=(const dng_condition_variable&) = delete;

  // The caller holds the mutex (once). A negative time-out waits without
  // limit. True when woken, false when the time ran out.
  bool Wait(dng_mutex& mutex, double timeoutSeconds = -1.0);

  void Signal();
  void Broadcast();

 private:
  struct waiter {
    waiter* prev = nullptr;
    waiter* next = nullptr;
    bool signalled = false;
  };

  void Unlink(waiter& w);

  std::mutex fGuard;  // guards the list; taken inside the dng_mutex
  std::condition_variable fWake;
  waiter* fHead = nullptr;
  waiter* fTail = nullptr;
  uint32 fGeneration = 0;
};

// Threads. Ids are opaque; results are what the entry function returns.
using dng_thread_id = uint64;
using dng_thread_entry = void* (*)(void*);

struct dng_thread_attr {
  uint64 stackSize = 0;  // 0: the system default
};

int dng_thread_attr_create(dng_thread_attr** attr);
int dng_thread_attr_set_stack_size(dng_thread_attr* attr, uint64 bytes);
int dng_thread_attr_destroy(dng_thread_attr* attr);
int dng_thread_create(dng_thread_id* id, const dng_thread_attr* attr, dng_thread_entry entry, void* arg);
int dng_thread_join(dng_thread_id id, void** result);

// Work of a lower priority stalls at its next poll while a scope of a
// higher priority is alive.
class dng_priority_manager {
 public:
  static dng_priority_manager& Get();

  void Increment(uint32 priority);
  void Decrement(uint32 priority);
  void WaitForPriority(uint32 priority);
  uint32 HighestActive();

  // The scope priority the calling thread is running under (0: none).
  static uint32 ThreadScopePriority();

 private:
  friend class dng_priority_scope;
  dng_priority_manager() = default;
  uint32 HighestActiveLocked() const;

  dng_mutex fMutex{"dng_priority_manager::fMutex", -1};
  dng_condition_variable fCondition;
  uint32 fActive[3] = {0, 0, 0};
};

class dng_priority_scope {
 public:
  explicit dng_priority_scope(uint32 priority);
  ~dng_priority_scope();
  dng_priority_scope(const dng_priority_scope&) = delete;
  dng_priority_scope& operator=(const dng_priority_scope&) = delete;

 private:
  uint32 fPriority;
  uint32 fOuterThreadPriority;
};
