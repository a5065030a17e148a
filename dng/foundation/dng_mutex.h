// Named, levelled recursive mutex and its scoped lock: the least the JPEG
// codec's one-time initialisation needs. The full mutex (lock-order check,
// conditions) replaces this header when the foundation's threading lands.
#pragma once

#include <cstdint>
#include <mutex>

class dng_mutex {
public:
  explicit dng_mutex(const char* name, uint32_t level = 0) : fName(name), fLevel(level) {}

  dng_mutex(const dng_mutex&) = delete;
  dng_mutex& operator=(const dng_mutex&) = delete;

  void Lock() { fMutex.lock(); }
  void Unlock() { fMutex.unlock(); }

  const char* MutexName() const { return fName; }
  uint32_t MutexLevel() const { return fLevel; }

private:
  std::recursive_mutex fMutex;
  const char* fName;
  uint32_t fLevel;
};

class dng_scoped_mutex_lock {
public:
  explicit dng_scoped_mutex_lock(dng_mutex* mutex) : fMutex(mutex) {
    if (fMutex) fMutex->Lock();
  }
  ~dng_scoped_mutex_lock() {
    if (fMutex) fMutex->Unlock();
  }

  dng_scoped_mutex_lock(const dng_scoped_mutex_lock&) = delete;
  dng_scoped_mutex_lock& operator=(const dng_scoped_mutex_lock&) = delete;

private:
  dng_mutex* fMutex;
};
