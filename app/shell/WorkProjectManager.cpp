/*
 * Keeps one process-wide set of preferences as a text archive, and creates, opens and saves
 * projects for the main window. Loading runs from Get through Read to FromArchive, which has the
 * bytes checked and rewritten before they are parsed here, then holds the chart values in range;
 * saving runs from Save through Write to ToArchive. A manager that is not the process's own can be
 * read, changed and written to a path without touching the user's file. Projects get their
 * workspaces attached to the window's panes when they are made or loaded.
 */
#include "app/shell/WorkProjectManager.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <sstream>
#include <stdexcept>

#include "app/shell/Application.h"
#include "app/shell/Archive.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/ArchiveSandbox.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkSpace.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/PathServices.h"

namespace kst {

namespace {

// The manager the archive library is filling, from its construction until
// the read returns it: when the read fails part way, the library forgets an
// object it made for a pointer, so the reader deletes it.
thread_local WorkProjectManager* tManagerBeingRead = nullptr;

}  // namespace

// Found by argument lookup when the library constructs a manager for a
// pointer it reads.
template <class Archive>
void load_construct_data(Archive&, WorkProjectManager* at, unsigned) {
  ::new (at) WorkProjectManager();
  // Recorded only once the constructor has finished, so an exception inside it leaves no
  // half-built object for the reader to delete.
  tManagerBeingRead = at;
}

}  // namespace kst

BOOST_CLASS_EXPORT_GUID(kst::WorkProjectManager, "kst::WorkProjectManager")

namespace kst {

using Tarvo::CString;

namespace {

// Owned here: Get makes it and Shutdown deletes it. Methods compare it with `this` before saving,
// so only the process's manager writes the preferences file of its own accord.
WorkProjectManager* gManager = nullptr;

// The folder `relative` below `base`, made level by level; when a level
// cannot be made, the deepest folder reached (failures are not reported).
CString FolderBelow(const CString& base, const char* relative) {
  Tarvo::CDirectory folder;
  // A failure part way still leaves the folders made so far in `folder`; only when not even the
  // first was reached is its path empty, and `base` stands in.
  if (!CreateFolders(base, CString::FromUTF8(relative), folder) && Tarvo::PathLength(folder.GetPathBlock()) == 0)
    return base;
  return folder.GetPath();
}

}  // namespace

// One list serves both writing and reading. The text archive holds values without names, so the
// order and types here are the file format: moving a line makes existing files unreadable. A new
// field needs a higher kClassVersion and a version test around it.
template <class Archive>
void WorkProjectManager::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  // The stored order, which is not the declaration order.
  archive& RecentProjects;
  archive& ProjectOpenFolder;
  archive& ProjectSaveFolder;
  archive& ImageFolder;
  archive& ShowRulerPrompt;
  archive& UseRulerMeasurement;
  archive& ImageFilterName;
  archive& PromptForProfileLocation;
  // An older file lacks the later fields, which then keep their initial values: from a version 0
  // file NotShowWarning stays false and both units stay kUnitPoints.
  if (version >= 1) archive& NotShowWarning;
  archive& ProfileFolder;
  archive& CacheFolder;
  archive& CacheSizeLimit;
  archive& ProfileAuthor;
  archive& ProfileAuthorEmail;
  archive& NumberInRow;
  archive& NumberInColumn;
  archive& PhysicalDimension;
  if (version >= 2) {
    archive& PhysicalDimensionDisplayUnit;
    archive& PhysicalDimensionUnit;
  }
  archive& MainWindowSize;
  archive& MainWindowPosition;
  archive& LeftFrameWidth;
  archive& ImageSetRatio;
  archive& RightSplitterSnapped;
}

template void WorkProjectManager::serialize(boost::archive::text_oarchive&, unsigned);
template void WorkProjectManager::serialize(BoundedTextIArchive&, unsigned);

// ProjectSaveFolder copies ProjectOpenFolder, which works because members are initialised in
// declaration order and the open folder is declared first. The constructor also runs for every
// manager read from an archive, before its fields are filled.
WorkProjectManager::WorkProjectManager()
    : ProjectOpenFolder(DefaultProjectFolder()),
      ProjectSaveFolder(ProjectOpenFolder),
      ProfileFolder(DefaultProfileFolder()),
      CacheFolder(DefaultCacheFolder()) {}

CString WorkProjectManager::PreferencesFolder() { return FolderBelow(ApplicationDataPath(), "Kelbo/Kestrin"); }
// The name is joined on without a separator, so this relies on the folder path ending in '/'.
CString WorkProjectManager::PreferencesFile() { return PreferencesFolder() + CString::FromUTF8("WorkProjectInfo"); }
CString WorkProjectManager::DefaultCacheFolder() { return FolderBelow(ApplicationDataPath(), "Kelbo/Kestrin/Cache"); }
CString WorkProjectManager::ResourceFolder() { return FolderBelow(ApplicationDataPath(), "Kelbo/Kestrin/Resource"); }
CString WorkProjectManager::DefaultProfileFolder() {
  return FolderBelow(ApplicationDataPath(), "Kelbo/Brenvar/DiduRavavers/1.0");
}
CString WorkProjectManager::DefaultProjectFolder() { return FolderBelow(DocumentsPath(), "Kelbo/Kestrin"); }

// When the file cannot be read, the initial values take over and the next save replaces it. The
// reference stays good until Shutdown.
WorkProjectManager& WorkProjectManager::Get() {
  if (!gManager) {
    std::unique_ptr<WorkProjectManager> read = Read(PreferencesFile());
    gManager = read ? read.release() : new WorkProjectManager();
  }
  return *gManager;
}

// Does nothing if Get was never called, so a run that used no preferences leaves the file as it
// was.
void WorkProjectManager::Save() {
  if (gManager) gManager->Write(PreferencesFile());
}

void WorkProjectManager::Shutdown() {
  Save();
  delete gManager;
  gManager = nullptr;
}

std::unique_ptr<WorkProjectManager> WorkProjectManager::Read(const CString& path) {
  std::string bytes;
  return ReadArchiveFile(path.ToUTF8String(), bytes) ? FromArchive(bytes) : nullptr;
}

namespace {

// The library's reader, over bytes it must be able to trust.
std::unique_ptr<WorkProjectManager> ReadArchiveUnchecked(const std::string& bytes) {
  tManagerBeingRead = nullptr;
  try {
    std::istringstream stream(bytes);
    BoundedTextIArchive archive(stream, bytes.size());
    WorkProjectManager* loaded = nullptr;
    archive >> loaded;
    // From here `loaded` is the owner. Clearing the record first keeps the object from being
    // deleted a second time through the handler below.
    tManagerBeingRead = nullptr;
    return std::unique_ptr<WorkProjectManager>(loaded);
  } catch (...) {
    // Still null when the failure came before a manager was constructed, for example on a bad
    // archive header; deleting null does nothing.
    delete tManagerBeingRead;
    tManagerBeingRead = nullptr;
    return nullptr;
  }
}

}  // namespace

namespace {

// Reading and writing again yields an archive in the current class version: a version 0 file comes
// out as version 2, with the added fields at their initial values. The exception is how a refusal
// is told.
std::string CheckPreferencesBytes(const std::string& bytes) {
  std::unique_ptr<WorkProjectManager> read = ReadArchiveUnchecked(bytes);
  if (!read) throw std::runtime_error("not a preferences archive");
  return read->ToArchive();
}

// Registration happens as a side effect of initialising this constant. The letter must be the one
// FromArchive passes to RunArchiveSandbox.
const bool kPreferencesCheckerRegistered = RegisterArchiveChecker('M', &CheckPreferencesBytes);

}  // namespace

// The incoming bytes are never parsed directly here: ReadArchiveUnchecked gets only the canonical
// text the check gave back. Well-formed numbers can still be out of range, hence the last step.
std::unique_ptr<WorkProjectManager> WorkProjectManager::FromArchive(const std::string& bytes) {
  (void)kPreferencesCheckerRegistered;
  std::string canonical, reason;
  const bool checked = RunArchiveSandbox('M', bytes, canonical, reason);
  std::unique_ptr<WorkProjectManager> read = checked ? ReadArchiveUnchecked(canonical) : nullptr;
  if (read) read->HoldChartValuesInRange();
  return read;
}

void WorkProjectManager::HoldChartValuesInRange() {
  // The two counts are replaced as a pair: a good row count beside a bad column count goes too, so
  // the chart never mixes a stored side with a default one.
  if (!SquareCountInRange(NumberInRow) || !SquareCountInRange(NumberInColumn)) {
    NumberInRow = Setting::kDefaultNumberInRow;
    NumberInColumn = Setting::kDefaultNumberInColumn;
  }
  // A size means something only in its unit, so the dimension and both units go back together,
  // even when only the display unit is out of range.
  if (!PrintSizeInRange(PhysicalDimension, PhysicalDimensionUnit) || PhysicalDimensionDisplayUnit < kUnitPoints0 ||
      PhysicalDimensionDisplayUnit > kUnitPicas) {
    PhysicalDimension = Setting::kDefaultPhysicalDimension;
    PhysicalDimensionUnit = PhysicalDimensionDisplayUnit = kUnitPoints;
  }
}

std::string WorkProjectManager::ToArchive() const {
  std::ostringstream stream;
  {
    // The archive completes its output when destroyed, so the inner scope must end before the
    // stream's text is taken.
    boost::archive::text_oarchive archive(stream);
    // Saved through a pointer because the reader loads through one; the two forms differ in the
    // archive.
    const WorkProjectManager* self = this;
    archive << self;
  }
  return stream.str();
}

bool WorkProjectManager::Write(const CString& path) const {
  try {
    // The whole archive is built in memory first, so a failure while serializing happens before
    // the file is touched.
    const std::string bytes = ToArchive();
    const Tarvo::CDirectory folder = Tarvo::DirectoryFromPath(FolderOf(path), false);
    Tarvo::ReplaceFileContents(
        folder, FileNameOf(path),
        [&](Tarvo::CFilePort& port) { port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }, false);
    return true;
  } catch (...) {
    return false;
  }
}

const CString& WorkProjectManager::GetProfileFolder() {
  // An empty folder, whether stored or set, is replaced for good by the default, and the next save
  // writes that.
  if (ProfileFolder.GetLength() == 0) ProfileFolder = DefaultProfileFolder();
  return ProfileFolder;
}

void WorkProjectManager::SetImageFolder(const CString& folder) {
  if (Tarvo::PathIsDirectory(folder)) ImageFolder = folder;
}

// Appends to `out` without clearing it.
void WorkProjectManager::GetRecentProjects(std::vector<RecentProject>& out) const {
  out.insert(out.end(), RecentProjects.begin(), RecentProjects.end());
}

void WorkProjectManager::AddRecentProject(const CString& menuText, const CString& path) {
  // Removing the old entry comes before the limit test. With 15 entries, re-adding a known text
  // leaves 14, so nothing is dropped; a new text drops the oldest, and both end at 15.
  std::erase_if(RecentProjects, [&](const RecentProject& entry) { return entry.first == menuText; });
  if (RecentProjects.size() >= kMaxRecentProjects) RecentProjects.pop_back();
  RecentProjects.insert(RecentProjects.begin(), RecentProject(menuText, path));
  if (this == gManager) Save();
}

void WorkProjectManager::RemoveRecentProject(const CString& menuText) {
  std::erase_if(RecentProjects, [&](const RecentProject& entry) { return entry.first == menuText; });
  if (this == gManager) Save();
}

namespace {

// A shown project's workspaces follow the main window's panes: they apply
// its state to them, collect theirs for saving and tell a change. Without
// the window (or a pane) a workspace stays detached and does nothing.
void AttachWorkSpaces(WorkProject& project) {
  Application* application = GetApplication();
  BrowserWindow* window = application ? application->GetBrowserWindow() : nullptr;
  if (!window) return;
  // The map may lack a key or hold another kind of workspace under it; the casts below then give
  // null and that pane is skipped.
  const auto find = [&](const char* key) { return project.FindWorkSpace(CString(key)); };
  if (auto* space = dynamic_cast<ImageSetWorkSpace*>(find(kImageSetKey)))
    space->Attach(project.Tree, dynamic_cast<ImageSetPaneView*>(window->GetImageSet()),
                  dynamic_cast<CustomSetPaneView*>(window->GetCustomSet()));
  if (auto* space = dynamic_cast<ThumbnailWorkSpace*>(find(kThumbnailKey)))
    space->Attach(dynamic_cast<ThumbnailPaneView*>(window->GetThumbnail()));
  if (auto* space = dynamic_cast<PreviewWorkSpace*>(find(kPreviewKey)))
    space->Attach(dynamic_cast<PreviewPaneView*>(window->GetImagePreview()));
  if (auto* space = dynamic_cast<SettingPaneWorkSpace*>(find(kSettingPaneKey)))
    space->Attach(dynamic_cast<SettingPaneView*>(window->GetSettingPane()));
  if (auto* space = dynamic_cast<ProfileGeneratorWorkSpace*>(find(kProfileGeneratorKey)))
    space->Attach(dynamic_cast<ProfileGeneratorPaneView*>(window->GetProfileGenerator()));
}

}  // namespace

std::unique_ptr<WorkProject> WorkProjectManager::NewProject() {
  auto project = std::make_unique<WorkProject>();
  project->EnsureTree();
  project->CreateWorkSpaces();
  // Comes last because it looks the workspaces up by key and hands the tree pointer to one of
  // them; both must exist by now.
  AttachWorkSpaces(*project);
  return project;
}

void WorkProjectManager::SaveProject(const CString& path, WorkProject* project, bool remember) {
  if (!project) return;
  project->CollectAll();
  // Throws on failure, so the folder below is remembered only for a project that was really
  // written.
  WriteProjectFile(*project, path);
  if (remember) {
    ProjectSaveFolder = FolderOf(path);
    if (this == gManager) Save();
  }
}

std::unique_ptr<WorkProject> WorkProjectManager::LoadProject(const CString& path, bool remember) {
  std::string reason;
  std::unique_ptr<WorkProject> project = ReadProjectFile(path, &reason);
  if (!project) throw std::runtime_error(reason);
  // Attaching only connects the panes; they show the loaded state once the project's workspaces
  // are applied.
  AttachWorkSpaces(*project);
  if (remember && FolderOf(path).GetLength() > 0 && FileNameOf(path).GetLength() > 0) {
    ProjectOpenFolder = FolderOf(path);
    if (this == gManager) Save();
  }
  return project;
}

}  // namespace kst
