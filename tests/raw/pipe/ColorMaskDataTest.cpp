#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_color_mask_data.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "tests/support/ErrorCode.h"

namespace {

// The rectangle's centre; level l halves everything l times.
class Halving : public wz_color_mask_geometry {
 public:
  dng_point_real64 Point(const dng_int_rect& r) const override { return {(r.t + r.b) / 2.0, (r.l + r.r) / 2.0}; }
  wz_color_mask_ellipse Ellipse(const dng_int_rect& r, real64 radius, uint32 level) const override {
    const real64 f = std::ldexp(1.0, -int(level));
    const dng_point_real64 p = Point(r);
    return {p.v * f, p.h * f, radius * f, radius * f};
  }
};

class NaNPoint : public Halving {
 public:
  dng_point_real64 Point(const dng_int_rect&) const override { return {std::nan(""), std::nan("")}; }
};

// Plane k at 0.2 + 0.2 k with a checkerboard of +-amplitude.
std::shared_ptr<const dng_image> Level(int32 height, int32 width, uint32 planes, real32 amplitude) {
  auto image = std::make_shared<wz_image>(dng_int_rect(0, 0, height, width), planes, ttFloat, gDefaultDNGAllocator);
  std::vector<real32> v(size_t(height) * width * planes);
  for (uint32 k = 0; k < planes; ++k)
    for (int32 r = 0; r < height; ++r)
      for (int32 c = 0; c < width; ++c)
        v[(size_t(k) * height + r) * width + c] = 0.2f + 0.2f * k + ((r + c) % 2 ? -amplitude : amplitude);
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fPlanes = planes;
  b.fColStep = 1;
  b.fRowStep = width;
  b.fPlaneStep = width * height;
  b.fPixelType = ttFloat;
  b.fPixelSize = 4;
  b.fData = v.data();
  image->Put(b);
  return image;
}

wz_color_mask_data Data(uint32 planes, std::unique_ptr<wz_color_mask_geometry> geometry = std::make_unique<Halving>()) {
  return wz_color_mask_data({Level(400, 480, planes, 0.1f), Level(200, 240, planes, 0.2f)}, std::move(geometry));
}

}  // namespace

TEST(ColorMaskData, DefaultSampleAndKeyOrder) {
  const wz_color_mask_sample d = wz_color_mask_default_sample();
  EXPECT_EQ(d, (wz_color_mask_sample{{0.5f, 0.5f, 0.5f}, {8.0f, 16.0f, 16.0f}}));
  struct Case {
    wz_color_mask_key a, b;
    bool less;
  };
  for (const Case& k : {
           Case{{dng_int_rect(0, 0, 5, 5), 1}, {dng_int_rect(0, 0, 6, 5), 1}, true},
           Case{{dng_int_rect(9, 9, 5, 5), 1}, {dng_int_rect(0, 0, 5, 6), 1}, true},  // second corner first
           Case{{dng_int_rect(1, 0, 5, 5), 1}, {dng_int_rect(0, 9, 5, 5), 1}, false},
           Case{{dng_int_rect(0, 0, 5, 5), 1}, {dng_int_rect(0, 0, 5, 5), 2}, true},
           Case{{dng_int_rect(0, 0, 5, 5), 2}, {dng_int_rect(0, 0, 5, 5), 2}, false},
       })
    EXPECT_EQ(wz_color_mask_key_less(k.a, k.b), k.less);
}

// Means from the 7 x 7 block at the point; spreads from the level whose
// ellipse still covers 4000 square pixels (level 1 holds twice the noise).
TEST(ColorMaskData, MeansAndSpreadsByLevel) {
  struct Case {
    uint32 planes;
    real64 radius;
    real32 spread;
  };
  for (const Case& k : {Case{3, 100, 5.0f}, Case{3, 200, 2.5f}, Case{1, 100, 5.0f}}) {
    wz_color_mask_data data = Data(k.planes);
    const wz_color_mask_sample s = data.GetSample(dng_int_rect(200, 200, 200, 200), k.radius);
    for (uint32 c = 0; c < 3; ++c) {
      if (c < k.planes) {
        EXPECT_NEAR(s.fMean[c], 0.2f + 0.2f * c + 0.1f / 49, 1e-5f) << c;
        EXPECT_NEAR(s.fSpread[c], k.spread, 0.01f) << k.radius << " " << c;
      } else {
        // Channels the levels do not have keep their defaults.
        EXPECT_EQ(s.fMean[c], 0.5f);
        EXPECT_EQ(s.fSpread[c], 16.0f);
      }
    }
  }
}

TEST(ColorMaskData, OutsideTheImageAndCaching) {
  wz_color_mask_data data = Data(3);
  // The ellipse lies wholly outside: measured means (edge filled), default spreads.
  const wz_color_mask_sample s = data.GetSample(dng_int_rect(-500, -500, -500, -500), 50);
  EXPECT_EQ(s.fSpread[0], 8.0f);
  EXPECT_EQ(s.fSpread[2], 16.0f);
  EXPECT_NEAR(s.fMean[1], 0.4f, 0.1f);
  EXPECT_EQ(data.ComputedCount(), 1u);
  // The same request is answered from the cache, from any thread.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { EXPECT_EQ(data.GetSample(dng_int_rect(-500, -500, -500, -500), 50), s); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(data.ComputedCount(), 1u);
  data.GetSample(dng_int_rect(-500, -500, -500, -500), 51);
  EXPECT_EQ(data.ComputedCount(), 2u);
  // A point that is not a number reads the block at the lower bound.
  wz_color_mask_data nan = Data(3, std::make_unique<NaNPoint>());
  const wz_color_mask_sample n = nan.GetSample(dng_int_rect(0, 0, 0, 0), 10);
  EXPECT_TRUE(std::isfinite(n.fMean[0]));
  EXPECT_EQ(n.fSpread[0], 8.0f);
}

TEST(ColorMaskData, RefusesWhatItCannotRead) {
  EXPECT_EQ(DngErrorOf([] { wz_color_mask_data({}, std::make_unique<Halving>()); }), dng_error_program);
  auto grey8 = std::make_shared<wz_image>(dng_int_rect(0, 0, 4, 4), 1, ttByte, gDefaultDNGAllocator);
  EXPECT_EQ(DngErrorOf([&] { wz_color_mask_data({grey8}, std::make_unique<Halving>()); }), dng_error_program);
}

// A grey level image becomes three planes of Lab lightness, brightened first
// by a positive exposure.
TEST(ColorMaskData, LevelColourStages) {
  wz_host host;
  const std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  const std::shared_ptr<const dng_image> grey = Level(20, 30, 1, 0.0f);  // 0.2 everywhere
  for (real64 exposure : {0.0, -1.0, 1.0}) {
    wz_image out(grey->Bounds(), 3, ttFloat, gDefaultDNGAllocator);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *grey);
    wz_color_mask_pipe(pipe, host, *negative, nullptr, dng_matrix(), 1, exposure);
    pipe.AppendStage(new wz_stage_put_image(&out, false), true);
    pipe.PrepareAndRun(host, grey->Bounds(), wz_buffer_32);
    real32 px[3];
    dng_pixel_buffer b;
    b.fArea = dng_int_rect(7, 9, 8, 10);
    b.fPlanes = 3;
    b.fColStep = b.fRowStep = b.fPlaneStep = 1;
    b.fPixelType = ttFloat;
    b.fPixelSize = 4;
    b.fData = px;
    out.Get(b);
    const real64 expected = wz_encode_lab_gamma().Evaluate(exposure > 0 ? 0.4 : 0.2);
    for (real32 v : px) EXPECT_NEAR(v, expected, 1e-3) << exposure;
  }
  wz_pipe pipe;
  EXPECT_EQ(DngErrorOf([&] { wz_color_mask_pipe(pipe, host, *negative, nullptr, dng_matrix(), 3, 0); }),
            dng_error_program);
}
