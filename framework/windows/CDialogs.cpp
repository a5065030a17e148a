/*
 * Implements dialogs, alerts, popups and documents on top of the window and executable classes.
 * Open popups form a static linked list in opening order: OnBegin appends, OnEnd removes, and the
 * closing methods walk it from the newest back. While popups are open, FilterMessage looks at
 * button presses before they are handled and decides which popups close and whether the press goes
 * on. Documents record themselves as the active one when they become the target and withdraw when
 * destroyed.
 */
#include "framework/windows/CDialogs.h"

#include <algorithm>
#include <vector>

#include "framework/controls/CRadioPopup.h"
#include "framework/controls/CSystemControl.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CApplication.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CMouseWait.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

CWindowDescription Describe(CMessenger* super, std::int32_t kind, std::uint32_t features,
                            const CWindowPlacement& placement, CObjID id) {
  CWindowDescription d;
  d.super = super;
  d.kind = kind;
  d.features = features;
  d.placement = placement;
  d.id = id;
  // For a popup the run is started later, by OpenAt through BeginExecution.
  d.autoOpen = false;
  return d;
}

// Not owned. It keeps its value when the target moves elsewhere, until another document becomes
// the target or this one is destroyed.
CDocument* gActiveDocument = nullptr;

BOOL CollectThreadWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

// Double-click messages are included because Windows sends them in place of the second
// button-down; without them that press would slip past the popup filter.
bool IsPressMessage(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONDBLCLK: return true;
    default: return false;
  }
}

}  // namespace

// ------------------------------------------------------------ dialog, alert

CDialog::CDialog(CMessenger* super, const CLayoutItem& item) : CWindow(super, kWin_Dialog, item) {}

CDialog::CDialog(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id)
    : CWindow(Describe(super, kWin_Dialog, features, placement, id)) {}

// Called here as well as in the other window classes below so that disposal runs while the object
// still has its own type; in the base destructor the overrides would no longer be reached.
CDialog::~CDialog() { CWindow::Dispose(); }

bool CDialog::HandleMenu(const CMenuMessage& message) {
  if (message.GetID() == CObjID("tarvo/menu/apple")) return true;
  return CMessenger::HandleMenu(message);
}

CAlert::CAlert(CMessenger* super, const CLayoutItem& item) : CWindow(super, kWin_Alert, item) {}

CAlert::CAlert(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id)
    : CWindow(Describe(super, kWin_Alert, features, placement, id)) {}

CAlert::~CAlert() { CWindow::Dispose(); }

// ------------------------------------------------------------ popups

CPopup* CPopup::sFirst = nullptr;
// The most recently opened popup. Both ends are null when none is open.
CPopup* CPopup::sLast = nullptr;

CPopup::CPopup(CMessenger* super, const CLayoutItem& item) : CWindow(super, kWin_Popup, item) {}

CPopup::CPopup(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id)
    : CWindow(Describe(super, kWin_Popup, features, placement, id)) {}

CPopup::CPopup(CView* anchor, std::uint32_t features, const CWindowPlacement& placement, CObjID id)
    : CWindow(Describe(anchor, kWin_Popup, features, placement, id)), fAnchor(anchor) {
  // Commands the popup leaves go to the anchor and its super views.
  if (anchor) CMessenger::SetSuper(anchor);
}

CPopup::~CPopup() {
  CWindow::Dispose();
  // Does nothing if OnEnd has already unlinked the popup; otherwise it keeps a destroyed popup
  // from staying in the list.
  Remove();
}

// A popup that is alone in the list has no neighbours, so the comparison with sFirst is what
// recognizes it.
bool CPopup::IsOpen() const { return fPrevious || fNext || sFirst == this; }

void CPopup::Append() {
  if (IsOpen()) return;
  fPrevious = sLast;
  fNext = nullptr;
  if (sLast)
    sLast->fNext = this;
  else
    sFirst = this;
  sLast = this;
}

void CPopup::Remove() {
  if (!IsOpen()) return;
  if (fPrevious)
    fPrevious->fNext = fNext;
  else
    sFirst = fNext;
  if (fNext)
    fNext->fPrevious = fPrevious;
  else
    sLast = fPrevious;
  // Clearing the links is part of what makes IsOpen false, so loops that may unlink a popup read
  // its neighbour beforehand.
  fPrevious = fNext = nullptr;
}

// The fractions say how much of the popup lies left of and above origin. With origin 500, 300, a
// size of 200 by 100, fx 0.5 and fy 1, the rectangle runs from 400, 200 to 600, 300. Without a
// rounding function the offsets are cut toward zero. A popup that is already running is left where
// it is.
void CPopup::OpenAt(const CPointL& origin, double fx, double fy, Rounding round) {
  if (IsRunning()) return;
  const CPointL size = GetPopupSize();
  auto r = [round](double v) { return round ? round(v) : static_cast<std::int32_t>(v); };
  CRectL rect;
  rect.left = origin.x - r(size.x * fx);
  rect.top = origin.y - r(size.y * fy);
  rect.right = rect.left + size.x;
  rect.bottom = rect.top + size.y;
  CWindowPlacement placement;
  placement.Set(kWinState_Normal, rect);
  SetPlacement(placement);
  BeginExecution();
  UpdateNow();
}

// Hands a press that began in this window to the tracked popup and reports whether the button was
// held longer than the double-click time. With 500 ms set, a press of 0.8 seconds gives true and a
// quick click false. It also gives false when there is no tracked popup or when it cannot take the
// target.
bool CPopup::TrackPress(const CInputSample& press) {
  CPopup* p = GetTrackedPopup();
  if (!p) return false;
  if (p->IsAvailable() && CMessenger::GetCurrentTarget() != static_cast<CMessenger*>(p) && !p->TakeTarget(false))
    return false;
  CInputSample sample = press;
  // The position goes through screen coordinates because the two windows have different origins.
  CView::LocalToScreen(sample.position);
  p->CView::ScreenToLocal(sample.position);
  p->FocusPort();
  p->PressPrimary(sample);
  p->ResetPort();
  const double held = CTimeStamp::Now().GetSeconds() - press.time.GetSeconds();
  return held > GetDoubleClickTime() / 1000.0;
}

// GetAsyncKeyState is negative while a button is down, so two values of zero or more mean both are
// up.
void CPopup::PressPrimary(const CInputSample& press) {
  // Followed until the button is released; a press already over needs none.
  if (GetAsyncKeyState(VK_LBUTTON) >= 0 && GetAsyncKeyState(VK_RBUTTON) >= 0) return;
  CViewTracker tracker(this, 0, 0);
  tracker.TrackValue(press, 0);
}

bool CPopup::OpenAndTrack(const CInputSample& press, const CPointL& origin, double fx, double fy, Rounding round) {
  OpenAt(origin, fx, fy, round);
  return TrackPress(press);
}

void CPopup::OnNativeCreated() {
  CWindow::OnNativeCreated();
  // Inside the work area of its monitor, without resizing, before it shows.
  KeepOnScreen(false);
}

void CPopup::OnBegin() {
  CProcess::SetMessageFilter(&CPopup::FilterMessage);
  CWindow::OnBegin();
  Append();
}

void CPopup::OnEnd() {
  // Unlinked before the closing command goes out, so a handler of that command no longer counts
  // this popup as open.
  Remove();
  CWindow::OnEnd();
  SendCommandToSuper(CCommandMessage(this, CObjID("Tarvo/Message/PopupClosed")));
}

bool CPopup::HandleKey(const CKeyboardMessage& message) {
  if (IsVisible() && IsViewActive() && IsEnabled() && (message.IsReturnKey() || message.IsEscapeKey())) {
    // Only this popup's run: its owner window stays open.
    SetEndRequested(true);
    return true;
  }
  return CWindow::HandleKey(message);
}

std::int32_t CPopup::CountOpen() {
  std::int32_t count = 0;
  for (CPopup* p = sFirst; p; p = p->fNext) ++count;
  return count;
}

bool CPopup::IsAnchor(const CView* view) {
  if (!view) return false;
  for (CPopup* p = sFirst; p; p = p->fNext)
    if (p->fAnchor == view) return true;
  return false;
}

CPopup* CPopup::FromPoint(const CPointL& screenPoint) {
  if (!AnyOpen()) return nullptr;
  // The cast gives null when the point lies over a window of another kind.
  return dynamic_cast<CPopup*>(CWindow::FromHandleOrParent(WindowFromPoint(POINT{screenPoint.x, screenPoint.y})));
}

void CPopup::HideAll() {
  for (CPopup* p = sLast; p;) {
    CPopup* previous = p->fPrevious;
    if (p->IsVisible()) p->Hide();
    p = previous;
  }
}

void CPopup::ShowHidden() {
  for (CPopup* p = sFirst; p;) {
    CPopup* next = p->fNext;
    if (!p->IsVisible()) p->Show();
    p = next;
  }
}

void CPopup::RequestEndAll() {
  for (CPopup* p = sLast; p;) {
    CPopup* previous = p->fPrevious;
    // Merely asks each popup to end, whereas the closing methods below call EndExecution on the
    // spot.
    p->SetEndRequested(true);
    p = previous;
  }
}

void CPopup::RepaintThreadWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow, reinterpret_cast<LPARAM>(&windows));
  // The handles were collected beforehand and painting can run other code, so each one is checked
  // again before use.
  for (HWND window : windows)
    if (IsWindow(window)) UpdateWindow(window);
}

bool CPopup::CloseAll(bool repaint) { return CloseAbove(nullptr, repaint); }

bool CPopup::CloseHidden(bool repaint) {
  bool closed = false;
  for (CPopup* p = sLast; p;) {
    CPopup* previous = p->fPrevious;
    if (!p->IsVisible()) {
      p->EndExecution();
      closed = true;
    }
    p = previous;
  }
  if (closed && repaint) RepaintThreadWindows();
  return closed;
}

// With A, B and C opened in that order, CloseAbove of A ends C and then B, while CloseFrom of A
// ends A as well. A null popup, or one that is not open, means that all are closed.
bool CPopup::CloseAbove(CPopup* popup, bool repaint) {
  if (popup && !popup->IsOpen()) popup = nullptr;
  bool closed = false;
  for (CPopup* p = sLast; p && p != popup;) {
    CPopup* previous = p->fPrevious;
    p->EndExecution();
    closed = true;
    p = previous;
  }
  if (closed && repaint) RepaintThreadWindows();
  return closed;
}

bool CPopup::CloseFrom(CPopup* popup, bool repaint) {
  if (!popup || !popup->IsOpen()) return CloseAll(repaint);
  bool closed = false;
  for (CPopup* p = sLast; p;) {
    CPopup* previous = p->fPrevious;
    p->EndExecution();
    closed = true;
    if (p == popup) break;
    p = previous;
  }
  if (closed && repaint) RepaintThreadWindows();
  return closed;
}

// Returns false in one case: the press is outside the topmost popup and that popup does not let
// outside presses through. It is then ended and the press goes no further.
bool CPopup::FilterMousePress(CWindow* window, const CPointL& screenPoint) {
  CPopup* topmost = GetTopmost();
  if (!topmost || window == topmost) return true;
  if (!topmost->PassesOutsidePress()) {
    topmost->EndExecution();
    return false;
  }
  if (!window) {
    CloseAll(true);
    return true;
  }
  CPointL local = screenPoint;
  window->CView::ScreenToLocal(local);
  CView* view = window->FindViewAt(local);
  // A press on a view that anchors an open popup closes nothing here. Elsewhere, a press in a
  // lower popup closes those above it; in a window that is no popup the cast gives null and all of
  // them close.
  if (!IsAnchor(view)) CloseAbove(dynamic_cast<CPopup*>(window), true);
  return true;
}

bool CPopup::FilterMessage(MSG& message) {
  if (!AnyOpen() || !IsPressMessage(message.message)) return true;
  CWindow* window = message.hwnd ? CWindow::FromHandleOrParent(message.hwnd) : nullptr;
  // A press that belongs to no CWindow closes the popups without asking the topmost one whether it
  // passes outside presses.
  if (!window) {
    CloseAll(true);
    return true;
  }
  return FilterMousePress(window, CPointL{message.pt.x, message.pt.y});
}

// ------------------------------------------------------------ documents

CDocument::CDocument(CObjID id, bool autoOpen) : CDocument(CProcess::GetProcess(), id, autoOpen) {}

// Active and enabled from the start, as executables are: the target chain of
// its windows' views passes through it.
CDocument::CDocument(CExecutable* super, CObjID id, bool autoOpen)
    : CExecutable(CExecutableInfo{super, id, true, true, autoOpen, false}) {}

CDocument::~CDocument() {
  EndExecution();
  // Cleared before the application is told, so that GetActiveDocument does not return a document
  // that is being destroyed.
  if (gActiveDocument == this) gActiveDocument = nullptr;
  if (CApplication* application = CApplication::GetApplication()) application->DocumentClosed(this);
}

HWND CDocument::GetOwnerHandle() const {
  if (CWindow* window = GetWindow()) return window->GetHandle();
  return CExecutable::GetOwnerHandle();
}

bool CDocument::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == CObjID("tarvo/command/close")) {
    // Requests the end and returns; the document is not ended inside the command handler.
    SetEndRequested(true);
    return true;
  }
  return CMessenger::HandleCommand(message);
}

bool CDocument::HandleMenu(const CMenuMessage& message) {
  // Answers for the same identifier that HandleCommand takes, so the two have to change together.
  if (message.GetID() == CObjID("tarvo/command/close")) return true;
  return CMessenger::HandleMenu(message);
}

void CDocument::OnBecomeTarget() {
  CExecutable::OnBecomeTarget();
  gActiveDocument = this;
  if (CApplication* application = CApplication::GetApplication()) application->SetCurrentDocument(this);
}

CDocument* CDocument::GetActiveDocument() { return gActiveDocument; }

bool CDocument::TargetIsTextField() {
  CMessenger* target = CMessenger::GetCurrentTarget();
  // With no current target both casts give null and the answer is false.
  return dynamic_cast<CEditString*>(target) || dynamic_cast<CRadioPopup*>(target);
}

bool CDocument::TargetHasTextFlag() {
  auto* field = dynamic_cast<CEditString*>(CMessenger::GetCurrentTarget());
  return field && field->IsEditing();
}

}  // namespace Tarvo
