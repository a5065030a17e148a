#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raw/stages/wz_blur.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

// One plane (or a few) of samples over an area, for the filters' buffers.
template <typename T>
struct plane_set {
  plane_set(const dng_int_rect& a, uint32 planes, uint32 type)
      : area(a), samples(size_t(a.Width()) * a.Height() * planes) {
    buffer = PlanarBuffer(area, planes, type, samples.data());
  }
  T& at(int32 row, int32 col, uint32 plane = 0) { return *buffer.DirtyPixel_T<T>(row, col, plane); }
  dng_int_rect area;
  std::vector<T> samples;
  dng_pixel_buffer buffer;
};

dng_int_rect Grow(const dng_int_rect& a, int32 n) { return dng_int_rect(a.t - n, a.l - n, a.b + n, a.r + n); }

template <typename T>
void FillRandom(plane_set<T>& p, int seed, double lo, double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(lo, hi);
  for (T& v : p.samples) v = T(value(rng));
}

}  // namespace

// The local minimum and maximum of each window, against a direct search.
TEST(PlaneFilters, MinMaxMatchDirectSearch) {
  const dng_int_rect area(3, 5, 20, 31);
  for (uint32 radius : {0u, 1u, 4u}) {
    const int32 r = int32(radius);
    plane_set<int16> src(Grow(area, r), 1, ttSShort), temp(Grow(area, r), 1, ttSShort), dst(area, 3, ttSShort);
    FillRandom(src, int(radius), -32768, 32767);
    MinMaxPlane16(src.buffer, 0, temp.buffer, 0, dst.buffer, 0, 1, area, radius);
    MaxPlane16(src.buffer, 0, temp.buffer, 0, dst.buffer, 2, area, radius);
    for (int32 row = area.t; row < area.b; ++row)
      for (int32 col = area.l; col < area.r; ++col) {
        int16 lo = 32767, hi = -32768;
        for (int32 i = -r; i <= r; ++i)
          for (int32 j = -r; j <= r; ++j) {
            lo = std::min(lo, src.at(row + i, col + j));
            hi = std::max(hi, src.at(row + i, col + j));
          }
        ASSERT_EQ(dst.at(row, col, 0), lo) << radius;
        ASSERT_EQ(dst.at(row, col, 1), hi) << radius;
        ASSERT_EQ(dst.at(row, col, 2), hi) << radius;
      }
  }
}

// Radius 0 copies; wider windows stay near the exact mean: each pass rounds
// once, and the rounded reciprocal scales the pass by w (2n + 1) / 16384;
// the extremes never wrap.
TEST(PlaneFilters, BoxBlurSixteenBit) {
  const dng_int_rect area(0, 0, 17, 23);
  for (uint32 radius : {0u, 1u, 3u, 10u}) {
    const int32 r = int32(radius);
    const double gain = std::round(16384.0 / (2 * r + 1)) * (2 * r + 1) / 16384.0;
    plane_set<int16> src(Grow(area, r), 1, ttSShort), temp(Grow(area, r), 1, ttSShort), dst(area, 1, ttSShort);
    FillRandom(src, 9, -32768, 32767);
    for (int32 col = src.area.l; col < src.area.r; ++col) src.at(src.area.t, col) = 32767;
    BoxBlurPlane16(src.buffer, 0, temp.buffer, 0, dst.buffer, 0, area, radius);
    for (int32 row = area.t; row < area.b; ++row)
      for (int32 col = area.l; col < area.r; ++col) {
        double sum = 0;
        for (int32 i = -r; i <= r; ++i)
          for (int32 j = -r; j <= r; ++j) sum += src.at(row + i, col + j);
        const double mean = sum / double((2 * r + 1) * (2 * r + 1));
        if (radius == 0) {
          ASSERT_EQ(dst.at(row, col), src.at(row, col));
        } else {
          ASSERT_NEAR(dst.at(row, col), mean * gain * gain, 1.5) << radius;
        }
      }
  }
}

// Three float planes averaged together, against direct sums.
TEST(PlaneFilters, BoxBlurThreeFloatPlanes) {
  const dng_int_rect area(2, 2, 14, 19);
  const uint32 radius = 2;
  plane_set<real32> src(Grow(area, 2), 4, ttFloat), temp(Grow(area, 2), 4, ttFloat), dst(area, 4, ttFloat);
  FillRandom(src, 4, -1.0, 2.0);
  BoxBlur3Planes32(src.buffer, 1, temp.buffer, 1, dst.buffer, 1, area, radius);
  for (uint32 p = 1; p <= 3; ++p)
    for (int32 row = area.t; row < area.b; ++row)
      for (int32 col = area.l; col < area.r; ++col) {
        double sum = 0;
        for (int32 i = -2; i <= 2; ++i)
          for (int32 j = -2; j <= 2; ++j) sum += src.at(row + i, col + j, p);
        ASSERT_NEAR(dst.at(row, col, p), sum / 25.0, 1e-5) << p;
      }
  for (real32 v : std::vector<real32>(dst.samples.begin(), dst.samples.begin() + area.Width() * area.Height()))
    ASSERT_EQ(v, 0.0f);
}

// On a plane a x + b y + c the study gradients are a and b exactly.
TEST(PlaneFilters, StudyGradientsOfARamp) {
  const dng_int_rect area(0, 0, 9, 12);
  plane_set<real32> src(Grow(area, 1), 1, ttFloat), temp(Grow(area, 1), 1, ttFloat), dx(area, 1, ttFloat),
      dy(area, 1, ttFloat);
  for (int32 row = src.area.t; row < src.area.b; ++row)
    for (int32 col = src.area.l; col < src.area.r; ++col) src.at(row, col) = 0.25f * col - 0.75f * row + 3.0f;
  StudyGradientX(src.buffer, 0, temp.buffer, 0, dx.buffer, 0, area);
  StudyGradientY(src.buffer, 0, temp.buffer, 0, dy.buffer, 0, area);
  for (real32 v : dx.samples) ASSERT_EQ(v, 0.25f);
  for (real32 v : dy.samples) ASSERT_EQ(v, -0.75f);
}

TEST(PlaneFilters, FloorAndMinimumOfPlanes) {
  const dng_int_rect area(0, 0, 1, 5);
  plane_set<real32> f(area, 1, ttFloat);
  f.samples = {-1.0f, 0.0f, 0.5f, 2.0f, -0.25f};
  f.buffer.fData = f.samples.data();
  FloorPlane32(f.buffer, 0, f.buffer, 0, area, 0.25f);
  EXPECT_EQ(f.samples, (std::vector<real32>{0.25f, 0.25f, 0.5f, 2.0f, 0.25f}));

  plane_set<int16> a(area, 2, ttSShort);
  a.samples = {-32768, 5, 7, 0, 32767, 4, 5, -7, 0, 32767};
  a.buffer.fData = a.samples.data();
  MinOfPlanes16(a.buffer, 0, a.buffer, 1, a.buffer, 0, area);
  EXPECT_EQ(std::vector<int16>(a.samples.begin(), a.samples.begin() + 5),
            (std::vector<int16>{-32768, 5, -7, 0, 32767}));
  // Unsigned or float samples in a 16-bit filter are refused.
  plane_set<uint16> u(area, 1, ttShort);
  EXPECT_EQ(DngErrorOf([&] { MinOfPlanes16(u.buffer, 0, a.buffer, 0, a.buffer, 0, area); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { FloorPlane32(a.buffer, 0, f.buffer, 0, area, 0.0f); }), dng_error_program);
}
