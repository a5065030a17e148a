// Notification lists beside the messenger chain: a broadcaster tells every
// listener that registered with it. Both sides record the link, so either
// may be destroyed first.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/messaging/CObjID.h"

namespace Tarvo {

class CBroadcaster;
class CListener;

class CBroadcast {
 public:
  enum : std::uint32_t { kGuarded = 0x1 };

  CBroadcast() = default;
  explicit CBroadcast(const CObjID& what) : fWhat(what) {}
  CBroadcast(const CObjID& what, std::intptr_t value) : fWhat(what), fValue(value) {}
  CBroadcast(const CObjID& what, const CObjID& from, std::intptr_t value) : fWhat(what), fFrom(from), fValue(value) {}
  CBroadcast(const CObjID& what, const CObjID& from, std::uint32_t options, std::intptr_t value)
      : fWhat(what), fFrom(from), fOptions(options), fValue(value) {}
  CBroadcast(const CBroadcast&) = default;
  CBroadcast& operator=(const CBroadcast&) = default;
  virtual ~CBroadcast() = default;

  CObjID GetWhat() const { return fWhat; }
  CObjID GetFrom() const { return fFrom; }
  std::uint32_t GetOptions() const { return fOptions; }
  // Pointer-sized, so a listener may be handed an object.
  std::intptr_t GetValue() const { return fValue; }

 private:
  CObjID fWhat;
  CObjID fFrom;
  std::uint32_t fOptions = 0;
  std::intptr_t fValue = 0;
};

class CBroadcaster {
 public:
  CBroadcaster() = default;
  CBroadcaster(const CBroadcaster&) = delete;
  CBroadcaster& operator=(const CBroadcaster&) = delete;
  // Tells the listeners "Tarvo/Broadcaster/Disposed", then unlinks them.
  virtual ~CBroadcaster();

  void AddListener(CListener* listener);
  void RemoveListener(CListener* listener);
  bool HasListener(const CListener* listener) const;
  std::size_t CountListeners() const { return fListeners.size(); }

  void EnableBroadcasting() { fEnabled = true; }
  void DisableBroadcasting() { fEnabled = false; }
  void SetBroadcasting(bool enabled) { fEnabled = enabled; }
  bool IsBroadcasting() const { return fEnabled; }

  // Reaches the listeners listed when it starts that are still listed when
  // their turn comes, each once, whatever they add or remove meanwhile.
  // Guarded broadcasts catch each listener's exceptions and return false.
  // A listener may destroy the broadcaster: the walk then stops at once.
  virtual bool Broadcast(const CBroadcast& broadcast);

 private:
  // One per broadcast running on this broadcaster, innermost first; the
  // destructor marks them all so that no walk touches the dead object.
  struct Walk {
    bool destroyed = false;
    Walk* outer = nullptr;
  };
  std::vector<CListener*> fListeners;
  Walk* fWalks = nullptr;
  bool fEnabled = true;
};

class CListener {
 public:
  CListener() = default;
  CListener(const CListener&) = delete;
  CListener& operator=(const CListener&) = delete;
  virtual ~CListener();

  virtual void Listen(const CBroadcast& broadcast, CBroadcaster* from) {
    if (fEnabled) HandleBroadcast(broadcast, from);
  }
  virtual void HandleBroadcast(const CBroadcast&, CBroadcaster*) {}

  void EnableListening() { fEnabled = true; }
  void DisableListening() { fEnabled = false; }
  void SetListening(bool enabled) { fEnabled = enabled; }
  bool IsListening() const { return fEnabled; }
  bool HasBroadcaster(const CBroadcaster* broadcaster) const;

  // The broadcaster's side of the link; called by CBroadcaster only.
  virtual void AddBroadcaster(CBroadcaster* broadcaster);
  virtual void RemoveBroadcaster(CBroadcaster* broadcaster);

 private:
  std::vector<CBroadcaster*> fBroadcasters;
  bool fEnabled = true;
};

// The what of a broadcaster's last broadcast.
CObjID BroadcasterDisposedID();

}  // namespace Tarvo
