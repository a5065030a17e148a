// The rotation of stored names: inverse directions, bytes outside the
// printable range left alone, a period of eight positions, in place.
#include <gtest/gtest.h>

#include <string>

#include "raw/formats/wz_scramble.h"

namespace {

std::string Scramble(const std::string& text, uint8 backward) {
  std::string out(text.size() + 1, '#');
  EXPECT_EQ(wz_scramble_text(text.c_str(), out.data(), backward), out.data());
  EXPECT_EQ(out.back(), '\0') << "the NUL is copied";
  out.pop_back();
  return out;
}

}  // namespace

TEST(Scramble, DirectionsUndoEachOtherInPlaceOrNot) {
  const std::string texts[] = {"", "Canon EOS 5D Mark II", " ~\x7f!", std::string(200, 'z')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (const uint8 backward : {uint8(0), uint8(1), uint8(255)}) {
      const std::string once = Scramble(text, backward);
      EXPECT_EQ(Scramble(once, backward ? 0 : 1), text);
      std::string inPlace = text;
      wz_scramble_text(inPlace.c_str(), inPlace.data(), backward);
      EXPECT_EQ(inPlace, once);
      EXPECT_EQ(wz_scrambled(text, backward != 0), once);
    }
  }
  EXPECT_NE(Scramble("Canon EOS 5D Mark II", 0), "Canon EOS 5D Mark II");
}

TEST(Scramble, OnlyPrintableBytesAndDeleteRotateWithPeriodEight) {
  for (size_t position = 0; position < 12; ++position) {
    SCOPED_TRACE(position);
    for (const char c : {'\t', '\x1f', '\x80', '\xc3', '\xff'}) {
      std::string text(position, 'a');
      text += c;
      EXPECT_EQ(Scramble(text, 0)[position], c);
      EXPECT_EQ(Scramble(text, 1)[position], c);
    }
  }
  // Every printable character and 127 goes to a distinct printable one, and
  // position 8 repeats position 0.
  std::string seen;
  for (int c = 32; c <= 127; ++c) {
    const std::string text = std::string(1, char(c)) + "1234567" + char(c);
    const std::string out = Scramble(text, 0);
    EXPECT_GE(int(static_cast<signed char>(out[0])), 32);
    EXPECT_EQ(out[8], out[0]);
    EXPECT_EQ(seen.find(out[0]), std::string::npos);
    seen += out[0];
  }
  // The byte-string form carries on past a NUL, keeping positions.
  const std::string withNul("ab\0cd", 5);
  const std::string out = wz_scrambled(withNul, false);
  EXPECT_EQ(out[2], '\0');
  EXPECT_EQ(out.substr(0, 2), Scramble("ab", 0));
  EXPECT_EQ(wz_scrambled(out, true), withNul);
}
