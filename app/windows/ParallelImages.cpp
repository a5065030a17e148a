/*
 * Spreads work on images over threads and limits how much memory that work holds. ForEachImage
 * hands out indices from one atomic counter, SideThreads and IdleHelp pass tasks through locked
 * queues, and ImageBudget makes threads wait until their share of bytes fits. A Hold books a
 * read's share, lowers it once the pixels are there and gives back the rest when it goes out of
 * scope.
 */
#include "app/windows/ParallelImages.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <system_error>
#include <mutex>
#include <thread>
#include <vector>

#include "raw/pipe/wz_thread.h"

namespace kst {

// For 8 threads and 3 images this gives 3; for no images it gives 1, the caller, whose loop then
// ends at once.
int ImageThreadCount(int threads, size_t count) {
  size_t n = threads > 0 ? size_t(threads) : size_t(wz_available_processors());
  n = std::min(n, count);
  return int(std::max<size_t>(n, 1));
}

void ForEachImage(size_t count, int threads, const std::function<void(size_t)>& work,
                  const std::function<void()>& waiting) {
  const int n = ImageThreadCount(threads, count);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  // Must be called from a catch block, since it takes the current exception. Only the first is
  // kept; work already running on other threads finishes, but no new index starts.
  const auto fail = [&] {
    std::lock_guard<std::mutex> guard(failureLock);
    if (!failure) failure = std::current_exception();
    stop = true;
  };
  auto loop = [&] {
    // fetch_add gives an index to one thread only. The counter may run past count, once per thread
    // at most, which just ends that thread's loop.
    for (size_t i; !stop.load() && (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        fail();
      }
    }
  };
  std::mutex endLock;
  std::condition_variable ended;
  int running = n - 1;
  std::vector<std::thread> helpers;
  for (int t = 1; t < n; ++t)
    helpers.emplace_back([&] {
      loop();
      // The count drops under the lock the caller waits with, so the change cannot fall between
      // the caller's check and its sleep.
      std::lock_guard<std::mutex> guard(endLock);
      --running;
      ended.notify_one();
    });
  loop();
  if (waiting) {
    std::unique_lock<std::mutex> guard(endLock);
    while (!ended.wait_for(guard, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      // Unlocked during the callback so that helpers can count themselves out. An exception from
      // the callback is recorded like one from the work, and the loop still goes on until the
      // helpers end.
      guard.unlock();
      try {
        waiting();
      } catch (...) {
        fail();
      }
      guard.lock();
    }
  }
  // Helpers use this function's locals by reference, so they must be joined before it returns or
  // throws; after that, failure can be read without its lock.
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

SideThreads::SideThreads(int threads) {
  try {
    for (int t = 0; t < threads; ++t)
      fThreads.emplace_back([this] {
        for (;;) {
          std::packaged_task<int32_t()> task;
          {
            std::unique_lock<std::mutex> guard(fLock);
            fQueued.wait(guard, [this] { return fStop || !fTasks.empty(); });
            // Leaving only on an empty queue means that a stop still lets the queued tasks run.
            if (fTasks.empty()) return;
            task = std::move(fTasks.front());
            fTasks.pop_front();
          }
          // Run outside the lock so that other threads can take tasks; a packaged_task puts an
          // exception into its future, so it does not end the thread.
          task();
        }
      });
  } catch (const std::system_error&) {
    // Fewer threads, or none: Run falls back to the caller's.
  }
}

SideThreads::~SideThreads() {
  {
    std::lock_guard<std::mutex> guard(fLock);
    fStop = true;
  }
  fQueued.notify_all();
  for (std::thread& t : fThreads) t.join();
}

std::future<int32_t> SideThreads::Run(std::function<int32_t()> task) {
  if (fThreads.empty()) return std::async(std::launch::deferred, std::move(task));
  std::packaged_task<int32_t()> work(std::move(task));
  std::future<int32_t> done = work.get_future();
  {
    std::lock_guard<std::mutex> guard(fLock);
    fTasks.push_back(std::move(work));
  }
  fQueued.notify_one();
  return done;
}

void IdleHelp::Offer(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    fTasks.push_back(std::move(task));
  }
  fChanged.notify_one();
}

void IdleHelp::Ended() {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(fLock);
    // True only for the step from 1 to 0; a surplus call leaves the unsigned count at 0. All
    // serving threads are then woken, since each has to leave.
    last = fWorking > 0 && --fWorking == 0;
  }
  if (last) fChanged.notify_all();
}

void IdleHelp::Serve(const std::function<void()>& waiting) {
  constexpr auto kTell = std::chrono::milliseconds(100);
  auto told = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(fLock);
  while (fWorking > 0) {
    if (fTasks.empty()) fChanged.wait_until(guard, told + kTell, [this] { return fWorking == 0 || !fTasks.empty(); });
    // The wait also ends when the last work has ended, and tasks still queued then are left alone.
    if (!fTasks.empty() && fWorking > 0) {
      std::function<void()> task = std::move(fTasks.front());
      fTasks.pop_front();
      guard.unlock();
      task();
      guard.lock();
    }
    if (waiting && std::chrono::steady_clock::now() >= told + kTell) {
      guard.unlock();
      waiting();
      told = std::chrono::steady_clock::now();
      guard.lock();
    }
  }
}

}  // namespace kst

namespace kst {

// Caller holds fLock. With a budget of 1,000,000,000 bytes and 24,000,000 pixels, an image takes
// 98,400,000 bytes, so 10 fit. An image too large for the budget still counts as 1.
size_t ImageBudget::BoundLocked() const {
  if (fBudget == 0) return SIZE_MAX;
  if (fLargest <= 0) return 0;
  return std::max<size_t>(1, size_t(double(fBudget) / (fLargest * kBytesPerPixel)));
}

size_t ImageBudget::Bound() const {
  std::lock_guard<std::mutex> guard(fLock);
  return BoundLocked();
}

// Caller holds fLock. At 16 bytes per pixel, 24,000,000 pixels make 384,000,000 bytes; the cap at
// the budget keeps a share from being one that could never fit.
uint64_t ImageBudget::ShareLocked(double bytesPerPixel) const {
  if (fBudget == 0) return 0;
  if (fLargest <= 0) return fBudget;
  return std::min(fBudget, uint64_t(std::ceil(fLargest * bytesPerPixel)));
}

// A rate below the work's is raised to it, for example 3 to 4.1, so that a read's share covers the
// work that follows.
double ImageBudget::ReadRate(double bytesPerPixel) {
  return bytesPerPixel > 0 ? std::max(bytesPerPixel, kBytesPerPixel) : kLoadBytesPerPixel;
}

uint64_t ImageBudget::ReadShare(double bytesPerPixel) const {
  std::lock_guard<std::mutex> guard(fLock);
  return ShareLocked(ReadRate(bytesPerPixel));
}

uint64_t ImageBudget::AcquireRead(double bytesPerPixel) {
  const double rate = ReadRate(bytesPerPixel);
  std::unique_lock<std::mutex> guard(fLock);
  // A size learnt while waiting lowers the share from the whole budget.
  uint64_t bytes = 0;
  // The share is worked out and booked under the same lock. With 384,000,000 per read and a budget
  // of 1,000,000,000, two enter and a third waits. The fHeld test lets one in when nothing is
  // held, so waiting cannot last for ever on an idle budget. Without a budget the share is 0 and
  // fits at once.
  fChanged.wait(guard, [&] {
    bytes = ShareLocked(rate);
    return fHeld == 0 || fHeldBytes + bytes <= fBudget;
  });
  ++fHeld;
  fHeldBytes += bytes;
  return bytes;
}

uint64_t ImageBudget::WorkShare() const {
  std::lock_guard<std::mutex> guard(fLock);
  return ShareLocked(kBytesPerPixel);
}

void ImageBudget::Acquire(uint64_t bytes) {
  std::unique_lock<std::mutex> guard(fLock);
  fChanged.wait(guard, [&] { return fHeld == 0 || fHeldBytes + bytes <= fBudget; });
  ++fHeld;
  fHeldBytes += bytes;
}

void ImageBudget::Release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    --fHeld;
    // Bounded by what is held, as the unsigned total would otherwise wrap. The caller must pass
    // the amount it still holds, not a newly computed share.
    fHeldBytes -= std::min(bytes, fHeldBytes);
  }
  fChanged.notify_all();
}

// Lowers the bytes only; the holder still counts in fHeld until Release.
void ImageBudget::Shrink(uint64_t bytes, uint64_t to) {
  if (to >= bytes) return;
  {
    std::lock_guard<std::mutex> guard(fLock);
    fHeldBytes -= std::min(bytes - to, fHeldBytes);
  }
  fChanged.notify_all();
}

bool ImageBudget::Admits(int width, int height, double bytesPerPixel) const {
  return fBudget == 0 || double(width) * double(height) * ReadRate(bytesPerPixel) <= double(fBudget);
}

void ImageBudget::Sized(int width, int height) {
  // The work on an image never takes less than its read at the lowest
  // rate: one the budget cannot hold is never read, and its size would
  // only make every other image's share the whole budget.
  if (fBudget != 0 && double(width) * double(height) * kBytesPerPixel > double(fBudget)) return;
  Count(width, height);
}

void ImageBudget::Count(int width, int height) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    fLargest = std::max(fLargest, double(width) * double(height));
  }
  // The first size known can cut a waiting read's share from the whole budget, so waiters must
  // look again.
  fChanged.notify_all();
}

void ImageBudget::Hold::Read(int width, int height) {
  // An image read is held at its size, whether or not the budget admits it.
  fBudget.Count(width, height);
  // Counted first, so the work's share reflects this image too: 384,000,000 bytes drop to
  // 98,400,000. If a larger image has raised the share to or above what is held, the hold stays as
  // it is. fBytes follows the shrink so that the destructor releases just the remainder.
  const uint64_t work = fBudget.WorkShare();
  if (work >= fBytes) return;
  fBudget.Shrink(fBytes, work);
  fBytes = work;
}

}  // namespace kst
