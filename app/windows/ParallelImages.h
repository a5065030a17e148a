#pragma once

// Work over a group's images on several threads. Each index runs exactly
// once, on any thread and in any order; callers keep results per index and
// combine them in index order afterwards, so that what they compute does
// not depend on the thread count.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kst {

// Threads for `threads` (0: one per processor the calling thread may run
// on, so that a pinned run or a container's CPU set starts no more than it
// has), never more than `count` and never fewer than 1.
int ImageThreadCount(int threads, size_t count);

// Runs work(i) for i in [0, count) on ImageThreadCount(threads, count)
// threads, the calling thread among them. The first exception thrown is
// rethrown here once every thread has stopped. `waiting` (may be empty) is
// called on the calling thread every 0.1 s once it has no index left and
// others still work, so that it can tell how far they are.
void ForEachImage(size_t count, int threads, const std::function<void(size_t)>& work,
                  const std::function<void()>& waiting = {});

// Threads for side tasks of the work on images (a read's cache file written
// beside the search of its image), made once for a group rather than one
// per task: threads that come and go while the reads trim the C runtime's
// heaps are what that runtime copes with least. Tasks run in the order
// given; the destructor runs those still queued and joins the threads.
class SideThreads {
 public:
  explicit SideThreads(int threads);
  ~SideThreads();
  SideThreads(const SideThreads&) = delete;
  SideThreads& operator=(const SideThreads&) = delete;
  // The task's outcome; run on the caller's thread when it asks for the
  // outcome if no thread could be made.
  std::future<int32_t> Run(std::function<int32_t()> task);

 private:
  std::mutex fLock;
  std::condition_variable fQueued;
  std::deque<std::packaged_task<int32_t()>> fTasks;
  bool fStop = false;
  std::vector<std::thread> fThreads;
};

// Tasks that the work on a group's images hands to the threads that have
// no image left, so that the last images' work ends sooner. A task offered
// may run on such a thread at any time, or never: its giver does what is
// not started itself.
class IdleHelp {
 public:
  // `working`: the pieces of work that may offer tasks.
  explicit IdleHelp(size_t working) : fWorking(working) {}
  IdleHelp(const IdleHelp&) = delete;
  IdleHelp& operator=(const IdleHelp&) = delete;
  void Offer(std::function<void()> task);
  // A piece of work has ended: it offers no more.
  void Ended();
  // Runs the tasks offered until every piece of work has ended, those left
  // then unrun; `waiting` (may be empty) is called about every 0.1 s.
  void Serve(const std::function<void()>& waiting = {});

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
  std::deque<std::function<void()>> fTasks;
  size_t fWorking;
};

// Bytes per pixel an image's read takes at its peak (the decoder's buffers
// beside the decoded pixels) for image i; 0 when the loader cannot tell.
using ImageLoadRate = std::function<double(size_t index)>;

// Bounds the memory of the full-size images in work at once. A thread holds
// its image's share from before the read to the end of the work on it: while
// reading, what the read takes at its peak, which is several times the
// decoded pixels; then only what the pixels and the grid search's planes
// take. A thread waits until its share fits beside those held; one always
// enters, its share never more than the whole budget: an image whose read
// would pass the budget is refused by its reader from its header, before
// it is read (see Admits). Shares are counted on the largest image size
// seen of those admitted (the file headers tell it before the first read);
// until one is known a read holds the whole budget.
class ImageBudget {
 public:
  // Bytes one image takes per pixel while it is worked on: the decoded
  // blue-green-red pixels and the planes the grid search makes (measured
  // at 4.05 on a 24-megapixel JPEG read and searched alone, the read's
  // buffers included).
  static constexpr double kBytesPerPixel = 4.1;
  // Bytes per pixel of a read whose loader cannot tell: the dearest
  // decode (a raw file's stages beside the converted image).
  static constexpr double kLoadBytesPerPixel = 16;

  // budget: bytes for images held at once (0: no bound).
  explicit ImageBudget(uint64_t budget) : fBudget(budget) {}

  // Waits until `bytes` more may be held.
  void Acquire(uint64_t bytes);
  // Waits until a read's share at `bytesPerPixel` (see ReadShare), counted
  // on the largest size known when it enters, may be held; returns it.
  uint64_t AcquireRead(double bytesPerPixel);
  void Release(uint64_t bytes);
  // Of `bytes` held, `to` stay held.
  void Shrink(uint64_t bytes, uint64_t to);
  // An image of this size is (or will be) held; one the budget does not
  // admit is not counted.
  void Sized(int width, int height);
  // Whether an image of this size, read at `bytesPerPixel` (see ReadShare),
  // fits the budget at all.
  bool Admits(int width, int height, double bytesPerPixel) const;
  // Images that may be worked on at once once read (0 while no size is
  // known).
  size_t Bound() const;
  // The share of a read at `bytesPerPixel` (0: kLoadBytesPerPixel), and of
  // the work on an image, on the largest size seen.
  uint64_t ReadShare(double bytesPerPixel) const;
  uint64_t WorkShare() const;

  // Holds one image's share for a scope: the read's until Read is called,
  // then the work's.
  class Hold {
   public:
    explicit Hold(ImageBudget& budget, double readBytesPerPixel = 0)
        : fBudget(budget), fBytes(budget.AcquireRead(readBytesPerPixel)) {}
    ~Hold() { fBudget.Release(fBytes); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // The image is read and of this size: the read's buffers are gone.
    void Read(int width, int height);

   private:
    ImageBudget& fBudget;
    uint64_t fBytes;
  };

 private:
  void Count(int width, int height);
  size_t BoundLocked() const;
  uint64_t ShareLocked(double bytesPerPixel) const;
  static double ReadRate(double bytesPerPixel);

  const uint64_t fBudget;
  mutable std::mutex fLock;
  std::condition_variable fChanged;
  double fLargest = 0;  // pixels of the largest image seen
  uint64_t fHeldBytes = 0;
  size_t fHeld = 0;
};

}  // namespace kst
