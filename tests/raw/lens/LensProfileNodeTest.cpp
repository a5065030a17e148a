/*
 * Checks how lens distortion, vignetting and lateral colour models are read from parameter text,
 * written back, judged valid or idle, compared and fingerprinted. A test builds a ModelPlace,
 * either empty or from text made by Field and Seq, then hands its Reader or Writer to a profile
 * and inspects the result with Has and Text or through the profile's fields. Bad input is reported
 * in two ways, and the tests keep them apart: Read returns false, while a bad kind on writing or a
 * bad plane index raises an error whose code DngErrorOf captures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_string_list.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "tests/raw/lens/LensModelSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

using raw_lens_test::Field;
using raw_lens_test::FingerprintBytes;
using raw_lens_test::FingerprintDigest;
using raw_lens_test::ModelPlace;
using raw_lens_test::Seq;

// Sets just the three radial terms, so kind, scale, centre, tangential and fisheye terms keep
// their defaults. Tests rely on that default being a valid rectilinear model with a scale of 1.
wz_lens_distortion_profile Radial(real64 k1, real64 k2, real64 k3) {
  wz_lens_distortion_profile d;
  d.fRadial[0] = k1;
  d.fRadial[1] = k2;
  d.fRadial[2] = k3;
  return d;
}

// Zeros ahead of the last non-zero coefficient are still written and those after it are dropped.
// So {0, 0, 0.2} gives three keys, {0.1, 0, 0} gives one and all zeros give none.
TEST(LensProfileNode, NumberedCoefficientsStopAtTheLastNonZeroOne) {
  struct Case {
    real64 k[3];
    // Keys that must be present. Any key in the full list that is missing here must be absent, so
    // an empty list demands that no radial key is written.
    std::vector<const char*> written;
  };
  const Case cases[] = {
      {{0.1, 0, 0}, {"RadialDistortParam1"}},
      {{0, 0, 0.2}, {"RadialDistortParam1", "RadialDistortParam2", "RadialDistortParam3"}},
      {{0, 0, 0}, {}},
  };
  const char* const all[] = {"RadialDistortParam1", "RadialDistortParam2", "RadialDistortParam3"};
  for (const Case& c : cases) {
    // A new place for each case, so the absence checks can't be upset by keys an earlier case
    // wrote.
    ModelPlace place;
    wz_params_writer w = place.Writer();
    Radial(c.k[0], c.k[1], c.k[2]).Write(w);
    for (const char* key : all) {
      // Compares as std::string because both sides are char pointers, and comparing those directly
      // would compare addresses instead of text.
      const bool expected = std::find_if(c.written.begin(), c.written.end(),
                                         [&](const char* k) { return std::string(k) == key; }) != c.written.end();
      EXPECT_EQ(place.Has(key), expected) << key << " of " << c.k[0] << ", " << c.k[1] << ", " << c.k[2];
    }
    EXPECT_FALSE(place.Has("TangentialDistortParam1"));
  }
  // Looks at the text as well as the presence: a filler zero is written as a plain "0", and 0.2
  // comes out without padding digits.
  ModelPlace place;
  wz_params_writer w = place.Writer();
  Radial(0, 0, 0.2).Write(w);
  EXPECT_EQ(place.Text("RadialDistortParam1"), "0");
  EXPECT_EQ(place.Text("RadialDistortParam3"), "0.2");
}

// The two centre keys travel as a pair. Moving either coordinate off 0.5 writes both, so {0.5,
// 0.4} still writes ImageXCenter, and the pair is left out when both are 0.5.
TEST(LensProfileNode, CentreIsWrittenOnlyAwayFromTheMiddle) {
  struct Case {
    real64 x, y;
    bool written;
  };
  for (const Case& c : {Case{0.5, 0.5, false}, Case{0.5, 0.4, true}, Case{0.6, 0.5, true}}) {
    ModelPlace place;
    wz_params_writer w = place.Writer();
    wz_lens_distortion_profile d = Radial(0.1, 0, 0);
    d.fCommon.fImageXCenter = c.x;
    d.fCommon.fImageYCenter = c.y;
    d.Write(w);
    EXPECT_EQ(place.Has("ImageXCenter"), c.written) << c.x << ", " << c.y;
    EXPECT_EQ(place.Has("ImageYCenter"), c.written) << c.x << ", " << c.y;
  }
  ModelPlace place;
  wz_params_writer w = place.Writer();
  wz_lens_distortion_profile d = Radial(0.1, 0, 0);
  d.fCommon.fImageYCenter = 0.4;
  d.Write(w);
  EXPECT_EQ(place.Text("ImageXCenter"), "0.5");
  EXPECT_EQ(place.Text("ImageYCenter"), "0.4");
  // Unmeasured residuals, focal lengths not given and a scale of 1 are left out.
  for (const char* key :
       {"FocalLengthX", "FocalLengthY", "ResidualMeanError", "ResidualStandardDeviation", "ScaleFactor"}) {
    EXPECT_FALSE(place.Has(key)) << key;
  }
}

// The choice between key families is made per coefficient, not for the model as a whole. In the
// second block the first term takes 0.25 from the radial key over -0.02, while the second has no
// radial key and falls back to the fisheye value 0.003.
TEST(LensProfileNode, FisheyeReadsItsOwnKeysUnlessRadialOnesAreThere) {
  {
    ModelPlace place(Field("FisheyeModelParam1", "-0.02") + Field("FisheyeModelParam2", "0.003"));
    wz_lens_distortion_profile d;
    ASSERT_TRUE(d.Read(place.Reader(), kLensModelKindFisheye));
    EXPECT_EQ(d.fKind, kLensModelKindFisheye);
    EXPECT_EQ(d.fFisheye[0], -0.02);
    EXPECT_EQ(d.fFisheye[1], 0.003);
    EXPECT_FALSE(d.IsNOP());
  }
  {
    ModelPlace place(Field("RadialDistortParam1", "0.25") + Field("FisheyeModelParam1", "-0.02") +
                     Field("FisheyeModelParam2", "0.003"));
    wz_lens_distortion_profile d;
    ASSERT_TRUE(d.Read(place.Reader(), kLensModelKindFisheye));
    EXPECT_EQ(d.fFisheye[0], 0.25);
    EXPECT_EQ(d.fFisheye[1], 0.003);
  }
}

// A piecewise gain by itself does not make a readable model; at least one polynomial coefficient
// key must be there too.
TEST(LensProfileNode, VignettingNeedsItsCoefficientKeys) {
  const std::string gain = Seq("VignetteModelPiecewiseParam", {"0.000000, 1.000000", "1.000000, 0.600000"});
  wz_lens_vignetting_profile v;
  v.fCoefficients[0] = 7;  // marks the target, which a failed read leaves alone
  EXPECT_FALSE(v.Read(ModelPlace(gain).Reader()));
  EXPECT_EQ(v.fCoefficients[0], 7);

  // One coefficient key is enough, and it needn't be the first. The missing first one reads as 0,
  // which also replaces the marker 7 and shows that a successful read overwrites the old contents.
  ASSERT_TRUE(v.Read(ModelPlace(gain + Field("VignetteModelParam2", "-0.1")).Reader()));
  EXPECT_EQ(v.fCoefficients[0], 0);
  EXPECT_EQ(v.fCoefficients[1], -0.1);
  ASSERT_TRUE(v.fPiecewise.IsValid());
  // The gain runs linearly from 1 at position 0 to 0.6 at position 1, so 0.5 gives 1 - 0.5 * 0.4 =
  // 0.8.
  EXPECT_EQ(v.fPiecewise.Y[1], 0.6);
  // The piecewise gain wins over the polynomial.
  EXPECT_DOUBLE_EQ(v.EvaluateGain(0.5), 0.8);
  // Past the last point the gain holds its end value; carrying the slope on to 2.0 would give 0.2.
  EXPECT_DOUBLE_EQ(v.EvaluateGain(2.0), 0.6);

  // A gain with zero coefficients writes the gain alone.
  wz_lens_vignetting_profile gainOnly;
  gainOnly.fPiecewise = v.fPiecewise;
  ModelPlace place;
  wz_params_writer w = place.Writer();
  gainOnly.Write(w);
  EXPECT_TRUE(place.Has("VignetteModelPiecewiseParam"));
  EXPECT_FALSE(place.Has("VignetteModelParam1"));
  // Piecewise points are stored as list items of two numbers with six decimals, unlike the
  // unpadded coefficient text.
  dng_string_list items;
  ASSERT_TRUE(place.Reader().GetStringList("VignetteModelPiecewiseParam", items));
  ASSERT_EQ(items.Count(), 2u);
  EXPECT_STREQ(items[1].Get(), "1.000000, 0.600000");

  // With no piecewise points the polynomial applies: the first coefficient scales the radius
  // squared and the third its sixth power. At 0.5 that is 1 - 0.075 + 0.00015625 = 0.92515625.
  wz_lens_vignetting_profile poly;
  poly.fCoefficients[0] = -0.3;
  poly.fCoefficients[2] = 0.01;
  EXPECT_DOUBLE_EQ(poly.EvaluateGain(0.5), 1 - 0.3 * 0.25 + 0.01 * std::pow(0.5, 6));
}

// A model holding a number nothing can use, or a gain whose positions run
// backwards, does not read: the warp and vignette tables would take it as it stands.
TEST(LensProfileNode, UnusableValuesDoNotRead) {
  // Good fields shared by the cases, so that a refusal comes from the bad value added to them.
  const std::string base = Field("FocalLengthX", "0.8") + Field("FocalLengthY", "0.8");
  // Covers not-a-number, infinities, a number too large for a double, two numbers where one
  // belongs, and text that is no number.
  const std::string cases[] = {
      Field("RadialDistortParam1", "nan"),         Field("RadialDistortParam2", "inf"),
      Field("ImageXCenter", "-infinity"),          Field("ResidualMeanError", "1e999"),
      Field("TangentialDistortParam1", "0.1 0.2"), Field("ScaleFactor", "one"),
  };
  for (const std::string& bad : cases) {
    // The preset 0.5 must survive. Reading is all or nothing, so a bad centre or scale can't leave
    // a half-filled model behind.
    wz_lens_distortion_profile d = Radial(0.5, 0, 0);
    EXPECT_FALSE(d.Read(ModelPlace(base + bad).Reader(), kLensModelKindRectilinear)) << bad;
    EXPECT_EQ(d.fRadial[0], 0.5) << bad;
  }
  // The valid VignetteModelParam1 added below matters: without a coefficient key the read could
  // fail for that reason and prove nothing about the bad value.
  for (const std::string& bad :
       {Field("ImageXCenter", "nan"), Field("ResidualMeanError", "-inf"), Field("VignetteModelParam2", "inf")}) {
    wz_lens_vignetting_profile v;
    EXPECT_FALSE(v.Read(ModelPlace(base + bad + Field("VignetteModelParam1", "-0.3")).Reader())) << bad;
  }
  // In order: positions that go down from 0.5 to 0.25, a gain that is not a number, a point with
  // one number and a point with three.
  const std::string gains[] = {
      Seq("VignetteModelPiecewiseParam", {"0.5, 1", "0.25, 0.9"}),
      Seq("VignetteModelPiecewiseParam", {"0, 1", "0.5, nan"}),
      Seq("VignetteModelPiecewiseParam", {"0, 1", "0.5"}),
      Seq("VignetteModelPiecewiseParam", {"0, 1", "0.5, 0.9, 0.8"}),
  };
  for (const std::string& gain : gains) {
    wz_lens_vignetting_profile v;
    EXPECT_FALSE(v.Read(ModelPlace(base + gain + Field("VignetteModelParam1", "-0.3")).Reader())) << gain;
  }
  // Equal neighbouring positions are a step, which evaluation handles.
  wz_lens_vignetting_profile v;
  EXPECT_TRUE(v.Read(ModelPlace(base + Seq("VignetteModelPiecewiseParam", {"0, 1", "0.5, 0.9", "0.5, 0.8"}) +
                                Field("VignetteModelParam1", "-0.3"))
                         .Reader()));
}

TEST(LensProfileNode, ModelsWriteAndReadBack) {
  wz_lens_profile_node node;
  node.fDistortion = Radial(-0.3, 0.12, -0.01);
  node.fDistortion.fTangential[1] = 0.0005;
  node.fDistortion.fScaleFactor = 1.0025;
  // Six different values, so one read back into another's field makes the nodes unequal.
  node.fDistortion.fCommon = {0.83, 0.84, 0.52, 0.48, 0.25, 0.125};
  node.fVignetting.fCommon.fFocalLengthX = node.fVignetting.fCommon.fFocalLengthY = 0.83;
  node.fVignetting.fCoefficients[0] = -0.4;
  node.fVignetting.fPiecewise.Add(0, 1);
  node.fVignetting.fPiecewise.Add(0.75, 0.55);
  node.fLateralCA.fPlane[0] = Radial(0.001, 0, 0);
  node.fLateralCA.fPlane[0].fScaleFactor = 1.0003;
  node.fLateralCA.fPlane[1].fKind = kLensModelKindFisheye;
  node.fLateralCA.fPlane[1].fFisheye[0] = 0.02;
  node.fLateralCA.fPlane[2] = Radial(-0.002, 0, 0);
  const char* const planes[] = {"ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};

  ModelPlace place;
  wz_params_writer w = place.Writer();
  node.fDistortion.Write(w);
  // Distortion keys go at the top level, while vignetting and the planes get a struct each. Planes
  // 0 and 2 both write RadialDistortParam1, so sharing a level would make them collide.
  wz_params_writer vw = w.Struct("VignetteModel");
  node.fVignetting.Write(vw);
  for (uint32 i = 0; i < 3; ++i) {
    wz_params_writer pw = w.Struct(planes[i]);
    node.fLateralCA.WritePlane(pw, i);
  }
  // Key numbers start at 1 and array indexes at 0, so fTangential[1] belongs to Param2.
  EXPECT_EQ(place.Text("TangentialDistortParam2"), "0.0005");

  wz_lens_profile_node back;
  ASSERT_TRUE(back.fDistortion.Read(place.Reader(), kLensModelKindRectilinear));
  ASSERT_TRUE(back.fVignetting.Read(place.Reader().Struct("VignetteModel")));
  for (uint32 i = 0; i < 3; ++i) {
    // Fisheye is requested for all three, yet the comparison below holds because plane 1 alone
    // takes that kind.
    ASSERT_TRUE(back.fLateralCA.ReadPlane(place.Reader().Struct(planes[i]), kLensModelKindFisheye, i)) << i;
  }
  EXPECT_TRUE(back == node);
  EXPECT_TRUE(back.fLateralCA.fPlane[0].fKind == kLensModelKindRectilinear);
  EXPECT_TRUE(back.HasCorrection() && back.HasLateralCA() && back.HasVignetting());
}

TEST(LensProfileNode, NoOpsAndValidity) {
  wz_lens_profile_node node;
  EXPECT_FALSE(node.HasCorrection());
  EXPECT_TRUE(node.fLateralCA.IsValid());
  EXPECT_TRUE(node.fLateralCA.IsNOP());  // three all-zero rectilinear planes
  node.fVignetting.fCoefficients[2] = 0.01;
  EXPECT_TRUE(node.HasCorrection());
  EXPECT_FALSE(node.HasLateralCA());

  wz_lens_distortion_profile d = Radial(0.1, 0, 0);
  EXPECT_FALSE(d.IsNOP());
  // An invalid model also counts as a no-op, even with a radial term of 0.1. IsNOP returning true
  // therefore doesn't mean the model is valid.
  d.fScaleFactor = 0;
  EXPECT_FALSE(d.IsValid());
  EXPECT_TRUE(d.IsNOP());
  d = Radial(0.1, 0, 0);
  // The kind decides which terms count, so the radial 0.1 is ignored here.
  d.fKind = kLensModelKindFisheye;  // its fisheye terms are all zero
  EXPECT_TRUE(d.IsNOP());
  d.fKind = 2;
  EXPECT_FALSE(d.IsValid());
  wz_lens_lateral_ca_profile ca;
  ca.fPlaneCount = 2;
  EXPECT_FALSE(ca.IsValid());

  EXPECT_STREQ(wz_lens_model_kind_name(0), "PerspectiveModel");
  EXPECT_STREQ(wz_lens_model_kind_name(1), "FisheyeModel");
  EXPECT_EQ(DngErrorOf([] { wz_lens_model_kind_name(2); }), dng_error_program);
}

TEST(LensProfileNode, BadKindsAndPlanesAreRefused) {
  ModelPlace place(Field("RadialDistortParam1", "0.1"));
  wz_lens_distortion_profile d;
  EXPECT_FALSE(d.Read(place.Reader(), 2));
  d.fKind = 2;
  // The refused write must happen before anything is changed, which the old value still being in
  // place confirms.
  wz_params_writer w = place.Writer();
  EXPECT_EQ(DngErrorOf([&] { d.Write(w); }), dng_error_bad_format);
  EXPECT_EQ(place.Text("RadialDistortParam1"), "0.1");  // left as it was

  wz_lens_lateral_ca_profile ca;
  EXPECT_EQ(DngErrorOf([&] { ca.ReadPlane(place.Reader(), 0, 4); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { ca.WritePlane(w, 4); }), dng_error_program);
  // Planes 0 and 2 are rectilinear whatever kind is asked for.
  ASSERT_TRUE(ca.ReadPlane(place.Reader(), kLensModelKindFisheye, 2));
  EXPECT_EQ(ca.fPlane[2].fKind, kLensModelKindRectilinear);
  EXPECT_EQ(ca.fPlane[2].fRadial[0], 0.1);
  ASSERT_TRUE(ca.ReadPlane(place.Reader(), kLensModelKindFisheye, 1));
  EXPECT_EQ(ca.fPlane[1].fKind, kLensModelKindFisheye);
}

// Equality and fingerprint differ on purpose in what they cover: a changed residual makes two
// nodes unequal but keeps the digest, while a changed coefficient alters both.
TEST(LensProfileNode, FingerprintsLeaveOutResidualsAndMarkMissingValues) {
  wz_lens_profile_node a;
  a.fFocalLength = 24;
  a.fDistortion = Radial(-0.2, 0, 0);
  wz_lens_profile_node b = a;
  b.fDistortion.fCommon.fResidualMeanError = 0.5;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(FingerprintDigest(a), FingerprintDigest(b));
  b.fDistortion.fRadial[0] = -0.21;
  EXPECT_NE(FingerprintDigest(a), FingerprintDigest(b));

  wz_lens_profile_node none;
  const std::string bytes = FingerprintBytes(none);
  const std::string tag = "wz_lens_profile_node";
  // Guards the substr calls below, which throw when the start lies beyond the end of the string.
  ASSERT_GT(bytes.size(), tag.size() + 3);
  EXPECT_EQ(bytes.substr(0, tag.size() + 3), tag + "   ");  // focal length, distance, aperture not given
  EXPECT_EQ(bytes.substr(tag.size() + 3, 26), "wz_lens_distortion_profile");
  const std::string with = FingerprintBytes(a);
  // Only the focal length changes the size. The radial term differs as well, but a coefficient
  // takes the same room whatever its value.
  EXPECT_EQ(with.size(), bytes.size() + 7);  // 8 bytes in place of the one space

  // An invalid distortion model is its tag alone.
  wz_lens_distortion_profile invalid;
  invalid.fScaleFactor = -1;
  EXPECT_EQ(FingerprintBytes(invalid), "wz_lens_distortion_profile");
}

}  // namespace
