#include "raw/pipe/wz_resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"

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

// The tent without the quality flag, else the bicubic for what remains to
// be reduced (kept alive in `cubic`).
const dng_resample_function& ChooseKernel(const wz_area_resample_plan& plan, const dng_int_point& dstSize, bool quality,
                                          std::unique_ptr<dng_resample_bicubic_general>& cubic) {
  static const tent_kernel kTent;
  if (!quality) return kTent;
  cubic = MakeResampleFunction(std::max(real64(plan.fReduced.v) / dstSize.v, real64(plan.fReduced.h) / dstSize.h));
  return *cubic;
}

// One pass of separable taps: rows into a line of floats, then columns.
void ResampleRows(const dng_pixel_buffer& src, dng_pixel_buffer& dst, uint32 planes, const wz_resample_axis& rows,
                  const wz_resample_axis& cols, std::vector<real32>& line) {
  const dng_int_rect& area = dst.Area();
  const dng_int_rect& in = src.Area();
  line.resize(in.Width());
  for (uint32 plane = 0; plane < planes; ++plane) {
    for (int32 row = area.t; row < area.b; ++row) {
      const real32* w = rows.Weights(row);
      const int32 first = rows.First(row);
      std::fill(line.begin(), line.end(), 0.0f);
      for (uint32 j = 0; j < rows.Width(); ++j) {
        if (w[j] == 0.0f) continue;
        const real32* samples = src.ConstPixel_T<real32>(first + int32(j), in.l, plane);
        for (uint32 c = 0; c < in.Width(); ++c) line[c] += w[j] * samples[int64(c) * src.fColStep];
      }
      real32* out = dst.DirtyPixel_T<real32>(row, area.l, plane);
      for (int32 col = area.l; col < area.r; ++col) {
        const real32* v = cols.Weights(col);
        const real32* t = line.data() + (cols.First(col) - in.l);
        real32 sum = 0.0f;
        for (uint32 j = 0; j < cols.Width(); ++j) sum += v[j] * t[j];
        out[int64(col - area.l) * dst.fColStep] = sum;
      }
    }
  }
}

// Box means of factor-sized blocks of the source buffer.
void BoxMeans(const dng_pixel_buffer& src, dng_pixel_buffer& dst, uint32 planes, int32 rowFactor, int32 colFactor) {
  const dng_int_rect& area = dst.Area();
  const real32 scale = 1.0f / static_cast<real32>(rowFactor * colFactor);
  for (uint32 plane = 0; plane < planes; ++plane) {
    for (int32 row = area.t; row < area.b; ++row) {
      const int32 srcRow = src.Area().t + (row - area.t) * rowFactor;
      real32* out = dst.DirtyPixel_T<real32>(row, area.l, plane);
      for (int32 col = area.l; col < area.r; ++col) {
        const int32 srcCol = src.Area().l + (col - area.l) * colFactor;
        real32 sum = 0.0f;
        for (int32 i = 0; i < rowFactor; ++i) {
          const real32* in = src.ConstPixel_T<real32>(srcRow + i, srcCol, plane);
          for (int32 j = 0; j < colFactor; ++j) sum += in[j * src.fColStep];
        }
        out[(col - area.l) * dst.fColStep] = sum * scale;
      }
    }
  }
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

namespace {

// Runs a temporary pipe from the source image to the destination image:
// the source moved to the origin, the function's inverse, the stages the
// caller appends (from the source size at the origin to the destination
// size there), the function again, and the destination moved back.
template <class F>
void RunResamplePipe(dng_host& host, const dng_image& src, dng_image& dst, const dng_1d_function* function,
                     F&& appendStages) {
  CheckSamples(src, dst);
  const uint32 planes = src.Planes();
  const bool mapped = function && !function->IsIdentity();
  wz_pipe pipe;
  AppendStage_GetImage(pipe, src);
  const dng_int_point srcOrigin(src.Bounds().t, src.Bounds().l);
  if (srcOrigin != dng_int_point(0, 0)) {
    pipe.AppendStage(new wz_stage_offset(dng_int_point(-srcOrigin.v, -srcOrigin.h), planes), true);
  }
  if (mapped) AppendStage_1dTableInverse(host, pipe, *function, planes);
  appendStages(pipe);
  if (mapped) AppendStage_1dTable(host, pipe, *function, planes);
  const dng_int_point dstOrigin(dst.Bounds().t, dst.Bounds().l);
  if (dstOrigin != dng_int_point(0, 0)) pipe.AppendStage(new wz_stage_offset(dstOrigin, planes), true);
  AppendStage_PutImage(pipe, dst);
  pipe.PrepareAndRun(host, dst.Bounds(), dst.PixelType() == ttFloat ? wz_buffer_32 : wz_buffer_16);
}

dng_int_point SizeOf(const dng_image& image) {
  return dng_int_point(static_cast<int32>(image.Height()), static_cast<int32>(image.Width()));
}

}  // namespace

void wz_resample_image_with(dng_host& host, const dng_image& src, dng_image& dst, const dng_resample_function& kernel,
                            const dng_1d_function* function) {
  RunResamplePipe(host, src, dst, function, [&](wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_resample(dng_int_rect(0, 0, SizeOf(src).v, SizeOf(src).h),
                                           dng_int_rect(0, 0, SizeOf(dst).v, SizeOf(dst).h), src.Planes(), kernel),
                     true);
  });
}

void wz_resample_image(dng_host& host, const dng_image& src, dng_image& dst, bool quality, bool reduce,
                       const dng_1d_function* function) {
  RunResamplePipe(host, src, dst, function, [&](wz_pipe& pipe) {
    wz_append_area_resample(pipe, SizeOf(src), SizeOf(dst), src.Planes(), quality, reduce);
  });
}

wz_stage_resample::wz_stage_resample(const dng_int_rect& srcArea, const dng_int_rect& dstArea, uint32 planes,
                                     const dng_resample_function& kernel)
    : fSrcArea(srcArea),
      fDstArea(dstArea),
      fRows(srcArea.t, srcArea.Height(), dstArea.t, dstArea.Height(), kernel),
      fCols(srcArea.l, srcArea.Width(), dstArea.l, dstArea.Width(), kernel) {
  fSupports32 = true;
  fInPlace = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_resample::SrcArea(const dng_int_rect& dstArea) {
  // Destination pixels outside the mapped area read as its edge does.
  const auto row = [&](int32 r) { return std::clamp(r, fDstArea.t, fDstArea.b - 1); };
  const auto col = [&](int32 c) { return std::clamp(c, fDstArea.l, fDstArea.r - 1); };
  return dng_int_rect(fRows.First(row(dstArea.t)), fCols.First(col(dstArea.l)),
                      fRows.First(row(dstArea.b - 1)) + int32(fRows.Width()),
                      fCols.First(col(dstArea.r - 1)) + int32(fCols.Width()));
}

dng_int_rect wz_stage_resample::DstArea(const dng_int_rect& /*srcArea*/) { return fDstArea; }

dng_int_point wz_stage_resample::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& /*dstArea*/) {
  const real64 rowRatio = real64(fSrcArea.Height()) / fDstArea.Height();
  const real64 colRatio = real64(fSrcArea.Width()) / fDstArea.Width();
  return dng_int_point(int32(std::ceil(tileSize.v * rowRatio)) + int32(fRows.Width()) + 2,
                       int32(std::ceil(tileSize.h * colRatio)) + int32(fCols.Width()) + 2);
}

void wz_stage_resample::Process_32_SrcDst(wz_pipe& /*pipe*/, uint32 /*threadIndex*/, wz_pipe_buffer_32& src,
                                          wz_pipe_buffer_32& dst) {
  if (dng_int_rect_intersection(dst.Area(), fDstArea) != dst.Area()) {
    dng_throw_program_error("resampling outside its destination");
  }
  thread_local std::vector<real32> line;
  ResampleRows(src.fBuffer, dst.fBuffer, fDstPlanes, fRows, fCols, line);
}

wz_stage_pyramid::wz_stage_pyramid(int32 rowFactor, int32 colFactor, uint32 planes)
    : fRowFactor(rowFactor), fColFactor(colFactor) {
  if (rowFactor < 1 || colFactor < 1 || rowFactor > 64 || colFactor > 64) dng_throw_program_error("pyramid factor");
  fSupports32 = true;
  fInPlace = false;
  fRangeMode = wz_range_passes_through;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_pyramid::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t * fRowFactor, dstArea.l * fColFactor, dstArea.b * fRowFactor, dstArea.r * fColFactor);
}

dng_int_rect wz_stage_pyramid::DstArea(const dng_int_rect& srcArea) {
  const auto down = [](int32 x, int32 f) { return x >= 0 ? x / f : -((-x + f - 1) / f); };
  const auto up = [](int32 x, int32 f) { return x >= 0 ? (x + f - 1) / f : -((-x) / f); };
  return dng_int_rect(down(srcArea.t, fRowFactor), down(srcArea.l, fColFactor), up(srcArea.b, fRowFactor),
                      up(srcArea.r, fColFactor));
}

void wz_stage_pyramid::Process_32_SrcDst(wz_pipe& /*pipe*/, uint32 /*threadIndex*/, wz_pipe_buffer_32& src,
                                         wz_pipe_buffer_32& dst) {
  BoxMeans(src.fBuffer, dst.fBuffer, fDstPlanes, fRowFactor, fColFactor);
}

void wz_append_area_resample(wz_pipe& pipe, const dng_int_point& srcSize, const dng_int_point& dstSize, uint32 planes,
                             bool quality, bool reduce) {
  const wz_area_resample_plan plan = wz_plan_area_resample(srcSize, dstSize, quality, reduce);
  if (plan.fPyramid) pipe.AppendStage(new wz_stage_pyramid(plan.fRowFactor, plan.fColFactor, planes), true);
  if (!plan.fResample) return;
  std::unique_ptr<dng_resample_bicubic_general> cubic;
  const dng_resample_function& kernel = ChooseKernel(plan, dstSize, quality, cubic);
  pipe.AppendStage(new wz_stage_resample(dng_int_rect(0, 0, plan.fReduced.v, plan.fReduced.h),
                                         dng_int_rect(0, 0, dstSize.v, dstSize.h), planes, kernel),
                   true);
}

void wz_append_gaussian_resample(wz_pipe& pipe, const dng_int_rect& srcArea, const dng_int_rect& dstArea,
                                 uint32 planes) {
  static const dng_resample_gaussian kGaussian;
  pipe.AppendStage(new wz_stage_resample(srcArea, dstArea, planes, kGaussian), true);
}
