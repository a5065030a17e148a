#include "framework/core/process/CApplication.h"

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/ReportErrors.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {
CApplication* gApplication = nullptr;

constexpr std::uint32_t Tag(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}
}  // namespace

CApplication* CApplication::GetApplication() { return gApplication; }

CApplication::CApplication() { gApplication = this; }

CApplication::~CApplication() {
  DeleteMainWindow();
  if (gApplication == this) gApplication = nullptr;
}

void CApplication::DeleteMainWindow() {
  CExecutable* window = fMainWindow;
  fMainWindow = nullptr;
  delete window;
}

bool CApplication::SetCurrentDocument(CExecutable* document) {
  if (document != fCurrentDocument) {
    CExecutable* old = fCurrentDocument;
    fCurrentDocument = document;
    CurrentDocumentChanged(document, old);
  }
  return false;
}

void CApplication::SelectDocumentWindow(CExecutable* document) {
  if (!document) return;
  CDesktopHost& host = GetDesktopHost();
  if (HWND window = host.GetWindowOf(document)) host.BringWindowToFront(window);
}

void CApplication::RestoreDocumentWindow() {
  if (!fCurrentDocument) return;
  HWND window = GetDesktopHost().GetWindowOf(fCurrentDocument);
  if (window && IsIconic(window)) ShowWindow(window, SW_SHOWNORMAL);
}

void CApplication::DocumentClosed(CExecutable* document) {
  if (document == fCurrentDocument) SetCurrentDocument(nullptr);
}

void CApplication::Quit() {
  static const CObjID quit(CCommandRange{}, "tarvo/command/quit");
  if (CMessenger* target = CMessenger::GetCurrentTarget()) target->Dispatch(CCommandMessage(this, quit));
}

void CApplication::Run() {
  RunReportingErrors([this] {
    if (CanStart()) {
      BeforeRun();
      RunMain();
      AfterRun();
    }
  });
}

CExecutable* CApplication::GetActiveExecutable() {
  return fMainWindow ? fMainWindow->GetExecutable() : CProcess::GetActiveExecutable();
}

void CApplication::OnBegin() {
  CProcess::OnBegin();
  fMainWindow = CreateMainWindow();
  if (!fMainWindow) return;
  try {
    if (fMainWindow->IsStopped()) fMainWindow->BeginExecution();
  } catch (...) {
    fMainWindow->EndExecution();
    DeleteMainWindow();
    CProcess::OnEnd();
    throw;
  }
}

void CApplication::OnEnd() {
  if (fMainWindow) {
    fMainWindow->EndExecution();
    DeleteMainWindow();
  }
  CProcess::OnEnd();
}

void CApplication::RunLoop() {
  const char* commandLine = GetCommandLineText();
  if (commandLine && *commandLine == '\0') OnEmptyCommandLine();
  CProcess::RunLoop();
}

const char* CApplication::GetWindowClassName(int kind) {
  switch (kind) {
    case 2: return "TarvoApp_ModalClass";
    case 3: return "TarvoApp_FloatingClass";
    case 4: return "TarvoApp_PopupClass";
    case 5: return "TarvoApp_LayeredClass";
    case 6: return "TarvoApp_MDIFrameClass";
    case 7: return "TarvoApp_MDIChildClass";
    default: return "TarvoApp_WindowClass";
  }
}

std::uint32_t CApplication::GetWindowTag(int kind) {
  switch (kind) {
    case 1: return Tag("TaVw");
    case 2: return Tag("TaCo");
    case 3: return Tag("TaRp");
    case 4: return Tag("TaCb");
    default: return Tag("TaWi");
  }
}

CExecutable* CApplication::GetFrontExecutable() {
  return fCurrentDocument ? fCurrentDocument : static_cast<CExecutable*>(this);
}

bool CApplication::GetStartupShowCommand(int& show) {
  STARTUPINFOW info;
  GetStartupInfo(info);
  if (info.dwFlags & STARTF_USESHOWWINDOW) {
    show = info.wShowWindow;
    return true;
  }
  return false;
}

HWND CApplication::GetOwnerHandle() const {
  // Asked of the host, not of the windows: a window without a native one
  // asks its owner, which is this object. The main window is the one the
  // application names, which may live in a document.
  CDesktopHost& host = GetDesktopHost();
  if (CExecutable* main = GetMainWindow())
    if (HWND window = host.GetWindowOf(main)) return window;
  if (fCurrentDocument)
    if (HWND window = host.GetWindowOf(fCurrentDocument)) return window;
  return CProcess::GetOwnerHandle();
}

CExecutable* CApplication::GetExecutable() const {
  if (fCurrentDocument) return fCurrentDocument;
  if (fMainWindow) return fMainWindow->GetExecutable();
  return const_cast<CApplication*>(this);
}

}  // namespace Tarvo
