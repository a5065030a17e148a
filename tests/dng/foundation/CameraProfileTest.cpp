/*
 * Checks the camera profile rules on data built in memory: normalising and validating matrices,
 * fingerprints, blending of two hue and saturation maps, naming and embedding, growth to four
 * colours, and loading from tags. Several tests start from one good three-channel profile and
 * change a property at a time. Expected values come from tables, a second formula or bytes put
 * together by hand. The loading test writes a stream, describes it with tag fields, then alters
 * those fields to provoke each error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DngTestSupport.h"
#include "dng/files/dng_camera_profile_tags.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_temperature.h"

namespace {

using HSB = dng_hue_sat_map::HSBModify;

// An invertible XYZ-to-camera matrix whose product with D50 has the given
// largest entry.
dng_matrix ColorMatrixWithWhite(real64 largest) {
  dng_matrix_3by3 m(0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.05, 0.1, 0.6);
  const dng_vector w = dng_matrix_times_vector(m, dng_xyz_D50());
  // The matrix stays invertible as long as largest is not 0. Before scaling, the largest entry of
  // the product is about 0.98, from the middle row, so asking for 1.05 scales by about 1.07.
  m.Scale(largest / w.MaxEntry());
  return m;
}

dng_camera_profile GoodProfile() {
  dng_camera_profile p;
  p.SetName("Standard");
  p.SetCalibrationIlluminant1(17);
  p.SetColorMatrix1(ColorMatrixWithWhite(1.0));
  p.SetCalibrationIlluminant2(21);
  p.SetColorMatrix2(ColorMatrixWithWhite(0.98));
  return p;
}

std::string Hex(const dng_digest16& d) {
  char text[33];
  d.ToHexText(text);
  return text;
}

TEST(DngCameraProfile, ColorMatrixNormalisation) {
  struct {
    real64 largest;
    real64 expected;
  } cases[] = {{1.005, 1.005}, {1.05, 1.0}, {0.995, 0.995}, {0.5, 1.0}};
  // A largest entry near 1, such as 1.005 or 0.995, is left alone, while 1.05 and 0.5 are brought
  // to 1. Entries are rounded to four decimals, which can move the product by about 0.00014, hence
  // the tolerance.
  for (const auto& k : cases) {
    dng_matrix m = ColorMatrixWithWhite(k.largest);
    dng_normalize_color_matrix(m);
    EXPECT_NEAR(dng_matrix_times_vector(m, dng_xyz_D50()).MaxEntry(), k.expected, 5e-4) << k.largest;
    for (uint32 r = 0; r < 3; ++r) {
      for (uint32 c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c] * 10000, std::round(m[r][c] * 10000), 1e-6);
    }
  }
  dng_matrix empty;
  dng_normalize_color_matrix(empty);
  EXPECT_TRUE(empty.IsEmpty());

  dng_matrix f = dng_matrix_3by3(0.6, 0.2, 0.1, 0.3, 0.6, 0.1, 0.0, 0.1, 0.7);
  // Afterwards each row sums to the matching D50 entry, so that (1, 1, 1) maps to white; the first
  // row here starts at 0.9 and ends near 0.964.
  dng_normalize_forward_matrix(f);
  const dng_vector white = dng_matrix_times_vector(f, dng_vector_3(1, 1, 1));
  for (uint32 k = 0; k < 3; ++k) EXPECT_NEAR(white[k], dng_xyz_D50()[k], 1e-12);
  EXPECT_TRUE(dng_forward_matrix_maps_white(f));
  // This moves only the third coordinate of the white, by the same amount: 0.0101 is refused and
  // 0.0099 accepted, so the tolerance lies between them.
  f[2][2] += 0.0101;
  EXPECT_FALSE(dng_forward_matrix_maps_white(f));
  f[2][2] -= 0.0002;
  EXPECT_TRUE(dng_forward_matrix_maps_white(f));
}

TEST(DngCameraProfile, Validity) {
  EXPECT_TRUE(dng_camera_profile().IsValid(1));
  EXPECT_FALSE(dng_camera_profile().IsValid(3));
  dng_camera_profile good = GoodProfile();
  EXPECT_TRUE(good.IsValid(3));
  EXPECT_FALSE(good.IsValid(4));

  dng_camera_profile singular;
  singular.SetColorMatrix1(dng_matrix_3by3(0.5, 0.2, 0, 0.5, 0.2, 0, 0, 0, 1));
  EXPECT_FALSE(singular.IsValid(3));

  dng_matrix_3by3 forward(0.6, 0.2, 0.1, 0.3, 0.6, 0.1, 0.0, 0.1, 0.7);
  dng_normalize_forward_matrix(forward);
  dng_camera_profile withForward = good;
  withForward.SetForwardMatrix1(forward);
  EXPECT_TRUE(withForward.IsValid(3));
  // Moves the mapped white by 0.02 in its second coordinate. The first forward matrix stays good,
  // so the refusal comes from the second.
  forward[1][1] += 0.02;
  withForward.SetForwardMatrix2(forward);
  EXPECT_FALSE(withForward.IsValid(3));

  dng_camera_profile badSecond = good;
  badSecond.SetColorMatrix2(dng_matrix(2, 3));
  EXPECT_FALSE(badSecond.IsValid(3));
  EXPECT_FALSE(badSecond.HasSecondColorMatrix());
}

TEST(DngCameraProfile, Fingerprints) {
  dng_camera_profile a = GoodProfile();
  dng_camera_profile b = GoodProfile();
  b.SetName("Other");
  // The name goes into the fingerprint but is not colour data. The exposure offset set below
  // counts in both.
  EXPECT_TRUE(a.SameColorData(b));
  EXPECT_NE(a.Fingerprint(), b.Fingerprint());
  const dng_digest16 first = a.Fingerprint();
  a.SetName("Changed");
  EXPECT_NE(a.Fingerprint(), first);
  a.SetName("Standard");
  EXPECT_EQ(a.Fingerprint(), first);
  a.SetBaselineExposureOffset(0.5);
  EXPECT_NE(a.Fingerprint(), first);
  EXPECT_FALSE(a.SameColorData(b));

  EXPECT_EQ(Hex(dng_camera_profile().Fingerprint()), "D41D8CD98F00B204E9800998ECF8427E");

  // The bytes of a one-illuminant profile, little-endian, by hand.
  dng_camera_profile one;
  one.SetCalibrationIlluminant1(21);
  one.SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1.0 / 0.8249 * 0.8249));
  one.SetName("N");
  // The illuminant takes two bytes, each matrix entry two 32-bit values, n and 10000, the name has
  // no closing zero, and the policy takes four bytes. That makes 2 + 9 * 8 + 1 + 4 = 79 bytes.
  std::vector<uint8> bytes = {21, 0};
  const dng_matrix& m = one.ColorMatrix1();
  for (uint32 r = 0; r < 3; ++r) {
    for (uint32 c = 0; c < 3; ++c) {
      const int32 n = static_cast<int32>(std::lround(m[r][c] * 10000));
      for (int32 v : {n, 10000}) {
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8>(uint32(v) >> s));
      }
    }
  }
  bytes.push_back('N');
  for (int j = 0; j < 4; ++j) bytes.push_back(0);  // embed policy
  dng_md5_printer printer;
  printer.Process(bytes.data(), bytes.size());
  EXPECT_EQ(one.Fingerprint(), printer.Result());
}

TEST(DngCameraProfile, BlendedHueSatMapWeights) {
  dng_camera_profile p = GoodProfile();
  p.SetCalibrationIlluminant1(21);  // D65, 6500 K
  p.SetCalibrationIlluminant2(17);  // A, 2850 K
  EXPECT_EQ(p.BlendedHueSatMap(dng_xy_coordinate_D50()), nullptr);
  dng_hue_sat_map m1, m2;
  m1.SetDimensions(2, 2, 1);
  m2.SetDimensions(2, 2, 1);
  m1.SetEntry(0, 1, 0, HSB{10, 1, 1});
  m2.SetEntry(0, 1, 0, HSB{20, 1, 1});
  p.SetHueSatDeltas1(m1);
  // Only one map: a copy of it.
  EXPECT_TRUE(*p.BlendedHueSatMap(dng_xy_coordinate_D50()) == m1);
  p.SetHueSatDeltas2(m2);
  for (real64 temperature : {2000.0, 2850.0, 4000.0, 5500.0, 6500.0, 9000.0}) {
    dng_temperature_tint tt;
    tt.SetTemperature(temperature);
    tt.SetTint(0);
    const dng_xy_coordinate white = tt.ToXY();
    // Taken back from the xy point, since the profile sees only that and the conversion need not
    // return the exact input.
    const real64 t = dng_temperature_tint(white).Temperature();
    // Weight of the 2850 K light, linear in 1 / t and held at 1 or 0 outside the range. At 4000 K
    // it is about 0.488, so after the flip the first map gets 0.512 and the shift is 0.512 * 10 +
    // 0.488 * 20, about 14.9.
    real64 g = t <= 2850 ? 1.0 : t >= 6500 ? 0.0 : (1 / t - 1 / 6500.0) / (1 / 2850.0 - 1 / 6500.0);
    g = 1.0 - g;  // illuminant 1 is the hotter one, so the weight flips
    const auto blended = p.BlendedHueSatMap(white);
    EXPECT_NEAR(blended->EntryAt(0, 1, 0).fHueShift, static_cast<real32>(g) * 10 + (1 - static_cast<real32>(g)) * 20,
                1e-4)
        << temperature;
  }
  // Equal illuminants: a copy of the first map.
  p.SetCalibrationIlluminant2(21);
  EXPECT_TRUE(*p.BlendedHueSatMap(dng_xy_coordinate(0.44, 0.40)) == m1);
}

TEST(DngCameraProfile, SettersAndSmallRules) {
  struct {
    uint32 light, kelvin;
  } lights[] = {{1, 5500},  {2, 4150},  {3, 2850},  {10, 6500}, {11, 7500}, {12, 6400},
                {13, 5050}, {15, 3525}, {16, 2925}, {17, 2850}, {21, 6500}, {22, 7500},
                {23, 5000}, {24, 3200}, {0, 0},     {5, 0},     {255, 0}};
  for (const auto& k : lights) EXPECT_EQ(dng_illuminant_temperature(k.light), k.kelvin) << k.light;

  dng_camera_profile p;
  // Offsets are kept in hundredths, with halves rounded away from zero: -0.125 becomes -13 / 100.
  // The forward matrix below keeps four decimals by the same rule and is not scaled to the white.
  p.SetBaselineExposureOffset(0.123);
  EXPECT_EQ(p.BaselineExposureOffset(), dng_signed_rational(12, 100));
  p.SetBaselineExposureOffset(-0.125);
  EXPECT_EQ(p.BaselineExposureOffset(), dng_signed_rational(-13, 100));
  p.SetForwardMatrix1(dng_matrix_3by3(0.12345, 0, 0, 0, 1, 0, 0, 0, -0.00005));
  EXPECT_DOUBLE_EQ(p.ForwardMatrix1()[0][0], 0.1235);
  EXPECT_DOUBLE_EQ(p.ForwardMatrix1()[2][2], -0.0001);

  struct {
    uint32 policy;
    bool fromDNG, may;
  } embed[] = {{0, false, true}, {1, false, true}, {2, false, false}, {3, false, true}, {2, true, true}};
  // Of these policies only 2 refuses, and it gives way when the profile was read from a DNG file.
  for (const auto& k : embed) {
    dng_camera_profile e;
    e.SetEmbedPolicy(k.policy);
    e.SetWasReadFromDNG(k.fromDNG);
    EXPECT_EQ(e.MayEmbed(), k.may) << k.policy;
  }
  p.SetName("Embedded");
  EXPECT_TRUE(p.HasEmbeddedName());
  p.SetName("embedded");
  EXPECT_FALSE(p.HasEmbeddedName());

  struct {
    const char* name;
    const char* base;
    int32 version;
  } names[] = {{"Camera Standard v2 beta 3", "Camera Standard", 193},
               {"Portrait beta", "Portrait", -10},
               {"Portrait BETA", "Portrait", -10},
               {"Landscape", "Landscape", 0},
               {"X v1", "X", 100},
               {"X beta 0", "X", -10},
               {"v1", "v1", 0},
               {" beta", " beta", 0}};
  // The version is 100 times the number after v, less 10 for a beta, plus the beta number: v2 beta
  // 3 gives 200 - 10 + 3 = 193. A suffix that would leave no base name stays part of the name.
  for (const auto& k : names) {
    dng_utf8_string base;
    // Starts at a value no case expects, so that a result of 0 has to be written by the call.
    int32 version = 99;
    dng_parse_profile_name_version(dng_utf8_string(k.name), base, version);
    EXPECT_STREQ(base.Get(), k.base) << k.name;
    EXPECT_EQ(version, k.version) << k.name;
  }
}

TEST(DngCameraProfile, ExpandToFourColors) {
  dng_camera_profile p = GoodProfile();
  dng_matrix_3by3 forward(0.6, 0.2, 0.1, 0.3, 0.6, 0.1, 0.0, 0.1, 0.7);
  dng_normalize_forward_matrix(forward);
  p.SetForwardMatrix1(forward);
  const dng_matrix before = p.ColorMatrix1();
  p.ExpandToFourColors();
  ASSERT_EQ(p.ColorMatrix1().Rows(), 4u);
  ASSERT_EQ(p.ColorMatrix2().Rows(), 4u);
  for (uint32 c = 0; c < 3; ++c) {
    // The new fourth row is a copy of row 1. Forward matrices are dropped, and a profile that
    // already has four rows is refused.
    EXPECT_EQ(p.ColorMatrix1()[3][c], before[1][c]);
    EXPECT_EQ(p.ColorMatrix1()[0][c], before[0][c]);
  }
  EXPECT_TRUE(p.ForwardMatrix1().IsEmpty());
  EXPECT_TRUE(p.IsValid(4));
  EXPECT_EQ(DngErrorOf([&] { p.ExpandToFourColors(); }), 100000);
}

// Writes the profile data the tags point at: little-endian, maps without
// their zero-saturation entries, and a three-point tone curve.
TEST(DngCameraProfile, LoadFromTags) {
  dng_memory_stream stream(gDefaultDNGAllocator);
  stream.SetLittleEndian();
  // Padding, so that the map data starts at 8. Its 2 * 2 * 1 * 3 = 12 values take 48 bytes, and
  // the curve starts at 56.
  stream.WriteZeros(8);
  const uint64 mapOffset = stream.Position();
  for (uint32 h = 0; h < 2; ++h) {
    for (uint32 s = 1; s < 3; ++s) {
      stream.WriteReal32(static_cast<real32>(h * 10 + s));
      stream.WriteReal32(1.5f);
      stream.WriteReal32(0.5f);
    }
  }
  const uint64 curveOffset = stream.Position();
  for (real32 v : {0.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0f}) stream.WriteReal32(v);
  stream.Flush();

  dng_camera_profile_tags tags;
  tags.fBigEndian = false;
  tags.fCalibrationIlluminant1 = 17;
  tags.fColorMatrix1 = ColorMatrixWithWhite(1.05);
  tags.fProfileName.Set("Loaded");
  tags.fProfileCopyright.Set("(c)");
  tags.fUniqueCameraModel.Set("Cam");
  tags.fEmbedPolicy = 2;
  tags.fProfileHues = 2;
  tags.fProfileSats = 3;
  tags.fProfileVals = 0;
  tags.fHueSatDeltas1Offset = mapOffset;
  tags.fHueSatDeltas1Count = 2 * 2 * 1 * 3;
  tags.fToneCurveOffset = curveOffset;
  tags.fToneCurveCount = 6;
  tags.fBaselineExposureOffset = dng_signed_rational(-5, 10);
  tags.fDefaultBlackRender = 1;

  dng_camera_profile p;
  // Set against the tags, which say little-endian: the loader has to switch the stream for its
  // reads and then put the old order back.
  stream.SetBigEndian();
  p.LoadFromTags(stream, tags);
  EXPECT_TRUE(stream.IsBigEndian());  // restored
  EXPECT_STREQ(p.Name().Get(), "Loaded");
  EXPECT_STREQ(p.UniqueCameraModelRestriction().Get(), "Cam");
  EXPECT_EQ(p.EmbedPolicy(), 2u);
  EXPECT_NEAR(dng_matrix_times_vector(p.ColorMatrix1(), dng_xyz_D50()).MaxEntry(), 1.0, 5e-4);
  EXPECT_TRUE(p.ColorMatrix2().IsEmpty());
  ASSERT_TRUE(p.HueSatDeltas1().IsValid());
  EXPECT_EQ(p.HueSatDeltas1().ValDivisions(), 1u);
  EXPECT_EQ(p.HueSatDeltas1().EntryAt(1, 2, 0), (HSB{12, 1.5f, 0.5f}));
  // The entry left out of the stream is filled in from its neighbour at saturation 1, which gives
  // shift 11 and saturation scale 1.5, but with a value scale of 1.
  EXPECT_EQ(p.HueSatDeltas1().EntryAt(1, 0, 0), (HSB{11, 1.5f, 1.0f}));
  ASSERT_EQ(p.ToneCurve().fCoord.size(), 3u);
  EXPECT_FLOAT_EQ(p.ToneCurve().fCoord[1].h, 0.5f);
  EXPECT_FLOAT_EQ(p.ToneCurve().fCoord[1].v, 0.6f);
  EXPECT_TRUE(p.ToneCurve().IsValid());
  EXPECT_EQ(p.BaselineExposureOffset(), dng_signed_rational(-50, 100));
  EXPECT_EQ(p.DefaultBlackRender(), 1u);
  EXPECT_TRUE(p.IsValid(3));

  // No tone curve tag: an empty curve. An odd count leaves the curve alone.
  tags.fToneCurveCount = 0;
  p.LoadFromTags(stream, tags);
  EXPECT_TRUE(p.ToneCurve().fCoord.empty());
  tags.fToneCurveCount = 3;
  dng_camera_profile q;
  q.LoadFromTags(stream, tags);
  EXPECT_TRUE(q.ToneCurve().fCoord.empty());

  // One saturation division cannot be interpolated: refused as bad format.
  tags.fToneCurveCount = 0;
  tags.fProfileSats = 1;
  tags.fHueSatDeltas1Count = 2 * 1 * 1 * 3;
  EXPECT_EQ(DngErrorOf([&] { p.LoadFromTags(stream, tags); }), 100006);

  // Data beyond the stream: end of file, before any large allocation.
  tags.fProfileHues = 90;
  tags.fProfileSats = 30;
  tags.fProfileVals = 20;
  // These 162000 values of 4 bytes are far more than the 80 bytes in the stream.
  tags.fHueSatDeltas1Count = 90 * 30 * 20 * 3;
  EXPECT_EQ(DngErrorOf([&] { p.LoadFromTags(stream, tags); }), 100011);
  // The product of these divisions does not fit in 32 bits. Either of two error codes will do, as
  // long as the load is refused.
  tags.fProfileHues = 0xFFFF;
  tags.fProfileSats = 0xFFFF;
  tags.fProfileVals = 0xFFFF;
  const int32 code = DngErrorOf([&] { p.LoadFromTags(stream, tags); });
  EXPECT_TRUE(code == 100011 || code == 100005) << code;
}

}  // namespace
