#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/stages/wz_denoise_level.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace denoise_level_test {

using raw_stages_test::PlanarBuffer;

namespace {

const dng_int_rect kArea(20, 30, 52, 62);
const dng_int_rect kBounds(0, 10, 72, 82);  // the area with 20 around it

// A one-plane sample store over kBounds in either kind, with the 3-plane
// maps and an output plane beside it.
template <typename T>
struct level_planes {
  std::vector<T> src, out, coarser;
  std::vector<int16> maps = std::vector<int16>(size_t(kBounds.Width()) * kBounds.Height() * 3, -7);
  std::vector<real32> mask;
  dng_pixel_buffer srcBuf, outBuf, mapBuf, coarserBuf, maskBuf;
  static constexpr uint32 kType = sizeof(T) == 2 ? ttSShort : ttFloat;

  explicit level_planes(std::vector<T> samples) : src(std::move(samples)), out(src.size(), T(-1)) {
    srcBuf = PlanarBuffer(kBounds, 1, kType, src.data());
    outBuf = PlanarBuffer(kBounds, 1, kType, out.data());
    mapBuf = PlanarBuffer(kBounds, 3, ttSShort, maps.data());
  }
  void SetCoarser(std::vector<T> c) {
    coarser = std::move(c);
    coarserBuf = PlanarBuffer(kBounds, 1, kType, coarser.data());
  }
  void SetMask(real32 amount) {
    mask.assign(src.size(), amount);
    maskBuf = PlanarBuffer(kBounds, 1, ttFloat, mask.data());
  }
  void Run(const wz_denoise_level_params& p) {
    DenoiseLevelFilter(srcBuf, 0, mapBuf, outBuf, 0, kArea, p, coarser.empty() ? nullptr : &coarserBuf, 0,
                       mask.empty() ? nullptr : &maskBuf);
  }
  T& At(std::vector<T>& v, int32 row, int32 col) {
    return v[size_t(row - kBounds.t) * kBounds.Width() + size_t(col - kBounds.l)];
  }
};

// 16-bit offset-form samples: a mid-grey field with Gaussian noise of
// sigma, and (when step is not 0) a vertical edge of that height at column 46.
std::vector<int16> Field16(real64 sigma, int32 step, uint32 seed = 3) {
  std::mt19937 rng(seed);
  std::normal_distribution<real64> noise(0.0, sigma);
  std::vector<int16> v(size_t(kBounds.Width()) * kBounds.Height());
  for (uint32 r = 0; r < kBounds.Height(); ++r)
    for (uint32 c = 0; c < kBounds.Width(); ++c)
      v[r * kBounds.Width() + c] = int16(std::lround((int32(c) + kBounds.l >= 46 ? step : 0) - 4000 + noise(rng)));
  return v;
}

std::vector<real32> ToFloat(const std::vector<int16>& v) {
  std::vector<real32> f(v.size());
  for (size_t i = 0; i < v.size(); ++i) f[i] = real32((v[i] + 32768) / 65535.0);
  return f;
}

wz_denoise_level_params Params(bool simple, real32 window, real32 m = 1.0f) {
  wz_denoise_level_params p;
  p.edgeHigh = 2000.25f;
  p.edgeLow = 900.25f;
  p.directionalRange = -2e-6f;
  p.windowRange = window;
  p.smoothFactor = m;
  p.simpleEdges = simple;
  return p;
}

real64 FlatSpread(level_planes<int16>& l, std::vector<int16>& v) {
  real64 sum = 0, sum2 = 0;
  uint32 n = 0;
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < 40; ++c) {
      const real64 x = l.At(v, r, c);
      sum += x, sum2 += x * x, ++n;
    }
  return std::sqrt(sum2 / n - (sum / n) * (sum / n));
}

}  // namespace

TEST(DenoiseLevel, SmoothFactorOutOfRangeIsAProgramError) {
  level_planes<int16> l(Field16(50, 0));
  for (real32 m : {-0.01f, 1.01f, std::numeric_limits<real32>::quiet_NaN()}) {
    try {
      l.Run(Params(false, 0.0f, m));
      ADD_FAILURE() << m;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
  // A factor of 0 copies the plane and never reads the maps.
  l.Run(Params(false, 0.0f, 0.0f));
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < kArea.r; ++c) ASSERT_EQ(l.At(l.out, r, c), l.At(l.src, r, c));
  EXPECT_EQ(l.maps.front(), -7);
}

// Noise below the low threshold leaves every pixel unclassified: there is
// no direction to smooth along, so the directional pass keeps the sample,
// the coarsest level gives the 9 x 9 range-weighted mean and a finer level
// the coarser value.
TEST(DenoiseLevel, FlatPlaneTakesTheWindowMeanOrTheCoarserLevel) {
  for (bool simple : {false, true}) {
    level_planes<int16> plain(Field16(60, 0));
    plain.Run(Params(simple, 0.0f));
    level_planes<int16> coarsest(Field16(60, 0));
    const real32 cw = -1e-5f;
    coarsest.Run(Params(simple, cw));
    level_planes<int16> finer(Field16(60, 0));
    finer.SetCoarser(Field16(9, 0, 11));
    finer.Run(Params(simple, 0.0f));
    for (int32 r = kArea.t; r < kArea.b; ++r)
      for (int32 c = kArea.l; c < kArea.r; ++c) {
        ASSERT_EQ(plain.At(plain.out, r, c), plain.At(plain.src, r, c)) << simple;
        ASSERT_EQ(finer.At(finer.out, r, c), finer.At(finer.coarser, r, c)) << simple;
        const real64 centre = coarsest.At(coarsest.src, r, c);
        real64 sum = 0, weights = 0;
        for (int32 dy = -4; dy <= 4; ++dy)
          for (int32 dx = -4; dx <= 4; ++dx) {
            const real64 s = coarsest.At(coarsest.src, r + dy, c + dx);
            const real64 w = std::clamp(std::pow(1 + 0.2 * cw * (s - centre) * (s - centre), 3.0), 0.0, 1.0);
            sum += w * s, weights += w;
          }
        ASSERT_NEAR(coarsest.At(coarsest.out, r, c), sum / weights, 0.51) << simple << " " << r << "," << c;
      }
  }
}

// On a noisy step the flat sides lose most of their noise while the step
// keeps its height, in both variants; the float path with the same
// coefficients in 16-bit units gives the 16-bit result.
TEST(DenoiseLevel, KeepsEdgesAndAgreesAcrossKinds) {
  for (bool simple : {false, true})
    for (real32 window : {-1e-6f, 0.0f}) {
      level_planes<int16> i16(Field16(120, 12000));
      if (window == 0.0f) i16.SetCoarser(Field16(20, 12000, 5));
      i16.Run(Params(simple, window));
      if (window != 0.0f) {
        EXPECT_LT(FlatSpread(i16, i16.out), 0.5 * FlatSpread(i16, i16.src)) << simple;
        for (int32 r = kArea.t; r < kArea.b; ++r)
          EXPECT_GT(i16.At(i16.out, r, 47) - i16.At(i16.out, r, 44), 11000) << simple << " row " << r;
      }

      level_planes<real32> f32(ToFloat(i16.src));
      if (window == 0.0f) f32.SetCoarser(ToFloat(i16.coarser));
      f32.Run(Params(simple, window));
      // The 16-bit direction search truncates each difference before
      // summing, so near-ties may pick another line; every pixel that kept
      // its line matches.
      const size_t planeSize = i16.maps.size() / 3;
      uint32 otherLine = 0;
      for (int32 r = kArea.t; r < kArea.b; ++r)
        for (int32 c = kArea.l; c < kArea.r; ++c) {
          const size_t i = size_t(r - kBounds.t) * kBounds.Width() + size_t(c - kBounds.l);
          ASSERT_EQ(i16.maps[i], f32.maps[i]) << "scale at " << r << "," << c;
          if (i16.maps[planeSize + i] != f32.maps[planeSize + i]) {
            ++otherLine;
            continue;
          }
          EXPECT_NEAR(f32.At(f32.out, r, c) * 65535.0 - 32768, i16.At(i16.out, r, c), 2.0)
              << simple << " " << window << " at " << r << "," << c;
        }
      EXPECT_LE(otherLine, kArea.Width() * kArea.Height() / 40) << simple;
    }
}

// A local amount of -1 stop leaves the plane unfiltered and +1 filters it
// fully, whatever the factor; in 16-bit data larger amounts push the factor
// beyond 1.
TEST(DenoiseLevel, LocalMaskSetsTheFactor) {
  level_planes<int16> full16(Field16(120, 12000));
  full16.Run(Params(false, -1e-6f));
  level_planes<real32> full32(ToFloat(full16.src));
  full32.Run(Params(false, -1e-6f));
  for (real32 m : {0.0f, 0.3f, 1.0f})
    for (real32 amount : {-1.0f, 1.0f}) {
      level_planes<int16> l16(full16.src);
      l16.SetMask(amount);
      l16.Run(Params(false, -1e-6f, m));
      level_planes<real32> l32(full32.src);
      l32.SetMask(amount);
      l32.Run(Params(false, -1e-6f, m));
      for (int32 r = kArea.t; r < kArea.b; ++r)
        for (int32 c = kArea.l; c < kArea.r; ++c) {
          ASSERT_EQ(l16.At(l16.out, r, c), l16.At(amount < 0 ? l16.src : full16.out, r, c)) << m << " " << amount;
          ASSERT_NEAR(l32.At(l32.out, r, c), l32.At(amount < 0 ? l32.src : full32.out, r, c), 1e-6f);
        }
    }
  level_planes<int16> beyond(full16.src);
  beyond.SetMask(3.0f);
  beyond.Run(Params(false, -1e-6f, 0.5f));
  uint32 further = 0, moved = 0;
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < kArea.r; ++c) {
      const int32 s = full16.At(full16.src, r, c), f = full16.At(full16.out, r, c), b = beyond.At(beyond.out, r, c);
      if (std::abs(f - s) < 8) continue;
      ++moved;
      if ((b - s) * (f - s) > 0 && std::abs(b - s) > std::abs(f - s)) ++further;
    }
  EXPECT_GT(moved, 100u);
  EXPECT_EQ(further, moved);
}

}  // namespace denoise_level_test
