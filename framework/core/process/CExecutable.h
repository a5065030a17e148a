// The framework's runnable objects: begun, possibly running a nested run
// loop until told to end, and ended; owners begin, end, activate and
// delete their sub-executables.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/messaging/CMessenger.h"

namespace Tarvo {

class CExecutable;

struct CExecutableInfo {
  CExecutable* owner = nullptr;
  CObjID id;
  bool active = true;
  bool enabled = true;
  bool beginsWithOwner = false;
  bool deletesWhenEnded = false;
};

class CExecutable : public virtual CMessenger {
 public:
  enum : std::uint32_t { kRunning = 0x1, kEndRequested = 0x2, kBeginsWithOwner = 0x4, kDeletesWhenEnded = 0x8 };

  explicit CExecutable(bool beginsWithOwner = false, bool deletesWhenEnded = false);
  CExecutable(CExecutable* owner, bool beginsWithOwner, bool deletesWhenEnded);
  explicit CExecutable(const CExecutableInfo& info);
  ~CExecutable() override;

  virtual CExecutable* GetActiveExecutable();
  virtual CExecutable* GetOwnerExecutable();
  virtual bool IsRunning() const { return (fFlags & kRunning) != 0; }
  virtual bool IsStopped() const { return (fFlags & kRunning) == 0; }
  virtual bool IsEnding() const { return (fFlags & (kRunning | kEndRequested)) == (kRunning | kEndRequested); }
  virtual bool BeginsWithOwner() const { return (fFlags & kBeginsWithOwner) != 0; }
  virtual bool DeletesWhenEnded() const { return (fFlags & kDeletesWhenEnded) != 0; }
  virtual void SetEndRequested(bool on) { SetFlag(kEndRequested, on); }
  virtual void RequestEnd(bool on);
  virtual void SetBeginsWithOwner(bool on) { SetFlag(kBeginsWithOwner, on); }
  virtual void SetDeletesWhenEnded(bool on) { SetFlag(kDeletesWhenEnded, on); }
  virtual void BeginExecution();
  virtual void EndExecution();
  virtual void SetRunning(bool on) { on ? BeginExecution() : EndExecution(); }
  virtual void ToggleRunning() { SetRunning(!IsRunning()); }
  virtual bool CanEnd() { return true; }
  virtual void CheckSubExecutables(bool& end);
  virtual void SubExecutableEnded(CExecutable*) {}
  virtual bool ContinueRunning(bool& end);
  virtual void Deactivate();
  virtual void Activate(bool flag);
  virtual bool ShouldRunLoop() { return true; }
  virtual void RunLoop();
  virtual void AfterRunLoop() {}
  virtual void Execute();
  virtual void OnBegin() {}
  virtual void OnEnd() {}
  // Shares the messenger's deactivation hook: both mean the same here.
  void OnDeactivate() override {}
  using CMessenger::OnActivate;
  virtual void OnActivate(bool) {}

  CMessenger* FindSubByID(CObjID id) override;
  CExecutable* GetExecutable() const override { return const_cast<CExecutable*>(this); }

  CExecutable* GetOwner() const { return fOwner; }
  const std::vector<CExecutable*>& GetSubExecutables() const { return fSubs; }
  std::uint32_t GetExecutableFlags() const { return fFlags; }

  // The executable whose run loop is innermost; null outside every loop.
  static CExecutable* GetRunningExecutable();
  // Asks every running loop and its owners to end (quitting), where
  // RequestEnd asks only the executable it is called on.
  static void RequestEndOfEveryRun();

 private:
  void SetFlag(std::uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }
  void Attach(CExecutable* owner);
  bool HasSub(const CExecutable* sub) const;

  CExecutable* fOwner = nullptr;
  std::vector<CExecutable*> fSubs;
  std::uint32_t fFlags = 0;
};

}  // namespace Tarvo
