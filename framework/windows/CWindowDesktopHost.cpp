/*
 * Answers the application's desktop calls by splitting them between the window layer and the host
 * underneath. Modal state and activation go to both the inner host and the CDesktop, while beeps
 * and focus go to the inner host alone. A message box takes one of two paths: its style is
 * translated into a CMessageAlert and the pressed button back into a MessageBoxW code, or the call
 * goes down unchanged. InstallWindowDesktopHost links the two hosts, and until it has run GetInner
 * falls back to the headless host.
 */
#include "framework/windows/CWindowDesktopHost.h"

#include <string>
#include <vector>

#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMessageAlert.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

struct BoxButton {
  int code;  // what MessageBoxW answers for it
  CObjID id;
};

// The alert's button set and the box's buttons in MessageBoxW's order.
struct BoxButtons {
  std::int32_t set = -1;
  std::vector<BoxButton> buttons;
};

// An unknown type gives an empty button list, which callers test before going on. Ids are unique
// within a set, so a pressed id leads back to one code: AlertCancel means IDABORT in an
// Abort/Retry/Ignore box but IDCANCEL in the others that have it.
BoxButtons ButtonsOf(UINT style) {
  const CObjID ok = AlertOk(), cancel = AlertCancel(), other = AlertOther();
  switch (style & MB_TYPEMASK) {
    case MB_OK: return {0, {{IDOK, ok}}};
    case MB_OKCANCEL: return {1, {{IDOK, ok}, {IDCANCEL, cancel}}};
    case MB_ABORTRETRYIGNORE: return {5, {{IDABORT, cancel}, {IDRETRY, ok}, {IDIGNORE, other}}};
    case MB_YESNOCANCEL: return {3, {{IDYES, ok}, {IDNO, other}, {IDCANCEL, cancel}}};
    case MB_YESNO: return {2, {{IDYES, ok}, {IDNO, other}}};
    case MB_RETRYCANCEL: return {4, {{IDRETRY, ok}, {IDCANCEL, cancel}}};
    default: return {};
  }
}

std::int32_t IconOf(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONINFORMATION: return 1;
    case MB_ICONQUESTION: return 2;
    case MB_ICONWARNING: return 3;
    case MB_ICONERROR: return 4;
    default: return 0;
  }
}

}  // namespace

int ShowAlertWindowBox(HWND owner, const CString& text, const CString& title, UINT style) {
  const BoxButtons box = ButtonsOf(style);
  if (box.buttons.empty()) return 0;
  // The default button's index sits in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives 1, which is No in
  // a Yes/No box. MB_DEFBUTTON3 gives 2, past that box's end, so the first button is taken.
  const std::size_t defaultIndex = (style & MB_DEFMASK) >> 8;
  const CObjID defaultId = box.buttons[defaultIndex < box.buttons.size() ? defaultIndex : 0].id;
  const std::string all = text.ToUTF8String();
  // Only the first blank line splits; later ones stay in the explanation. With none found, blank
  // is npos and substr(0, npos) keeps the whole text as the message.
  const std::size_t blank = all.find("\n\n");
  const CString message = CString::FromUTF8(all.substr(0, blank));
  const CString explanation = blank == std::string::npos ? CString() : CString::FromUTF8(all.substr(blank + 2));
  CMessageAlert alert(owner ? CWindow::FromHandleOrParent(owner) : nullptr, box.set, IconOf(style), message,
                      explanation, title, defaultId, false, false, false);
  CObjID result;
  alert.Run(result, nullptr);
  for (const BoxButton& button : box.buttons)
    if (button.id == result) return button.code;
  // Ended by no button (the application quit under it): Cancel when the box
  // has one, as Escape would give.
  for (const BoxButton& button : box.buttons)
    if (button.code == IDCANCEL || (button.code == IDOK && box.buttons.size() == 1)) return button.code;
  // Reached by Yes/No and Abort/Retry/Ignore; a lone OK has already answered IDOK.
  return 0;
}

bool CWindowDesktopHost::UsesAlertWindows() const {
  // Negative means no choice was set, so the answer is worked out afresh at each call.
  if (fAlertWindows >= 0) return fAlertWindows != 0;
  return !KestrinIsHeadless() && CProcess::GetProcess() != nullptr;
}

CDesktopHost& CWindowDesktopHost::GetInner() const {
  // The test against this keeps a forwarded call from recursing into itself.
  if (fInner && fInner != this) return *fInner;
  return GetHeadlessDesktopHost();
}

void CWindowDesktopHost::EnterModal() {
  GetInner().EnterModal();
  if (CDesktop* desktop = CDesktop::Get(true)) desktop->EnterModal();
}

void CWindowDesktopHost::LeaveModal() {
  // Leaving never makes a desktop; one made since the enter is at 0 and stays so.
  if (CDesktop* desktop = CDesktop::Get(false)) desktop->LeaveModal();
  // Unwinds in the reverse order of EnterModal.
  GetInner().LeaveModal();
}

int CWindowDesktopHost::ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) {
  // The process is checked again because a forced setting makes UsesAlertWindows true without
  // looking at it. An unknown style goes to the inner host instead of answering 0.
  if (UsesAlertWindows() && CProcess::GetProcess() && !ButtonsOf(style).buttons.empty())
    return ShowAlertWindowBox(owner, text, title, style);
  return GetInner().ShowMessageBox(owner, text, title, style);
}

void CWindowDesktopHost::Beep(UINT type) { GetInner().Beep(type); }

void CWindowDesktopHost::Focus(HWND window) { GetInner().Focus(window); }

void CWindowDesktopHost::ApplicationActivated(bool active) {
  GetInner().ApplicationActivated(active);
  if (CDesktop* desktop = CDesktop::Get(false)) desktop->SetApplicationActive(active);
}

HWND CWindowDesktopHost::GetWindowOf(CExecutable* executable) {
  if (auto* window = dynamic_cast<CWindow*>(executable)) return window->GetHandle();
  if (auto* document = dynamic_cast<CDocument*>(executable))
    if (CWindow* window = document->GetWindow()) return window->GetHandle();
  return nullptr;
}

void CWindowDesktopHost::BringWindowToFront(HWND handle) {
  if (CWindow* window = CWindow::FromHandle(handle)) window->BringToFront();
}

bool CWindowDesktopHost::ReturnFromFloatingWindow() {
  auto* view = dynamic_cast<CView*>(CMessenger::GetCurrentTarget());
  CWindow* window = view ? view->GetWindow() : nullptr;
  // Nothing has changed yet when this returns false; past it the answer is true even if the window
  // has no owner to raise.
  if (!window || !(window->GetWindowState() & CWindow::kWS_Floating)) return false;
  window->PassTargetUp(false);
  if (CWindow* owner = window->GetOwnerWindow()) owner->BringToFront();
  return true;
}

bool CWindowDesktopHost::HandleKeyEquivalentInThread(const CKeyboardMessage& message) {
  return CWindow::HandleKeyEquivalentInThread(message);
}

void CWindowDesktopHost::ShowTipText(const CString& text, CMessenger* view) {
  auto* shown = dynamic_cast<CView*>(view);
  if (CWindow* window = shown ? shown->GetWindow() : nullptr) window->ShowTipText(text);
}

CWindowDesktopHost& GetWindowDesktopHost() {
  // Never destroyed: alerts may come up while statics are torn down.
  static CWindowDesktopHost* host = new CWindowDesktopHost;
  return *host;
}

void InstallWindowDesktopHost() {
  CWindowDesktopHost& host = GetWindowDesktopHost();
  CDesktopHost& installed = GetDesktopHost();
  // Without this test a second call would make the host its own inner one and lose the real host
  // below.
  if (&installed == &host) return;
  host.SetInner(&installed);
  SetDesktopHost(&host);
}

}  // namespace Tarvo
