#include "raw/pipe/wz_resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

constexpr real64 kOneSixth = 0.16666666666666666;
constexpr real64 kPi = 3.14159265358979323846;
constexpr real64 kQuarterPi = 0.785398163397448279;

class tent_kernel : public dng_resample_function {
 public:
  real64 Extent() const override { return 1.0; }
  real64 Evaluate(real64 x) const override { return std::max(0.0, 1.0 - std::fabs(x)); }
};

void CheckSamples(const dng_image& src, const dng_image& dst) {
  if (src.Planes() != dst.Planes()) dng_throw_program_error("resampling between plane counts");
  for (const dng_image* image : {&src, &dst}) {
    if (image->PixelType() != ttShort && image->PixelType() != ttFloat) {
      dng_throw_program_error("resampling needs 16-bit or float samples");
    }
  }
  if (src.Bounds().IsEmpty() || dst.Bounds().IsEmpty()) dng_throw_program_error("resampling an empty image");
}

class pyramid_task : public dng_filter_task {
 public:
  pyramid_task(const dng_image& src, dng_image& dst, int32 rowFactor, int32 colFactor)
      : dng_filter_task(src, dst), fRowFactor(rowFactor), fColFactor(colFactor) {
    fSrcPixelType = ttFloat;
    fDstPixelType = ttFloat;
  }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override {
    const dng_int_rect& s = fSrcImage.Bounds();
    const dng_int_rect& d = fDstImage.Bounds();
    return dng_int_rect(s.t + (dstArea.t - d.t) * fRowFactor, s.l + (dstArea.l - d.l) * fColFactor,
                        s.t + (dstArea.b - d.t) * fRowFactor, s.l + (dstArea.r - d.l) * fColFactor);
  }

  dng_int_point SrcTileSize(const dng_int_point& dstTileSize) override {
    return dng_int_point(dstTileSize.v * fRowFactor, dstTileSize.h * fColFactor);
  }

  void ProcessArea(uint32 /*threadIndex*/, dng_pixel_buffer& src, dng_pixel_buffer& dst) override {
    const dng_int_rect& area = dst.Area();
    const real32 scale = 1.0f / static_cast<real32>(fRowFactor * fColFactor);
    for (uint32 plane = 0; plane < fDstPlanes; ++plane) {
      for (int32 row = area.t; row < area.b; ++row) {
        const int32 srcRow = src.Area().t + (row - area.t) * fRowFactor;
        real32* out = dst.DirtyPixel_T<real32>(row, area.l, plane);
        for (int32 col = area.l; col < area.r; ++col) {
          const int32 srcCol = src.Area().l + (col - area.l) * fColFactor;
          real32 sum = 0.0f;
          for (int32 i = 0; i < fRowFactor; ++i) {
            const real32* in = src.ConstPixel_T<real32>(srcRow + i, srcCol, plane);
            for (int32 j = 0; j < fColFactor; ++j) sum += in[j * src.fColStep];
          }
          out[(col - area.l) * dst.fColStep] = sum * scale;
        }
      }
    }
  }

 private:
  int32 fRowFactor;
  int32 fColFactor;
};

// Maps every sample through a function (or its inverse) on the way from
// one image to another of the same bounds; samples are scaled to 0..1.
class map_task : public dng_filter_task {
 public:
  map_task(const dng_image& src, dng_image& dst, const dng_1d_function& function, bool inverse)
      : dng_filter_task(src, dst), fFunction(function), fInverse(inverse) {
    fSrcPixelType = ttFloat;
    fDstPixelType = ttFloat;
  }

  void ProcessArea(uint32 /*threadIndex*/, dng_pixel_buffer& src, dng_pixel_buffer& dst) override {
    const dng_int_rect& area = dst.Area();
    for (uint32 plane = 0; plane < fDstPlanes; ++plane) {
      for (int32 row = area.t; row < area.b; ++row) {
        const real32* in = src.ConstPixel_T<real32>(row, area.l, plane);
        real32* out = dst.DirtyPixel_T<real32>(row, area.l, plane);
        for (int32 k = 0; k < static_cast<int32>(area.Width()); ++k) {
          const real64 x = in[k * src.fColStep];
          out[k * dst.fColStep] = static_cast<real32>(fInverse ? fFunction.EvaluateInverse(x) : fFunction.Evaluate(x));
        }
      }
    }
  }

 private:
  const dng_1d_function& fFunction;
  bool fInverse;
};

// A vertical pass into a float row block, then a horizontal pass; source
// samples beyond the image repeat its edges.
class resample_task : public dng_filter_task {
 public:
  resample_task(const dng_image& src, dng_image& dst, const dng_resample_function& kernel)
      : dng_filter_task(src, dst),
        fRows(src.Bounds().t, src.Height(), dst.Bounds().t, dst.Height(), kernel),
        fCols(src.Bounds().l, src.Width(), dst.Bounds().l, dst.Width(), kernel) {
    fSrcPixelType = ttFloat;
    fDstPixelType = ttFloat;
  }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override {
    return dng_int_rect(fRows.First(dstArea.t), fCols.First(dstArea.l),
                        fRows.First(dstArea.b - 1) + int32(fRows.Width()),
                        fCols.First(dstArea.r - 1) + int32(fCols.Width()));
  }

  dng_int_point SrcTileSize(const dng_int_point& dstTileSize) override {
    const real64 rowRatio = real64(fSrcImage.Height()) / fDstImage.Height();
    const real64 colRatio = real64(fSrcImage.Width()) / fDstImage.Width();
    return dng_int_point(int32(std::ceil(dstTileSize.v * rowRatio)) + int32(fRows.Width()) + 2,
                         int32(std::ceil(dstTileSize.h * colRatio)) + int32(fCols.Width()) + 2);
  }

  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst) override {
    const dng_int_rect& area = dst.Area();
    const dng_int_rect& in = src.Area();
    const uint32 cols = in.Width();
    std::vector<real32>& temp = fTemp[threadIndex % kMaxMPThreads];
    temp.resize(size_t(cols));
    for (uint32 plane = 0; plane < fDstPlanes; ++plane) {
      for (int32 row = area.t; row < area.b; ++row) {
        const real32* w = fRows.Weights(row);
        const int32 first = fRows.First(row);
        std::fill(temp.begin(), temp.end(), 0.0f);
        for (uint32 j = 0; j < fRows.Width(); ++j) {
          if (w[j] == 0.0f) continue;
          const real32* line = src.ConstPixel_T<real32>(first + int32(j), in.l, plane);
          for (uint32 c = 0; c < cols; ++c) temp[c] += w[j] * line[int64(c) * src.fColStep];
        }
        real32* out = dst.DirtyPixel_T<real32>(row, area.l, plane);
        for (int32 col = area.l; col < area.r; ++col) {
          const real32* v = fCols.Weights(col);
          const real32* t = temp.data() + (fCols.First(col) - in.l);
          real32 sum = 0.0f;
          for (uint32 j = 0; j < fCols.Width(); ++j) sum += v[j] * t[j];
          out[int64(col - area.l) * dst.fColStep] = sum;
        }
      }
    }
  }

 private:
  wz_resample_axis fRows;
  wz_resample_axis fCols;
  std::vector<real32> fTemp[kMaxMPThreads];
};

void Resample(dng_host& host, const dng_image& src, dng_image& dst, const dng_resample_function& kernel) {
  resample_task task(src, dst, kernel);
  host.PerformAreaTask(task, dst.Bounds());
}

std::unique_ptr<dng_image> MakeLike(dng_host& host, const dng_image& image, const dng_int_rect& bounds) {
  return host.MakeImage(bounds, image.Planes(), ttFloat);
}

}  // namespace

wz_resample_axis::wz_resample_axis(int32 srcOrigin, uint32 srcCount, int32 dstOrigin, uint32 dstCount,
                                   const dng_resample_function& kernel)
    : fDstOrigin(dstOrigin) {
  if (srcCount == 0 || dstCount == 0) dng_throw_program_error("resampling an empty axis");
  const real64 ratio = real64(srcCount) / real64(dstCount);
  const real64 squeeze = std::min(1.0 / ratio, 1.0);
  const real64 support = kernel.Extent() / squeeze;
  // Absurd reductions would need more taps than memory.
  if (!(support < 65536.0)) dng_throw_memory_full();
  fWidth = static_cast<uint32>(std::ceil(support)) * 2 + 1;
  std::vector<real64> w(fWidth);
  fFirst.resize(dstCount);
  fWeights.assign(size_t(dstCount) * fWidth, 0.0f);
  for (uint32 k = 0; k < dstCount; ++k) {
    const real64 center = (k + 0.5) * ratio - 0.5;
    const int32 first = static_cast<int32>(std::floor(center - support)) + 1;
    fFirst[k] = srcOrigin + first;
    real64 total = 0.0;
    for (uint32 j = 0; j < fWidth; ++j) {
      w[j] = kernel.Evaluate((first + int32(j) - center) * squeeze);
      total += w[j];
    }
    if (total == 0.0) dng_throw_program_error("resampling kernel without weight");
    for (uint32 j = 0; j < fWidth; ++j) fWeights[size_t(k) * fWidth + j] = static_cast<real32>(w[j] / total);
  }
}

real64 dng_resample_lanczos::Evaluate(real64 x) const {
  const real64 a = std::fabs(x);
  if (a >= 4.0) return 0.0;
  if (a == 0.0) return 1.0;
  const real64 t = kPi * a;
  const real64 u = kQuarterPi * a;
  return (std::sin(t) / t) * (std::sin(u) / u);
}

const dng_resample_function& dng_resample_lanczos::Get() {
  static const dng_resample_lanczos kernel;
  return kernel;
}

real64 dng_resample_bicubic_general::Evaluate(real64 x) const {
  const real64 a = std::fabs(x);
  const real64 b = fB;
  const real64 c = fC;
  if (a >= 2.0) return 0.0;
  if (a > 1.0) {
    return ((-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a + (8 * b + 24 * c)) *
           kOneSixth;
  }
  return ((12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b)) * kOneSixth;
}

real64 dng_resample_gaussian::Evaluate(real64 x) const {
  if (x >= Extent()) return 0.0;
  return std::exp(-2.0 * x * x);
}

std::unique_ptr<dng_resample_bicubic_general> MakeResampleFunction(real64 scale) {
  real64 b = 0.0;
  if (scale > 1.0) b = std::clamp((scale - 2.0) / 6.0, 0.0, 1.0) * 0.5;
  return std::make_unique<dng_resample_bicubic_general>(b, (1.0 - b) * 0.5);
}

wz_area_resample_plan wz_plan_area_resample(const dng_int_point& srcSize, const dng_int_point& dstSize, bool quality,
                                            bool reduce) {
  if (srcSize.v <= 0 || srcSize.h <= 0 || dstSize.v <= 0 || dstSize.h <= 0) {
    dng_throw_program_error("resampling an empty size");
  }
  wz_area_resample_plan plan;
  plan.fReduced = srcSize;
  if (quality && reduce) {
    const auto factor = [](int32 src, int32 dst) {
      return std::clamp(static_cast<int32>(std::lround(src / (dst * 1.8))), 1, 64);
    };
    plan.fRowFactor = factor(srcSize.v, dstSize.v);
    plan.fColFactor = factor(srcSize.h, dstSize.h);
    if (plan.fRowFactor > 1 || plan.fColFactor > 1) {
      plan.fReduced.v = std::max(1, (plan.fRowFactor / 2 + srcSize.v) / plan.fRowFactor);
      plan.fReduced.h = std::max(1, (plan.fColFactor / 2 + srcSize.h) / plan.fColFactor);
      plan.fPyramid = plan.fReduced != srcSize;
    }
    if (!plan.fPyramid) plan.fRowFactor = plan.fColFactor = 1;
  }
  plan.fResample = plan.fReduced != dstSize;
  return plan;
}

void wz_pyramid_reduce(dng_host& host, const dng_image& src, dng_image& dst, int32 rowFactor, int32 colFactor) {
  CheckSamples(src, dst);
  if (rowFactor < 1 || colFactor < 1) dng_throw_program_error("pyramid factor");
  pyramid_task task(src, dst, rowFactor, colFactor);
  host.PerformAreaTask(task, dst.Bounds());
}

void wz_resample_image_with(dng_host& host, const dng_image& src, dng_image& dst, const dng_resample_function& kernel,
                            const dng_1d_function* function) {
  CheckSamples(src, dst);
  if (!function || function->IsIdentity()) {
    Resample(host, src, dst, kernel);
    return;
  }
  std::unique_ptr<dng_image> linear = MakeLike(host, src, src.Bounds());
  {
    map_task task(src, *linear, *function, true);
    host.PerformAreaTask(task, src.Bounds());
  }
  std::unique_ptr<dng_image> resampled = MakeLike(host, dst, dst.Bounds());
  Resample(host, *linear, *resampled, kernel);
  map_task task(*resampled, dst, *function, false);
  host.PerformAreaTask(task, dst.Bounds());
}

void wz_resample_image(dng_host& host, const dng_image& src, dng_image& dst, bool quality, bool reduce,
                       const dng_1d_function* function) {
  CheckSamples(src, dst);
  const dng_int_point srcSize(static_cast<int32>(src.Height()), static_cast<int32>(src.Width()));
  const dng_int_point dstSize(static_cast<int32>(dst.Height()), static_cast<int32>(dst.Width()));
  const wz_area_resample_plan plan = wz_plan_area_resample(srcSize, dstSize, quality, reduce);
  if (!plan.fPyramid && !plan.fResample) {
    // Same size: only the encoding round trip (if any) and the copy remain.
    static const tent_kernel kIdentity;
    wz_resample_image_with(host, src, dst, kIdentity, function);
    return;
  }
  // The pyramid averages in the function's linear domain, like the kernel.
  const dng_image* source = &src;
  std::unique_ptr<dng_image> linear;
  if (function && !function->IsIdentity()) {
    linear = MakeLike(host, src, src.Bounds());
    map_task task(src, *linear, *function, true);
    host.PerformAreaTask(task, src.Bounds());
    source = linear.get();
  }
  std::unique_ptr<dng_image> reduced;
  if (plan.fPyramid) {
    const dng_int_rect bounds(0, 0, plan.fReduced.v, plan.fReduced.h);
    reduced = MakeLike(host, src, bounds);
    wz_pyramid_reduce(host, *source, *reduced, plan.fRowFactor, plan.fColFactor);
    source = reduced.get();
  }
  const bool mapBack = linear != nullptr;
  std::unique_ptr<dng_image> out;
  dng_image* target = &dst;
  if (mapBack) {
    out = MakeLike(host, dst, dst.Bounds());
    target = out.get();
  }
  if (plan.fResample) {
    const real64 scale =
        std::max(static_cast<real64>(plan.fReduced.v) / dstSize.v, static_cast<real64>(plan.fReduced.h) / dstSize.h);
    static const tent_kernel kTent;
    std::unique_ptr<dng_resample_bicubic_general> cubic;
    const dng_resample_function* kernel = &kTent;
    if (quality) {
      cubic = MakeResampleFunction(scale);
      kernel = cubic.get();
    }
    Resample(host, *source, *target, *kernel);
  } else {
    static const tent_kernel kIdentity;
    Resample(host, *source, *target, kIdentity);
  }
  if (mapBack) {
    map_task task(*out, dst, *function, false);
    host.PerformAreaTask(task, dst.Bounds());
  }
}
