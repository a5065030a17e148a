// The read-write lock embedded in every toolkit object and in the namespace
// table: readers share, writers exclude, and a waiting writer keeps new readers
// out so that it cannot be starved. Not re-entrant.
#pragma once

#include <condition_variable>
#include <mutex>

#include "xmp/XMP_Const.h"

class XMP_RWLock {
 public:
  XMP_RWLock() = default;
  XMP_RWLock(const XMP_RWLock&) = delete;
  XMP_RWLock& operator=(const XMP_RWLock&) = delete;

  void AcquireShared();
  void AcquireExclusive();
  void ReleaseShared();
  void ReleaseExclusive();

  // Threads inside an acquire, waiting; for diagnostics and tests.
  XMP_Int32 WaitingReaders();
  XMP_Int32 WaitingWriters();

 private:
  void WakeUp();  // called with section held

  std::mutex section;
  std::condition_variable readerQueue;
  std::condition_variable writerQueue;
  XMP_Int32 holders = 0;
  XMP_Int32 waitingReaders = 0;
  XMP_Int32 waitingWriters = 0;
  bool writerActive = false;
};

enum XMP_LockKind { kXMP_ReadLock = 0, kXMP_WriteLock = 1 };

// Holds one lock for a call; releases it once, explicitly or on scope exit.
class XMP_LockGuard {
 public:
  XMP_LockGuard() = default;
  XMP_LockGuard(XMP_RWLock& lock, XMP_LockKind kind) { Acquire(lock, kind); }
  ~XMP_LockGuard() { Release(); }
  XMP_LockGuard(const XMP_LockGuard&) = delete;
  XMP_LockGuard& operator=(const XMP_LockGuard&) = delete;

  void Acquire(XMP_RWLock& lock, XMP_LockKind kind);
  void Release();
  bool Holds() const { return lock != nullptr; }

 private:
  XMP_RWLock* lock = nullptr;
  XMP_LockKind kind = kXMP_ReadLock;
};

// Takes the locks of two different objects for one call. They are always
// taken in address order, whatever order the call names them in, so that two
// calls naming the same pair in opposite orders (A into B, B into A) cannot
// each hold one lock while waiting for the other. The same lock twice is taken
// once, with the stronger kind.
void XMP_AcquirePair(XMP_LockGuard& firstGuard, XMP_RWLock& first, XMP_LockKind firstKind,
                     XMP_LockGuard& secondGuard, XMP_RWLock& second, XMP_LockKind secondKind);
