/*
 * Drives timers and idle tasks from a headless clock that moves only when a test moves it, so the
 * firing order can be compared as an exact string. Timers fire either from CProcess::Pump or from
 * a direct FireDueTimers call, and idlers run one slice per RunIdler call. Callbacks and slices
 * append a letter to a shared trace, which the tests then read. The clock is set before the
 * process is made, so that the process's heartbeat timer starts from the same time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CIdler.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CTimer.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

using TimerTest = test::ProcessTest;

TEST(TimeStampTest, MillisecondsRoundHalvesAwayFromZero) {
  const std::pair<double, std::int32_t> cases[] = {
      {0.0, 0},         {0.0004, 0},       {0.0005, 1},        {-0.0005, -1},     {1.2345, 1235},
      {-1.2344, -1234}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0},
  };
  for (auto [seconds, ms] : cases) EXPECT_EQ(CTimeStamp(seconds).ToMilliseconds(), ms) << seconds;
}

TEST_F(TimerTest, MessageTimesSurviveTheTickCountWrap) {
  // Just past the 32-bit wrap: a message stamped before the wrap is older.
  const ULONGLONG wrap = 0x100000000ULL;
  // The clock stands at 2^32 + 20 ms. A message time holds only the low 32 bits, so 0xFFFFFFF6,
  // which is 2^32 - 10, must be read as 30 ms ago and not as almost 50 days ahead.
  KestrinHeadlessSetClock(wrap + 20);
  const CTimeStamp now = CTimeStamp::Now();
  const CTimeStamp before = CTimeStamp::FromMessageTime(0xFFFFFFF6u);  // 30 ms ago
  const CTimeStamp after = CTimeStamp::FromMessageTime(10u);           // 10 ms ago
  // Compared as raw 32-bit numbers the order would be the other way round.
  EXPECT_LT(before, after);
  EXPECT_NEAR((now - before).GetSeconds(), 0.030, 1e-9);
  EXPECT_NEAR((now - after).GetSeconds(), 0.010, 1e-9);
}

// A 0.5 s timer without a window fires at the first idle pass at or after
// its due time, while two idle tasks of one priority take turns.
class SliceIdler : public CIdler {
 public:
  SliceIdler(char label, std::string& trace, std::int16_t priority = 0)
      : CIdler(priority), fLabel(label), fTrace(trace) {}
  // Returning true keeps the task in the list, so the two idlers go on alternating for as long as
  // the process is pumped.
  bool DoIdle() override {
    fTrace += fLabel;
    KestrinHeadlessAdvanceClock(30);  // each slice takes 30 ms
    return true;
  }

 private:
  char fLabel;
  std::string& fTrace;
};

TEST_F(TimerTest, WindowlessTimerFiresWhenDueWhileIdlersAlternate) {
  KestrinHeadlessSetClock(10'000);
  CProcess process;
  std::string trace;
  std::vector<double> elapsed;
  // The callback is a plain function with one data pointer and cannot capture, so both outputs
  // travel in this struct. It must outlive the timer.
  struct Fired {
    std::string* trace;
    std::vector<double>* elapsed;
  } fired{&trace, &elapsed};
  CTimer timer(
      CTimeStamp(0.5),
      [](CTimer*, CTimeStamp, CTimeStamp e, void* data) {
        auto* f = static_cast<Fired*>(data);
        *f->trace += '*';
        f->elapsed->push_back(e.GetSeconds());
      },
      &fired);
  timer.Start();
  // Start sets the time of the last firing to now, which makes it the zero point for the bound at
  // the end.
  const CTimeStamp started = timer.GetLast();
  SliceIdler a('a', trace), b('b', trace);
  a.Start(false);
  b.Start(false);
  // Forty slices of 30 ms make 1.2 s, enough for firings near 0.51 s and 1.02 s, hence at least
  // two entries below.
  for (int pass = 0; pass < 40; ++pass) process.Pump(0);

  ASSERT_GE(elapsed.size(), 2u);
  // A firing may come late but never early: the elapsed time is at least the interval.
  for (double e : elapsed) EXPECT_GE(e, 0.5);
  // 17 slices of 30 ms reach 0.51 s: the timer fires after the 17th.
  EXPECT_EQ(trace.substr(0, 18),
            "abababababababab"
            "a*");
  EXPECT_LE((timer.GetLast() - started).GetSeconds(), 1.5);
}

TEST_F(TimerTest, CallbacksMayStopOrDeleteTimers) {
  KestrinHeadlessSetClock(50'000);
  CProcess process;
  std::string trace;
  struct Ctx {
    std::string* trace;
    char label;
    int action;  // 0 nothing, 1 stop itself, 2 delete itself, 3 delete `other`
    CTimer* other;
  };
  // The label is written before the action, so the trace also shows a timer that stops or deletes
  // itself. After `delete t` the callback must not touch t again, and it does not.
  auto callback = [](CTimer* t, CTimeStamp, CTimeStamp, void* data) {
    auto* c = static_cast<Ctx*>(data);
    *c->trace += c->label;
    if (c->action == 1) t->Stop();
    if (c->action == 2) delete t;
    if (c->action == 3) {
      delete c->other;
      c->other = nullptr;
    }
  };
  Ctx ca{&trace, 'A', 1, nullptr}, cb{&trace, 'B', 0, nullptr}, cc{&trace, 'C', 2, nullptr},
      cd{&trace, 'D', 3, nullptr}, ce{&trace, 'E', 0, nullptr}, cf{&trace, 'F', 0, nullptr};
  CTimer a(CTimeStamp(0.1), callback, &ca);
  CTimer b(CTimeStamp(0.1), callback, &cb);
  // C and E come from new because a callback deletes them; the others live on the stack and are
  // only stopped or left running.
  auto* c = new CTimer(CTimeStamp(0.1), callback, &cc);
  CTimer d(CTimeStamp(0.1), callback, &cd);
  auto* e = new CTimer(CTimeStamp(0.1), callback, &ce);
  CTimer f(CTimeStamp(0.1), callback, &cf);
  // E does not exist yet when cd is filled in, so the link is made here, before anything can fire.
  cd.other = e;
  // The order of starting is the order in the timer list, and so the order in which due timers
  // fire.
  for (CTimer* t : {&a, &b, c, &d, e, &f}) t->Start();
  KestrinHeadlessAdvanceClock(200);
  // One fixed time serves all three passes. A timer that has fired at this time is not due again,
  // so each pass takes up with those that have not fired yet.
  const CTimeStamp now = CTimeStamp::Now();

  FireDueTimers(now);  // A stops itself: the pass ends there
  EXPECT_EQ(trace, "A");
  EXPECT_FALSE(a.IsRunning());
  // A is stopped by now, so B fires first and then C.
  FireDueTimers(now);  // C deletes itself: the pass ends there
  EXPECT_EQ(trace, "ABC");
  // B has already fired for this time and stays silent. The pass must not hold on to E as its next
  // timer while D's callback runs, or it would step into freed memory.
  FireDueTimers(now);  // D deletes E, the next one: F still fires
  EXPECT_EQ(trace, "ABCDF");
  std::vector<CTimer*> listed;
  for (CTimer* t = GetFirstTimer(); t; t = t->GetNext()) listed.push_back(t);
  // The heartbeat was started by the process and so comes first. A is missing because it stopped,
  // C and E because they are gone.
  EXPECT_EQ(listed, (std::vector<CTimer*>{&process.GetHeartbeat(), &b, &d, &f}));
}

TEST_F(TimerTest, NextDueTimeAndInterval) {
  KestrinHeadlessSetClock(90'000);
  CProcess process;
  // The -1 is a marker that no valid answer can equal, so each check proves that the call has
  // written the value. It is set again before every call.
  CTimeStamp wait(-1.0);
  // The heartbeat runs: its 0.1 s is the answer.
  GetTimeUntilNextTimer(CTimeStamp::Now(), wait);
  EXPECT_NEAR(wait.GetSeconds(), 0.1, 1e-9);

  CTimer timer(CTimeStamp(0.05));
  timer.Start();
  const UINT_PTR id = timer.GetNativeID();
  EXPECT_NE(id, 0u);
  wait = CTimeStamp(-1.0);
  GetTimeUntilNextTimer(CTimeStamp::Now(), wait);
  EXPECT_NEAR(wait.GetSeconds(), 0.05, 1e-9);
  // 60 ms is past the 50 ms interval; the wait must then be exactly 0, not the negative -0.01.
  KestrinHeadlessAdvanceClock(60);
  wait = CTimeStamp(-1.0);
  GetTimeUntilNextTimer(CTimeStamp::Now(), wait);
  EXPECT_EQ(wait.GetSeconds(), 0.0);

  timer.SetInterval(CTimeStamp(0.05));  // unchanged: not re-armed
  EXPECT_EQ(timer.GetNativeID(), id);
  timer.SetInterval(CTimeStamp(0.2));
  // A new interval arms the timer again under a new native ID and starts counting from now, as the
  // next line shows.
  EXPECT_NE(timer.GetNativeID(), id);
  EXPECT_EQ(timer.GetLast(), CTimeStamp::Now());
  timer.Stop();
  EXPECT_EQ(timer.GetNativeID(), 0u);
  timer.FireNow();  // a stopped timer does not fire
}

class CountingIdler : public CIdler {
 public:
  // A negative slice count means the task never finishes by itself.
  CountingIdler(char label, std::string& trace, std::int16_t priority, int slices = -1)
      : CIdler(priority), fLabel(label), fTrace(trace), fSlices(slices) {}
  bool DoIdle() override {
    fTrace += fLabel;
    // The count drops before the test: 3 gives true, true, false, so exactly three slices run and
    // the last one ends the task.
    return fSlices < 0 || --fSlices > 0;
  }

 private:
  char fLabel;
  std::string& fTrace;
  int fSlices;
};

TEST_F(TimerTest, IdlersByPriorityTakingTurns) {
  std::string trace;
  CountingIdler a('a', trace, 0), b('b', trace, 0), high('H', trace, 1, 3);
  a.Start(false);
  b.Start(false);
  for (int i = 0; i < 4; ++i) RunIdler();
  EXPECT_EQ(trace, "abab");
  high.Start(false);
  // The higher priority takes every turn until its three slices are used up; the last two calls go
  // back to a and b, which resume in their old order.
  for (int i = 0; i < 5; ++i) RunIdler();
  EXPECT_EQ(trace, "ababHHHab");
  EXPECT_FALSE(high.IsRunning());

  // Ahead of or behind the idlers of one's own priority.
  CountingIdler front('f', trace, 0), back('k', trace, 0);
  front.Start(true);
  back.Start(false);
  EXPECT_EQ(GetFirstIdler(), &front);
  // The list is front, a, b, back, so the third step from the head reaches back.
  EXPECT_EQ(GetFirstIdler()->GetNext()->GetNext()->GetNext(), &back);
  // Changing the priority moves a running task at once: back goes from the tail to the head.
  back.SetPriority(2, false);
  EXPECT_EQ(GetFirstIdler(), &back);
  for (CIdler* i : std::initializer_list<CIdler*>{&a, &b, &front, &back}) i->Stop();
  EXPECT_FALSE(AnyIdlerRunning());
}

TEST_F(TimerTest, IdlerErrorsAreReportedAndSelfDeletionIsSafe) {
  std::string trace;
  class Thrower : public CIdler {
   public:
    bool DoIdle() override { throw std::logic_error("slice failed"); }
  } thrower;
  thrower.Start(false);
  // The exception does not leave RunIdler. It becomes one message box, and the failing task stays
  // in the list.
  RunIdler();
  EXPECT_TRUE(thrower.IsRunning());
  EXPECT_EQ(GetHeadlessDesktopHost().GetBoxes().size(), 1u);
  thrower.Stop();

  class SelfDeleting : public CIdler {
   public:
    bool DoIdle() override {
      delete this;
      return false;  // would stop a deleted task if not guarded
    }
  };
  (new SelfDeleting)->Start(false);
  // The only task has deleted itself and left the list, so nothing remains to run. RunIdler must
  // not use the object after DoIdle returns, whatever the result says.
  EXPECT_FALSE(RunIdler());
  EXPECT_FALSE(AnyIdlerRunning());
}

}  // namespace
}  // namespace Tarvo
