#include "framework/core/data/CCriticalSection.h"

namespace Tarvo {

CCriticalSection::CCriticalSection() { fInitialized = true; }

CCriticalSection::~CCriticalSection() { fInitialized = false; }

void CCriticalSection::Enter() {
  if (fInitialized) fSection.lock();
}

void CCriticalSection::Leave() {
  if (fInitialized) fSection.unlock();
}

}  // namespace Tarvo
