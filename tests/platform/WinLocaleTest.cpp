/*
 * Checks the string comparison, case mapping and locale queries of the platform layer against
 * tables of inputs and expected answers. Locale tests set environment variables through ScopedEnv
 * guards, so the process locale is shared state, and the guards must stay in scope while the
 * queries run. Failure rows clear the last error first and then read it, which makes the order of
 * those calls matter. Two small helpers wrap the comparison and the locale query so that rows can
 * be written as plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/WinNls.h"
#include "tests/platform/PlatformTestSupport.h"

using kestrin::test::ScopedEnv;

namespace {

// A length of -1 makes the call stop at the terminator, so an embedded null would end the
// comparison early. The default locale is the invariant one, which keeps results independent of
// the environment.
int Compare(DWORD flags, const std::u16string& a, const std::u16string& b, LCID lcid = LOCALE_INVARIANT) {
  return CompareStringW(lcid, flags, a.c_str(), -1, b.c_str(), -1);
}

// The expected results are 1, 2 and 3 for less, equal and greater. A failed call returns 0 and so
// cannot match a row by accident.
TEST(CompareString, IgnoresCaseWidthAndMarksOnlyAsAsked) {
  struct {
    DWORD flags;
    std::u16string a, b;
    int result;
  } cases[] = {
      {0, u"a", u"A", CSTR_LESS_THAN},
      {NORM_IGNORECASE, u"a", u"A", CSTR_EQUAL},
      {NORM_IGNORECASE,
       u"Stra\x00DF"
       u"e",
       u"STRASSE", CSTR_EQUAL},
      {0, u"\xFF21", u"A", CSTR_GREATER_THAN},  // full-width A differs by width
      {NORM_IGNOREWIDTH, u"\xFF21\xFF22", u"AB", CSTR_EQUAL},
      {NORM_IGNORECASE, u"\xFF41", u"A", CSTR_GREATER_THAN},  // case alone does not fold width
      {NORM_IGNORECASE | NORM_IGNOREWIDTH, u"\xFF41", u"A", CSTR_EQUAL},
      {NORM_IGNOREWIDTH, u"\xFF76", u"\x30AB", CSTR_EQUAL},  // half-width katakana
      {0, u"cote", u"c\x00F4te", CSTR_LESS_THAN},
      {NORM_IGNORENONSPACE, u"cote", u"c\x00F4te", CSTR_EQUAL},
      {NORM_IGNORENONSPACE, u"Cote", u"c\x00F4te", CSTR_GREATER_THAN},
      {NORM_IGNORENONSPACE | NORM_IGNORECASE | NORM_IGNOREWIDTH,
       u"C\xFF4F"
       u"te",
       u"c\x00F4te", CSTR_EQUAL},
      {NORM_IGNORESYMBOLS, u"a-b c", u"abc", CSTR_EQUAL},
      {NORM_IGNOREKANATYPE, u"\x30AB", u"\x304B", CSTR_EQUAL},
      {0, u"apple", u"banana", CSTR_LESS_THAN},
      {0, u"", u"a", CSTR_LESS_THAN},
      {0, u"same", u"same", CSTR_EQUAL},
  };
  // The rows have no names, so the flags are printed to help find the one that failed; several
  // rows share a value.
  for (const auto& c : cases) EXPECT_EQ(Compare(c.flags, c.a, c.b), c.result) << "flags " << c.flags;
  // Explicit lengths compare only the given units.
  EXPECT_EQ(CompareStringW(0x0409, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"x", 1, u"X", 1), CSTR_EQUAL);
}

TEST(CompareString, RejectsBadArguments) {
  struct {
    LCID lcid;
    DWORD flags;
    LPCWSTR a;
    int count;
    DWORD error;
  } cases[] = {
      {LOCALE_INVARIANT, 0, nullptr, -1, ERROR_INVALID_PARAMETER},
      {LOCALE_INVARIANT, 0, u"a", -2, ERROR_INVALID_PARAMETER},
      {LOCALE_INVARIANT, 0x40000000, u"a", -1, ERROR_INVALID_FLAGS},
      {0x0477, 0, u"a", -1, ERROR_INVALID_PARAMETER},  // a language the layer does not know
  };
  for (const auto& c : cases) {
    // Clearing the error for each row keeps a code left by the previous one from satisfying the
    // check below.
    SetLastError(0);
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a, c.count, u"a", -1), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(CaseMapping, MapsInPlaceKeepingTheLength) {
  // The literal is split after \x00DF because a hex escape swallows all hex digits that follow,
  // and the next letter, e, is one. Joined up, it would name a different character.
  std::u16string text =
      u"stra\x00DF"
      u"e \x00E9t\x00E9 \xD801\xDC28 \x03C3";
  // The count is in UTF-16 units, not characters: this text has 15 units, two of them the
  // surrogate pair.
  EXPECT_EQ(CharUpperBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
  // ß has no single upper-case letter and stays; the Deseret pair maps.
  EXPECT_EQ(text,
            u"STRA\x00DF"
            u"E \x00C9T\x00C9 \xD801\xDC00 \x03A3");
  EXPECT_EQ(CharLowerBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
  EXPECT_EQ(text,
            u"stra\x00DF"
            u"e \x00E9t\x00E9 \xD801\xDC28 \x03C3");
  // A count of 2 maps a and b and must leave the third unit alone.
  std::u16string partial = u"abc";
  EXPECT_EQ(CharUpperBuffW(partial.data(), 2), 2u);
  EXPECT_EQ(partial, u"ABc");
  // A high surrogate followed by an ordinary letter is not a pair. It stays as it is, and the
  // letter after it is still mapped.
  std::u16string lone =
      u"\xD801"
      u"a";
  CharUpperBuffW(lone.data(), 2);
  EXPECT_EQ(lone,
            u"\xD801"
            u"A");
  EXPECT_EQ(CharUpperBuffW(nullptr, 5), 0u);
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG. Both stronger variables are cleared first, or
// the LANG values in the table would have no effect.
TEST(Locale, UiLanguageFollowsTheProcessLocale) {
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  struct {
    const char* lang;
    LANGID id;
  } cases[] = {{"es_ES.UTF-8", 0x0C0A}, {"zh_CN.UTF-8", 0x0804}, {"de_AT", 0x0C07}, {"de_XX.UTF-8", 0x0407},
               {"C", 0x0409},           {"POSIX", 0x0409},       {"xx_YY", 0x0409}, {"pt_BR@latin", 0x0416}};
  // An unknown region falls back to the language's main one, so de_XX gives 0x0407 while de_AT
  // gives 0x0C07. An unknown language, C and POSIX all give 0x0409, and a modifier such as @latin
  // is ignored.
  for (const auto& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(GetUserDefaultUILanguage(), c.id) << c.lang;
  }
  ScopedEnv lang("LANG", "fr_FR.UTF-8");
  ScopedEnv ui("LC_MESSAGES", "ja_JP.UTF-8");
  // The UI language comes from LC_MESSAGES, Japanese here, while the locale identifiers still
  // follow LANG, which is French.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x040Cu);
  EXPECT_EQ(GetUserDefaultLangID(), 0x040C);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0411);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x040C);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x040Cu);
  EXPECT_EQ(GetThreadLocale(), 0x040Cu);
  ScopedEnv overriding("LC_ALL", "it_IT.UTF-8");
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0410);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0410u);
}

// The returned length includes the terminator, so the text has n - 1 units. A failure gives a
// marker instead of an empty string, because empty is a valid answer, as for the positive sign in
// the C locale.
std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR buffer[80];
  const int n = GetLocaleInfoW(lcid, type, buffer, 80);
  if (n == 0) return u"<fail>";
  EXPECT_EQ(buffer[n - 1], 0);
  return std::u16string(buffer, static_cast<std::size_t>(n - 1));
}

TEST(Locale, InfoComesFromTheProcessLocaleAndFromIcu) {
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");  // answered by glibc if installed, else by ICU
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), u".");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN), u"-");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), u"de");
  }
  {
    ScopedEnv lang("LANG", "en_US.UTF-8");
    ScopedEnv numeric("LC_NUMERIC", "fr_FR.UTF-8");  // numbers follow their own category
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
  }
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u".");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), u",");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SPOSITIVESIGN), u"");
  // An explicit identifier is answered for that locale even while the process locale is C, so
  // German still gives a comma.
  EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL), u",");
  EXPECT_EQ(Info(0x0409, LOCALE_SNAME), u"en-US");
  EXPECT_EQ(Info(0x0411, LOCALE_SENGLANGUAGE), u"Japanese");
  EXPECT_EQ(Info(0x0C0A, LOCALE_ILANGUAGE), u"0c0a");
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD. Its size is still given in
  // WCHARs, so four bytes count as 2, which is also the result.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 2);
  EXPECT_EQ(number, 0x0407u);
}

TEST(Locale, InfoFollowsTheBufferConventions) {
  // A size of 0 asks for the needed length: five units of "en-US" plus the terminator make 6,
  // which is why three units are too few below.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, nullptr, 0), 6);
  WCHAR small[3];
  struct {
    LCID lcid;
    LCTYPE type;
    LPWSTR buffer;
    int size;
    DWORD error;
  } cases[] = {
      {0x0409, LOCALE_SNAME, small, 3, ERROR_INSUFFICIENT_BUFFER},
      {0x0409, LOCALE_SNAME, nullptr, 3, ERROR_INVALID_PARAMETER},
      {0x0409, LOCALE_SNAME, small, -1, ERROR_INVALID_PARAMETER},
      {0x0409, 0x7777, small, 3, ERROR_INVALID_FLAGS},
      {0x0477, LOCALE_SNAME, small, 3, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, c.buffer, c.size), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The framework's read: a zeroed buffer of 4 units, capacity 3.
  WCHAR symbol[4] = {};
  EXPECT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 3), 0);
}

}  // namespace
