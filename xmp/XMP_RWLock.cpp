#include "xmp/XMP_RWLock.h"

#include <functional>

// A waiting writer blocks new readers, and a release wakes one writer before
// any reader: a steady stream of readers cannot starve a writer.

void XMP_RWLock::AcquireShared() {
  std::unique_lock<std::mutex> guard(section);
  ++waitingReaders;
  readerQueue.wait(guard, [this] { return !writerActive && waitingWriters == 0; });
  --waitingReaders;
  ++holders;
}

void XMP_RWLock::AcquireExclusive() {
  std::unique_lock<std::mutex> guard(section);
  ++waitingWriters;
  writerQueue.wait(guard, [this] { return holders == 0; });
  --waitingWriters;
  holders = 1;
  writerActive = true;
}

void XMP_RWLock::ReleaseShared() {
  std::lock_guard<std::mutex> guard(section);
  --holders;
  WakeUp();
}

void XMP_RWLock::ReleaseExclusive() {
  std::lock_guard<std::mutex> guard(section);
  holders = 0;
  writerActive = false;
  WakeUp();
}

void XMP_RWLock::WakeUp() {
  if (holders > 0) return;  // the last reader out does the waking
  if (waitingWriters > 0) {
    writerQueue.notify_one();
  } else if (waitingReaders > 0) {
    readerQueue.notify_all();
  }
}

XMP_Int32 XMP_RWLock::WaitingReaders() {
  std::lock_guard<std::mutex> guard(section);
  return waitingReaders;
}

XMP_Int32 XMP_RWLock::WaitingWriters() {
  std::lock_guard<std::mutex> guard(section);
  return waitingWriters;
}

void XMP_LockGuard::Acquire(XMP_RWLock& target, XMP_LockKind how) {
  Release();
  if (how == kXMP_WriteLock) {
    target.AcquireExclusive();
  } else {
    target.AcquireShared();
  }
  lock = &target;
  kind = how;
}

void XMP_LockGuard::Release() {
  if (lock == nullptr) return;
  XMP_RWLock* held = lock;
  lock = nullptr;
  if (kind == kXMP_WriteLock) {
    held->ReleaseExclusive();
  } else {
    held->ReleaseShared();
  }
}

void XMP_AcquirePair(XMP_LockGuard& firstGuard, XMP_RWLock& first, XMP_LockKind firstKind,
                     XMP_LockGuard& secondGuard, XMP_RWLock& second, XMP_LockKind secondKind) {
  if (&first == &second) {
    firstGuard.Acquire(first, firstKind == kXMP_WriteLock || secondKind == kXMP_WriteLock
                                  ? kXMP_WriteLock
                                  : kXMP_ReadLock);
    return;
  }
  if (std::less<XMP_RWLock*>()(&first, &second)) {
    firstGuard.Acquire(first, firstKind);
    secondGuard.Acquire(second, secondKind);
  } else {
    secondGuard.Acquire(second, secondKind);
    firstGuard.Acquire(first, firstKind);
  }
}
