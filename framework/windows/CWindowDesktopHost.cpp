#include "framework/windows/CWindowDesktopHost.h"

#include "framework/windows/CDesktop.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CDesktopHost& CWindowDesktopHost::GetInner() const {
  if (fInner && fInner != this) return *fInner;
  return GetHeadlessDesktopHost();
}

void CWindowDesktopHost::EnterModal() {
  GetInner().EnterModal();
  if (CDesktop* desktop = CDesktop::Get(true)) desktop->EnterModal();
}

void CWindowDesktopHost::LeaveModal() {
  // A count the desktop never had (it was made after the enter) stays at 0.
  if (CDesktop* desktop = CDesktop::Get(false)) desktop->LeaveModal();
  GetInner().LeaveModal();
}

int CWindowDesktopHost::ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) {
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
  if (!window || !(window->GetWindowState() & CWindow::kWS_Floating)) return false;
  window->PassTargetUp(false);
  if (CWindow* owner = window->GetOwnerWindow()) owner->BringToFront();
  return true;
}

CWindowDesktopHost& GetWindowDesktopHost() {
  // Never destroyed: alerts may come up while statics are torn down.
  static CWindowDesktopHost* host = new CWindowDesktopHost;
  return *host;
}

void InstallWindowDesktopHost() {
  CWindowDesktopHost& host = GetWindowDesktopHost();
  CDesktopHost& installed = GetDesktopHost();
  if (&installed == &host) return;
  host.SetInner(&installed);
  SetDesktopHost(&host);
}

}  // namespace Tarvo
