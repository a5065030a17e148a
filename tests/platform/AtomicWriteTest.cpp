/*
 * Checks that KestrinWriteFileAtomically replaces a file whole or not at all, so that a failure or
 * a crash leaves the old content. Each test works in its own TempFolder, where Slurp, ModeOf and
 * Entries show the outcome and a leftover temporary appears as an extra name. Failures are
 * provoked by swapping the write function through KestrinSetAtomicWriteFunctionForTesting. That
 * hook is global to the process, so a test that sets it here puts it back with nullptr straight
 * after the call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/AtomicWrite.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/WriteHooks.h"

namespace {

using kestrin::test::TempFolder;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  // The iterator lists dotted names as well, so hidden temporaries are seen.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // lstat reports on the name itself, not on a link's target. The mask drops the file type and
  // keeps the permission and special bits; a missing file gives 0.
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

using kestrin_test::CrashingWrite;
using kestrin_test::FailingWrite;

TEST(AtomicWrite, ReplacesContentKeepingTheModeOfTheOldFile) {
  TempFolder folder;
  const std::string target = folder.path() + "/value";
  ASSERT_EQ(KestrinWriteFileAtomically(target, {"one ", "two"}, 0600), 0);
  EXPECT_EQ(Slurp(target), "one two");
  EXPECT_EQ(ModeOf(target), 0600u) << "a new file gets the mode asked for";
  // Differs from the 0600 passed next, so the result tells which of the two modes won.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(KestrinWriteFileAtomically(target, "shorter", 0600), 0);
  EXPECT_EQ(Slurp(target), "shorter");
  EXPECT_EQ(ModeOf(target), 0640u) << "the old file's mode is kept";
  EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"value"});

  // The descriptor is never inherited by a child started meanwhile: checked
  // through the hook, which sees the descriptor being written.
  static int seenFlags = 0;
  // The hook is a plain function pointer, so the lambda can't capture and seenFlags has to be
  // static.
  KestrinSetAtomicWriteFunctionForTesting([](int fd, const void* data, std::size_t size) -> ssize_t {
    seenFlags = ::fcntl(fd, F_GETFD);
    return ::write(fd, data, size);
  });
  EXPECT_EQ(KestrinWriteFileAtomically(target, "x", 0600), 0);
  KestrinSetAtomicWriteFunctionForTesting(nullptr);
  EXPECT_TRUE(seenFlags & FD_CLOEXEC);
}

TEST(AtomicWrite, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  TempFolder folder;
  const std::string elsewhere = folder.path() + "/elsewhere";
  std::ofstream(elsewhere) << "keep me";
  const std::string target = folder.path() + "/link";
  ASSERT_EQ(::symlink(elsewhere.c_str(), target.c_str()), 0);
  ASSERT_EQ(KestrinWriteFileAtomically(target, "new", 0644), 0);
  EXPECT_EQ(Slurp(elsewhere), "keep me");
  struct stat st {};
  // stat would follow a link and find a regular file either way; only lstat shows that the link
  // itself is gone.
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Slurp(target), "new");
}

TEST(AtomicWrite, LongNamesGetShortenedTemporaries) {
  TempFolder folder;
  // The longest name the folder takes; its temporary could not have the name
  // with a prefix and suffix added.
  const std::string name(NAME_MAX, 'n');
  const std::string target = folder.path() + "/" + name;
  ASSERT_EQ(KestrinWriteFileAtomically(target, "long", 0644), 0);
  EXPECT_EQ(Slurp(target), "long");
  const std::string prefix = KestrinAtomicTemporaryPrefix(name, NAME_MAX);
  // Leaves room for the six characters that end a temporary's name.
  EXPECT_LE(prefix.size() + 6, std::size_t(NAME_MAX));
  EXPECT_EQ(prefix.substr(0, 2), ".n");
  // A cut never splits a UTF-8 sequence.
  const std::string accented = std::string(245, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9";
  // With a NAME_MAX of 255, the leading dot, the ".~" and the six last characters leave 246 bytes
  // for the name. That is 245 letters and half of the first two-byte sequence, so the half is
  // dropped as well.
  const std::string cut = KestrinAtomicTemporaryPrefix(accented, NAME_MAX);
  EXPECT_EQ(cut.size(), 1 + 245 + 2u) << "cut before the split sequence";
  EXPECT_EQ(KestrinAtomicTemporaryPrefix("v_a", NAME_MAX), ".v_a.~");
}

TEST(AtomicWrite, FailuresKeepTheOldFileAndLeaveNoTemporary) {
  TempFolder folder;
  const std::string target = folder.path() + "/lens.lcp";
  const std::string old(5000, 'o');
  ASSERT_EQ(KestrinWriteFileAtomically(target, old, 0644), 0);
  // Less than the 3000 bytes of new content, so the write can't complete.
  kestrin_test::gWriteBudget = 1000;
  KestrinSetAtomicWriteFunctionForTesting(&FailingWrite);
  const char* step = nullptr;
  EXPECT_EQ(KestrinWriteFileAtomically(target, std::string(3000, 'n'), 0644, &step), ENOSPC);
  // Put back before the ASSERT below, which would return early and leave the failing hook to later
  // tests.
  KestrinSetAtomicWriteFunctionForTesting(nullptr);
  ASSERT_NE(step, nullptr);
  EXPECT_STREQ(step, "write");
  EXPECT_EQ(Slurp(target), old);
  EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"lens.lcp"});

  EXPECT_EQ(KestrinWriteFileAtomically(folder.path() + "/no/such/folder", "x", 0644), ENOENT);
  // A trailing slash leaves no file name to write.
  EXPECT_EQ(KestrinWriteFileAtomically(folder.path() + "/", "x", 0644), EINVAL);
}

TEST(AtomicWrite, ACrashMidWriteKeepsTheOldFileAndTheNextWriteSweepsUp) {
  TempFolder folder;
  const std::string target = folder.path() + "/value";
  const std::string old(5000, 'o');
  ASSERT_EQ(KestrinWriteFileAtomically(target, old, 0644), 0);
  // The crash ends the whole process, so it happens in a child; the hook and budget set there
  // don't touch the parent's copies.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kestrin_test::gWriteBudget = 100;
    KestrinSetAtomicWriteFunctionForTesting(&CrashingWrite);
    KestrinWriteFileAtomically(target, std::string(3000, 'c'), 0644);
    // Reached only if the write did not crash; status 0 then fails the parent's check for 3. _exit
    // also keeps the child from running the parent's cleanup, such as removing the folder.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_EQ(Slurp(target), old);
  std::set<std::string> left = Entries(folder.path());
  ASSERT_EQ(left.size(), 2u) << "the dead writer's temporary";

  // A temporary another writer still holds survives the sweep.
  const std::string held = folder.path() + "/" + KestrinAtomicTemporaryPrefix("value", NAME_MAX) + "held00";
  std::ofstream(held) << "busy";
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An flock belongs to the open file description, so it holds even against another open of the
  // file in this same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_EQ(KestrinWriteFileAtomically(target, "new", 0644), 0);
  EXPECT_EQ(Slurp(target), "new");
  // The dead child's temporary has been swept, while the locked one is still there.
  EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"value", held.substr(held.rfind('/') + 1)}));
  ::close(fd);
}

}  // namespace
