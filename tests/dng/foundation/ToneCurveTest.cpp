/*
 * Checks the numeric parts behind tone and colour mapping: lookup tables, exposure ramp, default
 * tone curve, splines, piecewise-linear functions and hue/saturation maps with the shared block of
 * memory. Results are compared with closed formulas, with stored samples or with an inverse run
 * back through the curve. Copies of blocks and maps share memory until one of them is written.
 * Spline solvers need Solve after the last point and before Evaluate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_ref_counted_block.h"
#include "dng/foundation/dng_spline.h"
#include "dng/foundation/dng_tone_curve.h"

namespace {

using HSB = dng_hue_sat_map::HSBModify;

// Inputs beyond 0..1 (callers pass unclipped values) stay inside the table.
TEST(Dng1dTable, InterpolateClampsOutOfRangeInputs) {
  dng_1d_table table;
  table.Initialize(gDefaultDNGAllocator, dng_1d_identity::Get());
  struct {
    real32 x, expected;
  } cases[] = {{-0.5f, 0.0f},
               {1.5f, 1.0f},
               {1e30f, 1.0f},
               {std::numeric_limits<real32>::infinity(), 1.0f},
               {-std::numeric_limits<real32>::infinity(), 0.0f},
               {std::numeric_limits<real32>::quiet_NaN(), 0.0f},
               {0.25f, 0.25f}};
  // Each input has an exact answer in the identity table, so no tolerance is needed. NaN compares
  // false with every bound and can slip through a plain clamp; the expected answer for it is 0.
  for (const auto& k : cases) EXPECT_EQ(table.Interpolate(k.x), k.expected) << k.x;
}

TEST(DngRefCountedBlock, SharesUntilMadePrivate) {
  dng_ref_counted_block a(8);
  std::memset(a.Buffer(), 7, 8);
  dng_ref_counted_block b(a);
  EXPECT_EQ(a.Buffer(), b.Buffer());
  EXPECT_EQ(a.RefCount(), 2u);
  // Two holders share the memory, so this copies the bytes and gives up the shared block, which
  // brings the count of a back to 1.
  b.MakePrivate();
  EXPECT_NE(a.Buffer(), b.Buffer());
  EXPECT_EQ(a.RefCount(), 1u);
  EXPECT_EQ(std::memcmp(a.Buffer(), b.Buffer(), 8), 0);
  const void* before = b.Buffer();
  b.MakePrivate();  // held once: written in place
  EXPECT_EQ(b.Buffer(), before);
  b.Allocate(0);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Buffer(), nullptr);
  // Copies on several threads only touch counts under the block's lock.
  std::vector<std::thread> threads;
  // All threads copy the same block at once, and their copies are gone by the join. A count lost
  // or added on the way would leave something other than 1.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&a] {
      for (int i = 0; i < 2000; ++i) {
        dng_ref_counted_block c(a);
        dng_ref_counted_block d;
        d = c;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(a.RefCount(), 1u);
}

TEST(DngHueSatMap, ZeroSaturationRulesAndCopyOnWrite) {
  dng_hue_sat_map map;
  // Entries are ordered by value, then hue, then saturation. With 3 hues, 4 saturations and 2
  // values, a step in hue is 4 entries and a step in value is 3 * 4 = 12.
  map.SetDimensions(3, 4, 2);
  EXPECT_TRUE(map.IsValid());
  EXPECT_EQ(map.HueStep(), 4u);
  EXPECT_EQ(map.ValStep(), 12u);
  // The entry at saturation 0 has not been set yet for this hue and value, so it takes over the
  // hue shift and saturation scale, with a value scale of 1.
  map.SetEntry(1, 1, 1, HSB{5.0f, 1.2f, 0.9f});
  EXPECT_EQ(map.EntryAt(1, 1, 1), (HSB{5.0f, 1.2f, 0.9f}));
  EXPECT_EQ(map.EntryAt(1, 0, 1), (HSB{5.0f, 1.2f, 1.0f}));
  // At saturation 0 the value scale is held at 1, so the 3.0 is dropped.
  map.SetEntry(1, 0, 1, HSB{2.0f, 1.5f, 3.0f});
  EXPECT_EQ(map.EntryAt(1, 0, 1), (HSB{2.0f, 1.5f, 1.0f}));
  map.SetEntry(1, 1, 1, HSB{9.0f, 0.5f, 0.5f});  // zero entry already set
  EXPECT_EQ(map.EntryAt(1, 0, 1), (HSB{2.0f, 1.5f, 1.0f}));
  // Valid indexes run to 2, 3 and 1, so each of these calls is one too far in one dimension.
  EXPECT_EQ(DngErrorOf([&] { map.EntryAt(3, 0, 0); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { map.SetEntry(0, 4, 0, HSB{}); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { map.EntryAt(0, 0, 2); }), 100000);

  dng_hue_sat_map copy = map;
  EXPECT_EQ(copy.GetConstDeltas(), map.GetConstDeltas());
  EXPECT_TRUE(copy == map);
  // The first write gives the copy its own entries, and the map it came from keeps the old ones.
  copy.SetEntry(2, 3, 0, HSB{1, 1, 1});
  EXPECT_NE(copy.GetConstDeltas(), map.GetConstDeltas());
  EXPECT_EQ(map.EntryAt(2, 3, 0), HSB{});
  EXPECT_FALSE(copy == map);

  dng_hue_sat_map empty;
  copy = empty;
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(copy.HueDivisions(), 0u);
  EXPECT_TRUE(copy == empty);
  // Sizes from files are checked before anything is allocated.
  EXPECT_EQ(DngErrorOf([&] { copy.SetDimensions(0x10000, 0x10000, 0x10000); }), 100005);
}

TEST(DngHueSatMap, Blend) {
  dng_hue_sat_map a, b, other;
  a.SetDimensions(2, 2, 1);
  b.SetDimensions(2, 2, 1);
  other.SetDimensions(3, 2, 1);
  a.SetEntry(0, 1, 0, HSB{10.0f, 2.0f, 1.0f});
  b.SetEntry(0, 1, 0, HSB{20.0f, 4.0f, 3.0f});
  // The weight belongs to the first map: the hue shift is 0.25 * 10 + 0.75 * 20 = 17.5.
  const auto mid = dng_hue_sat_map::Blend(a, b, 0.25);
  EXPECT_EQ(mid->EntryAt(0, 1, 0), (HSB{0.25f * 10 + 0.75f * 20, 0.25f * 2 + 0.75f * 4, 0.25f * 1 + 0.75f * 3}));
  // At a weight of 1 or more the first map is the whole result, and at 0 the second, so differing
  // sizes do not matter. They matter once entries have to be mixed.
  EXPECT_TRUE(*dng_hue_sat_map::Blend(a, other, 1.0) == a);
  EXPECT_TRUE(*dng_hue_sat_map::Blend(a, other, 1.5) == a);
  EXPECT_TRUE(*dng_hue_sat_map::Blend(other, b, 0.0) == b);
  EXPECT_EQ(DngErrorOf([&] { dng_hue_sat_map::Blend(a, other, 0.5); }), 100000);
  // An invalid map is refused even though the weight would make it the whole result.
  EXPECT_EQ(DngErrorOf([&] { dng_hue_sat_map::Blend(dng_hue_sat_map(), b, 1.0); }), 100000);
}

TEST(DngToneCurve, ExposureRamp) {
  const dng_function_exposure_ramp ramp(1.0, 0.1, 0.02);
  // The line climbs from 0 at 0.1 to 1 at 1.0. Around its foot, a parabola of radius 0.02 / 2
  // rounds the corner.
  EXPECT_DOUBLE_EQ(ramp.fSlope, 1.0 / 0.9);
  EXPECT_DOUBLE_EQ(ramp.fRadius, 0.01);
  // The scale is slope / (4 * radius), which makes toe and line meet at 0.11: 27.78 * 0.02^2 and
  // 1.111 * 0.01 are both 0.01111.
  EXPECT_NEAR(ramp.fQScale, 250.0 / 9.0, 1e-12);
  EXPECT_EQ(ramp.Evaluate(0.0), 0.0);
  EXPECT_EQ(ramp.Evaluate(0.09), 0.0);
  EXPECT_NEAR(ramp.Evaluate(0.1), 0.0027778, 1e-7);
  EXPECT_NEAR(ramp.Evaluate(0.11 - 1e-12), 0.011111, 1e-6);  // the toe
  EXPECT_NEAR(ramp.Evaluate(0.11), 0.011111, 1e-6);          // the line
  EXPECT_EQ(ramp.Evaluate(1.0), 1.0);
  EXPECT_EQ(ramp.Evaluate(3.0), 1.0);
  // The inverse undoes the straight part: 0.5 * 0.9 + 0.1.
  EXPECT_NEAR(ramp.EvaluateInverse(0.5), 0.1 + 0.45, 1e-6);

  const dng_function_exposure_ramp line(1.0, 0.1, 0.0);
  EXPECT_EQ(line.fRadius, 0.0);
  // With no radius there is no toe, and the scale is 0 instead of a division by zero.
  EXPECT_EQ(line.fQScale, 0.0);
  EXPECT_EQ(line.Evaluate(0.1), 0.0);
  EXPECT_NEAR(line.Evaluate(0.55), 0.5, 1e-12);
}

TEST(DngToneCurve, DefaultCurveHitsItsSamples) {
  const dng_1d_function& curve = dng_tone_curve_vwz3_default::Get();
  struct {
    uint32 i;
    real64 value, inverse;
  } samples[] = {{0, 0.0, 0.0},           {1, 0.00078, 0.00121},    {2, 0.00160, 0.00237},   {16, 0.01485, 0.01620},
                 {32, 0.04002, 0.02631},  {64, 0.10433, 0.04292},   {128, 0.25961, 0.07152}, {256, 0.52069, 0.12122},
                 {384, 0.69035, 0.17393}, {512, 0.80486, 0.23787},  {640, 0.88453, 0.32053}, {768, 0.93986, 0.43434},
                 {896, 0.97702, 0.60748}, {1023, 0.99987, 0.99291}, {1024, 1.0, 1.0}};
  for (const auto& s : samples) {
    // Both columns use the same argument: at 512 / 1024 = 0.5 the curve gives 0.80486 and its
    // inverse 0.23787.
    EXPECT_NEAR(curve.Evaluate(s.i / 1024.0), s.value, 1e-7) << s.i;
    EXPECT_NEAR(curve.EvaluateInverse(s.i / 1024.0), s.inverse, 1e-7) << s.i;
  }
  // Starts below 0 so that the first sample, which is 0, passes the strict comparison.
  real64 last = -1.0, lastInverse = -1.0;
  for (uint32 i = 0; i <= 1024; ++i) {
    const real64 v = curve.Evaluate(i / 1024.0);
    const real64 w = curve.EvaluateInverse(i / 1024.0);
    EXPECT_GT(v, last) << i;
    EXPECT_GT(w, lastInverse) << i;
    last = v;
    lastInverse = w;
  }
  for (real64 y = 0.0; y <= 1.0; y += 1.0 / 3000.0) {
    EXPECT_NEAR(curve.Evaluate(curve.EvaluateInverse(y)), y, 2e-5) << y;
  }
  // Beyond 1 the last interval extrapolates; NaN and negatives stay in the table.
  EXPECT_GT(curve.Evaluate(1.01), 1.0);
  EXPECT_LT(curve.Evaluate(-0.001), 0.0);
  EXPECT_TRUE(std::isfinite(curve.Evaluate(std::nan(""))) || std::isnan(curve.Evaluate(std::nan(""))));
}

TEST(DngSpline, NaturalCubic) {
  dng_spline_solver identity;
  identity.AddPoint(0, 0);
  identity.AddPoint(1, 1);
  identity.Solve();
  EXPECT_TRUE(identity.IsIdentity());
  for (real64 x : {0.0, 0.2, 0.5, 0.93, 1.0}) EXPECT_NEAR(identity.Evaluate(x), x, 1e-15);

  dng_spline_solver line;
  line.AddPoint(0.1, 0.3);
  line.AddPoint(0.4, 0.45);
  // All three points lie on a line of slope 0.5, which a natural spline must reproduce without
  // bending. It does not pass through the origin, so it is no identity.
  line.AddPoint(0.9, 0.7);
  line.Solve();
  EXPECT_FALSE(line.IsIdentity());
  for (real64 x = 0.1; x <= 0.9; x += 0.01) EXPECT_NEAR(line.Evaluate(x), 0.3 + 0.5 * (x - 0.1), 1e-12) << x;
  EXPECT_EQ(line.Evaluate(0.0), 0.3);  // no extrapolation
  EXPECT_EQ(line.Evaluate(1.0), 0.7);
  EXPECT_EQ(line.Evaluate(0.4), 0.45);

  // Against the natural cubic spline's closed form for (0,0), (1,1), (2,0):
  // second derivative -3 at x = 1, so y = 1.5 x - 0.5 x^3 on [0, 1].
  dng_spline_solver bump;
  bump.AddPoint(0, 0);
  bump.AddPoint(1, 1);
  bump.AddPoint(2, 0);
  bump.Solve();
  for (real64 x : {0.25, 0.5, 0.75}) EXPECT_NEAR(bump.Evaluate(x), 1.5 * x - 0.5 * x * x * x, 1e-12) << x;
  // The points are symmetric about x = 1, so both sides give 0.75 - 0.0625 = 0.6875.
  EXPECT_NEAR(bump.Evaluate(1.5), bump.Evaluate(0.5), 1e-12);
}

TEST(DngToneCurve, PointsValidityAndSolve) {
  dng_tone_curve_points points;
  EXPECT_TRUE(points.IsValid());
  EXPECT_EQ(points.fCoord.size(), 2u);
  points.SetInvalid();
  EXPECT_FALSE(points.IsValid());
  struct {
    // A valid curve has at least two points, with strictly rising x and coordinates within 0 to 1;
    // each false case breaks one of these rules.
    std::vector<std::pair<real64, real64>> xy;
    bool valid;
  } cases[] = {{{{0, 0}, {0.5, 0.6}, {1, 1}}, true},
               {{{0, 0}, {0.5, 0.6}, {0.5, 0.7}, {1, 1}}, false},
               {{{0, 0}, {0.5, 1.2}, {1, 1}}, false},
               {{{0, 0}, {0.6, 0.5}, {0.4, 0.7}}, false},
               {{{0.5, 0.5}}, false},
               {{{-0.1, 0}, {1, 1}}, false}};
  for (const auto& k : cases) {
    dng_tone_curve_points p;
    // Clears the two default points, which would otherwise come before the ones added below.
    p.SetInvalid();
    // The point type takes the vertical value first, so y goes before x.
    for (const auto& [x, y] : k.xy) p.fCoord.push_back(dng_point_real64(y, x));
    EXPECT_EQ(p.IsValid(), k.valid) << k.xy.size();
  }
  dng_tone_curve_points curve;
  curve.SetInvalid();
  curve.fCoord = {dng_point_real64(0, 0), dng_point_real64(0.6, 0.5), dng_point_real64(1, 1)};
  dng_spline_solver spline;
  curve.Solve(spline);
  EXPECT_NEAR(spline.Evaluate(0.5), 0.6, 1e-15);
  dng_tone_curve_points same = curve;
  EXPECT_TRUE(same == curve);
  same.fCoord[1].v = 0.61;
  EXPECT_FALSE(same == curve);
}

TEST(DngToneCurve, GammaTables) {
  std::unique_ptr<dng_1d_table> encode, decode;
  dng_build_gamma_tables(gDefaultDNGAllocator, 1, encode, decode, true);
  ASSERT_TRUE(encode && decode);
  const dng_1d_function& srgb = dng_space_sRGB::Get().GammaFunction();
  for (real32 x : {0.0f, 0.001f, 0.18f, 0.5f, 1.0f}) {
    // Encoding is allowed ten times the error of decoding; sRGB encoding is steep near black,
    // where linear interpolation is less exact.
    EXPECT_NEAR(encode->Interpolate(x), srgb.Evaluate(x), 2e-3) << x;
    EXPECT_NEAR(decode->Interpolate(x), srgb.EvaluateInverse(x), 2e-4) << x;
  }
  // The pointers still hold the tables built above, and this call must clear them.
  dng_build_gamma_tables(gDefaultDNGAllocator, 0, encode, decode, false);
  EXPECT_FALSE(encode);
  EXPECT_FALSE(decode);
}

TEST(DngPiecewiseLinear, EvaluateAndFingerprint) {
  dng_piecewise_linear f;
  EXPECT_FALSE(f.IsValid());
  f.Add(2.0, 1.4);
  f.Add(3.5, 1.6);
  f.Add(5.0, 2.3);
  // Two points at the same x make a step from 2.3 to 2.5, an interval of zero width that must not
  // be divided by.
  f.Add(5.0, 2.5);  // equal neighbours
  f.Add(12.0, 2.5);
  EXPECT_TRUE(f.IsValid());
  struct {
    real64 x, y;
  } cases[] = {{0.0, 1.4}, {2.0, 1.4}, {2.75, 1.5}, {3.5, 1.6}, {4.25, 1.95}, {8.5, 2.5}, {12.0, 2.5}, {99.0, 2.5}};
  // Halfway between 3.5 and 5.0 the result is the mean of 1.6 and 2.3, or 1.95. Outside the points
  // the end values hold.
  for (const auto& k : cases) EXPECT_NEAR(f.Evaluate(k.x), k.y, 1e-12) << k.x;
  dng_piecewise_linear g = f;
  EXPECT_TRUE(g == f);
  g.Clear();
  EXPECT_FALSE(g == f);
  EXPECT_FALSE(g.IsValid());

  dng_memory_stream stream(gDefaultDNGAllocator);
  stream.SetBigEndian();
  dng_piecewise_linear two;
  two.Add(0, 1);
  two.Add(1, 0.5);
  two.PutFingerprintData(stream);
  stream.Flush();
  // The name takes 20 bytes without a terminator, followed by two points of two 8-byte reals.
  ASSERT_EQ(stream.Length(), 20u + 32u);
  std::vector<uint8> bytes(52);
  stream.SeekForRead(0);
  stream.ReadBytes(bytes.data(), 52);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), "dng_piecewise_linear");
  // Bytes 20 to 27 hold the first x, which is 0, so its y begins at 28.
  EXPECT_EQ(bytes[28], 0x3F);  // 1.0 big-endian starts 3F F0
  EXPECT_EQ(bytes[29], 0xF0);
  dng_memory_stream invalid(gDefaultDNGAllocator);
  // Without points only the name is written.
  dng_piecewise_linear().PutFingerprintData(invalid);
  invalid.Flush();
  EXPECT_EQ(invalid.Length(), 20u);
}

}  // namespace
