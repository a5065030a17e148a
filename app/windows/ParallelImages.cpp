#include "app/windows/ParallelImages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kst {

int ImageThreadCount(int threads, size_t count) {
  size_t n = threads > 0 ? size_t(threads) : size_t(std::max(1u, std::thread::hardware_concurrency()));
  n = std::min(n, count);
  return int(std::max<size_t>(n, 1));
}

void ForEachImage(size_t count, int threads, const std::function<void(size_t)>& work) {
  const int n = ImageThreadCount(threads, count);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto loop = [&] {
    for (size_t i; !stop.load() && (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(failureLock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < n; ++t) helpers.emplace_back(loop);
  loop();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kst

namespace kst {

size_t ImageBudget::BoundLocked() const {
  if (fBudget == 0) return SIZE_MAX;
  if (fLargest <= 0) return 0;
  return std::max<size_t>(1, size_t(double(fBudget) / fLargest));
}

size_t ImageBudget::Bound() const {
  std::lock_guard<std::mutex> guard(fLock);
  return BoundLocked();
}

void ImageBudget::Acquire() {
  std::unique_lock<std::mutex> guard(fLock);
  // One image at a time until a size is known.
  fChanged.wait(guard, [&] { return fHeld < std::max<size_t>(BoundLocked(), 1); });
  ++fHeld;
}

void ImageBudget::Release() {
  {
    std::lock_guard<std::mutex> guard(fLock);
    --fHeld;
  }
  fChanged.notify_all();
}

void ImageBudget::Sized(int width, int height) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    fLargest = std::max(fLargest, double(width) * double(height) * kBytesPerPixel);
  }
  fChanged.notify_all();
}

}  // namespace kst
