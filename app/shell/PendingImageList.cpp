/*
 * Gathers image paths in one process-wide list, with a bit mask of their kinds so that a mixture
 * shows without looking at the paths again. Add filters by the project's image type at the time of
 * the call. KeepKind can later narrow a mixed list to one kind.
 */
#include "app/shell/PendingImageList.h"

#include <algorithm>
#include <bit>

#include "app/shell/read/ProjectImageReader.h"

namespace kst {

PendingImageList& PendingImageList::Get() {
  static PendingImageList list;
  return list;
}

void PendingImageList::Clear() {
  fFiles.clear();
  fKinds = 0;
}

uint32_t PendingImageList::KindOf(const std::string& path) {
  switch (ImageTypeOfPath(path)) {
    case kImageTypeDNG: return kDNG;
    case kImageTypeJPEG: return kJPEG;
    case kImageTypeTIFF: return kTIFF;
    default: return 0;
  }
}

void PendingImageList::Add(const std::string& path) {
  const uint32_t kind = KindOf(path);
  if (kind == 0) return;
  const int32_t type = CurrentProjectImageType();
  // Without one of the three types set, the file's own kind is the wanted one, so it passes.
  const uint32_t wanted = type == kImageTypeDNG    ? kDNG
                          : type == kImageTypeJPEG ? kJPEG
                          : type == kImageTypeTIFF ? kTIFF
                                                   : kind;
  if (kind != wanted) return;
  fFiles.push_back(path);
  fKinds |= kind;
}

// DNG and TIFF together give 2 | 8 = 10, which has two bits set, so the answer is true.
bool PendingImageList::HasSeveralKinds() const { return std::popcount(fKinds & (kDNG | kJPEG | kTIFF)) > 1; }

void PendingImageList::KeepKind(uint32_t kind) {
  fKinds = kind;
  std::erase_if(fFiles, [kind](const std::string& path) { return KindOf(path) != kind; });
}

}  // namespace kst
