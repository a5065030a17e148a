// The chain-of-command node every UI object derives from (virtually): it
// routes typed messages up to its super messengers and keeps the target
// chain down to the one messenger that receives keyboard input and commands.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CObjID.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CMessage;
class CCommandMessage;
class CValueMessage;
class CKeyboardMessage;
class CMenuMessage;
class CExecutable;

class CMessenger {
 public:
  enum : std::uint32_t { kActive = 0x1, kEnabled = 0x2, kInTargetChain = 0x4, kTarget = 0x8 };

  CMessenger() = default;
  CMessenger(const CMessenger&) = delete;
  CMessenger& operator=(const CMessenger&) = delete;
  virtual ~CMessenger();

  virtual void SetID(CObjID id) { fID = id; }
  virtual CObjID GetID() const { return fID; }
  virtual CMessenger* FindByID(CObjID id);
  virtual CMessenger* FindSubByID(CObjID) { return nullptr; }
  virtual bool IsActive() const { return (fFlags & kActive) != 0; }
  virtual bool IsAvailable() const { return (fFlags & (kActive | kEnabled)) == (kActive | kEnabled); }
  virtual bool IsInTargetChain() const { return (fFlags & kInTargetChain) != 0; }
  virtual bool IsTarget() const { return (fFlags & kTarget) != 0; }
  virtual void SetActive(bool on);
  virtual void SetEnabled(bool on);
  virtual CMessenger* FindDeepestAvailable();
  virtual CMessenger* AvailableSelf() { return IsAvailable() ? this : nullptr; }
  virtual CMessenger* FindAvailableUp();
  virtual CMessenger* FindTargetUp() { return FindAvailableUp(); }
  virtual bool BecomeTargetBelow(bool force);
  virtual bool BecomeTarget(bool force);
  virtual bool PassTargetUp(bool force);
  virtual bool ResignTarget(bool force) { return IsTarget() ? PassTargetUp(force) : true; }
  virtual bool CanResignTarget(bool) { return true; }
  virtual void DoBecomeTarget();
  virtual void DoResignTarget() { OnResignTarget(); }
  virtual void OnTargetTaken() {}
  virtual bool TakeTarget(bool force);
  virtual HWND GetContainerHandle() const { return fSuper ? fSuper->GetContainerHandle() : nullptr; }
  virtual HWND GetFocusHandle() const { return GetContainerHandle(); }
  virtual HWND GetOwnerHandle() const { return fSuper ? fSuper->GetOwnerHandle() : nullptr; }
  virtual HWND GetSuperContainerHandle() const { return fSuper ? fSuper->GetContainerHandle() : nullptr; }
  virtual HWND GetSuperOwnerHandle() const { return fSuper ? fSuper->GetOwnerHandle() : nullptr; }
  virtual CExecutable* GetExecutable() const { return fSuper ? fSuper->GetExecutable() : nullptr; }
  virtual void NotifyMenu(void* menu, bool flag);
  virtual bool SendToSuper(const CMessage& message) { return fSuper ? fSuper->Dispatch(message) : false; }
  virtual bool Dispatch(const CMessage& message);
  virtual bool SendCommandToSuper(const CCommandMessage& m) { return fSuper ? fSuper->DispatchCommand(m) : false; }
  virtual bool DispatchCommand(const CCommandMessage& message);
  virtual bool HandleCommand(const CCommandMessage&) { return false; }
  virtual bool SendValueToSuper(const CValueMessage& m) { return fSuper ? fSuper->DispatchValue(m) : false; }
  virtual bool DispatchValue(const CValueMessage& message);
  virtual bool HandleValue(const CValueMessage&) { return false; }
  virtual bool SendKeyToSuper(const CKeyboardMessage& m) { return fSuper ? fSuper->DispatchKey(m) : false; }
  virtual bool DispatchKey(const CKeyboardMessage& message);
  virtual bool HandleKey(const CKeyboardMessage&) { return false; }
  virtual bool SendMenuToSuper(const CMenuMessage& m) { return fSuper ? fSuper->DispatchMenu(m) : false; }
  virtual bool DispatchMenu(const CMenuMessage& message);
  virtual bool HandleMenu(const CMenuMessage&) { return false; }
  virtual bool SendOtherToSuper(const CMessage& m) { return fSuper ? fSuper->DispatchOther(m) : false; }
  virtual bool DispatchOther(const CMessage& message);
  virtual bool HandleOther(const CMessage&) { return false; }
  virtual void SetInTargetChain(bool on);
  virtual void SetTarget(bool on);
  virtual bool ResignTargetChain(bool force);
  virtual bool SetSubTarget(CMessenger* sub, bool force);
  virtual void TargetChanged();
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual void OnBecomeAvailable() {}
  virtual void OnBecomeUnavailable() {}
  virtual void OnEnterTargetChain() {}
  virtual void OnLeaveTargetChain() {}
  virtual void OnBecomeTarget() {}
  virtual void OnResignTarget() {}
  virtual void OnTargetChanged() {}
  virtual void OnTargetChangedHere() {}
  virtual void OnNotifyMenu(void*, bool) {}

  void ForgetSubTarget(CMessenger* messenger) {
    if (messenger && messenger == fSubTarget) fSubTarget = nullptr;
  }

  // The owning structure sets the super messenger directly; before a
  // messenger is detached, the old super's ForgetSubTarget is called.
  CMessenger* GetSuper() const { return fSuper; }
  void SetSuper(CMessenger* super) { fSuper = super; }
  CMessenger* GetSubTarget() const { return fSubTarget; }
  std::uint32_t GetFlags() const { return fFlags; }

  // The current target, else the process object's messenger, else null.
  static CMessenger* GetCurrentTarget();
  static bool CanCurrentTargetResign(bool force);

 private:
  CMessenger* fSuper = nullptr;
  CMessenger* fSubTarget = nullptr;
  CObjID fID;
  std::uint32_t fFlags = 0;
};

}  // namespace Tarvo
