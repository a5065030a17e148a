// Shared pieces of the process, loop and start-up tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "platform/WinUser.h"

namespace Tarvo::test {

// An event that runs a function and can tell when it is deleted.
class FunctionEvent : public CProcessEvent {
 public:
  explicit FunctionEvent(std::function<void()> run, std::int8_t priority = 0, int* deleted = nullptr)
      : CProcessEvent(priority), fRun(std::move(run)), fDeleted(deleted) {}
  ~FunctionEvent() override {
    if (fDeleted) ++*fDeleted;
  }
  void Run() override {
    if (fRun) fRun();
  }

 private:
  std::function<void()> fRun;
  int* fDeleted;
};

// Each test starts from an empty thread queue, the default clock and the
// core's recording desktop host.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    GetHeadlessDesktopHost().Reset();
  }
  void TearDown() override {
    SetDesktopHost(nullptr);
    KestrinHeadlessReset();
  }

  // Pumps without blocking until the queue and the thread's messages are
  // drained (bounded, so a fault cannot hang the test).
  static void Drain(CProcess& process) {
    for (int i = 0; i < 100000 && process.HasPendingWork(); ++i) process.Pump(CProcess::kNeverBlock);
  }
};

}  // namespace Tarvo::test
