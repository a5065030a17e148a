/*
 * Drives RunFramework from the application factory to the final clean-up, then checks process-wide
 * queries, identifiers, builders and the tables of the process and application classes. A scripted
 * application queues its own events in its constructor, creates services during the run and then
 * quits. Constructors, destructors and hooks add to one global trace, so a single string shows the
 * order of the whole run. Services must be disposed after the application is deleted, and errors
 * must end inside RunFramework.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "framework/core/messaging/CService.h"
#include "framework/core/process/CApplication.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace start_up_test {
namespace {

using test::FunctionEvent;
using StartUpTest = test::ProcessTest;

std::string gTrace;

// Adds its letter when destroyed, so "CBA" in the trace means C went first.
template <char Name>
struct Recorded {
  ~Recorded() { gTrace += Name; }
};
template <char Name>
CServiceT<Recorded<Name>>& Service() {
  // One static service for each letter. It outlives RunFramework, so a test can ask afterwards
  // whether the instance is gone.
  static CServiceT<Recorded<Name>> service;
  return service;
}

// Both events are queued before the loop exists. The one at priority 0 creates the services and
// may throw; the one at -1 runs after it and quits, so the run ends even when the first event
// fails.
class ScriptedApplication : public CApplication {
 public:
  explicit ScriptedApplication(bool throwInRun = false) {
    gTrace += "made ";
    PostEvent(new FunctionEvent([throwInRun] {
      Service<'A'>().Get(true);
      Service<'B'>().Get(true);
      Service<'C'>().Get(true);
      if (throwInRun) throw std::logic_error("failed in the run");
    }));
    PostEvent(new FunctionEvent([this] { Quit(); }, -1));
  }
  ~ScriptedApplication() override { gTrace += "deleted "; }
  void OnEmptyCommandLine() override { gTrace += "empty "; }
};

// The empty command line triggers OnEmptyCommandLine. "deleted" stands before "CBA" because
// services may still be needed while the application is being destroyed.
TEST_F(StartUpTest, RunsTheApplicationThenDisposesServicesNewestFirst) {
  gTrace.clear();
  const int code = RunFramework(GetModuleHandleW(nullptr), "", [] { return new ScriptedApplication; });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gTrace, "made empty deleted CBA");
  EXPECT_EQ(CApplication::GetApplication(), nullptr);
  EXPECT_EQ(CProcess::GetProcess(), nullptr);
  EXPECT_EQ(Service<'A'>().Get(false), nullptr);
  TerminateFramework();  // nothing left: does nothing
  EXPECT_EQ(GetCommandLineText(), std::string());
}

TEST_F(StartUpTest, ErrorsNeverLeaveTheEntryPoint) {
  // Reported through the platform's message box during the run.
  gTrace.clear();
  // Takes away boxes left from earlier, so that the count below belongs to this run alone.
  KestrinHeadlessTakeMessageBoxes();
  EXPECT_EQ(RunFramework(GetModuleHandleW(nullptr), nullptr, [] { return new ScriptedApplication(true); }), 0);
  EXPECT_EQ(gTrace, "made deleted CBA");  // a null command line is not empty
  EXPECT_EQ(KestrinHeadlessTakeMessageBoxes().size(), 1u);

  // A failing constructor: the services made so far are still disposed.
  gTrace.clear();
  // The factory throws after making one service. No application exists, so the trace holds just
  // "A", and the result is still 0.
  EXPECT_EQ(RunFramework(GetModuleHandleW(nullptr), "x",
                         []() -> CApplication* {
                           Service<'A'>().Get(true);
                           throw std::runtime_error("no application");
                         }),
            0);
  EXPECT_EQ(gTrace, "A");
  EXPECT_EQ(CApplication::GetApplication(), nullptr);
}

TEST_F(StartUpTest, ProcessWideState) {
  SetModuleInstance(GetModuleHandleW(nullptr));
  EXPECT_EQ(GetModuleInstance(), GetModuleHandleW(nullptr));
  EXPECT_EQ(GetInstanceHandle(), GetModuleHandleW(nullptr));
  EXPECT_EQ(GetProcessHeapHandle(), GetProcessHeap());
  InitializeFramework();
  EXPECT_TRUE(IsMainThread());
  // Starts as true, so the false checked below can only come from the thread. The join ensures the
  // value is written before it is read.
  bool other = true;
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);

  // The layer answers as an NT system, version 6.1.
  EXPECT_TRUE(IsWin32Platform());
  EXPECT_TRUE(IsWindowsNT());
  EXPECT_TRUE(IsWindows2000());
  EXPECT_TRUE(IsWindowsXP());
  EXPECT_TRUE(IsNT4());
  EXPECT_TRUE(IsWin9xOr2000());
  EXPECT_TRUE(IsWin98Or2000());
  EXPECT_EQ(GetOSVersion()->dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
  EXPECT_TRUE(IsAppNotThemed());  // no theme library on this platform

  STARTUPINFOW info;
  GetStartupInfo(info);
  // When the call returns false it must leave the argument alone, which the -1 makes visible.
  int show = -1;
  CApplication app;
  EXPECT_FALSE(app.GetStartupShowCommand(show));
  EXPECT_EQ(show, -1);
  SetExitCode(0);
  EXPECT_EQ(GetExitCode(), 0);
}

TEST_F(StartUpTest, FrameworkIdentifiersAndBuilders) {
  const CFrameworkIDs& ids = GetFrameworkIDs();
  EXPECT_EQ(ids.quit, CObjID(CCommandRange{}, "tarvo/command/quit"));
  EXPECT_TRUE(IsCommandNumber(ids.quit.GetNumber()));
  // A difference of 99 between the ends means the range spans 100 numbers, both ends included.
  EXPECT_EQ(ids.tabPaneLast.GetNumber() - ids.tabPaneFirst.GetNumber(), 99u);
  EXPECT_TRUE(IsMenuName("tarvo/menu/help"));

  struct SliderBuilder : CBuilder {};
  // Static, so that the registrar can set it without a capture.
  static bool registered = false;
  AddBuilderRegistrar([] {
    RegisterBuilder("CKelboSlider", new SliderBuilder);
    registered = true;
  });
  RegisterAllBuilders();
  RegisterAllBuilders();  // a registrar runs once
  EXPECT_TRUE(registered);
  // The cast gives null for a missing builder and for one of another type, so this checks both the
  // name and the type.
  EXPECT_NE(dynamic_cast<SliderBuilder*>(FindBuilder("CKelboSlider")), nullptr);
  EXPECT_EQ(FindBuilder("CNoSuchPane"), nullptr);
}

TEST_F(StartUpTest, ProcessAndApplicationTables) {
  CProcess process;
  EXPECT_STREQ(process.GetWindowClassName(2), "Tarvo_ModalClass");
  // An index outside the table falls back to the general window class name.
  EXPECT_STREQ(process.GetWindowClassName(99), "Tarvo_WindowClass");
  EXPECT_EQ(process.GetWindowTag(1), 0x546D7677u);  // 'Tmvw'
  CTimeStamp delay;
  process.GetDelay(delay, true);
  EXPECT_EQ(delay.GetSeconds(), 0.0);
  process.Activate(true);
  // Drops the records made so far, so that the list checked below starts with the deactivation.
  GetHeadlessDesktopHost().Reset();
  process.Deactivate();
  EXPECT_FALSE(process.IsProcessActive());
  // The same call that gave 0 seconds with true gives 2 seconds here, with false and an inactive
  // process.
  process.GetDelay(delay, false);
  EXPECT_EQ(delay.GetSeconds(), 2.0);
  process.Activate(true);
  EXPECT_TRUE(process.IsProcessActive());
  process.Activate(true);  // already active: nothing more to tell
  // The desktop hears of each change of the application's activation.
  EXPECT_EQ(GetHeadlessDesktopHost().GetActivations(), (std::vector<bool>{false, true}));
  HFONT font = nullptr;
  AdjustFontByProcess(3, font);  // the framework's process keeps the font
  EXPECT_EQ(font, nullptr);
  CString file;
  process.GetProgramFile(file);
  EXPECT_FALSE(file.IsEmpty());
}

// Constructing the application registers the one object both as the application and as the
// process. Without a current document it is its own front executable.
TEST_F(StartUpTest, ApplicationTables) {
  CApplication app;
  EXPECT_EQ(CApplication::GetApplication(), &app);
  EXPECT_EQ(CProcess::GetProcess(), &app);
  EXPECT_STREQ(app.GetWindowClassName(7), "TarvoApp_MDIChildClass");
  EXPECT_EQ(app.GetWindowTag(3), 0x54615270u);  // 'TaRp'
  EXPECT_EQ(app.GetFrontExecutable(), &app);
  CExecutable document;
  app.SetCurrentDocument(&document);
  EXPECT_EQ(app.GetFrontExecutable(), &document);
  // Clears the pointer to the current document, which would otherwise dangle once the document is
  // destroyed.
  app.DocumentClosed(&document);
  EXPECT_EQ(app.GetCurrentDocument(), nullptr);
}

}  // namespace
}  // namespace start_up_test
}  // namespace Tarvo
