/*
 * Tests the geometry of warp transforms with ScaleWarp, a scale and offset simple enough for
 * expected values to be worked out by hand. Chain joins two of them, and the tests compare the
 * joined transform's mapping, inverse, fingerprint, scales and initialisation with what its parts
 * should give in order. The remaining tests send circles, ellipses and batches of points through a
 * single ScaleWarp and check GrowByHalf alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "raw/stages/wz_warp_transform.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/support/ErrorCode.h"

namespace {

using raw_stages_test::ScaleWarp;

// Going from source to destination, v becomes (v * s1 + o1) * s2 + o2. The concatenated transform
// takes ownership of both parts.
std::unique_ptr<wz_warp_transform> Chain(real64 s1, real64 o1, real64 s2, real64 o2) {
  return std::make_unique<wz_concatenated_warp_transform>(std::make_unique<ScaleWarp>(s1, o1),
                                                          std::make_unique<ScaleWarp>(s2, o2));
}

}  // namespace

TEST(WarpTransform, ConcatenationComposesInOrder) {
  const auto ab = Chain(2.0, 0.1, 0.5, -0.2);
  // The same parts swapped give another result: v = 0.3 goes to 0.7 and then 0.15 through ab, but
  // to -0.05 and then 0 through ba.
  const auto ba = Chain(0.5, -0.2, 2.0, 0.1);
  const dng_point_real64 p(0.3, 0.7);
  const dng_point_real64 q = ab->SrcToDst(p);
  EXPECT_NEAR(q.v, (0.3 * 2.0 + 0.1) * 0.5 - 0.2, 1e-12);
  const dng_point_real64 back = ab->DstToSrc(q);
  EXPECT_NEAR(back.v, p.v, 1e-12);
  EXPECT_NEAR(back.h, p.h, 1e-12);
  EXPECT_NE(ab->SrcToDst(p).v, ba->SrcToDst(p).v);

  // The fingerprint is both parts' data in order.
  EXPECT_NE(ab->Fingerprint(), ba->Fingerprint());
  EXPECT_EQ(ab->Fingerprint(), ab->Clone()->Fingerprint());
  EXPECT_TRUE(ab->IsEqual(*ab->Clone()));
  EXPECT_FALSE(ab->IsEqual(*ba));
  // A chain does not equal a plain transform, even one identical to its first part.
  EXPECT_FALSE(ab->IsEqual(ScaleWarp(2.0, 0.1)));

  // The scales multiply: 2.0 * 0.5 = 1.
  EXPECT_DOUBLE_EQ(ab->MaxScale(), 1.0);
  EXPECT_DOUBLE_EQ(ab->ExtraMargin(), 2.5);
  // One shrinking part is enough to uncover the border, even though the total scale here is 1. Two
  // enlarging parts cannot do so.
  EXPECT_TRUE(ab->MayUncoverBorder());
  EXPECT_FALSE(Chain(2.0, 0, 3.0, 0)->MayUncoverBorder());
  EXPECT_FALSE(ab->IsPlaneDependent());
  real64 hv = 0.0, vh = 0.0;
  wz_concatenated_warp_transform sheared(std::make_unique<ScaleWarp>(1.0, 0.0, 0.2),
                                         std::make_unique<ScaleWarp>(1.0, 0.0, 0.3));
  sheared.CrossScale(hv, vh);
  // Cross scales compound instead of adding: 1.2 * 1.3 - 1 = 0.56, not 0.2 + 0.3 = 0.5.
  EXPECT_NEAR(hv, 1.2 * 1.3 - 1.0, 1e-12);
  EXPECT_NEAR(vh, 1.25, 1e-12);

  // Buffers map back through the second part, then the first.
  float v[1] = {float(q.v)}, h[1] = {float(q.h)};
  // The mapping works in place: the arrays go in holding the destination q and come out holding
  // the source p.
  ab->MapBuffer(v, h, 1, 1, 1, -1);
  EXPECT_NEAR(v[0], 0.3f, 1e-6f);
  EXPECT_NEAR(h[0], 0.7f, 1e-6f);

  // A missing part is refused at construction, before any mapping could use it.
  EXPECT_EQ(DngErrorOf([] { wz_concatenated_warp_transform(std::make_unique<ScaleWarp>(1, 0), nullptr); }),
            dng_error_program);
}

// The intermediate image keeps the source's reference rectangle and is
// clamped to the outer area.
TEST(WarpTransform, ConcatenationInitializesBothParts) {
  auto first = std::make_unique<ScaleWarp>(1.0, 0.0);
  auto second = std::make_unique<ScaleWarp>(1.0, 0.0);
  // The raw pointers stay usable after the moves because the chain now owns the same objects.
  ScaleWarp* a = first.get();
  ScaleWarp* b = second.get();
  wz_concatenated_warp_transform chain(std::move(first), std::move(second));
  const dng_int_rect clamp(0, 0, 10, 10), outer(-5, -5, 15, 15), edge(1, 1, 9, 9), src(0, 0, 10, 10), dst(0, 0, 20, 20);
  dng_host host;
  chain.Initialize(host, clamp, outer, edge, edge, src, dst, true);
  EXPECT_EQ(a->fClamp, clamp);
  // The first part ends at the intermediate image, so the outer area is its edge; the second part
  // starts there and gets the same area as its clamp.
  EXPECT_EQ(a->fEdge, outer);
  EXPECT_EQ(a->fDst, src);
  EXPECT_EQ(b->fClamp, outer);
  EXPECT_EQ(b->fEdge, edge);
  EXPECT_EQ(b->fSrc, src);
  EXPECT_EQ(b->fDst, dst);
}

TEST(WarpTransform, CirclesAndEllipses) {
  // The identity keeps a circle on a wide image; a scale by 2 doubles it.
  dng_point_real64 c;
  real64 r = 0.0;
  ScaleWarp(1.0, 0.0, 0.0, 1.5).MapCircle(0.4, 0.5, 0.1, c, r);
  EXPECT_NEAR(r, 0.1, 1e-12);
  // The centre goes to 0.4 * 2 + 0.1 = 0.9. The offset moves the centre but leaves the radius at
  // 0.1 * 2 = 0.2.
  ScaleWarp(2.0, 0.1, 0.0, 0.75).MapCircle(0.4, 0.5, 0.1, c, r);
  EXPECT_NEAR(c.v, 0.9, 1e-12);
  EXPECT_NEAR(r, 0.2, 1e-12);

  const wz_warp_ellipse e{0.5, 0.4, 0.1, 0.2, 0.0};
  const wz_warp_ellipse same = ScaleWarp(1.0, 0.0).MapEllipse(e, true);
  EXPECT_NEAR(same.fCenterV, 0.5, 1e-6);
  EXPECT_NEAR(same.fCenterH, 0.4, 1e-6);
  EXPECT_NEAR(same.fRadiusV, 0.1, 1e-3);
  EXPECT_NEAR(same.fRadiusH, 0.2, 1e-3);
  EXPECT_NEAR(same.fTilt, 0.0, 1e-6);
  // The flag picks the direction: true maps source to destination and doubles the radius 0.2 to
  // 0.4, false maps back and halves 0.1 to 0.05.
  const wz_warp_ellipse doubled = ScaleWarp(2.0, 0.0).MapEllipse(e, true);
  EXPECT_NEAR(doubled.fRadiusH, 0.4, 2e-3);
  const wz_warp_ellipse halved = ScaleWarp(2.0, 0.0).MapEllipse(e, false);
  EXPECT_NEAR(halved.fRadiusV, 0.05, 1e-3);

  // Strong shears and tilts never leave the tilt range; degenerate ones map
  // to their centre.
  for (real64 shear : {-50.0, -3.0, 0.5, 3.0, 50.0})
    for (real64 tilt : {-0.99, -0.5, 0.0, 0.5, 0.99}) {
      const wz_warp_ellipse m = ScaleWarp(1.0, 0.0, shear).MapEllipse({0.5, 0.5, 0.2, 0.1, tilt}, true);
      // The input tilts of 0.99 already lie past the limit of 0.95, so the result has to be held
      // even under a mild shear.
      EXPECT_LE(std::fabs(m.fTilt), 0.95) << shear << " " << tilt;
      EXPECT_TRUE(std::isfinite(m.fRadiusV) && std::isfinite(m.fRadiusH));
    }
  // A zero radius and a tilt of 1 both count as degenerate. The centre is still mapped, 0.5 * 2 =
  // 1, while radii and tilt become exactly 0.
  for (const wz_warp_ellipse& bad :
       {wz_warp_ellipse{0.5, 0.5, 0.0, 0.1, 0.0}, wz_warp_ellipse{0.5, 0.5, 0.1, 0.1, 1.0}}) {
    const wz_warp_ellipse m = ScaleWarp(2.0, 0.0).MapEllipse(bad, true);
    EXPECT_EQ(m.fCenterV, 1.0);
    EXPECT_EQ(m.fRadiusV, 0.0);
    EXPECT_EQ(m.fTilt, 0.0);
  }
}

TEST(WarpTransform, GrowByHalf) {
  // Each side moves out by half the size, rounded down: height 10 gives 5 and width 21 gives 10.
  // The inverted rectangle below comes back unchanged.
  EXPECT_EQ(GrowByHalf(dng_int_rect(0, 0, 10, 21)), dng_int_rect(-5, -10, 15, 31));
  EXPECT_EQ(GrowByHalf(dng_int_rect(5, 5, 0, 0)), dng_int_rect(5, 5, 0, 0));
}

// More points than one batch holds: every one counts in the bounds.
TEST(WarpTransform, PointBatchBounds) {
  const ScaleWarp warp(0.5, 0.0);
  wz_warp_point_batch batch(warp, -1);
  // The lowest h comes from the very last point, so it is lost if a partly filled batch is not
  // flushed. The batch maps back to the source, dividing by 0.5: 36 becomes 72 and -1300 becomes
  // -2600.
  for (int32 i = 0; i < 1301; ++i) batch.Add(float(i % 37), float(-i));
  batch.Flush();
  // A second flush with nothing pending must leave the bounds as they are.
  batch.Flush();
  EXPECT_EQ(batch.fMinV, 0.0f);
  EXPECT_EQ(batch.fMaxV, 72.0f);
  EXPECT_EQ(batch.fMinH, -2600.0f);
  EXPECT_EQ(batch.fMaxH, 0.0f);
}
