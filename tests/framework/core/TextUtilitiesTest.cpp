/*
 * Feeds UTF-8 literals through CString's clean-up, mapping, splitting, mnemonic and path
 * operations and compares the results as UTF-8 strings. T and U8 convert on the way in and out, so
 * an expected value can be read byte for byte. Several of the operations change the text in place
 * and hand it back, which is why calls can be chained on a temporary. The larger groups run from
 * tables whose input is streamed into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/text/CString.h"
#include "framework/core/text/TextUtilities.h"

namespace Tarvo {
namespace text_utilities_test {
namespace {

std::string U8(const CString& text) { return text.ToUTF8String(); }
CString T(const char* utf8) { return CString::FromUTF8(utf8); }

// Copies the pieces into std::string so that a whole split can be compared with one EXPECT_EQ and
// printed by gtest on failure.
std::vector<std::string> SplitToStrings(const char* text, char separator) {
  std::vector<CString> pieces;
  T(text).Split(pieces, static_cast<std::uint32_t>(separator));
  std::vector<std::string> out;
  for (const CString& piece : pieces) out.push_back(U8(piece));
  return out;
}

TEST(TextUtilities, CleanUps) {
  EXPECT_EQ(U8(T("  ").TrimSpaces()), "");
  EXPECT_EQ(U8(T(" \xF0\x9F\x98\x80x ").TrimSpaces()), "\xF0\x9F\x98\x80x");
  // Only the space character is trimmed: a leading tab stays, and so shields what follows it.
  EXPECT_EQ(U8(T("\tx ").TrimSpaces()), "\tx");
  EXPECT_EQ(U8(T("Open...").StripEllipsis()), "Open");
  EXPECT_EQ(U8(T("Open\xE2\x80\xA6").StripEllipsis()), "Open");
  // Two dots are no ellipsis and stay; three dots alone leave an empty text.
  EXPECT_EQ(U8(T("..").StripEllipsis()), "..");
  EXPECT_EQ(U8(T("...").StripEllipsis()), "");
  // A line feed goes in after every carriage return, even one that already has its own, so "\r\n"
  // becomes "\r\n\n". The call is therefore not idempotent.
  EXPECT_EQ(U8(T("a\r\nb\r").AddLineFeeds()), "a\r\n\nb\r\n");
  EXPECT_EQ(U8(T("a/b:c?").MakeFileNameSafe()), "a_b-c-");
  EXPECT_EQ(U8(T("\"x\"<|>*\\").MakeFileNameSafe()), "'x'(_)-_");

  CString nul;
  nul.EnsureTrailingNUL();
  EXPECT_EQ(nul.GetLength(), 1u);
  EXPECT_EQ(nul.GetCharAt(0), 0u);
  // A second call finds the NUL already there and adds nothing, so the length stays 1.
  nul.EnsureTrailingNUL();
  EXPECT_EQ(nul.GetLength(), 1u);
  CString text("ab");
  // Two letters, one ensured NUL and two appended ones make 5; the second ensure adds none.
  // RemoveTrailingNUL then takes off one, TrimTrailingNULs the rest.
  text.EnsureTrailingNUL().EnsureTrailingNUL().AppendChar(0).AppendChar(0);
  EXPECT_EQ(text.GetLength(), 5u);
  text.RemoveTrailingNUL();
  EXPECT_EQ(text.GetLength(), 4u);
  text.TrimTrailingNULs();
  EXPECT_EQ(U8(text), "ab");
}

TEST(TextUtilities, MapCharactersKeepsZeroReplacementsAndShares) {
  const std::uint32_t codes[] = {'a', 'b', 'a'};
  const std::uint32_t replacements[] = {'x', 0, 'y'};
  CString original("abc");
  CString copy(original);
  // The arrays are read as pairs, and 3 is the number of pairs. The copy shares its buffer with
  // the original until it changes, so the original must still read "abc" afterwards.
  copy.MapCharacters(codes, replacements, 3);
  EXPECT_EQ(U8(copy), "xbc");  // first match wins; 0 keeps 'b'
  EXPECT_EQ(U8(original), "abc");
  CString untouched(original);
  const std::uint32_t none[] = {'z'};
  // With no character matched there is nothing to write, and the shared buffer must not be
  // duplicated.
  untouched.MapCharacters(none, none, 1);
  EXPECT_TRUE(untouched.SharesBufferWith(original));
}

TEST(TextUtilities, SplitAndJoin) {
  // Empty pieces count: n separators give n + 1 pieces, so a trailing comma yields a last empty
  // piece and an empty text yields one empty piece, not none.
  EXPECT_EQ(SplitToStrings("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitToStrings("a,b,", ','), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(SplitToStrings("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitToStrings("\xC3\xA9|\xF0\x9F\x98\x80", '|'),
            (std::vector<std::string>{"\xC3\xA9", "\xF0\x9F\x98\x80"}));
  CString joined("old");
  // Join replaces the old content, and an empty piece still gets its separators, hence two dashes
  // in a row.
  joined.Join({T("a"), CString(), T("b")}, 0x2013);
  // The literal is cut before "b" because b is a hex digit and would otherwise be read as part of
  // the \x93 escape.
  EXPECT_EQ(U8(joined),
            "a\xE2\x80\x93\xE2\x80\x93"
            "b");
}

// A doubled ampersand stands for a plain one and gives no mnemonic, a lone one at the end stays,
// and a bracketed "(&O)" is removed whole. In "&a&b" only the first marker counts, so the second
// ampersand survives. A mnemonic of 0 means there is none.
TEST(TextUtilities, Mnemonics) {
  struct Case {
    const char* text;
    const char* stripped;
    std::uint32_t mnemonic;
  };
  const Case cases[] = {
      {"Save &As", "Save As", 'A'},
      {"R&&D", "R&D", 0},
      {"Open (&O)", "Open ", 'O'},
      {"Fish &", "Fish &", 0},
      {"R&&D &Edit", "R&D Edit", 'E'},
      {"&a&b", "a&b", 'a'},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U8(T(c.text).StripMnemonic()), c.stripped) << c.text;
    EXPECT_EQ(T(c.text).GetMnemonic(), c.mnemonic) << c.text;
  }
  EXPECT_EQ(U8(T("R&D & more").EscapeAmpersands()), "R&&D && more");
}

// A root is its own parent and its own leaf, and must keep its separator, since "C:\" without it
// would mean something else. canStrip does not say that a separator is present: "name" has none
// and still gives true.
TEST(TextUtilities, PathPieces) {
  struct Case {
    const char* path;
    const char* parent;
    const char* leaf;
    bool canStrip;
  };
  const Case cases[] = {
      {"C:\\dir\\file", "C:\\dir\\", "file", true},
      {"C:\\dir", "C:\\", "dir", true},
      {"C:\\", "C:\\", "C:\\", false},
      {"\\\\server", "\\\\server", "server", true},
      {"/home/u/x.tar.gz", "/home/u/", "x.tar.gz", true},
      {"/home/u/", "/home/", "u", true},
      {"//", "//", "//", false},
      {"a", "a", "a", false},
      {"name", "name", "name", true},
  };
  for (const Case& c : cases) {
    CString parent = T(c.path);
    EXPECT_EQ(U8(parent.ToParentPath()), c.parent) << c.path;
    CString leaf;
    T(c.path).GetLeafName(leaf);
    EXPECT_EQ(U8(leaf), c.leaf) << c.path;
    EXPECT_EQ(T(c.path).CanStripTrailingSeparator(), c.canStrip) << c.path;
  }
  CString name, extension;
  T("/a/b/x.tar.gz").SplitExtension(name, extension);
  EXPECT_EQ(U8(name), "x.tar");
  EXPECT_EQ(U8(extension), "gz");
  // The outputs still hold "x.tar" and "gz" from the call before, so this also shows that a
  // missing extension clears the old one.
  T("C:\\dir\\README").SplitExtension(name, extension);
  EXPECT_EQ(U8(name), "README");
  EXPECT_EQ(U8(extension), "");
  EXPECT_EQ(T("a/b").GetPathSeparator(), '/');
  EXPECT_EQ(T("a\\b").GetPathSeparator(), '\\');
  // A text without any separator falls back to the backslash, which is why "C:" below becomes
  // "C:\" while "/tmp" gets a slash.
  EXPECT_EQ(CString().GetPathSeparator(), '\\');

  CString appended("/tmp");
  AppendPathSeparator(appended);
  AppendPathSeparator(appended);
  EXPECT_EQ(U8(appended), "/tmp/");
  CString windows("C:");
  AppendPathSeparator(windows);
  EXPECT_EQ(U8(windows), "C:\\");
  // An empty path stays empty; a separator added here would turn it into a root.
  CString empty;
  AppendPathSeparator(empty);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(U8(T("/tmp/").StripTrailingSeparator()), "/tmp");
}

TEST(TextUtilities, SplitAndJoinPath) {
  CString server, share, drive, leaf;
  std::vector<CString> folders;
  // The doubled backslash between a and b makes no empty folder, so joining the parts gives the
  // path back with a single one there.
  T("\\\\srv\\share\\a\\\\b\\f.txt").SplitPath(server, share, drive, folders, leaf);
  EXPECT_EQ(U8(server), "srv");
  EXPECT_EQ(U8(share), "share");
  EXPECT_TRUE(drive.IsEmpty());
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(U8(folders[0]), "a");
  EXPECT_EQ(U8(folders[1]), "b");
  EXPECT_EQ(U8(leaf), "f.txt");
  CString joined;
  JoinPath(server, share, drive, folders, leaf, joined);
  EXPECT_EQ(U8(joined), "\\\\srv\\share\\a\\b\\f.txt");

  CString server2, share2, drive2, leaf2;
  std::vector<CString> folders2;
  T("C:\\x\\y.lcp").SplitPath(server2, share2, drive2, folders2, leaf2);
  EXPECT_EQ(U8(drive2), "C");
  ASSERT_EQ(folders2.size(), 1u);
  EXPECT_EQ(U8(leaf2), "y.lcp");
  // joined still holds the server path, which must be replaced. The drive was stored as a bare
  // "C", so JoinPath has to put the colon and backslash back.
  JoinPath(server2, share2, drive2, folders2, leaf2, joined);
  EXPECT_EQ(U8(joined), "C:\\x\\y.lcp");
}

}  // namespace
}  // namespace text_utilities_test
}  // namespace Tarvo
