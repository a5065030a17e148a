// The framework's lock and its scoped holder.
#pragma once

#include <mutex>

namespace Tarvo {

// A recursive lock, like a Win32 critical section. Enter and Leave do
// nothing before construction has finished and after destruction has begun,
// so a static lock stays usable while statics are made and torn down in any
// order.
class CCriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter();
  void Leave();
  bool IsInitialized() const { return fInitialized; }

 private:
  std::recursive_mutex fSection;
  bool fInitialized = false;
};

class CCriticalSectionLock {
 public:
  explicit CCriticalSectionLock(CCriticalSection* section) : fSection(section) {
    if (fSection) fSection->Enter();
  }
  ~CCriticalSectionLock() {
    if (fSection) fSection->Leave();
  }
  CCriticalSectionLock(const CCriticalSectionLock&) = delete;
  CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

 private:
  CCriticalSection* fSection;
};

}  // namespace Tarvo
