// Registered window classes that live as long as their objects, and the
// three classes of the framework's windows, registered on first use.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/messaging/CService.h"
#include "platform/WinUser.h"

namespace Tarvo {

class CWinClass {
 public:
  // Registers the class; throws CSystemError with the last OS error when
  // the system refuses (a class of that name already exists, say).
  CWinClass(const char* name, std::uint32_t style, WNDPROC procedure);
  CWinClass(const CWinClass&) = delete;
  CWinClass& operator=(const CWinClass&) = delete;
  virtual ~CWinClass();

  const std::u16string& GetName() const { return fName; }
  ATOM GetAtom() const { return fAtom; }

 private:
  std::u16string fName;
  ATOM fAtom = 0;
};

// Class kind 1, the normal framework window; or a class of the framework's
// windows under a name and style of the program's choosing.
class CWindowClass : public CWinClass {
 public:
  CWindowClass();
  CWindowClass(const char* name, std::uint32_t style);
};

// Class kind 5, layered windows.
class CLayeredWindowClass : public CWindowClass {
 public:
  CLayeredWindowClass();
};

// Class kind 7, documents inside an MDI frame (or under a name and style
// of the program's choosing).
class CMDIDocClass : public CWinClass {
 public:
  CMDIDocClass();
  CMDIDocClass(const char* name, std::uint32_t style);
};

// The window procedures belong to the window code, which comes later in
// the build order: it installs them here before its first window is made.
// Until then (and for a null procedure) the classes use DefWindowProcW.
void SetFrameworkWindowProcedures(WNDPROC window, WNDPROC mdiChild);

// The start-up services of the three classes; each class is registered
// when its service is first asked with create true.
CServiceT<CWindowClass>& GetWindowClassService();
CServiceT<CLayeredWindowClass>& GetLayeredWindowClassService();
CServiceT<CMDIDocClass>& GetMDIDocClassService();

}  // namespace Tarvo
