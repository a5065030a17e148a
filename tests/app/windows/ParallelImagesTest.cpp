#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/windows/ParallelImages.h"

namespace {

TEST(ParallelImagesTest, BoundFollowsTheLargestImageSeen) {
  struct Case {
    uint64_t budget;
    int width, height;
    size_t bound;
  };
  const Case cases[] = {
      {480u << 20, 6000, 4000, 5},  // 98 MB an image
      {400u << 20, 6000, 4000, 4},  // 4.08 of them
      {100u << 20, 6000, 4000, 1},  // never below one
      {50u << 20, 6000, 4000, 2},   // one it cannot hold is refused unread: the smaller counts
      {480u << 20, 1500, 1000, 81},
  };
  for (const Case& c : cases) {
    kst::ImageBudget budget(c.budget);
    EXPECT_EQ(budget.Bound(), 0u);  // one at a time until a size is known
    budget.Sized(c.width, c.height);
    budget.Sized(c.width / 2, c.height / 2);  // a smaller one changes nothing
    EXPECT_EQ(budget.Bound(), c.bound) << c.width;
  }
  EXPECT_EQ(kst::ImageBudget(0).Bound(), SIZE_MAX);
}

// Whether an image may be read at all: its read's peak at its rate (never
// below the search's) against the whole budget.
TEST(ParallelImagesTest, AdmitsOnlyImagesWhoseReadFitsTheBudget) {
  struct Case {
    uint64_t budget;
    int width, height;
    double rate;
    bool admitted;
  };
  const Case cases[] = {
      {400u << 20, 6000, 4000, 4, true},     // 98 MB at the search's rate
      {400u << 20, 6000, 4000, 16, true},    // 384 MB: a DNG's decode
      {400u << 20, 6000, 4000, 0, true},     // unknown: the dearest decode
      {100u << 20, 6000, 4000, 9, false},    // 216 MB
      {400u << 20, 20000, 20000, 4, false},  // 1.6 GB
      {400u << 20, 65535, 65535, 4, false},  // a JPEG frame's largest
      {0, 65535, 65535, 16, true},           // no bound
  };
  for (const Case& c : cases)
    EXPECT_EQ(kst::ImageBudget(c.budget).Admits(c.width, c.height, c.rate), c.admitted)
        << c.budget << " " << c.width << " " << c.rate;
}

TEST(ParallelImagesTest, ThreadsBeyondTheBoundWait) {
  // Four 98 MB images fit in 400 MB; eight threads share 40 images.
  kst::ImageBudget budget(400u << 20);
  std::atomic<int> held{0}, most{0};
  kst::ForEachImage(40, 8, [&](size_t) {
    kst::ImageBudget::Hold hold(budget, kst::ImageBudget::kBytesPerPixel);
    const int now = ++held;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    hold.Read(6000, 4000);
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --held;
  });
  EXPECT_LE(most.load(), 4);
  EXPECT_GE(most.load(), 2);
}

TEST(ParallelImagesTest, AReadCountsItsDecodeBuffersUntilTheImageIsRead) {
  // 24-megapixel images searched at 4.1 bytes a pixel (98 MB) under 400 MB.
  constexpr uint64_t kBudget = 400'000'000;
  struct Case {
    double rate;  // of the read, bytes a pixel
    int most;     // images in flight at most
  };
  const Case cases[] = {
      {9, 2},  // a 216 MB decode beside one search
      {3, 4},  // a cache file's read costs no more than the search
      {0, 1},  // unknown: the dearest decode (384 MB) goes alone
  };
  for (const Case& c : cases) {
    kst::ImageBudget budget(kBudget);
    budget.Sized(6000, 4000);
    std::mutex lock;
    uint64_t bytes = 0, peak = 0;
    int images = 0, most = 0;
    const auto add = [&](int64_t delta, int image) {
      std::lock_guard<std::mutex> guard(lock);
      bytes = uint64_t(int64_t(bytes) + delta);
      peak = std::max(peak, bytes);
      images += image;
      most = std::max(most, images);
    };
    kst::ForEachImage(24, 12, [&](size_t) {
      kst::ImageBudget::Hold hold(budget, c.rate);
      const uint64_t read = budget.ReadShare(c.rate), work = budget.WorkShare();
      add(int64_t(read), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Counted as the search's before the budget hears of it.
      add(int64_t(work) - int64_t(read), 0);
      hold.Read(6000, 4000);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      add(-int64_t(work), -1);
    });
    EXPECT_LE(peak, kBudget) << c.rate;
    EXPECT_LE(most, c.most) << c.rate;
    if (c.most > 1) {
      EXPECT_GE(most, 2) << c.rate;
    }
  }
  // Before any size is known a read holds the whole budget.
  EXPECT_EQ(kst::ImageBudget(kBudget).ReadShare(9), kBudget);
}

// By default one thread per processor the caller may run on: a run pinned
// to fewer processors than the machine has starts no more threads than it
// has; a count given or the image count still decides.
TEST(ParallelImagesTest, DefaultThreadsFollowTheProcessorsTheCallerMayRunOn) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) cpus.push_back(cpu);
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(kst::ImageThreadCount(0, 1000), int(cpus.size()));
  for (size_t pinned = 1; pinned <= std::min<size_t>(2, cpus.size()); ++pinned) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t k = 0; k < pinned; ++k) CPU_SET(cpus[k], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(kst::ImageThreadCount(0, 13), int(pinned));
    EXPECT_EQ(kst::ImageThreadCount(0, 1), 1);
    EXPECT_EQ(kst::ImageThreadCount(5, 13), 5);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(ParallelImagesTest, TheCallerOutOfWorkIsCalledWhileOthersWorkAndItsThrowStopsThem) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> calls{0};
  std::atomic<bool> elsewhere{false}, helping{false};
  // The caller ends its index once the other thread has the other one,
  // which lasts until the caller has been called twice (bounded: a fault
  // fails, never hangs).
  const auto helperWaits = [&](size_t) {
    const bool mine = std::this_thread::get_id() == caller;
    if (!mine) helping = true;
    for (int i = 0; i < 2000 && (mine ? !helping.load() : calls < 2); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  kst::ForEachImage(2, 2, helperWaits, [&] {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    ++calls;
  });
  EXPECT_GE(calls.load(), 2);
  EXPECT_FALSE(elsewhere);
  // A throw from the caller's call (a stopped run) comes back once all end.
  calls = 0;
  helping = false;
  EXPECT_THROW(kst::ForEachImage(2, 2, helperWaits,
                                 [&] {
                                   ++calls;
                                   throw std::runtime_error("stopped");
                                 }),
               std::runtime_error);
}

TEST(ParallelImagesTest, SideThreadsRunEveryTaskAndGiveItsOutcome) {
  for (int threads : {0, 1, 3}) {  // none made: each task runs when its outcome is asked for
    std::atomic<int> ran{0};
    std::vector<std::future<int32_t>> outcomes;
    {
      kst::SideThreads side(threads);
      for (int k = 0; k < 20; ++k)
        outcomes.push_back(side.Run([&ran, k] {
          ++ran;
          return int32_t(k);
        }));
      for (int k = 0; k < 10; ++k) EXPECT_EQ(outcomes[size_t(k)].get(), k) << threads;
    }
    // The rest ran before the threads went, whether or not anyone asked.
    if (threads > 0) {
      EXPECT_EQ(ran.load(), 20) << threads;
    }
    for (int k = 10; k < 20; ++k) EXPECT_EQ(outcomes[size_t(k)].get(), k) << threads;
    EXPECT_EQ(ran.load(), 20) << threads;
  }
}

TEST(ParallelImagesTest, IdleThreadsRunTheTasksOfferedUntilTheWorkEnds) {
  kst::IdleHelp help(2);
  const std::thread::id offering = std::this_thread::get_id();
  std::atomic<int> ran{0}, waited{0};
  std::atomic<bool> here{false};
  std::vector<std::thread> servers;
  for (int t = 0; t < 2; ++t) servers.emplace_back([&] { help.Serve([&] { ++waited; }); });
  for (int k = 0; k < 10; ++k)
    help.Offer([&] {
      if (std::this_thread::get_id() == offering) here = true;
      ++ran;
    });
  // Bounded waits: a fault fails, never hangs.
  for (int i = 0; i < 2000 && (ran < 10 || waited < 2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(here);
  // With nothing to run they wait, called now and then, until both pieces
  // of work have ended; a task offered then is left unrun.
  EXPECT_GE(waited.load(), 2);
  help.Ended();
  help.Ended();
  for (std::thread& t : servers) t.join();
  help.Offer([&] { ++ran; });
  help.Serve();
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
