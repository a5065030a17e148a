/*
 * Checks how wz_image tiles move to a temporary file when memory is limited, and what happens when
 * that file cannot grow or there is no file system to hold it. Both the file system and the
 * scratch system are state of the whole process: the first two tests start the file system, then
 * scratch, and stop them in reverse, and the last one counts on finding no file system.
 * FileSizeLimit changes process state as well, so it is held only around the writes it must break.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_scratch.h"
#include "tests/support/ErrorCode.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin::test::ScopedEnv;
using kestrin_test::Slurp;
using kestrin_test::TempFolder;
using kestrin_test::WriteFile;

// Writes a 2000 x 3000 single-plane image of distinct values and reads it
// back; true when every sample came back.
bool RoundTrip() {
  wz_image image(dng_int_rect(0, 0, 2000, 3000), 1, ttShort, gDefaultDNGAllocator);
  std::vector<uint16> samples(2000 * 3000);
  // Bits 16 to 31 of the product scatter neighbouring samples, so a misplaced tile shows: samples
  // 0, 1 and 2 become 0, 40503 and 15470.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16>(i * 2654435761u >> 16);
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fRowStep = 3000;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = samples.data();
  image.Put(buffer);
  std::vector<uint16> back(samples.size());
  buffer.fData = back.data();
  image.Get(buffer);
  return back == samples;
}

// The scratch file of this process below `folder`, as /proc shows it.
std::string ScratchFileUnder(const std::string& folder) {
  // A nameless file appears in no directory, so the open descriptors are searched instead. The
  // link text still starts with the folder, and the returned path is the /proc entry, through
  // which stat reaches the open file.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.rfind(folder, 0) == 0) return entry.path().string();
  }
  return {};
}

TEST(ScratchFileTest, PrivateNamelessAndLeavesOtherFilesAlone) {
  TempFolder temp("kestrin-scratch");
  const std::string folder = temp.Path().string();
  WriteFile(temp / "victim", "keep");
  ASSERT_EQ(::symlink((temp / "victim").c_str(), (temp / "wz_sdk_00000000.tmp").c_str()), 0);
  WriteFile(temp / "wz_sdk_12345678.tmp", "keep too");
  // Set before the file system starts, so that the scratch file goes into the folder holding the
  // prepared files.
  ScopedEnv tmp("TMPDIR", folder);
  wz_file_system_initialize();
  wz_scratch_start();
  ASSERT_TRUE(wz_scratch_running());
  wz_scratch_set_limit(1 << 20);

  EXPECT_TRUE(RoundTrip());
  EXPECT_GT(wz_scratch_tiles_written(), 0u);
  const std::string fd = ScratchFileUnder(folder);
  ASSERT_FALSE(fd.empty());
  struct stat st {};
  ASSERT_EQ(::stat(fd.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);  // no name anyone could open or replace
  // The three entries are victim, the link and the second .tmp file; a scratch file with a name
  // would be a fourth.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
  EXPECT_EQ(Slurp(temp / "victim"), "keep");
  EXPECT_EQ(Slurp(temp / "wz_sdk_12345678.tmp"), "keep too");

  // One scratch system at a time.
  EXPECT_EQ(DngErrorOf(wz_scratch_start), dng_error_program);
  EXPECT_TRUE(wz_scratch_running());

  wz_scratch_stop();
  wz_file_system_terminate();
  EXPECT_TRUE(ScratchFileUnder(folder).empty());
}

// A file-size limit stands in for a full disk: writes past it fail.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &fOld);
    fOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = fOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &fOld);
    ::signal(SIGXFSZ, fOldHandler);
  }

 private:
  rlimit fOld{};
  sighandler_t fOldHandler;
};

TEST(ScratchFileTest, AFullDiskIsAnErrorAndLosesNoPixels) {
  TempFolder temp("kestrin-scratch");
  ScopedEnv tmp("TMPDIR", temp.Path().string());
  wz_file_system_initialize();
  wz_scratch_start();
  ASSERT_TRUE(wz_scratch_running());
  wz_scratch_set_limit(1 << 20);
  wz_image image(dng_int_rect(0, 0, 2000, 3000), 1, ttShort, gDefaultDNGAllocator);
  std::vector<uint16> row(3000);
  dng_pixel_buffer buffer;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = row.data();
  int32 failedAt = -1, code = 0;
  {
    FileSizeLimit full(2 << 20);
    for (int32 r = 0; r < 2000 && failedAt < 0; ++r) {
      for (int32 c = 0; c < 3000; ++c) row[size_t(c)] = uint16(r * 31 + c);
      buffer.fArea = dng_int_rect(r, 0, r + 1, 3000);
      code = DngErrorOf([&] { image.Put(buffer); });
      if (code != 0) failedAt = r;
    }
  }
  // Above zero means that a failure did happen, since failedAt would otherwise still be -1, and
  // that at least one whole row was stored before it.
  ASSERT_GT(failedAt, 0);
  EXPECT_EQ(code, dng_error_memory_full);
  // Every row written before the failure reads back, from memory or file.
  for (int32 r = 0; r < failedAt; ++r) {
    buffer.fArea = dng_int_rect(r, 0, r + 1, 3000);
    // Before this call the buffer holds another row's values, at least 31 off in each column, so a
    // Get that wrote nothing would be caught.
    image.Get(buffer);
    for (int32 c = 0; c < 3000; c += 7) ASSERT_EQ(row[size_t(c)], uint16(r * 31 + c)) << r << "," << c;
  }
  wz_scratch_stop();
  wz_file_system_terminate();
}

TEST(ScratchFileTest, WithoutAFileSystemTilesStayInMemory) {
  ASSERT_EQ(wz_file_system::Get(), nullptr);
  wz_scratch_start();
  // Starting without a file system is no error; scratch just stays off, and the images keep
  // working.
  EXPECT_FALSE(wz_scratch_running());
  EXPECT_TRUE(RoundTrip());
  EXPECT_EQ(wz_scratch_tiles_written(), 0u);
  wz_scratch_stop();
}

}  // namespace
