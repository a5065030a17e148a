/*
 * Writes records into XMP and reads them back, and compares fingerprints, to pin down text forms,
 * refused values, ranges, arrays and independence from the locale. Data runs from a Record through
 * a structured writer into a wz_xmp, at times through a serialized packet, and back through a
 * reader opened on the same namespace and record name. Fingerprint sends the same Write calls into
 * a digest, so one field sequence drives both writers.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "xmp/XMP_NamespaceTable.h"
#include "raw/local/wz_fingerprint_structured_writer.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "tests/raw/local/StructuredSettingsSupport.h"

namespace structured_settings_test {

namespace {

using raw_local_test::Record;

const char* const kNS = kXMP_NS_WZS;

// A null block becomes an empty string.
std::string Packet(const wz_xmp& xmp) {
  std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
  return block ? std::string(static_cast<const char*>(block->Buffer()), block->LogicalSize()) : std::string();
}

dng_digest16 Fingerprint(const Record& r) {
  dng_md5_printer printer;
  wz_fingerprint_structured_writer w(printer, "Test", "1");
  raw_local_test::Write(r, w);
  return printer.Result();
}

class StructuredSettings : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, so the toolkit is ready when the xmp member is
  // constructed; the check allows for another test having initialized it.
  static void SetUpTestSuite() {
    if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  }
  // Must stay above xmp, whose initializer asks the host for its allocator.
  dng_host host;
  wz_xmp xmp{host.Allocator()};
};

TEST_F(StructuredSettings, ANestedRecordRoundTripsThroughXMP) {
  const Record written;
  {
    wz_xmp_structured_writer w(xmp, kNS, "Correction");
    raw_local_test::Write(written, w);
  }
  const std::string bytes = Packet(xmp);
  wz_xmp again(host.Allocator());
  // Parsing into a second object makes the reader depend on the serialized bytes alone.
  again.Parse(host, bytes.data(), uint32(bytes.size()));
  wz_xmp_structured_reader rd(again, kNS, "Correction");
  Record read;
  // A default Record already has three points; once emptied, the count below can only come from
  // the packet.
  read.points.clear();
  ASSERT_TRUE(raw_local_test::Read(rd, read));
  EXPECT_EQ(read.what, written.what);
  // Line endings became one line feed, the tab went.
  EXPECT_EQ(read.note, "line one\nline twotabbed");
  EXPECT_EQ(read.amount, 0.123457);
  EXPECT_EQ(read.exposure, -1.5);
  EXPECT_EQ(read.active, true);
  EXPECT_EQ(read.dabs, written.dabs);
  ASSERT_EQ(read.points.size(), 3u);
  EXPECT_EQ(read.points[2].y, 0.6);
  EXPECT_EQ(read.clipValue, 0.75);
  EXPECT_EQ(read.clipInverted, false);
  // Read back, the record hashes as the written one rounded to six decimals.
  Record rounded = written;
  // Only these two fields change in writing; the other numbers fit in six decimals.
  rounded.amount = 0.123457;
  rounded.note = "line one\nline twotabbed";
  EXPECT_EQ(Fingerprint(read), Fingerprint(rounded));
}

TEST_F(StructuredSettings, TextFormsOfRealsAndBooleans) {
  wz_xmp_structured_writer w(xmp, kNS, "Record");
  w.SetReal("Real", 0.1234567);
  w.SetReal("Negative", -2.0);
  w.SetReal("Huge", 1e300);
  const struct {
    const char* text;
    bool ok;
    bool value;
  } booleans[] = {{"TRUE", true, true},  {"False", true, false}, {"true", true, true},
                  {"yes", false, false}, {"1", false, false},    {"", false, false}};
  for (size_t i = 0; i < std::size(booleans); ++i) w.SetText(("B" + std::to_string(i)).c_str(), booleans[i].text);
  const char* const bad[][2] = {{"NaN", "nan"},     {"Inf", "inf"}, {"MinusInf", "-inf"}, {"TooLarge", "1e999"},
                                {"Letters", "abc"}, {"Empty", ""},  {"Missing", nullptr}};
  for (const auto& b : bad)
    if (b[1]) w.SetText(b[0], b[1]);
  // Leading space is skipped and reading stops after the first number, so the value is 2.5.
  w.SetText("Trailing", " 2.5 0.25");
  wz_xmp_structured_reader rd(xmp, kNS, "Record");
  dng_utf8_string text;
  ASSERT_TRUE(rd.GetString("Real", text));
  EXPECT_STREQ(text.Get(), "0.123457");
  ASSERT_TRUE(rd.GetString("Negative", text));
  EXPECT_STREQ(text.Get(), "-2.000000");
  double v = 7.0;
  EXPECT_TRUE(rd.GetReal("Real", v));
  EXPECT_EQ(v, 0.123457);
  EXPECT_TRUE(rd.GetReal("Huge", v));
  EXPECT_EQ(v, 1e300);
  EXPECT_TRUE(rd.GetReal("Trailing", v));
  EXPECT_EQ(v, 2.5);
  for (size_t i = 0; i < std::size(booleans); ++i) {
    // Starts as true, so a refused text must leave it true and an accepted False must change it.
    bool b = true;
    EXPECT_EQ(rd.GetBoolean(("B" + std::to_string(i)).c_str(), b), booleans[i].ok) << booleans[i].text;
    EXPECT_EQ(b, booleans[i].ok ? booleans[i].value : true) << booleans[i].text;
  }
  for (const auto& b : bad) {
    // Reset each time: a refused read must return false and leave the output as it was.
    v = 7.0;
    EXPECT_FALSE(rd.GetReal(b[0], v)) << b[0];
    EXPECT_EQ(v, 7.0) << b[0];
  }
}

TEST_F(StructuredSettings, RealsInRangeWithAndWithoutClamp) {
  wz_xmp_structured_writer w(xmp, kNS, "Record");
  w.SetReal("Big", 3.5);
  w.SetReal("Inside", -0.5);
  wz_xmp_structured_reader rd(xmp, kNS, "Record");
  double v = 9.0;
  // With clamping 3.5 comes back as 1.0; without it the same value is refused and v keeps 9.0.
  // Clamping does not help a missing field.
  EXPECT_TRUE(rd.GetRealInRange("Big", v, -1.0, 1.0, true));
  EXPECT_EQ(v, 1.0);
  v = 9.0;
  EXPECT_FALSE(rd.GetRealInRange("Big", v, -1.0, 1.0, false));
  EXPECT_EQ(v, 9.0);
  EXPECT_TRUE(rd.GetRealInRange("Inside", v, -1.0, 1.0, false));
  EXPECT_EQ(v, -0.5);
  EXPECT_FALSE(rd.GetRealInRange("Missing", v, -1.0, 1.0, true));
  EXPECT_EQ(v, -0.5);
}

TEST_F(StructuredSettings, AMissingArrayHasNoItems) {
  wz_xmp_structured_reader rd(xmp, kNS, "Nothing");
  std::unique_ptr<wz_structured_pop> pop;
  // Opening a missing array succeeds and counts zero items, so a read loop needs no special case;
  // a missing string list is reported as false instead.
  EXPECT_TRUE(rd.BeginArray("Points", pop));
  EXPECT_EQ(rd.CountArrayItems(), 0u);
  // Leaves the array before the next field is looked up at record level.
  pop.reset();
  dng_string_list list;
  EXPECT_FALSE(rd.GetStringList("Dabs", list));
  // A text where an array is expected counts as none.
  wz_xmp_structured_writer w(xmp, kNS, "Record");
  w.SetText("Points", "not an array");
  wz_xmp_structured_reader text(xmp, kNS, "Record");
  std::unique_ptr<wz_structured_pop> textPop;
  EXPECT_TRUE(text.BeginArray("Points", textPop));
  EXPECT_EQ(text.CountArrayItems(), 0u);
}

TEST(StructuredFingerprint, ItemOrderCountsAndIndexNumbersDoNot) {
  const Record base;
  Record swapped = base;
  std::swap(swapped.points[0], swapped.points[1]);
  EXPECT_NE(Fingerprint(base), Fingerprint(swapped));
  Record other = base;
  other.exposure = -1.25;
  EXPECT_NE(Fingerprint(base), Fingerprint(other));
  // The same record with other item numbers.
  dng_md5_printer printer;
  wz_fingerprint_structured_writer w(printer, "Test", "1");
  // The points are numbered 100, 107 and 114 here instead of 1, 2 and 3.
  raw_local_test::Write(base, w, 100, 7);
  EXPECT_EQ(printer.Result(), Fingerprint(base));
}

TEST_F(StructuredSettings, ADecimalCommaLocaleWritesTheSameBytes) {
  const Record r;
  {
    wz_xmp_structured_writer w(xmp, kNS, "Correction");
    raw_local_test::Write(r, w);
  }
  // Written before the locale changes, as the reference for the bytes.
  const std::string plain = Packet(xmp);
  // Copied into a string, because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/setup)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%0.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");  // the locale is in force
  wz_xmp german(host.Allocator());
  {
    wz_xmp_structured_writer w(german, kNS, "Correction");
    raw_local_test::Write(r, w);
  }
  Record read;
  wz_xmp_structured_reader rd(german, kNS, "Correction");
  // Kept in a variable instead of asserted here: a failing ASSERT returns at once and would leave
  // the comma locale set for later tests.
  const bool ok = raw_local_test::Read(rd, read);
  const std::string bytes = Packet(german);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(bytes, plain);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.amount, 0.123457);
  EXPECT_EQ(read.exposure, -1.5);
}

}  // namespace

}  // namespace structured_settings_test
