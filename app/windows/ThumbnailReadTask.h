#pragma once

// The thumbnail strip's read of one image on its worker thread: a small
// read (about 160 pixels on the longer side) kept by the task until the UI
// thread hands it to the strip.

#include <memory>

#include "app/windows/BackgroundTask.h"
#include "framework/core/text/CString.h"

class wz_negative;

namespace kst {

// Where a thumbnail read reports, on the UI thread.
class ThumbnailReadTarget {
 public:
  virtual ~ThumbnailReadTarget() = default;
  virtual void OnReadDone(std::shared_ptr<wz_negative> image, const Tarvo::CString& path) = 0;
  virtual void OnReadFailed(const Tarvo::CString& path) = 0;
};

class ThumbnailReadTask : public BackgroundTask {
 public:
  static constexpr uint32 kPreferredSize = 160;

  ThumbnailReadTask(const Tarvo::CString& path, ThumbnailReadTarget* target, dng_memory_allocator* allocator);
  ~ThumbnailReadTask() override;

  // A path that names no regular file ends without an error and without an
  // image: the finish reports it as failed.
  void Work() override;
  void Finish() override;

  const Tarvo::CString& Path() const { return fPath; }

 private:
  Tarvo::CString fPath;
  std::shared_ptr<wz_negative> fNegative;
  ThumbnailReadTarget* fTarget;
};

}  // namespace kst
