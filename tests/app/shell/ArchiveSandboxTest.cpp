#include "app/shell/ArchiveSandbox.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Another thread of the program holds this while a check is asked for, as
// an allocator or a logger may; the checker needs it too.
std::mutex gSandboxShared;

std::string CheckNeedingTheSharedLock(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(gSandboxShared);
  if (bytes == "bad") throw std::runtime_error("refused as bad");
  return "canonical " + bytes;
}

const bool kSandboxCheckerRegistered = kst::RegisterArchiveChecker('T', &CheckNeedingTheSharedLock);

// A thread that takes the lock and keeps it until told to let go.
class SharedLockHolder {
 public:
  SharedLockHolder()
      : fThread([this] {
          std::unique_lock<std::mutex> state(fStateLock);
          std::lock_guard<std::mutex> hold(gSandboxShared);
          fHolding = true;
          fChanged.notify_all();
          fChanged.wait(state, [this] { return fRelease; });
        }) {
    std::unique_lock<std::mutex> state(fStateLock);
    fChanged.wait(state, [this] { return fHolding; });
  }
  ~SharedLockHolder() {
    {
      std::lock_guard<std::mutex> state(fStateLock);
      fRelease = true;
    }
    fChanged.notify_all();
    fThread.join();
  }

 private:
  std::mutex fStateLock;
  std::condition_variable fChanged;
  bool fHolding = false, fRelease = false;
  std::thread fThread;
};

// A child forked straight from a threaded process inherits the held lock and
// hangs until the deadline; the server, started while the process had one
// thread, forks from itself and answers at once, refusals with their reason.
TEST(ArchiveSandbox, ChecksForkFromAServerStartedBeforeOtherThreadsTookTheirLocks) {
  ASSERT_TRUE(kSandboxCheckerRegistered);
  std::string canonical, reason;
  {
    SharedLockHolder holder;
    EXPECT_FALSE(kst::RunArchiveSandbox([] { return CheckNeedingTheSharedLock("x"); }, canonical, reason, 1500));
    EXPECT_EQ(reason, "the check took too long");
  }

  kst::StartArchiveSandboxServer();
  SharedLockHolder holder;
  ASSERT_TRUE(kst::RunArchiveSandbox('T', "project", canonical, reason, 10000)) << reason;
  EXPECT_EQ(canonical, "canonical project");
  EXPECT_FALSE(kst::RunArchiveSandbox('T', "bad", canonical, reason, 10000));
  EXPECT_EQ(reason, "refused as bad");
  EXPECT_FALSE(kst::RunArchiveSandbox('?', "x", canonical, reason, 10000));
  EXPECT_EQ(reason, "no reader for the file");
}

}  // namespace
