// The e-mail submission, headless: a stand-in mail program on PATH records
// the argument vector it really received; a missing, failing or throwing
// mail program gives the one failure alert; the timer runs only while there
// is something to send or collect.
#include "app/shell/MailSender.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/core/process/CTimer.h"
#include "framework/core/text/CStringTable.h"
#include "platform/WinShellExecute.h"
#include "platform/WinUser.h"

namespace kst {
namespace {

// Compared as a whole string with the reported alert, so a change to the wording has to be made
// here as well.
constexpr const char* kFailed = "Sending email failed, please check your default email client setting.";

std::string Utf8(const std::u16string& text) { return Tarvo::CString(text).ToUTF8String(); }
std::u16string Wide(const std::string& text) { return Tarvo::CString::FromUTF8(text).ToU16String(); }

// The tests share one MailSender through GetMailSender(), and they change process-wide state:
// PATH, the launcher, the desktop host and the recorded message boxes. SetUp and TearDown
// therefore have to leave all of it ready for the next test.
class MailSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTRIN_HEADLESS", "1", 1);
    KestrinHeadlessTakeMessageBoxes();
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kestrin-mail-XXXXXX";
    folder_ = mkdtemp(pattern);
    savedPath_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    Deliver();
    KestrinSetLauncher(nullptr);
    setenv("PATH", savedPath_.c_str(), 1);
    Tarvo::SetDesktopHost(nullptr);
    KestrinHeadlessTakeMessageBoxes();
    std::filesystem::remove_all(folder_);
  }
  // A mail program on PATH that writes its arguments, NUL-separated, and
  // ends with `status`.
  void InstallMailProgram(int status) const {
    const std::string program = folder_ + "/" + MailSender::kMailProgram;
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before it is run. NUL separates the arguments because a body may contain newlines, but no
    // argument can contain a NUL.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << folder_
                           << "/args'\nexit " << status << "\n";
    chmod(program.c_str(), 0700);
  }
  std::vector<std::string> ReceivedArguments() const {
    std::ifstream in(folder_ + "/args", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // Each argument ends at its NUL: "a\0b\0" gives end 1, then 3, hence "a" and "b". Empty
    // arguments are kept, and a missing file gives an empty list.
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(all.substr(start, end - start));
    return args;
  }
  // What the dialog does on confirmation.
  static void Request(std::vector<std::u16string> files, std::string body) {
    GetMailSender().Schedule();
    GetMailSender().SetRequest(std::move(files), std::move(body));
  }
  // Timer passes until the request is sent and its answer reported.
  static void Deliver() {
    MailSender& sender = GetMailSender();
    // Both states count, since a second request can still be pending when the first has been
    // collected. The bound turns a mail program that never ends into a failed expectation instead
    // of a hung test.
    for (int i = 0; i < 10000 && (sender.IsPending() || sender.IsSending()); ++i) {
      sender.OnTimer();
      if (sender.IsSending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Taking the boxes also empties the record, so each call returns just those shown since the last
  // one.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const KestrinMessageBoxCall& box : KestrinHeadlessTakeMessageBoxes()) texts.push_back(Utf8(box.text));
    return texts;
  }

  std::string folder_;
  std::string savedPath_;
};

TEST_F(MailSenderTest, NonAsciiFilesAndBodyReachTheMailProgramAsUtf8) {
  InstallMailProgram(0);
  const std::string a = folder_ + "/Objektiv Ä 東京.lcp";
  const std::string b = folder_ + "/-ñ \"$(x)\".lcp";
  const std::string body = "Grüße von Ilse Varnholm — 東京 ✓; \"quoted\" $(not run) `x`\nsecond line";
  // A translated subject, beyond any single-byte code page.
  constexpr const char* kSubjectKey = "/Project/SendEmail/Title";
  const std::string subject = "Objektivprofile für Kelbo – 東京 ✓";
  Tarvo::GetStringTable(true)->Store(kSubjectKey, Tarvo::CString::FromUTF8(subject), true);
  Request({Wide(a), Wide(b)}, body);
  EXPECT_TRUE(GetMailSender().IsTimerRunning());
  // The first pass comes from the timer itself.
  Tarvo::FireDueTimers(Tarvo::CTimeStamp::Now() + Tarvo::CTimeStamp(1.0));
  // The pass has taken the request, but the mail program may still be running, so Deliver() has to
  // collect the result before the arguments are read.
  EXPECT_FALSE(GetMailSender().IsPending());
  Deliver();
  // The string table outlives this test, so the English title is put back.
  Tarvo::GetStringTable(true)->Store(kSubjectKey, Tarvo::CString("Kelbo Lens Profiles Submission"), true);
  const std::vector<std::string> expected{"--utf8",   "--subject", subject,    "--body", body,
                                          "--attach", a,           "--attach", b,        MailSender::kAddress};
  EXPECT_EQ(ReceivedArguments(), expected);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(GetMailSender().IsTimerRunning()) << "stopped after a success";
}

TEST_F(MailSenderTest, EveryFailureGivesTheOneAlertAndStopsTheTimer) {
  struct Case {
    const char* name;
    int status;  // of the stand-in program; -1: none on PATH
    KestrinLauncher launcher;
    bool files;
  };
  // The last two cases install a working program, so their failure can come only from the launcher
  // or from the empty file list.
  const Case cases[] = {
      {"no mail program", -1, nullptr, true},
      {"the mail program fails", 4, nullptr, true},
      {"the mail program throws", 0,
       [](const char* const*, const char*, BOOL) -> BOOL { throw std::runtime_error("broken"); }, true},
      {"no file chosen", 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ + "/" + MailSender::kMailProgram);
    std::filesystem::remove(folder_ + "/args");
    if (c.status >= 0) InstallMailProgram(c.status);
    // With PATH cut down to the emptied scratch folder, a mail program installed on the machine
    // can't be found either.
    if (c.status < 0) setenv("PATH", folder_.c_str(), 1);
    KestrinSetLauncher(c.launcher);
    Request(c.files ? std::vector<std::u16string>{Wide(folder_ + "/a.lcp")} : std::vector<std::u16string>{}, "b");
    Deliver();
    setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
    KestrinSetLauncher(nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kFailed});
    EXPECT_FALSE(GetMailSender().IsTimerRunning());
    // Status 4 means the script ran and left its file. With -1 there was no script, and with 0 it
    // was installed but must not have been started.
    EXPECT_EQ(std::filesystem::exists(folder_ + "/args"), c.status > 0) << "ran only when it could";
  }
}

// Atomic because the launcher runs on a different thread from the test: OnTimer() returns while
// HoldUntilReleased is still blocking.
std::atomic<bool> gRelease{false};
std::atomic<int> gRuns{0};

BOOL HoldUntilReleased(const char* const*, const char*, BOOL wait) {
  EXPECT_TRUE(wait);
  ++gRuns;
  while (!gRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return TRUE;
}

TEST_F(MailSenderTest, TheTimerRunsOnlyWhileThereIsSomethingToDo) {
  MailSender& sender = GetMailSender();
  sender.Schedule();
  EXPECT_TRUE(sender.IsTimerRunning());
  sender.OnTimer();
  EXPECT_FALSE(sender.IsTimerRunning()) << "nothing was asked for";

  // An open mail program keeps the windows alive and the timer collecting;
  // a second request waits for its turn.
  gRelease = false;
  // Both are reset before the launcher is installed; a gRelease still true from an earlier run
  // would let the first send end at once.
  gRuns = 0;
  KestrinSetLauncher(HoldUntilReleased);
  Request({u"/tmp/one.lcp"}, "one");
  sender.OnTimer();
  EXPECT_TRUE(sender.IsSending());
  Request({u"/tmp/two.lcp"}, "two");
  // While the first send is held, these passes must neither start the second request nor stop the
  // timer.
  for (int i = 0; i < 5; ++i) sender.OnTimer();
  EXPECT_TRUE(sender.IsTimerRunning());
  EXPECT_TRUE(sender.IsPending());
  // Must come before Deliver(), which would otherwise use up its passes waiting for the held
  // launcher.
  gRelease = true;
  Deliver();
  EXPECT_EQ(gRuns, 2);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(sender.IsTimerRunning());
}

}  // namespace
}  // namespace kst
