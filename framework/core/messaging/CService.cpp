#include "framework/core/messaging/CService.h"

#include <mutex>

namespace Tarvo {

namespace {

CService* gHead = nullptr;

// Recursive: a service's creation may ask for another service.
std::recursive_mutex& ListMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;  // outlives every static service
  return *mutex;
}

}  // namespace

CService::~CService() {
  LockList();
  for (CService** link = &gHead; *link; link = &(*link)->fNext) {
    if (*link == this) {
      *link = fNext;
      break;
    }
  }
  UnlockList();
}

void CService::LockList() { ListMutex().lock(); }

void CService::UnlockList() { ListMutex().unlock(); }

void CService::List() {
  // A service disposed on its own (not by DisposeAll) is still listed.
  for (CService* s = gHead; s; s = s->fNext) {
    if (s == this) return;
  }
  fNext = gHead;
  gHead = this;
}

void CService::DisposeAll() {
  for (;;) {
    LockList();
    CService* service = gHead;
    if (service) {
      gHead = service->fNext;
      service->fNext = nullptr;
    }
    UnlockList();
    if (!service) break;
    service->Dispose();
  }
}

}  // namespace Tarvo
