// A project's tree of images under the root group "Base", with the kind of
// image the project holds.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <map>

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
  ~ImageSetTree() { delete Root; }
  ImageSetTree(const ImageSetTree&) = delete;
  ImageSetTree& operator=(const ImageSetTree&) = delete;

  ParentNode* GetRoot() const { return Root; }
  // "DNG", "JPEG", "TIFF" or "Undefined".
  const char* GetTypeName() const;

  int32_t ImageType = kUndefined;
  ParentNode* Root = nullptr;
  // For the add-images operation under way only, never stored.
  std::map<const ParentNode*, Tarvo::CString> GroupNames;
  int32_t AddCount = 0;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace kst

BOOST_CLASS_VERSION(kst::ImageSetTree, kst::ImageSetTree::kClassVersion)
