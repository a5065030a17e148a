// The application's command table and the states of the menu bar's items.
// Commands that no view or window took arrive here; menu-status queries
// arrive before a menu opens, each item starting disabled.
#include <filesystem>
#include <iterator>
#include <system_error>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/MenuBar.h"
#include "app/shell/OpenRecentMenu.h"
#include "app/shell/ParentNode.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CView.h"
#include "platform/WinShellExecute.h"

namespace kst {

namespace {

using Action = void (Application::*)();

// One row of the table in HandleCommand: the command's name and the member function that runs it.
// The actions take no arguments, so a command whose handler needs the message itself, such as a
// recent project, goes through HandleProjectCommand instead.
struct CommandRow {
  const char* name;
  Action action;
};

// Decides whether Generate Profiles can be chosen. No tree, or a tree without a root, counts as
// nothing checked, and one ticked image is enough.
bool AnyImageChecked(const ImageSetTree* tree) {
  if (!tree || !tree->GetRoot()) return false;
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(tree->GetRoot(), images, true);
  for (const ParentNode* image : images)
    if (image->CheckState == ParentNode::kTicked) return true;
  return false;
}

// True while the desktop runs something modal. Without a desktop there can be no alert, so the
// answer is false.
bool UnderMessageBox() {
  const Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(false);
  return desktop && desktop->IsModal();
}

}  // namespace

// The run ends only on the answer 1. Cancelling the question, or a save that fails after Yes,
// leaves the program and its project as they were.
void Application::QuitCommand() {
  if (SaveChangesPrompt() == 1) RequestEnd(true);
}

// Does nothing on purpose: its row makes HandleCommand answer true for the close box, so that
// command never reaches the base class.
void Application::IgnoreCommand() {}

// The same command starts and stops a run, which is why HandleMenu keeps its item enabled while
// generating and relabels it Stop. Without a window or pane nothing happens, yet the command still
// counts as handled.
void Application::GenerateCommand() {
  if (Tarvo::CView* generator = FindMainWindowPane("Project/GenerateProfilePane"))
    GetWindowServices().ToggleGenerate(*generator);
}

void Application::SendProfilesCommand() { GetWindowServices().RunSendProfiles(GetMainWindow()); }
// This and the three other batch commands differ only in the Batch value they pass on.
void Application::ConvertLensDesignDataCommand() {
  GetWindowServices().RunBatch(WindowServices::Batch::kConvertLensDesignData);
}
void Application::UpdateLensInfoCommand() { GetWindowServices().RunBatch(WindowServices::Batch::kUpdateLensInfo); }
void Application::UpdateProfileNamesCommand() {
  GetWindowServices().RunBatch(WindowServices::Batch::kUpdateProfileNames);
}
void Application::ReduceVignetteCorrectionCommand() {
  GetWindowServices().RunBatch(WindowServices::Batch::kReduceVignetteCorrection);
}
void Application::PreferencesCommand() { GetWindowServices().RunPreferences(this); }
void Application::AboutCommand() { GetWindowServices().RunAbout(this); }

void Application::ClearRecentCommand() {
  // The menu is asked first to clear its own list. The manager is called directly only when the
  // menu bar is of another class or has no recent menu.
  if (auto* bar = dynamic_cast<MenuBar*>(GetMenuBar()))
    if (OpenRecentMenu* recent = bar->GetRecentMenu()) return recent->ClearList();
  WorkProjectManager::Get().ClearRecentProjects();
}

// The online page is the installed README. A failure to open it is told:
// the user chose the item and would otherwise wait for nothing.
void Application::OnlinePageCommand() {
  Tarvo::CString folder;
  GetProgramFolder(folder);
  const Tarvo::CString page = FindOnlinePage(folder);
  bool opened = false;
  // An empty page means no README was found. It leaves opened false and so ends in the same alert
  // as a failed launch.
  if (page.IsNotEmpty()) {
    std::u16string path;
    page.ToWString(path);
    const HINSTANCE result = ShellExecuteW(nullptr, u"open", path.c_str(), u"", nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32 and errors as smaller ones: 2, file not
    // found, leaves opened false.
    opened = reinterpret_cast<std::intptr_t>(result) > 32;
  }
  if (opened) return;
  const Tarvo::CString text =
      Tarvo::CString("$$$/Project/Application/OnlinePageFailed/Message=The help page could not be opened.").Localize();
  ShowApplicationAlert(text, 3);
}

// Tries the table first, then the project commands, and hands what is left to the framework. When
// the application is not running or an alert is up, both are skipped and the base class gets the
// message directly.
bool Application::HandleCommand(const Tarvo::CCommandMessage& message) {
  static const CommandRow kRows[] = {
      {"Project/Command/Quit", &Application::QuitCommand},
      {"tarvo/command/quit", &Application::QuitCommand},
      {"Tarvo/Window/CloseBox", &Application::IgnoreCommand},
      {"Project/Command/GenerateProfiles", &Application::GenerateCommand},
      {"Project/Command/SendProfiles", &Application::SendProfilesCommand},
      {"Project/Command/ConvertLensDesignData", &Application::ConvertLensDesignDataCommand},
      {"Project/Command/UpdateLensMetadata", &Application::UpdateLensInfoCommand},
      {"Project/Command/UpdateProfileNames", &Application::UpdateProfileNamesCommand},
      {"Project/Command/ReduceAmountOfVignetteCorrection", &Application::ReduceVignetteCorrectionCommand},
      {"Project/Command/Preferences", &Application::PreferencesCommand},
      {"Project/Command/About", &Application::AboutCommand},
      {"Project/HelpMenu/BrowserProfileOnline", &Application::OnlinePageCommand},
      {"Project/Command/ClearAllProjects", &Application::ClearRecentCommand},
  };
  // Under an alert nothing starts: a second command must not run beneath it.
  if (IsRunning() && !UnderMessageBox()) {
    const Tarvo::CObjID id = message.GetID();
    for (const CommandRow& row : kRows) {
      // Two names may share an action, as both quit commands do, but a name should stand in one
      // row only, since the first match ends the search.
      if (id != CommandId(row.name)) continue;
      (this->*row.action)();
      return true;
    }
    if (HandleProjectCommand(message)) return true;
  }
  return CApplication::HandleCommand(message);
}

// The checks run from general to special: items that work in every mode, then the generating mode,
// then the idle items. True means the item's state was set here; everything else is left to the
// base class.
bool Application::HandleMenu(const Tarvo::CMenuMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  auto is = [&](const char* name) { return id == CommandId(name); };
  const bool title = id == MenuId("Project/Menu/File") || id == MenuId("Project/Menu/Calibration") ||
                     id == MenuId("Project/Menu/Help") || id == MenuId("tarvo/menu/apple");
  // Menu titles and Quit come before the mode checks, so the menus still open and the program can
  // still be ended during a generating run.
  if (title || is("tarvo/command/quit") || is("Project/Command/Quit")) {
    message.SetEnabled(true);
    return true;
  }
  if (fMode == kGenerating) {
    // While generating, only the item that stops the run is answered here. The other items go to
    // the base class and get no enabling from this method.
    if (!is("Project/Command/GenerateProfiles")) return CApplication::HandleMenu(message);
    message.SetEnabled(true);
    message.SetText(Tarvo::CString("$$$/Project/CalibrationMenu/Stop=Stop").Localize().ToU16String());
    return true;
  }
  if (fMode != kIdle) return CApplication::HandleMenu(message);

  const bool open = fProject != nullptr;
  if (is("Project/Command/AppendImages") || is("Project/Command/CloseProject") || is("Project/Command/SaveAsProject")) {
    message.SetEnabled(open);
    return true;
  }
  if (is("Project/Command/GenerateProfiles")) {
    // Needs both an open project and a ticked image. The text is set again each time because a
    // generating run leaves the item reading Stop.
    message.SetEnabled(open && AnyImageChecked(GetImageSetTree()));
    message.SetText(
        Tarvo::CString("$$$/Project/CalibrationMenu/Generate Profiles=Generate Profiles").Localize().ToU16String());
    return true;
  }
  // Idle-mode items that depend neither on an open project nor on its content. A new command that
  // needs a project belongs in the checks above instead.
  static const char* const kAlwaysEnabled[] = {"Project/Command/SendProfiles",
                                               "Project/Command/ConvertLensDesignData",
                                               "Project/Command/UpdateLensMetadata",
                                               "Project/Command/UpdateProfileNames",
                                               "Project/Command/ReduceAmountOfVignetteCorrection",
                                               "Project/Command/Preferences",
                                               "Project/HelpMenu/BrowserProfileOnline",
                                               "Project/Command/About",
                                               "Project/Command/NewProject",
                                               "Project/Command/OpenProject"};
  for (const char* name : kAlwaysEnabled) {
    if (!is(name)) continue;
    message.SetEnabled(true);
    return true;
  }
  if (is("Project/Command/OpenRecentProjects")) {
    OpenRecentMenu* recent = nullptr;
    if (auto* bar = dynamic_cast<MenuBar*>(GetMenuBar())) recent = bar->GetRecentMenu();
    // The menu is rebuilt before its items are counted, so the count reflects the current list and
    // an empty one disables the item.
    if (recent) recent->Rebuild();
    message.SetEnabled(recent && recent->GetItemCount() > 0);
    return true;
  }
  if (is("Project/Command/SaveProject")) {
    // The test of open comes first because fProject is null without a project.
    message.SetEnabled(open && fProject->IsModified());
    return true;
  }
  return CApplication::HandleMenu(message);
}

Tarvo::CString Application::FindOnlinePage(const Tarvo::CString& programFolder) {
  const std::string base = programFolder.ToUTF8String();
  // An empty folder would turn the candidates into paths relative to the working directory, so it
  // answers no page at once.
  if (base.empty()) return {};
  for (const char* below : {"README.md", "../share/doc/kestrin/README.md"}) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::path(base) / below;
    // The first candidate that is a regular file wins. The error_code form makes a missing path a
    // plain false instead of an exception, and the canonical form removes the dots: a program
    // folder of /usr/bin leads to a path under /usr/share/doc.
    if (std::filesystem::is_regular_file(path, error))
      return Tarvo::CString::FromUTF8(std::filesystem::weakly_canonical(path, error).string());
  }
  return {};
}

Tarvo::CView* Application::FindMainWindowPane(const char* id) const {
  Tarvo::CExecutable* window = GetMainWindow();
  // The dynamic_cast also answers null when the identifier is unknown or belongs to something that
  // is not a view, so callers need one check only.
  return window ? dynamic_cast<Tarvo::CView*>(window->FindByID(ObjectId(id))) : nullptr;
}

}  // namespace kst
