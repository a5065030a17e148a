// The ".lcpp" project archive: the serialisation of the project's classes,
// the file's reading and writing, and the checks a read file must pass.
//
// A project file is outside input. It is read through the bounded archive,
// every object the library makes while reading is recorded, and a read that
// fails or whose graph is not a well-formed project deletes what was made
// one object at a time (the ownership links of a hostile graph cannot be
// trusted to do it).

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

#include "app/shell/Archive.h"
#include "app/shell/ArchiveSandbox.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/WorkProject.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/PathServices.h"

namespace kst {

namespace {

// Every object the library constructs during one read, so that a failed
// read can delete them whatever their links say.
struct ReadArena {
  std::vector<ParentNode*> nodes;
  std::vector<ImageSetTree*> trees;
  std::vector<WorkProject*> projects;
  std::vector<WorkSpace*> workSpaces;
  int nesting = 0;

  void DeleteAll() {
    for (ParentNode* node : nodes) node->Children.clear();
    for (ImageSetTree* tree : trees) tree->Root = nullptr;
    for (WorkProject* project : projects) {
      project->WorkSpaces.clear();
      project->Tree = nullptr;
    }
    for (ParentNode* node : nodes) delete node;
    for (ImageSetTree* tree : trees) delete tree;
    for (WorkProject* project : projects) delete project;
    for (WorkSpace* workSpace : workSpaces) delete workSpace;
    *this = ReadArena();
  }
};

thread_local ReadArena* tArena = nullptr;

// Valid files nest nodes a handful deep (a workspace's node, its parents and
// subtree); a chain deeper than this only exhausts the stack.
constexpr int kMaxNesting = 64;

class NestingGuard {
 public:
  NestingGuard() {
    if (tArena && ++tArena->nesting > kMaxNesting)
      throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  }
  ~NestingGuard() {
    if (tArena) --tArena->nesting;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

template <typename T>
void Remember(std::vector<T*>& list, T* object) {
  if (tArena) list.push_back(object);
}

void Refuse(const char* why) { throw std::runtime_error(why); }

}  // namespace

// The library constructs objects it reads through pointers here (found by
// argument lookup), which records them.
template <class Archive>
void load_construct_data(Archive&, ParentNode* at, unsigned) {
  ::new (at) ParentNode();
  if (tArena) Remember(tArena->nodes, at);
}
template <class Archive>
void load_construct_data(Archive&, ImageSetTree* at, unsigned) {
  ::new (at) ImageSetTree(ImageSetTree::Unread{});
  if (tArena) Remember(tArena->trees, at);
}
template <class Archive>
void load_construct_data(Archive&, WorkProject* at, unsigned) {
  ::new (at) WorkProject();
  if (tArena) Remember(tArena->projects, at);
}
#define KST_WORKSPACE_CONSTRUCT(Class)                       \
  template <class Archive>                                   \
  void load_construct_data(Archive&, Class* at, unsigned) {  \
    ::new (at) Class();                                      \
    if (tArena) Remember<WorkSpace>(tArena->workSpaces, at); \
  }
KST_WORKSPACE_CONSTRUCT(WorkSpace)
KST_WORKSPACE_CONSTRUCT(BrowserWndWorkSpace)
KST_WORKSPACE_CONSTRUCT(ImageSetWorkSpace)
KST_WORKSPACE_CONSTRUCT(PreviewWorkSpace)
KST_WORKSPACE_CONSTRUCT(ProfileGeneratorWorkSpace)
KST_WORKSPACE_CONSTRUCT(SettingPaneWorkSpace)
KST_WORKSPACE_CONSTRUCT(ThumbnailWorkSpace)
#undef KST_WORKSPACE_CONSTRUCT

template <class Archive>
void WorkProject::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& WorkSpaces;
  archive& Tree;
}

template <class Archive>
void ImageSetTree::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& ImageType;
  archive& Root;
  archive& AddCount;
}

template <class Archive>
void ParentNode::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  const NestingGuard guard;
  archive& Name;
  archive& Path;
  archive& Folded;
  archive& CheckState;
  archive& Children;
  archive& Parent;
  archive& Kind;
  archive& Depth;
  archive& Exif;
  archive& Setting;
  if constexpr (Archive::is_saving::value) {
    bool failed = IsDetectionFailed();
    archive& failed;
  } else {
    bool failed = false;
    archive& failed;
    SetDetectionFailed(failed);
  }
}

// Saving takes what the attached pane shows at that moment; a workspace
// without its pane stores its own fields, so that every saved file has the
// fields a read expects.
template <class Archive>
void BrowserWndWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
}

template <class Archive>
void ImageSetWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
  if constexpr (Archive::is_saving::value) {
    if (fImageSets) ImageSetNode = fImageSets->GetSelectedNode();
    if (fCustomSets) CustomSetNode = fCustomSets->GetSelectedNode();
  }
  archive& ImageSetNode;
  archive& CustomSetNode;
}

template <class Archive>
void PreviewWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
  if constexpr (Archive::is_saving::value) {
    if (fPane) Node = fPane->GetShownImage();
  }
  archive& Node;
}

template <class Archive>
void ProfileGeneratorWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
  if constexpr (Archive::is_saving::value) {
    if (fPane) {
      AuthorEmail = gProfileAuthorEmail;
      Author = gProfileAuthor;
    }
  }
  archive& AuthorEmail;
  archive& Author;
}

template <class Archive>
void SettingPaneWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
  if constexpr (Archive::is_saving::value) {
    if (fPane) {
      Node = fPane->GetShownGroup();
      TabIndex = CurrentTab();
    }
  }
  archive& Node;
  archive& TabIndex;
}

template <class Archive>
void ThumbnailWorkSpace::serialize(Archive& archive, unsigned version) {
  RefuseNewerClassVersion(version, kClassVersion);
  archive& boost::serialization::base_object<WorkSpace>(*this);
  if constexpr (Archive::is_saving::value) {
    if (fPane) {
      SelectedIndex = fPane->GetSelectedIndex();
      Node = fPane->GetShownGroup();
    }
  }
  archive& SelectedIndex;
  archive& Node;
}

}  // namespace kst

BOOST_CLASS_EXPORT_GUID(kst::WorkSpace, "kst::WorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::BrowserWndWorkSpace, "kst::BrowserWndWorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::ImageSetWorkSpace, "kst::ImageSetWorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::PreviewWorkSpace, "kst::PreviewWorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::ProfileGeneratorWorkSpace, "kst::ProfileGeneratorWorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::SettingPaneWorkSpace, "kst::SettingPaneWorkSpace")
BOOST_CLASS_EXPORT_GUID(kst::ThumbnailWorkSpace, "kst::ThumbnailWorkSpace")

namespace kst {

namespace {

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool ValidSetting(const kst::Setting& s) {
  return InRange(s.LensType, 0, 1) && InRange(s.PhysicalDimensionDisplayUnit, 0, 5) &&
         InRange(s.PhysicalDimensionUnit, 0, 5) && InRange(s.PerspectiveLensModelType, -1, 3) &&
         InRange(s.FisheyeLensModelType, -1, 2) && InRange(s.PrincipalPoint, -1, 1) &&
         InRange(s.SensorPixelAspectRatio, -1, 1) && InRange(s.VignetteModelType, -1, 2);
}

// A hostile file can make the library hand back any object it read (or a
// member of one) through any pointer: nothing is used through a pointer
// before it is known to be an object the read made as that class.
template <typename T>
bool Made(const std::vector<T*>& made, const void* object) {
  return std::find(made.begin(), made.end(), object) != made.end();
}

// One parent per child, depths 0 to 4 matching the links, known kinds and
// states, no cycles.
void CheckNode(const ParentNode* node, const ParentNode* parent, int32_t depth, std::set<const ParentNode*>& seen,
               const std::set<const ParentNode*>& made) {
  if (!node) Refuse("a missing node");
  if (!made.count(node)) Refuse("a node of another kind");
  if (!seen.insert(node).second) Refuse("a node stands twice in the tree");
  if (node->Parent != parent || node->Depth != depth || depth > ParentNode::kMaxDepth) Refuse("a misplaced node");
  if (!InRange(node->Kind, ParentNode::kGroup, ParentNode::kImage) ||
      !InRange(node->CheckState, ParentNode::kTicked, ParentNode::kNotTicked) ||
      !InRange(node->Exif.Status, ExifData::kConstructed, ExifData::kComplete) || !ValidSetting(node->Setting))
    Refuse("a node with unknown values");
  if (node->Kind == ParentNode::kImage && !node->Children.empty()) Refuse("an image with children");
  for (const ParentNode* child : node->Children) CheckNode(child, node, depth + 1, seen, made);
}

struct KnownKey {
  const char* key;
  bool (*fits)(const WorkSpace*);
  WorkSpace* (*make)();
};

template <class T>
KnownKey Key(const char* key) {
  return {key, [](const WorkSpace* w) { return dynamic_cast<const T*>(w) != nullptr; },
          []() -> WorkSpace* { return new T(); }};
}

void CheckProject(WorkProject& project, ReadArena& arena) {
  if (project.Tree && !Made(arena.trees, project.Tree)) Refuse("a tree of another kind");
  for (const auto& entry : project.WorkSpaces)
    if (entry.second && !Made(arena.workSpaces, entry.second)) Refuse("a workspace of another kind");
  project.EnsureTree();
  const std::set<const ParentNode*> made(arena.nodes.begin(), arena.nodes.end());
  if (!project.Tree->Root || !made.count(project.Tree->Root) ||
      !InRange(project.Tree->ImageType, ImageSetTree::kDNG, ImageSetTree::kUndefined))
    Refuse("no usable image tree");
  if (project.Tree->Root->Kind != ParentNode::kGroup) Refuse("the root is not a group");
  std::set<const ParentNode*> inTree;
  CheckNode(project.Tree->Root, nullptr, 0, inTree, made);
  // Every node the read made must belong to the tree, or nothing owns it.
  for (const ParentNode* node : arena.nodes)
    if (!inTree.count(node)) Refuse("a node outside the tree");

  const KnownKey known[] = {
      Key<BrowserWndWorkSpace>(kMainWindowKey),   Key<ImageSetWorkSpace>(kImageSetKey),
      Key<ThumbnailWorkSpace>(kThumbnailKey),     Key<PreviewWorkSpace>(kPreviewKey),
      Key<SettingPaneWorkSpace>(kSettingPaneKey), Key<ProfileGeneratorWorkSpace>(kProfileGeneratorKey)};
  std::set<const WorkSpace*> distinct;
  for (const auto& [key, workSpace] : project.WorkSpaces) {
    if (workSpace && !distinct.insert(workSpace).second) Refuse("a workspace under two keys");
    if (!workSpace) continue;
    std::vector<ParentNode*> nodes;
    workSpace->GetNodes(nodes);
    for (const ParentNode* node : nodes)
      if (node && !inTree.count(node)) Refuse("a workspace points outside the tree");
  }
  // Unknown keys, and known keys holding another class, are dropped; keys
  // that are missing are made anew.
  std::map<Tarvo::CString, WorkSpace*> kept;
  for (auto& [key, workSpace] : project.WorkSpaces) {
    bool fits = false;
    for (const KnownKey& k : known)
      if (key == Tarvo::CString::FromUTF8(k.key)) fits = k.fits(workSpace);
    if (fits) {
      kept[key] = workSpace;
    } else {
      std::erase(arena.workSpaces, workSpace);
      delete workSpace;
    }
  }
  project.WorkSpaces = std::move(kept);
  for (const KnownKey& k : known)
    if (!project.FindWorkSpace(Tarvo::CString::FromUTF8(k.key)))
      project.SetWorkSpace(Tarvo::CString::FromUTF8(k.key), k.make());
}

}  // namespace

namespace {

// The library's reader and the project checks, over bytes it must be able
// to trust (the sandbox's child, or the child's answer).
std::unique_ptr<WorkProject> ReadProjectUnchecked(const std::string& bytes, std::string* reason) {
  ReadArena arena;
  tArena = &arena;
  try {
    WorkProject* project = nullptr;
    {
      std::istringstream stream(bytes);
      BoundedTextIArchive archive(stream, bytes.size());
      archive >> project;
    }
    if (!project || !Made(arena.projects, project)) Refuse("no project");
    CheckProject(*project, arena);
    tArena = nullptr;
    return std::unique_ptr<WorkProject>(project);
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
  } catch (...) {
    if (reason) *reason = "unknown error";
  }
  tArena = nullptr;
  arena.DeleteAll();
  return nullptr;
}

std::string ProjectArchiveBytes(const WorkProject& project) {
  std::ostringstream stream;
  {
    boost::archive::text_oarchive archive(stream);
    const WorkProject* root = &project;
    archive << root;
  }
  return stream.str();
}

void HoldChartValues(ParentNode* node, const Setting& fresh, std::vector<Tarvo::CString>& replaced) {
  node->Setting.HoldChartValuesInRange(fresh, replaced);
  for (ParentNode* child : node->Children) HoldChartValues(child, fresh, replaced);
}

}  // namespace

namespace {

std::string CheckProjectBytes(const std::string& bytes) {
  std::string refused;
  std::unique_ptr<WorkProject> read = ReadProjectUnchecked(bytes, &refused);
  if (!read) throw std::runtime_error(refused);
  return ProjectArchiveBytes(*read);
}

const bool kProjectCheckerRegistered = RegisterArchiveChecker('P', &CheckProjectBytes);

}  // namespace

std::unique_ptr<WorkProject> ReadProjectArchive(const std::string& bytes, std::string* reason) {
  (void)kProjectCheckerRegistered;
  std::string canonical, why;
  const bool checked = RunArchiveSandbox('P', bytes, canonical, why);
  std::unique_ptr<WorkProject> project = checked ? ReadProjectUnchecked(canonical, &why) : nullptr;
  if (!project && reason) *reason = why;
  if (project) {
    const Setting fresh;
    HoldChartValues(project->Tree->Root, fresh, project->ReplacedValues);
  }
  return project;
}

std::unique_ptr<WorkProject> ReadProjectFile(const Tarvo::CString& path, std::string* reason) {
  std::string bytes;
  if (!ReadArchiveFile(path.ToUTF8String(), bytes)) {
    if (reason) *reason = "the file cannot be read or is too large";
    return nullptr;
  }
  return ReadProjectArchive(bytes, reason);
}

void WriteProjectFile(const WorkProject& project, const Tarvo::CString& path) {
  const std::string bytes = ProjectArchiveBytes(project);
  const Tarvo::CDirectory folder = Tarvo::DirectoryFromPath(FolderOf(path), false);
  Tarvo::ReplaceFileContents(
      folder, FileNameOf(path),
      [&](Tarvo::CFilePort& port) { port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }, false);
}

template void WorkProject::serialize(boost::archive::text_oarchive&, unsigned);
template void WorkProject::serialize(BoundedTextIArchive&, unsigned);

}  // namespace kst
