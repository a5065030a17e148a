// The user's preferences and recent projects, kept between runs in the
// archive "WorkProjectInfo" in the user's application-data folder: folders
// last used, the profile and cache folders, prompt answers, the last chart
// geometry and author, and the main window's placement. One object per
// process, read on first use.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/Setting.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/core/text/CString.h"

namespace boost::serialization {
class access;
}

namespace kst {

class WorkProject;

class WorkProjectManager {
 public:
  using RecentProject = std::pair<Tarvo::CString, Tarvo::CString>;  // menu text, path
  static constexpr size_t kMaxRecentProjects = 15;
  static constexpr unsigned kClassVersion = 2;

  // Makes the default project, cache and profile folders when missing.
  WorkProjectManager();
  virtual ~WorkProjectManager() = default;

  // The process's manager, read from the preferences file on the first call
  // (initial values when there is none or it cannot be read).
  static WorkProjectManager& Get();
  // Writes the process's manager; a failure leaves the old file and is
  // otherwise ignored (the values are written again at the next save).
  static void Save();
  // Saves and deletes the process's manager, when there is one.
  static void Shutdown();

  // The archive form, for the process's file and for tests. Read gives null
  // for a missing, damaged or over-large file; Write replaces the file only
  // once the new one is complete.
  static std::unique_ptr<WorkProjectManager> Read(const Tarvo::CString& path);
  static std::unique_ptr<WorkProjectManager> FromArchive(const std::string& bytes);
  bool Write(const Tarvo::CString& path) const;
  std::string ToArchive() const;
  // Chart values the settings pane would refuse go back to the built-in
  // defaults: the preferences seed every new group.
  void HoldChartValuesInRange();

  // Folders (with a trailing '/'), made level by level when missing.
  static Tarvo::CString PreferencesFolder();
  static Tarvo::CString PreferencesFile();
  static Tarvo::CString DefaultCacheFolder();
  static Tarvo::CString ResourceFolder();
  static Tarvo::CString DefaultProfileFolder();
  static Tarvo::CString DefaultProjectFolder();

  const Tarvo::CString& GetProfileFolder();
  void SetProfileFolder(const Tarvo::CString& folder) { ProfileFolder = folder; }
  // Only a path naming an existing folder replaces the image folder.
  void SetImageFolder(const Tarvo::CString& folder);
  const Tarvo::CString& GetImageFolder() const { return ImageFolder; }

  void GetRecentProjects(std::vector<RecentProject>& out) const;
  // Newest first, no menu text twice, at most 15; each saves the manager.
  void AddRecentProject(const Tarvo::CString& menuText, const Tarvo::CString& path);
  void RemoveRecentProject(const Tarvo::CString& menuText);
  void ClearRecentProjects() { RecentProjects.clear(); }

  // A new untitled project with its tree and its six workspaces (attached
  // by the main window to its panes).
  std::unique_ptr<WorkProject> NewProject();
  // Collects every workspace and writes the project (throws on failure);
  // `remember` keeps the folder as the save folder.
  void SaveProject(const Tarvo::CString& path, WorkProject* project, bool remember);
  // The project read from the file (throws with the reason when it cannot
  // be read or is not a well-formed project); `remember` keeps the folder
  // as the open folder.
  std::unique_ptr<WorkProject> LoadProject(const Tarvo::CString& path, bool remember);

  std::vector<RecentProject> RecentProjects;
  Tarvo::CString ProjectOpenFolder;
  Tarvo::CString ProjectSaveFolder;
  Tarvo::CString ImageFolder;
  Tarvo::CString ImageFilterName;
  bool ShowRulerPrompt = true;
  bool UseRulerMeasurement = false;
  bool PromptForProfileLocation = true;
  bool NotShowWarning = false;
  Tarvo::CString ProfileFolder;
  Tarvo::CString CacheFolder;
  // In gigabytes of 1020477440 bytes.
  static constexpr double kDefaultCacheSizeLimit = 1.0;
  double CacheSizeLimit = kDefaultCacheSizeLimit;
  Tarvo::CString ProfileAuthor;
  Tarvo::CString ProfileAuthorEmail;
  int32_t NumberInRow = Setting::kDefaultNumberInRow;
  int32_t NumberInColumn = Setting::kDefaultNumberInColumn;
  double PhysicalDimension = Setting::kDefaultPhysicalDimension;
  int32_t PhysicalDimensionDisplayUnit = kUnitPoints;
  int32_t PhysicalDimensionUnit = kUnitPoints;
  Tarvo::CPointL MainWindowSize;
  Tarvo::CPointL MainWindowPosition;
  int32_t LeftFrameWidth = 0;
  double ImageSetRatio = -1.0;
  bool RightSplitterSnapped = false;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace kst

BOOST_CLASS_VERSION(kst::WorkProjectManager, kst::WorkProjectManager::kClassVersion)
