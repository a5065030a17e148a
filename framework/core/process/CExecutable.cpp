#include "framework/core/process/CExecutable.h"

#include <algorithm>
#include <vector>

#include "framework/core/process/CProcess.h"

namespace Tarvo {

namespace {
// UI thread only.
CExecutable* gRunningExecutable = nullptr;
// The executables whose loops run, innermost first.
std::vector<CExecutable*> gRunLoops;
}  // namespace

CExecutable* CExecutable::GetRunningExecutable() { return gRunningExecutable; }

CExecutable::CExecutable(bool beginsWithOwner, bool deletesWhenEnded) {
  SetBeginsWithOwner(beginsWithOwner);
  SetDeletesWhenEnded(deletesWhenEnded);
}

CExecutable::CExecutable(CExecutable* owner, bool beginsWithOwner, bool deletesWhenEnded) {
  SetBeginsWithOwner(beginsWithOwner);
  SetDeletesWhenEnded(deletesWhenEnded);
  Attach(owner);
}

CExecutable::CExecutable(const CExecutableInfo& info) {
  SetID(info.id);
  SetActive(info.active);
  SetEnabled(info.enabled);
  SetBeginsWithOwner(info.beginsWithOwner);
  SetDeletesWhenEnded(info.deletesWhenEnded);
  Attach(info.owner);
}

void CExecutable::Attach(CExecutable* owner) {
  if (!owner) return;
  fOwner = owner;
  SetSuper(owner);
  owner->fSubs.push_back(this);
}

CExecutable::~CExecutable() {
  EndExecution();
  for (CExecutable* sub : fSubs)
    if (sub->fOwner == this) {
      sub->fOwner = nullptr;
      sub->SetSuper(nullptr);
    }
  if (fOwner) {
    auto& list = fOwner->fSubs;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    fOwner->ForgetSubTarget(this);
    SetSuper(nullptr);
  }
  if (gRunningExecutable == this) gRunningExecutable = nullptr;
  if (auto it = std::find(gRunLoops.begin(), gRunLoops.end(), this); it != gRunLoops.end()) *it = nullptr;
}

bool CExecutable::HasSub(const CExecutable* sub) const {
  return std::find(fSubs.begin(), fSubs.end(), sub) != fSubs.end();
}

CExecutable* CExecutable::GetActiveExecutable() { return CMessenger::GetExecutable(); }

CExecutable* CExecutable::GetOwnerExecutable() { return CMessenger::GetExecutable(); }

// Closing a window ends that window's run only; its owners go on.
void CExecutable::RequestEnd(bool on) { SetEndRequested(on); }

void CExecutable::RequestEndOfEveryRun() {
  // Every loop now running, innermost first, with its owners: each nested
  // loop has to end for the outer ones to get control back.
  for (CExecutable* running : gRunLoops)
    for (CExecutable* e = running; e; e = e->fOwner) e->SetEndRequested(true);
}

CMessenger* CExecutable::FindSubByID(CObjID id) {
  // A copy: a lookup must not be upset by the list changing underneath.
  const std::vector<CExecutable*> subs = fSubs;
  for (CExecutable* sub : subs)
    if (CMessenger* found = sub->FindByID(id)) return found;
  return nullptr;
}

void CExecutable::BeginExecution() {
  const bool wasStopped = IsStopped();
  fFlags |= kRunning;
  fFlags &= ~kEndRequested;
  if (!wasStopped) return;
  try {
    OnBegin();
  } catch (...) {
    fFlags &= ~(kRunning | kEndRequested);
    throw;
  }
  if (!IsRunning() || IsEnding()) return;
  // Sub-executables may be added or removed by those that begin.
  for (std::size_t i = 0; i < fSubs.size(); ++i) {
    CExecutable* sub = fSubs[i];
    if (sub->BeginsWithOwner()) sub->BeginExecution();
  }
}

void CExecutable::EndExecution() {
  if (IsRunning()) {
    for (std::size_t i = fSubs.size(); i-- > 0;) {
      if (i >= fSubs.size()) continue;
      CExecutable* sub = fSubs[i];
      const bool deletes = sub->DeletesWhenEnded();
      if (sub->IsRunning()) {
        sub->EndExecution();
        if (!HasSub(sub)) continue;  // it went away while ending
        SubExecutableEnded(sub);
        if (!HasSub(sub)) continue;
      }
      if (deletes) delete sub;
    }
    OnEnd();
  }
  fFlags &= ~(kRunning | kEndRequested);
}

void CExecutable::RunLoop() {
  CProcess* process = CProcess::GetProcess();
  CExecutable* const outer = gRunningExecutable;
  gRunningExecutable = this;
  gRunLoops.insert(gRunLoops.begin(), this);
  struct Restore {
    CExecutable* outer;
    ~Restore() {
      gRunningExecutable = outer;
      gRunLoops.erase(gRunLoops.begin());  // loops nest: this one is innermost
    }
  } restore{outer};
  bool more = true;
  while (more) {
    if (process) process->Pump(0);
    bool end = IsEnding();
    more = ContinueRunning(end);
  }
}

bool CExecutable::ContinueRunning(bool& end) {
  if (!IsRunning()) return false;
  end = end || IsEnding();
  const bool asked = end;
  if (end && !CanEnd()) end = false;
  CheckSubExecutables(end);
  if (!IsRunning()) return false;
  if (end) {
    EndExecution();
    return false;
  }
  // A veto keeps the owners running too: a quit asked of them is off.
  for (CExecutable* e = this; e; e = asked ? e->fOwner : nullptr) e->SetEndRequested(false);
  end = false;
  return true;
}

void CExecutable::CheckSubExecutables(bool& end) {
  for (std::size_t i = fSubs.size(); i-- > 0;) {
    if (i >= fSubs.size()) continue;
    CExecutable* sub = fSubs[i];
    const bool wasRunning = sub->IsRunning();
    const bool deletes = sub->DeletesWhenEnded();
    // The owner's end reaches its subs and a sub's veto clears it; a sub
    // that ends on its own request does not end its owner.
    bool subEnd = end;
    const bool continues = sub->ContinueRunning(subEnd);
    if (end && !subEnd) end = false;
    if (continues || !wasRunning) continue;
    if (!HasSub(sub)) continue;
    SubExecutableEnded(sub);
    if (deletes && HasSub(sub)) delete sub;
  }
}

void CExecutable::Deactivate() {
  for (std::size_t i = 0; i < fSubs.size(); ++i) fSubs[i]->Deactivate();
  OnDeactivate();
}

void CExecutable::Activate(bool flag) {
  OnActivate(flag);
  for (std::size_t i = 0; i < fSubs.size(); ++i) fSubs[i]->Activate(flag);
}

void CExecutable::Execute() {
  BeginExecution();
  try {
    if (ShouldRunLoop()) {
      RunLoop();
      AfterRunLoop();
    }
    EndExecution();
  } catch (...) {
    EndExecution();
    throw;
  }
}

}  // namespace Tarvo
