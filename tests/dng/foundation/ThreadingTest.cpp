/*
 * Checks the recursive mutex, the condition variable, the thread functions and the priority
 * scopes. The mutexes a thread holds form a chain whose latest entry Innermost reports, and the
 * tests use it to see that locks are taken and given back in order. The 50 ms sleeps give a second
 * thread time to get through where it should be held back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DngTestSupport.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_mutex.h"

namespace {

using namespace std::chrono_literals;

TEST(DngMutex, RecursiveLockHoldsOthersOutUntilLastUnlock) {
  dng_mutex m("m");
  m.Lock();
  m.Lock();
  // Atomic because the main thread reads it while the other thread may be writing.
  std::atomic<bool> got{false};
  std::thread other([&] {
    m.Lock();
    got = true;
    m.Unlock();
  });
  // Lowers the count from 2 to 1, so the other thread must stay blocked.
  m.Unlock();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(got);
  m.Unlock();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(dng_mutex::Innermost(), nullptr);
}

TEST(DngMutex, InnermostChainAndRelockFurtherOutIsAProgramError) {
  dng_mutex a("a", 10), b("b", 20);
  a.Lock();
  b.Lock();
  EXPECT_EQ(dng_mutex::Innermost(), &b);
  // Re-locking a mutex held further out would wait for this very thread.
  EXPECT_EQ(DngErrorOf([&] { a.Lock(); }), dng_error_program);
  // The refused lock left the chain as it was, so b can still be unlocked normally.
  EXPECT_EQ(dng_mutex::Innermost(), &b);
  b.Unlock();
  EXPECT_EQ(dng_mutex::Innermost(), &a);
  a.Lock();  // innermost again: only counts
  a.Unlock();
  a.Unlock();
  EXPECT_EQ(dng_mutex::Innermost(), nullptr);
  {
    dng_scoped_mutex_lock lock(&a);
    // Declared second, so it is destroyed first: it locks the mutex again before the outer lock
    // releases it.
    dng_scoped_mutex_unlock unlock(&a);
    EXPECT_EQ(dng_mutex::Innermost(), nullptr);
  }
  EXPECT_EQ(dng_mutex::Innermost(), nullptr);
  dng_scoped_mutex_lock none(static_cast<dng_mutex*>(nullptr));
}

TEST(DngCondition, TimeoutsSignalsAndBroadcast) {
  dng_mutex m("cond");
  dng_condition_variable cv;
  cv.Broadcast();  // no waiters: nothing to wake
  m.Lock();
  EXPECT_FALSE(cv.Wait(m, 0.0));
  EXPECT_FALSE(cv.Wait(m, 0.02));
  // A wait that times out takes the mutex again before it returns, so the caller must still unlock
  // it.
  EXPECT_EQ(dng_mutex::Innermost(), &m);
  m.Unlock();

  std::atomic<int> woken{0};
  bool ready[3] = {false, false, false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value since the loop goes on changing it; the other variables
    // outlive the threads, which are joined below.
    waiters.emplace_back([&, i] {
      dng_scoped_mutex_lock lock(&m);
      // Set while m is held, and Wait is what releases m. Once the main thread sees the flag under
      // the same mutex, this waiter is already waiting and cannot miss the signal.
      ready[i] = true;
      if (cv.Wait(m, 10.0)) ++woken;
      EXPECT_EQ(dng_mutex::Innermost(), &m);
    });
  }
  for (;;) {
    dng_scoped_mutex_lock lock(&m);
    if (ready[0] && ready[1] && ready[2]) break;
  }
  {
    dng_scoped_mutex_lock lock(&m);
    // Meant for one waiter. The loop after it holds the broadcast back until that one has counted
    // itself.
    cv.Signal();
  }
  while (woken < 1) std::this_thread::sleep_for(1ms);
  {
    dng_scoped_mutex_lock lock(&m);
    cv.Broadcast();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 3);
}

TEST(DngThread, CreateJoinAndStackSize) {
  dng_thread_attr* attr = nullptr;
  ASSERT_EQ(dng_thread_attr_create(&attr), 0);
  EXPECT_EQ(dng_thread_attr_set_stack_size(attr, 1 << 20), 0);
  EXPECT_EQ(dng_thread_attr_set_stack_size(nullptr, 1), -1);
  static int value = 42;
  dng_thread_id id = 0;
  // The thread function returns its argument, so finding the address of value after the join shows
  // that the pointer came through in both directions.
  ASSERT_EQ(dng_thread_create(
                &id, attr, [](void* arg) -> void* { return arg; }, &value),
            0);
  void* result = nullptr;
  EXPECT_EQ(dng_thread_join(id, &result), 0);
  EXPECT_EQ(result, &value);
  EXPECT_EQ(dng_thread_attr_destroy(attr), 0);
  EXPECT_EQ(dng_thread_attr_destroy(nullptr), -1);
}

class counting_sniffer : public dng_abort_sniffer {
 public:
  void Sniff() override { ++polls; }
  std::atomic<int> polls{0};
};

TEST(DngPriority, LowerWorkStallsWhileAHigherScopeLives) {
  dng_priority_manager& manager = dng_priority_manager::Get();
  EXPECT_EQ(manager.HighestActive(), 0u);
  // No scope is active, so this returns at once.
  manager.WaitForPriority(2);
  std::atomic<bool> passed{false};
  std::thread low;
  {
    dng_priority_scope scope(1);
    EXPECT_EQ(manager.HighestActive(), 1u);
    low = std::thread([&] {
      dng_priority_manager::Get().WaitForPriority(0);
      passed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(passed);

    // The scope's own thread polling a priority-0 sniffer runs at the
    // scope's priority instead of waiting for itself.
    counting_sniffer sniffer;
    sniffer.SetPriority(0);
    dng_sniff_for_abort(&sniffer);
    EXPECT_EQ(sniffer.polls, 1);
  }
  // Joining inside the scope would never end: the thread waits for the scope to close, and the
  // scope would be waiting for the thread.
  low.join();
  EXPECT_TRUE(passed);
  EXPECT_EQ(manager.HighestActive(), 0u);
  dng_sniff_for_abort(nullptr);
}

}  // namespace
