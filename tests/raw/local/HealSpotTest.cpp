// Healing and cloning one spot on small images: what a spot may and may not
// change, the opacity, overlapping sources, the image-edge handling of the
// sweeps, and a texture carried onto a smooth gradient.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <memory>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_heal_spot.h"
#include "raw/local/wz_heal_stages.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/support/ThreadedDngHost.h"

namespace heal_spot_test {

namespace {

using Fill = std::function<double(int32 r, int32 c, uint32 p)>;

std::unique_ptr<dng_image> MakeImage(dng_host& host, const dng_int_rect& bounds, uint32 planes, uint32 type,
                                     const Fill& fill) {
  std::unique_ptr<dng_image> image = HostMakeImage(host, bounds, planes, type);
  dng_pixel_buffer b;
  const auto block = MakeBufferForImage(b, host, *image, bounds);
  for (uint32 p = 0; p < planes; ++p) {
    for (int32 r = bounds.t; r < bounds.b; ++r) {
      for (int32 c = bounds.l; c < bounds.r; ++c) {
        const double v = fill(r, c, p);
        if (type == ttFloat)
          *b.DirtyPixel_T<real32>(r, c, p) = real32(v);
        else if (type == ttByte)
          *b.DirtyPixel_T<uint8>(r, c, p) = uint8(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        else
          *b.DirtyPixel_T<uint16>(r, c, p) = uint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
      }
    }
  }
  image->Put(b);
  return image;
}

double At(const dng_image& image, int32 r, int32 c, uint32 p) {
  dng_pixel_buffer b;
  const auto block = MakeBufferForImage(b, *std::make_unique<kestrin_test::ThreadedDngHost>(1), image,
                                        dng_int_rect(r, c, r + 1, c + 1));
  image.Get(b);
  return image.PixelType() == ttFloat ? double(*b.ConstPixel_T<real32>(r, c, p))
                                      : double(*b.ConstPixel_T<uint16>(r, c, p)) / 65535.0;
}

const dng_int_rect kBounds(0, 0, 64, 80);

double Texture(int32 r, int32 c, uint32 p) {
  return 0.3 + 0.2 * std::sin(0.9 * r + 0.4 * p) * std::cos(0.7 * c) + 0.004 * c;
}

// Every sample of the two images agrees, or differs only where allowed.
template <typename Allowed>
int CountChanged(const dng_image& a, const dng_image& b, Allowed allowed) {
  int changed = 0;
  for (uint32 p = 0; p < a.Planes(); ++p)
    for (int32 r = kBounds.t; r < kBounds.b; ++r)
      for (int32 c = kBounds.l; c < kBounds.r; ++c)
        if (At(a, r, c, p) != At(b, r, c, p)) changed += allowed(r, c) ? 0 : 1000000, ++changed;
  return changed;
}

TEST(HealSpot, OpacityAndBoundsOfBothKinds) {
  kestrin_test::ThreadedDngHost host(4);
  const wz_ellipse spot(30.0, 20.0, 7.0, 7.0, 0.0);
  const dng_int_point offset(2, 36);
  const auto inShape = [&](int32 r, int32 c) {
    const double dv = r + 0.5 - 30.0, dh = c + 0.5 - 20.0;
    return dv * dv + dh * dh < 49.0;
  };
  for (bool heal : {false, true}) {
    SCOPED_TRACE(heal ? "heal" : "clone");
    auto run = [&](dng_image& image, const wz_shape& shape, const dng_int_point& o, double opacity,
                   const dng_int_rect& sourceBounds) {
      if (heal)
        HealSpot(host, image, image, sourceBounds, kBounds, shape, o, opacity);
      else
        CloneSpot(host, image, image, sourceBounds, shape, o, opacity);
    };
    const auto original = MakeImage(host, kBounds, 3, ttShort, Texture);
    auto full = original->Clone(), half = original->Clone(), none = original->Clone();
    run(*full, spot, offset, 1.0, kBounds);
    run(*half, spot, offset, 0.5, kBounds);
    run(*none, spot, offset, 0.0, kBounds);
    EXPECT_EQ(CountChanged(*none, *original, [](int32, int32) { return false; }), 0);
    // Only the shape's pixels change; half opacity gives the mean.
    EXPECT_GT(CountChanged(*full, *original, inShape), 0);
    EXPECT_LT(CountChanged(*full, *original, inShape), 1000000);
    double worst = 0.0;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 23; r < 37; ++r)
        for (int32 c = 13; c < 27; ++c) {
          const double mean = 0.5 * (At(*full, r, c, p) + At(*original, r, c, p));
          worst = std::max(worst, std::fabs(At(*half, r, c, p) - mean));
        }
    EXPECT_LE(worst, 1.0 / 65535.0 + 1e-9);
    // A full clone at the centre is the source.
    if (!heal) {
      EXPECT_EQ(At(*full, 30, 20, 1), At(*original, 32, 56, 1));
    }
    // Outside the destination, or a source outside the source bounds.
    auto outside = original->Clone();
    run(*outside, wz_ellipse(30.0, -20.0, 7.0, 7.0, 0.0), offset, 1.0, kBounds);
    run(*outside, spot, offset, 1.0, dng_int_rect(0, 70, 64, 80));
    run(*outside, spot, dng_int_point(0, 200), 1.0, kBounds);
    EXPECT_EQ(CountChanged(*outside, *original, [](int32, int32) { return false; }), 0);
  }
}

// A clone whose source overlaps its destination in one image reads the
// samples as they were, the same as a clone from a separate copy.
TEST(HealSpot, AnOverlappingCloneReadsTheOldSamples) {
  kestrin_test::ThreadedDngHost host(4);
  const wz_ellipse spot(30.0, 30.0, 9.0, 9.0, 0.0);
  const auto same = MakeImage(host, kBounds, 3, ttShort, Texture);
  const auto separate = same->Clone();
  const auto source = same->Clone();
  CloneSpot(host, *same, *same, kBounds, spot, dng_int_point(3, 4), 1.0);
  CloneSpot(host, *source, *separate, kBounds, spot, dng_int_point(3, 4), 1.0);
  EXPECT_EQ(CountChanged(*same, *separate, [](int32, int32) { return false; }), 0);
}

// The membrane fill reproduces a linear ramp, so a uniform source leaves a
// ramp as it was; a textured source's detail is carried onto the ramp as
// Q V / P.
TEST(HealSpot, ATexturedSourceHealedOntoAGradientKeepsTheGradient) {
  kestrin_test::ThreadedDngHost host(4);
  const auto ramp = [](int32 r, int32 c, uint32 p) { return 0.2 + 0.004 * r + 0.003 * c + 0.05 * p; };
  const auto base = [](int32 r, int32 c) { return 0.5 + 0.002 * r - 0.001 * c; };
  const auto detail = [](int32 r, int32 c) { return 1.0 + 0.15 * std::sin(0.8 * r) * std::sin(0.6 * c); };
  const dng_int_point offset(0, 40);
  const wz_ellipse spot(32.0, 20.0, 12.0, 12.0, 0.0);
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "uniform");
    const auto image = MakeImage(host, kBounds, 3, ttFloat, [&](int32 r, int32 c, uint32 p) {
      if (c < 40) return ramp(r, c, p);
      return textured ? base(r, c) * detail(r, c) : 0.6;
    });
    HealSpot(host, *image, *image, kBounds, kBounds, spot, offset, 1.0);
    double worst = 0.0, sum = 0.0, checker = 0.0;
    int count = 0;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 20; r < 44; ++r)
        for (int32 c = 8; c < 32; ++c) {
          const double dv = r + 0.5 - 32.0, dh = c + 0.5 - 20.0;
          if (dv * dv + dh * dh >= 100.0) continue;
          // The source's membrane fill is its smooth base, so the result is
          // the ramp times the source's detail at the shifted position.
          const double want = ramp(r, c, p) * (textured ? detail(r, c + offset.h) : 1.0);
          const double err = At(*image, r, c, p) - want;
          worst = std::max(worst, std::fabs(err));
          sum += std::fabs(err);
          checker += ((r + c) % 2 ? -err : err);
          ++count;
        }
    EXPECT_LT(worst, textured ? 0.03 : 0.004);
    EXPECT_LT(sum / count, textured ? 0.006 : 0.0003);
    // The diagonal sweep's two sub-lattices are tied together by the
    // biharmonic sweeps: no checkerboard in the error.
    EXPECT_LT(std::fabs(checker) / count, 0.001);
    RecordProperty(textured ? "textured_mean_error" : "uniform_mean_error", std::to_string(sum / count));
  }
}

TEST(HealSpot, CoarseLevelsRelaxMostAndFineOnesAreSmoothed) {
  struct Case {
    uint32 level, harmonic, smoothing, biharmonic;
  };
  const Case cases[] = {{0, 1, 2, 6}, {1, 2, 2, 6}, {2, 3, 0, 6}, {3, 4, 0, 6}, {4, 5, 0, 0}, {5, 6, 0, 0}};
  for (const Case& c : cases) {
    const wz_heal_schedule s = HealScheduleForLevel(c.level);
    EXPECT_EQ(s.fHarmonicPasses, c.harmonic) << c.level;
    EXPECT_EQ(s.fSmoothingSweeps, c.smoothing) << c.level;
    EXPECT_EQ(s.fBiharmonicPasses, c.biharmonic) << c.level;
  }
}

// A one-pixel-high spot area makes a single level; the heal still fills it.
TEST(HealSpot, AOnePixelHighSpotHealsOnOneLevel) {
  kestrin_test::ThreadedDngHost host(1);
  const auto image =
      MakeImage(host, kBounds, 1, ttFloat, [](int32 r, int32 c, uint32) { return 0.1 + 0.01 * r + 0.002 * c; });
  const auto before = image->Clone();
  const wz_ellipse line(20.5, 30.0, 0.45, 6.0, 0.0);
  EXPECT_EQ(line.IntBounds().Height(), 1u);
  HealSpot(host, *image, *image, kBounds, kBounds, line, dng_int_point(10, 0), 1.0);
  for (int32 c = 24; c < 36; ++c) EXPECT_NEAR(At(*image, 20, c, 0), At(*before, 20, c, 0), 1e-3) << c;
  EXPECT_EQ(CountChanged(*image, *before, [](int32 r, int32 c) { return r == 20 && c >= 24 && c < 36; }) < 1000000,
            true);
}

// With the top flag, the rows above the working rectangle read as copies of
// its first row; without it they keep what the pipe read.
TEST(HealSpot, TheTopEdgeFlagReplicatesTheFirstRow) {
  kestrin_test::ThreadedDngHost host(1);
  const dng_int_rect rect(4, 4, 8, 12);
  const auto image = MakeImage(host, dng_int_rect(0, 0, 12, 16), 1, ttFloat,
                               [](int32 r, int32 c, uint32) { return r < 4 ? 0.9 : 0.1 + 0.01 * c; });
  const auto mask = MakeImage(host, rect, 1, ttByte, [](int32, int32, uint32) { return 0.0; });
  {
    // One masked sample on the rectangle's first row.
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *mask, rect);
    mask->Get(b);
    *b.DirtyPixel_T<uint8>(4, 7) = 255;
    mask->Put(b);
  }
  for (bool flag : {false, true}) {
    const auto out = HostMakeImage(host, image->Bounds(), 1, ttFloat);
    auto buffers = std::make_shared<wz_heal_mask_buffers>();
    wz_heal_edges edges;
    edges.top = flag;
    wz_pipe pipe;
    pipe.AppendStage(new wz_stage_get_image_plane(*image, 0), true);
    pipe.AppendStage(new wz_stage_heal_get_mask(*mask, buffers), true);
    pipe.AppendStage(new wz_stage_harmonic(rect, edges, buffers), true);
    pipe.AppendStage(new wz_stage_put_image_plane(*out, 0), true);
    pipe.PrepareAndRun(host, dng_int_rect(2, 2, 10, 14), wz_buffer_32);
    // Diagonal neighbours of (4, 7): (3, 6), (3, 8), (5, 6), (5, 8).
    const double above = flag ? 0.5 * ((0.1 + 0.06) + (0.1 + 0.08)) : 0.9;
    const double want = 0.5 * above + 0.5 * (0.5 * ((0.1 + 0.06) + (0.1 + 0.08)));
    EXPECT_NEAR(At(*out, 4, 7, 0), want, 1e-6) << flag;
    EXPECT_NEAR(At(*out, 4, 6, 0), 0.16, 1e-6);
  }
}

}  // namespace

}  // namespace heal_spot_test
