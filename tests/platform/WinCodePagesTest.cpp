/*
 * Checks the conversions between bytes and UTF-16 for UTF-8, the ANSI page 1252, the OEM page 437
 * and the Japanese pages 932 and 20932. ToWide and ToBytes make the usual pair of calls, one to
 * learn the length and one to fill a buffer of that size, and turn a result of 0 into the text
 * "<fail>". Tests that look at the error code clear it first, because the last error outlives the
 * call that set it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/WinNls.h"

namespace {

// The byte count is passed explicitly, so no terminating NUL is converted: "caf\xE9" gives 4
// units. An empty string also comes back as "<fail>", since a count of zero is refused.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) return u"<fail>";
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  // The filling call must report the same length as the sizing call.
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

// Both calls get usedDefault, so the caller sees what the filling call stored. It has to stay null
// for UTF-8, which does not accept it.
std::string ToBytes(UINT cp, const std::u16string& text, DWORD flags = 0, BOOL* usedDefault = nullptr) {
  const int n =
      WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, usedDefault);
  if (n == 0) return "<fail>";
  std::string out(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(
      WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault),
      n);
  return out;
}

TEST(Utf8, RoundTripsAnAstralCharacterAsASurrogatePair) {
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(ToBytes(CP_UTF8, u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToBytes(CP_UTF8, u"a\x00E9\x20AC"), "a\xC3\xA9\xE2\x82\xAC");
}

TEST(Utf8, UnpairedSurrogatesRoundTripOrFailWhenStrict) {
  // A lone high surrogate, a lone low surrogate, a reversed pair, and a high
  // surrogate whose low half lies outside the given count.
  struct {
    // Some literals below are split before the A because a hex escape would otherwise swallow it
    // as one more digit.
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"\xD800"
       u"A",
       "\xED\xA0\x80"
       "A"},
      {u"A\xDC00", "A\xED\xB0\x80"},
      {u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
  };
  for (const auto& c : cases) {
    // Without the strict flag a lone surrogate is written as an ordinary three-byte sequence: D800
    // splits into the bits 1101, 100000 and 000000, giving ED A0 80.
    EXPECT_EQ(ToBytes(CP_UTF8, c.text), c.bytes);
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.text);
    SetLastError(0);
    EXPECT_EQ(ToBytes(CP_UTF8, c.text, WC_ERR_INVALID_CHARS), "<fail>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    SetLastError(0);
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS), u"<fail>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  char out[8];
  // The count of 1 cuts the pair in half, so D83D is encoded alone as ED A0 BD; the unit after the
  // count must not be looked at.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\xD83D\xDE00", 1, out, 8, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(out, 3), "\xED\xA0\xBD");
}

TEST(Utf8, InvalidBytesAreReplacedPerMaximalSubpart) {
  struct {
    // One U+FFFD stands for the longest run that could still begin a valid sequence. E2 82 is such
    // a run and gives one; F4 allows a second byte only up to 8F, so F4 90 80 80 gives four.
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\x80", u"\xFFFD"},            // a stray continuation byte
      {"\xC0\x80", u"\xFFFD\xFFFD"},  // an overlong NUL
      {"\xE2\x82", u"\xFFFD"},        // a truncated sequence is one subpart
      {"\xE2\x82"
       "A",
       u"\xFFFD"
       u"A"},
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\xFF"
       "b",
       u"\xFFFD"
       u"b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.text);
    SetLastError(0);
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS), u"<fail>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(CodePage1252, MapsE9AndTheEuroAndKeepsTheUnassignedBytes) {
  // CP_ACP below therefore means the same table as 1252.
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ToWide(1252, "caf\xE9"), u"caf\x00E9");
  EXPECT_EQ(ToWide(CP_ACP, "\x80\x9F"), u"\x20AC\x0178");
  EXPECT_EQ(ToBytes(1252, u"caf\x00E9"), "caf\xE9");
  EXPECT_EQ(ToBytes(CP_ACP, u"\x20AC"), "\x80");
  // The five unassigned bytes map to the C1 controls and back.
  EXPECT_EQ(ToWide(1252, "\x81\x8D\x8F\x90\x9D", MB_ERR_INVALID_CHARS), u"\x0081\x008D\x008F\x0090\x009D");
  EXPECT_EQ(ToBytes(1252, u"\x0081\x009D"), "\x81\x9D");
  // Every byte survives the round trip.
  std::string all;
  // NUL is left out, which makes 255 bytes. The strict flag on the way to UTF-16 turns a byte
  // without a mapping into "<fail>".
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(ToBytes(1252, ToWide(1252, all, MB_ERR_INVALID_CHARS)), all);
}

TEST(OemCodePage, Is437) {
  EXPECT_EQ(GetOEMCP(), 437u);
  // The same letter has different bytes in the two pages: U+00E9 is 82 here but E9 in 1252.
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82\xB0"), u"\x00E9\x2591");
  EXPECT_EQ(ToBytes(437, u"\x00E9"), "\x82");
}

TEST(CodePage1252, UnmappableCharactersBecomeTheDefaultCharacter) {
  // The surrogate pair counts as one character, so the six units in the next call give the five
  // bytes "x?y?z".
  BOOL used = FALSE;
  // No best fit: U+0100 does not become 'A'.
  EXPECT_EQ(ToBytes(1252, u"x\x0100y\xD83D\xDE00z", 0, &used), "x?y?z");
  EXPECT_TRUE(used);
  // Starting from TRUE shows that a conversion without substitutions clears the flag.
  used = TRUE;
  EXPECT_EQ(ToBytes(1252, u"plain", 0, &used), "plain");
  EXPECT_FALSE(used);
  char out[8];
  // A default character given by the caller takes the place of '?'.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\x4E00", 1, out, 8, "#", nullptr), 1);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(ToBytes(1252, u"\xD800"), "?");
}

TEST(JapaneseCodePages, RoundTripKanjiAndKana) {
  // The half-width FF76 and the full-width 30AB are different characters and must not be folded
  // into one on the way through the bytes.
  const std::u16string text =
      u"\x65E5\x672C\x8A9E\xFF76\x30AB"
      u"A";  // 日本語, half- and full-width ka, A
  for (UINT cp : {932u, 20932u}) {
    const std::string bytes = ToBytes(cp, text);
    EXPECT_EQ(ToWide(cp, bytes), text) << cp;
  }
  // The two pages encode the same kanji differently, so a mix-up between them that the round trip
  // would hide is caught here.
  EXPECT_EQ(ToBytes(932, u"\x65E5"), "\x93\xFA");
  EXPECT_EQ(ToBytes(20932, u"\x65E5"), "\xC6\xFC");
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x93));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 'A'));
  EXPECT_TRUE(IsDBCSLeadByteEx(20932, 0xC6));
  EXPECT_FALSE(IsDBCSLeadByte(0x93));  // the ANSI code page is single-byte
  // A lead byte without its trail byte is invalid.
  SetLastError(0);
  EXPECT_EQ(ToWide(932, "\x93", MB_ERR_INVALID_CHARS), u"<fail>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, FollowTheBufferConventions) {
  // -1 converts the terminating NUL too.
  WCHAR wide[8];
  // The result of 3 counts 'a', 'b' and the NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"ab");
  char bytes[8];
  // U+00E9 takes two bytes and the NUL a third.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\x00E9", -1, bytes, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(bytes, "\xC3\xA9");

  struct Call {
    // A plain function pointer takes only lambdas without captures, which is why the buffers w and
    // b are static.
    int (*run)();
    DWORD error;
  };
  static WCHAR w[8];
  static char b[8];
  const Call calls[] = {
      {[] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, w, 2); }, ERROR_INSUFFICIENT_BUFFER},
      {[] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, w, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, w, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, w, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, w, 8); }, ERROR_INVALID_FLAGS},
      {[] { return MultiByteToWideChar(12345, 0, "abc", 3, w, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 2, nullptr, nullptr); }, ERROR_INSUFFICIENT_BUFFER},
      {[] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 8, "?", nullptr); }, ERROR_INVALID_PARAMETER},
      {[] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"abc", 3, b, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {[] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"abc", 3, b, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {[] { return WideCharToMultiByte(1252, 0, nullptr, 3, b, 8, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  // Each refused call returns 0, so only the last error tells the reasons apart. The printed index
  // names the failing row.
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SetLastError(0);
    EXPECT_EQ(calls[i].run(), 0) << i;
    EXPECT_EQ(GetLastError(), calls[i].error) << i;
  }
  EXPECT_TRUE(IsValidCodePage(932));
  EXPECT_FALSE(IsValidCodePage(12345));
}

}  // namespace
