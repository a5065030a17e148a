/*
 * Carries out a tab move after the drag. Run() checks that pane, dock, stack and target still fit
 * together, then picks a tear-off, a move within one enclosure or a move between two. The branches
 * share one pattern: take the pane out of its old dock, write the new place into the tab record,
 * and have the target stack or host build from it. The record outlasts the pane in this, so it is
 * fetched before anything is removed.
 */
#include "framework/widgets/CTabEvent.h"

#include "framework/core/process/CProcess.h"
#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CDockHost.h"
#include "framework/widgets/CTabRecord.h"
#include "framework/widgets/CTabStack.h"

namespace Tarvo {

namespace {

void Relayout(CTabStack* stack) {
  stack->LayoutToEnclosure();
  if (CTabEnclosure* enclosure = stack->GetEnclosure()) enclosure->OnLayoutChanged();
}

// The redraw comes even if the pane was already current, a case in which Activate() returns
// without doing anything.
void ActivateAndRedraw(CTabPane* pane, CTabEnclosure* enclosure) {
  pane->Activate();
  if (enclosure) enclosure->Redraw();
}

// The record joins the target dock's tabs and becomes its page.
void Join(CTabRecord* record, CTabDock* target) {
  CTabStack* stack = target->GetStack();
  // CountPanes() is read before the append, so it is the index the new tab will get: with three
  // tabs, position 3.
  record->SetLocation(stack->GetEnclosure()->GetIndex(), target->GetNumber(), target->CountPanes());
  record->SetCurrent(false);
  if (CTabPane* pane = target->AppendPane(record)) target->SelectPane(pane);
  Relayout(stack);
  target->Expand();
}

// The record gets a new dock of its own at `k` in `stack`.
void NewDock(CTabRecord* record, CTabStack* stack, std::int32_t k) {
  // No pane is passed to the new dock; the record's location and current flag are what tie it to
  // dock `k`, so both are set before the dock is inserted.
  record->SetLocation(stack->GetEnclosure()->GetIndex(), k, 0);
  record->SetCurrent(true);
  stack->InsertNewDock(k);
  Relayout(stack);
}

std::int32_t NewDockNumber(const CTabDock* target, std::int32_t mode) {
  return mode == CTabDock::kZone_Above ? target->GetNumber() : target->GetNumber() + 1;
}

}  // namespace

CTabEvent::CTabEvent(CTabPane* pane, CTabDock* target, std::int32_t mode)
    : CProcessEvent(kPriority),
      fPane(pane),
      fTarget(target),
      fPaneMessenger(pane),
      fTargetMessenger(target),
      fMode(mode) {
  // Without a target there is no move: a null pane makes IsStillValid() false and Run() return at
  // once.
  if (!target) fPane = nullptr;
}

CTabEvent::CTabEvent(CTabPane* pane, const CPointL& screenPoint)
    : CProcessEvent(kPriority), fPane(pane), fPaneMessenger(pane), fPoint(screenPoint) {}

void CTabEvent::MessengerGone(CMessenger* messenger) {
  // A null messenger must not match a null member, as a tear-off has no target messenger.
  if (!messenger) return;
  // Either end gone: the move no longer means anything.
  if (messenger == fPaneMessenger || (fTargetMessenger && messenger == fTargetMessenger)) {
    fPane = nullptr;
    fTarget = nullptr;
    fPaneMessenger = fTargetMessenger = nullptr;
  }
}

void CTabEvent::Run() {
  CTabPane* pane = fPane;
  if (!pane) return;
  CTabDock* dock = pane->GetDock();
  CTabStack* stack = dock ? dock->GetStack() : nullptr;
  CTabEnclosure* enclosure = stack ? stack->GetEnclosure() : nullptr;
  CTabStack* targetStack = fTarget ? fTarget->GetStack() : nullptr;
  // Tabs and docks can change between posting and running, so the relations are tested again here;
  // the three move methods dereference them unchecked.
  const bool ready = enclosure && pane->GetRecord() && dock->IndexOfPane(pane) >= 0 &&
                     (fMode == CTabDock::kZone_None || (targetStack && targetStack->GetEnclosure()));
  if (ready) {
    if (fMode == CTabDock::kZone_None)
      TearOff();
    else if (targetStack->GetEnclosure() == enclosure)
      MoveWithin();
    else
      MoveAcross();
  }
  fPane = nullptr;
  fTarget = nullptr;
}

void CTabEvent::TearOff() {
  CTabPane* pane = fPane;
  CTabDock* dock = pane->GetDock();
  CTabStack* stack = dock->GetStack();
  CTabEnclosure* enclosure = stack->GetEnclosure();
  CDockHost* host = pane->GetHost() ? pane->GetHost() : stack->GetHost();
  CTabRecord* record = pane->GetRecord();
  // The sole tab of a sole dock already has the enclosure to itself, so the enclosure moves and
  // the record keeps its location.
  if (pane->IsAlone()) {
    enclosure->MoveTo(fPoint);
    return;
  }
  if (!host) return;
  // A dock's last tab takes the whole dock with it; otherwise the remaining tabs are laid out
  // again if the removed one was current.
  if (pane->IsOnly()) {
    stack->RemoveDockAt(dock->GetNumber());
    Relayout(stack);
  } else if (dock->RemovePane(pane->GetNumber(), false)) {
    Relayout(stack);
  }
  const std::int32_t index = host->NewEnclosure();
  record->SetLocation(index, 0, 0);
  record->SetCurrent(true);
  host->PlaceEnclosure(index, fPoint);
}

void CTabEvent::MoveWithin() {
  CTabPane* pane = fPane;
  CTabDock* dock = pane->GetDock();
  CTabStack* stack = dock->GetStack();
  CTabEnclosure* enclosure = stack->GetEnclosure();
  CTabRecord* record = pane->GetRecord();
  CTabDock* target = fTarget;
  if (pane->IsAlone()) return ActivateAndRedraw(pane, enclosure);
  if (fMode == CTabDock::kZone_Join) {
    if (dock == target) return ActivateAndRedraw(pane, enclosure);
    // Read before the removal, which changes the pane count IsOnly() depends on.
    const bool only = pane->IsOnly();
    dock->RemovePane(pane->GetNumber(), true);
    if (only) stack->RemoveDockAt(dock->GetNumber());
    return Join(record, target);
  }
  std::int32_t k = NewDockNumber(target, fMode);
  if (pane->IsOnly()) {
    // The old dock disappears first, so later positions shift down by one. With docks 0, 1, 2,
    // moving dock 0's only tab below dock 2 gives 3, then 2. Dropping it above dock 1 gives 1,
    // then 0, its present place, so nothing is moved.
    if (dock->GetNumber() < k) --k;
    if (k == dock->GetNumber()) return ActivateAndRedraw(pane, enclosure);
    dock->RemovePane(pane->GetNumber(), true);
    stack->RemoveDockAt(dock->GetNumber());
    return NewDock(record, stack, k);
  }
  // The old dock keeps other tabs and stays, so `k` needs no shift.
  dock->RemovePane(pane->GetNumber(), true);
  NewDock(record, stack, k);
}

void CTabEvent::MoveAcross() {
  CTabPane* pane = fPane;
  CTabDock* dock = pane->GetDock();
  CTabStack* stack = dock->GetStack();
  CTabEnclosure* enclosure = stack->GetEnclosure();
  CTabRecord* record = pane->GetRecord();
  CTabDock* target = fTarget;
  CTabStack* targetStack = target->GetStack();
  // Decides whether the pane is detached for reuse or dropped and made anew in the other window.
  const bool sameWindow = enclosure->GetEnclosingWindow() == targetStack->GetEnclosure()->GetEnclosingWindow();
  if (pane->IsAlone()) {
    if (sameWindow) {
      dock->RemovePane(pane->GetNumber(), true);
      Relayout(stack);
    }
    // Follows the removal, since the enclosure may close itself in this hook; after it the code
    // works from `record` and no longer touches `pane`.
    enclosure->OnEmptied();
    // A pane left behind in another window is made again over there.
    if (CTabPane* left = record->GetPane(); left && left != record->GetHeldPane()) {
      if (CTabDock* holder = left->GetDock()) holder->RemovePane(holder->IndexOfPane(left), false);
    }
  } else if (pane->IsOnly()) {
    if (sameWindow) dock->RemovePane(pane->GetNumber(), true);
    stack->RemoveDockAt(dock->GetNumber());
    Relayout(stack);
  } else if (dock->RemovePane(pane->GetNumber(), sameWindow)) {
    Relayout(stack);
  }
  // The source dock was in another stack, so its removal does not shift the target's numbers.
  if (fMode == CTabDock::kZone_Join)
    Join(record, target);
  else
    NewDock(record, targetStack, NewDockNumber(target, fMode));
}

void PostTabEvent(CTabPane* pane, CTabDock* target, std::int32_t mode) {
  if (CProcess* process = CProcess::GetProcess()) process->PostEvent(new CTabEvent(pane, target, mode));
}

void PostTabEvent(CTabPane* pane, const CPointL& screenPoint) {
  if (CProcess* process = CProcess::GetProcess()) process->PostEvent(new CTabEvent(pane, screenPoint));
}

}  // namespace Tarvo
