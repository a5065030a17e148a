// Deferred work items run on the UI thread from the process's event queue:
// highest priority first, first in first out within one priority.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CTimeStamp.h"

namespace Tarvo {

class CMessage;
class CMessenger;

class CProcessEvent {
 public:
  CProcessEvent() : fTime(CTimeStamp::Now()) {}
  explicit CProcessEvent(std::int8_t priority) : fTime(CTimeStamp::Now()), fPriority(priority) {}
  CProcessEvent(const CProcessEvent&) = default;
  CProcessEvent& operator=(const CProcessEvent&) = default;
  virtual ~CProcessEvent() = default;

  virtual bool IsStillValid() const { return true; }
  virtual void MessengerGone(CMessenger*) {}
  virtual void Run() = 0;

  CTimeStamp GetTime() const { return fTime; }
  // 0 is normal; above 0 runs before waiting window messages, below 0 only
  // when none is waiting.
  std::int8_t GetPriority() const { return fPriority; }

 private:
  CTimeStamp fTime;
  std::int8_t fPriority = 0;
};

// Delivers a copy of a message later.
class CMessageEvent : public CProcessEvent {
 public:
  enum : std::uint8_t { kTarget = 0, kApplication = 1, kCurrentTarget = 2 };

  CMessageEvent(const CMessage& message, CMessenger* target, std::uint8_t targetKind, std::int8_t priority);
  CMessageEvent(const CMessageEvent& other);
  CMessageEvent& operator=(const CMessageEvent& other);
  ~CMessageEvent() override;

  bool IsStillValid() const override;
  void MessengerGone(CMessenger* messenger) override;
  void Run() override;

  const CMessage* GetMessage() const { return fMessage; }
  CMessenger* GetTarget() const { return fTarget; }
  std::uint8_t GetTargetKind() const { return fTargetKind; }

 private:
  CMessage* fMessage = nullptr;
  CMessenger* fTarget = nullptr;
  std::uint8_t fTargetKind = kTarget;
};

// Posts a message event to the process queue; null (nothing posted) for
// kind 0 without a target or when there is no process.
CMessageEvent* PostMessageEvent(const CMessage& message, CMessenger* target, std::uint8_t targetKind,
                                std::int8_t priority);

}  // namespace Tarvo
