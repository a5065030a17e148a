/*
 * Checks numbers written as text and read back: integers at the limits of their widths, doubles
 * rounded to the asked decimals, and parsing of a leading number. The functions with Local in
 * their name use a decimal separator that is passed in or taken from the user's locale, while the
 * others keep to '.'. The larger tests walk a table of cases in one loop.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "framework/core/text/CString.h"
#include "framework/core/text/Locale.h"
#include "framework/core/text/NumberText.h"

namespace Tarvo {
namespace {

std::string U8(const CString& text) { return text.ToUTF8String(); }
// Decodes UTF-8, so "\xD9\xAB" in a case becomes the single character 0x066B.
CString T(const char* utf8) { return CString::FromUTF8(utf8); }

TEST(NumberText, IntegersPrintInFullAtEveryWidth) {
  EXPECT_EQ(U8(NumberToText(std::numeric_limits<std::int32_t>::min())), "-2147483648");
  EXPECT_EQ(U8(NumberToText(std::numeric_limits<std::uint32_t>::max())), "4294967295");
  EXPECT_EQ(U8(NumberToText(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(U8(NumberToText(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  const CString original = T("abc");
  const CString copy = NumberToText(original);
  EXPECT_EQ(copy, original);
  // Text passed through NumberToText must be a real copy with a buffer of its own.
  EXPECT_FALSE(copy.SharesBufferWith(original));
}

TEST(NumberText, DoublesRoundHalfAwayFromZeroBeforePrinting) {
  // 0.125 with 2 digits scales to 12.5, rounds to 13 and prints "0.13", where rounding half to
  // even would print "0.12". A digit count of -3 acts like 0, so 0.5 becomes "1", and 200 digits
  // still print no more than 13 significant ones.
  struct Case {
    double value;
    std::int32_t digits;
    bool fixed;
    const char* text;
  } cases[] = {
      {0.125, 2, true, "0.13"}, {-0.125, 2, true, "-0.13"},
      {-1.5, 0, true, "-2"},    {2.5, 0, true, "3"},
      {1.005, 1, true, "1.0"},  {3.14159, 2, true, "3.14"},
      {3.10, 2, false, "3.1"},  {123456789.0, 2, true, "123456789.00"},
      {0.5, -3, true, "1"},     {1.0 / 3, 200, false, "0.3333333333333"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(DecimalToText(c.value, c.digits, c.fixed)), std::string(c.text)) << c.value << " " << c.digits;
  EXPECT_EQ(U8(NumberToText(1.0 / 3.0)), "0.3333333333333");
  // A value too large for 13 significant digits takes the exponent form, whose exponent has at
  // least two digits.
  EXPECT_EQ(U8(NumberToText(1e20)), "1e+20");
  EXPECT_EQ(U8(NumberToText(-2.5e-7)), "-2.5e-07");
  EXPECT_EQ(U8(NumberToText(std::numeric_limits<double>::infinity())), "inf");
}

TEST(NumberText, TextReadsLikeTheCLibraryInTheCLocale) {
  // The field any says whether a number was found at the start of the text. In "  -1.25e2xyz" the
  // integers stop at the '.', giving -1, while the double reads on to -125. For unsigned types -1
  // wraps to 4294967295, but a magnitude beyond the type's range is clamped: "-99999999999" also
  // gives 4294967295, not its remainder.
  struct Case {
    const char* text;
    bool any;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
    double d;
  } cases[] = {
      {"  -1.25e2xyz", true, -1, 4294967295u, -1, -125.0},
      {"abc", false, 0, 0, 0, 0.0},
      {"", false, 0, 0, 0, 0.0},
      {"+42", true, 42, 42, 42, 42.0},
      {"-", false, 0, 0, 0, 0.0},
      {"99999999999", true, 2147483647, 4294967295u, 99999999999, 99999999999.0},
      {"-99999999999", true, -2147483647 - 1, 4294967295u, -99999999999, -99999999999.0},
      {"99999999999999999999999", true, 2147483647, 4294967295u, 9223372036854775807, 1e23},
      {"\t7,5", true, 7, 7, 7, 7.0},
      {"1e400", true, 1, 1, 1, std::numeric_limits<double>::infinity()},
      {"-1e-400", true, -1, 4294967295u, -1, -0.0},
  };
  for (const Case& c : cases) {
    // The start value 123 would reveal an output left unwritten; text without a number must store
    // 0.
    std::int32_t i32 = 123;
    std::uint32_t u32 = 123;
    std::int64_t i64 = 123;
    double d = 123;
    EXPECT_EQ(TextToNumber(T(c.text), i32), c.any) << c.text;
    TextToNumber(T(c.text), u32);
    TextToNumber(T(c.text), i64);
    EXPECT_EQ(TextToNumber(T(c.text), d), c.any) << c.text;
    EXPECT_EQ(i32, c.i32) << c.text;
    EXPECT_EQ(u32, c.u32) << c.text;
    EXPECT_EQ(i64, c.i64) << c.text;
    EXPECT_EQ(d, c.d) << c.text;
  }
  std::uint64_t u64 = 0;
  // A minus sign is accepted for unsigned types and counts as success; -1 wraps to the largest
  // value.
  EXPECT_TRUE(TextToNumber(T("-1"), u64));
  EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
}

TEST(NumberText, NumbersWithAGivenSeparator) {
  // The separator is passed as a code point and may need several bytes in UTF-8, as 0x066B does
  // below.
  EXPECT_EQ(U8(NumberToLocalText(0.5, ',')), "0,5");
  EXPECT_EQ(U8(NumberToLocalText(0.5, '.')), "0.5");
  // No fraction is printed, so no separator appears.
  EXPECT_EQ(U8(NumberToLocalText(1e20, ',')), "1e+20");
  // The literal is split because a hex escape takes every hex digit that follows, so the 5 would
  // become part of "\xAB".
  EXPECT_EQ(U8(NumberToLocalText(-2.5e-7, 0x066B)),
            "-2\xD9\xAB"
            "5e-07");
  // Rounding is half away from zero here too: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(U8(DecimalToLocalText(2.5, 0, true, '.')), "3");
  EXPECT_EQ(U8(DecimalToLocalText(-2.5, 0, true, '.')), "-3");
  EXPECT_EQ(U8(DecimalToLocalText(1.005, 1, true, ',')), "1,0");
  EXPECT_EQ(U8(DecimalToLocalText(3.14159, 2, true, ',')), "3,14");
  EXPECT_EQ(U8(DecimalToLocalText(3.10, 2, false, '.')), "3.1");
  EXPECT_DOUBLE_EQ(LocalTextToDouble(T("0,5"), ','), 0.5);
  EXPECT_DOUBLE_EQ(LocalTextToDouble(T("-2,5e1"), 0x2C), -25.0);
  EXPECT_DOUBLE_EQ(LocalTextToDouble(T("-2\xD9\xAB"
                                       "5"),
                                     0x066B),
                   -2.5);
}

// The locale is read once a run, so the check runs in a fresh copy of this
// program (the threadsafe style re-executes it) whatever ran before; the C
// library's own locale is switched too, which must change nothing.
TEST(NumberText, NumbersFollowTheUsersSeparatorOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process, so setenv and setlocale do not reach the other tests. All
  // checks are folded into one exit code, 0 when every one holds and 1 otherwise. Reading "2.5"
  // and printing 2.5 must keep the '.' even there.
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        double value = 0;
        TextToNumber(T("2.5"), value);
        const bool ok = GetDecimalSeparator() == static_cast<std::uint32_t>(',') &&
                        U8(NumberToLocalText(0.5)) == "0,5" && U8(DecimalToLocalText(1.25, 1, true)) == "1,3" &&
                        LocalTextToDouble(T("0,5")) == 0.5 && value == 2.5 && U8(NumberToText(2.5)) == "2.5" &&
                        U8(DecimalToText(2.25, 2, true)) == "2.25";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Tarvo
