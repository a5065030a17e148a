// A piece of work handed to a spare thread that its giver may still do
// itself: whoever claims it first does it, and the other waits for it or
// leaves it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class spare_task {
 public:
  // True for the first caller only, who then does the work and finishes.
  bool claim() {
    int queued = kQueued;
    return state_.compare_exchange_strong(queued, kClaimed);
  }
  void finish() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      state_ = kDone;
    }
    done_.notify_all();
  }
  bool done() const { return state_.load() == kDone; }
  // Until the one who claimed it has finished.
  void wait() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return state_.load() == kDone; });
  }

 private:
  static constexpr int kQueued = 0, kClaimed = 1, kDone = 2;
  std::atomic<int> state_{kQueued};
  std::mutex lock_;
  std::condition_variable done_;
};
