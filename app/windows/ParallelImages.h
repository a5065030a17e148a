#pragma once

// Work over a group's images on several threads. Each index runs exactly
// once, on any thread and in any order; callers keep results per index and
// combine them in index order afterwards, so that what they compute does
// not depend on the thread count.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kst {

// Threads for `threads` (0: one per hardware thread), never more than
// `count` and never fewer than 1.
int ImageThreadCount(int threads, size_t count);

// Runs work(i) for i in [0, count) on ImageThreadCount(threads, count)
// threads, the calling thread among them. The first exception thrown is
// rethrown here once every thread has stopped.
void ForEachImage(size_t count, int threads, const std::function<void(size_t)>& work);

// Bounds the full-size images held at once to a memory budget. A decoded
// 24-megapixel image with the grid search's grey plane takes about 100 MB,
// so a thread per core would hold more than the group's whole result; the
// threads beyond the bound wait. Until an image's size is known only one
// image is held; the largest size seen sets the bound from then on.
class ImageBudget {
 public:
  // Bytes one image takes per pixel while it is worked on: the decoded
  // blue-green-red pixels and the grey plane the grid search makes.
  static constexpr double kBytesPerPixel = 4;

  // budget: bytes for images held at once (0: no bound).
  explicit ImageBudget(uint64_t budget) : fBudget(budget) {}

  // Waits until one more image may be held.
  void Acquire();
  void Release();
  // An image of this size is (or will be) held.
  void Sized(int width, int height);
  // Images that may be held at once (0 while no size is known).
  size_t Bound() const;

  // Holds one image's place for a scope.
  class Hold {
   public:
    explicit Hold(ImageBudget& budget) : fBudget(budget) { fBudget.Acquire(); }
    ~Hold() { fBudget.Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ImageBudget& fBudget;
  };

 private:
  size_t BoundLocked() const;

  const uint64_t fBudget;
  mutable std::mutex fLock;
  std::condition_variable fChanged;
  double fLargest = 0;  // bytes of the largest image seen
  size_t fHeld = 0;
};

}  // namespace kst
