/*
 * Pins down the exact behaviour of XMPUtils when it composes paths and converts numbers, Booleans,
 * dates and time zones to and from text. Most tests walk small tables: a good input is compared
 * with its exact result, and a bad one goes through RaisesXMPError with both the error id and the
 * message. Date and Text wrap the two date conversions so that later tests can go from text to
 * fields and back in one expression. The locale and TZ settings belong to the whole process, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "XMPTestSupport.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/XMP_Utils.h"

namespace {

using XMPUtilsPaths = XMPToolkitTest;

TEST_F(XMPUtilsPaths, ComposeArrayItemAndStructFieldPaths) {
  std::string path;
  // The last-item constant composes as last() and 0 as a plain index, while -2 is refused as out
  // of bounds.
  XMPUtils::ComposeArrayItemPath(kXMP_NS_DC, "Seq", kXMP_ArrayLastItem, &path);
  EXPECT_EQ(path, "Seq[last()]");
  XMPUtils::ComposeArrayItemPath(kXMP_NS_DC, "Seq", 0, &path);
  EXPECT_EQ(path, "Seq[0]");
  EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ComposeArrayItemPath(kXMP_NS_DC, "Seq", -2, &path); }, kXMPErr_BadParam,
                             "Array index out of bounds"));
  EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ComposeArrayItemPath("urn:nobody", "Seq", 1, &path); }, kXMPErr_BadSchema,
                             "Unregistered schema namespace URI"));

  // The stCamera prefix in the path expected below comes from this registration, so it has to
  // precede the call.
  sNamespaceTable->Register(kXMP_NS_CameraProfile, "stCamera");
  XMPUtils::ComposeStructFieldPath(kXMP_NS_PDF, "CameraProfiles[1]", kXMP_NS_CameraProfile, "Make", &path);
  EXPECT_EQ(path, "CameraProfiles[1]/stCamera:Make");
  // A field name holding a slash would add two steps to the path rather than one, so it is
  // refused.
  EXPECT_TRUE(RaisesXMPError(
      [&] { XMPUtils::ComposeStructFieldPath(kXMP_NS_PDF, "S", kXMP_NS_CameraProfile, "a/stCamera:b", &path); },
      kXMPErr_BadXPath, "The fieldName must be simple"));
}

TEST(XMPUtilsConversion, NumbersToText) {
  // Six decimals are always written, and a value that rounds to zero keeps its sign: -0.0000004
  // gives "-0.000000".
  const struct {
    double value;
    const char* text;
  } floats[] = {
      {2, "2.000000"},         {0.5, "0.500000"},         {-0.000123456, "-0.000123"},     {4000, "4000.000000"},
      {0.0000004, "0.000000"}, {-0.0000004, "-0.000000"}, {1234567.891, "1234567.891000"},
  };
  std::string text;
  for (const auto& f : floats) {
    XMPUtils::ConvertFromFloat(f.value, &text);
    EXPECT_EQ(text, f.text) << f.value;
  }
  // The same text as "%f" of the C library, huge magnitudes included.
  for (double big : {0.0000005, 0.0000015, 1 / 3.0, -2.5e-6, 123456789.123456789, 1e60, -1.7976931348623157e308}) {
    // The largest double has 309 digits before the point; with sign, point, six decimals and the
    // terminator that makes 318 characters, so 400 hold every value here.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", big);
    XMPUtils::ConvertFromFloat(big, &text);
    EXPECT_EQ(text, expected);
  }
  EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ConvertFromFloat(std::nan(""), &text); }, kXMPErr_BadValue,
                             "Non-finite float value"));

  XMPUtils::ConvertFromInt(-17, &text);
  EXPECT_EQ(text, "-17");
  XMPUtils::ConvertFromBool(true, &text);
  EXPECT_EQ(text, "True");
  XMPUtils::ConvertFromBool(false, &text);
  EXPECT_EQ(text, "False");
}

TEST(XMPUtilsConversion, TextToNumbers) {
  // Leading blanks pass but trailing ones do not, and only a lower-case 0x marks hexadecimal.
  // Hexadecimal may fill all 32 bits, so 0xFFFFFFFF reads as -1, while decimal 2147483648, one
  // above the largest XMP_Int32, is refused.
  const struct {
    const char* text;
    std::optional<XMP_Int32> value;
  } ints[] = {
      {"0x1F", 31},
      {"0X1F", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", 12},
      {"-17", -17},
      {"+5", 5},
      {"2147483648", std::nullopt},
      {"0xFFFFFFFF", -1},
      {"0x", std::nullopt},
      {"1.5", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& c : ints) {
    if (c.value) {
      EXPECT_EQ(XMPUtils::ConvertToInt(c.text), *c.value) << c.text;
    } else {
      EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ConvertToInt(c.text); }, kXMPErr_BadParam, "Invalid integer string"))
          << c.text;
    }
  }

  // Letter case is ignored, but unlike integers a Boolean may not start with a blank.
  const struct {
    const char* text;
    std::optional<bool> value;
  } bools[] = {
      {"T", true},  {"True", true},        {"TRUE", true},          {"1", true}, {"f", false}, {"False", false},
      {"0", false}, {"yes", std::nullopt}, {" true", std::nullopt},
  };
  for (const auto& c : bools) {
    if (c.value) {
      EXPECT_EQ(XMPUtils::ConvertToBool(c.text), *c.value) << c.text;
    } else {
      EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ConvertToBool(c.text); }, kXMPErr_BadParam, "Invalid Boolean string"))
          << c.text;
    }
  }

  EXPECT_DOUBLE_EQ(XMPUtils::ConvertToFloat("2.000000"), 2.0);
  EXPECT_DOUBLE_EQ(XMPUtils::ConvertToFloat(" -1.5e3"), -1500.0);
  // The decimal mark is a point whatever the locale, and 1e999 is refused because it overflows a
  // double.
  for (const char* bad : {"1,5", "1.5 ", "1e999", "abc"}) {
    EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ConvertToFloat(bad); }, kXMPErr_BadParam, "Invalid float string"))
        << bad;
  }

  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one list. Empty text raises kXMPErr_BadValue, not the
  // kXMPErr_BadParam of malformed text.
  for (auto convert :
       {+[](const char* s) { XMPUtils::ConvertToBool(s); }, +[](const char* s) { XMPUtils::ConvertToInt(s); },
        +[](const char* s) { XMPUtils::ConvertToFloat(s); }}) {
    EXPECT_TRUE(RaisesXMPError([&] { convert(""); }, kXMPErr_BadValue, "Empty convert-from string"));
  }
}

TEST(XMPUtilsConversion, FloatConversionLeavesProcessLocaleAlone) {
  // A null locale only queries. The result is copied because a later setlocale call may overwrite
  // the string it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const std::string chosen = std::setlocale(LC_ALL, nullptr);
  EXPECT_DOUBLE_EQ(XMPUtils::ConvertToFloat("0.25"), 0.25);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), chosen);
  std::setlocale(LC_ALL, before.c_str());
}

// Parses into a fresh value, so no field survives from an earlier date; a parse error passes
// through to the caller.
XMP_DateTime Date(const char* text) {
  XMP_DateTime dt;
  XMPUtils::ConvertToDate(text, &dt);
  return dt;
}

std::string Text(const XMP_DateTime& dt) {
  std::string text;
  XMPUtils::ConvertFromDate(dt, &text);
  return text;
}

TEST(XMPUtilsConversion, DatesFromText) {
  XMP_DateTime d = Date("2010-06-10");
  EXPECT_TRUE(d.hasDate);
  EXPECT_FALSE(d.hasTime);
  EXPECT_EQ(d.day, 10);

  // A date alone keeps its month and day as written, but once a time follows they are clamped,
  // here to 12 and 31.
  d = Date("2010-13-40");
  EXPECT_EQ(d.month, 13);
  EXPECT_EQ(d.day, 40);
  d = Date("2010-13-40T10:00");
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);

  d = Date("10:30");
  EXPECT_FALSE(d.hasDate);
  EXPECT_TRUE(d.hasTime);
  EXPECT_EQ(d.hour, 10);
  EXPECT_EQ(d.minute, 30);

  // Clock fields are clamped to 23:59:59, and the tenth fraction digit is dropped, leaving
  // 123456789 ns. Z sets hasZone with a sign of 0.
  d = Date("2010-06-10T25:61:61.1234567891Z");
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 59);
  EXPECT_EQ(d.nanosecond, 123456789);
  EXPECT_TRUE(d.hasZone);
  EXPECT_EQ(d.zoneSign, 0);

  // The fraction is scaled to nanoseconds, so .5 becomes 500000000, and the zone hour may have a
  // single digit.
  d = Date("2010-06-10T10:00:01.5+5:30");
  EXPECT_EQ(d.nanosecond, 500000000);
  EXPECT_EQ(d.zoneSign, 1);
  EXPECT_EQ(d.zoneHour, 5);
  EXPECT_EQ(d.zoneMinute, 30);

  EXPECT_EQ(Date("-0044-03-15").year, -44);
}

TEST(XMPUtilsConversion, MalformedDatesRaiseTheirErrors) {
  // Zone hours and minutes out of range raise errors, unlike clock fields, which are clamped. The
  // kXMPErr_BadValue rows are empty text and numbers too long to hold, such as a fraction of 13
  // digits.
  const struct {
    const char* text;
    XMP_Int32 id;
    const char* message;
  } cases[] = {
      {"", kXMPErr_BadValue, "Empty convert-from string"},
      {"2010-06-10T10:00+05", kXMPErr_BadParam, "Invalid date string, after time zone hour"},
      {"2010/06", kXMPErr_BadParam, "Invalid date string, after year"},
      {"2010-06/", kXMPErr_BadParam, "Invalid date string, after month"},
      {"2010-06-10 10:00", kXMPErr_BadParam, "Invalid date string, after day"},
      {"x", kXMPErr_BadParam, "Invalid year in date string"},
      {"2010-06-10T10", kXMPErr_BadParam, "Invalid date string, after hour"},
      {"2010-06-10T10:00x", kXMPErr_BadParam, "Invalid date string, after minute"},
      {"2010-06-10T10:00:00x", kXMPErr_BadParam, "Invalid date string, after whole seconds"},
      {"2010-06-10T10:00:00.5x", kXMPErr_BadParam, "Invalid date string, after fractional second"},
      {"2010-06-10T10:00:00.Z", kXMPErr_BadParam, "Invalid fractional seconds in date string"},
      {"2010-06-10T10:00Zx", kXMPErr_BadParam, "Invalid date string, extra chars at end"},
      {"2010-06-10T10:00:00.5+24:00", kXMPErr_BadParam, "Time zone hour is out of range"},
      {"2010-06-10T10:00-01:60", kXMPErr_BadParam, "Time zone minute is out of range"},
      {"2010-06-10T10:00+01:00x", kXMPErr_BadParam, "Invalid date string, extra chars at end"},
      {"2010-06-10T10:00:00.1234567890123", kXMPErr_BadValue, "Invalid fractional seconds in date string"},
      {"99999999999", kXMPErr_BadValue, "Invalid year in date string"},
  };
  for (const auto& c : cases) {
    XMP_DateTime dt;
    EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::ConvertToDate(c.text, &dt); }, c.id, c.message)) << c.text;
  }
}

TEST(XMPUtilsConversion, DatesToText) {
  // No has-flag is set at first: non-zero fields are enough for the date, time and zone parts to
  // be written.
  XMP_DateTime d;
  d.year = 2009;
  EXPECT_EQ(Text(d), "2009");
  d.month = 3;
  EXPECT_EQ(Text(d), "2009-03");
  d.day = 4;
  d.hour = 10;
  d.minute = 20;
  d.second = 30;
  d.nanosecond = 500000000;
  EXPECT_EQ(Text(d), "2009-03-04T10:20:30.5");
  d.nanosecond = 0;
  d.zoneSign = -1;
  d.zoneHour = 5;
  EXPECT_EQ(Text(d), "2009-03-04T10:20:30-05:00");
  // With sign, hour and minute all zero, only hasZone tells UTC from no zone, so it must be set to
  // get the Z. Zero seconds are left out of the text.
  d.zoneSign = 0;
  d.zoneHour = 0;
  d.hasZone = 1;
  d.second = 0;
  EXPECT_EQ(Text(d), "2009-03-04T10:20Z");
  // A sign of 0 means UTC, which contradicts a non-zero offset.
  d.zoneMinute = 30;
  EXPECT_TRUE(RaisesXMPError([&] { Text(d); }, kXMPErr_BadParam, "Invalid time zone values"));

  // Out-of-range fields carry: 2009-02-29T24:00 is 2009-03-02T00:00.
  XMP_DateTime carry;
  carry.year = 2009;
  carry.month = 2;
  carry.day = 29;
  carry.hour = 24;
  EXPECT_EQ(Text(carry), "2009-03-02T00:00");
  // In a leap year 29 February exists, so only the 24th hour carries, to 1 March.
  carry.year = 2008;
  EXPECT_EQ(Text(carry), "2008-03-01T00:00");

  for (const char* text : {"2010-06-10T10:00:01.25+05:30", "-0044-03-15", "2000-02-29T23:59:59Z"}) {
    EXPECT_EQ(Text(Date(text)), text);
  }
}

TEST(XMPUtilsConversion, UTCTime) {
  // 01:30 less two hours is 23:30 of the day before, which carries back through day, month and
  // year.
  XMP_DateTime d = Date("2010-01-01T01:30+02:00");
  XMPUtils::ConvertToUTCTime(&d);
  EXPECT_EQ(Text(d), "2009-12-31T23:30Z");

  d = Date("2010-12-31T23:30-01:45");
  XMPUtils::ConvertToUTCTime(&d);
  EXPECT_EQ(Text(d), "2011-01-01T01:15Z");

  // A time without a zone has no known offset, so it stays as it is and gains no Z.
  d = Date("2010-12-31T23:30");
  XMPUtils::ConvertToUTCTime(&d);
  EXPECT_EQ(Text(d), "2010-12-31T23:30");
}

// Saves TZ before each test and restores it afterwards, so that a zone chosen by Use does not leak
// into other tests.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) saved = tz;
  }
  void TearDown() override {
    // An unset TZ differs from an empty one, hence the optional and the separate unsetenv.
    if (saved) {
      setenv("TZ", saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // tzset makes the C library reread TZ after the change.
  static void Use(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  std::optional<std::string> saved;
};

TEST_F(LocalZone, SetTimeZoneFollowsZoneRulesOfTheDate) {
  // POSIX offsets count westwards, so CET-1 is one hour east of UTC. Summer time runs from the
  // last Sunday of March to the last of October, giving +02:00 in June and +01:00 in January.
  Use("CET-1CEST,M3.5.0,M10.5.0/3");
  XMP_DateTime summer = Date("2010-06-10T10:00");
  XMPUtils::SetTimeZone(&summer);
  EXPECT_EQ(Text(summer), "2010-06-10T10:00+02:00");
  XMP_DateTime winter = Date("2010-01-10T10:00");
  XMPUtils::SetTimeZone(&winter);
  EXPECT_EQ(Text(winter), "2010-01-10T10:00+01:00");
  // Before 1970 a year of the same leap kind stands in.
  XMP_DateTime old = Date("1960-07-01T12:00");
  XMPUtils::SetTimeZone(&old);
  EXPECT_EQ(Text(old), "1960-07-01T12:00+02:00");

  Use("XST+3:30");
  XMP_DateTime west = Date("2010-06-10T10:00");
  XMPUtils::SetTimeZone(&west);
  EXPECT_EQ(Text(west), "2010-06-10T10:00-03:30");
  // The call above already gave this value a zone, so a second one must fail.
  EXPECT_TRUE(RaisesXMPError([&] { XMPUtils::SetTimeZone(&west); }, kXMPErr_BadParam,
                             "SetTimeZone can only be used on zone-less times"));

  // The current time cannot be compared exactly, so the zone is fixed to UTC and only the flags,
  // the sign and a lower bound on the year are checked.
  Use("UTC0");
  XMP_DateTime now;
  XMPUtils::CurrentDateTime(&now);
  EXPECT_TRUE(now.hasDate && now.hasTime && now.hasZone);
  EXPECT_EQ(now.zoneSign, 0);
  EXPECT_GE(now.year, 2020);
}

}  // namespace
