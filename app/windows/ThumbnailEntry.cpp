/*
 * Reads and swaps a cell's node and image under a lock held only for the length of each call.
 */
#include "app/windows/ThumbnailEntry.h"

#include "raw/input/wz_negative.h"

namespace kst {

ThumbnailEntry::~ThumbnailEntry() = default;

void ThumbnailEntry::SetImage(std::shared_ptr<wz_negative> image) {
  // Outlives the locked block, so a last reference is deleted after the lock is released.
  std::shared_ptr<wz_negative> old;
  {
    std::lock_guard<std::mutex> lock(fLock);
    old = std::move(fImage);
    fImage = std::move(image);
  }
}

// The pointer is borrowed: SetImage may delete what it points to.
wz_negative* ThumbnailEntry::GetImage() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fImage.get();
}

void ThumbnailEntry::SetNode(ParentNode* node) {
  std::lock_guard<std::mutex> lock(fLock);
  fNode = node;
}

ParentNode* ThumbnailEntry::GetNode() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fNode;
}

}  // namespace kst
