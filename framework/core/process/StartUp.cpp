#include "framework/core/process/StartUp.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/messaging/CService.h"
#include "framework/core/process/CApplication.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

// Module globals: set on the UI thread during start-up.
const char* gCommandLine = nullptr;
HINSTANCE gInstance = nullptr;
HMODULE gModule = nullptr;
HANDLE gHeap = nullptr;
DWORD gUIThread = 0;
std::int32_t gExitCode = 0;
bool gVersionRead = false;
OSVERSIONINFOEXW gVersion{};
LibraryEntryCallback gLibraryCallback = nullptr;

std::vector<void (*)()>& Registrars() {
  static std::vector<void (*)()> registrars;
  return registrars;
}

std::map<std::string, std::unique_ptr<CBuilder>>& Builders() {
  static std::map<std::string, std::unique_ptr<CBuilder>> builders;
  return builders;
}

}  // namespace

const CFrameworkIDs& GetFrameworkIDs() {
  static const CFrameworkIDs ids = [] {
    // The menu and command identifiers come first, in their own ranges,
    // then the general ones in the framework's order.
    for (const char* name : {"tarvo/menu/apple", "tarvo/menu/file", "tarvo/menu/edit", "tarvo/menu/view",
                             "tarvo/menu/window", "tarvo/menu/help"})
      CObjID(CMenuRange{}, name);
    for (const char* name : {"tarvo/item/appleItems",    "tarvo/command/about",        "tarvo/command/help",
                             "tarvo/command/new",        "tarvo/command/open",         "tarvo/command/close",
                             "tarvo/command/save",       "tarvo/command/saveAs",       "tarvo/command/saveCopyAs",
                             "tarvo/command/revert",     "tarvo/command/print",        "tarvo/command/pageSetup",
                             "tarvo/command/quit",       "tarvo/command/undo",         "tarvo/command/redo",
                             "tarvo/command/undoRedo",   "tarvo/command/stepBackward", "tarvo/command/stepForward",
                             "tarvo/command/cut",        "tarvo/command/copy",         "tarvo/command/paste",
                             "tarvo/command/clear",      "tarvo/command/selectAll",    "tarvo/command/selectNone",
                             "tarvo/command/preferences"})
      CObjID(CCommandRange{}, name);
    for (const char* name : {"Tarvo/Window/CloseBox",
                             "Tarvo/Window/SizeBox",
                             "Tarvo/Message/WindowMove",
                             "Tarvo/Message/WindowResize",
                             "Tarvo/Message/PopupClosed",
                             "Tarvo/Alert/Ok",
                             "Tarvo/Alert/Cancel",
                             "Tarvo/Alert/Other",
                             "Tarvo/Alert/Other2",
                             "Tarvo/Alert/Prompt",
                             "Tarvo/Alert/DNSA",
                             "Tarvo/Broadcaster/Disposed",
                             "Tarvo/Scroller/HorizontalBar",
                             "Tarvo/Scroller/VerticalBar",
                             "Tarvo/Scroller/SizeBox",
                             "Tarvo/Message/DisposePane",
                             "tarvo/tool/set/default",
                             "Tarvo/Sheet/EditField",
                             "Tarvo/ZoomPanel/IncButton",
                             "Tarvo/ZoomPanel/DecButton",
                             "Tarvo/Message/KeyDown",
                             "Tarvo/Message/KeyUp",
                             "Tarvo/Message/KeyChar",
                             "Tarvo/Message/KeyDeadChar",
                             "Tarvo/Message/SysKeyDown",
                             "Tarvo/Message/SysKeyUp",
                             "Tarvo/Message/SysKeyChar",
                             "Tarvo/Message/SysKeyDeadChar",
                             "Tarvo/Message/MouseDown",
                             "Tarvo/Message/MouseUp",
                             "Tarvo/Message/MouseMoved",
                             "Tarvo/MouseButton/Primary",
                             "Tarvo/MouseButton/Context",
                             "Tarvo/MouseButton/Tertiary",
                             "Tarvo/MouseButton/Backward",
                             "Tarvo/MouseButton/Forward",
                             "tarvo/message/sizeBoxBegin",
                             "tarvo/message/sizeBoxEnd",
                             "Tarvo/MDIFrame/MDIPane",
                             "Tarvo/ZoomProgressCombo/Zoom",
                             "Tarvo/ZoomProgressCombo/Progress",
                             "tarvo/popupSlider/popup",
                             "tarvo/editSlider/edit",
                             "tarvo/editSlider/slider",
                             "tarvo/editPopupSlider/edit",
                             "tarvo/editPopupSlider/popup",
                             "Tarvo/ComboBox/Edit",
                             "Tarvo/ComboBox/Popdown",
                             "Tarvo/ComboPopdown/Scroller",
                             "Tarvo/ComboPopdown/Sheet",
                             "tarvo/default/ok",
                             "tarvo/default/cancel",
                             "tarvo/sliderPopup/slider"})
      CObjID{name};
    CFrameworkIDs result;
    result.quit = CObjID(CCommandRange{}, "tarvo/command/quit");
    result.alertOk = CObjID("Tarvo/Alert/Ok");
    result.alertCancel = CObjID("Tarvo/Alert/Cancel");
    result.alertOther = CObjID("Tarvo/Alert/Other");
    result.tabPaneFirst = CObjID("tarvo/tab/pane", 100, 0);
    result.tabPaneLast = CObjID("tarvo/tab/pane", 100, 99);
    CObjID("tarvo/tab/dock", 100);
    CObjID("tarvo/tab/stack", 100);
    result.primaryButton = CObjID("Tarvo/MouseButton/Primary");
    result.contextButton = CObjID("Tarvo/MouseButton/Context");
    result.tertiaryButton = CObjID("Tarvo/MouseButton/Tertiary");
    return result;
  }();
  return ids;
}

// Made during static initialisation, as the framework's identifiers are,
// so that every later use of the same names gets the same numbers.
namespace {
[[maybe_unused]] const CFrameworkIDs& gStartupIDs = GetFrameworkIDs();
}  // namespace

void SetModuleInstance(HINSTANCE instance) {
  gInstance = instance;
  gModule = instance;
  gHeap = GetProcessHeap();
}

HINSTANCE GetInstanceHandle() { return gInstance; }

HMODULE GetModuleInstance() {
  if (!gModule) gModule = GetModuleHandleW(nullptr);
  return gModule;
}

HANDLE GetProcessHeapHandle() {
  if (!gHeap) gHeap = GetProcessHeap();
  return gHeap;
}

void InitializeFramework() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = 8;
  controls.dwICC = 0x7FF;
  InitCommonControlsEx(&controls);
  gUIThread = GetCurrentThreadId();
  SetDesktopHost(&GetPlatformDesktopHost());
  GetFrameworkIDs();
  RegisterAllBuilders();
}

void TerminateFramework() { CService::DisposeAll(); }

bool IsMainThread() { return gUIThread != 0 && GetCurrentThreadId() == gUIThread; }

const char* GetCommandLineText() { return gCommandLine; }
std::int32_t GetExitCode() { return gExitCode; }
void SetExitCode(std::int32_t code) { gExitCode = code; }

void GetStartupInfo(STARTUPINFOW& info) {
  std::memset(&info, 0, sizeof(info));
  info.cb = sizeof(info);
  GetStartupInfoW(&info);
}

const OSVERSIONINFOEXW* GetOSVersion() {
  if (!gVersionRead) {
    gVersionRead = true;
    gVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    if (!GetVersionExW(&gVersion)) {
      gVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
      GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&gVersion));
    }
  }
  return &gVersion;
}

namespace {
DWORD Platform() { return GetOSVersion()->dwPlatformId; }
DWORD Major() { return GetOSVersion()->dwMajorVersion; }
DWORD Minor() { return GetOSVersion()->dwMinorVersion; }
}  // namespace

bool IsWin32Platform() { return Platform() == 1 || Platform() == 2; }
bool IsWindowsNT() { return Platform() == 2; }
bool IsWin9xOr2000() { return Platform() == 1 || (Platform() == 2 && Major() > 4); }
bool IsWin98Or2000() {
  return (Platform() == 1 && (Major() > 4 || (Major() == 4 && Minor() != 0))) || (Platform() == 2 && Major() > 4);
}
bool IsNT351() { return Platform() == 2 && (Major() > 3 || (Major() == 3 && Minor() > 50)); }
bool IsNT4() { return Platform() == 2 && Major() > 3; }
bool IsWindows2000() { return Platform() == 2 && Major() > 4; }
bool IsWindowsXP() { return Platform() == 2 && (Major() > 5 || (Major() == 5 && Minor() != 0)); }

bool IsAppThemed() {
  static const HMODULE theme = LoadLibraryW(u"UxTheme.dll");
  if (!theme) return false;
  using IsThemedFunction = BOOL (*)();
  auto isThemed = KestrinProcAs<IsThemedFunction>(GetProcAddress(theme, "IsAppThemed"));
  return isThemed && isThemed() != 0;
}

LibraryEntryCallback SetLibraryEntryCallback(LibraryEntryCallback callback) {
  LibraryEntryCallback old = gLibraryCallback;
  gLibraryCallback = callback;
  return old;
}

BOOL LibraryEntry(HMODULE module, DWORD reason, void* reserved) {
  if (reason == 1) {
    gInstance = module;
    gModule = GetModuleHandleW(nullptr);
    gHeap = GetProcessHeap();
  }
  if (gLibraryCallback) gLibraryCallback(module, reason, reserved);
  return 1;
}

void AddBuilderRegistrar(void (*registrar)()) {
  if (registrar) Registrars().push_back(registrar);
}

void RegisterAllBuilders() {
  static std::size_t done = 0;
  auto& registrars = Registrars();
  for (; done < registrars.size(); ++done) registrars[done]();
}

void RegisterBuilder(const char* className, CBuilder* builder) {
  std::unique_ptr<CBuilder> owned(builder);
  if (!className) return;
  Builders()[className] = std::move(owned);
}

CBuilder* FindBuilder(const char* className) {
  if (!className) return nullptr;
  auto& builders = Builders();
  auto it = builders.find(className);
  return it == builders.end() ? nullptr : it->second.get();
}

int RunFramework(HINSTANCE instance, const char* commandLine, const std::function<CApplication*()>& create) {
  gCommandLine = commandLine;
  SetModuleInstance(instance);
  OleInitialize(nullptr);
  std::unique_ptr<CApplication> holder;
  auto shutDown = [&holder] {
    // The holder is cleared before the object goes, so nothing reaches a
    // half-destroyed application through it.
    CApplication* application = holder.release();
    delete application;
    TerminateFramework();
  };
  try {
    InitializeFramework();
    holder.reset(create ? create() : nullptr);
    if (holder) holder->Run();
    shutDown();
  } catch (...) {
    try {
      shutDown();
    } catch (...) {
      // Shut-down is as complete as it could be; nothing is reported here.
    }
  }
  return gExitCode;
}

}  // namespace Tarvo
