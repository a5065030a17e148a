/*
 * Checks progress sniffers on a hand-set clock, so progress arithmetic and poll timing come out
 * exact without waiting. Polling and cancelling are seen through a counter and a flag, and
 * failures as the error codes of thrown exceptions. The last test joins a master and a slave
 * sniffer through one mutex and one error variable.
 */
#include <gtest/gtest.h>

#include "raw/input/wz_sniffer_task.h"
#include "raw/pipe/wz_sniffer.h"
#include "tests/dng/foundation/DngTestSupport.h"

namespace {

// A sniffer on a clock the test sets; it counts polls and may cancel.
class TestSniffer : public wz_sniffer {
 public:
  real64 now = 1000.0;
  int polls = 0;
  bool cancel = false;

 protected:
  void Poll() override {
    // Counted before the throw, so a poll that cancels counts too.
    ++polls;
    if (cancel) dng_throw_exception(dng_error_user_cancel);
  }
  real64 Clock() const override { return now; }
};

TEST(Sniffer, NestedTasksShareOutTheRemainingProgress) {
  TestSniffer s;
  EXPECT_EQ(s.fProgress, 0.0);
  s.UpdateProgress(0.2);
  {
    // Takes half of the 0.8 still left: 0.2 + 0.5 * 0.8 = 0.6.
    wz_sniffer_task outer(&s, "outer", 0.5);  // [0.2, 0.6]
    s.UpdateProgress(0.5);
    EXPECT_DOUBLE_EQ(s.fProgress, 0.4);
    {
      wz_sniffer_task inner(&s, "inner", 0.25);  // [0.4, 0.45]
      EXPECT_EQ(s.Depth(), 2);
    }
    // The inner task reported nothing; leaving its scope moves progress to the end of its share.
    EXPECT_DOUBLE_EQ(s.fProgress, 0.45);
  }
  EXPECT_DOUBLE_EQ(s.fProgress, 0.6);
  EXPECT_EQ(s.Depth(), 0);

  TestSniffer whole;
  whole.StartTask("all", 1.0);
  whole.UpdateProgress(1.0);
  EXPECT_EQ(whole.fProgress, 1.0);
  whole.EndTask();

  TestSniffer empty;
  empty.UpdateProgress(0.3);
  empty.StartTask("nothing", 0.0);
  // A share of 0 has no width, so progress stays at 0.3 whatever is reported.
  empty.UpdateProgress(0.9);
  EXPECT_DOUBLE_EQ(empty.fProgress, 0.3);
}

TEST(Sniffer, DepthIsBoundedAndBalanced) {
  TestSniffer s;
  for (int i = 0; i < 100; ++i) s.StartTask("level", 0.5);
  // The refused start must leave the depth at 100, or the ends below would not balance.
  EXPECT_EQ(DngErrorOf([&] { s.StartTask("one too many", 0.5); }), 100000);
  EXPECT_EQ(s.Depth(), 100);
  for (int i = 0; i < 100; ++i) s.EndTask();
  EXPECT_EQ(DngErrorOf([&] { s.EndTask(); }), 100000);
  EXPECT_EQ(s.Depth(), 0);
  wz_sniffer_task none(nullptr, "no sniffer", 0.5);
}

TEST(Sniffer, PollsOnlyAfterTheInterval) {
  TestSniffer s;
  s.Sniff();  // the last poll time starts at 0
  EXPECT_EQ(s.polls, 1);
  s.now += 0.05;
  s.Sniff();
  EXPECT_EQ(s.polls, 1);
  s.now += 0.1;
  // Now 0.15 after the last poll, which is past the interval.
  s.Sniff();
  EXPECT_EQ(s.polls, 2);
  // A poll that cancels leaves the time, so the next sniff polls again.
  s.now += 0.2;
  s.cancel = true;
  EXPECT_EQ(DngErrorOf([&] { s.Sniff(); }), 100003);
  EXPECT_EQ(DngErrorOf([&] { s.Sniff(); }), 100003);
  EXPECT_EQ(s.polls, 4);
  // Progress reports are cancellation points too.
  s.now += 0.2;
  EXPECT_EQ(DngErrorOf([&] { s.UpdateProgress(0.5); }), 100003);

  wz_default_sniffer quiet;
  EXPECT_EQ(quiet.PollInterval(), 1.0);
  quiet.Sniff();
  quiet.Sniff();
}

TEST(Sniffer, MasterTurnsACancelIntoTheRunsErrorAndWorkersStop) {
  dng_mutex mutex("test", -1);
  {
    int32 error = 0;
    wz_area_task_master_sniffer master(nullptr, mutex, error);
    master.Sniff();
    EXPECT_EQ(error, 0);
  }
  TestSniffer client;
  client.cancel = true;
  int32 error = 0;
  wz_area_task_master_sniffer master(&client, mutex, error);
  wz_area_task_slave_sniffer slave(mutex, error);
  // Must come before the master's sniff: the shared error is still 0, so this passes.
  slave.Sniff();
  master.Sniff();
  EXPECT_EQ(error, 100003);
  // Moves past the poll interval, so throttling cannot explain the unchanged count.
  client.now += 1.0;
  master.Sniff();  // the error is stored: the client is not asked again
  EXPECT_EQ(client.polls, 1);
  EXPECT_EQ(DngErrorOf([&] { slave.Sniff(); }), 100003);
  // Whatever error is stored, the slave stops with the cancel code.
  error = dng_error_bad_format;
  EXPECT_EQ(DngErrorOf([&] { slave.Sniff(); }), 100003);
}

}  // namespace
