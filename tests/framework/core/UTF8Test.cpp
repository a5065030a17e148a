/*
 * Tests the low-level UTF-8 routines on raw bytes: lengths from lead bytes, encoding and decoding,
 * conversion to and from UTF-16 and UTF-32, and a few helpers over whole texts. The routines do
 * not reject odd input but answer with fixed results, and the tests pin those results. Counts are
 * in characters, units or bytes depending on the call, so the expected numbers are worth reading
 * closely.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/text/UTF8.h"

namespace Tarvo {
namespace {

// A UTF-16 unit needs at most three bytes, since a pair gives four for two units. `points` carries
// the number of units in and the number of code points out.
std::vector<std::uint8_t> ToUTF8(std::vector<char16_t> units, std::uint32_t count, std::uint32_t* points) {
  std::vector<std::uint8_t> out(count * 3 + 1);
  *points = count;
  out.resize(WideToUTF8(units.data(), out.data(), points));
  return out;
}

// Length 0 marks a continuation byte, which cannot start a sequence. The old five and six byte
// forms are still recognised, and 0xFE and 0xFF count as six.
TEST(UTF8, LeadByteTable) {
  struct Case {
    std::uint8_t byte, length;
  } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
               {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
  for (const Case& c : cases) EXPECT_EQ(utf8_sequence_length(&c.byte), c.length) << int(c.byte);
}

// The rows cover every length from 1 to 6, including a lone surrogate as three bytes and values
// above U+10FFFF, so this encoder is wider than standard UTF-8.
TEST(UTF8, EncodeAndDecodeAtEveryLength) {
  struct Case {
    std::uint32_t cp;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {0x41, {0x41}},
      {0xE9, {0xC3, 0xA9}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0xD800, {0xED, 0xA0, 0x80}},
      {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
      {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[6];
    const std::uint32_t n = utf8_encode(c.cp, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes) << std::hex << c.cp;
    EXPECT_EQ(utf8_encoded_length(c.cp), n);
    std::uint32_t len = 0;
    EXPECT_EQ(utf8_decode(c.bytes.data(), &len), c.cp);
    EXPECT_EQ(len, c.bytes.size());
  }
  std::uint8_t out[6];
  // The largest 31-bit value is not encoded but replaced by U+FFFD, which takes three bytes.
  EXPECT_EQ(utf8_encode(0x7FFFFFFF, out), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{0xEF, 0xBF, 0xBD}));
}

TEST(UTF8, MalformedInputGivesSimpleResults) {
  const std::uint8_t continuation = 0x80;
  // Starts at 9 so that the check below proves the length was written. It comes back as 0, so a
  // loop that steps by this length alone would not move on.
  std::uint32_t len = 9;
  EXPECT_EQ(utf8_decode(&continuation, &len), 0xFFFDu);
  EXPECT_EQ(len, 0u);
  const std::uint8_t stray[] = {0x41, 0x80, 0x41};
  // Counting stops at the stray byte: the second 0x41 is not reached.
  EXPECT_EQ(utf8_count_chars(stray, 3), 1u);
  // A sequence cut by the end is not counted, so walks never read past it.
  const std::uint8_t cut[] = {0x41, 0xF0, 0x9F};
  EXPECT_EQ(utf8_count_chars(cut, 3), 1u);
  // The bounded form takes the two bytes that are left as one bad character, so a walk using it
  // reaches the end.
  EXPECT_EQ(utf8_decode_bounded(cut + 1, 2, &len), 0xFFFDu);
  EXPECT_EQ(len, 2u);
}

TEST(UTF8, SurrogatePairsJoinAndSplit) {
  std::uint32_t points = 0;
  EXPECT_EQ(ToUTF8({0xD83D, 0xDE00}, 2, &points), (std::vector<std::uint8_t>{0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(points, 1u);
  // A high half followed by something other than a low half is encoded by itself, and the A after
  // it is kept.
  EXPECT_EQ(ToUTF8({0xD800, u'A'}, 2, &points), (std::vector<std::uint8_t>{0xED, 0xA0, 0x80, 0x41}));
  EXPECT_EQ(points, 2u);
  // The low half lies outside the count: the high half is encoded alone.
  EXPECT_EQ(ToUTF8({0xD83D, 0xDE00}, 1, &points), (std::vector<std::uint8_t>{0xED, 0xA0, 0xBD}));
  EXPECT_EQ(points, 1u);
  EXPECT_TRUE(ToUTF8({u'x'}, 0, &points).empty());

  const std::uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80, 0x41};
  char16_t units[4] = {};
  // The 2 counts code points, not units: the smile takes two units and the A one, so 3 come back.
  EXPECT_EQ(utf8_to_utf16(smile, units, 2), 3u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(units[2], u'A');
  std::uint8_t big[6];
  // 0x110000 can be encoded here, but a surrogate pair reaches only U+10FFFF, so U+FFFD takes its
  // place.
  utf8_encode(0x110000, big);
  EXPECT_EQ(utf8_to_utf16(big, units, 1), 1u);
  EXPECT_EQ(units[0], 0xFFFD);
}

TEST(UTF8, WholeTextHelpers) {
  const std::uint32_t cps[] = {0x41, 0xE9, 0x1F600};
  std::uint8_t bytes[18];
  // The three characters take 1 + 2 + 4 = 7 bytes, so the one at index 2 starts at offset 3.
  const std::uint32_t n = utf32_to_utf8(cps, bytes, 3);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(utf8_offset_of_char(bytes, 2), 3u);
  std::uint32_t back[3] = {};
  utf8_to_utf32(bytes, back, 3);
  EXPECT_EQ(back[2], 0x1F600u);
  std::uint8_t text[] = {'c', 'a', 'f', 0xE9};
  // Each input byte gives exactly one output byte, which is what lets source and target be the
  // same array.
  EXPECT_EQ(ascii_to_utf8(text, text, 4), 4u);  // in place
  EXPECT_EQ(text[3], '?');
  std::uint8_t repeated[9];
  // Three copies of the two bytes C3 A9 fill six places, so index 4 is the start of the third
  // copy.
  utf8_fill_repeated(bytes + 1, 2, 3, repeated);
  EXPECT_EQ(repeated[4], 0xC3);
}

}  // namespace
}  // namespace Tarvo
