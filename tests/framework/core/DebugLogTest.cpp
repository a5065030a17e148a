/*
 * Follows debug log entries from the call to the file. On the UI thread DebugLog writes at once;
 * on a worker it posts an event to the process, and the entry reaches the file when the UI thread
 * runs that event. The fixture points the state directory at a temporary folder, so the tests
 * neither read nor disturb a real log. Whether the log was already started is remembered for the
 * whole run, hence the separate process for each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/DebugLog.h"
#include "framework/core/process/StartUp.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

namespace fs = std::filesystem;

// Each test runs in a process of its own: the first entry of the run is the
// first entry of the test.
class DebugLogTest : public test::ProcessTest {
 protected:
  void SetUp() override {
    test::ProcessTest::SetUp();
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kestrin-debuglog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fState = pattern;
    // Set before the framework starts, so that start-up already sees the temporary folder.
    setenv("XDG_STATE_HOME", fState.c_str(), 1);
    InitializeFramework();
  }
  void TearDown() override {
    fs::remove_all(fState);
    test::ProcessTest::TearDown();
  }
  std::string LogPath() const { return fState + "/Kestrin/DebugLog.txt"; }
  // A missing file reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string fState;
};

TEST_F(DebugLogTest, FirstEntryStartsAfreshThenAppendsAndThrows) {
  EXPECT_EQ(GetDebugLogPath(), LogPath());
  fs::create_directories(fState + "/Kestrin");
  std::ofstream(LogPath()) << "left by a previous run\n";
  CProcess process;
  DebugLog("m", "f", 12, false);
  EXPECT_EQ(Read(LogPath()), "m,f,12\n");
  // The entry is written first and the exception thrown afterwards, as the next read shows.
  EXPECT_THROW(DebugLog("Exception thrown: \"CSystemError from X\".", "File.cpp", -3, true), CDebugError);
  EXPECT_EQ(Read(LogPath()), "m,f,12\nException thrown: \"CSystemError from X\".,File.cpp,-3\n");
  struct stat info {};
  ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
  // Owner access alone, although the leftover file was created by std::ofstream under the ordinary
  // umask.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DebugLogTest, WorkerEntriesAreWrittenByTheUIThread) {
  CProcess process;
  std::thread([] {
    // The worker's text is gone before the UI thread writes it.
    std::string text = "from a worker";
    std::string file = "Worker.cpp";
    DebugLog(text.c_str(), file.c_str(), 7, false);
    // Overwriting the buffers shows that the event keeps its own copy of both texts.
    text.assign(text.size(), 'X');
    file.assign(file.size(), 'Y');
    DebugLog("worker throws", "Worker.cpp", 8, true);  // never throws on the worker
  }).join();
  EXPECT_FALSE(fs::exists(LogPath()));
  ASSERT_NE(process.GetTopEvent(), nullptr);
  EXPECT_EQ(process.GetTopEvent()->GetPriority(), CDebugEvent::kPriority);
  process.RunNextEvent();
  EXPECT_EQ(Read(LogPath()), "from a worker,Worker.cpp,7\n");
  // The second entry is run by hand so that its exception arrives here directly.
  CProcessEvent* event = process.GetTopEvent();
  ASSERT_NE(event, nullptr);
  try {
    event->Run();
    ADD_FAILURE() << "the entry did not throw";
  } catch (const CDebugError& error) {
    CString message;
    error.GetMessage(message);
    EXPECT_NE(message.ToUTF8String().find("worker throws"), std::string::npos);
  }
  EXPECT_EQ(Read(LogPath()), "from a worker,Worker.cpp,7\nworker throws,Worker.cpp,8\n");
}

TEST_F(DebugLogTest, WithoutAProcessAWorkersEntryIsDropped) {
  // With no process there is no queue to post to, which is reported as null; DebugLog itself stays
  // silent.
  std::thread([] { EXPECT_EQ(PostDebugEvent("lost", "W.cpp", 1, false), nullptr); }).join();
  std::thread([] { DebugLog("lost", "W.cpp", 1, false); }).join();
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(DebugLogTest, NeverWritesThroughALink) {
  const std::string victim = fState + "/victim.txt";
  std::ofstream(victim) << "keep me\n";
  fs::create_directories(fState + "/Kestrin");
  fs::create_symlink(victim, LogPath());
  CProcess process;
  DebugLog("m", "f", 1, false);
  // Two entries cover both ways of opening the file: the first starts it afresh, the second
  // appends.
  DebugLog("m", "f", 2, false);
  EXPECT_EQ(Read(victim), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(LogPath()));
}

}  // namespace
}  // namespace Tarvo
