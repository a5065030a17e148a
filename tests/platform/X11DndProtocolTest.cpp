// The X drag-and-drop messages and the file list they carry, without a
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11DndProtocol.h"

namespace x11_dnd_protocol_test {

namespace {

using kestrin::x11::ParseUriList;
using kestrin::x11::UriListLimits;

// The lists that must parse. The host name kestrel-box passed to the parser stands for this
// machine, so a file URI counts as local with an empty host, localhost or that name.
TEST(X11DndProtocolTest, FileListsOfThisMachine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::u16string> paths;
    std::size_t skipped;
  };
  const std::vector<Case> cases = {
      {"three spellings of a local file",
       "file:///tmp/a.jpg\r\nfile://localhost/tmp/b.jpg\r\nfile://kestrel-box/tmp/c.jpg\r\n",
       {u"/tmp/a.jpg", u"/tmp/b.jpg", u"/tmp/c.jpg"},
       0},
      {"single slash, LF ends and no final end", "file:/tmp/a\nFILE:///tmp/b", {u"/tmp/a", u"/tmp/b"}, 0},
      {"escapes decode to UTF-8 names",
       "file:///tmp/%C3%A9t%c3%a9%20%25%0A.dng\r\n",
       {u"/tmp/\u00e9t\u00e9 %\n.dng"},
       0},
      {"comments, blank lines, spaces and a closing null",
       "# from a file manager\r\n\r\n  file:///x  \r\n\0",
       {u"/x"},
       0},
      {"other schemes and hosts are skipped",
       "http://example.org/a.jpg\r\nfile://otherhost/tmp/a\r\nfile:///tmp/z\r\n",
       {u"/tmp/z"},
       2},
      {"a path longer than 260 units", "file:///" + std::string(700, 'p'), {u"/" + std::u16string(700, u'p')}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ParseUriList(c.text, "kestrel-box");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.paths, c.paths);
    // Only entries that name something elsewhere count as skipped: the http and otherhost lines
    // give 2, while comments and blank lines add nothing.
    EXPECT_EQ(r.skipped, c.skipped);
  }
}

TEST(X11DndProtocolTest, BadListsAreRefusedWhole) {
  // Limits low enough for short texts to pass: a third file exceeds 2, the 12 bytes of
  // /abcdefghijk exceed 10, and 65 bytes of a mere comment exceed 64.
  UriListLimits small;
  small.maxBytes = 64;
  small.maxFiles = 2;
  small.maxPathBytes = 10;
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"bad escape", "file:///ok\r\nfile:///tmp/%G1\r\n", "a file URI has a bad escape"},
      {"cut escape", "file:///tmp/%4", "a file URI has a bad escape"},
      {"escaped null", "file:///tmp/a%00b", "a file URI escapes a null"},
      {"relative path", "file:tmp/a", "a file URI's path is not absolute"},
      {"no path after the host", "file://localhost", "a file URI has no path"},
      {"query", "file:///tmp/a?b", "a file URI has a query or fragment"},
      {"control character", "file:///tmp/a\tb", "a file URI holds a control character"},
      {"not UTF-8", "file:///tmp/%FF", "a path is not UTF-8"},
      {"not a URI", "/tmp/a", "an entry is not a URI"},
      {"nothing local", "http://example.org/a\r\n", "the drop holds no local files"},
      {"empty", "", "the drop holds no local files"},
      {"too many files", "file:///a\nfile:///b\nfile:///c\n", "the file list names too many files"},
      {"path too long", "file:///abcdefghijk", "a path is too long"},
      {"list too big", std::string(65, '#'), "the file list is too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ParseUriList(c.text, "", small);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.paths.empty());
  }
}

TEST(X11DndProtocolTest, MessagesDecodeAndEncode) {
  using namespace kestrin::x11;
  XdndEnter enter;
  // The second long holds the version in its top byte and the more-types flag in bit 0. The last
  // three longs are type slots, and a zero slot is dropped, so 11, 0, 13 gives two types.
  const long enterLongs[5] = {0x400001, (5L << 24) | 1, 11, 0, 13};
  ASSERT_TRUE(DecodeXdndEnter(enterLongs, enter));
  EXPECT_EQ(enter.source, 0x400001u);
  EXPECT_EQ(enter.version, 5);
  EXPECT_TRUE(enter.moreTypes);
  EXPECT_EQ(enter.types, (std::vector<unsigned long>{11, 13}));
  // Version 2 is refused, but a version above ours is accepted and lowered to kXdndVersion, so 9
  // does not fail.
  const long oldEnter[5] = {0x400001, 2L << 24, 11, 0, 0};
  EXPECT_FALSE(DecodeXdndEnter(oldEnter, enter));
  const long newerEnter[5] = {0x400001, 9L << 24, 11, 0, 0};
  ASSERT_TRUE(DecodeXdndEnter(newerEnter, enter));
  EXPECT_EQ(enter.version, kXdndVersion);
  const long noSource[5] = {0, 5L << 24, 11, 0, 0};
  EXPECT_FALSE(DecodeXdndEnter(noSource, enter));

  XdndPosition pos;
  // The third long packs x in its upper 16 bits and y in the lower 16, both signed: 0xFFFE must
  // read as -2, not 65534.
  const long posLongs[5] = {0x400001, 0, (300L << 16) | 0xFFFE, 1234, 77};
  ASSERT_TRUE(DecodeXdndPosition(posLongs, pos));
  EXPECT_EQ(pos.rootX, 300);
  EXPECT_EQ(pos.rootY, -2);
  EXPECT_EQ(pos.time, 1234u);
  EXPECT_EQ(pos.action, 77u);

  XdndDrop drop;
  const long dropLongs[5] = {0x400001, 0, 999, 0, 0};
  ASSERT_TRUE(DecodeXdndDrop(dropLongs, drop));
  EXPECT_EQ(drop.time, 999u);
  EXPECT_EQ(DecodeXdndLeave(dropLongs), 0x400001u);

  const XdndActions actions{21, 22, 23};
  long l[5];
  // Bit 0 of the second long says the drop is accepted and bit 1 is set either way, hence 3 and
  // then 2. A refusal also clears the action, although the caller still passes copy.
  EncodeXdndStatus(0x500002, true, actions.copy, l);
  EXPECT_EQ(l[0], 0x500002);
  EXPECT_EQ(l[1], 3);
  EXPECT_EQ(l[4], 21);
  EncodeXdndStatus(0x500002, false, actions.copy, l);
  EXPECT_EQ(l[1], 2);
  EXPECT_EQ(l[4], 0);
  // The finished message carries its action in the third long, where the status has it in the
  // fifth.
  EncodeXdndFinished(0x500002, true, actions.move, l);
  EXPECT_EQ(l[1], 1);
  EXPECT_EQ(l[2], 22);

  // Effects: a move offer also allows a copy; unknown actions offer a copy.
  EXPECT_EQ(EffectsForAction(22, actions), 3u);
  EXPECT_EQ(EffectsForAction(23, actions), 4u);
  EXPECT_EQ(EffectsForAction(99, actions), 1u);
  // The way back takes a single effect: 2 gives the move action alone, though that action offered
  // 3, and no effect gives no action.
  EXPECT_EQ(ActionForEffect(2, actions), 22u);
  EXPECT_EQ(ActionForEffect(1, actions), 21u);
  EXPECT_EQ(ActionForEffect(0, actions), 0u);
}

}  // namespace

}  // namespace x11_dnd_protocol_test
