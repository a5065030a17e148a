/*
 * Runs the date, time, string and matrix parsers on text and bytes held in memory, and checks the
 * parsed values, the text formatted back and what a refused input leaves behind. The last point
 * differs by parser: the EXIF one keeps the fields it managed to read, the ISO one ends up with no
 * date, and the IPTC ones leave the earlier date and time as they were. The field readers take
 * their bytes from a stream and move its position, so the order of calls on one stream matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_tag_fields.h"

namespace {

// Does no checking, so it can also build impossible times such as month 13, which the refused
// cases expect.
dng_calendar_time Time(uint32 y, uint32 mo, uint32 d, uint32 h, uint32 mi, uint32 s) {
  dng_calendar_time t;
  t.fYear = y, t.fMonth = mo, t.fDay = d, t.fHour = h, t.fMinute = mi, t.fSecond = s;
  return t;
}

// A read-only stream over bytes, in the given byte order.
struct Bytes {
  // Must stay declared before stream: members are initialised in this order, and the stream is
  // built over this string's buffer.
  std::string data;
  dng_stream stream;
  Bytes(std::string bytes, bool bigEndian = false)
      : data(std::move(bytes)), stream(data.data(), static_cast<uint32>(data.size())) {
    stream.SetBigEndian(bigEndian);
  }
};

}  // namespace

TEST(DateTimeTest, ExifText) {
  const struct {
    const char* text;
    bool valid;
    // Compared for refused text too. "2012-03-04" yields the year and then stops at the dash,
    // leaving zeros, while month 13 and hour 24 are stored although the result is false.
    dng_calendar_time want;
  } cases[] = {
      {"2012:03:04 05:06:07", true, Time(2012, 3, 4, 5, 6, 7)},
      {"  2012 : 3:4 5:6:7", true, Time(2012, 3, 4, 5, 6, 7)},
      {"2012-03-04 05:06:07", false, Time(2012, 0, 0, 0, 0, 0)},
      {"2012:13:04 05:06:07", false, Time(2012, 13, 4, 5, 6, 7)},
      {"2012:02:04 24:00:00", false, Time(2012, 2, 4, 24, 0, 0)},
      {"", false, Time(0, 0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    dng_calendar_time t;
    EXPECT_EQ(t.ParseExifText(c.text), c.valid) << c.text;
    EXPECT_EQ(t, c.want) << c.text;
  }
  EXPECT_EQ(dng_calendar_time_from_time(0), Time(1970, 1, 1, 0, 0, 0));
  // The largest 32-bit count of seconds lands in 2106, so the argument must be handled as
  // unsigned; as a signed value it would be -1, a second before 1970.
  EXPECT_EQ(dng_calendar_time_from_time(0xFFFFFFFFu), Time(2106, 2, 7, 6, 28, 15));
}

TEST(DateTimeTest, IsoRoundTrips) {
  const struct {
    const char* in;
    const char* out;
    bool dateOnly;
    // Minutes from UTC: +01:30 is 90 and -08:00 is -480. "Z" gives 0, which is distinct from
    // having no zone at all.
    int32 zone;
  } cases[] = {
      {"2012-03-04T05:06:07.25+01:30", "2012-03-04T05:06:07.25+01:30", false, 90},
      {"2012-03-04T05:06:07Z", "2012-03-04T05:06:07Z", false, 0},
      {"2012-03-04T05:06-08:00", "2012-03-04T05:06:00-08:00", false, -480},
      {"2012-03-04", "2012-03-04", true, kDNGNoTimeZone},
      {"2012-03-04T05:06:07", "2012-03-04T05:06:07", false, kDNGNoTimeZone},
      {"2012-02-30T25:00:00", "", true, kDNGNoTimeZone},
      {"2012/03/04", "", true, kDNGNoTimeZone},
      {"", "", true, kDNGNoTimeZone},
  };
  for (const auto& c : cases) {
    // A new object for each case, so an empty result cannot be hidden by the previous date.
    dng_calendar_time_info info;
    info.ParseISO(c.in);
    EXPECT_STREQ(info.FormatISO().Get(), c.out) << c.in;
    EXPECT_EQ(info.IsDateOnly(), c.dateOnly) << c.in;
    EXPECT_EQ(info.Zone(), c.zone) << c.in;
  }
  const struct {
    int32 zone;
    // Fifteen hours (900 minutes) is the largest offset formatted; one minute more, in either
    // direction, gives an empty string.
    const char* text;
  } zones[] = {{0, "Z"}, {90, "+01:30"}, {-300, "-05:00"}, {900, "+15:00"}, {901, ""}, {-901, ""}};
  for (const auto& z : zones) EXPECT_STREQ(dng_format_time_zone(z.zone).Get(), z.text) << z.zone;
}

TEST(DateTimeTest, Iptc) {
  dng_calendar_time_info info;
  info.ParseIPTCDate("20120304");
  // Date and time arrive in separate calls, and the time must not disturb the date already stored.
  info.ParseIPTCTime("120000-0500");
  EXPECT_EQ(info.DateTime(), Time(2012, 3, 4, 12, 0, 0));
  EXPECT_EQ(info.Zone(), -300);
  EXPECT_STREQ(info.FormatIPTCDate().Get(), "20120304");
  EXPECT_STREQ(info.FormatIPTCTime().Get(), "120000-0500");
  info.SetZone(kDNGNoTimeZone);
  EXPECT_STREQ(info.FormatIPTCTime().Get(), "120000");
  // Four digits are hours and minutes, with the seconds set to zero.
  info.ParseIPTCTime("1234");
  EXPECT_EQ(info.DateTime(), Time(2012, 3, 4, 12, 34, 0));
  // Lengths and zones that do not fit change nothing.
  for (const char* bad : {"12345", "120000+1600", "2012030", "12:00:00"}) {
    // Each string goes to both parsers. "12:00:00" has the eight characters of a date, so only a
    // check for digits refuses it there, and +1600 is beyond the fifteen hour limit.
    info.ParseIPTCTime(bad);
    info.ParseIPTCDate(bad);
    EXPECT_EQ(info.DateTime(), Time(2012, 3, 4, 12, 34, 0)) << bad;
  }
  dng_calendar_time_info dateOnly;
  dateOnly.ParseIPTCDate("20120304");
  EXPECT_STREQ(dateOnly.FormatIPTCTime().Get(), "");
}

TEST(DateTimeTest, FieldReaders) {
  dng_utf8_string text, second;
  {
    // The explicit length keeps the embedded zero byte in the string: 7 letters, 2 spaces and the
    // terminator make 10. The reader drops both the padding and the terminator.
    Bytes b(std::string("Kestrin  \0", 10));
    dng_parse_string_tag(b.stream, 10, text);
    EXPECT_STREQ(text.Get(), "Kestrin");
  }
  {
    // A count beyond the stream reads only what is there.
    Bytes b("abc");
    dng_parse_string_tag(b.stream, 0xFFFFFFF0u, text);
    EXPECT_STREQ(text.Get(), "abc");
  }
  {
    Bytes b(std::string("one\0two\0", 8));
    dng_parse_string_pair_tag(b.stream, 8, text, second);
    EXPECT_STREQ(text.Get(), "one");
    EXPECT_STREQ(second.Get(), "two");
  }
  // Encoded strings: UNICODE in both byte orders, ASCII, JIS and undefined
  // codes; a count beyond the stream (0: the bytes' own) reads only what is
  // there, as a cut file's comment does.
  const struct {
    // Eight bytes name the encoding and the text follows. Fewer than eight give an empty string,
    // an odd last byte of UTF-16 is dropped, and text under an undefined code is refused if it
    // holds a control character.
    std::string bytes;
    bool big;
    const char* want;
    uint32 count = 0;
  } encoded[] = {
      {std::string("UNICODE\0\0H\0i", 12), true, "Hi"},
      {std::string("unicode\0H\0i\0", 12), false, "Hi"},
      {std::string("ASCII\0\0\0hello   ", 16), false, "hello"},
      {std::string("JIS\0\0\0\0\0plain", 13), false, "plain"},
      {std::string("JIS\0\0\0\0\0\xB0\xA1", 10), false, "\xE4\xBA\x9C"},
      {std::string("\0\0\0\0\0\0\0\0text", 12), false, "text"},
      {std::string("\0\0\0\0\0\0\0\0t\x01xt", 12), false, ""},
      {std::string("ASCII\0\0", 7), false, ""},
      {std::string("UNICODE\0\0H\0i", 12), true, "Hi", 12 + 2 * 64},
      {std::string("unicode\0H\0i\0!", 13), false, "Hi", 13 + 64},
      {std::string("ASCII\0\0\0hi", 10), false, "hi", 0xFFFFFFF0u},
  };
  for (const auto& e : encoded) {
    Bytes b(e.bytes, e.big);
    const uint32 count = e.count ? e.count : static_cast<uint32>(e.bytes.size());
    EXPECT_NO_THROW(dng_parse_encoded_string_tag(b.stream, count, text))
        << "a count of " << count << " over " << e.bytes.size() << " bytes read past them";
    EXPECT_STREQ(text.Get(), e.want) << e.bytes << " (count " << count << ")";
  }
  dng_calendar_time t = Time(1, 1, 1, 1, 1, 1);
  {
    Bytes b(std::string("2012:03:04 05:06:07\0", 20));
    EXPECT_TRUE(dng_parse_date_time_tag(b.stream, 2, 20, t));
    EXPECT_EQ(t, Time(2012, 3, 4, 5, 6, 7));
  }
  {
    Bytes b(std::string(20, ' '));
    // Twenty spaces mean an unknown date: the call succeeds and must replace the date left in t by
    // the block above with an empty one.
    EXPECT_TRUE(dng_parse_date_time_tag(b.stream, 2, 20, t));
    EXPECT_EQ(t, dng_calendar_time());
  }
  {
    Bytes b(std::string("0000:00:00 00:00:00\0", 20));
    EXPECT_TRUE(dng_parse_date_time_tag(b.stream, 2, 20, t));
    Bytes junk(std::string("yesterday at noon...", 20));
    // Twenty characters is the right length, so this is refused for its content alone.
    EXPECT_FALSE(dng_parse_date_time_tag(junk.stream, 2, 20, t));
    EXPECT_FALSE(dng_parse_date_time_tag(junk.stream, 3, 20, t));
    // Nineteen characters of text and a terminator make 20, so a count of 19 is refused.
    EXPECT_FALSE(dng_parse_date_time_tag(junk.stream, 2, 19, t));
  }
  {
    // Rationals in row order; a wrong count leaves the matrix alone.
    std::string r;
    for (int i = 1; i <= 6; ++i) {
      // The stream holds 1/2, 2/2, 3/2 and so on up to 6/2, each as two 4-byte integers.
      const uint32 n = uint32(i), d = 2;
      r.append(reinterpret_cast<const char*>(&n), 4).append(reinterpret_cast<const char*>(&d), 4);
    }
    Bytes b(r);
    dng_matrix m;
    // Five values cannot fill 2 x 3. The refusal must also leave the stream where it was, because
    // the next call reads from the start without a seek.
    EXPECT_FALSE(dng_parse_matrix_tag(b.stream, 5, 5, 2, 3, m));
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_TRUE(dng_parse_matrix_tag(b.stream, 5, 6, 2, 3, m));
    EXPECT_EQ(m.Rows(), 2u);
    // The fourth value, 4/2, begins the second row; filling by columns would put 2/2 here.
    EXPECT_EQ(m[1][0], 2.0);
    // The matrix used up all 48 bytes, so the vector needs the stream back at the start.
    b.stream.SeekForRead(0);
    dng_vector v;
    EXPECT_FALSE(dng_parse_vector_tag(b.stream, 5, 2, 3, v));
    EXPECT_TRUE(dng_parse_vector_tag(b.stream, 5, 3, 3, v));
    EXPECT_EQ(v[2], 1.5);
  }
  // The type may match either of the two allowed codes.
  EXPECT_TRUE(dng_check_tag_type(3, 3, 4));
  EXPECT_FALSE(dng_check_tag_type(5, 3, 4));
}
