#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

#include "dng/foundation/dng_memory_stream.h"
#include "raw/pipe/wz_file_digest.h"
#include "raw/pipe/wz_file_fingerprint.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_fingerprint_cache.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::ProgramOutput;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;
using kestrin_test::TempFolder;
using kestrin_test::WriteFile;

std::string RandomBytes(std::size_t n, uint32 seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Hex(const dng_digest16& digest) {
  char text[33];
  digest.ToHexText(text);
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// What md5sum says of a file: its first 32 characters.
std::string Md5sum(const std::string& path) { return ProgramOutput({"md5sum", path}).substr(0, 32); }

dng_digest16 DigestOfFile(const std::string& path, bool useIdentifier) {
  auto stream = wz_new_file_for_path(path)->OpenStream(wz_access_read, 4096);
  return wz_file_digest(*stream, useIdentifier);
}

// A little-endian TIFF header and IFD0 with one entry of the given type and
// count, whose 16 value bytes follow.
std::string TiffWithIdentifier(uint16 tag, uint16 type, uint32 count) {
  std::string t = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2);
  auto put16 = [&](uint16 v) { t += static_cast<char>(v & 0xFF), t += static_cast<char>(v >> 8); };
  auto put32 = [&](uint32 v) { put16(static_cast<uint16>(v)), put16(static_cast<uint16>(v >> 16)); };
  put16(tag);
  put16(type);
  put32(count);
  put32(26);  // after the entry and the next-IFD word
  put32(0);
  for (int i = 0; i < 16; ++i) t += static_cast<char>(0xA0 + i);
  return t + RandomBytes(1000, 3);
}

TEST(FileDigestTest, SampledDigestEqualsMd5OfTheBlocksCutWithDd) {
  TempFolder temp("kestrin-digest");
  const std::string file = temp / "300000";
  WriteFile(file, RandomBytes(300000, 1));
  // Blocks of 64 KiB at 4096, 77824, 151552 and 229376: 16 pages each.
  std::string blocks;
  for (const char* skip : {"1", "19", "37", "56"}) {
    const std::string part = temp / (std::string("part") + skip);
    ASSERT_EQ(RunProgram({"dd", "if=" + file, "of=" + part, "bs=4096", std::string("skip=") + skip, "count=16"}), 0);
    blocks += Slurp(part);
  }
  ASSERT_EQ(blocks.size(), 4u * 65536);
  WriteFile(temp / "blocks", blocks);
  EXPECT_EQ(Hex(DigestOfFile(file, false)), Md5sum(temp / "blocks"));

  // Up to 256 KiB every byte counts.
  WriteFile(temp / "small", RandomBytes(262144, 2));
  EXPECT_EQ(Hex(DigestOfFile(temp / "small", false)), Md5sum(temp / "small"));
}

TEST(FileDigestTest, LargeFilesAreSampledAsIf16MiBLong) {
  TempFolder temp("kestrin-digest");
  const std::string head = RandomBytes(16777216, 4);
  WriteFile(temp / "16MiB", head);
  WriteFile(temp / "20MiB", head + RandomBytes(4 << 20, 5));
  EXPECT_EQ(DigestOfFile(temp / "20MiB", false), DigestOfFile(temp / "16MiB", false));
}

TEST(FileDigestTest, RawDataIdentifierOnlyWhenAskedAndWellFormed) {
  TempFolder temp("kestrin-digest");
  struct Case {
    uint16 tag, type;
    uint32 count;
    bool identifier;
  } cases[] = {{50781, 1, 16, true}, {50781, 7, 16, false}, {50781, 1, 15, false}, {50780, 1, 16, false}};
  for (const Case& c : cases) {
    const std::string path = temp / "tiff";
    WriteFile(path, TiffWithIdentifier(c.tag, c.type, c.count));
    const std::string withId = Hex(DigestOfFile(path, true));
    EXPECT_EQ(withId == "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf", c.identifier) << c.tag << " " << c.type << " " << c.count;
    EXPECT_EQ(Hex(DigestOfFile(path, false)), Md5sum(path));
    if (!c.identifier) {
      EXPECT_EQ(withId, Md5sum(path));
    }
  }
  const std::string garbage = "MM\0*garbage";
  dng_stream stream(garbage.data(), static_cast<uint32>(garbage.size()));
  EXPECT_TRUE(wz_read_raw_data_unique_id(stream).IsNull());
}

TEST(FileDigestTest, FingerprintFollowsPathTimesAndTail) {
  TempFolder temp("kestrin-digest");
  const std::string path = temp / "image";
  WriteFile(path, RandomBytes(1000, 6));
  const auto file = wz_new_file_for_path(path);
  const dng_digest16 quick = wz_file_fingerprint(*file, false);
  const dng_digest16 full = wz_file_fingerprint(*file, true);
  EXPECT_NE(quick, full);
  EXPECT_EQ(wz_file_fingerprint(*file, true), full);

  auto setTime = [&](time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  setTime(1000000000);
  const dng_digest16 before = wz_file_fingerprint(*file, true);
  // The middle of the file is not read: only the path, times, length and tail.
  std::string bytes = Slurp(path);
  bytes[100] ^= 1;
  WriteFile(path, bytes);
  setTime(1000000000);
  EXPECT_EQ(wz_file_fingerprint(*file, true), before);
  bytes[999] ^= 1;
  WriteFile(path, bytes);
  setTime(1000000000);
  EXPECT_NE(wz_file_fingerprint(*file, true), before);
  setTime(1000000001);
  EXPECT_NE(wz_file_fingerprint(*file, false), wz_file_fingerprint(*wz_new_file_for_path(path + "x"), false));
}

TEST(FileDigestTest, CachedDigestIsKeyedByTheQuickFingerprint) {
  TempFolder temp("kestrin-digest");
  const std::string path = temp / "image";
  WriteFile(path, RandomBytes(5000, 7));
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const auto file = wz_new_file_for_path(path);
  const dng_digest16 digest = wz_file_content_digest(*file);
  EXPECT_EQ(Hex(digest), Md5sum(path));

  // A change the quick fingerprint cannot see tells a cache hit from a miss.
  std::string bytes = Slurp(path);
  bytes[10] ^= 1;
  wz_file_system_initialize();
  wz_fingerprint_cache_start();
  EXPECT_EQ(wz_file_digest_cached(*file), digest);
  WriteFile(path, bytes);
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(wz_file_digest_cached(*file), digest);
  wz_fingerprint_cache_stop();
  wz_file_system_terminate();
  // Without the cache every call reads the file.
  EXPECT_NE(wz_file_digest_cached(*file), digest);
}

// The change digest sees any write, the time put back or not, and a file
// replaced under its name; reading the file changes nothing.
TEST(FileDigestTest, ChangeDigestSeesEveryWriteToTheFile) {
  TempFolder temp("kestrin-change");
  const std::string path = temp / "image", other = temp / "other";
  const std::string bytes = RandomBytes(300000, 5);
  WriteFile(path, bytes);
  const dng_digest16 first = wz_file_change_digest(path);
  ASSERT_FALSE(first.IsNull());
  EXPECT_EQ(Slurp(path), bytes);
  EXPECT_EQ(wz_file_change_digest(path), first);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // The same bytes written again, then the times set back.
  WriteFile(path, bytes);
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const dng_digest16 rewritten = wz_file_change_digest(path);
  EXPECT_NE(rewritten, first);
  // Another file of the same bytes and times renamed over it.
  WriteFile(other, bytes);
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  EXPECT_NE(wz_file_change_digest(path), rewritten);
  // No file, a folder: none.
  EXPECT_TRUE(wz_file_change_digest(temp / "missing").IsNull());
  EXPECT_TRUE(wz_file_change_digest(temp.Path().string()).IsNull());
}

}  // namespace
