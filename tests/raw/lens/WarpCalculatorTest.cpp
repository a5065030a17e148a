/*
 * Checks the calculators that turn a lens profile into maps between target and source pixels,
 * along with their scale search and their refusals. PixelModel builds a profile in pixel units,
 * and MakeWarpCalculator picks the calculator for it, directly or through FrameCalculator. Points
 * are (v, h), row first, while PixelModel takes its centre column first. The point and grid maps
 * are called after Initialize has returned true; FindScale, SetScale and PrepareGeometry are also
 * used without it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_warp_calculator.h"

namespace {

// Uses the same focal length on both axes, so the normalised radius is the pixel distance from
// (cy, cx) divided by f. The fisheye branch stores two coefficients and drops k3.
wz_lens_distortion_profile PixelModel(int32 kind, real64 f, real64 cx, real64 cy, real64 k1, real64 k2 = 0.0,
                                      real64 k3 = 0.0) {
  wz_lens_distortion_profile model;
  model.fKind = kind;
  model.fCommon.fFocalLengthX = f;
  model.fCommon.fFocalLengthY = f;
  model.fCommon.fImageXCenter = cx;
  model.fCommon.fImageYCenter = cy;
  if (kind == kLensModelKindFisheye) {
    model.fFisheye[0] = k1;
    model.fFisheye[1] = k2;
  } else {
    model.fRadial[0] = k1;
    model.fRadial[1] = k2;
    model.fRadial[2] = k3;
  }
  return model;
}

// The bottom and right edges are exclusive: the last pixel is (299, 449), which puts the middle at
// (149.5, 224.5), the centre most models here use.
const dng_int_rect kFrame(0, 0, 300, 450);
// Wide enough that no mapped grid position of these models is clamped.
const dng_int_rect kSource(-150, -225, 450, 675);

// The third rectangle is the area the warp has to cover; here it is the whole frame. The last
// argument is the aspect, left neutral at 1.
std::unique_ptr<wz_warp_calculator> FrameCalculator(const wz_lens_distortion_profile& model, real64 amount) {
  return MakeWarpCalculator(kSource, kFrame, kFrame, kFrame, model, amount, 1.0);
}

}  // namespace

TEST(WarpCalculator, AmountZeroIsTheIdentityAndFillsNearTheTarget) {
  for (int32 kind : {kLensModelKindRectilinear, kLensModelKindFisheye}) {
    SCOPED_TRACE(kind);
    wz_host host;
    std::unique_ptr<wz_warp_calculator> c = FrameCalculator(PixelModel(kind, 400.0, 224.5, 149.5, -0.2, 0.03), 0.0);
    ASSERT_TRUE(c->Initialize(host, true));
    for (const dng_point_real64 p :
         {dng_point_real64(0, 0), dng_point_real64(149.5, 224.5), dng_point_real64(280, 17)}) {
      const dng_point_real64 q = c->InverseMap(p), e = c->InverseMapExact(p), f = c->ForwardMap(p);
      EXPECT_NEAR(q.v, p.v, 1e-9);
      EXPECT_NEAR(q.h, p.h, 1e-9);
      EXPECT_NEAR(e.v, p.v, 1e-9);
      EXPECT_NEAR(e.h, p.h, 1e-9);
      // The forward map gets a looser tolerance than the two inverse maps, 1e-6 against 1e-9.
      EXPECT_NEAR(f.v, p.v, 1e-6);
      EXPECT_NEAR(f.h, p.h, 1e-6);
    }
    EXPECT_NEAR(c->MaxSourceScale(), 1.0, 1e-9);
  }
  // Every edge factor equals the trial scale, so the bisection settles
  // within the tolerance of the target instead of at 1.
  std::unique_ptr<wz_warp_calculator> r = FrameCalculator(PixelModel(0, 400.0, 224.5, 149.5, -0.2), 0.0);
  r->FindScale();
  EXPECT_NEAR(r->Scale(), wz_warp_calculator::kFillTarget, wz_warp_calculator::kFillTolerance);
  // The check above could accept 1 if the target lay within the tolerance of it, so this one rules
  // out a scale left at its starting value.
  EXPECT_NE(r->Scale(), 1.0);
}

TEST(WarpCalculator, FindScale) {
  // The edge midpoints of a 101-pixel square lie 0.5 focal lengths out, so
  // k1 = -0.00012 gives them a factor of 0.99997 and the scale stays 1.
  const dng_int_rect square(0, 0, 101, 101);
  std::unique_ptr<wz_warp_calculator> exact =
      MakeWarpCalculator(square, square, square, square, PixelModel(0, 100.0, 50.0, 50.0, -0.00012), 1.0, 1.0);
  // A scale set earlier must not leak into the search: FindScale has to replace 1.7 and arrive at
  // exactly 1.
  exact->SetScale(1.7);
  exact->FindScale();
  EXPECT_EQ(exact->Scale(), 1.0);

  // A model whose edges sample inside the frame is scaled up, one whose
  // edges sample outside it is scaled down; either
  // way the kept edge point then lands at the target.
  for (real64 k1 : {-0.08, 0.08}) {
    std::unique_ptr<wz_warp_calculator> c = FrameCalculator(PixelModel(0, 400.0, 224.5, 149.5, k1), 1.0);
    c->FindScale();
    // A negative k1 pulls edge samples inwards. At the middle of the left edge the radius is 224.5
    // / 400 = 0.561, so k1 = -0.08 gives a factor of about 0.975 and a scale above 1 is expected;
    // k1 = 0.08 gives about 1.025 and a scale below 1.
    EXPECT_EQ(c->Scale() > 1.0, k1 < 0.0) << k1;
    // Takes the largest magnification along the border at the scale found: the h component down
    // the left and right columns, the v component along the top and bottom rows. The largest one
    // decides, since it belongs to the edge point that reaches furthest out.
    real64 worst = 0.0;
    const real64 s = c->Scale();
    for (int32 i = 0; i < kFrame.b; ++i) {
      worst =
          std::max({worst, c->AxisMagnification({real64(i), 0.0}, s).h, c->AxisMagnification({real64(i), 449.0}, s).h});
    }
    for (int32 j = 0; j < kFrame.r; ++j) {
      worst =
          std::max({worst, c->AxisMagnification({0.0, real64(j)}, s).v, c->AxisMagnification({299.0, real64(j)}, s).v});
    }
    EXPECT_NEAR(worst, wz_warp_calculator::kFillTarget, 2e-5) << k1;
  }
}

TEST(WarpCalculator, FoldInsideTheCoverAreaIsRefused) {
  // The source radius r(1 - 0.5 r²) turns at r² = 2/3, inside the corners of
  // a 201-pixel square at f = 100 (r² = 2) but outside those of a 101-pixel one.
  wz_host host;
  const wz_lens_distortion_profile barrel = PixelModel(0, 100.0, 100.0, 100.0, -0.5);
  // The small square spans 50 to 150 around the centre at 100, so its corners have r² = 0.5² +
  // 0.5² = 0.5, below the fold at 2/3.
  const dng_int_rect big(0, 0, 201, 201), small(50, 50, 151, 151);
  std::unique_ptr<wz_warp_calculator> refused = MakeWarpCalculator(big, big, big, big, barrel, 1.0, 1.0);
  EXPECT_FALSE(refused->PrepareGeometry());
  // After a refused geometry Initialize reports failure by its return value rather than by
  // throwing, and no table is left behind.
  EXPECT_FALSE(refused->Initialize(host, false));
  EXPECT_FALSE(refused->HasTable());
  // The source stays big while the cover area shrinks, which shows that the fold is judged against
  // the cover area and not against the source bounds.
  std::unique_ptr<wz_warp_calculator> taken = MakeWarpCalculator(big, small, small, small, barrel, 1.0, 1.0);
  EXPECT_TRUE(taken->Initialize(host, false));
  EXPECT_TRUE(taken->HasTable());
  EXPECT_EQ(taken->Table().size(), wz_warp_calculator::kWarpTableIntervals + 2);

  // A fisheye angle polynomial that turns at θ² = 1/1.5 folds where tan θ·F
  // lies inside the cover area.
  const wz_lens_distortion_profile fish = PixelModel(1, 100.0, 100.0, 100.0, -0.5);
  EXPECT_FALSE(MakeWarpCalculator(big, big, big, big, fish, 1.0, 1.0)->PrepareGeometry());
  EXPECT_TRUE(MakeWarpCalculator(big, small, small, small, fish, 1.0, 1.0)->PrepareGeometry());

  // Without a turning point the domain is never below the cover radius.
  std::unique_ptr<wz_warp_calculator> pincushion = FrameCalculator(PixelModel(0, 400.0, 224.5, 149.5, 0.3), 1.0);
  ASSERT_TRUE(pincushion->PrepareGeometry());
  // The furthest corner lies at hypot(0.561, 0.374), about 0.674 focal lengths; the small
  // allowance absorbs rounding.
  EXPECT_GE(pincushion->DomainRadius(), std::hypot(224.5 / 400.0, 149.5 / 400.0) - 1e-12);
}

TEST(WarpCalculator, ACoverAreaWithoutExtentGivesTheIdentity) {
  // The cover area is the centre pixel alone: the domain radius is 0, and
  // there must be no 0/0 table.
  wz_host host;
  // One pixel, (149, 224), which is also the model's centre below, so its distance from the centre
  // is 0.
  const dng_int_rect centre(149, 224, 150, 225);
  for (int32 kind : {kLensModelKindRectilinear, kLensModelKindFisheye}) {
    std::unique_ptr<wz_warp_calculator> c =
        MakeWarpCalculator(kSource, kFrame, centre, kFrame, PixelModel(kind, 400.0, 224.0, 149.0, -0.2), 1.0, 1.0);
    ASSERT_TRUE(c->Initialize(host, true)) << kind;
    EXPECT_EQ(c->DomainRadius(), 0.0);
    EXPECT_FALSE(c->HasTable());
    for (const dng_point_real64 p : {dng_point_real64(149, 224), dng_point_real64(10, 400)}) {
      // The comparison is exact, and the second point lies far outside the cover area, so the
      // identity has to hold beyond the one covered pixel too.
      EXPECT_TRUE(c->InverseMap(p) == p);
      EXPECT_TRUE(c->ForwardMap(p) == p);
    }
    std::vector<float> v = {10.0f}, h = {400.0f};
    c->MapGrid(v.data(), h.data(), 1, 1, 1);
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(h[0], 400.0f);
    EXPECT_TRUE(std::isfinite(c->MaxSourceScale()));
  }
}

TEST(WarpCalculator, GridMapFollowsThePointMapWithinTheSourceBounds) {
  wz_host host;
  struct Case {
    int32 kind;
    real64 k1, k2, amount, aspect;
    dng_int_rect source;
  };
  const Case cases[] = {
      {kLensModelKindRectilinear, -0.12, 0.02, 1.0, 1.0, kSource},
      {kLensModelKindRectilinear, 0.09, 0.0, 1.6, 1.0, kSource},
      {kLensModelKindFisheye, -0.05, 0.004, 1.0, 1.0, kSource},
      {kLensModelKindFisheye, -0.05, 0.004, 1.5, 1.1, kSource},
      // Tight bounds: positions that leave them are clamped.
      {kLensModelKindRectilinear, 0.3, 0.0, 1.0, 1.0, kFrame},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.k1 << " " << k.amount);
    std::unique_ptr<wz_warp_calculator> c = MakeWarpCalculator(
        k.source, kFrame, kFrame, kFrame, PixelModel(k.kind, 380.0, 230.0, 140.0, k.k1, k.k2), k.amount, k.aspect);
    ASSERT_TRUE(c->Initialize(host, true));
    std::vector<float> v, h;
    // Steps of 13 rows and 17 columns give 24 × 27 = 648 positions, from (0, 0) to (299, 442).
    for (int32 r = 0; r < 300; r += 13) {
      for (int32 col = 0; col < 450; col += 17) {
        v.push_back(float(r));
        h.push_back(float(col));
      }
    }
    std::vector<float> mv = v, mh = h;
    // The positions go in as a single row of 648 and are overwritten in place, so v and h keep the
    // originals for the comparisons.
    c->MapGrid(mv.data(), mh.data(), 1, uint32(v.size()), int32(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      const dng_point_real64 q = c->InverseMap({v[i], h[i]});
      // The expected value is the point map clamped to the last valid row and column, 299 and 449
      // for kFrame. The grid works in float, whose spacing near 449 is about 3e-5, so 1e-3 leaves
      // room for rounding.
      EXPECT_NEAR(mv[i], std::clamp(q.v, real64(k.source.t), real64(k.source.b - 1)), 1e-3) << v[i] << "," << h[i];
      EXPECT_NEAR(mh[i], std::clamp(q.h, real64(k.source.l), real64(k.source.r - 1)), 1e-3) << v[i] << "," << h[i];
      EXPECT_GE(mv[i], k.source.t);
      EXPECT_LE(mh[i], k.source.r - 1);
    }
    // The centre stays, and forward undoes inverse inside the domain.
    const dng_point_real64 centre(140.0, 230.0);
    EXPECT_TRUE(c->ForwardMap(centre) == centre);
    EXPECT_TRUE(c->InverseMap(centre) == centre);
    if (k.source == kSource) {
      for (const dng_point_real64 p : {dng_point_real64(20, 30), dng_point_real64(290, 440)}) {
        const dng_point_real64 back = c->ForwardMap(c->InverseMap(p));
        EXPECT_NEAR(back.v, p.v, 1e-6);
        EXPECT_NEAR(back.h, p.h, 1e-6);
      }
    }
    EXPECT_GT(c->MaxSourceScale(), 0.0);
    // A clone carries its own table.
    std::unique_ptr<wz_warp_calculator> copy = c->Clone();
    // The original goes away before the copy is used; a copy that merely pointed at the original's
    // table would read freed memory here. The results must then match bit for bit.
    c.reset();
    std::vector<float> cv = v, ch = h;
    copy->MapGrid(cv.data(), ch.data(), 1, uint32(v.size()), int32(v.size()));
    EXPECT_EQ(cv, mv);
    EXPECT_EQ(ch, mh);
  }
}

TEST(WarpCalculator, FisheyeStretchAndCorrection) {
  struct Case {
    real64 amount, stretch, correction;
  };
  // An amount above 1 goes into the stretch and leaves the correction at 1: 1.5 gives 1 + 0.3 ×
  // 0.5 = 1.15. An amount below 1 becomes the correction and leaves the stretch at 1. The long
  // literal is the next double above 0.3, spelled out because the comparison is exact.
  const Case cases[] = {{1.5, 1.0 + 0.30000000000000004 * 0.5, 1.0}, {1.0, 1.0, 1.0}, {0.4, 1.0, 0.4}};
  for (const Case& k : cases) {
    auto c =
        MakeWarpCalculator(kSource, kFrame, kFrame, kFrame, PixelModel(1, 400.0, 224.5, 149.5, -0.05), k.amount, 1.0);
    // Casting to a reference throws if the factory returned another type, so a wrong choice of
    // calculator fails the test.
    const auto& fish = dynamic_cast<const wz_fisheye_warp_calculator&>(*c);
    EXPECT_EQ(fish.Stretch(), k.stretch) << k.amount;
    EXPECT_EQ(fish.Correction(), k.correction) << k.amount;
  }
  EXPECT_DOUBLE_EQ(1.0 + 0.30000000000000004 * 0.5, 1.15);
}

TEST(WarpCalculator, BadModelsAndScalesAreRefused) {
  const real64 nan = std::numeric_limits<real64>::quiet_NaN();
  // Each profile has one bad field and is otherwise usable, so a refusal can be traced to that
  // field: an unknown kind, a zero focal length, a NaN coefficient or an infinite centre.
  wz_lens_distortion_profile kind = PixelModel(0, 400.0, 224.5, 149.5, -0.1);
  kind.fKind = 2;
  wz_lens_distortion_profile focal = PixelModel(0, 0.0, 224.5, 149.5, -0.1);
  wz_lens_distortion_profile coefficient = PixelModel(0, 400.0, 224.5, 149.5, nan);
  wz_lens_distortion_profile centre = PixelModel(1, 400.0, std::numeric_limits<real64>::infinity(), 149.5, 0.1);
  for (const wz_lens_distortion_profile* m : {&kind, &focal, &coefficient, &centre}) {
    EXPECT_THROW(FrameCalculator(*m, 1.0), dng_exception);
  }
  EXPECT_THROW(FrameCalculator(PixelModel(0, 400.0, 224.5, 149.5, -0.1), nan), dng_exception);
  auto c = FrameCalculator(PixelModel(0, 400.0, 224.5, 149.5, -0.1), 1.0);
  for (real64 s : {0.0, -1.0, nan, std::numeric_limits<real64>::infinity()})
    EXPECT_THROW(c->SetScale(s), dng_exception) << s;
  // A refused scale must leave the earlier one in place.
  EXPECT_EQ(c->Scale(), 1.0);
}
