// The program's entry sequence and the framework's process-wide state:
// instance, heap, command line, UI thread, exit code and system version.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/core/messaging/CObjID.h"
#include "platform/WinKernel.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CApplication;

constexpr std::uint32_t kFrameworkVersion = 0x0100000F;
constexpr const char* kFrameworkVersionText = "1.0.15";

void SetModuleInstance(HINSTANCE instance);
HINSTANCE GetInstanceHandle();
HMODULE GetModuleInstance();
HANDLE GetProcessHeapHandle();

// Common controls, the UI thread and the builder registrations.
void InitializeFramework();
// Disposes every service, newest first.
void TerminateFramework();
bool IsMainThread();

const char* GetCommandLineText();
std::int32_t GetExitCode();
void SetExitCode(std::int32_t code);
void GetStartupInfo(STARTUPINFOW& info);

const OSVERSIONINFOEXW* GetOSVersion();
bool IsWin32Platform();
bool IsWindowsNT();
bool IsWin9xOr2000();
bool IsWin98Or2000();
bool IsNT351();
bool IsNT4();
bool IsWindows2000();
bool IsWindowsXP();

// Whether the theme library is loaded and answers that the program is
// themed; without it drawing takes its plain path.
bool IsAppThemed();
inline bool IsAppNotThemed() { return !IsAppThemed(); }

using LibraryEntryCallback = BOOL (*)(HMODULE module, DWORD reason, void* reserved);
LibraryEntryCallback SetLibraryEntryCallback(LibraryEntryCallback callback);
BOOL LibraryEntry(HMODULE module, DWORD reason, void* reserved);

// The entry sequence: stores the command line and instance, initialises
// the framework, makes the application with `create`, runs it, deletes it
// and disposes the services. Nothing escapes; answers the exit code.
int RunFramework(HINSTANCE instance, const char* commandLine, const std::function<CApplication*()>& create);

// Builders of the layout generator. Each layer that has view, pane or
// window classes adds a registrar; RegisterAllBuilders runs them all once,
// so every registration exists before the first layout is built.
class CBuilder {
 public:
  virtual ~CBuilder() = default;
};
void AddBuilderRegistrar(void (*registrar)());
void RegisterAllBuilders();
// Takes ownership; a second registration of a name replaces the first.
void RegisterBuilder(const char* className, CBuilder* builder);
CBuilder* FindBuilder(const char* className);

// The framework's identifiers made at start-up.
struct CFrameworkIDs {
  CObjID quit;
  CObjID alertOk;
  CObjID alertCancel;
  CObjID alertOther;
  CObjID tabPaneFirst;
  CObjID tabPaneLast;
  CObjID primaryButton;
  CObjID contextButton;
  CObjID tertiaryButton;
};
const CFrameworkIDs& GetFrameworkIDs();

}  // namespace Tarvo
