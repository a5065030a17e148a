// The combined geometry transform of a negative's settings: which
// corrections join the chain, in which order, and that neutral settings
// give no transform at all.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_perspective_transform.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/support/ErrorCode.h"

namespace geometry_transform_test {

namespace {

// A negative whose automatic lateral-CA warp is a fixed grid, counted.
class ca_negative : public wz_negative {
 public:
  explicit ca_negative(dng_host& host) : wz_negative(host) {
    auto exif = dng_make_exif(host);
    Metadata().SetExif(std::move(exif));
    SetDefaultCropSize(dng_unsigned_rational(600, 1), dng_unsigned_rational(400, 1));
  }
  int fBuilds = 0;

 protected:
  std::unique_ptr<wz_warp_transform> MakeAutoLateralCAWarp(dng_host&) override {
    ++fBuilds;
    std::vector<real32> h[4], v[4];
    for (uint32 p = 0; p < 3; ++p) h[p] = v[p] = std::vector<real32>(1, p == 1 ? 0.0f : 0.001f);
    return std::make_unique<wz_auto_lateral_ca_warp>(AspectRatio(), 1, 1, 3, std::vector<dng_real_rect>{{0, 0, 1, 1}},
                                                     h, v);
  }
};

// Lens corrections whose profile warp is a small scale, remembering the
// flag it was asked with.
class profile_port : public wz_lens_correction_port {
 public:
  std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key&) override { return nullptr; }
  void AddAutoCAWarp(const wz_auto_ca_key&, const wz_warp_transform&) override {}
  std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host&, wz_negative&, const wz_params&,
                                                     bool geometryOnly) override {
    ++fCalls;
    fGeometryOnly = geometryOnly;
    return std::make_unique<raw_stages_test::ScaleWarp>(0.98, 0.01);
  }
  int fCalls = 0;
  bool fGeometryOnly = false;
};

struct installed_port {
  explicit installed_port(wz_lens_correction_port* port) { wz_install_lens_corrections(port); }
  ~installed_port() { wz_install_lens_corrections(nullptr); }
};

wz_params Settings(std::initializer_list<std::pair<const char*, int32>> values) {
  wz_params p;
  for (const auto& [name, value] : values) p.fAdjust.Set(wz_adjust_param_index_of(name), value);
  return p;
}

}  // namespace

// Renders that feed a calibration keep neutral settings: no transform, and
// nothing is measured.
TEST(GeometryTransform, NeutralSettingsGiveNoTransform) {
  wz_host host;
  ca_negative negative(host);
  for (const bool geometryOnly : {false, true}) {
    EXPECT_EQ(MakeWarpTransform(host, negative, wz_params(), geometryOnly), nullptr);
    EXPECT_EQ(MakeWarpTransform(negative,
                                Settings({{"PerspectiveVertical", 0},
                                          {"PerspectiveHorizontal", 0},
                                          {"PerspectiveRotate", 0},
                                          {"PerspectiveScale", 100},
                                          {"LensManualDistortionAmount", 0},
                                          {"AutoLateralCA", 0},
                                          {"DiduRavaverEnable", 0}}),
                                geometryOnly),
              nullptr);
  }
  EXPECT_EQ(negative.fBuilds, 0);
  // The engine knows no lens profiles: enabling them adds nothing.
  EXPECT_EQ(MakeWarpTransform(host, negative, Settings({{"DiduRavaverEnable", 1}}), false), nullptr);
}

// The automatic lateral-CA warp moves planes apart: only the negative's own
// full render (geometry-only clear) of a negative that is not a preview
// rendition gets it.
TEST(GeometryTransform, LateralCAJoinsOnlyFullRendersOfFullNegatives) {
  wz_host host;
  const wz_params ca = Settings({{"AutoLateralCA", 1}});
  ca_negative negative(host);
  EXPECT_EQ(MakeWarpTransform(host, negative, ca, true), nullptr);
  EXPECT_EQ(negative.fBuilds, 0);
  const std::unique_ptr<wz_warp_transform> full = MakeWarpTransform(host, negative, ca, false);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsPlaneDependent());
  EXPECT_NE(dynamic_cast<const wz_auto_lateral_ca_warp*>(full.get()), nullptr);
  EXPECT_NE(MakeWarpTransform(host, negative, ca, false), nullptr);
  EXPECT_EQ(negative.fBuilds, 1);  // the negative keeps what it measured

  ca_negative preview(host);
  preview.SetIsPreview(true);
  EXPECT_EQ(MakeWarpTransform(host, preview, ca, false), nullptr);
  EXPECT_EQ(preview.fBuilds, 0);
}

// The manual amounts scale red and blue about the centre in full renders of
// three-colour negatives, previews included (nothing is measured); green,
// grey negatives and geometry-only renders are left as they are.
TEST(GeometryTransform, ManualLateralCAScalesRedAndBlueAboutTheCentre) {
  wz_host host;
  ca_negative negative(host);
  negative.SetColorChannels(3);
  const wz_params ca = Settings({{"ChromaticAberrationR", 100}, {"ChromaticAberrationB", -50}});
  EXPECT_EQ(MakeWarpTransform(host, negative, ca, true), nullptr);
  const std::unique_ptr<wz_warp_transform> w = MakeWarpTransform(host, negative, ca, false);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsPlaneDependent());
  EXPECT_TRUE(w->MayUncoverBorder());        // the shrunk blue plane
  const dng_int_rect frame(0, 0, 401, 601);  // pixel centre (200, 300)
  w->Initialize(host, frame, frame, frame, frame, frame, frame, false);
  const struct {
    int32 plane;
    real64 enlargement;
  } planes[] = {{-1, 1.0}, {0, 1.002}, {1, 1.0}, {2, 0.999}};
  for (const auto& c : planes) {
    SCOPED_TRACE(c.plane);
    float v[3] = {20, 380, 100}, h[3] = {30, 570, 450};
    const float v0[3] = {20, 380, 100}, h0[3] = {30, 570, 450};
    w->MapBuffer(v, h, 1, 3, 0, c.plane);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(v[i], 200.0 + (v0[i] - 200.0) / c.enlargement, 1e-3);
      EXPECT_NEAR(h[i], 300.0 + (h0[i] - 300.0) / c.enlargement, 1e-3);
    }
  }

  ca_negative preview(host);
  preview.SetColorChannels(3);
  preview.SetIsPreview(true);
  EXPECT_NE(MakeWarpTransform(host, preview, ca, false), nullptr);
  ca_negative grey(host);
  grey.SetColorChannels(1);
  EXPECT_EQ(MakeWarpTransform(host, grey, ca, false), nullptr);
}

// Lateral CA, the lens profile, then the user's corrections; the profile is
// asked with the caller's flag.
TEST(GeometryTransform, CorrectionsChainInTheirFixedOrder) {
  wz_host host;
  profile_port port;
  const installed_port installed(&port);
  ca_negative negative(host);
  const wz_params all = Settings({{"AutoLateralCA", 1}, {"DiduRavaverEnable", 1}, {"PerspectiveRotate", 12}});
  const std::unique_ptr<wz_warp_transform> chain = MakeWarpTransform(host, negative, all, false);
  ASSERT_NE(chain, nullptr);
  EXPECT_TRUE(chain->IsPlaneDependent());
  EXPECT_EQ(port.fCalls, 1);
  EXPECT_FALSE(port.fGeometryOnly);

  const wz_perspective_transform perspective(negative, all, negative.AspectRatio());
  const raw_stages_test::ScaleWarp profile(0.98, 0.01);
  const dng_point_real64 p(0.3, 0.7);
  const dng_point_real64 expected = perspective.SrcToDst(profile.SrcToDst(p));
  EXPECT_NEAR(chain->SrcToDst(p).v, expected.v, 1e-12);
  EXPECT_NEAR(chain->SrcToDst(p).h, expected.h, 1e-12);

  // Geometry only: the profile (asked so) and the rotation, no lateral CA.
  const std::unique_ptr<wz_warp_transform> geometry = MakeWarpTransform(host, negative, all, true);
  ASSERT_NE(geometry, nullptr);
  EXPECT_FALSE(geometry->IsPlaneDependent());
  EXPECT_TRUE(port.fGeometryOnly);
  EXPECT_NEAR(geometry->SrcToDst(p).v, expected.v, 1e-12);

  // A correction that cannot be built fails the whole chain.
  EXPECT_EQ(DngErrorOf([&] {
              MakeWarpTransform(host, negative, Settings({{"PerspectiveScale", 0}}), false);
            }),
            dng_error_matrix_math);
}

}  // namespace geometry_transform_test
