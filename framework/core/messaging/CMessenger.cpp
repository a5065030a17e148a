#include "framework/core/messaging/CMessenger.h"

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CProcessHooks.h"

namespace Tarvo {

namespace {

// UI thread only, like the rest of the chain.
CMessenger* gCurrentTarget = nullptr;

CMessenger* ProcessMessenger() {
  CProcessHooks* process = GetProcessHooks();
  return process ? process->GetProcessMessenger() : nullptr;
}

}  // namespace

CMessenger::~CMessenger() {
  if (gCurrentTarget == this) gCurrentTarget = nullptr;
  if (fSuper) fSuper->ForgetSubTarget(this);
  if (CProcessHooks* process = GetProcessHooks()) process->MessengerGone(this);
}

CMessenger* CMessenger::GetCurrentTarget() { return gCurrentTarget ? gCurrentTarget : ProcessMessenger(); }

bool CMessenger::CanCurrentTargetResign(bool force) {
  return gCurrentTarget ? gCurrentTarget->CanResignTarget(force) : true;
}

CMessenger* CMessenger::FindByID(CObjID id) { return fID == id ? this : FindSubByID(id); }

void CMessenger::SetActive(bool on) {
  if (on) {
    if (fFlags & kActive) return;
    fFlags |= kActive;
    OnActivate();
    if (fFlags & kEnabled) OnBecomeAvailable();
  } else {
    if (!(fFlags & kActive)) return;
    fFlags &= ~kActive;
    PassTargetUp(true);
    if (fFlags & kEnabled) OnBecomeUnavailable();
    OnDeactivate();
  }
}

void CMessenger::SetEnabled(bool on) {
  if (on) {
    if (fFlags & kEnabled) return;
    fFlags |= kEnabled;
    if (fFlags & kActive) OnBecomeAvailable();
  } else {
    if (!(fFlags & kEnabled)) return;
    fFlags &= ~kEnabled;
    ResignTarget(true);
    if (fFlags & kActive) OnBecomeUnavailable();
  }
}

CMessenger* CMessenger::FindDeepestAvailable() {
  if (fSubTarget) {
    if (CMessenger* below = fSubTarget->FindDeepestAvailable()) return below;
  }
  return AvailableSelf();
}

CMessenger* CMessenger::FindAvailableUp() {
  if (IsAvailable()) return this;
  return fSuper ? fSuper->FindAvailableUp() : nullptr;
}

bool CMessenger::BecomeTargetBelow(bool force) {
  if (!IsActive()) return false;
  if (IsInTargetChain()) return true;
  CMessenger* deepest = FindDeepestAvailable();
  return deepest ? deepest->BecomeTarget(force) : false;
}

bool CMessenger::BecomeTarget(bool force) {
  if (!IsAvailable()) return BecomeTargetBelow(force);
  if (IsTarget()) return true;
  bool ok = true;
  if (fSubTarget) ok = fSubTarget->ResignTargetChain(force);
  if (ok && fSuper) ok = fSuper->SetSubTarget(this, force);
  if (ok) SetTarget(true);
  return ok;
}

bool CMessenger::PassTargetUp(bool force) {
  if (!IsInTargetChain()) return true;
  CMessenger* candidate = nullptr;
  if (fSuper) {
    candidate = fSuper->FindTargetUp();
    if (!candidate || candidate == this) candidate = fSuper->FindAvailableUp();
  }
  if (candidate) return candidate->BecomeTarget(force);
  CMessenger* process = ProcessMessenger();
  // Without a process object there is nowhere to go: leave the chain so
  // that no unavailable messenger keeps the target.
  if (!process) {
    SetInTargetChain(false);
    return true;
  }
  return process->BecomeTarget(force);
}

void CMessenger::DoBecomeTarget() {
  if (HWND focus = GetFocusHandle()) GetDesktopHost().Focus(focus);
  OnBecomeTarget();
  TargetChanged();
}

bool CMessenger::TakeTarget(bool force) {
  const bool ok = BecomeTarget(force);
  if (ok) OnTargetTaken();
  return ok;
}

void CMessenger::NotifyMenu(void* menu, bool flag) {
  OnNotifyMenu(menu, flag);
  if (fSuper) fSuper->NotifyMenu(menu, flag);
}

bool CMessenger::Dispatch(const CMessage& message) {
  if (auto* m = dynamic_cast<const CMenuMessage*>(&message)) return DispatchMenu(*m);
  if (auto* m = dynamic_cast<const CKeyboardMessage*>(&message)) return DispatchKey(*m);
  if (auto* m = dynamic_cast<const CCommandMessage*>(&message)) return DispatchCommand(*m);
  if (auto* m = dynamic_cast<const CValueMessage*>(&message)) return DispatchValue(*m);
  return DispatchOther(message);
}

#define TARVO_DISPATCH(Name, Handle, Type)     \
  bool CMessenger::Name(const Type& message) { \
    const bool handled = Handle(message);      \
    if (handled || !fSuper) return handled;    \
    return fSuper->Name(message);              \
  }

TARVO_DISPATCH(DispatchCommand, HandleCommand, CCommandMessage)
TARVO_DISPATCH(DispatchValue, HandleValue, CValueMessage)
TARVO_DISPATCH(DispatchKey, HandleKey, CKeyboardMessage)
TARVO_DISPATCH(DispatchMenu, HandleMenu, CMenuMessage)
TARVO_DISPATCH(DispatchOther, HandleOther, CMessage)

#undef TARVO_DISPATCH

bool CMessenger::SetSubTarget(CMessenger* sub, bool force) {
  if (!IsActive()) return false;
  if (fSuper && !fSuper->SetSubTarget(this, force)) return false;
  if (fSubTarget && fSubTarget != sub && !fSubTarget->ResignTargetChain(force)) return false;
  fSubTarget = sub;
  SetTarget(false);
  SetInTargetChain(true);
  return true;
}

bool CMessenger::ResignTargetChain(bool force) {
  if (!IsInTargetChain()) return true;
  bool ok = CanResignTarget(force) || force;
  if (ok && fSubTarget) ok = fSubTarget->ResignTargetChain(force);
  if (ok) SetInTargetChain(false);
  return ok;
}

void CMessenger::SetInTargetChain(bool on) {
  if (on) {
    if (fFlags & kInTargetChain) return;
    fFlags |= kInTargetChain;
    OnEnterTargetChain();
  } else {
    SetTarget(false);
    if (!(fFlags & kInTargetChain)) return;
    fFlags &= ~kInTargetChain;
    OnLeaveTargetChain();
  }
}

void CMessenger::SetTarget(bool on) {
  if (on) {
    fSubTarget = nullptr;
    SetInTargetChain(true);
    gCurrentTarget = this;
    if (!(fFlags & kTarget)) {
      fFlags |= kTarget;
      DoBecomeTarget();
    }
  } else {
    if (gCurrentTarget == this) gCurrentTarget = nullptr;
    if (fFlags & kTarget) {
      fFlags &= ~kTarget;
      DoResignTarget();
    }
  }
}

void CMessenger::TargetChanged() {
  OnTargetChangedHere();
  OnTargetChanged();
  if (fSuper) fSuper->TargetChanged();
}

}  // namespace Tarvo
