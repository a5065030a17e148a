#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "dng/foundation/dng_area_task.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_message_queue.h"
#include "raw/pipe/wz_thread.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace {

TEST(Host, OwnsADefaultSnifferOnlyWhenGivenNone) {
  wz_host bare;
  auto* own = dynamic_cast<wz_default_sniffer*>(bare.Sniffer());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->OwnerThread(), std::this_thread::get_id());
  wz_default_sniffer given;
  wz_host host(nullptr, &given);
  EXPECT_EQ(host.Sniffer(), &given);
  EXPECT_EQ(host.Rendezvous(), nullptr);
  EXPECT_TRUE(host.IsTransientError(100003));
  EXPECT_TRUE(host.IsTransientError(100005));
  EXPECT_FALSE(host.IsTransientError(100000));
}

TEST(Host, AreaTasksRunOnTheEnginesWorkers) {
  raw_pipe_test::ThreadLimit limit(3);
  struct Task : dng_area_task {
    std::mutex lock;
    std::set<std::thread::id> threads;
    void Process(uint32, const dng_int_rect&, dng_abort_sniffer*) override {
      std::lock_guard<std::mutex> guard(lock);
      threads.insert(std::this_thread::get_id());
    }
  } task;
  wz_host host;
  wz_message_queue queue;
  host.SetRendezvous(&queue);
  EXPECT_EQ(host.AreaTaskThreadCount(), 3u);
  host.PerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000));
  EXPECT_EQ(task.threads.size(), 3u);
  EXPECT_EQ(task.threads.count(std::this_thread::get_id()), 0u);
}

}  // namespace
