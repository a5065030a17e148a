#include "framework/core/process/CWinClass.h"

#include <atomic>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

namespace {

std::atomic<WNDPROC> gWindowProc{nullptr};
std::atomic<WNDPROC> gMDIChildProc{nullptr};

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = gWindowProc.load();
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MDIChildProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = gMDIChildProc.load();
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// The process's name for the kind, or the framework's own before there is
// a process object.
const char* ClassNameOf(int kind) {
  if (CProcess* process = CProcess::GetProcess()) return process->GetWindowClassName(kind);
  switch (kind) {
    case 5: return "Tarvo_LayeredClass";
    case 7: return "Tarvo_MDIChildClass";
    default: return "Tarvo_WindowClass";
  }
}

constexpr std::uint32_t kRedrawOwnDC = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;

CServiceT<CWindowClass> gWindowClassService;
CServiceT<CLayeredWindowClass> gLayeredWindowClassService;
CServiceT<CMDIDocClass> gMDIDocClassService;

}  // namespace

CWinClass::CWinClass(const char* name, std::uint32_t style, WNDPROC procedure) : fName(CString(name).ToU16String()) {
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.cbClsExtra = 0;
  // One window long: pointer-sized here, where the framework keeps its tag.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = GetModuleInstance();
  wc.lpszClassName = fName.c_str();
  fAtom = RegisterClassW(&wc);
  if (fAtom == 0) OSThrowLast();
}

CWinClass::~CWinClass() { UnregisterClassW(fName.c_str(), GetModuleInstance()); }

CWindowClass::CWindowClass() : CWindowClass(ClassNameOf(1), kRedrawOwnDC) {}

CWindowClass::CWindowClass(const char* name, std::uint32_t style) : CWinClass(name, style, WindowProcedure) {}

CLayeredWindowClass::CLayeredWindowClass() : CWindowClass(ClassNameOf(5), CS_VREDRAW | CS_HREDRAW) {}

CMDIDocClass::CMDIDocClass() : CMDIDocClass(ClassNameOf(7), kRedrawOwnDC) {}

CMDIDocClass::CMDIDocClass(const char* name, std::uint32_t style) : CWinClass(name, style, MDIChildProcedure) {}

void SetFrameworkWindowProcedures(WNDPROC window, WNDPROC mdiChild) {
  gWindowProc.store(window);
  gMDIChildProc.store(mdiChild);
}

CServiceT<CWindowClass>& GetWindowClassService() { return gWindowClassService; }
CServiceT<CLayeredWindowClass>& GetLayeredWindowClassService() { return gLayeredWindowClassService; }
CServiceT<CMDIDocClass>& GetMDIDocClassService() { return gMDIDocClassService; }

}  // namespace Tarvo
