/*
 * Checks how a lens profile's measured nodes become one node for a shot. Small profiles are built
 * in memory, a key carries the shot's focal length, focus distance, aperture and plane count, and
 * InterpolateNode's result is compared with a blend or node worked out separately. Further tests
 * cover the steps around this: brackets and weights, defaults for values the shot lacks, filling a
 * key from a negative, and key equality. The last test repeats the focal length checks on a
 * profile read from a file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_profile_interpolator.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/ErrorCode.h"

using namespace raw_lens_test;

namespace {

// The pointers lead into the caller's vector, which must outlive the list and must not grow while
// the list is in use.
std::vector<const wz_lens_profile_node*> Pointers(const std::vector<wz_lens_profile_node>& nodes) {
  std::vector<const wz_lens_profile_node*> list;
  for (const wz_lens_profile_node& n : nodes) list.push_back(&n);
  return list;
}

// Nodes are appended in the order given, which several tests leave unsorted on purpose. The sensor
// factor matters to the vignetting test, which needs it for the corner radius.
wz_lens_profile Profile(const std::vector<wz_lens_profile_node>& nodes, real64 sensorFormatFactor = 0.0) {
  wz_lens_profile profile;
  wz_lens_profile_info info = BasicInfo();
  info.fSensorFormatFactor = sensorFormatFactor;
  profile.SetInfo(info);
  for (const wz_lens_profile_node& n : nodes) profile.AppendNode(n);
  return profile;
}

// A value of -1 stands for one the shot does not give. No fingerprint is computed here; a test
// that compares digests calls ComputeFingerprint itself, after its last change to the fields.
wz_lens_profile_interpolator_key Key(wz_lens_profile& profile, real64 f, real64 d, real64 a, int32 planes = 3) {
  wz_lens_profile_interpolator_key key(profile);
  key.fFocalLength = f;
  key.fFocusDistance = d;
  key.fApertureValue = a;
  key.fPlaneCount = planes;
  return key;
}

// Sets vignetting and leaves the distortion untouched, so a node made from these has a distortion
// that does nothing. The model's focal length follows the node's: 50 gives 50 / 40 = 1.25 on both
// axes.
wz_lens_profile_node VignettingNode(real64 focalLength, real64 distance, real64 k1) {
  wz_lens_profile_node n;
  n.fFocalLength = focalLength;
  n.fFocusDistance = distance;
  n.fVignetting.fCommon.fFocalLengthX = n.fVignetting.fCommon.fFocalLengthY = focalLength / 40.0;
  n.fVignetting.fCoefficients[0] = k1;
  return n;
}

}  // namespace

TEST(LensProfileInterpolatorTest, BracketsAndWeights) {
  // The longer focal length comes first, so a bracket that relied on the nodes' order would come
  // out reversed. The nodes' distances are 10 and 1, and their aperture of -1 is unset.
  const std::vector<wz_lens_profile_node> nodes = {DistortionNode(70.0, -0.1, -1.0, 10.0),
                                                   DistortionNode(24.0, -0.2, -1.0, 1.0)};
  struct Case {
    real64 target, low, high, weight;
  };
  // 35 lies 11 of the 46 mm from 24 to 70, and the weight counts towards the high end. Targets
  // outside the range, 100 and 10, take the nearest end for both sides with weight 0.
  for (const Case& c : {Case{35.0, 24.0, 70.0, 11.0 / 46.0}, Case{100.0, 70.0, 70.0, 0.0}, Case{10.0, 24.0, 24.0, 0.0},
                        Case{70.0, 70.0, 70.0, 0.0}}) {
    const wz_lens_profile_bracket b =
        wz_lens_profile_interpolator::GetBracket(Pointers(nodes), wz_lens_profile_focal_length_finder(c.target));
    EXPECT_EQ(b.fLow, c.low) << c.target;
    EXPECT_EQ(b.fHigh, c.high) << c.target;
    EXPECT_NEAR(b.fWeight, c.weight, 1e-12) << c.target;
  }
  // Linear in the reciprocal distance: 1 − (1/2 − 1/10) / (1 − 1/10).
  const wz_lens_profile_bracket d =
      wz_lens_profile_interpolator::GetBracket(Pointers(nodes), wz_lens_profile_focus_distance_finder(2.0));
  // Weighting by the plain distance would give (2 - 1) / (10 - 1) = 0.1111 instead, so the
  // tolerance tells the two rules apart.
  EXPECT_NEAR(d.fWeight, 0.5556, 1e-4);
  // Nodes without the value take no part; none at all brackets nothing.
  const wz_lens_profile_bracket none =
      wz_lens_profile_interpolator::GetBracket(Pointers(nodes), wz_lens_profile_aperture_value_finder(6.0));
  EXPECT_EQ(none.fLow, 0.0);
  EXPECT_EQ(none.fWeight, 0.0);
  // The value passed decides, not the finder's target of 0: 50 is 20 mm from the first node and 26
  // mm from the second, while 0 would be nearer to the second.
  EXPECT_EQ(
      wz_lens_profile_interpolator::SelectNodesAtValue(Pointers(nodes), wz_lens_profile_focal_length_finder(0), 50.0),
      std::vector<const wz_lens_profile_node*>{&nodes[0]});

  // Four finders are accepted, a null pointer raises no error, and one more finder fails with code
  // 100000.
  wz_lens_profile_interpolator interpolator(true, false, false);
  for (int i = 0; i < 4; ++i) interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_focal_length_finder>(1));
  interpolator.AppendParamFinder(nullptr);
  EXPECT_EQ(
      DngErrorOf([&] { interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_focal_length_finder>(1)); }),
      100000);
}

TEST(LensProfileInterpolatorTest, ShotDefaults) {
  // Sorted, the focal lengths are 24, 35, 50 and 70, so the upper middle is 50; in the order of
  // appending, the third would be 70.
  wz_lens_profile profile = Profile(
      {DistortionNode(24.0, -0.1), DistortionNode(35.0, -0.1), DistortionNode(70.0, -0.1), DistortionNode(50.0, -0.1)});
  wz_lens_shot_values s = profile.ShotDefaults(Key(profile, -1.0, -1.0, -1.0));
  EXPECT_EQ(s.fFocalLength, 50.0);  // the upper middle of four
  EXPECT_EQ(s.fFocusDistance, kDefaultFocusDistance);
  // The flag tells a filled-in default distance from one the shot gave, which the number alone
  // cannot do.
  EXPECT_FALSE(s.fDistanceGiven);
  EXPECT_EQ(s.fApertureValue, 6.0);
  s = profile.ShotDefaults(Key(profile, 100.0, 2.0, 4.0));
  // A focal length beyond the nodes is pulled to the nearest end: 100 becomes 70 here, and 10
  // becomes 24 below.
  EXPECT_EQ(s.fFocalLength, 70.0);
  EXPECT_TRUE(s.fDistanceGiven);
  EXPECT_EQ(s.fApertureValue, 4.0);
  EXPECT_EQ(profile.ShotDefaults(Key(profile, 10.0, -1, -1)).fFocalLength, 24.0);
  EXPECT_NEAR(kGeometryApertureValue, 6.919, 1e-3);
}

TEST(LensProfileInterpolatorTest, DistortionBetweenFocalLengths) {
  const wz_lens_profile_node n24 = DistortionNode(24.0, -0.2), n70 = DistortionNode(70.0, -0.05);
  wz_lens_profile profile = Profile({n70, n24});
  std::unique_ptr<wz_lens_profile_node> node = profile.InterpolateNode(Key(profile, 35.0, -1, -1), false);
  ASSERT_TRUE(node);
  wz_lens_distortion_profile expected;
  // The comparison below is exact, so the expected blend must use the same ends, low before high,
  // and the same weight of (35 - 24) / (70 - 24).
  ASSERT_TRUE(wz_lens_distortion_profile::Blend(n24.fDistortion, n70.fDistortion, 24.0, 70.0, 11.0 / 46.0, expected));
  EXPECT_TRUE(node->fDistortion == expected);
  EXPECT_EQ(node->fInterpolated, 1);
  // The blended node carries the shot's own focal length and the defaults for what the key left
  // unset, not the values of either neighbour.
  EXPECT_EQ(node->fFocalLength, 35.0);
  EXPECT_EQ(node->fFocusDistance, kDefaultFocusDistance);
  EXPECT_EQ(node->fApertureValue, 6.0);
  EXPECT_FALSE(node->HasVignetting());

  // At a measured focal length the node comes back as it is.
  node = profile.InterpolateNode(Key(profile, 70.0, -1, -1), false);
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->fDistortion == n70.fDistortion);

  // Plane counts outside 1..4 have no node; one plane is fine.
  EXPECT_FALSE(profile.InterpolateNode(Key(profile, 35.0, -1, -1, 5), false));
  EXPECT_FALSE(profile.InterpolateNode(Key(profile, 35.0, -1, -1, 0), false));
  EXPECT_TRUE(profile.InterpolateNode(Key(profile, 35.0, -1, -1, 1), false));

  // Models that cannot be blended leave the shot uncorrected.
  wz_lens_profile_node fisheye = n70;
  fisheye.fDistortion.fKind = kLensModelKindFisheye;
  fisheye.fDistortion.fFisheye[0] = 0.1;
  wz_lens_profile mixed = Profile({n24, fisheye});
  // 35 mm lies between the two nodes, so the result would need both models. An empty pointer comes
  // back rather than the nearer node.
  EXPECT_FALSE(mixed.InterpolateNode(Key(mixed, 35.0, -1, -1), false));
}

// The nodes give no focus distance: that level must not cut the aperture split short.
TEST(LensProfileInterpolatorTest, EqualFocalLengthsSplitByAperture) {
  const wz_lens_profile_node wide = DistortionNode(50.0, -0.2, 4.0), narrow = DistortionNode(50.0, -0.1, 8.0);
  wz_lens_profile profile = Profile({wide, narrow});
  for (const bool shotAperture : {false, true}) {
    const std::unique_ptr<wz_lens_profile_node> node =
        profile.InterpolateNode(Key(profile, 50.0, -1, 6.0), shotAperture);
    ASSERT_TRUE(node);
    // With shotAperture the key's 6.0 counts: w = 0.5 and the first radial term is -0.15. Without
    // it the fixed geometry aperture of about 6.919 replaces the key's value: w is about 0.73 and
    // the term about -0.127.
    const real64 w = ((shotAperture ? 6.0 : kGeometryApertureValue) - 4.0) / 4.0;
    EXPECT_NEAR(node->fDistortion.fRadial[0], -0.2 + 0.1 * w, 1e-9) << shotAperture;
  }
}

TEST(LensProfileInterpolatorTest, LateralCAOnlyOnThreePlanes) {
  wz_lens_profile_node n = DistortionNode(50.0, -0.1);
  n.fLateralCA.fPlaneCount = 3;
  for (uint32 p = 0; p < 3; ++p) {
    // Each plane gets its own numbers, -0.10, -0.11 and -0.12, so that the comparisons below show
    // which plane a result came from.
    n.fLateralCA.fPlane[p] = DistortionNode(50.0, -0.1 - 0.01 * p).fDistortion;
    n.fLateralCA.fPlane[p].fScaleFactor = 1.0 + 0.001 * p;
  }
  wz_lens_profile profile = Profile({n});
  std::unique_ptr<wz_lens_profile_node> colour = profile.InterpolateNode(Key(profile, -1, -1, -1, 3), false);
  ASSERT_TRUE(colour);
  EXPECT_TRUE(colour->HasLateralCA());
  // The geometry is the green plane's.
  EXPECT_TRUE(colour->fDistortion == n.fLateralCA.fPlane[1]);
  // With a single plane the lateral data is dropped and the node's own distortion is used, -0.1
  // rather than the -0.11 of plane 1.
  std::unique_ptr<wz_lens_profile_node> mono = profile.InterpolateNode(Key(profile, -1, -1, -1, 1), false);
  ASSERT_TRUE(mono);
  EXPECT_FALSE(mono->HasLateralCA());
  EXPECT_TRUE(mono->fDistortion == n.fDistortion);
}

TEST(LensProfileInterpolatorTest, VignettingWithoutDistanceTakesTheBrightestCorner) {
  // The expected number agrees with 21.633 / (1.6 · 50), where 21.633 mm is half the diagonal of a
  // 36 × 24 mm frame.
  EXPECT_NEAR(wz_lens_corner_radius(1.6, 50.0), 0.2704, 1e-4);
  // Stronger fall-off near, weaker far: the far candidate has the largest gain.
  const std::vector<wz_lens_profile_node> nodes = {VignettingNode(50.0, 1.0, -0.9), VignettingNode(50.0, 100.0, -0.3)};
  wz_lens_profile profile = Profile(nodes, 1.6);
  const std::unique_ptr<wz_lens_profile_node> node = profile.InterpolateNode(Key(profile, 50.0, -1, -1), false);
  ASSERT_TRUE(node);
  const real64 r = wz_lens_corner_radius(1.6, 50.0);
  real64 best = -1e30;
  // The three candidate distances lie below, between and beyond the measured 1 and 100. The
  // largest gain at the corner must be exactly the one InterpolateNode settled on, so these values
  // and the aperture of 6.0 have to stay in step with it.
  for (const real64 d : {0.0, 3.0, 10000.0}) {
    const auto c = MakeInterpolatedNode(Pointers(nodes), 50.0, d, 6.0, false, false, true);
    ASSERT_TRUE(c);
    best = std::max(best, c->fVignetting.EvaluateGain(r));
  }
  EXPECT_EQ(node->fVignetting.EvaluateGain(r), best);
  EXPECT_TRUE(node->fVignetting == nodes[1].fVignetting);
  EXPECT_TRUE(node->fDistortion.IsNOP());

  // With the distance known the nodes are blended at it.
  const std::unique_ptr<wz_lens_profile_node> near = profile.InterpolateNode(Key(profile, 50.0, 1.0, -1), false);
  ASSERT_TRUE(near);
  // 1.0 is the first node's measured distance, so that node's vignetting returns unchanged,
  // although the far node won when no distance was given.
  EXPECT_TRUE(near->fVignetting == nodes[0].fVignetting);
}

TEST(LensProfileInterpolatorTest, KeyTakesOnlyShotValuesThatMatter) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  // A reference into the negative's metadata: changes made further down reach the keys filled
  // after them, which is why the prime lens key later sees an aperture value of 5.
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fFocalLength = dng_unsigned_rational(35, 1);
  exif.fSubjectDistance = dng_unsigned_rational(5, 2);
  exif.fFNumber = dng_unsigned_rational(4, 1);

  wz_lens_profile zoom = Profile({DistortionNode(24.0, -0.1), DistortionNode(70.0, -0.1)});
  wz_lens_profile_interpolator_key key(zoom);
  key.FillShotValues(zoom, *negative);
  EXPECT_EQ(key.fFocalLength, 35.0);
  EXPECT_EQ(key.fFocusDistance, 2.5);
  EXPECT_EQ(key.fApertureValue, 4.0);  // from f/4, no aperture value given
  EXPECT_EQ(key.fPlaneCount, 3);
  // An aperture value that is present wins over the f-number, which is still f/4. The two could
  // not be told apart if this were 4, since 2 · log2(4) is 4 as well.
  exif.fApertureValue = dng_unsigned_rational(5, 1);
  // Exif uses this numerator for an infinite distance; the key holds the largest supported
  // distance instead of the quotient.
  exif.fSubjectDistance = dng_unsigned_rational(0xFFFFFFFFu, 1);
  wz_lens_profile_interpolator_key far(zoom);
  far.FillShotValues(zoom, *negative);
  EXPECT_EQ(far.fApertureValue, 5.0);
  EXPECT_EQ(far.fFocusDistance, kMaxFocusDistance);

  // One focal length over two nodes: only the focal length stays unset.
  wz_lens_profile prime = Profile({DistortionNode(50.0, -0.1, 4.0), DistortionNode(50.0, -0.1, 8.0)});
  wz_lens_profile_interpolator_key p(prime);
  p.FillShotValues(prime, *negative);
  EXPECT_EQ(p.fFocalLength, -1.0);
  EXPECT_EQ(p.fApertureValue, 5.0);
  // One node: nothing of the shot but its planes.
  wz_lens_profile single = Profile({DistortionNode(50.0, -0.1)});
  wz_lens_profile_interpolator_key s(single);
  s.FillShotValues(single, *negative);
  EXPECT_EQ(s.fFocalLength, -1.0);
  EXPECT_EQ(s.fFocusDistance, -1.0);
  EXPECT_EQ(s.fApertureValue, -1.0);
  EXPECT_EQ(s.fPlaneCount, 3);
}

TEST(LensProfileInterpolatorTest, KeyDigestLeavesTheFileNameOut) {
  wz_lens_profile profile = Profile({DistortionNode(24.0, -0.1), DistortionNode(70.0, -0.1)});
  wz_lens_profile_interpolator_key a = Key(profile, 35.0, 2.0, 6.0);
  a.ComputeFingerprint();
  // The file name is the one thing that changes between a and b. Their digests agree, yet the keys
  // differ, so equality looks at more than the digest.
  profile.SetFileName(dng_utf8_string("other.lcp"));
  wz_lens_profile_interpolator_key b = Key(profile, 35.0, 2.0, 6.0);
  b.ComputeFingerprint();
  EXPECT_TRUE(a.fDigest == b.fDigest);
  EXPECT_EQ(a.fHash, a.fDigest.FoldTo32());
  EXPECT_FALSE(a == b);
  wz_lens_profile_interpolator_key c = Key(profile, 35.0, 2.0, 6.0);
  // c is compared before ComputeFingerprint has been called on it, so equality does not wait for a
  // digest.
  EXPECT_TRUE(b == c);
  c.fPlaneCount = 1;
  // The fields are set directly, so the digest must be computed again before it can reflect the
  // new plane count.
  c.ComputeFingerprint();
  EXPECT_FALSE(b == c);
  EXPECT_FALSE(b.fDigest == c.fDigest);
}

// A zoom profile the calibration fitted from chart renders at 24, 50 and
// 70 mm (tests/data/raw/lens/make_three_focal_profile.sh).
TEST(LensProfileInterpolatorTest, CalibratedZoomProfile) {
  const std::string path = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/three-focal-lengths.lcp";
  dng_file_stream stream(path.c_str());
  wz_lens_profile profile;
  ASSERT_TRUE(profile.ReadFromStream(stream, dng_utf8_string("three-focal-lengths.lcp")));
  // Fatal on purpose: the code below indexes nodes 0 to 2.
  ASSERT_EQ(profile.Nodes().size(), 3u);
  EXPECT_EQ(profile.SortedFocalLengths(), (std::vector<real64>{24.0, 50.0, 70.0}));
  EXPECT_TRUE(profile.HasSeveralFocalLengths());
  const std::vector<wz_lens_profile_node>& n = profile.Nodes();
  // Each node at its own focal length, unchanged.
  for (const wz_lens_profile_node& node : n) {
    const auto shot = profile.InterpolateNode(Key(profile, node.fFocalLength, -1, -1), false);
    ASSERT_TRUE(shot) << node.fFocalLength;
    EXPECT_TRUE(shot->fDistortion == node.fDistortion) << node.fFocalLength;
    EXPECT_EQ(shot->fFocalLength, node.fFocalLength);
  }
  // Between them, the blend of the two neighbours; the fitted distortion
  // runs from barrel at 24 mm to slight pincushion at 70 mm.
  struct Case {
    real64 f;
    // Indices into the nodes in file order, which must therefore run 24, 50, 70; the sorted list
    // checked above does not prove that.
    size_t low, high;
    real64 w;
  };
  // The weights are (35 - 24) / (50 - 24) = 11 / 26 and (60 - 50) / (70 - 50) = 0.5. The 70 mm
  // node must play no part in the first case, nor the 24 mm node in the second.
  for (const Case& c : {Case{35.0, 0, 1, 11.0 / 26.0}, Case{60.0, 1, 2, 0.5}}) {
    const auto shot = profile.InterpolateNode(Key(profile, c.f, -1, -1), false);
    ASSERT_TRUE(shot) << c.f;
    wz_lens_distortion_profile expected;
    ASSERT_TRUE(wz_lens_distortion_profile::Blend(n[c.low].fDistortion, n[c.high].fDistortion, n[c.low].fFocalLength,
                                                  n[c.high].fFocalLength, c.w, expected));
    EXPECT_TRUE(shot->fDistortion == expected) << c.f;
    EXPECT_GT(shot->fDistortion.fRadial[0], n[c.low].fDistortion.fRadial[0]) << c.f;
    EXPECT_LT(shot->fDistortion.fRadial[0], n[c.high].fDistortion.fRadial[0]) << c.f;
  }
  EXPECT_LT(n[0].fDistortion.fRadial[0], -0.1);
  EXPECT_GT(n[2].fDistortion.fRadial[0], 0.0);
}
