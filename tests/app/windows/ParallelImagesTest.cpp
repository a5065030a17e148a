#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/windows/ParallelImages.h"

namespace {

TEST(ParallelImagesTest, BoundFollowsTheLargestImageSeen) {
  struct Case {
    uint64_t budget;
    int width, height;
    size_t bound;
  };
  const Case cases[] = {
      {480u << 20, 6000, 4000, 5},  // 96 MB an image
      {400u << 20, 6000, 4000, 4},
      {50u << 20, 6000, 4000, 1},  // never below one
      {480u << 20, 1500, 1000, 83},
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

TEST(ParallelImagesTest, ThreadsBeyondTheBoundWait) {
  // Three 96 MB images fit in 300 MB; eight threads share 40 images.
  kst::ImageBudget budget(300u << 20);
  std::atomic<int> held{0}, most{0};
  kst::ForEachImage(40, 8, [&](size_t) {
    const kst::ImageBudget::Hold hold(budget);
    const int now = ++held;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    budget.Sized(6000, 4000);
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --held;
  });
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2);
}

}  // namespace
