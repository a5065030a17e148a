#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/MenuBar.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/WorkSpace.h"
#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CDesktop.h"
#include "platform/WinShellExecute.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace {

// The application as the run loop sees it, without the engines.
class RunningApplication : public kst::Application {
 public:
  bool IsRunning() const override { return true; }
  bool endRequested = false;
  // Only notes the request, so a test can see that Quit got through, clear the flag and try again
  // on the same application.
  void RequestEnd(bool on) override { endRequested = on; }
};

// Reports a change whatever it holds, so a project counts as modified without an edit.
struct Changed : kst::WorkSpace {
  bool IsModified() const override { return true; }
};

// One list for the different calls, so comparing it checks their order and that none ran twice.
struct Recorder : kst::WindowServices {
  std::vector<std::string> calls;
  void RunBatch(Batch batch) override { calls.push_back("batch " + std::to_string(static_cast<int>(batch))); }
  void RunPreferences(Tarvo::CExecutable*) override { calls.push_back("preferences"); }
  void RunAbout(Tarvo::CExecutable*) override { calls.push_back("about"); }
  void RunSendProfiles(Tarvo::CExecutable*) override { calls.push_back("send"); }
};

// A headless desktop that answers every box with one button.
class Boxes {
 public:
  // The host is installed by address and stays in use until the destructor. That sets null rather
  // than the previous host, so two of these must not be nested.
  explicit Boxes(int answer) {
    fHost.SetAnswer(answer);
    Tarvo::SetDesktopHost(&fHost);
  }
  ~Boxes() { Tarvo::SetDesktopHost(nullptr); }
  std::vector<Tarvo::CHeadlessDesktopHost::Box> Shown() const { return fHost.GetBoxes(); }

 private:
  Tarvo::CHeadlessDesktopHost fHost;
};

// Returns whether the application took the command, not whether it had its effect: a Quit the user
// cancels still gives true.
bool Command(kst::Application& app, const char* name) {
  return app.HandleCommand(Tarvo::CCommandMessage(nullptr, kst::CommandId(name)));
}

// The state the item shows: enabled and its text, after the query.
struct ItemState {
  // What HandleMenu returned; false means the item was left to the framework.
  bool answered;
  bool enabled;
  std::string text;
};

// Searches the bar's menus for the command's item and has the application update it. A missing bar
// or item is reported as a failure and gives an empty state; ASSERT cannot be used here because
// the function returns a value.
ItemState Query(kst::Application& app, const char* command) {
  auto* bar = dynamic_cast<kst::MenuBar*>(app.GetMenuBar());
  Tarvo::CMenuItem* item = nullptr;
  for (std::uint32_t i = 0; bar && !item && i < bar->GetMenuCount(); ++i)
    item = bar->GetMenuAt(i)->FindItem(kst::CommandId(command));
  EXPECT_NE(item, nullptr) << command;
  if (!item) return {};
  // Disabled first, so an enabled item afterwards was enabled by this query and not by an earlier
  // one.
  item->SetEnabled(false);
  const Tarvo::CMenuMessage message(item->GetID(), item, nullptr, 0, false);
  const bool answered = app.HandleMenu(message);
  return {answered, item->IsEnabled(), Tarvo::CString(item->GetText()).ToUTF8String()};
}

// Swaps the project's first workspace for a changed one under the same key and leaves the new
// object to the project. The project needs at least one workspace.
void MakeChanged(kst::Application& app) {
  kst::WorkProject* project = app.GetProject();
  ASSERT_NE(project, nullptr);
  auto& slot = project->WorkSpaces.begin()->second;
  delete slot;
  slot = new Changed;
}

// The four columns are reached in order on one application: no project, a new one, the same one
// changed, then generating. For example, SaveProject is enabled only in the third.
TEST(ApplicationCommands, MenuStatesFollowTheModeAndTheProject) {
  kestrin_test::FreshUserFolders user;
  RunningApplication app;
  struct Case {
    const char* command;
    bool withoutProject;
    bool unchangedProject;
    bool changedProject;
    bool generating;
  };
  const Case cases[] = {
      {"Project/Command/NewProject", true, true, true, false},
      {"Project/Command/OpenProject", true, true, true, false},
      {"Project/Command/AppendImages", false, true, true, false},
      {"Project/Command/CloseProject", false, true, true, false},
      {"Project/Command/SaveProject", false, false, true, false},
      {"Project/Command/SaveAsProject", false, true, true, false},
      {"Project/Command/OpenRecentProjects", false, false, false, false},
      {"Project/Command/SendProfiles", true, true, true, false},
      {"Project/Command/Preferences", true, true, true, false},
      {"Project/HelpMenu/BrowserProfileOnline", true, true, true, false},
      {"Project/Command/About", true, true, true, false},
      // No image is ticked in any of these projects.
      {"Project/Command/GenerateProfiles", false, false, false, true},
      {"Project/Command/Quit", true, true, true, true},
  };
  auto run = [&](int column) {
    for (const Case& c : cases) {
      const bool expected = column == 0   ? c.withoutProject
                            : column == 1 ? c.unchangedProject
                            : column == 2 ? c.changedProject
                                          : c.generating;
      EXPECT_EQ(Query(app, c.command).enabled, expected) << c.command << " in column " << column;
    }
  };
  run(0);
  app.SetProject(kst::WorkProjectManager::Get().NewProject());
  run(1);
  MakeChanged(app);
  run(2);
  // The project is still the changed one, yet saving is now off: the mode outweighs the project's
  // state, and only Stop and Quit stay enabled.
  app.SetMode(kst::Application::kGenerating);
  run(3);
  EXPECT_EQ(Query(app, "Project/Command/GenerateProfiles").text, "Stop");
  // Left to the framework, which answers none of the program's items.
  EXPECT_FALSE(Query(app, "Project/Command/NewProject").answered);
  app.SetMode(kst::Application::kIdle);
  EXPECT_EQ(Query(app, "Project/Command/GenerateProfiles").text, "Generate Profiles");

  // The recent item follows the list, rebuilt at each query.
  kst::WorkProjectManager::Get().AddRecentProject("/tmp/a.lcpp", "/tmp/a.lcpp");
  EXPECT_TRUE(Query(app, "Project/Command/OpenRecentProjects").enabled);
  EXPECT_TRUE(Command(app, "Project/Command/ClearAllProjects"));
  EXPECT_FALSE(Query(app, "Project/Command/OpenRecentProjects").enabled);
  // The application lets go of the project before the manager that made it is shut down.
  app.SetProject(nullptr);
  kst::WorkProjectManager::Shutdown();
}

TEST(ApplicationCommands, ExitAsksAboutChangesAndCancelKeepsRunning) {
  kestrin_test::FreshUserFolders user;
  RunningApplication app;
  app.SetProject(kst::WorkProjectManager::Get().NewProject());
  {
    // The answer is not used here, as no box is expected.
    Boxes boxes(IDOK);
    EXPECT_TRUE(Command(app, "Project/Command/Quit"));
    EXPECT_TRUE(app.endRequested);
    EXPECT_TRUE(boxes.Shown().empty());  // nothing changed: no question
  }
  app.endRequested = false;
  MakeChanged(app);
  {
    Boxes boxes(IDCANCEL);
    // Cancel counts as handled; only the missing end request shows that the run goes on.
    EXPECT_TRUE(Command(app, "Project/Command/Quit"));
    EXPECT_FALSE(app.endRequested);
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.ToUTF8String(), "Save changes to 'Untitled Project.lcpp' before closing?");
    // The low four bits of a box's style select its buttons.
    EXPECT_EQ(shown[0].style & 0xF, UINT(MB_YESNOCANCEL));
  }
  {
    Boxes boxes(IDNO);
    // The framework's own quit command goes through the same question, and No ends the run without
    // saving.
    EXPECT_TRUE(Command(app, "tarvo/command/quit"));
    EXPECT_TRUE(app.endRequested);
  }
  app.endRequested = false;
  {
    // Yes with no place to save it to (the save dialog cancelled): the run
    // goes on rather than losing the changes.
    Boxes boxes(IDYES);
    EXPECT_TRUE(Command(app, "Project/Command/Quit"));
    EXPECT_FALSE(app.endRequested);
  }
  app.SetProject(nullptr);
  kst::WorkProjectManager::Shutdown();
}

TEST(ApplicationCommands, TheTableRoutesAndAnAlertHoldsEveryCommand) {
  kestrin_test::FreshUserFolders user;
  RunningApplication app;
  Recorder recorder;
  kst::SetWindowServices(&recorder);
  for (const char* name : {"Project/Command/ConvertLensDesignData", "Project/Command/UpdateLensMetadata",
                           "Project/Command/UpdateProfileNames", "Project/Command/ReduceAmountOfVignetteCorrection",
                           "Project/Command/Preferences", "Project/Command/About", "Project/Command/SendProfiles",
                           "Tarvo/Window/CloseBox"})
    EXPECT_TRUE(Command(app, name)) << name;
  // Eight commands were sent but seven calls are expected, since the close box leads to none. The
  // batches are numbered in the order of the first four commands.
  const std::vector<std::string> expected = {"batch 0",     "batch 1", "batch 2", "batch 3",
                                             "preferences", "about",   "send"};
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_FALSE(app.endRequested);  // the close box reaching the application is ignored

  recorder.calls.clear();
  Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(true);
  // Stands for an open alert. Commands are then refused with false, Quit included. The desktop is
  // shared, so the modal state must be ended before the test is over.
  desktop->BeginModal();
  EXPECT_FALSE(Command(app, "Project/Command/About"));
  EXPECT_FALSE(Command(app, "Project/Command/Quit"));
  desktop->EndModal();
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_FALSE(app.endRequested);
  kst::SetWindowServices(nullptr);
}

std::vector<std::vector<std::string>> gLaunched;
// A plain function, as the launcher takes no closure, so it records into a global. The argument
// list ends with null and must hold at least the program's name.
BOOL RecordLaunch(const char* const* argv, const char*, BOOL) {
  std::vector<std::string> args;
  for (; *argv; ++argv) args.emplace_back(*argv);
  gLaunched.push_back(args);
  return gLaunched.back()[0] != "fail";
}

// FindOnlinePage gets the program's folder with a trailing slash. With no README it returns an
// empty string, then it finds the one under share/doc beside bin, and one in the program's own
// folder is preferred to that.
TEST(ApplicationCommands, TheOnlinePageIsTheInstalledReadmeAndAFailureIsTold) {
  kestrin_test::FreshUserFolders user;
  const std::filesystem::path root = user / "prefix";
  std::filesystem::create_directories(root / "bin");
  EXPECT_TRUE(kst::Application::FindOnlinePage(Tarvo::CString::FromUTF8((root / "bin/").string())).IsEmpty());
  std::filesystem::create_directories(root / "share/doc/kestrin");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup.
  std::ofstream(root / "share/doc/kestrin/README.md") << "# Kestrin\n";
  EXPECT_EQ(kst::Application::FindOnlinePage(Tarvo::CString::FromUTF8((root / "bin/").string())).ToUTF8String(),
            (root / "share/doc/kestrin/README.md").string());
  std::ofstream(root / "bin/README.md") << "# Kestrin\n";
  EXPECT_EQ(kst::Application::FindOnlinePage(Tarvo::CString::FromUTF8((root / "bin/").string())).ToUTF8String(),
            (root / "bin/README.md").string());

  // The test program has no README beside it: the user is told.
  RunningApplication app;
  gLaunched.clear();
  KestrinSetLauncher(RecordLaunch);
  {
    Boxes boxes(IDOK);
    EXPECT_TRUE(Command(app, "Project/HelpMenu/BrowserProfileOnline"));
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.ToUTF8String(), "The help page could not be opened.");
  }
  KestrinSetLauncher(nullptr);
  // With no page found the launcher is not called, so the message came from the lookup and not
  // from a failed launch.
  EXPECT_TRUE(gLaunched.empty());
}

}  // namespace
