#pragma once

// The preview's reads of an image file on its worker thread: a quick read
// at preview size, and the whole image once the user stays on it. Each
// builds a raw-engine host whose abort sniffer is the task's own, so that
// a cancel stops the engine at its next check.

#include <cstdint>
#include <memory>
#include <string>

#include "app/windows/BackgroundTask.h"

class dng_abort_sniffer;
class dng_memory_allocator;
class wz_negative;

namespace kst {

// Read states of the shown image.
enum ReadState : int32_t {
  kReadStateNone = 0,
  kReadStatePending = 1,
  kReadStateCancelled = 2,  // a task's answer only, never stored
  kReadStateDone = 3,
  kReadStateFailed = 5,
};
// 0 read, user cancel (100003) cancelled, anything else failed.
int32_t ReadStateOfError(int32_t errorCode);

// Where the preview's reads hand their results.
class PreviewReadTarget {
 public:
  virtual ~PreviewReadTarget() = default;
  // On the worker: the read image replaces the shown one.
  virtual void SetImageData(std::shared_ptr<wz_negative> image, const std::string& path) = 0;
  // On the UI thread, for a read that was not cancelled.
  virtual void ReadFinished(int32_t state) = 0;
};

// The stream buffers of the reads.
inline constexpr uint32_t kImageReadStreamBuffer = 65536;
inline constexpr uint32_t kThumbnailReadStreamBuffer = 4096;

// A read image keeps the host it was read with: the negative makes its
// pyramid levels with that host long after the read. The host polls the
// read's sniffer only while the read runs.
//
// Reads `path` straight through the engine's readers with the host set up
// for previews (the longer side near `preferredSize`, 0 the whole image);
// `digest` gives the host the file's content digest now (without, it is read
// when the negative disk cache asks for it). The file must be a
// regular file (200009 missing, 200011 not a file); errors of the readers
// pass on.
std::shared_ptr<wz_negative> ReadImageFile(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer,
                                           const std::string& path, uint32_t preferredSize, bool digest,
                                           uint32_t streamBuffer);
// Reads `path` with the image import's reader of the project's image type
// (the file's own type without a project), whole or at preview size. Bad
// format (100006) when that reader does not take the file.
std::shared_ptr<wz_negative> ReadImageThroughImport(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer,
                                                    const std::string& path, bool full);

class ImageReadTask : public BackgroundTask {
 public:
  ImageReadTask(PreviewReadTarget* target, std::string path, dng_memory_allocator* allocator, bool correctionsRemoved,
                bool full);

  void Work() override;
  void Finish() override;

  const std::string& Path() const { return fPath; }
  bool IsFullRead() const { return fFull; }
  bool CorrectionsRemoved() const { return fCorrectionsRemoved; }

 private:
  PreviewReadTarget* fTarget;
  std::string fPath;
  bool fCorrectionsRemoved;
  bool fFull;
};

// The whole image.
class FullReadTask : public ImageReadTask {
 public:
  FullReadTask(PreviewReadTarget* target, std::string path, dng_memory_allocator* allocator, bool correctionsRemoved)
      : ImageReadTask(target, std::move(path), allocator, correctionsRemoved, true) {}
};

// The image at about 1024 pixels on its longer side.
class PreviewReadTask : public ImageReadTask {
 public:
  static constexpr uint32_t kPreferredSize = 1024;
  PreviewReadTask(PreviewReadTarget* target, std::string path, dng_memory_allocator* allocator, bool correctionsRemoved)
      : ImageReadTask(target, std::move(path), allocator, correctionsRemoved, false) {}
};

}  // namespace kst
