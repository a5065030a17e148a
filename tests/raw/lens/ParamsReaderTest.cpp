/*
 * Checks the text form of lens-model values, from the writer into an XMP packet and back through
 * the reader. A ModelPlace holds one packet, and its Reader() and Writer() both work on it, so a
 * value written through one is seen through the other. The integer, real and boolean getters
 * return false and leave the caller's variable alone when the text does not fit. The writer throws
 * for numbers that are not finite, before the packet changes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_string_list.h"
#include "tests/raw/lens/LensModelSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/NumericLocale.h"

namespace {

using raw_lens_test::Field;
using raw_lens_test::ModelPlace;
using raw_lens_test::Seq;

TEST(ParamsReader, RealsAreTheSameInEveryLocale) {
  kestrin_test::NumericLocale german("de_DE.UTF-8");
  if (!german.Ok()) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  struct Case {
    real64 value;
    const char* text;
  };
  // Reals are rounded to six decimals and lose trailing zeros, so 1.0 gives "1". -1e-9 rounds to
  // zero and must not come out as "-0".
  for (const Case& c : {Case{0.5, "0.5"}, Case{-0.299658, "-0.299658"}, Case{1.0, "1"}, Case{1234567.25, "1234567.25"},
                        Case{-1e-9, "0"}, Case{0.0000004, "0"}}) {
    EXPECT_EQ(wz_format_params_real(c.value), c.text) << c.value;
  }
  ModelPlace place;
  wz_params_writer w = place.Writer();
  w.SetReal("A", 0.125);
  dng_piecewise_linear f;
  f.Add(0, 1);
  f.Add(0.5, 0.75);
  w.SetPiecewise("G", f);
  real64 a = 0;
  ASSERT_TRUE(place.Reader().GetReal("A", a));
  EXPECT_EQ(a, 0.125);
  dng_string_list items;
  ASSERT_TRUE(place.Reader().GetStringList("G", items));
  // A curve is stored as a list with one "x, y" string per point. Here the six decimals stay, and
  // a decimal comma from the German locale would be confused with the separator.
  EXPECT_STREQ(items[1].Get(), "0.500000, 0.750000");
  dng_piecewise_linear g;
  ASSERT_TRUE(place.Reader().GetPiecewise("G", g));
  EXPECT_EQ(g, f);
}

TEST(ParamsReader, NonFiniteNumbersAreNeverWritten) {
  ModelPlace place;
  wz_params_writer w = place.Writer();
  // A valid value goes in first, to show that a refused write leaves it in place.
  w.SetReal("A", 2);
  for (const real64 bad : {std::numeric_limits<real64>::quiet_NaN(), std::numeric_limits<real64>::infinity(),
                           -std::numeric_limits<real64>::infinity()}) {
    EXPECT_EQ(DngErrorOf([&] { w.SetReal("A", bad); }), dng_error_bad_format);
    dng_piecewise_linear f;
    f.Add(0, 1);
    // The first point is good and only the second is bad, so a writer that stored points as it
    // went would leave half a curve under "G".
    f.Add(1, bad);
    EXPECT_EQ(DngErrorOf([&] { w.SetPiecewise("G", f); }), dng_error_bad_format);
  }
  EXPECT_EQ(place.Text("A"), "2");
  EXPECT_FALSE(place.Has("G"));
}

TEST(ParamsReader, GettersRefuseWhatTheyCannotRead) {
  ModelPlace place(Field("I", " +42 ") + Field("J", "4.5") + Field("K", "2147483648") + Field("B", "true") +
                   Field("C", "yes") + Field("R", " -1.5e-3 ") + Field("S", "0x10") + Field("T", "1,5") +
                   Field("D", "0123456789ABCDEF0123456789ABCDEF") + Field("E", "0123") + Seq("L", {"a", "", "c"}) +
                   Seq("P", {"0, 1", " 1.5 ,0.25 "}) + Seq("Q", {"0; 1", "1, 2"}));
  const wz_params_reader r = place.Reader();
  int32 i = 7;
  EXPECT_TRUE(r.GetInt("I", i));
  EXPECT_EQ(i, 42);
  // "J" has a fraction, and "K" is 2147483648, one above the largest int32. The 42 read before
  // must survive each refusal.
  for (const char* bad : {"J", "K", "missing"}) {
    EXPECT_FALSE(r.GetInt(bad, i)) << bad;
    EXPECT_EQ(i, 42) << bad;
  }
  bool b = false;
  EXPECT_TRUE(r.GetBool("B", b));
  EXPECT_TRUE(b);
  b = false;
  EXPECT_FALSE(r.GetBool("C", b));
  EXPECT_FALSE(b);
  real64 x = 9;
  EXPECT_TRUE(r.GetReal("R", x));
  EXPECT_EQ(x, -1.5e-3);
  for (const char* bad : {"S", "T", "missing"}) {
    x = 9;
    EXPECT_FALSE(r.GetReal(bad, x)) << bad;
    EXPECT_EQ(x, 9) << bad;
  }
  dng_digest16 d;
  EXPECT_TRUE(r.GetFingerprint("D", d));
  EXPECT_EQ(d.data[0], 0x01);
  EXPECT_EQ(d.data[15], 0xEF);
  dng_digest16 e;
  EXPECT_FALSE(r.GetFingerprint("E", e));
  dng_string_list list;
  ASSERT_TRUE(r.GetStringList("L", list));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list[1].Get(), "");
  dng_piecewise_linear p;
  ASSERT_TRUE(r.GetPiecewise("P", p));
  EXPECT_EQ(p.X, (std::vector<real64>{0, 1.5}));
  EXPECT_EQ(p.Y, (std::vector<real64>{1, 0.25}));
  EXPECT_FALSE(r.GetPiecewise("Q", p));
  // "Q" has a semicolon in its first item; the curve read from "P" keeps its two points.
  EXPECT_EQ(p.X.size(), 2u);
  EXPECT_FALSE(r.GetPiecewise("missing", p));

  // Written values read back through the same place.
  wz_params_writer w = place.Writer();
  w.SetInt("I", -7);
  w.SetBool("B", false);
  w.SetFingerprint("D", dng_digest16());
  w.Remove("J");
  EXPECT_EQ(place.Text("I"), "-7");
  EXPECT_EQ(place.Text("B"), "False");
  EXPECT_FALSE(place.Has("J"));
  // Writing an empty list removes the property, so it later reads as absent and not as a list of
  // no items.
  w.SetStringList("L", dng_string_list());
  EXPECT_FALSE(place.Has("L"));
}

TEST(ParamsReader, StructsNestAndTopLevelKeysUseTheSettingsSchema) {
  ModelPlace place;
  wz_params_writer inner = place.Writer().Struct("Inner");
  inner.SetReal("X", 0.25);
  real64 x = 0;
  EXPECT_TRUE(place.Reader().Struct("Inner").GetReal("X", x));
  EXPECT_EQ(x, 0.25);
  // "X" lives only inside "Inner"; a reader on the outer level must not find it.
  EXPECT_FALSE(place.Reader().GetReal("X", x));

  wz_params_writer top(place.xmp);
  top.SetString("DiduRavaverName", dng_utf8_string("Mine"));
  EXPECT_TRUE(place.xmp.Exists(kXMP_NS_WZS, "DiduRavaverName"));
  dng_utf8_string s;
  EXPECT_TRUE(wz_params_reader(place.xmp).GetString("DiduRavaverName", s));
  EXPECT_STREQ(s.Get(), "Mine");
}

}  // namespace
