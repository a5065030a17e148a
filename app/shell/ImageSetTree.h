// A project's tree of images under the root group "Base", with the kind of
// image the project holds.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/ParentNode.h"
#include "framework/core/text/CString.h"

namespace kst {

class ImageSetTree {
 public:
  static constexpr unsigned kClassVersion = 2;
  enum Type : int32_t { kDNG = 1, kJPEG = 2, kTIFF = 3, kUndefined = 4 };

  // The archive library's constructor leaves Root null until it is read.
  struct Unread {};
  explicit ImageSetTree(Unread) {}
  ImageSetTree();
  ~ImageSetTree();
  ImageSetTree(const ImageSetTree&) = delete;
  ImageSetTree& operator=(const ImageSetTree&) = delete;

  ParentNode* GetRoot() const { return Root; }
  // "DNG", "JPEG", "TIFF" or "Undefined".
  const char* GetTypeName() const;
  const char* TypeName() const { return GetTypeName(); }

  // Adding images. A file is refused when it is no photograph to read, of
  // another kind than the project's, of a colour mode neither grey nor RGB,
  // or a DNG without raw data; the refused ones are named with why on
  // standard error and (at most five) in one alert at the end. Each add
  // operation puts its images into new focus-distance groups, but with
  // `intoLastGroups` (files handed over one or a few at a time, as a file
  // manager opens them) a photograph whose image set holds groups joins
  // the last of them, and its tick.
  //
  // Answers the kind bit of the pending list to keep when it holds several
  // kinds (the image-type question), 0 to add nothing.
  using KindChooser = std::function<uint32_t(uint32_t kinds)>;
  void AddPendingImages(class PendingImageList& list, const KindChooser& choose);
  // Returns the alert's text, empty when none was shown.
  Tarvo::CString AddImages(const std::vector<std::string>& files, bool intoLastGroups = false);
  void AddImage(const ExifData& record, bool intoLastGroup = false);
  // Type 4 takes any file; otherwise the file's kind must be the type.
  bool AcceptsFile(const std::string& path) const;
  bool AddedOnce() const { return AddCount == 1; }
  bool HasCheckedImage() const;
  // The image set with the most images; null when every one is empty.
  ParentNode* LargestImageSet() const;
  // Takes the target and every group below it out of the tree (images stay
  // under their groups). Panes, thumbnails and running work may still hold
  // these nodes, so they live on, detached, until the tree goes. Answers the
  // target's former parent; null (nothing changed) without a target, for the
  // root, or for a node already detached.
  ParentNode* RemoveSubtree(ParentNode* target);
  // Whether the node is reachable from the root.
  bool Holds(const ParentNode* node) const;

  int32_t ImageType = kUndefined;
  ParentNode* Root = nullptr;
  // For the add-images operation under way only, never stored.
  std::map<const ParentNode*, Tarvo::CString> GroupNames;
  int32_t AddCount = 0;
  // Removed nodes, owned here until the tree is destroyed; never stored.
  std::vector<ParentNode*> Detached;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

// Names the files not added, each with why (file, reason), on standard
// error and in one alert; answers the alert's text, empty for none.
Tarvo::CString TellFilesNotAdded(const std::vector<std::pair<std::string, std::string>>& refused);

}  // namespace kst

BOOST_CLASS_VERSION(kst::ImageSetTree, kst::ImageSetTree::kClassVersion)
