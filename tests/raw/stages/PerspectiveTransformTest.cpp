#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_perspective_transform.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/support/ErrorCode.h"

namespace {

struct UserSettings {
  int32 vertical = 0, horizontal = 0, rotate = 0, scale = 100, distortion = 0;
};

wz_params Params(const UserSettings& s) {
  wz_params p;
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), s.vertical);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveHorizontal"), s.horizontal);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), s.rotate);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), s.scale);
  p.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), s.distortion);
  return p;
}

struct Fixture {
  wz_host host;
  wz_negative negative{host};
  Fixture(uint32 focal35 = 0, uint32 orientation = dng_orientation::kNormal) {
    auto exif = dng_make_exif(host);
    exif->fFocalLengthIn35mmFilm = focal35;
    negative.Metadata().SetExif(std::move(exif));
    negative.Metadata().SetBaseOrientation(dng_orientation::FromCode(orientation));
  }
};

constexpr real64 kAspect = 1.5;
const dng_int_rect kFrame(0, 0, 400, 600);

// Pixel (row, column) of the frame's centres to normalised coordinates and back.
dng_point_real64 ToNormal(real64 v, real64 h) { return {(v + 0.5) / 400.0, (h + 0.5) / 600.0}; }
dng_point_real64 ToPixel(const dng_point_real64& p) { return {p.v * 400.0 - 0.5, p.h * 600.0 - 0.5}; }

// The float pixel mapping against the double normalised one, over a grid of
// destination pixels whose sources lie well inside a wide clamp area.
void ExpectBufferFollowsPoints(wz_warp_transform& t) {
  const dng_int_rect clamp = GrowByHalf(kFrame);
  wz_host host;
  t.Initialize(host, clamp, clamp, kFrame, kFrame, kFrame, kFrame, false);
  std::vector<float> v, h;
  for (int32 r = 0; r < 400; r += 13)
    for (int32 c = 0; c < 600; c += 17) {
      v.push_back(float(r));
      h.push_back(float(c));
    }
  std::vector<float> mv = v, mh = h;
  t.MapBuffer(mv.data(), mh.data(), 1, uint32(v.size()), 0, -1);
  for (size_t i = 0; i < v.size(); ++i) {
    const dng_point_real64 s = ToPixel(t.DstToSrc(ToNormal(v[i], h[i])));
    if (s.v <= clamp.t + 1 || s.v >= clamp.b - 2 || s.h <= clamp.l + 1 || s.h >= clamp.r - 2) continue;
    ASSERT_NEAR(mv[i], s.v, 0.01) << v[i] << "," << h[i];
    ASSERT_NEAR(mh[i], s.h, 0.01) << v[i] << "," << h[i];
  }
}

// NaN source coordinates come out at the clamp area's top-left corner.
void ExpectNaNPinsLow(wz_warp_transform& t) {
  const dng_int_rect clamp(-7, -9, 410, 620);
  wz_host host;
  t.Initialize(host, clamp, clamp, kFrame, kFrame, kFrame, kFrame, false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float v[4] = {nan, 10.0f, nan, 200.0f}, h[4] = {nan, nan, 10.0f, 300.0f};
  t.MapBuffer(v, h, 1, 4, 0, -1);
  EXPECT_EQ(v[0], -7.0f);
  EXPECT_EQ(h[0], -9.0f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(std::isnan(v[i]) || std::isnan(h[i]));
    EXPECT_GE(v[i], -7.0f);
    EXPECT_GE(h[i], -9.0f);
  }
}

}  // namespace

TEST(PerspectiveTransform, SettingsDecideWhetherTheBorderMayShow) {
  struct Case {
    UserSettings s;
    bool uncovers;
  };
  const Case cases[] = {
      {{0, 0, 0, 110}, false}, {{0, 0, 0, 90}, true},    {{0, 0, 25, 100}, true},
      {{10, 0, 0, 100}, true}, {{0, -10, 0, 120}, true},
  };
  Fixture f;
  for (const Case& c : cases) {
    const wz_perspective_transform t(f.negative, Params(c.s), kAspect);
    EXPECT_EQ(t.MayUncoverBorder(), c.uncovers) << c.s.vertical << " " << c.s.rotate << " " << c.s.scale;
    EXPECT_FALSE(t.IsPlaneDependent());
  }
  // A scale of 0 collapses the picture: no inverse exists.
  EXPECT_EQ(DngErrorOf([&] {
              wz_perspective_transform(f.negative, Params({0, 0, 0, 0}), kAspect);
            }),
            dng_error_matrix_math);
}

TEST(PerspectiveTransform, ForwardUndoesBackwardWhereTheWeightIsUnpinned) {
  const UserSettings cases[] = {{40, 0, 0, 100}, {-60, 35, 50, 90}, {100, -100, -100, 150}, {0, 0, 73, 50}};
  Fixture f;
  for (const UserSettings& s : cases) {
    const wz_perspective_transform t(f.negative, Params(s), kAspect);
    const dng_matrix_3by3 inverse(dng_matrix_invert(t.Forward()));
    uint32 checked = 0;
    for (real64 v = -0.5; v <= 1.5; v += 0.0625)
      for (real64 h = -0.5; h <= 1.5; h += 0.0625) {
        const real64 w = inverse[2][0] * h + inverse[2][1] * v + inverse[2][2];
        if (w < 0.2 || w > 5.0) continue;
        const dng_point_real64 back = t.SrcToDst(t.DstToSrc({v, h}));
        ASSERT_NEAR(back.v, v, 1e-6) << s.vertical << " " << s.horizontal;
        ASSERT_NEAR(back.h, h, 1e-6) << s.vertical << " " << s.horizontal;
        ++checked;
      }
    EXPECT_GT(checked, 400u);
  }
}

TEST(PerspectiveTransform, FarPointsStayFinite) {
  Fixture f;
  const wz_perspective_transform t(f.negative, Params({100, 0, 0, 100}), kAspect);
  // Along the keystone's axis the weight leaves [0.2, 5] on one side: the
  // forward mapping turns affine there instead of dividing by it.
  const dng_matrix& m = t.Forward();
  bool beyond = false;
  for (real64 v = -40.0; v <= 40.0; v += 0.5) {
    const real64 w = m[2][0] * 0.5 + m[2][1] * v + m[2][2];
    beyond = beyond || w > 5.0 || w < 0.2;
    const dng_point_real64 d = t.SrcToDst({v, 0.5});
    ASSERT_TRUE(std::isfinite(d.v) && std::isfinite(d.h)) << v;
    const dng_point_real64 s = t.DstToSrc({v, 0.5});
    ASSERT_TRUE(std::isfinite(s.v) && std::isfinite(s.h)) << v;
  }
  EXPECT_TRUE(beyond);
}

TEST(PerspectiveTransform, MirroredPicturesTurnTheOtherWay) {
  Fixture plain, mirrored(0, dng_orientation::kMirror), unknown(0, dng_orientation::kUnknown);
  const wz_perspective_transform left(plain.negative, Params({0, 0, 60, 100}), kAspect);
  const wz_perspective_transform right(plain.negative, Params({0, 0, -60, 100}), kAspect);
  const dng_point_real64 p(0.2, 0.9);
  for (const Fixture* f : {&mirrored, &unknown}) {
    const wz_perspective_transform t(f->negative, Params({0, 0, 60, 100}), kAspect);
    EXPECT_NEAR(t.SrcToDst(p).v, right.SrcToDst(p).v, 1e-12);
    EXPECT_NEAR(t.SrcToDst(p).h, right.SrcToDst(p).h, 1e-12);
    EXPECT_GT(std::fabs(t.SrcToDst(p).v - left.SrcToDst(p).v), 1e-3);
  }
}

TEST(PerspectiveTransform, FocalLengthIsPinnedAndWeakensLongLensKeystone) {
  struct Case {
    uint32 exif;
    real64 used;
  };
  for (const Case c : {Case{0, 35.0}, Case{5, 10.0}, Case{85, 85.0}, Case{2000, 1000.0}}) {
    EXPECT_DOUBLE_EQ(PerspectiveFocalLength(Fixture(c.exif).negative, wz_params()), c.used) << c.exif;
  }
  // Beyond 50 mm the strength falls as 50 / f; a 1000 mm lens and a 5000 mm
  // figure give one transform.
  Fixture at1000(1000), at5000(5000), at24(24);
  const UserSettings s{50, 0, 0, 100};
  const wz_perspective_transform a(at1000.negative, Params(s), kAspect), b(at5000.negative, Params(s), kAspect),
      c(at24.negative, Params(s), kAspect);
  const dng_point_real64 p(0.1, 0.1);
  EXPECT_EQ(a.SrcToDst(p).h, b.SrcToDst(p).h);
  EXPECT_GT(std::fabs(c.SrcToDst(p).h - p.h), std::fabs(a.SrcToDst(p).h - p.h));
}

TEST(PerspectiveTransform, PixelBufferFollowsTheNormalisedMapping) {
  Fixture f;
  for (const UserSettings& s : {UserSettings{40, -30, 45, 95}, UserSettings{-80, 0, 0, 130}}) {
    wz_perspective_transform t(f.negative, Params(s), kAspect);
    ExpectBufferFollowsPoints(t);
    ExpectNaNPinsLow(t);
  }
}

TEST(PerspectiveTransform, FootprintMeasuresTheLargestStep) {
  Fixture f;
  // A plain reduction to 80 %: one destination pixel steps 1.25 source
  // pixels everywhere and no axis leans into the other.
  wz_perspective_transform reduce(f.negative, Params({0, 0, 0, 80}), kAspect);
  reduce.Initialize(f.host, kFrame, kFrame, kFrame, kFrame, kFrame, kFrame, true);
  EXPECT_NEAR(reduce.MaxScale(), 1.25, 1e-6);
  real64 hv = 1.0, vh = 1.0;
  reduce.CrossScale(hv, vh);
  EXPECT_NEAR(hv, 0.0, 1e-6);
  EXPECT_NEAR(vh, 0.0, 1e-6);
  // A rotation leans each axis by the sine of its angle.
  wz_perspective_transform turn(f.negative, Params({0, 0, 100, 100}), kAspect);
  turn.Initialize(f.host, kFrame, kFrame, kFrame, kFrame, kFrame, kFrame, true);
  turn.CrossScale(hv, vh);
  EXPECT_NEAR(hv, std::sin(10.0 * M_PI / 180.0), 1e-3);
  EXPECT_NEAR(vh, std::sin(10.0 * M_PI / 180.0), 1e-3);
  EXPECT_GE(turn.MaxScale(), std::cos(10.0 * M_PI / 180.0) - 1e-3);
}

TEST(PerspectiveTransform, IdentityAndFingerprintFollowTheSettings) {
  Fixture f;
  const wz_perspective_transform a(f.negative, Params({10, 20, 30, 90}), kAspect);
  const wz_perspective_transform b(f.negative, Params({10, 20, 31, 90}), kAspect);
  EXPECT_TRUE(a.IsEqual(*a.Clone()));
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_EQ(a.Fingerprint(), a.Clone()->Fingerprint());
  EXPECT_NE(a.Fingerprint(), b.Fingerprint());
  const wz_manual_distortion_transform d(f.negative, Params({0, 0, 0, 100, 10}), kAspect, nullptr);
  EXPECT_FALSE(a.IsEqual(d));
  EXPECT_FALSE(d.IsEqual(a));
}

TEST(ManualDistortionTransform, AmountSetsStrengthAndScale) {
  struct Case {
    int32 amount;
    real64 k, maxScale;
    bool uncovers;
  };
  Fixture f;
  for (const Case c : {Case{100, -0.4, 1.4, true}, Case{-100, 0.5, 2.0, false}, Case{50, -0.2, 1.2, true},
                       Case{-20, 0.1, 1.2, false}}) {
    const wz_manual_distortion_transform t(f.negative, Params({0, 0, 0, 100, c.amount}), kAspect, nullptr);
    EXPECT_NEAR(t.K(), c.k, 1e-12) << c.amount;
    EXPECT_NEAR(t.MaxScale(), c.maxScale, 1e-12) << c.amount;
    EXPECT_EQ(t.MayUncoverBorder(), c.uncovers) << c.amount;
    real64 hv = 0.0, vh = 0.0;
    t.CrossScale(hv, vh);
    EXPECT_NEAR(hv, 2.0 * std::fabs(c.k), 1e-12);
    EXPECT_NEAR(vh, 2.0 * std::fabs(c.k), 1e-12);
  }
}

TEST(ManualDistortionTransform, MapsInsideTheCornerCircleAndInvertsThere) {
  Fixture f;
  for (const int32 amount : {100, -100, 37}) {
    wz_manual_distortion_transform t(f.negative, Params({0, 0, 0, 100, amount}), kAspect, nullptr);
    const dng_point_real64 centre(0.5, 0.5);
    EXPECT_EQ(t.SrcToDst(centre).v, 0.5);
    EXPECT_EQ(t.DstToSrc(centre).h, 0.5);
    // Beyond the corners nothing moves, either way.
    for (const dng_point_real64 out : {dng_point_real64(-0.1, -0.1), dng_point_real64(1.6, 0.5)}) {
      EXPECT_EQ(t.SrcToDst(out).v, out.v);
      EXPECT_EQ(t.DstToSrc(out).h, out.h);
    }
    for (real64 v = 0.02; v < 1.0; v += 0.06)
      for (real64 h = 0.03; h < 1.0; h += 0.07) {
        const dng_point_real64 back = t.SrcToDst(t.DstToSrc({v, h}));
        ASSERT_NEAR(back.v, v, 1e-6) << amount;
        ASSERT_NEAR(back.h, h, 1e-6) << amount;
      }
    ExpectBufferFollowsPoints(t);
    ExpectNaNPinsLow(t);
  }
  // A positive amount samples further out, drawing the picture towards the
  // centre; a negative one samples further in.
  const wz_manual_distortion_transform in(f.negative, Params({0, 0, 0, 100, 100}), kAspect, nullptr);
  const wz_manual_distortion_transform out(f.negative, Params({0, 0, 0, 100, -100}), kAspect, nullptr);
  EXPECT_GT(in.DstToSrc({0.5, 0.9}).h, 0.9);
  EXPECT_LT(out.DstToSrc({0.5, 0.9}).h, 0.9);
}

TEST(ManualDistortionTransform, FitsTheRadiusToWhatEarlierCorrectionsLeave) {
  Fixture f;
  const wz_params p = Params({0, 0, 0, 100, -100});
  const wz_manual_distortion_transform alone(f.negative, p, kAspect, nullptr);
  // Corners pulled halfway in: the radius doubles so they sit on it again.
  const raw_stages_test::ScaleWarp shrink(0.5, 0.25, 0.0, kAspect);
  const wz_manual_distortion_transform fitted(f.negative, p, kAspect, &shrink);
  const dng_point_real64 q(0.5, 0.5 + 0.2);
  EXPECT_NEAR(fitted.DstToSrc({0.5, 0.5 + 0.1}).h - 0.5, (alone.DstToSrc(q).h - 0.5) / 2.0, 1e-12);
  // A preceding correction that collapses the picture keeps the radius finite.
  const raw_stages_test::ScaleWarp collapse(0.0, 0.5, 0.0, kAspect);
  const wz_manual_distortion_transform held(f.negative, p, kAspect, &collapse);
  EXPECT_TRUE(std::isfinite(held.DstToSrc({0.3, 0.3}).v));
}

TEST(UserWarpTransform, NeutralSettingsGiveNoTransform) {
  Fixture f;
  EXPECT_EQ(MakeUserWarpTransform(f.negative, wz_params(), kAspect), nullptr);
  EXPECT_EQ(MakeUserWarpTransform(f.negative, Params({}), kAspect), nullptr);
  // With an earlier correction, neutral settings hand it back untouched.
  auto earlier = std::make_unique<raw_stages_test::ScaleWarp>(0.9, 0.05);
  const wz_warp_transform* raw = earlier.get();
  EXPECT_EQ(MakeUserWarpTransform(f.negative, Params({}), kAspect, std::move(earlier)).get(), raw);

  // Both corrections chain, the distortion first.
  const wz_params p = Params({20, 0, 30, 100, 40});
  const auto chain = MakeUserWarpTransform(f.negative, p, kAspect);
  ASSERT_NE(chain, nullptr);
  const wz_manual_distortion_transform d(f.negative, p, kAspect, nullptr);
  const wz_perspective_transform s(f.negative, p, kAspect);
  const dng_point_real64 x(0.3, 0.6), y = s.SrcToDst(d.SrcToDst(x));
  EXPECT_NEAR(chain->SrcToDst(x).v, y.v, 1e-12);
  EXPECT_NEAR(chain->SrcToDst(x).h, y.h, 1e-12);
  for (const UserSettings& one : {UserSettings{0, 0, 0, 100, 5}, UserSettings{0, 0, 0, 99, 0}})
    EXPECT_NE(MakeUserWarpTransform(f.negative, Params(one), kAspect), nullptr);
}
