#include "framework/core/process/CProcessEvent.h"

#include <memory>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"

namespace Tarvo {

namespace {

CMessage* QueuedCopy(const CMessage* message) {
  if (!message) return nullptr;
  CMessage* copy = message->Clone();
  copy->SetQueued(true);
  return copy;
}

}  // namespace

CMessageEvent::CMessageEvent(const CMessage& message, CMessenger* target, std::uint8_t targetKind, std::int8_t priority)
    : CProcessEvent(priority), fMessage(QueuedCopy(&message)), fTarget(target), fTargetKind(targetKind) {}

CMessageEvent::CMessageEvent(const CMessageEvent& other)
    : CProcessEvent(other),
      fMessage(QueuedCopy(other.fMessage)),
      fTarget(other.fTarget),
      fTargetKind(other.fTargetKind) {}

CMessageEvent& CMessageEvent::operator=(const CMessageEvent& other) {
  if (this == &other) return *this;
  CMessage* copy = QueuedCopy(other.fMessage);
  CProcessEvent::operator=(other);
  delete fMessage;
  fMessage = copy;
  fTarget = other.fTarget;
  fTargetKind = other.fTargetKind;
  return *this;
}

CMessageEvent::~CMessageEvent() { delete fMessage; }

bool CMessageEvent::IsStillValid() const { return fMessage && (fTargetKind != kTarget || fTarget); }

void CMessageEvent::MessengerGone(CMessenger* messenger) {
  if (fMessage) fMessage->ForgetSender(messenger);
  if (fTarget == messenger) fTarget = nullptr;
}

void CMessageEvent::Run() {
  if (!fMessage) return;
  CMessenger* messenger = nullptr;
  switch (fTargetKind) {
    case kTarget: messenger = fTarget; break;
    case kApplication:
      if (CProcess* process = CProcess::GetProcess()) messenger = process;
      break;
    case kCurrentTarget: messenger = CMessenger::GetCurrentTarget(); break;
    default: break;
  }
  if (messenger) messenger->Dispatch(*fMessage);
}

CMessageEvent* PostMessageEvent(const CMessage& message, CMessenger* target, std::uint8_t targetKind,
                                std::int8_t priority) {
  if (targetKind == CMessageEvent::kTarget && !target) return nullptr;
  CProcess* process = CProcess::GetProcess();
  if (!process) return nullptr;
  auto* event = new CMessageEvent(message, target, targetKind, priority);
  process->PostEvent(event);
  return event;
}

}  // namespace Tarvo
