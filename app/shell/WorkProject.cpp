/*
 * Owns a project's image-set tree and its keyed work spaces, and deletes them with the project.
 * CreateWorkSpaces fills the map; IsModified, CollectAll and ApplyAll then walk it and skip null
 * entries. With an empty map a project counts as unmodified.
 */
#include "app/shell/WorkProject.h"

#include <cctype>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/PathUtilities.h"

namespace kst {

ImageSetTree::ImageSetTree() : Root(new ParentNode()) {
  Root->Name = Tarvo::CString::FromUTF8("Base");
  Root->Kind = ParentNode::kGroup;
}

const char* ImageSetTree::GetTypeName() const {
  switch (ImageType) {
    case kDNG: return "DNG";
    case kJPEG: return "JPEG";
    case kTIFF: return "TIFF";
    default: return "Undefined";
  }
}

WorkProject::WorkProject()
    : FileName(Tarvo::CString::FromUTF8(std::string(kDefaultProjectName) + kProjectFileExtension)) {}

WorkProject::~WorkProject() {
  for (auto& [key, workSpace] : WorkSpaces) delete workSpace;
  delete Tree;
}

void WorkProject::EnsureTree() {
  if (!Tree) Tree = new ImageSetTree();
}

void WorkProject::SetWorkSpace(const Tarvo::CString& key, WorkSpace* workSpace) { WorkSpaces[key] = workSpace; }

// Looks up with find, since indexing would insert a null entry for an unknown key.
WorkSpace* WorkProject::FindWorkSpace(const Tarvo::CString& key) const {
  const auto found = WorkSpaces.find(key);
  return found == WorkSpaces.end() ? nullptr : found->second;
}

bool WorkProject::IsModified() const {
  for (const auto& [key, workSpace] : WorkSpaces)
    if (workSpace && workSpace->IsModified()) return true;
  return false;
}

void WorkProject::CollectAll() {
  for (auto& [key, workSpace] : WorkSpaces)
    if (workSpace) workSpace->Collect();
}

void WorkProject::ApplyAll() {
  for (auto& [key, workSpace] : WorkSpaces)
    if (workSpace) workSpace->Apply();
  // A second pass, so that no Collect runs before every Apply is done.
  CollectAll();
}

void WorkProject::CreateWorkSpaces() {
  auto put = [this](const char* key, WorkSpace* workSpace) {
    const Tarvo::CString name = Tarvo::CString::FromUTF8(key);
    // SetWorkSpace only overwrites the pointer, so a work space already under this key would leak
    // without this; when there is none, deleting null does nothing.
    delete FindWorkSpace(name);
    SetWorkSpace(name, workSpace);
  };
  put(kMainWindowKey, new BrowserWndWorkSpace());
  put(kImageSetKey, new ImageSetWorkSpace());
  put(kThumbnailKey, new ThumbnailWorkSpace());
  put(kPreviewKey, new PreviewWorkSpace());
  put(kSettingPaneKey, new SettingPaneWorkSpace());
  put(kProfileGeneratorKey, new ProfileGeneratorWorkSpace());
}

Tarvo::CString ProjectFileName(const Tarvo::CString& path) {
  const std::string text = path.ToUTF8String();
  std::string extension = ExtensionOf(FileNameOf(text));
  // The cast keeps UTF-8 bytes above 127 from reaching tolower as negative values, which is
  // undefined.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == kProjectFileExtension ? Tarvo::CString::FromUTF8(FileNameOf(text)) : Tarvo::CString();
}

}  // namespace kst
