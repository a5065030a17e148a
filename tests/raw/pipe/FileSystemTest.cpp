/*
 * Exercises folders, files and streams against a real temporary folder and compares error codes,
 * paths, contents and times with what POSIX calls report. The fixture starts the file system
 * before a test and stops it afterwards; tests reach it through Files() or through fFolder, which
 * stands for the temporary folder. Expected failures run inside DngErrorOf, which yields the code
 * to compare. Tests that need special conditions set them up themselves: a child process for
 * permissions, environment variables and a restart for the special folders.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin::test::ScopedEnv;
using kestrin_test::TempFolder;
using kestrin_test::WriteFile;

class FileSystemTest : public ::testing::Test {
 protected:
  // The folder starts with one ten-byte file and one empty sub-folder. The listing test expects
  // exactly these two names, and the read past the end relies on the length of ten.
  void SetUp() override {
    wz_file_system_initialize();
    fFolder = wz_new_directory_for_path(fTemp.Path().string());
    WriteFile(fTemp / "file", "0123456789");
    ASSERT_EQ(::mkdir((fTemp / "sub").c_str(), 0700), 0);
  }
  void TearDown() override { wz_file_system_terminate(); }

  // Asks for the instance on every call, so a test that stops and restarts the file system goes on
  // with the new one.
  const wz_file_system& Files() const { return *wz_file_system::Get(); }

  TempFolder fTemp{"kestrin-wzfs"};
  // Declared after fTemp and so destroyed before it. TearDown has already run by then, so this
  // object is released after the file system has stopped.
  std::unique_ptr<wz_directory> fFolder;
};

TEST_F(FileSystemTest, EachFailureHasItsCode) {
  const std::string tmp = fTemp.Path().string();
  // The table only stores the calls; they run in the loop below, in this order. Each needs its own
  // exact code, since neighbouring mistakes differ: a missing folder path and a folder path naming
  // a file are told apart.
  struct Case {
    const char* what;
    std::function<void()> run;
    int32 code;
  };
  const Case cases[] = {
      {"file named like a folder", [&] { fFolder->File("sub", false); }, wz_error_not_a_file},
      {"missing file", [&] { fFolder->File("none", false); }, wz_error_file_not_found},
      {"read a missing file (0)", [&] { wz_new_file_for_path(tmp + "/none")->OpenStream(0, 4096); },
       wz_error_file_not_found},
      {"read a missing file (1)", [&] { wz_new_file_for_path(tmp + "/none")->OpenStream(1, 4096); },
       wz_error_file_not_found},
      {"open a folder as a file", [&] { wz_new_file_for_path(tmp + "/sub")->OpenStream(0, 4096); },
       wz_error_not_a_file},
      {"open a FIFO (would wait for a writer)",
       [&] {
         // A failed ASSERT only leaves this lambda. The case then raises no error, and the
         // comparison in the loop fails as well.
         ASSERT_EQ(::mkfifo((fTemp / "fifo").c_str(), 0600), 0);
         wz_new_file_for_path(tmp + "/fifo")->OpenStream(0, 4096);
       },
       wz_error_not_a_file},
      {"path ending in a slash", [&] { Files().FileForPath(tmp + "/sub/", false); }, wz_error_not_a_file},
      {"read a device (may never end)", [&] { wz_new_file_for_path("/dev/zero")->OpenStream(0, 4096); },
       wz_error_not_a_file},
      {"over-long path", [&] { Files().FileForPath("/" + std::string(5000, 'x'), false); }, wz_error_file_not_found},
      {"folder path naming a file", [&] { Files().DirectoryForPath(tmp + "/file"); }, wz_error_not_a_directory},
      {"missing folder path", [&] { Files().DirectoryForPath(tmp + "/none"); }, wz_error_directory_not_found},
      {"missing sub-folder", [&] { fFolder->Directory("none", false); }, wz_error_directory_not_found},
      {"sub-folder named like a file", [&] { fFolder->Directory("file", false); }, wz_error_directory_not_found},
      {"folder below a file", [&] { fFolder->Directory("file/x", true); }, wz_error_create_directory_failed},
      {"file below a file", [&] { fFolder->File("file/x", true); }, wz_error_create_file_failed},
      {"delete a missing file", [&] { wz_new_file_for_path(tmp + "/none")->Delete(); }, wz_error_delete_file_failed},
      // The stream sees the end before it asks the file.
      {"read past the end",
       [&] {
         auto s = wz_new_file_for_path(tmp + "/file")->OpenStream(0, 4096);
         // One byte more than the file holds, so the request crosses the end by the smallest
         // amount.
         uint8 bytes[11];
         s->ReadBytes(bytes, 11);
       },
       dng_error_end_of_file},
      {"write to a full disk",
       [&] {
         // Linux lets this device be opened but fails every write for lack of space. The four
         // bytes fit in the 4096-byte buffer, so Flush is needed to force them out.
         auto s = wz_new_file_for_path("/dev/full")->OpenStream(2, 4096);
         s->WriteUInt32(1);
         s->Flush();
       },
       dng_error_write_failure},
      {"unknown access mode", [&] { wz_new_file_for_path(tmp + "/file")->OpenStream(4, 4096); }, dng_error_program},
      {"unknown special folder", [&] { Files().SpecialDirectory(6, false); }, dng_error_program},
  };
  for (const Case& c : cases) EXPECT_EQ(DngErrorOf(c.run), c.code) << c.what;
  // The Find calls return null where File and Directory throw, and make no difference between a
  // missing name and one of the wrong kind.
  EXPECT_EQ(fFolder->FindFile("sub"), nullptr);
  EXPECT_EQ(fFolder->FindFile("none"), nullptr);
  EXPECT_EQ(fFolder->FindDirectory("file"), nullptr);
  EXPECT_EQ(fFolder->FindDirectory("none"), nullptr);
}

// Must not run as root, whom mode 0 does not stop. The code depends on the access asked for:
// reading and read-write opens are refused with different ones. Failures are recorded in the test
// state, which the child process below turns into its exit status.
void ExpectLockedFileRefused(const TempFolder& folder) {
  WriteFile(folder / "locked", "x");
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0), 0);
  const auto locked = wz_new_file_for_path(folder / "locked");
  EXPECT_EQ(DngErrorOf([&] { locked->OpenStream(wz_access_read, 4096); }), wz_error_access_denied);
  EXPECT_EQ(DngErrorOf([&] { locked->OpenStream(wz_access_read_write, 4096); }), wz_error_write_access_denied);
}

TEST_F(FileSystemTest, PermissionsMapToAccessCodes) {
  if (::geteuid() != 0) return ExpectLockedFileRefused(fTemp);
  // Root reads and writes any file: the checks run in a child that has
  // become an ordinary user, in a folder of that user's own.
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it neither returns into its copy of the test runner nor
  // runs exit handlers meant for the parent.
  if (child == 0) {
    // Groups go first and the user last: after setuid the process no longer has the right to
    // change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0) ::_exit(2);
    {
      // The fixture's folder belongs to root, so the child makes its own. The inner block ends
      // before _exit, which runs no destructors, so that this folder object is still destroyed.
      const TempFolder own("kestrin-wzfs-user");
      if (own.Path().empty()) ::_exit(3);
      ExpectLockedFileRefused(own);
    }
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read, so this comes before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the checks failed (above); 2: could not become nobody; 3: no folder";
}

TEST_F(FileSystemTest, StreamsWriteReadAndTruncate) {
  const auto file = fFolder->File("data", true);
  {
    auto s = file->OpenStream(wz_access_read_write, 16);
    // 100 values of 4 bytes make 400 bytes through a 16-byte buffer, so the data crosses many
    // buffer boundaries.
    for (uint32 i = 0; i < 100; ++i) s->WriteUInt32(i);
    s->Flush();
  }
  {
    auto s = file->OpenStream(wz_access_read, 16);
    EXPECT_EQ(s->Length(), 400u);
    // The last value starts at 99 x 4 = 396.
    s->SeekForRead(396);
    s->SetBigEndian(s->IsBigEndian());
    EXPECT_EQ(s->ReadUInt32(), 99u);
  }
  // Opening in this mode is enough to empty the file; the stream is dropped at once without a
  // write.
  file->OpenStream(wz_access_read_write_truncate, 16);
  EXPECT_EQ(file->OpenStream(wz_access_read, 16)->Length(), 0u);
}

TEST_F(FileSystemTest, NamesParentsListsAndEquality) {
  const auto file = Files().FileForPath(fTemp / "file", false);
  EXPECT_EQ(file->Name(), "file");
  // A folder's path ends in a slash, a file's does not.
  EXPECT_EQ(file->Parent()->Path(), fTemp.Path().string() + "/");
  EXPECT_TRUE(file->SameAs(*wz_new_file_for_path(fTemp / "file")));
  // Names differing only in case are different files. No "File" exists on disk, and the object can
  // be made all the same.
  EXPECT_FALSE(file->SameAs(*wz_new_file_for_path(fTemp / "File")));
  EXPECT_EQ(wz_file_cast(*file), file->Path());

  std::vector<std::string> files, folders;
  fFolder->List(&files, &folders);
  EXPECT_EQ(files, std::vector<std::string>{"file"});
  EXPECT_EQ(folders, std::vector<std::string>{"sub"});
  EXPECT_EQ(fFolder->Directory("sub", false)->Path(), fTemp.Path().string() + "/sub/");
}

TEST_F(FileSystemTest, TimesAreFileTimes) {
  const auto file = fFolder->File("file", false);
  struct stat st {};
  ASSERT_EQ(::stat(file->Path().c_str(), &st), 0);
  // Ticks of 100 ns since 1601; 11644473600 is the number of seconds from then to 1970. A time of
  // 1 s and 250 ns after 1970 gives 11644473601 x 10000000 + 2.
  const uint64 expected = (uint64(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL + st.st_mtim.tv_nsec / 100;
  EXPECT_EQ(file->ModificationTime(), expected);
  // Not every file system keeps a birth time; when it does, it is no later.
  const uint64 created = file->CreationTime();
  // 10000000 ticks are one second of tolerance.
  EXPECT_TRUE(created == 0 || created <= expected + 10000000);
  // A missing file has time 0 and raises no error.
  EXPECT_EQ(wz_new_file_for_path(fTemp / "none")->ModificationTime(), 0u);
  EXPECT_GE(Files().Now(), expected);
}

TEST_F(FileSystemTest, SpecialFoldersFollowTheUsersFolders) {
  ScopedEnv data("XDG_DATA_HOME", fTemp / "data");
  ScopedEnv cache("XDG_CACHE_HOME", fTemp / "cache");
  ScopedEnv tmp("TMPDIR", fTemp / "sub");
  // Folders are found when the file system starts.
  wz_file_system_terminate();
  // TearDown ends this second start, so starts and stops stay paired.
  wz_file_system_initialize();
  // The lookup without creation has to come first, as the next call makes the folder together with
  // its missing parents. TMPDIR names "sub", which exists, so the last lookup succeeds without
  // creating.
  EXPECT_EQ(DngErrorOf([&] { Files().SpecialDirectory(wz_special_user_app_data, false); }),
            wz_error_directory_not_found);
  EXPECT_EQ(Files().SpecialDirectory(wz_special_user_app_data, true)->Path(), fTemp / "data/Kestrin/");
  EXPECT_EQ(DngErrorOf([&] { Files().SpecialDirectory(wz_special_engine_cache, false); }),
            wz_error_directory_not_found);
  EXPECT_EQ(Files().SpecialDirectory(wz_special_engine_cache, true)->Path(),
            fTemp / "cache/Kestrin/Kelbo/Brenvar/Cache/");
  EXPECT_EQ(Files().SpecialDirectory(wz_special_temporary, false)->Path(), fTemp / "sub/");
}

// The guard creates a missing file when it is built and decides in its destructor, hence the inner
// blocks.
TEST_F(FileSystemTest, GuardRemovesWhatItMadeOrWhatChanged) {
  { wz_file_guard made(*fFolder, "index"); }
  EXPECT_EQ(fFolder->FindFile("index"), nullptr);
  { wz_file_guard unchanged(*fFolder, "file"); }
  EXPECT_NE(fFolder->FindFile("file"), nullptr);
  {
    wz_file_guard changed(*fFolder, "file");
    // Leaves the access time alone and sets the modification time to one second after 1970. That
    // is sure to differ from the time the guard saw, without waiting for the clock, while the
    // contents stay the same.
    timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (fTemp / "file").c_str(), later, 0), 0);
  }
  EXPECT_EQ(fFolder->FindFile("file"), nullptr);
  {
    wz_file_guard kept(*fFolder, "index");
    // Without this call the new file would be removed, as in the first block.
    kept.Disarm();
  }
  EXPECT_NE(fFolder->FindFile("index"), nullptr);
}

}  // namespace
