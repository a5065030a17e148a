/*
 * Checks the event queue of CProcess: order by priority, posting from several threads, events that
 * throw, events that carry messages, and the choice between events and waiting window messages.
 * Tests post FunctionEvent or CMessageEvent objects, run them with RunNextEvent or Pump, and
 * compare what the events or messengers recorded. Each test creates its process first, on the
 * thread that later runs the events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

using test::FunctionEvent;
using EventQueueTest = test::ProcessTest;

TEST_F(EventQueueTest, RunsByPriorityThenFirstInFirstOut) {
  // Higher priorities run first, and equal ones keep their posting order. In "mixed" F (127) comes
  // first, then B and D (3), C (0), A and E (-1) and last G (-128); the two extremes are the
  // limits of int8_t.
  struct Case {
    const char* name;
    std::vector<std::pair<char, int>> posts;  // label, priority
    std::string order;
  };
  const Case cases[] = {
      {"equal priorities keep posting order", {{'A', 0}, {'B', 0}, {'C', 0}}, "ABC"},
      {"an urgent event overtakes", {{'A', 0}, {'B', 0}, {'C', 0}, {'D', 5}}, "DABC"},
      {"mixed", {{'A', -1}, {'B', 3}, {'C', 0}, {'D', 3}, {'E', -1}, {'F', 127}, {'G', -128}}, "FBDCAEG"},
  };
  for (const Case& c : cases) {
    CProcess process;
    std::string ran;
    // The lambda copies the label through an init-capture, since C++17 does not allow capturing a
    // structured binding directly.
    for (auto [label, priority] : c.posts)
      process.PostEvent(new FunctionEvent([&ran, label = label] { ran += label; }, static_cast<std::int8_t>(priority)));
    while (process.GetTopEvent()) process.RunNextEvent();
    EXPECT_EQ(ran, c.order) << c.name;
  }
}

TEST_F(EventQueueTest, EmptyQueueAndNullEvent) {
  CProcess process;
  // A null event is ignored and not queued.
  process.PostEvent(nullptr);
  EXPECT_EQ(process.GetTopEvent(), nullptr);
  process.RunNextEvent();  // nothing to do
  EXPECT_EQ(process.GetEventCount(), 0u);
}

// Four threads post at once while the UI thread pumps: every event runs on
// the UI thread exactly once, and within one priority each poster's events
// keep their order. Posted before any runs, the whole set runs by priority.
TEST_F(EventQueueTest, FourPostingThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  // With false, all 1600 events wait in the queue before the first one runs, so priority order can
  // be checked over the whole set. With true, an urgent event may arrive after lower ones have
  // already run.
  for (const bool pumpMeanwhile : {false, true}) {
    CProcess process;
    const DWORD uiThread = GetCurrentThreadId();
    struct Record {
      int thread, sequence, priority;
    };
    // Needs no lock, because only events write to it and they run on the UI thread; that
    // assumption is itself checked through wrongThread.
    std::vector<Record> ran;
    std::atomic<bool> wrongThread{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          // Gives values from -1 to 2, spread differently per thread: thread 1 starts with 0, -1,
          // 2, 1.
          const int priority = (i * 7 + t) % 4 - 1;
          process.PostEvent(new FunctionEvent(
              [&, t, i, priority] {
                if (GetCurrentThreadId() != uiThread) wrongThread = true;
                ran.push_back({t, i, priority});
              },
              static_cast<std::int8_t>(priority)));
        }
        // Counted only after the thread's last post, which the pumping loop relies on.
        ++finished;
      });
    }
    // The order of the two conditions matters: once all posters have finished nothing new can
    // arrive, so a queue found empty after that stays empty.
    if (pumpMeanwhile) {
      while (finished.load() < kThreads || process.GetTopEvent()) process.Pump(CProcess::kNeverBlock);
    }
    // Joined before draining, so no event can be posted after Drain or into a destroyed process.
    for (auto& poster : posters) poster.join();
    Drain(process);

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_FALSE(wrongThread.load());
    // Last sequence seen per thread and priority; priorities from -1 to 2 map to columns 0 to 3.
    // Starting at -1 lets sequence 0 pass the strict comparison.
    int last[kThreads][4];
    for (auto& row : last)
      for (int& v : row) v = -1;
    for (std::size_t k = 0; k < ran.size(); ++k) {
      const Record& r = ran[k];
      EXPECT_GT(r.sequence, last[r.thread][r.priority + 1]) << "order lost within one priority";
      last[r.thread][r.priority + 1] = r.sequence;
      if (!pumpMeanwhile && k > 0) {
        EXPECT_LE(r.priority, ran[k - 1].priority);
      }
    }
  }
}

TEST_F(EventQueueTest, ThrowingEventIsDeletedAndErrorPropagates) {
  CProcess process;
  int deleted = 0;
  // The counter shows that the event is deleted exactly once although running it throws. The error
  // reaches the caller, and the empty queue shows that the event will not run again.
  process.PostEvent(new FunctionEvent([] { throw std::runtime_error("boom"); }, 0, &deleted));
  EXPECT_THROW(process.RunNextEvent(), std::runtime_error);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(process.GetTopEvent(), nullptr);
}

class RecordingMessenger : public CMessenger {
 public:
  bool HandleCommand(const CCommandMessage& message) override {
    handled.push_back(message.GetID());
    // Holds the flag of the latest message only.
    queuedCopy = message.IsQueued();
    return true;
  }
  std::vector<CObjID> handled;
  bool queuedCopy = false;
};

TEST_F(EventQueueTest, MessageEventsDeliverQueuedCopies) {
  CProcess process;
  RecordingMessenger target;
  const CObjID id("test/queue/command");
  // A message for a specific target needs one: with null nothing is posted and the result is null.
  EXPECT_EQ(PostMessageEvent(CCommandMessage(id), nullptr, CMessageEvent::kTarget, 0), nullptr);
  EXPECT_EQ(process.GetEventCount(), 0u);
  // The message is a temporary that dies with this statement, so the event has to keep a clone,
  // and the clone is the one marked as queued.
  ASSERT_NE(PostMessageEvent(CCommandMessage(id), &target, CMessageEvent::kTarget, 0), nullptr);
  process.RunNextEvent();
  ASSERT_EQ(target.handled.size(), 1u);
  EXPECT_EQ(target.handled[0], id);
  EXPECT_TRUE(target.queuedCopy);

  // Copies of an event clone the message again.
  CMessageEvent original(CCommandMessage(id), &target, CMessageEvent::kTarget, 0);
  CMessageEvent copy(original);
  ASSERT_NE(copy.GetMessage(), nullptr);
  EXPECT_NE(copy.GetMessage(), original.GetMessage());
  copy = original;
  // The second delivery proves that the assigned event carries a working message and target of its
  // own.
  copy.Run();
  EXPECT_EQ(target.handled.size(), 2u);
}

TEST_F(EventQueueTest, DestroyedMessengerDropsOnlyItsTargetedEvents) {
  CProcess process;
  const CObjID id("test/queue/gone");
  // On the heap so that it can be destroyed while its events are still waiting.
  auto* target = new RecordingMessenger;
  PostMessageEvent(CCommandMessage(target, id), target, CMessageEvent::kTarget, 0);
  PostMessageEvent(CCommandMessage(target, id), target, CMessageEvent::kApplication, 0);
  PostMessageEvent(CCommandMessage(target, id), target, CMessageEvent::kCurrentTarget, 0);
  // A second kTarget event at another priority: both must be dropped wherever they stand in the
  // queue, leaving the kApplication and kCurrentTarget ones.
  PostMessageEvent(CCommandMessage(target, id), target, CMessageEvent::kTarget, 1);
  ASSERT_EQ(process.GetEventCount(), 4u);
  delete target;
  EXPECT_EQ(process.GetEventCount(), 2u);
  // The survivors forgot the sender and run against the process.
  for (int i = 0; i < 2; ++i) {
    // Inspected before it runs, since RunNextEvent deletes the event.
    auto* event = dynamic_cast<CMessageEvent*>(process.GetTopEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_NE(event->GetTargetKind(), CMessageEvent::kTarget);
    EXPECT_EQ(event->GetMessage()->GetSender(), nullptr);
    process.RunNextEvent();
  }
}

// Events against waiting window messages, with the layer's settable clock
// so that times are exact.
TEST_F(EventQueueTest, EventsAgainstWaitingMessages) {
  KestrinHeadlessSetClock(1'000'000);
  CProcess process;
  std::string trace;
  const DWORD self = GetCurrentThreadId();
  // ASSERT_TRUE returns without a value on failure, so this lambda must return void.
  auto postMessage = [&] { ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 1, 0, 0)); };
  auto postEvent = [&](char label, int priority) {
    process.PostEvent(new FunctionEvent([&trace, label] { trace += label; }, static_cast<std::int8_t>(priority)));
  };
  // PM_NOREMOVE only looks, so asking does not change what the next Pump finds.
  auto messageWaiting = [] {
    MSG m{};
    return PeekMessageW(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE) != 0;
  };

  // An older message goes before an event of priority 0.
  postMessage();
  KestrinHeadlessAdvanceClock(5);
  postEvent('a', 0);
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_FALSE(messageWaiting());
  EXPECT_EQ(trace, "");
  process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(trace, "a");

  // The same time stamp: the event goes first.
  postMessage();
  postEvent('b', 0);
  process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(trace, "ab");
  EXPECT_TRUE(messageWaiting());
  process.Pump(CProcess::kNeverBlock);
  EXPECT_FALSE(messageWaiting());

  // An urgent event goes before older messages.
  postMessage();
  KestrinHeadlessAdvanceClock(5);
  postEvent('c', 1);
  process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(trace, "abc");
  process.Pump(CProcess::kNeverBlock);

  // An event of negative priority waits while messages keep coming.
  postEvent('d', -1);
  for (int i = 0; i < 20; ++i) {
    postMessage();
    process.Pump(CProcess::kNeverBlock);
    EXPECT_EQ(trace, "abc");
  }
  process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(trace, "abcd");
}

}  // namespace
}  // namespace Tarvo
