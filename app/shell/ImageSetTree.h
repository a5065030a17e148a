// A project's tree of images under the root group "Base", with the kind of
// image the project holds.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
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

  // Adding images. A file is read for its metadata and refused when its
  // colour mode is neither grey nor RGB or it is a DNG without raw data; the
  // refused ones are named (at most five) in one alert at the end. Each add
  // operation puts its images into new focus-distance groups.
  //
  // Answers the kind bit of the pending list to keep when it holds several
  // kinds (the image-type question), 0 to add nothing.
  using KindChooser = std::function<uint32_t(uint32_t kinds)>;
  void AddPendingImages(class PendingImageList& list, const KindChooser& choose);
  // Returns the alert's text, empty when none was shown.
  Tarvo::CString AddImages(const std::vector<std::string>& files);
  void AddImage(const ExifData& record);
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

// The files named to be added that are no photograph to read (a folder, a
// FIFO, a device, a missing, unreadable or empty file, one of no image
// format), each named with why on standard error and all in one alert; the
// others are returned, in their order.
std::vector<std::string> RefuseUnreadableFiles(const std::vector<std::string>& files);

}  // namespace kst

BOOST_CLASS_VERSION(kst::ImageSetTree, kst::ImageSetTree::kClassVersion)
