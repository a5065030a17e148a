#pragma once

// What one cell of the thumbnail strip shows: the image node and, once its
// read has been handed back, the read negative. Every access takes the
// entry's own lock.

#include <memory>
#include <mutex>

class wz_negative;

namespace kst {

struct ParentNode;

class ThumbnailEntry {
 public:
  explicit ThumbnailEntry(ParentNode* node) : fNode(node) {}
  virtual ~ThumbnailEntry();
  ThumbnailEntry(const ThumbnailEntry&) = delete;
  ThumbnailEntry& operator=(const ThumbnailEntry&) = delete;

  // Replacing the image deletes the old one.
  void SetImage(std::shared_ptr<wz_negative> image);
  wz_negative* GetImage() const;
  void SetNode(ParentNode* node);
  ParentNode* GetNode() const;

 private:
  mutable std::mutex fLock;
  std::shared_ptr<wz_negative> fImage;
  ParentNode* fNode;
};

}  // namespace kst
