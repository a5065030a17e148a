/*
 * Work reads one image at thumbnail size and keeps it in the task; Finish then hands it to the
 * target or reports a failure, so it must run after Work.
 */
#include "app/windows/ThumbnailReadTask.h"

#include <sys/stat.h>

#include "app/windows/ImageReadTask.h"
#include "raw/input/wz_negative.h"

namespace kst {

ThumbnailReadTask::ThumbnailReadTask(const Tarvo::CString& path, ThumbnailReadTarget* target,
                                     dng_memory_allocator* allocator)
    : BackgroundTask(allocator, 0), fPath(path), fTarget(target) {}

ThumbnailReadTask::~ThumbnailReadTask() = default;

void ThumbnailReadTask::Work() {
  const std::string path = fPath.ToUTF8String();
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  fNegative = ReadImageFile(Allocator(), Sniffer(), path, kPreferredSize, true, kThumbnailReadStreamBuffer);
}

void ThumbnailReadTask::Finish() {
  if (!fTarget) return;
  // A path skipped by Work sets no error and shows only as a null image, so both tests are needed.
  if (fNegative && GetError() == 0)
    fTarget->OnReadDone(std::move(fNegative), fPath);
  else
    fTarget->OnReadFailed(fPath);
}

}  // namespace kst
