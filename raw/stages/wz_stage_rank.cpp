#include "raw/stages/wz_stage_rank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// Radii beyond this are a caller's mistake, not a filter anyone wants.
constexpr uint32 kRankMaxMedianRadius = 64;

void RankCheckPlanes(uint32 planes) {
  if (planes < 1 || planes > 3) dng_throw_program_error("rank and median stages take 1 to 3 planes");
}

// The clamp limits of one 3 x 3 window: the ranks k and 8 - k, moved w / 256
// towards k + 1 and 7 - k.
template <typename T>
void RankLimits(T (&v)[9], uint32 strength, T& lo, T& hi) {
  std::sort(v, v + 9);
  const uint32 k = strength >> 8, w = strength & 255;
  if constexpr (std::is_floating_point_v<T>) {
    const T a = T(w) / T(256);
    lo = w == 0 ? v[k] : v[k] + (v[k + 1] - v[k]) * a;
    hi = w == 0 ? v[8 - k] : v[8 - k] + (v[7 - k] - v[8 - k]) * a;
  } else {
    lo = w == 0 ? v[k] : T((int32(v[k]) * int32(256 - w) + int32(v[k + 1]) * int32(w) + 128) >> 8);
    hi = w == 0 ? v[8 - k] : T((int32(v[8 - k]) * int32(256 - w) + int32(v[7 - k]) * int32(w) + 128) >> 8);
  }
}

template <typename T>
void RankPlane(const dng_pixel_buffer& src, dng_pixel_buffer& dst, uint32 plane, uint32 strength) {
  const dng_int_rect d = dst.fArea;
  for (int32 row = d.t; row < d.b; ++row) {
    T* out = dst.DirtyPixel_T<T>(row, d.l, plane);
    if (strength == 0) {
      std::memcpy(out, src.ConstPixel_T<T>(row, d.l, plane), size_t(d.Width()) * sizeof(T));
      continue;
    }
    const T* rows[3] = {src.ConstPixel_T<T>(row - 1, d.l, plane), src.ConstPixel_T<T>(row, d.l, plane),
                        src.ConstPixel_T<T>(row + 1, d.l, plane)};
    for (int32 i = 0; i < int32(d.Width()); ++i) {
      T v[9];
      for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 3; ++x) v[y * 3 + x] = rows[y][i + x - 1];
      T lo, hi;
      RankLimits(v, strength, lo, hi);
      out[i] = std::max(lo, std::min(hi, rows[1][i]));
    }
  }
}

template <typename T>
T MedianOf(T* v, uint32 n) {
  std::nth_element(v, v + n / 2, v + n);
  return v[n / 2];
}

template <typename T>
void MedianPlane(const dng_pixel_buffer& src, dng_pixel_buffer& dst, uint32 plane, uint32 radius, uint32 limit,
                 T* temp) {
  const dng_int_rect d = dst.fArea;
  const int32 r = int32(radius), w = d.Width();
  if (radius == 0) {
    for (int32 row = d.t; row < d.b; ++row)
      std::memcpy(dst.DirtyPixel_T<T>(row, d.l, plane), src.ConstPixel_T<T>(row, d.l, plane), size_t(w) * sizeof(T));
    return;
  }
  const uint32 n = 2 * radius + 1;
  T window[2 * kRankMaxMedianRadius + 1];
  for (int32 row = d.t - r; row < d.b + r; ++row) {
    const T* in = src.ConstPixel_T<T>(row, d.l, plane);
    T* out = temp + ptrdiff_t(row - d.t + r) * w;
    for (int32 i = 0; i < w; ++i) {
      std::copy(in + i - r, in + i + r + 1, window);
      out[i] = MedianOf(window, n);
    }
  }
  for (int32 row = d.t; row < d.b; ++row) {
    const T* in = src.ConstPixel_T<T>(row, d.l, plane);
    T* out = dst.DirtyPixel_T<T>(row, d.l, plane);
    const T* column = temp + ptrdiff_t(row - d.t) * w;
    for (int32 i = 0; i < w; ++i) {
      for (uint32 k = 0; k < n; ++k) window[k] = column[ptrdiff_t(k) * w + i];
      const int32 m = int32(MedianOf(window, n)), s = int32(in[i]);
      out[i] = T(std::clamp(m, s - int32(limit), s + int32(limit)));
    }
  }
}

}  // namespace

wz_stage_rank::wz_stage_rank(uint32 planes, const uint32* strengths) {
  RankCheckPlanes(planes);
  for (uint32 i = 0; i < planes; ++i) {
    if (strengths[i] > 1024) dng_throw_program_error("rank strength above 1024");
    fStrength[i] = strengths[i];
  }
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = false;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_rank::SrcArea(const dng_int_rect& d) { return dng_int_rect(d.t - 1, d.l - 1, d.b + 1, d.r + 1); }

void wz_stage_rank::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    if (src.IsSigned()) {
      RankPlane<int16>(src.fBuffer, dst.fBuffer, p, fStrength[p]);
    } else {
      RankPlane<uint16>(src.fBuffer, dst.fBuffer, p, fStrength[p]);
    }
  }
}

void wz_stage_rank::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  for (uint32 p = 0; p < fDstPlanes; ++p) RankPlane<real32>(src.fBuffer, dst.fBuffer, p, fStrength[p]);
}

wz_stage_median::wz_stage_median(uint32 planes, const uint32* radii, const real64* thresholds) {
  RankCheckPlanes(planes);
  for (uint32 i = 0; i < planes; ++i) {
    if (radii[i] > kRankMaxMedianRadius) dng_throw_program_error("median radius above 64");
    const real64 t = thresholds[i] > 0.0 ? thresholds[i] : 0.0;  // NaN and negatives give 0
    fLimit[i] = uint32(std::min(std::floor(std::min(t, 1.0) * 65535.0 + 0.5), 32767.0));
    fRadius[i] = fLimit[i] == 0 ? 0 : radii[i];
    fMaxRadius = std::max(fMaxRadius, fRadius[i]);
  }
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = false;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_median::SrcArea(const dng_int_rect& d) {
  const int32 r = int32(fMaxRadius);
  return dng_int_rect(d.t - r, d.l - r, d.b + r, d.r + r);
}

void wz_stage_median::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                              dng_memory_allocator&, dng_abort_sniffer*) {
  const uint64 bytes =
      (uint64(std::max(tileSize.v, 0)) + 2 * fMaxRadius) * uint64(std::max(tileSize.h, 0)) * sizeof(uint16);
  if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
  fScratchBytes = fMaxRadius == 0 ? 0 : pipe.ReserveScratch(uint32(bytes), "wz_stage_median");
}

void wz_stage_median::Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src,
                                        wz_pipe_buffer_16& dst) {
  void* temp = fScratchBytes ? pipe.AcquireScratch(threadIndex, fScratchBytes, "wz_stage_median") : nullptr;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    if (src.IsSigned()) {
      MedianPlane<int16>(src.fBuffer, dst.fBuffer, p, fRadius[p], fLimit[p], static_cast<int16*>(temp));
    } else {
      MedianPlane<uint16>(src.fBuffer, dst.fBuffer, p, fRadius[p], fLimit[p], static_cast<uint16*>(temp));
    }
  }
}

void AppendStage_Rank(wz_pipe& pipe, uint32 planes, const real64* amounts) {
  RankCheckPlanes(planes);
  uint32 strengths[3] = {};
  for (uint32 i = 0; i < planes; ++i) {
    const real64 a = amounts[i] > 0.0 ? amounts[i] : 0.0;
    strengths[i] = uint32(std::min(std::floor(std::min(a, 8.0) * 256.0 + 0.5), 1024.0));
  }
  pipe.AppendStage(new wz_stage_rank(planes, strengths), true);
}

void AppendStage_Median(wz_pipe& pipe, uint32 planes, const uint32* radii, const real64* thresholds) {
  pipe.AppendStage(new wz_stage_median(planes, radii, thresholds), true);
}
