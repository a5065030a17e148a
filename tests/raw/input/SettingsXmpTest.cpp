/*
 * Checks how develop settings, crops, ratings and flags travel between their structs and XMP text.
 * The tests take two paths: some fill a wz_xmp through its Write calls, Serialize it and Parse the
 * text again, while others build packet text with Packet and CurveSeq and Parse that directly,
 * which lets them feed in malformed values. The outcome is read back with ReadAdjustParams,
 * ReadCrop, Rating and similar calls and compared with the source struct or a table of expected
 * values. A few checks call the number formatting and sidecar name functions without a packet.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "tests/raw/input/SettingsXmpSupport.h"
#include "tests/support/NumericLocale.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

using raw_input_test::BusySettings;
using raw_input_test::Parse;
using raw_input_test::Serialize;

// Both arguments go into the XML unescaped, so the caller must pass well-formed text. Attributes
// land on the single rdf:Description and body becomes its children: Packet("wzs:Contrast='+40'")
// gives a description with one setting and no child elements.
std::string Packet(const std::string& wzsAttributes, const std::string& body = "") {
  return "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:wzs='" +
         std::string(kXMP_NS_WZS) + "' xmlns:xmp='" + std::string(kXMP_NS_XMP) + "' " + wzsAttributes + ">" + body +
         "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Serves any ordered array of plain text items, not only curves; the correction, retouch and
// red-eye tests use it too. The name is given without its prefix, since wzs: is added to both the
// opening and the closing tag.
std::string CurveSeq(const char* name, std::initializer_list<const char*> items) {
  std::string s = std::string("<wzs:") + name + "><rdf:Seq>";
  for (const char* i : items) s += std::string("<rdf:li>") + i + "</rdf:li>";
  return s + "</rdf:Seq></wzs:" + name + ">";
}

// Exact equality is asked for after a trip through text, so a writer that drops digits or a reader
// that skips a key shows up here.
TEST(SettingsXmp, WrittenSettingsReadBackEqual) {
  dng_host host;
  const wz_adjust_params settings = BusySettings();
  wz_crop_params crop;
  crop.fTop = 0.125;
  crop.fLeft = 0.0625;
  crop.fBottom = 0.875;
  // This value and the angle below carry six decimals. Rounded to fewer, 0.999999 would become 1.0
  // and the crop comparison would fail.
  crop.fRight = 0.999999;
  crop.fAngle = -12.345678;
  crop.fHasCrop = true;
  crop.fConstrainToWarp = 1;
  crop.fWidth = 1800;
  crop.fHeight = 1200;
  crop.fUnit = 1;
  wz_xmp xmp(host.Allocator());
  // An empty packet must hold no settings, or the same question after the read-back would prove
  // nothing.
  EXPECT_FALSE(xmp.HasSettings());
  xmp.WriteAdjustParams(settings);
  xmp.WriteCrop(crop);
  xmp.SetAlreadyApplied(true);
  xmp.SetRating(4);

  auto back = Parse(host, Serialize(xmp));
  EXPECT_TRUE(back->HasSettings());
  wz_adjust_params read;
  ASSERT_TRUE(back->ReadAdjustParams(read));
  EXPECT_TRUE(read.SameAs(settings));
  // SameAs only says yes or no; the loop names the parameter that differs.
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) EXPECT_EQ(read.Get(i), settings.Get(i)) << wz_adjust_param(i).name;
  EXPECT_EQ(read.fToneCurve2012, settings.fToneCurve2012);
  EXPECT_EQ(read.FingerprintOfAll(), settings.FingerprintOfAll());
  wz_crop_params readCrop;
  ASSERT_TRUE(back->ReadCrop(readCrop));
  EXPECT_EQ(readCrop, crop);
  // The argument is the answer for a packet without a usable mark, so passing false shows that
  // true came from the text.
  EXPECT_TRUE(back->AlreadyApplied(false));
  EXPECT_EQ(back->Rating(), 4);

  // Unset values stay out of the packet unless all values are asked for.
  wz_adjust_params sparse;
  sparse.Set(wz_Contrast, 12);
  wz_xmp few(host.Allocator());
  few.WriteAdjustParams(sparse);
  EXPECT_TRUE(few.Exists(kXMP_NS_WZS, "Contrast"));
  EXPECT_FALSE(few.Exists(kXMP_NS_WZS, "Brightness"));
  // Written over the same packet, now with all values asked for: unset parameters take the
  // rendered defaults while Contrast keeps its own 12.
  few.WriteAdjustParams(sparse, true, wz_defaults_rendered);
  wz_adjust_params filled;
  ASSERT_TRUE(Parse(host, Serialize(few))->ReadAdjustParams(filled));
  EXPECT_EQ(filled.Get(wz_Contrast), 12);
  EXPECT_EQ(filled.Get(wz_Brightness), wz_adjust_param_default(wz_Brightness, wz_defaults_rendered));
}

// WriteAdjustParams has to remove keys as well as add them. Lists left over from an earlier packet
// would otherwise come back as corrections that the settings do not have.
TEST(SettingsXmp, WrittenCorrectionListsReplaceThePacketsLists) {
  dng_host host;
  const std::string lists =
      CurveSeq("PaintBasedCorrections", {"first"}) + CurveSeq("GradientBasedCorrections", {"a", "b"});
  // Settings without corrections clear both keys; with a gradient list only,
  // the painted key goes and the gradient list is the settings' own.
  wz_local_correction_lists gradientOnly = raw_input_test::BusyLists();
  // Kind 0 is the painted list and kind 1 the gradient list.
  gradientOnly.ListByKind(0).clear();
  wz_adjust_params withGradient = BusySettings();
  withGradient.SetLocalCorrectionLists(gradientOnly);
  struct Case {
    wz_adjust_params settings;
    int32_t painted, gradient;
  };
  // The numbers are the items expected after writing. BusySettings on its own has no corrections,
  // so both keys must vanish; withGradient keeps one gradient where the packet had two, "a" and
  // "b".
  const Case cases[] = {{BusySettings(), 0, 0}, {withGradient, 0, 1}};
  // Spots and red-eye areas likewise: settings without them leave none.
  {
    auto xmp = Parse(host, Packet("", CurveSeq("RetouchInfo", {"centerX = 0.5, centerY = 0.5"}) +
                                          CurveSeq("RedEyeInfo", {"1, 0.2, 0.3, 0.01, 0.01"})));
    wz_adjust_params cleared;
    cleared.Set(wz_Contrast, 10);
    xmp->WriteAdjustParams(cleared);
    EXPECT_FALSE(xmp->Exists(kXMP_NS_WZS, "RetouchInfo"));
    EXPECT_FALSE(xmp->Exists(kXMP_NS_WZS, "RedEyeInfo"));
  }
  for (const Case& c : cases) {
    // Each case parses the packet afresh, because the write below changes it.
    auto xmp = Parse(host, Packet("wzs:Contrast='+40'", lists));
    xmp->WriteAdjustParams(c.settings, true);
    auto back = Parse(host, Serialize(*xmp));
    EXPECT_EQ(back->Exists(kXMP_NS_WZS, "PaintBasedCorrections"), c.painted > 0);
    EXPECT_EQ(back->Exists(kXMP_NS_WZS, "GradientBasedCorrections"), c.gradient > 0);
    EXPECT_EQ(back->CountArrayItems(kXMP_NS_WZS, "GradientBasedCorrections"), c.gradient);
    wz_adjust_params read;
    ASSERT_TRUE(back->ReadAdjustParams(read));
    // The packet's +40 must have given way to the contrast of the settings.
    EXPECT_EQ(read.Get(wz_Contrast), BusySettings().Get(wz_Contrast));
    EXPECT_TRUE(read.LocalCorrectionLists() == c.settings.LocalCorrectionLists());
  }
}

// Packets are written and read once in the starting locale and once in one with a decimal comma.
// The text must be identical and the numbers must survive.
TEST(SettingsXmp, TheLocaleChangesNothing) {
  dng_host host;
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(BusySettings());
  wz_crop_params crop;
  crop.fTop = 0.25;
  crop.fAngle = 3.5;
  xmp.WriteCrop(crop);
  const std::string inC = Serialize(xmp);
  // Makes sure the packet holds a fraction at all; without one, the comparison under the other
  // locale would say nothing about the decimal point.
  ASSERT_NE(inC.find("\"-0.05\""), std::string::npos);
  kestrin_test::NumericLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.Ok()) << "the de_DE.UTF-8 locale is missing: run scripts/setup";
  wz_xmp again(host.Allocator());
  again.WriteAdjustParams(BusySettings());
  again.WriteCrop(crop);
  EXPECT_EQ(Serialize(again), inC);
  wz_adjust_params read;
  // Reading is tested under the German locale as well. A parser bound to the locale would stop at
  // the point, turning 0.25 into 0.
  ASSERT_TRUE(Parse(host, inC)->ReadAdjustParams(read));
  EXPECT_TRUE(read.SameAs(BusySettings()));
  wz_crop_params readCrop;
  ASSERT_TRUE(Parse(host, inC)->ReadCrop(readCrop));
  EXPECT_EQ(readCrop.fAngle, 3.5);
  EXPECT_EQ(readCrop.fTop, 0.25);
}

TEST(SettingsXmp, NonFiniteNumbersAreRefusedAndValuesClamped) {
  struct Case {
    const char* name;
    const char* text;
    // Values are held as integers scaled by the parameter's number of decimals. "+1.234" with two
    // decimals becomes 123, "2.25" with one becomes 22.5 and rounds to 23, and "-99.5" would be
    // -9950 but is clamped to -1000.
    int32_t expected;  // kWZUnsetValue: not read
  } cases[] = {
      {"PerspectiveScale", "0", 50},  // a scale of 0 would fail every render
      {"PerspectiveScale", "1e300", 150}, {"Exposure2012", "-99.5", -1000},
      {"Exposure2012", "+1.234", 123},    {"Exposure", " -0.05 ", -5},
      {"SharpenRadius", "2.25", 23},      {"Contrast", "nan", kWZUnsetValue},
      {"Contrast", "inf", kWZUnsetValue}, {"Contrast", "-Infinity", kWZUnsetValue},
      {"Contrast", "1,5", kWZUnsetValue},  // a comma is not a decimal point here
      {"Contrast", "+-3", kWZUnsetValue}, {"Contrast", "12abc", kWZUnsetValue},
      {"Contrast", "", kWZUnsetValue},    {"Contrast", "0x10", kWZUnsetValue},
  };
  dng_host host;
  for (const Case& c : cases) {
    auto xmp = Parse(host, Packet(std::string("wzs:") + c.name + "='" + c.text + "'"));
    // A new struct for each case starts out unset, so a refused text shows as kWZUnsetValue and
    // nothing carries over from the case before.
    wz_adjust_params p;
    xmp->ReadAdjustParams(p);
    EXPECT_EQ(p.Get(wz_adjust_param_index_of(c.name)), c.expected) << c.name << " '" << c.text << "'";
  }
  // White balance and crop numbers likewise.
  auto wb = Parse(host, Packet("wzs:WhiteBalance='Custom' wzs:Temperature='1e9' wzs:Tint='nan'"));
  wz_adjust_params p;
  ASSERT_TRUE(wb->ReadAdjustParams(p));
  // An out-of-range number and a non-number part ways here: 1e9 is clamped to the highest
  // temperature, whereas the nan tint is not taken and stays 0.
  EXPECT_EQ(p.fWhiteBalance.fMode, wz_wb_custom);
  EXPECT_EQ(p.fWhiteBalance.fTemperature, wz_white_balance::kMaxTemperature);
  EXPECT_EQ(p.fWhiteBalance.fTint, 0);
  // The angle column is what the crop holds after the call. 80 is clamped to 45, and edges of -3
  // and 7 do not prevent a read, but a nan edge, a top below the bottom or a missing edge refuses
  // the crop as a whole.
  struct CropCase {
    const char* attributes;
    bool read;
    double angle;
  } crops[] = {
      {"wzs:CropTop='0.1' wzs:CropLeft='0.1' wzs:CropBottom='0.9' wzs:CropRight='0.9' wzs:CropAngle='80'", true, 45.0},
      {"wzs:CropTop='-3' wzs:CropLeft='0.1' wzs:CropBottom='7' wzs:CropRight='0.9' wzs:CropAngle='-2'", true, -2.0},
      {"wzs:CropTop='nan' wzs:CropLeft='0.1' wzs:CropBottom='0.9' wzs:CropRight='0.9'", false, 0.0},
      {"wzs:CropTop='0.9' wzs:CropLeft='0.1' wzs:CropBottom='0.1' wzs:CropRight='0.9'", false, 0.0},
      {"wzs:CropTop='0.1' wzs:CropLeft='0.1' wzs:CropBottom='0.9'", false, 0.0},
  };
  for (const CropCase& c : crops) {
    wz_crop_params crop;
    // Sets a known angle, so that 0.0 in the refused cases means the crop was left without a new
    // one.
    crop.fAngle = 0.0;
    EXPECT_EQ(Parse(host, Packet(c.attributes))->ReadCrop(crop), c.read) << c.attributes;
    // Holds for refused crops too: a failed read must not leave a half-filled crop behind.
    EXPECT_TRUE(crop.IsValid());
    EXPECT_EQ(crop.fAngle, c.angle);
  }
}

// Covers what a packet holds beside plain numbers: point lists, on/off flags, the rating and the
// label, each with a sound and a damaged form.
TEST(SettingsXmp, CurvesRatingLabelAndFlags) {
  dng_host host;
  // The green curve is the damaged one, as its second point has an x of -1. Red and blue are sound
  // by themselves, and the master curve is independent of all three.
  const std::string body = CurveSeq("ToneCurvePV2012", {"0, 0", "64, 80", "255, 255"}) +
                           CurveSeq("ToneCurvePV2012Red", {"0, 10", "255, 245"}) +
                           CurveSeq("ToneCurvePV2012Green", {"0, 0", "-1, 4"}) +
                           CurveSeq("ToneCurvePV2012Blue", {"0, 0", "255, 200"}) +
                           CurveSeq("ToneCurve", {"0, 0", "128, 140", "128, 200", "255, 255"});
  auto xmp = Parse(host, Packet("wzs:ConvertToGrayscale='True' wzs:EnableDetail='False' wzs:AutoExposure='True' "
                                "wzs:EnableEffects='maybe' xmp:Rating='9' xmp:Label='Red'",
                                body));
  wz_adjust_params p;
  ASSERT_TRUE(xmp->ReadAdjustParams(p));
  EXPECT_EQ(p.fToneCurve2012.fChannel[0].fCount, 3);
  EXPECT_EQ(p.fToneCurve2012.fChannel[0].fPoint[1].y, 80);
  // One bad colour channel sets all three to the identity.
  for (int ch = 1; ch < 4; ++ch) EXPECT_TRUE(p.fToneCurve2012.fChannel[ch].IsNull()) << ch;
  EXPECT_TRUE(p.fToneCurve.IsNull());  // x not increasing: refused
  // The flags have three outcomes here: 'True' is stored as 1, 'False' as 2, and a word that is
  // neither, such as 'maybe', leaves the flag's default.
  EXPECT_EQ(p.fMode[0], 1);
  EXPECT_EQ(p.fMode[7], 2);
  EXPECT_EQ(p.fMode[9], wz_mode_flag_default(9));
  EXPECT_EQ(p.fAuto[0], 1);
  // The packet says 9, which is clamped to the top rating of 5.
  EXPECT_EQ(xmp->Rating(), 5);
  EXPECT_EQ(xmp->Label(), "Red");
  EXPECT_TRUE(xmp->HasSettings());

  const char* points[] = {"0, 0",     "10, 10",   "20, 20",   "30, 30",   "40, 40",   "50, 50",
                          "60, 60",   "70, 70",   "80, 80",   "90, 90",   "100, 100", "110, 110",
                          "120, 120", "130, 130", "140, 140", "150, 150", "255, 255"};
  std::string many = "<wzs:ToneCurve><rdf:Seq>";
  for (const char* s : points) many += std::string("<rdf:li>") + s + "</rdf:li>";
  many += "</rdf:Seq></wzs:ToneCurve>";
  wz_adjust_params q;
  // Emptied beforehand, so that accepted points would show as a changed count.
  q.fToneCurve.fChannel[0].fCount = 0;
  Parse(host, Packet("", many))->ReadAdjustParams(q);
  EXPECT_EQ(q.fToneCurve.fChannel[0].fCount, 0);  // 17 points: refused

  // Ratings are rounded and clamped at the low end as well: 2.6 becomes 3 and -7 becomes -1. Text
  // that is no finite number counts as no rating, just as a missing attribute does.
  struct Rating {
    const char* attribute;
    int32_t expected;
  } ratings[] = {{"", wz_xmp::kNoRating},
                 {"xmp:Rating='-7'", -1},
                 {"xmp:Rating='2.6'", 3},
                 {"xmp:Rating='nan'", wz_xmp::kNoRating},
                 {"xmp:Rating='x'", wz_xmp::kNoRating}};
  for (const Rating& r : ratings) EXPECT_EQ(Parse(host, Packet(r.attribute))->Rating(), r.expected) << r.attribute;
  auto none = Parse(host, Packet("wzs:AlreadyApplied='junk'"));
  // Junk is neither true nor false, so the caller's default comes back; asking with both defaults
  // tells this apart from a fixed answer.
  EXPECT_TRUE(none->AlreadyApplied(true));
  EXPECT_FALSE(none->AlreadyApplied(false));
  EXPECT_EQ(none->Label(), "");
  EXPECT_FALSE(none->HasSettings());  // the applied mark alone is no development
  // A process version is enough to make a packet count as settings.
  EXPECT_TRUE(Parse(host, Packet("wzs:ProcessVersion='6.7'"))->HasSettings());
}

TEST(SettingsXmp, VersionTextAndNumberForms) {
  dng_host host;
  struct Case {
    const char* text;
    uint32_t code;
  } cases[] = {{"6.7", 0x06070000u},   {"5.7", 0x05070000u},  {"5.7.0.1", 0x05070001u}, {"6", 0x06070000u},
               {"6.256", 0x06070000u}, {"6.7.", 0x06070000u}, {"x", 0x06070000u}};
  for (const Case& c : cases) {
    wz_adjust_params p;
    Parse(host, Packet(std::string("wzs:ProcessVersion='") + c.text + "'"))->ReadAdjustParams(p);
    EXPECT_EQ(p.fProcessVersion.Code(), c.code) << c.text;
  }
  wz_adjust_params p;
  p.fProcessVersion = wz_process_version(0x05070001u);
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(p);
  dng_utf8_string text;
  ASSERT_TRUE(xmp.GetString(kXMP_NS_WZS, "ProcessVersion", text));
  // The zero in third place must be written, or the last part would move up and read back as
  // another version.
  EXPECT_STREQ(text.Get(), "5.7.0.1");

  // The arguments are the stored integer, its decimals and whether positive values get a plus: 135
  // with two decimals is +1.35. Zero gets no sign even when one is asked for.
  EXPECT_EQ(wz_format_settings_value(-5, 2, true), "-0.05");
  EXPECT_EQ(wz_format_settings_value(135, 2, true), "+1.35");
  EXPECT_EQ(wz_format_settings_value(0, 1, true), "0.0");
  EXPECT_EQ(wz_format_settings_value(25, 0, false), "25");
  // The lowest int32 has no positive counterpart in 32 bits, so a formatter that simply negates it
  // would overflow.
  EXPECT_EQ(wz_format_settings_value(INT32_MIN, 3, true), "-2147483.648");
  EXPECT_EQ(wz_format_settings_real(0.5), "0.5");
  EXPECT_EQ(wz_format_settings_real(-12.345678), "-12.345678");
  // Whole reals keep one decimal, so the text still reads as a real number.
  EXPECT_EQ(wz_format_settings_real(1.0), "1.0");
}

// Only a dot inside the last path component, and not at its start, begins an extension to replace.
// Dots in folder names are left alone, and names without an extension get .xmp appended.
TEST(SettingsXmp, SidecarNames) {
  struct Case {
    const char* image;
    const char* sidecar;
  } cases[] = {{"IMG_0001.CR2", "IMG_0001.xmp"},
               {"/photos/2026/a.b/shot.nef", "/photos/2026/a.b/shot.xmp"},
               {"/photos/a.b/noext", "/photos/a.b/noext.xmp"},
               {"/photos/.hidden", "/photos/.hidden.xmp"},
               {"plain", "plain.xmp"}};
  for (const Case& c : cases) EXPECT_EQ(wz_sidecar_name(c.image), c.sidecar) << c.image;
}

}  // namespace

namespace {

using raw_input_test::BusyLists;

// BusySettings has no corrections of its own; this adds them. The lists are taken by value and
// moved on, so the caller's copy stays usable for later comparison.
wz_adjust_params WithLists(wz_local_correction_lists lists) {
  wz_adjust_params p = BusySettings();
  p.SetLocalCorrectionLists(std::move(lists));
  return p;
}

TEST(SettingsXmp, CorrectionListsReadBackWithTheirMasks) {
  dng_host host;
  const wz_adjust_params settings = WithLists(BusyLists());
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(settings);
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_WZS, "PaintBasedCorrections"), 2);
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_WZS, "GradientBasedCorrections"), 1);
  wz_adjust_params read;
  ASSERT_TRUE(Parse(host, Serialize(xmp))->ReadAdjustParams(read));
  EXPECT_TRUE(read.SameAs(settings));
  EXPECT_TRUE(read.LocalCorrectionLists() == settings.LocalCorrectionLists());
  EXPECT_EQ(read.FingerprintOfAll(), settings.FingerprintOfAll());
  // The size must be asserted first, since the next check indexes the second correction. That one
  // is inactive, and its flag has to survive the trip.
  ASSERT_EQ(read.fLocal.fList[0].size(), 2u);
  EXPECT_FALSE(read.fLocal.fList[0][1].fActive);

  // Corrections alone make a settings packet; a shorter list written over
  // a longer one leaves none of its items behind.
  wz_local_correction_lists shorter = BusyLists();
  shorter.ListByKind(0).pop_back();
  wz_adjust_params brushOnly;
  brushOnly.SetLocalCorrectionLists(shorter);
  // A packet with nothing but corrections in it, whereas xmp below still holds the two painted
  // items written earlier.
  wz_xmp again(host.Allocator());
  again.WriteAdjustParams(brushOnly);
  EXPECT_TRUE(again.HasSettings());
  xmp.WriteAdjustParams(brushOnly);
  auto back = Parse(host, Serialize(xmp));
  EXPECT_EQ(back->CountArrayItems(kXMP_NS_WZS, "PaintBasedCorrections"), 1);
  wz_adjust_params readShorter;
  ASSERT_TRUE(back->ReadAdjustParams(readShorter));
  // One painted correction was popped, so the list that comes back must be the remaining one and
  // not a mix with the old second item.
  EXPECT_TRUE(readShorter.LocalCorrectionLists().ListByKind(0) == shorter.ListByKind(0));
}

// Tells apart a key that is present but unreadable, which empties its list, from a key that is
// absent, which leaves the list as it was.
TEST(SettingsXmp, AListThatDoesNotReadIsEmptiedAndNotCountedAsRead) {
  dng_host host;
  // A brush mask without dabs, beside a sound gradient list.
  const std::string broken =
      "<wzs:PaintBasedCorrections><rdf:Seq><rdf:li rdf:parseType='Resource'><wzs:What>Correction</wzs:What>"
      "<wzs:CorrectionMasks><rdf:Seq><rdf:li rdf:parseType='Resource'><wzs:What>Mask/Paint</wzs:What></rdf:li>"
      "</rdf:Seq></wzs:CorrectionMasks></rdf:li></rdf:Seq></wzs:PaintBasedCorrections>";
  struct Case {
    std::string packet;
    bool read;
    size_t painted, gradient;
  };
  const Case cases[] = {
      {Packet("", broken), false, 0, 1},                   // painted emptied, gradient kept as it was
      {Packet("wzs:Contrast='+40'", broken), true, 0, 1},  // the other keys still read
      {Packet("wzs:Contrast='+40'"), true, 2, 1},          // no keys: the lists stay
  };
  for (const Case& c : cases) {
    // Starts with two painted corrections and one gradient, so the expected counts show which
    // lists the read touched.
    wz_adjust_params p = WithLists(BusyLists());
    EXPECT_EQ(Parse(host, c.packet)->ReadAdjustParams(p), c.read) << c.packet;
    EXPECT_EQ(p.LocalCorrectionLists().ListByKind(0).size(), c.painted);
    // The lists can be reached in two ways, through the accessor and through fLocal, and both must
    // agree after a failed read.
    EXPECT_EQ(p.fLocal.fList[0].size(), c.painted);
    EXPECT_EQ(p.LocalCorrectionLists().ListByKind(1).size(), c.gradient);
  }
}

}  // namespace
