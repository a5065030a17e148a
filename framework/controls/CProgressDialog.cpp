/*
 * Shows the progress of a long operation in a window that opens late, while the caller keeps
 * control of the thread. BeginProgress starts the clock, and SetProgress or ResetProgress calls
 * ShowIfDue, which opens the window once the delay is over and then lets the bar be updated.
 * ProcessEvents pumps waiting events between steps, which is how a click on Cancel gets to
 * HandleCommand and sets fCancelled. The controls exist only between OnNativeCreated and
 * DeleteControls, so methods that may run outside that time test their pointers.
 */
#include "framework/controls/CProgressDialog.h"

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CStaticText.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CWaitCursor.h"

namespace Tarvo {

namespace {

constexpr double kEventInterval = 0.25;     // seconds between pumps, at least
constexpr double kCursorInterval = 0.1;     // seconds between wait-cursor frames, at least
constexpr std::int32_t kCancelReach = 113;  // the Cancel button and its gap

CWindowDescription Describe(CMessenger* owner, std::int32_t kind) {
  CWindowDescription d;
  d.super = owner;
  d.kind = kind;
  d.features = kWin_CanMove | kWin_CanBullseye;
  // A negative position is a percentage of the monitor.
  d.placement = CWindowPlacement(0, CPointL{450, 100}, CPointL{-50, -33});
  return d;
}

double Now() { return CTimeStamp::Now().GetSeconds(); }

CString Localized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

CProgressDialog::CProgressDialog(CMessenger* owner, const CString& title, const CString& message, double delay,
                                 bool waitCursor, bool cancelShown)
    : CProgressDialog(Describe(owner, kWin_Dialog), title, message, delay, waitCursor, cancelShown) {}

CProgressDialog::CProgressDialog(CMessenger* owner, std::int32_t kind, const CString& title, const CString& message,
                                 double delay, bool waitCursor, bool cancelShown)
    : CProgressDialog(Describe(owner, kind), title, message, delay, waitCursor, cancelShown) {}

CProgressDialog::CProgressDialog(const CWindowDescription& description, const CString& title, const CString& message,
                                 double delay, bool waitCursor, bool cancelShown)
    : CWindow(description) {
  Init(title, message, delay, waitCursor, cancelShown);
}

void CProgressDialog::Init(const CString& title, const CString& message, double delay, bool waitCursor,
                           bool cancelShown) {
  fTitle = Localized(title);
  fMessage = Localized(message);
  // All three clocks start together, so the delay, the first event pump and the first cursor step
  // are measured from construction until BeginProgress restarts the delay.
  fStart = fLastEvents = fLastCursor = Now();
  fDelay = delay;
  fWaitCursor = waitCursor;
  fCancelShown = cancelShown;
  fCancelled = false;
}

CProgressDialog::~CProgressDialog() {
  // Execution ends before the window is disposed of. Both calls are made here because a virtual
  // call from a base destructor would no longer reach this class's overrides, such as
  // OnHideForDispose.
  EndExecution();
  Dispose();
}

CObjID CProgressDialog::CancelID() { return CObjID("tarvo/default/cancel"); }

// ------------------------------------------------------------ controls

void CProgressDialog::OnNativeCreated() {
  CWindow::OnNativeCreated();
  // Clears controls left from an earlier native window, so that creating it again does not leave
  // two sets.
  DeleteControls();
  const CRectL b = GetBounds();
  fText = new CStaticText(this, CRectL(b.left + 13, b.top + 13, b.right - 13, b.bottom - 46), 0, kBind_Sizeable,
                          CObjID(), fMessage);
  fText->SetTextFont(GetFont());
  fText->SetWrap(true);
  // With Cancel shown the bar ends 126 pixels from the right, 13 short of the button's left edge
  // at 113. Without it, 113 is added back and the bar ends at the 13 pixel margin.
  const CRectL barFrame(b.left + 13, b.bottom - 30, b.right - 126 + (fCancelShown ? 0 : kCancelReach), b.bottom - 16);
  const std::uint32_t barBinding = kBind_XSizeable | kBind_Bottom;
  if (CWidgetMaker* maker = CWidgetMaker::GetInstalled())
    fBar = maker->MakeSystemProgress(this, barFrame, 0, barBinding, CObjID());
  else
    fBar = new CProgressBar(this, barFrame, 0, barBinding, CObjID(), false);
  fCancel = new CPushButton(this, CRectL(b.right - 113, b.bottom - 33, b.right - 13, b.bottom - 13), 0,
                            kBind_FixedRight | kBind_Bottom, CancelID(), GetAlternateFont(),
                            Localized(CString("$$$/Tarvo/ProgressDialog/Cancel=Cancel")), false, false);
  // The button is made even when it is not wanted, so SetCancelShown only has to show or hide it.
  if (!fCancelShown) fCancel->Hide();
  if (fTitle.IsNotEmpty()) SetTitle(fTitle);
}

void CProgressDialog::DeleteControls() {
  // Each pointer is cleared after its delete, which makes a second call harmless and lets
  // ShowIfDue and SetMessage see that the controls are gone.
  delete fCancel;
  fCancel = nullptr;
  delete fBar;
  fBar = nullptr;
  delete fText;
  fText = nullptr;
}

void CProgressDialog::OnHideForDispose() {
  CWindow::OnHideForDispose();
  DeleteControls();
}

CButtonControl* CProgressDialog::GetCancelButton() const { return fCancel; }

// ------------------------------------------------------------ progress

void CProgressDialog::SetMessage(const CString& text, bool redraw) {
  const CString fresh = Localized(text);
  // Compared after localizing, since fMessage holds the localized form. A text set before the
  // controls exist is kept, and OnNativeCreated puts it in the label.
  if (fresh == fMessage) return;
  fMessage = fresh;
  if (fText) {
    fText->SetText(fMessage);
    if (redraw) fText->DrawNowAll(true);
  }
}

// True means that the dialog is running and fBar is not null. SetProgress and ResetProgress use
// fBar on the strength of that answer, so an override must keep to it.
bool CProgressDialog::ShowIfDue() {
  bool shown = IsRunning();
  if (!shown && Now() - fStart >= fDelay) {
    BeginExecution();
    DrawNowAll(true);
    shown = true;
  }
  if (!fBar) return false;
  if (shown && fWaitCursor) {
    // The wait cursor only bridges the time before the dialog shows.
    fWaitCursor = false;
    GetArrowCursor().Set();
  }
  return shown;
}

void CProgressDialog::StepWaitCursor() {
  if (!fWaitCursor) return;
  const double now = Now();
  // The stamp moves only when a frame is shown: calls 0.04 s apart step the cursor on the third,
  // at 0.12 s.
  if (now - fLastCursor <= kCursorInterval) return;
  fLastCursor = now;
  GetWaitCursor().Set();
}

void CProgressDialog::SetProgress(double fraction) {
  // ShowIfDue has to come first: when the dialog is up it clears fWaitCursor, and StepWaitCursor
  // then leaves the arrow in place.
  if (ShowIfDue()) fBar->SetValue(fraction, true);
  StepWaitCursor();
}

void CProgressDialog::SetProgress(double current, double total) {
  if (ShowIfDue()) fBar->SetFraction(current, total, true);
  StepWaitCursor();
}

void CProgressDialog::SetComplete() {
  // Does not go through ShowIfDue, so an operation that finishes before the dialog was shown does
  // not open it just to report the end.
  if (IsRunning() && fBar) fBar->SetValue(1.0, true);
  if (fWaitCursor) GetWaitCursor().Set();
}

void CProgressDialog::ResetProgress() {
  if (ShowIfDue()) fBar->SetValue(0.0, true);
  if (fWaitCursor) GetWaitCursor().Start();
}

void CProgressDialog::SetCancelShown(bool shown) {
  if (shown == fCancelShown) return;
  fCancelShown = shown;
  if (fBar) {
    CRectL frame = fBar->GetFrameInSuper();
    // Moves only the right edge, by the same reach OnNativeCreated uses, so the bar grows into the
    // button's place or makes room for it.
    frame.right += shown ? -kCancelReach : kCancelReach;
    fBar->SetFrameInSuper(frame);
  }
  if (fCancel) shown ? fCancel->Show() : fCancel->Hide();
}

void CProgressDialog::BeginProgress() {
  fStart = Now();
  fCancelled = false;
  // With a positive delay nothing opens here; the window waits for the first progress call made
  // after the delay.
  if (fDelay <= 0.0) {
    BeginExecution();
    DrawNowAll(true);
  }
  if (fWaitCursor) GetWaitCursor().Start();
}

void CProgressDialog::EndProgress() {
  // The cancelled state is gone after this, so a caller that needs it must read it before ending.
  fCancelled = false;
  EndExecution();
  if (fWaitCursor) GetArrowCursor().Set();
}

bool CProgressDialog::ProcessEvents(std::uint32_t pumpOptions) {
  CProcess* process = CProcess::GetProcess();
  // With no process or no running dialog the answer is true, and the operation goes on without
  // pumping.
  if (!process || !IsRunning()) return true;
  const double now = Now();
  if (now - fLastEvents > kEventInterval) {
    // Stamped before the loop, so the interval counts from the start of a pump. The loop ends when
    // Pump returns false or as soon as a handled event sets fCancelled.
    fLastEvents = now;
    // Never waiting: an operation between its steps must not stop until
    // the next event happens to come.
    while (!fCancelled && process->Pump(pumpOptions | CProcess::kNeverBlock)) {
    }
  }
  return !fCancelled;
}

// ------------------------------------------------------------ commands

bool CProgressDialog::HandleCommand(const CCommandMessage& message) {
  // Cancelling only sets a flag. The operation goes on until its caller polls, so it can stop at a
  // point of its own choosing.
  if (message.GetID() == CancelID()) {
    fCancelled = true;
    return true;
  }
  // Refused while running: the operation's data must stay as it is.
  if (IsRunning()) return true;
  return CWindow::HandleCommand(message);
}

bool CProgressDialog::HandleMenu(const CMenuMessage& message) {
  // Tested before the running check, which would otherwise disable this item too.
  if (message.GetID() == CObjID("tarvo/menu/apple")) {
    message.SetEnabled(true);
    return true;
  }
  if (IsRunning()) {
    // Returning true keeps the base class from being asked, so it cannot enable the item again.
    message.SetEnabled(false);
    return true;
  }
  return CWindow::HandleMenu(message);
}

}  // namespace Tarvo
