// The per-model negative defaults: names chosen by the EXIF model text,
// colour layouts, baseline values as stored rationals, the camera-profile
// step and the codes without a row.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_exception.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/ErrorCode.h"

namespace model_defaults_test {

namespace {

// Negatives keep their host: one for the whole suite.
wz_host& SuiteHost() {
  // Built at the first call and kept until the program ends, so it outlives the negatives the
  // tests make.
  static wz_host host;
  return host;
}

// A maker reader's new negative; exifModel null: it holds no EXIF record.
std::unique_ptr<wz_negative> NegativeWith(const char* exifModel, bool rendered = false) {
  // An empty string is not the same as null here: it gives an EXIF record whose model text is
  // empty.
  std::unique_ptr<wz_negative> n = wz_negative::Make(SuiteHost());
  n->SetSourceKind(wz_source_maker_raw);
  if (exifModel) {
    auto exif = std::make_unique<dng_exif>();
    exif->fModel.Set(exifModel);
    n->Metadata().SetExif(std::move(exif));
  }
  n->SetRendered(rendered);
  return n;
}

using Planes = std::array<uint8, 4>;

// What goes in is the code, the EXIF model and the rendered flag; the rest is what the negative
// must hold afterwards, also where an error is expected.
struct Case {
  const char* what;
  uint32 code;
  const char* exifModel;
  int32 error;
  const char* model;
  const char* local;
  uint32 channels;
  // Entries are the DNG colour codes: 0 red, 1 green, 2 blue, 3 cyan, 4 magenta, 5 yellow. In the
  // three-colour rows 255 fills the unused fourth place.
  std::optional<Planes> planes;  // none: no mosaic information made
  int32 exposure;                // hundredths
  uint32 noise;                  // hundredths
  bool profiled;
  // The two members with defaults stand last so that most rows can leave them out.
  dng_unsigned_rational shadow{1, 1};
  bool rendered = false;
};

// Rows that share a code show what the EXIF text decides. For code 21, "300D" wins over "Rebel"
// when both occur, and neither gives an empty local name. For code 77 the whole text has to match.
// For code 114, "DM22" changes the exposure as well as the name, from -25 to 0. The two codes
// without a usable row leave the negative unnamed with no channels, but the rendered row expects
// its name, planes and values in place despite the same error: they are set before it is raised.
const Case kCases[] = {
    {"monochrome: no profile step", 132, "DCS460M", 0, "Kodak DCS460M", "", 1, std::nullopt, 0, 150, false},
    {"four colours with cyan", 327, "DSC-F828", 0, "Sony DSC-F828", "", 4, Planes{0, 1, 2, 3}, -25, 200, true},
    {"rebel in any case", 21, "Canon EOS DIGITAL REBEL", 0, "Canon EOS 300D", "Canon EOS Digital Rebel", 3,
     Planes{0, 1, 2, 255}, -50, 100, true},
    {"300D whatever else", 21, "Canon EOS 300D Kiss Rebel", 0, "Canon EOS 300D", "Canon EOS 300D Digital", 3,
     Planes{0, 1, 2, 255}, -50, 100, true},
    {"none of the three", 21, "Canon EOS", 0, "Canon EOS 300D", "", 3, Planes{0, 1, 2, 255}, -50, 100, true},
    {"no EXIF: the row's own name", 21, nullptr, 0, "Canon EOS 300D", "", 3, Planes{0, 1, 2, 255}, -50, 100, true},
    {"whole text, case ignored", 77, "finepix s5600", 0, "Fujifilm FinePix S5200", "Fujifilm FinePix S5600", 3,
     Planes{0, 1, 2, 255}, 0, 250, true},
    {"only begins with it", 77, "FinePix S5600 Zoom", 0, "Fujifilm FinePix S5200", "", 3, Planes{0, 1, 2, 255}, 0, 250,
     true},
    {"the Mamiya back", 114, "DM22", 0, "Mamiya DM22", "", 3, Planes{0, 1, 2, 255}, 0, 150, true},
    {"the Leaf back", 114, "Aptus-II 5", 0, "Leaf Aptus-II 5", "", 3, Planes{0, 1, 2, 255}, -25, 150, true},
    {"no EXIF: the Leaf back", 114, nullptr, 0, "Leaf Aptus-II 5", "", 3, Planes{0, 1, 2, 255}, -25, 150, true},
    {"the DM40 has a profile", 117, "DM40", 0, "Mamiya DM40", "", 3, Planes{0, 1, 2, 255}, 0, 150, true},
    {"else a local name", 167, "DSLR", 0, "Konica Minolta Maxxum 5D", "Konica Minolta Alpha Sweet Digital", 3,
     Planes{0, 1, 2, 255}, 0, 100, true},
    {"the Leica twin", 277, "V-LUX 2", 0, "Leica V-LUX 2", "", 3, Planes{0, 1, 2, 255}, -25, 350, true},
    {"F700 shadow scale",
     66,
     "FinePix F700",
     0,
     "Fujifilm FinePix F700",
     "",
     3,
     Planes{0, 1, 2, 255},
     300,
     250,
     true,
     {1, 8}},
    {"S20Pro shadow scale",
     71,
     "FinePix S20Pro",
     0,
     "Fujifilm FinePix S20Pro",
     "",
     3,
     Planes{0, 1, 2, 255},
     300,
     250,
     true,
     {1, 8}},
    {"F710 shadow scale",
     72,
     "FinePix F710",
     0,
     "Fujifilm FinePix F710",
     "",
     3,
     Planes{0, 1, 2, 255},
     300,
     250,
     true,
     {1, 8}},
    {"CMY", 140, "DCS620X", 0, "Kodak DCS620X", "", 3, Planes{3, 4, 5, 255}, 50, 150, true},
    {"GMCY", 33, "PowerShot 600", 0, "Canon PowerShot 600", "", 4, Planes{1, 4, 3, 5}, -50, 500, true},
    {"unassigned code", 127, "X", dng_error_bad_format, "", "", 0, std::nullopt, 0, 100, false},
    {"no model", 362, "X", dng_error_bad_format, "", "", 0, std::nullopt, 0, 100, false},
    {"rendered: no profile, values kept",
     0,
     "EOS-1D",
     dng_error_bad_format,
     "Canon EOS-1D",
     "",
     3,
     Planes{0, 1, 2, 255},
     25,
     100,
     false,
     {1, 1},
     true},
};

TEST(ModelDefaults, RowsNamesLayoutsAndValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<wz_negative> n = NegativeWith(c.exifModel, c.rendered);
    // The error is caught and compared, not passed on, so the checks below also run on a negative
    // whose defaults were refused.
    EXPECT_EQ(DngErrorOf([&] { wz_apply_model_defaults(SuiteHost(), *n, c.code); }), c.error);
    EXPECT_STREQ(n->ModelName().Get(), c.model);
    EXPECT_STREQ(n->LocalName().Get(), c.local);
    EXPECT_EQ(n->ColorChannels(), c.channels);
    const dng_mosaic_info* mosaic = n->GetMosaicInfo();
    // Must stop the test on a mismatch: the loop below reads c.planes whenever there is mosaic
    // information.
    ASSERT_EQ(mosaic != nullptr, c.planes.has_value());
    if (mosaic) {
      for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(mosaic->fCFAPlaneColor[i], (*c.planes)[i]) << i;
    }
    // Numerator and denominator are compared apart, which pins the stored form: -0.25 has to be
    // -25/100, not -1/4.
    EXPECT_EQ(n->BaselineExposureR().n, c.exposure);
    EXPECT_EQ(n->BaselineExposureR().d, 100u);
    EXPECT_EQ(n->BaselineNoiseR().n, c.noise);
    EXPECT_EQ(n->BaselineNoiseR().d, 100u);
    // The rows with a scale of 1/8 are those with an exposure of 300 hundredths: three stops are a
    // factor of 2 * 2 * 2 = 8.
    EXPECT_EQ(n->ShadowScaleR().n, c.shadow.n);
    EXPECT_EQ(n->ShadowScaleR().d, c.shadow.d);
    EXPECT_EQ(n->CameraProfileCount() > 0, c.profiled);
  }
}

TEST(ModelDefaults, ExtrasAsRationals) {
  const std::unique_ptr<wz_negative> n = NegativeWith("DCS Pro 14N");
  wz_apply_model_defaults(SuiteHost(), *n, 148);
  EXPECT_EQ(n->GetMosaicInfo()->fBayerGreenSplit, 250u);
  EXPECT_EQ(n->LinearResponseLimitR().n, 80u);
  EXPECT_EQ(n->ChromaBlurRadius().n, 3u);
  EXPECT_EQ(n->ChromaBlurRadius().d, 2u);
  // A strength of zero that was set keeps its denominator of 100. An unset value has denominator
  // 0, as the blur radius of the plain camera shows below.
  EXPECT_EQ(n->AntiAliasStrength().n, 0u);
  EXPECT_EQ(n->AntiAliasStrength().d, 100u);
  EXPECT_EQ(n->BaselineSharpnessR().n, 100u);  // the row sets none

  const std::unique_ptr<wz_negative> plain = NegativeWith("");
  wz_apply_model_defaults(SuiteHost(), *plain, 12);
  EXPECT_EQ(plain->BaselineSharpnessR().n, 125u);
  EXPECT_EQ(plain->GetMosaicInfo()->fBayerGreenSplit, 500u);
  EXPECT_EQ(plain->ChromaBlurRadius().d, 0u);  // not set, so not written
}

// Every row names its camera, keeps its values within the table's ranges and,
// for colour, finds its built-in camera profile.
TEST(ModelDefaults, EveryRowServesItsCamera) {
  // Codes run from 0 to 361. Code 127 inside that range and 362 just past it are the two that
  // kCases expects to fail, so a change to the table's extent has to be made in both places.
  for (uint32 code = 0; code < 362; ++code) {
    if (code == 127) continue;
    SCOPED_TRACE(code);
    // A new negative for each code keeps one row's values from standing in for something the next
    // row fails to set.
    const std::unique_ptr<wz_negative> n = NegativeWith("");
    ASSERT_EQ(DngErrorOf([&] { wz_apply_model_defaults(SuiteHost(), *n, code); }), 0);
    EXPECT_FALSE(n->ModelName().IsEmpty());
    // A single channel means monochrome, which must have no profile.
    EXPECT_EQ(n->CameraProfileCount() > 0, n->ColorChannels() > 1);
    const real64 exposure = n->BaselineExposure();
    // A denominator of 8 picks out the rows with the reduced shadow scale. Their exposure of 3
    // lies outside the range the other rows are held to, so they are checked apart.
    if (n->ShadowScaleR().d == 8)
      EXPECT_EQ(exposure, 3.0);
    else
      EXPECT_TRUE(exposure >= -1 && exposure <= 0.75) << exposure;
    const real64 noise = n->BaselineNoiseR().AsReal64(), sharpness = n->BaselineSharpnessR().AsReal64();
    EXPECT_TRUE(noise >= 0.6 && noise <= 5) << noise;
    EXPECT_TRUE(sharpness >= 1 && sharpness <= 3) << sharpness;
  }
}

}  // namespace

}  // namespace model_defaults_test
