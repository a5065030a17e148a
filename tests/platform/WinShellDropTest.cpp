// Drop blocks: names of any length, and damaged blocks read as fewer files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinShellDrop.h"

namespace {

// A drop handle is the global memory handle of its block, so a cast is enough.
HDROP AsDrop(HGLOBAL block) { return reinterpret_cast<HDROP>(block); }

// A block with the given header and raw bytes after it.
HGLOBAL RawBlock(DROPFILES header, const std::string& tail) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(header) + tail.size());
  auto* p = static_cast<char*>(GlobalLock(block));
  std::memcpy(p, &header, sizeof(header));
  std::memcpy(p + sizeof(header), tail.data(), tail.size());
  GlobalUnlock(block);
  return block;
}

TEST(WinShellDropTest, NamesOfAnyLengthRoundTrip) {
  // This name has 11 + 600 + 4 = 615 characters, well past MAX_PATH.
  const std::u16string longName = u"/home/user/" + std::u16string(600, u'x') + u".jpg";
  const std::vector<std::u16string> paths = {u"/tmp/a b.dng", longName, u"/tmp/\u00e9t\u00e9.jpg"};
  HGLOBAL block = KestrinCreateDropFiles(paths, POINT{12, 34}, FALSE);
  ASSERT_NE(block, nullptr);
  HDROP drop = AsDrop(block);
  // Index 0xFFFFFFFF asks for the number of files.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
  // A null buffer asks for the length, which leaves out the closing null; hence the extra unit in
  // the buffer below.
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), longName.size());
  std::vector<WCHAR> buffer(longName.size() + 1);
  EXPECT_EQ(DragQueryFileW(drop, 1, buffer.data(), static_cast<UINT>(buffer.size())), longName.size());
  EXPECT_EQ(std::u16string(buffer.data()), longName);
  WCHAR small[5];
  // Five units hold four characters and the null, so the name is cut to "/tmp" and 4 is returned.
  EXPECT_EQ(DragQueryFileW(drop, 0, small, 5), 4u);
  EXPECT_EQ(std::u16string(small), u"/tmp");
  // Index 3 is one past the last of three names.
  EXPECT_EQ(DragQueryFileW(drop, 3, small, 5), 0u);
  EXPECT_EQ(KestrinDropFileNames(drop), paths);
  POINT pt{};
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  EXPECT_EQ(pt.x, 12);
  EXPECT_EQ(pt.y, 34);
  // DragFinish frees the block, so the handle must not be used after it.
  DragFinish(drop);

  // An empty name would read as the end of the list, and a null inside a name would split it in
  // two, so no block is made for either.
  EXPECT_EQ(KestrinCreateDropFiles({u""}, POINT{}, FALSE), nullptr);
  EXPECT_EQ(KestrinCreateDropFiles({std::u16string(u"a\0b", 3)}, POINT{}, FALSE), nullptr);
}

TEST(WinShellDropTest, DamagedBlocksReadAsFewerFiles) {
  // Gives the UTF-16 units as raw bytes, two for each unit.
  const auto wide = [](std::u16string s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); };
  struct Case {
    const char* name;
    DROPFILES header;
    std::string tail;
    std::vector<std::u16string> names;
  };
  // The header holds the list offset, the point, the non-client flag and the wide flag; 20 is its
  // own size, so the list starts right behind it. The explicit string lengths keep the embedded
  // nulls and decide which closing nulls are present.
  const std::vector<Case> cases = {
      {"utf-8 names", {20, {0, 0}, FALSE, FALSE}, std::string("/a\0/\xc3\xa9\0\0", 7), {u"/a", u"/\u00e9"}},
      {"no closing null keeps complete names", {20, {0, 0}, FALSE, TRUE}, wide(std::u16string(u"/a\0/bc", 6)), {u"/a"}},
      {"odd byte at the end", {20, {0, 0}, FALSE, TRUE}, wide(std::u16string(u"/a\0", 3)) + "x", {u"/a"}},
      {"list offset inside the header", {4, {0, 0}, FALSE, TRUE}, wide(std::u16string(u"/a\0\0", 4)), {}},
      {"list offset past the end", {0x7FFFFFFF, {0, 0}, FALSE, TRUE}, wide(std::u16string(u"/a\0\0", 4)), {}},
      {"empty list", {20, {0, 0}, FALSE, TRUE}, wide(std::u16string(u"\0\0", 2)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = RawBlock(c.header, c.tail);
    EXPECT_EQ(KestrinDropFileNames(AsDrop(block)), c.names);
    // The count must agree with the list of names, also for damaged blocks.
    EXPECT_EQ(DragQueryFileW(AsDrop(block), 0xFFFFFFFFu, nullptr, 0), c.names.size());
    GlobalFree(block);
  }
  // A block too small for its header, and handles that are not blocks.
  HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE, 8);
  // Eight bytes cannot hold the 20-byte header, so the count is zero.
  EXPECT_EQ(DragQueryFileW(AsDrop(tiny), 0xFFFFFFFFu, nullptr, 0), 0u);
  GlobalFree(tiny);
  int notABlock = 0;
  EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(&notABlock), 0xFFFFFFFFu, nullptr, 0), 0u);
  EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
  POINT pt;
  EXPECT_FALSE(DragQueryPoint(nullptr, &pt));
}

}  // namespace
