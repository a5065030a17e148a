/*
 * Checks the UTF-8 string class and the list that stores such strings. Text enters through a
 * setter for its encoding, where UTF-8 bytes and UTF-16 units that cannot be decoded become
 * U+FFFD. It leaves through Get, or through a getter that fills a caller's buffer and returns the
 * length without the terminator. Most expected texts are spelled as byte escapes, so they do not
 * depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"

namespace {

// As a std::string the text is compared by content; EXPECT_EQ on two char pointers would compare
// addresses.
std::string Bytes(const dng_utf8_string& s) { return s.Get(); }

std::u16string UTF16Of(const dng_utf8_string& s) {
  dng_malloc_holder buffer;
  // The count is in 16-bit units, not characters, so U+1F600 counts as two. The holder owns the
  // buffer, and the text is copied out before it goes away.
  const uint32 units = s.GetUTF16(buffer);
  return std::u16string(buffer.Buffer_T<char16_t>(), units);
}

dng_utf8_string FromUTF16(const std::u16string& text) {
  dng_utf8_string s;
  // No length is passed, so a zero unit inside the text would end it early.
  s.SetUTF16(text.c_str());
  return s;
}

TEST(DngString, EmptyTextsAndBufferReuse) {
  dng_utf8_string s("abc");
  s.Set(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.Get(), "");
  s.Set("abcdef");
  s.Set("xy");
  EXPECT_EQ(Bytes(s), "xy");
  EXPECT_EQ(s.Length(), 2u);
  s.Set("");
  EXPECT_TRUE(s.IsEmpty());
  s.Append("a");
  s.Append("");
  s.Append("bc");
  EXPECT_EQ(Bytes(s), "abc");
  // Setting a suffix of the string's own text.
  s.Set(s.Get() + 1);
  EXPECT_EQ(Bytes(s), "bc");

  const dng_utf8_string copy(s);
  dng_utf8_string assigned;
  assigned.Assign(copy);
  assigned.Assign(assigned);
  EXPECT_EQ(assigned, s);
  // Pointers are compared on purpose: equal strings must not share one buffer.
  EXPECT_NE(assigned.Get(), s.Get());
}

TEST(DngString, CleanUTF8ReplacesUndecodableSequences) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x80B"
  // would be a single escape. A malformed sequence gives one replacement, not one per byte, as the
  // five-byte form shows. A byte that cannot continue a sequence is kept as text of its own, as in
  // "\xE0\x41\x42".
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"A\x80"
       "B",
       "A\xEF\xBF\xBD"
       "B"},
      {"\xC1\x81", "\xEF\xBF\xBD"},              // overlong 'A'
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // valid stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"x\xE2\x82", "x\xEF\xBF\xBD"},            // cut short at the end
      {"\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD"},  // five-byte form
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},      // above U+10FFFF
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},          // a surrogate code point
      {"\xE0\x41\x42",
       "\xEF\xBF\xBD"
       "AB"},  // missing continuation keeps what follows
      {"Z\xFCrich",
       "Z\xEF\xBF\xBD"
       "rich"},                        // Latin-1 taken as UTF-8
      {"x\xF0\x9F", "x\xEF\xBF\xBD"},  // cut short after a continuation
  };
  for (const auto& c : cases) {
    dng_utf8_string s;
    s.SetCleanUTF8(c.in.c_str());
    EXPECT_EQ(Bytes(s), c.out) << c.in;
    EXPECT_TRUE(dng_is_valid_utf8(s.Get()));
  }
  EXPECT_TRUE(dng_is_valid_utf8("caf\xC3\xA9"));
  // E9 announces a three-byte sequence, but the text ends there.
  EXPECT_FALSE(dng_is_valid_utf8("caf\xE9"));
}

TEST(DngString, DetectEncodingFallsBackToTheSystemCodePage) {
  // Valid UTF-8 is kept as it is, and other input is converted from the system code page, which is
  // 1252 for these results. The order matters: C3 A9 is legal in 1252 too and would come out as
  // two characters.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xE9", "\xC3\xA9"},  // 1252 é
      {"Stra\xDF"
       "e \x80",
       "Stra\xC3\x9F"
       "e \xE2\x82\xAC"},              // ß and the euro sign
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // already UTF-8
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    dng_utf8_string s;
    s.SetDetectEncoding(c.in.c_str());
    EXPECT_EQ(Bytes(s), c.out) << c.in;
  }
  dng_utf8_string s;
  s.SetFromSystemEncoding("\xE9t\xE9");
  EXPECT_EQ(Bytes(s), "\xC3\xA9t\xC3\xA9");
}

TEST(DngString, CodePageConversionsBothWays) {
  dng_utf8_string s;
  s.SetFromCodePage("\x82\xA0", 932);  // Shift JIS hiragana a
  EXPECT_EQ(Bytes(s), "\xE3\x81\x82");
  dng_malloc_holder buffer;
  // The result counts bytes, so one hiragana letter gives 2.
  EXPECT_EQ(s.GetCodePage(buffer, 932), 2u);
  EXPECT_STREQ(buffer.Buffer_T<char>(), "\x82\xA0");

  s.Set("\xC3\xA9t\xC3\xA9");
  // The same text takes five bytes in UTF-8 and three in the system code page.
  EXPECT_EQ(s.GetSystemEncoding(buffer), 3u);
  EXPECT_STREQ(buffer.Buffer_T<char>(), "\xE9t\xE9");
  s.Set("ascii");
  EXPECT_EQ(s.GetSystemEncoding(buffer), 5u);
  EXPECT_STREQ(buffer.Buffer_T<char>(), "ascii");

  // Three bytes per unit in UTF-8: long texts are not cut off.
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\xE2\x82\xAC";
  s.Set(euros.c_str());
  // 65001 is the code page number of UTF-8, and 400 euro signs of three bytes make 1200.
  EXPECT_EQ(s.GetCodePage(buffer, 65001), 1200u);
  EXPECT_EQ(buffer.Buffer_T<char>(), euros);

  // An unsupported code page fails quietly.
  s.Set("keep");
  // The failure empties the string; the earlier "keep" does not survive.
  s.SetFromCodePage("\xE9", 12345);
  EXPECT_TRUE(s.IsEmpty());
  s.Set("\xC3\xA9");
  EXPECT_EQ(s.GetCodePage(buffer, 12345), 0u);
  // The buffer still held the euro text, so this shows that a failed conversion leaves an empty
  // terminated text there.
  EXPECT_STREQ(buffer.Buffer_T<char>(), "");
}

TEST(DngString, UTF16BothWays) {
  // A first unit of FFFE is a byte order mark with its bytes swapped, so the units after it are
  // swapped as well: 4100 becomes 0041, the letter A. The mark itself is dropped.
  EXPECT_EQ(Bytes(FromUTF16(u"\xFFFE\x4100")), "A");
  EXPECT_EQ(Bytes(FromUTF16(u"\xFEFF"
                            "AB")),
            "AB");
  EXPECT_EQ(Bytes(FromUTF16(u"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
  // Swapping comes before pairing: 3DD8 00DE turns into D83D DE00, the surrogate pair of U+1F600.
  EXPECT_EQ(Bytes(FromUTF16(u"\xFFFE\x3DD8\x00DE")), "\xF0\x9F\x98\x80");
  dng_utf8_string s;
  s.SetUTF16(nullptr);
  EXPECT_TRUE(s.IsEmpty());

  s.Set("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(UTF16Of(s), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(FromUTF16(UTF16Of(s)), s);
  EXPECT_EQ(UTF16Of(dng_utf8_string()), u"");
}

TEST(DngString, LoneSurrogatesBecomeReplacementCharacters) {
  // Only a high surrogate followed by a low one forms a pair. In DC00 D800 the order is wrong, so
  // two replacements come out; in the last case the text ends where the low half should be.
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"a\xD800"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {u"\xDC00", "\xEF\xBF\xBD"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"x\xD83D", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const dng_utf8_string s = FromUTF16(c.in);
    EXPECT_EQ(Bytes(s), c.out);
    EXPECT_TRUE(dng_is_valid_utf8(s.Get()));
  }
}

TEST(DngString, Editing) {
  dng_utf8_string s("\xC3\xA9");
  // The limit is in bytes but a character is never split: byte 1 falls inside the two-byte letter,
  // so all of it goes.
  s.Truncate(1);
  EXPECT_TRUE(s.IsEmpty());
  s.Set(
      "ab\xE2\x82\xAC"
      "cd");
  // The euro sign fills bytes 2 to 4, so a limit of 4 cuts back to 2.
  s.Truncate(4);
  EXPECT_EQ(Bytes(s), "ab");
  s.Truncate(10);
  EXPECT_EQ(Bytes(s), "ab");

  s.Set("  x y  ");
  // The trim calls return whether they removed anything.
  EXPECT_TRUE(s.TrimTrailingBlanks());
  EXPECT_TRUE(s.TrimLeadingBlanks());
  EXPECT_FALSE(s.TrimLeadingBlanks());
  EXPECT_EQ(Bytes(s), "x y");
  s.Set("   ");
  EXPECT_TRUE(s.TrimTrailingBlanks());
  EXPECT_TRUE(s.IsEmpty());

  s.Set("Ab\xC3\xA9z");
  s.SetUppercase();
  // Case changes touch ASCII letters only; the accented letter keeps its bytes.
  EXPECT_EQ(Bytes(s), "AB\xC3\xA9Z");
  s.SetLowercase();
  EXPECT_EQ(Bytes(s), "ab\xC3\xA9z");

  // CR LF and LF CR each count as one line ending, as do a lone CR and a lone LF, so four
  // separators come out.
  s.Set("a\r\nb\n\rc\rd\ne");
  s.SetLineEndings(' ');
  EXPECT_EQ(Bytes(s), "a b c d e");

  s.Set("12 / 30.5'");
  s.NormalizeNumberList();
  // A run of characters that cannot belong to a number becomes one comma, and this holds at the
  // end of the text too.
  EXPECT_EQ(Bytes(s), "12,30.5,");
  s.Set("1e5 Nordest\xC2\xB0 +3E-2");
  s.NormalizeNumberList();
  // Characters are judged one by one: the e inside "Nordest" can be part of an exponent, so it
  // stays as an entry of its own.
  EXPECT_EQ(Bytes(s), "1e5,e,+3E-2");
}

TEST(DngString, MatchingFoldsOnlyASCII) {
  const dng_utf8_string s("xxAB");
  int32 offset = 0;
  EXPECT_TRUE(s.Contains("ab", false, &offset));
  EXPECT_EQ(offset, 2);
  EXPECT_FALSE(s.Contains("ab", true, &offset));
  // A failed search sets the offset to -1 instead of leaving the earlier 2.
  EXPECT_EQ(offset, -1);
  EXPECT_TRUE(s.EndsWith(""));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_TRUE(s.StartsWith("XX"));
  EXPECT_FALSE(s.StartsWith("XX", true));
  EXPECT_TRUE(s.EndsWith("b"));
  // The suffix is longer than the text, so the comparison must not begin before its first byte.
  EXPECT_FALSE(s.EndsWith("xxxAB"));
  EXPECT_TRUE(s.Matches("XXab"));
  EXPECT_FALSE(s.Matches("XXab", true));
  EXPECT_FALSE(dng_match_text("\xC3\xA9", "\xC3\x89"));  // é and É differ
  EXPECT_TRUE(dng_match_text(nullptr, ""));
  EXPECT_EQ(dng_ascii_upper('q'), 'Q');
  EXPECT_EQ(dng_ascii_upper('1'), '1');

  dng_utf8_string t("Canon EOS");
  // Without a match the text stays whole, which the next call relies on.
  EXPECT_FALSE(t.RemovePrefix("Nikon "));
  EXPECT_TRUE(t.RemovePrefix("canon "));
  EXPECT_EQ(Bytes(t), "EOS");
}

TEST(DngString, CompareLocale) {
  const dng_utf8_string empty;
  const dng_utf8_string a("apple");
  const dng_utf8_string b("Banana");
  EXPECT_EQ(empty.CompareLocale(dng_utf8_string()), 0);
  EXPECT_EQ(empty.CompareLocale(a), -1);
  EXPECT_EQ(a.CompareLocale(empty), 1);
  // By bytes, B (0x42) would come before a (0x61) and the result would be 1.
  EXPECT_EQ(a.CompareLocale(b), -1);  // linguistic, not byte order
  EXPECT_EQ(b.CompareLocale(a), 1);
  EXPECT_EQ(a.CompareLocale(dng_utf8_string("apple")), 0);
}

TEST(DngStringList, InsertKeepsOrderAndOwnsCopies) {
  dng_string_list list;
  dng_utf8_string s("b");
  list.Append(s);
  list.Insert(0, dng_utf8_string("a"));
  list.Append(dng_utf8_string("d"));
  // "d" is at index 2 by now and moves up to 3.
  list.Insert(2, dng_utf8_string("c"));
  // The list holds its own copy, so "b" stays in it.
  s.Set("changed");
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(Bytes(list[0]) + Bytes(list[1]) + Bytes(list[2]) + Bytes(list[3]), "abcd");
  EXPECT_TRUE(list.Contains(dng_utf8_string("c")));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
