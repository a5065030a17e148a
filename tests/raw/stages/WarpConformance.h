// Test support: what every geometric correction owes its users through the
// warp interface, checked the same way for each: copies equal to their
// original, stable fingerprints, point maps that undo each other, pixel
// maps that follow the point maps, and colour planes treated as declared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/stages/wz_warp_transform.h"

namespace raw_stages_test {

struct WarpConformanceCase {
  const char* what;
  const wz_warp_transform* warp;
  // Equal in kind but not in parameters, so IsEqual must tell them apart.
  const wz_warp_transform* other;
  // Colour planes the per-plane map is asked for.
  int32 planes = 3;
};

// The destination pixel area every warp is prepared for.
inline const dng_int_rect kConformanceFrame(0, 0, 300, 450);

inline void ExpectWarpConforms(const WarpConformanceCase& c) {
  SCOPED_TRACE(c.what);
  const wz_warp_transform& w = *c.warp;
  const dng_int_rect frame = kConformanceFrame;
  const real64 rows = frame.Height(), cols = frame.Width();

  // Copies: equal, same fingerprint, same aspect; the fingerprint is stable
  // and tells different parameters apart.
  const std::unique_ptr<wz_warp_transform> copy = w.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), &w);
  EXPECT_TRUE(copy->IsEqual(w));
  EXPECT_TRUE(w.IsEqual(*copy));
  EXPECT_TRUE(w.Fingerprint() == w.Fingerprint());
  EXPECT_TRUE(copy->Fingerprint() == w.Fingerprint());
  EXPECT_EQ(copy->Aspect(), w.Aspect());
  EXPECT_EQ(copy->IsPlaneDependent(), w.IsPlaneDependent());
  EXPECT_EQ(copy->MayUncoverBorder(), w.MayUncoverBorder());
  if (c.other) {
    EXPECT_FALSE(w.IsEqual(*c.other));
    EXPECT_FALSE(c.other->IsEqual(w));
    EXPECT_FALSE(w.Fingerprint() == c.other->Fingerprint());
  }

  // Inverse after forward: back where it started, within 1e-6 pixel.
  for (real64 v = 0.05; v < 1.0; v += 0.1) {
    for (real64 h = 0.05; h < 1.0; h += 0.1) {
      const dng_point_real64 back = w.DstToSrc(w.SrcToDst({v, h}));
      EXPECT_NEAR(back.v * rows, v * rows, 1e-6) << v << "," << h;
      EXPECT_NEAR(back.h * cols, h * cols, 1e-6) << v << "," << h;
    }
  }

  // The pixel map follows the point map (integers are pixel centres;
  // normalised 0 and 1 are the frame's outer edges), within float precision.
  wz_host host;
  std::unique_ptr<wz_warp_transform> prepared = w.Clone();
  const dng_int_rect clamp = GrowByHalf(frame);
  prepared->Initialize(host, clamp, clamp, frame, frame, frame, frame, true);
  EXPECT_GT(prepared->MaxScale(), 0.0);
  real64 hPerV = -1.0, vPerH = -1.0;
  prepared->CrossScale(hPerV, vPerH);
  EXPECT_TRUE(std::isfinite(hPerV) && std::isfinite(vPerH));
  EXPECT_GE(prepared->ExtraMargin(), 0.0);
  EXPECT_TRUE(std::isfinite(prepared->ExtraMargin()));

  std::vector<float> v0, h0;
  for (int32 r = 0; r < frame.b; r += 23) {
    for (int32 col = 0; col < frame.r; col += 31) {
      v0.push_back(float(r));
      h0.push_back(float(col));
    }
  }
  const uint32 n = uint32(v0.size());
  const auto mapped = [&](int32 plane, std::vector<float>& v, std::vector<float>& h) {
    v = v0;
    h = h0;
    prepared->MapBuffer(v.data(), h.data(), 1, n, 0, plane);
  };
  std::vector<float> allV, allH;
  mapped(-1, allV, allH);
  for (uint32 i = 0; i < n; ++i) {
    const dng_point_real64 s = w.DstToSrc({(v0[i] + 0.5) / rows, (h0[i] + 0.5) / cols});
    const real64 sv = s.v * rows - 0.5, sh = s.h * cols - 0.5;
    // Pinned results only meet the point map inside the clamp area.
    if (sv <= clamp.t + 1 || sv >= clamp.b - 2 || sh <= clamp.l + 1 || sh >= clamp.r - 2) continue;
    ASSERT_NEAR(allV[i], sv, 0.01) << v0[i] << "," << h0[i];
    ASSERT_NEAR(allH[i], sh, 0.01) << v0[i] << "," << h0[i];
  }

  // Per-plane maps: the same as for all planes unless the warp says it
  // moves planes apart, and then some plane does move.
  bool anyPlaneDiffers = false;
  for (int32 plane = 0; plane < c.planes; ++plane) {
    std::vector<float> pv, ph;
    mapped(plane, pv, ph);
    for (uint32 i = 0; i < n; ++i) {
      EXPECT_TRUE(pv[i] >= clamp.t && pv[i] <= clamp.b && ph[i] >= clamp.l && ph[i] <= clamp.r);
      if (pv[i] != allV[i] || ph[i] != allH[i]) anyPlaneDiffers = true;
    }
  }
  EXPECT_EQ(anyPlaneDiffers, w.IsPlaneDependent());
}

}  // namespace raw_stages_test
