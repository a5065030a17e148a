/*
 * Tests retouch spots and lists of them in their two stored forms, a one-line text and a
 * structured XMP array, along with comparison, ordering and fingerprints. Text tests fill a line,
 * read it into a spot and check how values were clamped or why the line was refused. The XMP tests
 * write through the structured writer and read back, sometimes after damaging one item on purpose.
 * Spots made of brush masks follow other rules than circles: they keep coordinates outside 0..1
 * and have no text form.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_mask_ellipse.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "tests/support/ErrorCode.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

const char* const kPartText =
    "centerX = 0.500000, centerY = 0.500000, radius = 0.200000, sourceState = sourceSetExplicitly, "
    "sourceX = 1.300000, sourceY = 0.250000, spotType = heal";

// Points take the vertical value first, while the text form puts X first, so Circle(0.25, 0.75, r)
// is written as centerX = 0.75, centerY = 0.25.
wz_retouch_area Circle(double v, double h, double r) { return wz_retouch_area(dng_point_real64(v, h), r, kWZSpotHeal); }

// What the settings reader does with one text.
bool Read(const std::string& text, wz_retouch_area& spot) {
  // Starts from a zero circle each time. Tests read into the same spot repeatedly, and without
  // this a value left from the previous text could satisfy a check.
  spot = Circle(0.0, 0.0, 0.0);
  return spot.FromText(text.c_str());
}

// The centre and source are given X first, as in the text. The formatting follows the current
// numeric locale, so the locale test uses the fixed text instead.
std::string Text(double cx, double cy, double r, const char* state, double sx, double sy, const char* type,
                 const char* tail = "") {
  char t[512];
  std::snprintf(t, sizeof t,
                "centerX = %0.6f, centerY = %0.6f, radius = %0.6f, sourceState = %s, sourceX = %0.6f, "
                "sourceY = %0.6f, spotType = %s%s",
                cx, cy, r, state, sx, sy, type, tail);
  return t;
}

// The coordinates go into the dab as given, and one test relies on this to place a brushed spot
// outside 0..1.
wz_mask_ref PaintMask(double v, double h) {
  auto* m = new wz_mask_paint;
  m->SetStroke(0.05, 1.0, 0.0);
  wz_paint_dab d;
  d.v = v;
  d.h = h;
  d.radius = 0.05f;
  d.flow = 1.0f;
  m->Append(d);
  return wz_mask_ref(m);
}

TEST(RetouchArea, TextFormWritesOpacityOnlyBelowOne) {
  wz_retouch_area spot = Circle(0.25, 0.75, 0.05);
  EXPECT_EQ(spot.ToText(),
            "centerX = 0.750000, centerY = 0.250000, radius = 0.050000, sourceState = sourceInvalid, "
            "sourceX = -1.000000, sourceY = -1.000000, spotType = heal");
  spot.SetOpacity(0.5);
  // Reading normalises a spot, so the original is normalised as well before the two are compared
  // in full.
  spot.Normalize();
  const std::string t = spot.ToText();
  // The tail ", opacity = 0.5000" is 18 characters long. Full opacity is left out, as the text
  // above it shows.
  EXPECT_EQ(t.substr(t.size() - 18), ", opacity = 0.5000");
  wz_retouch_area back;
  ASSERT_TRUE(Read(t, back));
  EXPECT_TRUE(back == spot);
}

TEST(RetouchArea, TextFormReadsAndNormalises) {
  wz_retouch_area s;
  ASSERT_TRUE(Read(kPartText, s));
  EXPECT_EQ(s.Center().v, 0.5);
  EXPECT_EQ(s.Center().h, 0.5);
  EXPECT_DOUBLE_EQ(s.Radius(), 0.15);
  EXPECT_EQ(s.SourceState(), kWZSourceSetExplicitly);
  EXPECT_DOUBLE_EQ(s.Source().v, 0.25);
  EXPECT_EQ(s.Source().h, 1.0);
  EXPECT_EQ(s.SpotType(), kWZSpotHeal);
  EXPECT_EQ(s.Opacity(), 1.0);

  ASSERT_TRUE(Read(Text(0.3, 0.4, 0.0, "sourceAutoComputed", 0.1, 0.2, "clone"), s));
  // A radius of 0 is raised to the smallest one allowed, so a spot read from text does not have an
  // empty circle.
  EXPECT_DOUBLE_EQ(s.Radius(), 0.000001);
  EXPECT_EQ(s.SpotType(), kWZSpotClone);
  // A centre off the left edge is moved onto it, from -0.2 to 0.0.
  ASSERT_TRUE(Read(Text(-0.2, 0.4, 0.1, "sourceAutoComputed", 0.1, 0.2, "clone"), s));
  EXPECT_EQ(s.Center().h, 0.0);
  // A state of 0 has no source, whatever the text held.
  ASSERT_TRUE(Read(Text(0.3, 0.4, 0.1, "sourceInvalid", 0.1, 0.2, "heal"), s));
  EXPECT_EQ(s.Source().v, -1.0);
  EXPECT_EQ(s.Source().h, -1.0);
  ASSERT_TRUE(Read(Text(0.3, 0.4, 0.1, "sourceInvalid", 0.1, 0.2, "heal", ", opacity = 1.5"), s));
  EXPECT_EQ(s.Opacity(), 1.0);
  ASSERT_TRUE(Read(Text(0.3, 0.4, 0.1, "sourceInvalid", 0.1, 0.2, "heal", ", opacity = 0.25"), s));
  EXPECT_EQ(s.Opacity(), 0.25);
  // A longer figure is kept at the text form's four places, which write
  // again as they read.
  ASSERT_TRUE(Read(Text(0.3, 0.4, 0.1, "sourceInvalid", 0.1, 0.2, "heal", ", opacity = .009999"), s));
  // At four places .009999 rounds to 0.0100. Without rounding on reading, the spot would differ
  // from the one that its own written text gives back.
  EXPECT_EQ(s.Opacity(), 0.01);
  wz_retouch_area again;
  ASSERT_TRUE(Read(s.ToText(), again));
  EXPECT_TRUE(again.SameSpot(s));
  // Huge finite values are clamped like any other.
  ASSERT_TRUE(
      Read("centerX = 1e300, centerY = -1e300, radius = 1e300, sourceState = sourceSetExplicitly, "
           "sourceX = 1e300, sourceY = -1e300, spotType = heal",
           s));
  // The clamping works on the number as read, so 1e300 becomes 1.0 and -1e300 becomes 0.0 with no
  // overflow on the way.
  EXPECT_EQ(s.Center().h, 1.0);
  EXPECT_EQ(s.Center().v, 0.0);
  EXPECT_DOUBLE_EQ(s.Radius(), 0.15);
  EXPECT_EQ(s.Source().h, 1.0);
  EXPECT_EQ(s.Source().v, 0.0);
}

TEST(RetouchArea, TextFormRejects) {
  // Words must match in case and in full, and the last field may not be absent. Values that are
  // not finite are refused, not clamped: 1e999 is beyond the range of a double, unlike the 1e300
  // accepted above.
  const std::string cases[] = {
      Text(0.3, 0.4, 0.1, "SourceInvalid", 0.1, 0.2, "heal"),
      Text(0.3, 0.4, 0.1, "sourceInvalid", 0.1, 0.2, "Heal"),
      Text(0.3, 0.4, 0.1, "sourceInvalidX", 0.1, 0.2, "heal"),
      "centerX = 0.3, centerY = 0.4, radius = 0.1, sourceState = sourceInvalid, sourceX = 0.1, sourceY = 0.2",
      "centerX = nan, centerY = 0.4, radius = 0.1, sourceState = sourceInvalid, sourceX = 0.1, sourceY = 0.2, "
      "spotType = heal",
      "centerX = 0.3, centerY = inf, radius = 0.1, sourceState = sourceInvalid, sourceX = 0.1, sourceY = 0.2, "
      "spotType = heal",
      "centerX = 0.3, centerY = 0.4, radius = 1e999, sourceState = sourceInvalid, sourceX = 0.1, sourceY = 0.2, "
      "spotType = heal",
      "centerX = 0.3, centerY = 0.4, radius = 0.1, sourceState = sourceSetExplicitly, sourceX = -nan, "
      "sourceY = 0.2, spotType = heal",
      "",
      "centerX=0.3",
  };
  for (const std::string& t : cases) {
    wz_retouch_area s;
    EXPECT_FALSE(Read(t, s)) << t;
  }
}

TEST(RetouchArea, TextFormIgnoresTheLocale) {
  // A comma-decimal locale, when the system has one, must change nothing.
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* l : locales) {
    if (!std::setlocale(LC_NUMERIC, l)) continue;
    wz_retouch_area s;
    // These checks do not stop the test on failure, so the old locale is restored below in either
    // case and later tests are not affected.
    EXPECT_TRUE(Read(kPartText, s)) << l;
    EXPECT_DOUBLE_EQ(s.Radius(), 0.15);
    s.SetOpacity(0.5);
    EXPECT_NE(s.ToText().find("radius = 0.150000, "), std::string::npos) << l;
    EXPECT_NE(s.ToText().find("opacity = 0.5000"), std::string::npos) << l;
  }
  std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(RetouchArea, ComparisonsAndCopies) {
  wz_retouch_area a = Circle(0.5, 0.5, 0.1);
  wz_retouch_area b = a;
  b.AddMask(PaintMask(0.2, 0.2));
  // SameSpot and the ordering look past the masks, while full equality counts them. Two spots can
  // therefore be the same and yet not equal.
  EXPECT_TRUE(a.SameSpot(b));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a.SortsBefore(b));
  EXPECT_FALSE(b.SortsBefore(a));

  // A copy keeps its values when the original moves.
  wz_retouch_area c = a;
  a.SetCenter(dng_point_real64(0.25, 0.5));
  EXPECT_EQ(c.Center().v, 0.5);
  EXPECT_FALSE(a.SameSpot(c));
  EXPECT_TRUE(a.SortsBefore(c));  // same h, smaller v
  EXPECT_FALSE(c.SortsBefore(a));

  // The source decides only when a spot has one.
  wz_retouch_area d = c, e = c;
  d.SetSource(kWZSourceInvalid, dng_point_real64(0.1, 0.1));
  e.SetSource(kWZSourceInvalid, dng_point_real64(0.9, 0.9));
  EXPECT_TRUE(d.SameSpot(e));
  EXPECT_FALSE(d == e);
}

TEST(RetouchList, FingerprintFollowsTheList) {
  wz_retouch_list list;
  const dng_digest16 empty = list.Fingerprint();
  list.Append(Circle(0.5, 0.5, 0.1));
  const dng_digest16 one = list.Fingerprint();
  EXPECT_NE(one, empty);
  EXPECT_EQ(list.Fingerprint(), one);
  list.Clear();
  // Clearing brings back the fingerprint of a new list. Resetting goes further and leaves the list
  // unset, and the fingerprint keeps that state apart from an empty list.
  EXPECT_EQ(list.Fingerprint(), empty);
  list.Reset();
  EXPECT_FALSE(list.IsSet());
  EXPECT_NE(list.Fingerprint(), empty);

  // A spot without a source hashes 0.0 for it: moving the unused source
  // changes nothing.
  wz_retouch_list a, b;
  wz_retouch_area s = Circle(0.5, 0.5, 0.1);
  s.SetSource(kWZSourceInvalid, dng_point_real64(0.3, 0.3));
  a.Append(s);
  s.SetSource(kWZSourceInvalid, dng_point_real64(0.7, 0.7));
  b.Append(s);
  EXPECT_EQ(a.Fingerprint(), b.Fingerprint());
  // The coordinates are the ones the list already holds; only the state changes, and that alone
  // makes the source count in the hash.
  s.SetSource(kWZSourceAutoComputed, dng_point_real64(0.7, 0.7));
  b.SetArea(0, s);
  EXPECT_NE(a.Fingerprint(), b.Fingerprint());
  // The list has one spot, so index 1 is just past the end and must throw.
  EXPECT_THROW(b.Area(1), dng_exception);
}

class RetouchStructured : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit is shared by the whole process and another suite may have started it already, so
    // it is initialised only when needed.
    if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  }
  // Goes through serialised XMP and a second parse, so the spots must survive as text and not
  // merely in the same object. False can come from the writer or from the reader. The inner scope
  // ends the writer before the packet is serialised.
  bool RoundTrip(const wz_retouch_list& list, wz_retouch_list& back) {
    wz_xmp xmp(host.Allocator());
    {
      wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "RetouchAreas");
      if (!list.WriteAreas(w)) return false;
    }
    std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
    wz_xmp again(host.Allocator());
    again.Parse(host, static_cast<const char*>(block->Buffer()), block->LogicalSize());
    wz_xmp_structured_reader r(again, kXMP_NS_WZS, "RetouchAreas");
    return back.ReadAreas(r);
  }
  dng_host host;
};

TEST_F(RetouchStructured, RoundTripKeepsSpots) {
  wz_retouch_list list, back;
  wz_retouch_area a = Circle(0.125, 0.25, 0.05);
  a.SetSource(kWZSourceAutoComputed, dng_point_real64(0.5, 0.625));
  a.SetSpotType(kWZSpotClone);
  a.SetOpacity(0.75);
  a.Normalize();
  list.Append(a);
  wz_retouch_area brushed;
  // The spot is given no centre of its own; the 1.5 expected below comes from the mask's dab.
  brushed.AddMask(PaintMask(0.3, 1.5));
  brushed.SetSource(kWZSourceSetExplicitly, dng_point_real64(0.4, 1.25));
  list.Append(brushed);
  ASSERT_TRUE(RoundTrip(list, back));
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_TRUE(back == list);
  EXPECT_EQ(back.Fingerprint(), list.Fingerprint());
  // The brushed spot is not normalised (its source stays outside 0..1) and
  // has no text form.
  EXPECT_EQ(back.Area(1).Source().h, 1.25);
  EXPECT_EQ(back.Area(1).Center().h, 1.5);
  EXPECT_EQ(back.Texts().size(), 1u);
  wz_retouch_list empty;
  // An empty list counts as nothing to transfer, so the trip reports false.
  EXPECT_FALSE(RoundTrip(empty, back));
}

TEST_F(RetouchStructured, UnknownWordsEndTheRead) {
  for (const char* field : {"SourceState", "SpotType"}) {
    wz_xmp xmp(host.Allocator());
    {
      wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "RetouchAreas");
      wz_retouch_list list;
      list.Append(Circle(0.5, 0.5, 0.1));
      list.Append(Circle(0.25, 0.5, 0.1));
      list.WriteAreas(w);
      // Array items count from 1, so this reopens the second spot and spoils one word by its case.
      // The result needs a name: as a temporary it would be destroyed at once, before the field is
      // written.
      const std::unique_ptr<wz_structured_pop> item = w.BeginArrayItem(2);
      w.SetString(field, dng_utf8_string(std::string(field) == "SpotType" ? "Heal" : "SourceInvalid"));
    }
    wz_xmp_structured_reader r(xmp, kXMP_NS_WZS, "RetouchAreas");
    wz_retouch_list back;
    EXPECT_FALSE(back.ReadAreas(r)) << field;
    // The spot ahead of the bad one stays in the list although the read reports failure, so
    // callers cannot take false to mean an empty list.
    EXPECT_EQ(back.Count(), 1u) << field;
  }
}

TEST_F(RetouchStructured, MissingMaskIsABadFormat) {
  wz_xmp xmp(host.Allocator());
  {
    wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "RetouchAreas");
    // Each object keeps its level open until it is destroyed. They go in reverse order at the end
    // of the scope, so the mask closes before its array, and the array before the spot.
    const std::unique_ptr<wz_structured_pop> item = w.BeginArrayItem(1);
    w.SetString("SpotType", dng_utf8_string("heal"));
    const std::unique_ptr<wz_structured_pop> masks = w.BeginArray("Masks");
    const std::unique_ptr<wz_structured_pop> mask = w.BeginArrayItem(1);
    w.SetText("What", "Mask/Ellipse");  // no fields
  }
  wz_xmp_structured_reader r(xmp, kXMP_NS_WZS, "RetouchAreas");
  wz_retouch_list back;
  // A mask that names its kind but has no fields throws, unlike an unknown word, which ends the
  // read with false.
  EXPECT_EQ(DngErrorOf([&] { back.ReadAreas(r); }), dng_error_bad_format);
}

}  // namespace
