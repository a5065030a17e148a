/*
 * Exercises the Kestrin file, lock and page-mapping calls on the real system, with each file test
 * working in its own TempFolder. The file calls report 0 or an errno value as their result and
 * hand descriptors and text back through reference arguments, so the tests check both. Slurp reads
 * files back through the standard library, which keeps the check apart from the calls under test.
 * The lock test adds a second thread that releases a lock while the first thread waits for it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/NativeFile.h"
#include "platform/NativeMemory.h"
#include "tests/platform/PlatformTestSupport.h"

namespace native_file_test {

namespace {

using kestrin::test::TempFolder;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the calling test.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NativeFile, WholeFileReadsRefuseWhatIsNotAFileOfTheSizeAllowed) {
  TempFolder folder;
  const std::string file = folder.path() + "/file";
  std::ofstream(file, std::ios::binary) << "12345678";
  const std::string fifo = folder.path() + "/fifo";
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::size_t max;
    int error;
    const char* content;
  };
  // The size limit is inclusive: the 8 bytes pass with a limit of 8 and give EFBIG with 7.
  const Case cases[] = {
      {file, 8, 0, "12345678"},         {file, 7, EFBIG, ""},    {folder.path() + "/missing", 100, ENOENT, ""},
      {folder.path(), 100, EINVAL, ""}, {fifo, 100, EINVAL, ""},  // never waits for a writer
  };
  for (const Case& c : cases) {
    // The old text must be gone afterwards in failing cases too, where the expected content is
    // empty.
    std::string content = "stale";
    EXPECT_EQ(KestrinReadWholeFile(c.path, c.max, content), c.error) << c.path;
    EXPECT_EQ(content, c.content) << c.path;
  }

  int fd = -1;
  unsigned mode = 0;
  EXPECT_EQ(KestrinOpenRegularFile(fifo, fd, mode), EINVAL);
  EXPECT_EQ(fd, -1);
}

TEST(NativeFile, PrivateAppendsMakeFoldersAndNeverFollowALink) {
  TempFolder folder;
  const std::string log = folder.path() + "/a/b/log.txt";
  // The last argument true starts the file anew and false appends. This first call also has to
  // create the folders a and a/b.
  ASSERT_EQ(KestrinAppendToPrivateFile(log, "one\n", true), 0);
  ASSERT_EQ(KestrinAppendToPrivateFile(log, "two\n", false), 0);
  EXPECT_EQ(Slurp(log), "one\ntwo\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder.path() + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(KestrinAppendToPrivateFile(log, "afresh\n", true), 0);
  EXPECT_EQ(Slurp(log), "afresh\n");

  const std::string elsewhere = folder.path() + "/elsewhere";
  std::ofstream(elsewhere) << "keep";
  const std::string link = folder.path() + "/a/link.txt";
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  // ELOOP is the refusal to open a link as the last part of the path; the target's text must then
  // be untouched.
  EXPECT_EQ(KestrinAppendToPrivateFile(link, "x", false), ELOOP);
  EXPECT_EQ(Slurp(elsewhere), "keep");
}

TEST(NativeFile, PrivateFoldersNeedTheirPatternAndAreTheUsersAlone) {
  TempFolder dir;
  // The call rewrites its argument with the name it made, which is why these paths are not const.
  std::string bad = dir.path() + "/no-pattern";
  EXPECT_EQ(KestrinMakePrivateFolder(bad), EINVAL);
  std::string missing = dir.path() + "/missing/fXXXXXX";
  // Only the last part of the path is created, so a missing parent is an error here, unlike with
  // the private appends above.
  EXPECT_EQ(KestrinMakePrivateFolder(missing), ENOENT);
  std::string made = dir.path() + "/fXXXXXX";
  ASSERT_EQ(KestrinMakePrivateFolder(made), 0);
  EXPECT_EQ(made.find("XXXXXX"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NativeFile, NewFilesAreNeverOpenedOverOldOnesAndDeletionSparesFolders) {
  TempFolder dir;
  const std::string fresh = dir.path() + "/fresh";
  int fd = -1;
  ASSERT_EQ(KestrinCreateNewFile(fresh, 0600, fd), 0);
  EXPECT_EQ(KestrinWriteFile(fd, "abc", 3), 0);
  // The descriptor must not leak into programs started with exec.
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(KestrinCloseFile(fd), 0);
  EXPECT_EQ(Slurp(fresh), "abc");

  const std::string link = dir.path() + "/link";
  ASSERT_EQ(::symlink((dir.path() + "/target").c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    int create, remove;
  };
  const Case cases[] = {
      {fresh, EEXIST, 0},  // the old content is kept
      {link, EEXIST, 0},   // a dangling link is not followed to make its target
      {dir.path() + "/missing/file", ENOENT, ENOENT},
      {dir.path(), EEXIST, EISDIR},
  };
  for (const Case& c : cases) {
    // Seeding a value other than -1 proves that a failed create resets the argument rather than
    // leaving it alone.
    fd = 7;
    EXPECT_EQ(KestrinCreateNewFile(c.path, 0600, fd), c.create) << c.path;
    EXPECT_EQ(fd, -1) << c.path;
  }
  EXPECT_EQ(Slurp(fresh), "abc");
  // Deletion needs its own loop after the creates, because those depend on fresh and link still
  // existing. Deleting the dangling link succeeds, so it acts on the link and not on its absent
  // target.
  for (const Case& c : cases) EXPECT_EQ(KestrinDeleteFile(c.path), c.remove) << c.path;
  struct stat st {};
  EXPECT_NE(::lstat(fresh.c_str(), &st), 0);
  EXPECT_EQ(::stat(dir.path().c_str(), &st), 0);
}

TEST(NativeFile, ExclusiveLocksKeepOthersOutUntilReleased) {
  TempFolder dir;
  const std::string lockFile = dir.path() + "/list.lock";
  int handle = -1;
  ASSERT_EQ(KestrinLockFileExclusive(lockFile, handle), 0);
  struct stat st {};
  ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another open of the file, as another process would have, cannot take it.
  const int other = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // LOCK_NB makes a held lock fail at once instead of blocking the test for good.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  KestrinUnlockFile(handle);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);

  EXPECT_EQ(KestrinLockFileExclusive(dir.path() + "/missing/list.lock", handle), ENOENT);
  EXPECT_EQ(handle, -1);
  KestrinUnlockFile(handle);  // harmless

  // A folder's lock: a holder keeps a second taker out until the wait ends,
  // then lets it in the moment it releases; nothing is made in the folder.
  ASSERT_EQ(KestrinLockFolderExclusive(dir.path(), 1000, handle), 0);
  int second = -1;
  // The wait ends with ETIMEDOUT because this same thread holds the lock and cannot release it
  // meanwhile.
  EXPECT_EQ(KestrinLockFolderExclusive(dir.path(), 50, second), ETIMEDOUT);
  EXPECT_EQ(second, -1);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KestrinUnlockFile(handle);
  });
  // The release comes after about 100 ms, so the large limit only leaves room for a slow machine.
  EXPECT_EQ(KestrinLockFolderExclusive(dir.path(), 60000, second), 0);
  release.join();
  KestrinUnlockFile(second);
  // The lock file still exists as a plain file, hence ENOTDIR and not ENOENT.
  EXPECT_EQ(KestrinLockFolderExclusive(lockFile, 50, second), ENOTDIR);
  EXPECT_EQ(KestrinLockFolderExclusive(dir.path() + "/missing", 50, second), ENOENT);
}

TEST(NativeMemory, MappedPagesAreZeroedAndWritable) {
  const std::size_t length = std::size_t(5) << 20;
  auto* p = static_cast<unsigned char*>(KestrinMapPages(length));
  ASSERT_NE(p, nullptr);
  // The mapping is 5 MiB and the advice covers the bytes from 2 MiB up to 4 MiB, so both bytes
  // checked below lie outside the advised range.
  KestrinAdviseHugePages(p + (std::size_t(2) << 20), std::size_t(2) << 20);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[length - 1], 0);
  p[length - 1] = 7;
  EXPECT_EQ(p[length - 1], 7);
  KestrinUnmapPages(p, length);
}

}  // namespace

}  // namespace native_file_test
