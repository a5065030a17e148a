/*
 * Delivers a broadcast to each registered listener and keeps the two-sided links between
 * broadcasters and listeners. Adding and removing go through the broadcaster, which updates the
 * listener's list too, and either destructor unlinks from the other side. Running broadcasts form
 * a chain of stack records through which the destructor tells them to stop.
 */
#include "framework/core/messaging/CBroadcaster.h"

#include <algorithm>

namespace Tarvo {
namespace {

// A missing item is no error, so unlinking twice does no harm.
template <class T>
bool RemoveFirst(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

CObjID BroadcasterDisposedID() {
  static const CObjID id("Tarvo/Broadcaster/Disposed");
  return id;
}

CBroadcaster::~CBroadcaster() {
  // Marks the running walks first; the final broadcast below then starts a chain of its own.
  for (Walk* walk = fWalks; walk; walk = walk->outer) walk->destroyed = true;
  fWalks = nullptr;
  if (fListeners.empty()) return;
  try {
    Broadcast(CBroadcast(BroadcasterDisposedID(), CObjID(), CBroadcast::kGuarded, 0));
  } catch (...) {
  }
  // A copy, because a listener may change the live list while it is being unlinked.
  const std::vector<CListener*> listeners = fListeners;
  for (CListener* listener : listeners) {
    try {
      listener->RemoveBroadcaster(this);
    } catch (...) {
    }
  }
  fListeners.clear();
}

bool CBroadcaster::HasListener(const CListener* listener) const {
  return std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end();
}

void CBroadcaster::AddListener(CListener* listener) {
  if (!listener || HasListener(listener)) return;
  fListeners.push_back(listener);
  try {
    listener->AddBroadcaster(this);
  } catch (...) {
    // Undoes the first half, so a failed link is not left on one side only.
    RemoveFirst(fListeners, listener);
    throw;
  }
}

void CBroadcaster::RemoveListener(CListener* listener) {
  if (!listener) return;
  listener->RemoveBroadcaster(this);
  RemoveFirst(fListeners, listener);
}

bool CBroadcaster::Broadcast(const CBroadcast& broadcast) {
  if (fListeners.empty() || !fEnabled) return true;
  // Listeners may add or remove listeners (themselves too) while it runs: walk
  // a snapshot and skip whoever has left the live list since.
  const std::vector<CListener*> snapshot = fListeners;
  const bool guarded = (broadcast.GetOptions() & CBroadcast::kGuarded) != 0;
  bool allHeard = true;
  Walk walk;
  walk.outer = fWalks;
  fWalks = &walk;
  // Restores the chain on return or throw, but leaves a destroyed broadcaster's field alone.
  struct Pop {
    Walk& walk;
    Walk*& walks;
    ~Pop() {
      if (!walk.destroyed) walks = walk.outer;
    }
  } pop{walk, fWalks};
  for (CListener* listener : snapshot) {
    // Must come before HasListener, which reads the broadcaster's list.
    if (walk.destroyed) break;
    if (!listener || !HasListener(listener)) continue;
    if (!guarded) {
      listener->Listen(broadcast, this);
      continue;
    }
    try {
      listener->Listen(broadcast, this);
    } catch (...) {
      allHeard = false;
    }
  }
  return allHeard;
}

CListener::~CListener() {
  // A copy, because RemoveListener calls back into RemoveBroadcaster, which shortens the live
  // list.
  const std::vector<CBroadcaster*> broadcasters = fBroadcasters;
  for (CBroadcaster* broadcaster : broadcasters) {
    try {
      broadcaster->RemoveListener(this);
    } catch (...) {
    }
  }
  fBroadcasters.clear();
}

bool CListener::HasBroadcaster(const CBroadcaster* broadcaster) const {
  return std::find(fBroadcasters.begin(), fBroadcasters.end(), broadcaster) != fBroadcasters.end();
}

void CListener::AddBroadcaster(CBroadcaster* broadcaster) {
  if (broadcaster && !HasBroadcaster(broadcaster)) fBroadcasters.push_back(broadcaster);
}

void CListener::RemoveBroadcaster(CBroadcaster* broadcaster) { RemoveFirst(fBroadcasters, broadcaster); }

}  // namespace Tarvo
