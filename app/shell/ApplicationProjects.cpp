// The application's operations on its project: new, open, close, save and
// save as, the recent projects, adding images, and the question about
// unsaved changes that guards them. The dialogs themselves live above the
// shell (WindowServices); what they propose and what their answers change
// is decided here.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/MenuBar.h"
#include "app/shell/OpenRecentMenu.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/read/ProjectImageReader.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/text/TextUtilities.h"
#include "framework/windows/CMessageAlert.h"
#include "framework/windows/CView.h"

namespace kst {

namespace {

// The kind name ("DNG", "JPEG", "TIFF") of the type a file's name gives.
std::string TypeKindName(const std::string& path) {
  // A type outside these three gives an empty string, which begins with none of the kind names in
  // AddImages, so the remembered filter then stays as it is.
  switch (ImageTypeOfPath(path)) {
    case kImageTypeDNG: return "DNG";
    case kImageTypeJPEG: return "JPEG";
    case kImageTypeTIFF: return "TIFF";
    default: return std::string();
  }
}

// The name the save dialog proposes each time it asks. It carries the project extension already.
const char* const kUntitledName = "Untitled Project.lcpp";

// Tests a remembered folder before a dialog is told to start there. A folder that has since been
// removed, or cannot be queried, answers false through the error_code instead of throwing.
bool IsFolder(const Tarvo::CString& path) {
  std::error_code error;
  return !path.IsEmpty() && std::filesystem::is_directory(path.ToUTF8String(), error);
}

// Shared by the open and save dialogs, so both show the same files. The type and creator are left
// open; the extension does the selecting.
Tarvo::CFileFilter ProjectFilter() {
  return Tarvo::CFileFilter(Tarvo::CString("Kelbo Kestrin Projects (*.lcpp)"), Tarvo::CFileFilter::kAnyType,
                            Tarvo::CFileFilter::kAnyCreator, Tarvo::TextToCode(Tarvo::CString("lcpp")));
}

// The text must end with an open quote, since the name and the closing quote with its full stop
// are added here: "Failed to save the project file '" and "a.lcpp" give "Failed to save the
// project file 'a.lcpp'." An empty reason leaves the alert without an explanation.
void WarnAbout(const char* text, const Tarvo::CString& name, const Tarvo::CString& reason = {}) {
  const Tarvo::CString message = Tarvo::CString(text).Localize() + name + Tarvo::CString("'.");
  ShowApplicationAlert(message, 3, reason);
}

// A reader's reason ("the file ends early") as a sentence of an alert.
Tarvo::CString Sentence(std::string text) {
  // An empty reason stays empty rather than becoming a lone full stop, and the lines below may
  // then read the first and last character.
  if (text.empty()) return {};
  // Only an ASCII letter is raised, so the first byte of a multi-byte UTF-8 character is left
  // intact. "bad header" becomes "Bad header.", while a reason that already ends in a mark keeps
  // it.
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return Tarvo::CString::FromUTF8(text);
}

}  // namespace

// Replaces one UTF-16 unit by one, so the length never changes: "50/50: a?" becomes "50_50- a-".
// Separators are replaced too, so this takes a bare file name and not a path.
Tarvo::CString ReplaceFileNameChars(const Tarvo::CString& name) {
  std::u16string text = name.ToU16String();
  for (char16_t& c : text) {
    switch (c) {
      case u'/':
      case u'\\':
      case u'|': c = u'_'; break;
      case u':':
      case u'*':
      case u'?': c = u'-'; break;
      case u'"': c = u'\''; break;
      case u'<': c = u'('; break;
      case u'>': c = u')'; break;
      default: break;
    }
  }
  return Tarvo::CString(text);
}

void Application::AddImageFilters(std::vector<Tarvo::CFileFilter>& filters) const {
  filters.push_back(fDNGFilter);
  filters.push_back(fJPEGFilter);
  filters.push_back(fTIFFFilter);
}

void Application::ShowEmptyProject(std::unique_ptr<WorkProject> project) {
  // The old project is held until this method returns. By then the name, the panes and the
  // calibration have moved to the new one, so nothing is switched over while its project is
  // already destroyed. The new project must not be null, as it is used below without a check.
  std::unique_ptr<WorkProject> old = std::move(fProject);
  fProject = std::move(project);
  ProjectNameChanged();
  fProject->ApplyAll();
  if (BrowserWindow* window = GetBrowserWindow()) {
    // Undoes the disabling that CloseProject does when no project is left.
    if (Tarvo::CView* generator = window->GetProfileGenerator()) generator->SetViewEnabled(true);
    GetWindowServices().LoadPaneFields(*window);
  }
  GetWindowServices().ResetCalibration();
}

int Application::NewProject() {
  // Any answer but 1 stops here, before the window or the current project is touched. That
  // includes a save that was asked for and failed.
  if (SaveChangesPrompt() != 1) return 0;
  EnsureMainWindow();
  ShowEmptyProject(WorkProjectManager::Get().NewProject());
  return 1;
}

int Application::CloseProject() {
  if (SaveChangesPrompt() != 1) return 0;
  EnsureMainWindow();
  // A passing empty project shows every pane empty before none is left.
  ShowEmptyProject(WorkProjectManager::Get().NewProject());
  // The passing project can go only after ShowEmptyProject has used it. The name is announced a
  // second time because the title must now follow the state without a project.
  fProject.reset();
  ProjectNameChanged();
  if (BrowserWindow* window = GetBrowserWindow()) {
    // A project's attached workspaces rebuild the panes; with none left the
    // lists let go of the passing project's tree themselves.
    if (Tarvo::CView* imageSet = window->GetImageSet()) GetWindowServices().ShowNoImageSets(*imageSet);
    // With no project there is nothing to generate from. ShowEmptyProject and OpenProject enable
    // the pane again.
    if (Tarvo::CView* generator = window->GetProfileGenerator()) generator->SetViewEnabled(false);
  }
  return 1;
}

void Application::OpenProjectCommand() {
  // The question about unsaved changes comes before the file dialog. OpenProject does not ask it,
  // so each caller has to do so first.
  if (SaveChangesPrompt() == 1) OpenProject();
}

bool Application::OpenProject(const Tarvo::CString& given) {
  const Tarvo::CString path = given.IsEmpty() ? OpenProjectDialog() : given;
  // True when the path came from the dialog and not from the caller; LoadProject is told which it
  // was.
  const bool chosen = given.IsEmpty();
  if (path.IsEmpty()) return false;
  const Tarvo::CString name = ProjectFileName(path);
  // The current project is set aside, not destroyed, so a failed load can put it back. Until then
  // fProject is null, and code called during the load sees no open project.
  std::unique_ptr<WorkProject> old = std::move(fProject);
  std::unique_ptr<WorkProject> opened;
  std::string reason;
  try {
    // Making the window is inside the try block as well, so an exception there also ends in the
    // branch that restores the old project.
    EnsureMainWindow();
    opened = WorkProjectManager::Get().LoadProject(path, chosen);
  } catch (const std::exception& e) {
    // Only a standard exception supplies a reason. With any other one, or a null result from
    // LoadProject, the log says "unknown error" and the alert has no explanation.
    reason = e.what();
  } catch (...) {
  }
  if (!opened) {
    // The project the user had stays as it is, its unsaved changes still
    // unsaved: the panes never left it, and a fresh snapshot of them would
    // pass those changes off as saved.
    fProject = std::move(old);
    ProjectNameChanged();
    const Tarvo::CString shown = name.IsEmpty() ? Tarvo::CString(path) : name;
    std::fprintf(stderr, "kestrin: the project %s cannot be opened: %s\n", path.ToUTF8String().c_str(),
                 reason.empty() ? "unknown error" : reason.c_str());
    WarnAbout("$$$/Project/Application/OpenProjectFailed/Message=Failed to open the project file '", shown,
              Sentence(reason));
    return false;
  }
  fProject = std::move(opened);
  // Path and name are set before ProjectNameChanged, so that the title is brought up to date with
  // the new values.
  fProject->SetFilePath(path);
  fProject->SetFileName(name);
  ProjectNameChanged();
  // The entry's first argument is the folder joined with the file name. OpenRecentProject builds
  // the same string to remove an entry, so the two must change together.
  WorkProjectManager::Get().AddRecentProject(FolderOf(path) + name, path);
  // The old project still lives here, in the local variable, and goes only on return, after the
  // new one has been applied.
  fProject->ApplyAll();
  if (BrowserWindow* window = GetBrowserWindow())
    if (Tarvo::CView* generator = window->GetProfileGenerator()) generator->SetViewEnabled(true);
  // Replaced values do not make the opening fail: the project stays open and the answer is true.
  // The values are joined by "; " and closed with a bracket, so 5 and 7 in a.lcpp end the message
  // with "(5; 7) in the project file 'a.lcpp'."
  if (!fProject->ReplacedValues.empty()) {
    Tarvo::CString values;
    for (const Tarvo::CString& value : fProject->ReplacedValues)
      values += (values.IsEmpty() ? Tarvo::CString() : Tarvo::CString("; ")) + value;
    WarnAbout(
        "$$$/Project/Application/ChartValuesReplaced/Message=Chart values the settings cannot take were "
        "replaced by their defaults (",
        values + Tarvo::CString(") in the project file '") + (name.IsEmpty() ? path : name));
  }
  return true;
}

bool Application::SaveProject(bool saveAs) {
  if (!fProject) return false;
  Tarvo::CString path = fProject->GetFilePath();
  // A project that was never saved has no path, so a plain save asks for one just as Save As does.
  const bool chosen = saveAs || path.IsEmpty();
  if (chosen) path = SaveProjectDialog();
  // Empty means the dialog was cancelled. The answer is false without an alert, and
  // SaveChangesPrompt takes that as a cancel.
  if (path.IsEmpty()) return false;
  const Tarvo::CString name = ProjectFileName(path);
  try {
    // The project takes its new path and name only after this call returns. A failed Save As
    // therefore leaves it tied to its former file and out of the recent list.
    WorkProjectManager::Get().SaveProject(path, fProject.get(), chosen);
  } catch (...) {
    WarnAbout("$$$/Project/Application/SaveProjectFailed/Message=Failed to save the project file '",
              name.IsEmpty() ? path : name);
    return false;
  }
  fProject->SetFilePath(path);
  fProject->SetFileName(name);
  WorkProjectManager::Get().AddRecentProject(FolderOf(path) + name, path);
  ProjectNameChanged();
  return true;
}

int Application::SaveChangesPrompt() {
  if (!fProject) return 1;
  // The pane fields are stored before IsModified is asked, so that edits still held in the panes
  // count as changes and are part of what gets saved.
  if (BrowserWindow* window = GetBrowserWindow()) GetWindowServices().StorePaneFields(*window);
  if (!fProject->IsModified()) return 1;
  const Tarvo::CString text =
      Tarvo::CString("$$$/Project/Application/SaveChangesLeft/Message=Save changes to '").Localize() +
      fProject->GetFileName() +
      Tarvo::CString("$$$/Project/Application/SaveChangesRight/Message=' before closing?").Localize();
  const Tarvo::CString none;
  const Tarvo::CObjID answer =
      Tarvo::ShowSystemAlert({3, 2, 0, text, none, GetDialogTitle(), Tarvo::AlertYes(), nullptr});
  // Cancel stops the caller's operation and No lets it go on without saving. Any other answer
  // saves, and a save that fails or is cancelled also stops the caller, so that the changes are
  // not lost.
  if (answer == Tarvo::AlertCancel()) return 0;
  if (answer == Tarvo::AlertNo()) return 1;
  return SaveProject(false) ? 1 : 0;
}

Tarvo::CString Application::OpenProjectDialog() {
  // An exception is treated like a cancelled dialog: the caller gets an empty path and leaves the
  // project alone.
  try {
    WindowServices::FileDialog dialog;
    dialog.owner = this;
    dialog.title = Tarvo::CString("$$$/Project/Application/OpenProject/Title=Open Project").Localize();
    const Tarvo::CString& folder = WorkProjectManager::Get().ProjectOpenFolder;
    // Without a usable remembered folder the field keeps its default. Opening and saving each have
    // their own remembered folder.
    if (IsFolder(folder)) dialog.folder = folder;
    dialog.filters.push_back(ProjectFilter());
    if (!GetWindowServices().RunOpenDialog(dialog) || dialog.files.empty()) return {};
    return dialog.files.front();
  } catch (...) {
    return {};
  }
}

Tarvo::CString Application::SaveProjectDialog() {
  try {
    WindowServices::FileDialog dialog;
    dialog.owner = this;
    dialog.title = Tarvo::CString("$$$/Project/Application/SaveProject/Title=Save Project").Localize();
    const Tarvo::CString& folder = WorkProjectManager::Get().ProjectSaveFolder;
    if (IsFolder(folder)) dialog.folder = folder;
    dialog.filters.push_back(ProjectFilter());
    dialog.confirmReplace = true;
    dialog.allowInvalidNames = false;
    dialog.name = Tarvo::CString(kUntitledName);
    if (!GetWindowServices().RunSaveDialog(dialog) || dialog.name.IsEmpty()) return {};
    // The folder and the name are joined only here, because ReplaceFileNameChars would turn the
    // separators of a whole path into underscores. A typed "a:b.lcpp" is saved as "a-b.lcpp" in
    // the chosen folder.
    Tarvo::CString path = dialog.chosenFolder;
    Tarvo::AppendPathSeparator(path);
    return path + ReplaceFileNameChars(dialog.name);
  } catch (...) {
    return {};
  }
}

// Prepares the dialog from the remembered folder and filter, then adds the chosen files to the
// project's tree, refreshes the image list and remembers folder and filter for the next time.
// Cancelling returns before any of these changes.
void Application::AddImages() {
  WindowServices::FileDialog dialog;
  dialog.owner = this;
  dialog.multiple = true;
  WorkProjectManager& manager = WorkProjectManager::Get();
  if (IsFolder(manager.GetImageFolder())) dialog.folder = manager.GetImageFolder();
  AddImageFilters(dialog.filters);
  // The type filter whose kind a text begins with ("DNG", "JPEG", "TIFF").
  const auto filterOfKind = [this](const std::string& text) -> const Tarvo::CFileFilter* {
    // Compares only the beginning of the text: "JPEG files" finds the JPEG filter, but "All JPEG
    // files" finds none. It serves both a remembered filter name and the short kind names from
    // TypeKindName.
    const std::pair<const char*, const Tarvo::CFileFilter*> kinds[] = {
        {"DNG", &fDNGFilter}, {"JPEG", &fJPEGFilter}, {"TIFF", &fTIFFFilter}};
    for (const auto& [kind, filter] : kinds)
      if (text.rfind(kind, 0) == 0) return filter;
    return nullptr;
  };
  if (fImageFilter.GetName().IsEmpty()) {
    // Across runs only the kind is remembered, by the filter's name.
    if (const Tarvo::CFileFilter* filter = filterOfKind(manager.ImageFilterName.ToUTF8String())) fImageFilter = *filter;
  }
  // The dialog gets a preselected filter only when this run or an earlier one left one to use.
  if (!fImageFilter.GetName().IsEmpty()) dialog.selected = fImageFilter;
  dialog.title = Tarvo::CString("$$$/Project/Application/AddImagesToProject=Add Images to Project").Localize();
  if (!GetWindowServices().RunOpenDialog(dialog) || dialog.files.empty()) {
    // No files can mean two things. A plain cancel ends silently, while a selection too large for
    // the dialog's buffer is explained, as the user would otherwise see nothing happen.
    if (!dialog.bufferTooSmall) return;
    const Tarvo::CString text(
        "$$$/Project/Application/TooManyFiles/Message=Could not complete the command because too many files were "
        "selected for adding to the project at once. Please add them in smaller batches.");
    Tarvo::CMessageAlert alert(this, 0, 3, Tarvo::CString(text).Localize(), Tarvo::CString(), GetDialogTitle(),
                               Tarvo::AlertOk(), false, false, false);
    Tarvo::CObjID result;
    alert.Run(result, nullptr);
    return;
  }
  if (!dialog.chosenFilter.GetName().IsEmpty()) {
    fImageFilter = dialog.chosenFilter;
  } else if (const Tarvo::CFileFilter* filter = filterOfKind(TypeKindName(dialog.files.front().ToUTF8String()))) {
    // A dialog that cannot tell which filter was shown (the desktop's file
    // chooser) still returned files of one kind: that kind's filter is
    // the one to open on next time. The kind goes by the type the readers
    // give the name, so that a maker's raw file (an ".orf") is a raw file's.
    fImageFilter = *filter;
  }
  std::vector<std::string> files;
  for (const Tarvo::CString& file : dialog.files) files.push_back(file.ToUTF8String());
  // A project is made only once files have been chosen, so cancelling the dialog does not leave an
  // empty one behind.
  if (!fProject) ShowEmptyProject(manager.NewProject());
  if (ImageSetTree* tree = GetImageSetTree()) tree->AddImages(files);
  if (BrowserWindow* window = GetBrowserWindow())
    if (Tarvo::CView* imageSet = window->GetImageSet()) GetWindowServices().RefreshImageSet(*imageSet);
  // The first file's folder stands for the whole selection.
  manager.SetImageFolder(FolderOf(dialog.files.front()));
  if (!fImageFilter.GetName().IsEmpty()) manager.ImageFilterName = fImageFilter.GetName();
  // Saving comes last, so that both the folder and the filter name set above are included.
  WorkProjectManager::Save();
}

bool Application::HandleProjectCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  auto is = [&](const char* name) { return id == CommandId(name); };
  // The comma makes the answer true whatever the operation returned. A cancelled or failed command
  // still counts as handled and is not offered to the base class.
  if (is("Project/Command/NewProject")) return NewProject(), true;
  if (is("Project/Command/OpenProject")) return OpenProjectCommand(), true;
  if (is("Project/Command/CloseProject")) return CloseProject(), true;
  if (is("Project/Command/SaveProject")) return SaveProject(false), true;
  if (is("Project/Command/SaveAsProject")) return SaveProject(true), true;
  if (is("Project/Command/AppendImages")) return AddImages(), true;
  OpenRecentMenu* recent = nullptr;
  if (auto* bar = dynamic_cast<MenuBar*>(GetMenuBar())) recent = bar->GetRecentMenu();
  // A recent item's command identifier has the project's path as its name. The menu must know the
  // identifier first, or any unknown command would be opened as a path.
  if (!recent || !recent->FindItem(id)) return false;
  OpenRecentProject(id.GetName());
  return true;
}

void Application::OpenRecentProject(const Tarvo::CString& path) {
  // The order matters: nothing is opened when the user cancels, and the rest of the method is
  // reached only after an open that failed. OpenProject has shown its own alert by then.
  if (SaveChangesPrompt() != 1 || path.IsEmpty() || OpenProject(path)) return;
  const Tarvo::CString text =
      Tarvo::CString("$$$/Project/Application/DeleteProjectLeft/Message=Do you want to delete the project '")
          .Localize() +
      ProjectFileName(path) +
      Tarvo::CString("$$$/Project/Application/DeleteProjectRight/Message=' from the list?").Localize();
  const Tarvo::CString none;
  // Only an explicit Yes removes the entry; closing the question in any other way keeps it. The
  // entry is named by the same folder and file name that OpenProject and SaveProject added it
  // with.
  if (Tarvo::ShowSystemAlert({2, 2, 0, text, none, GetDialogTitle(), Tarvo::AlertYes(), nullptr}) == Tarvo::AlertYes())
    WorkProjectManager::Get().RemoveRecentProject(FolderOf(path) + ProjectFileName(path));
}

}  // namespace kst
