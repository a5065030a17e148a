// A project: the image-set tree with every group's calibration settings,
// and the saved state of the main window's panes, kept in one ".lcpp" file.
#pragma once

#include <boost/serialization/version.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ImageSetTree.h"
#include "app/shell/WorkSpace.h"
#include "framework/core/text/CString.h"

namespace kst {

class WorkProject {
 public:
  static constexpr unsigned kClassVersion = 2;

  // "Untitled Project.lcpp", no path, no tree yet.
  WorkProject();
  virtual ~WorkProject();
  WorkProject(const WorkProject&) = delete;
  WorkProject& operator=(const WorkProject&) = delete;

  const Tarvo::CString& GetFileName() const { return FileName; }
  void SetFileName(const Tarvo::CString& name) { FileName = name; }
  const Tarvo::CString& GetFilePath() const { return FilePath; }
  void SetFilePath(const Tarvo::CString& path) { FilePath = path; }

  void EnsureTree();
  // A key that exists takes the new workspace (the old one is not deleted:
  // the caller keeps it).
  void SetWorkSpace(const Tarvo::CString& key, WorkSpace* workSpace);
  WorkSpace* FindWorkSpace(const Tarvo::CString& key) const;
  bool IsModified() const;
  void CollectAll();
  // Shows every workspace in its pane, then collects: a shown project
  // reports no change.
  void ApplyAll();

  // The six workspaces of a new project, each under its pane's key.
  void CreateWorkSpaces();

  Tarvo::CString FileName;
  Tarvo::CString FilePath;
  std::map<Tarvo::CString, WorkSpace*> WorkSpaces;
  ImageSetTree* Tree = nullptr;
  // Chart values the file held out of range, one line each, replaced as it
  // was read (not stored).
  std::vector<Tarvo::CString> ReplacedValues;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

// The file name of a path ending in ".lcpp" (letter case ignored), else empty.
Tarvo::CString ProjectFileName(const Tarvo::CString& path);

// Writes the project as a ".lcpp" archive (a new file renamed over the old
// one); throws the system's or the archive library's error.
void WriteProjectFile(const WorkProject& project, const Tarvo::CString& path);
// Reads and checks a ".lcpp" archive: a missing, damaged, hostile or
// inconsistent file gives null and its reason, and leaves nothing behind.
std::unique_ptr<WorkProject> ReadProjectFile(const Tarvo::CString& path, std::string* reason = nullptr);
std::unique_ptr<WorkProject> ReadProjectArchive(const std::string& bytes, std::string* reason = nullptr);

}  // namespace kst

BOOST_CLASS_VERSION(kst::WorkProject, kst::WorkProject::kClassVersion)
