// Engine checksum, MD5, bounded copies, paths and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "EngineTestSupport.h"
#include "color/engine/interface/ZelvUtilities.h"

using namespace zelv_test;

TEST(ZelvChecksum, SeedNoInversionAndNeverZero) {
  EXPECT_EQ(ZelvChecksum::Of(nullptr, 0), 0x1BADBABEu);
  // One byte by hand: the table entry of (seed ^ byte) & 0xFF.
  uint32_t c = 0xBE ^ 'a';
  for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  const uint8_t a = 'a';
  EXPECT_EQ(ZelvChecksum::Of(&a, 1), (0x1BADBABEu >> 8) ^ c);
  // Bytes that drive the state to 0 are reported as 1.
  const std::vector<uint8_t> prefix = {1, 2, 3};
  std::vector<uint8_t> bytes = prefix;
  const auto patch = ChecksumPatch(prefix, 0);
  bytes.insert(bytes.end(), patch.begin(), patch.end());
  EXPECT_EQ(ZelvChecksum::Of(bytes.data(), bytes.size()), 1u);
}

TEST(ZelvMD5, PublishedVectorsAndRepeatedFinal) {
  struct Case {
    std::string text;
    const char* hex;
  } cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
               {"abc", "900150983cd24fb0d6963f7d28e17f72"},
               {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"}};
  for (const auto& c : cases) {
    ZelvMD5 md5;
    // Fed unaligned and in two pieces.
    std::vector<uint8_t> buf(c.text.size() + 1);
    std::memcpy(buf.data() + 1, c.text.data(), c.text.size());
    const size_t half = c.text.size() / 2;
    md5.Update(buf.data() + 1, half);
    md5.Update(buf.data() + 1 + half, c.text.size() - half);
    const uint8_t* d = md5.Final();
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, c.hex) << c.text.size();
    EXPECT_TRUE(ZelvDigestEqual(md5.Final(), d));
  }
  uint8_t z[16];
  ZelvDigestClear(z);
  EXPECT_TRUE(ZelvDigestIsZero(z));
  EXPECT_EQ(byte_swap_32(0x11223344u), 0x44332211u);
}

TEST(ZelvStrings, BoundedCopies) {
  struct Case {
    const char* name;
    int (*op)(char*, uint32_t, const char*, uint32_t);
    const char* start;
    const char* src;
    uint32_t size, count;
    int result;
    const char* text;
  } cases[] = {
      {"copy fits", [](char* d, uint32_t s, const char* x, uint32_t) { return ZelvStrCopy(d, s, x); }, "", "abc", 4, 0,
       0, "abc"},
      {"copy cut", [](char* d, uint32_t s, const char* x, uint32_t) { return ZelvStrCopy(d, s, x); }, "", "abcdef", 4,
       0, -2, "abc"},
      {"copy null src", [](char* d, uint32_t s, const char*, uint32_t) { return ZelvStrCopy(d, s, nullptr); }, "zz", "",
       4, 0, -1, ""},
      {"ncopy count", ZelvStrNCopy, "", "abcdef", 8, 2, 0, "ab"},
      {"ncopy zero count", ZelvStrNCopy, "zz", "abcdef", 8, 0, 0, ""},
      {"ncopy cut", ZelvStrNCopy, "", "abcdef", 3, 5, -2, "ab"},
      {"cat fits", [](char* d, uint32_t s, const char* x, uint32_t) { return ZelvStrCat(d, s, x); }, "ab", "cd", 8, 0,
       0, "abcd"},
      {"cat cut", [](char* d, uint32_t s, const char* x, uint32_t) { return ZelvStrCat(d, s, x); }, "ab", "cdef", 5, 0,
       -2, "abcd"},
      {"ncat count", ZelvStrNCat, "ab", "cdef", 8, 1, 0, "abc"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.start);
    EXPECT_EQ(c.op(buf, c.size, c.src, c.count), c.result) << c.name;
    EXPECT_STREQ(buf, c.text) << c.name;
  }
  char full[4] = {'x', 'y', 'z', 'w'};  // no terminator within the size
  EXPECT_EQ(ZelvStrCat(full, 4, "a"), -1);
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(ZelvStrCat(nullptr, 0, "a"), 0);
  EXPECT_EQ(ZelvStrNCopy(nullptr, 0, "a", 0), 0);
  EXPECT_EQ(ZelvStrCopy(nullptr, 4, "a"), -1);
}

TEST(ZelvPaths, AppendPartsAndExtensions) {
  struct Append {
    std::u16string path, name, result;
  } appends[] = {{u"/dir/", u"/file", u"/dir/file"},
                 {u"/dir", u"file", u"/dir/file"},
                 {u"/dir/", u"file", u"/dir/file"},
                 {u"/dir", u"/file", u"/dir/file"},
                 {u"", u"file", u"file"}};
  for (const auto& a : appends) {
    std::u16string p = a.path;
    ZelvPathAppend(p, a.name);
    EXPECT_EQ(p, a.result);
  }
  struct Ext {
    std::u16string path;
    bool icc;
  } exts[] = {{u"/x/a.icc", true}, {u"/x/a.Icc", true}, {u"/x/a.ICM", false}, {u"/x/noext", false}};
  for (const auto& e : exts) EXPECT_EQ(ZelvPathHasExtension(e.path, "ICC"), e.icc);
  EXPECT_EQ(ZelvPathFileName(u"/no/such/dir/name.icc"), u"name.icc");
  EXPECT_EQ(ZelvPathBaseName(u"/no/such/dir/name.v2.icc"), u"name.v2");
  EXPECT_EQ(ZelvPathDirectory(u"/no/such/dir/name.icc"), u"/no/such/dir/");
  EXPECT_EQ(ZelvPathDirectory(u"/"), u"/");
  EXPECT_EQ(ZelvPathFileName(u"/"), u"");

  // Paths of any length survive conversion; a text that does not convert fails.
  std::string longName(1000, 'n');
  std::u16string wide;
  ASSERT_TRUE(ZelvUTF8ToUTF16("/tmp/" + longName, wide));
  EXPECT_EQ(wide.size(), 1005u);
  EXPECT_FALSE(ZelvUTF8ToUTF16("bad\xff", wide));
  EXPECT_TRUE(wide.empty());
  std::u16string base = u"/tmp";
  EXPECT_FALSE(ZelvPathAppendUTF8(base, "x\xc3"));
  EXPECT_EQ(base, u"/tmp");
}

TEST(ZelvFile, ShortReadsZeroFillAndFoldersAndDates) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zelv-file-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  std::u16string folder;
  ASSERT_TRUE(ZelvUTF8ToUTF16(dir.string(), folder));
  std::u16string sub = folder;
  EXPECT_FALSE(ZelvPathAddFolder(sub, "missing", false));
  EXPECT_EQ(sub, folder);
  EXPECT_TRUE(ZelvPathAddFolder(sub, "made", true));
  EXPECT_TRUE(ZelvPathIsDirectory(sub));

  std::u16string file = folder;
  ZelvPathAppend(file, u"data.bin");
  {
    ZelvFile f;
    f.CreateWrite(file);
    f.Write16(0x1234);
    f.Write("\x56\x78\x9A", 3);
  }
  uint16_t date[6];
  {
    using namespace std::chrono;
    const auto when = sys_days{year{2025} / 3 / 4} + hours{5} + minutes{6} + seconds{7} + milliseconds{800};
    std::filesystem::last_write_time(dir / "data.bin", file_clock::from_sys(when));
  }
  ZelvFileDate(file, date);
  const uint16_t expected[6] = {2025, 3, 4, 5, 6, 7};
  EXPECT_TRUE(std::equal(date, date + 6, expected))
      << date[0] << "-" << date[1] << "-" << date[2] << " " << date[3] << ":" << date[4] << ":" << date[5];
  ZelvFile f;
  f.OpenRead(file);
  uint16_t v[2];
  f.Read16(v, 2);
  EXPECT_EQ(v[0], 0x1234);
  EXPECT_EQ(v[1], 0x5678);
  f.Seek(3);
  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  try {
    f.Read(buf, 4);
    ADD_FAILURE() << "short read";
  } catch (const ZelvException& e) {
    EXPECT_EQ(e.code, ZelvFourCC("eof "));
  }
  EXPECT_EQ(buf[0], 0x78);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
  EXPECT_THROW(f.Read16(v, -1), ZelvException);
  f.Close();
  EXPECT_TRUE(ZelvPathDelete(file));
  ZelvFileDate(file, date);
  EXPECT_EQ(date[0], 0);
  // Neither a folder nor a pipe is a file to read; the pipe must not hang.
  std::u16string fifo = folder;
  ZelvPathAppend(fifo, u"pipe");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ZelvPathDelete(folder));
  for (const std::u16string& name : {file, folder, fifo}) {
    try {
      f.OpenRead(name);
      ADD_FAILURE();
    } catch (const ZelvException& e) {
      EXPECT_EQ(e.code, ZelvFourCC("fnf "));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ZelvTempBuffer, InlineThenFromTheContext) {
  Context c;
  const int64_t before = c.count.live;
  {
    ZelvTempBuffer small(c, 256);
    small.Data()[255] = 1;
    EXPECT_EQ(c.count.live, before);
    ZelvTempBuffer large(c, 257);
    large.Data()[256] = 1;
    EXPECT_EQ(c.count.live, before + 1);
  }
  EXPECT_EQ(c.count.live, before);
}
