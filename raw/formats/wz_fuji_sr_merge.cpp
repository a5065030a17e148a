/*
 * Turns the two planes of a dual-exposure raw image into one three-plane 16-bit image. The model
 * name selects a driver, and the drivers other than the EXR resolution one fill a parameter set
 * and hand both planes to a common merge. That merge first asks whether S is practically unclipped
 * and, if so, only scales it down. Otherwise it normalises R, measures the S-against-R curve while
 * linearising S in place, and blends the two, in that order, because each step relies on the
 * levels left by the one before. The pixel work is done by small stages run through a pipe over
 * the image's bounds.
 */
#include "raw/formats/wz_fuji_sr_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_fuji_exr_merge.h"
#include "raw/pipe/wz_image_statistics.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/stages/wz_stage_rank.h"

namespace {

// Taking int64 lets callers pass sums that are negative or above 16 bits, so the clamp sees the
// true value before it is narrowed.
uint16 Pin16(int64 v) { return uint16(std::clamp<int64>(v, 0, 65535)); }

// trunc(x + 0.5) of a non-negative real, held to the 32-bit range.
uint32 RoundUp(real64 x) { return x >= 4294967295.0 ? 0xFFFFFFFFu : x > 0 ? uint32(x + 0.5) : 0; }

// The stages below address planes 0 to 2 as uint16 without checking, so entry points call this
// before they build a pipe.
void RequireThreePlanes(const dng_image& image) {
  if (image.Planes() != 3 || image.PixelType() != ttShort) dng_throw_program_error("merge of a non-RGB16 image");
}

// The 65536-bin histogram of plane 0.
std::vector<uint64> FujiHistogram(const dng_image& image) {
  // Reads one row at a time into a single-plane buffer, so memory stays at one row plus the bins
  // whatever the image height.
  std::vector<uint64> h(65536, 0);
  const dng_int_rect& b = image.Bounds();
  std::vector<uint16> row(b.Width());
  for (int32 y = b.t; y < b.b; ++y) {
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(y, b.l, y + 1, b.r);
    buffer.fPlanes = 1;
    buffer.fRowStep = int32(b.Width());
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = row.data();
    image.Get(buffer);
    for (uint16 v : row) ++h[v];
  }
  return h;
}

// The weighted sum of the darkest K pixels' levels (level + 1 each).
real64 DarkWeight(const std::vector<uint64>& h, uint64 k) {
  // Only whole bins are taken, so the sum may cover fewer than k pixels. With bins 3, 4, 5 and k =
  // 8 it stops after two bins, since 7 + 5 exceeds 8, and returns 3 * 1 + 4 * 2 = 11.
  uint64 count = 0;
  real64 weight = 0;
  for (uint32 i = 0; i < 65536 && count + h[i] <= k; ++i) {
    count += h[i];
    weight += real64(h[i]) * (i + 1);
  }
  return weight;
}

// Sets only what differs between the fixed-ratio drivers. The unclipped fraction, the ratio range
// 6 to 24 and the slope floor keep the struct's defaults, and smoothing and offset stay off until
// a driver sets them.
wz_fuji_sr_params DriverParams(real64 clip, real64 floor, const dng_matrix& m, real64 fit, real64 curve, real64 ratio) {
  wz_fuji_sr_params p;
  p.fClipThreshold = clip;
  p.fMaxLevelFloor = floor;
  p.fColorMatrix = m;
  p.fFitLimit = fit;
  p.fCurveLimit = curve;
  p.fRatio = ratio;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------

wz_stage_fuji_fraction_below::wz_stage_fuji_fraction_below(real64 level)
    : wz_fuji_stage_16(true, 3), fLevel(std::min<uint32>(RoundUp(level * 65535), 65536)) {}

// Zeroes the tallies, so Fraction covers just the run that follows.
void wz_stage_fuji_fraction_below::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point&,
                                           const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // One more slot, guarded, for any thread index past the count.
  fCounted.assign(size_t(threadCount) + 1, 0);
  fArea.assign(size_t(threadCount) + 1, 0);
}

// The comparison is strict and all three planes must pass. For level 0.8 the limit is 52428, so a
// pixel with 52427 in each plane counts, while one sample of 52428 excludes it.
void wz_stage_fuji_fraction_below::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                              const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  uint64 counted = 0;
  for (int32 y = area.t; y < area.b; ++y) {
    const uint16* p0 = b.ConstPixel_T<uint16>(y, area.l, 0);
    const uint16* p1 = b.ConstPixel_T<uint16>(y, area.l, 1);
    const uint16* p2 = b.ConstPixel_T<uint16>(y, area.l, 2);
    for (int64 i = 0, n = area.Width(); i < n; ++i) {
      const int64 at = i * b.fColStep;
      counted += p0[at] < fLevel && p1[at] < fLevel && p2[at] < fLevel;
    }
  }
  const uint64 pixels = uint64(area.Width()) * area.Height();
  // Indices below the last slot each own their entry and add without a lock. Any other index
  // shares the last slot, which is why only that branch takes the mutex.
  const size_t last = fCounted.size() - 1;
  if (threadIndex < last) {
    fCounted[threadIndex] += counted;
    fArea[threadIndex] += pixels;
  } else {
    std::lock_guard<std::mutex> lock(fSpare);
    fCounted[last] += counted;
    fArea[last] += pixels;
  }
}

// Reads the slots without locking, so call it only after the pipe has finished.
real64 wz_stage_fuji_fraction_below::Fraction() const {
  uint64 counted = 0, area = 0;
  for (size_t i = 0; i < fCounted.size(); ++i) {
    counted += fCounted[i];
    area += fArea[i];
  }
  return area ? real64(counted) / real64(area) : 0.0;
}

// The factor is held in 1/256 steps. A factor of 1/12 becomes 21, and a sample of 60000 then gives
// (21 * 60000 + 128) >> 8 = 4922.
wz_stage_fuji_scale::wz_stage_fuji_scale(real64 factor) : wz_fuji_stage_16(true, 3), fFactor(RoundUp(256 * factor)) {}

void wz_stage_fuji_scale::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      uint16* s = b.DirtyPixel_T<uint16>(y, area.l, p);
      // The product is formed in 64 bits because a 32-bit factor times a 16-bit sample would not
      // fit in 32; the added 128 rounds to nearest.
      for (int64 i = 0, n = area.Width(); i < n; ++i, s += b.fColStep) *s = Pin16((uint64(fFactor) * *s + 128) >> 8);
    }
}

wz_stage_fuji_smooth_r::wz_stage_fuji_smooth_r() : wz_fuji_stage_16(false, 3, 1) {}

// Reads the eight neighbours of each sample, so the source buffer must hold one extra sample on
// each side of the destination area, and the output must not overwrite the source.
void wz_stage_fuji_smooth_r::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = dst.Area();
  const int64 c = s.fColStep, r = s.fRowStep;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      const uint16* in = s.ConstPixel_T<uint16>(y, area.l, p);
      uint16* out = d.DirtyPixel_T<uint16>(y, area.l, p);
      for (int64 i = 0, n = area.Width(); i < n; ++i, in += c, out += d.fColStep) {
        // In the signed-offset form u - 32768, as the camera's smoothing is.
        const auto at = [&](int64 k) { return int32(in[k]) - 32768; };
        const int32 centre = at(0);
        // The 3 x 3 weights are 1 2 1, 2 4 2, 1 2 1. They sum to 16, hence the shift by 4 with 8
        // added for rounding.
        const int32 v = (at(-r - c) + at(-r + c) + at(r - c) + at(r + c) + 2 * (at(-r) + at(r) + at(-c) + at(c)) +
                         4 * centre + 8) >>
                        4;
        int64 result = centre;
        // Smoothing acts only where the smoothed level is below 8192, and its strength falls
        // linearly from full at 0 to none at 8192, so there is no visible step at the limit. A
        // centre of 2000 with a smoothed value of 4096 is moved half way, to 3048.
        if (v < -24576) result = centre + ((4096 - int64(v - centre) * (v + 24576)) >> 13);
        *out = Pin16(result + 32768);
      }
    }
}

wz_stage_fuji_plot_sr::wz_stage_fuji_plot_sr(uint64* counts, uint64* sums)
    : wz_fuji_stage_16(true, 6), fCounts(counts), fSums(sums) {}

void wz_stage_fuji_plot_sr::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  // All threads add into the same two tables, so the lock is held for the whole tile; without it
  // increments would be lost.
  std::lock_guard<std::mutex> lock(fMutex);
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      const uint16* s = b.ConstPixel_T<uint16>(y, area.l, p);
      const uint16* r = b.ConstPixel_T<uint16>(y, area.l, p + 3);
      for (int64 i = 0, n = area.Width(); i < n; ++i) {
        // R's level picks the bin and S is summed there, so sum / count is later the mean S seen
        // at that R level. All three colour planes share the bins.
        const uint16 level = r[i * b.fColStep];
        ++fCounts[level];
        fSums[level] += s[i * b.fColStep];
      }
    }
}

wz_stage_fuji_curve::wz_stage_fuji_curve(const uint16* table) : wz_fuji_stage_16(true, 3), fTable(table) {}

// The sample itself is the index, so the table needs all 65536 entries and must stay alive until
// the pipe has run.
void wz_stage_fuji_curve::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      uint16* s = b.DirtyPixel_T<uint16>(y, area.l, p);
      for (int64 i = 0, n = area.Width(); i < n; ++i, s += b.fColStep) *s = fTable[*s];
    }
}

wz_stage_fuji_merge_sr::wz_stage_fuji_merge_sr(real64 t)
    : wz_fuji_stage_16(true, 6),
      fC(RoundUp(256 * t)),
      fE(uint32((uint64(49151) * fC) >> 8)),
      fF(t > 0 ? RoundUp(128 / t) : 0xFFFFFFFFu) {}

void wz_stage_fuji_merge_sr::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  // d is three quarters of full scale: S is trusted alone up to it. With e = 512 the S term
  // reaches full weight, 32768, at S = 65535 even if R adds nothing.
  constexpr uint64 d = 49151, e = 512;
  for (uint32 k = 0; k < 3; ++k)
    for (int32 y = area.t; y < area.b; ++y) {
      uint16* sp = b.DirtyPixel_T<uint16>(y, area.l, k);
      const uint16* rp = b.ConstPixel_T<uint16>(y, area.l, k + 3);
      for (int64 i = 0, n = area.Width(); i < n; ++i) {
        const uint64 s = sp[i * b.fColStep], r = rp[i * b.fColStep];
        // S brought to R's scale. It is also the result whenever R is not brighter, so blending
        // can raise a sample but not lower it.
        const uint64 sc = (fC * s + 128) >> 8;
        uint64 out = sc;
        // s > d and r > sc keep r above E, so no difference goes negative.
        if (s > d && r > sc && r >= fE) {
          // w is R's share in 1/32768. With t = 0.1, fC is 26, fE 4991 and fF 1280. For s = 57343
          // and r = 6000, sc is 5824 and w is (1009 * 1280 + 8192 * 512) >> 8 = 21429, giving 5824
          // + 115 = 5939.
          const uint64 w = ((r - fE) * fF + (s - d) * e) >> 8;
          out = w >= 32768 ? r : sc + (((r - sc) * w + 16384) >> 15);
        }
        sp[i * b.fColStep] = Pin16(int64(std::min<uint64>(out, 65535)));
      }
    }
}

// ---------------------------------------------------------------------------

bool IsFujifilmEXRModel(const char* model) {
  // Matched as whole strings, so a name must appear here exactly as the negative reports it, maker
  // included.
  static const char* const kNames[] = {
      "Fujifilm FinePix S200EXR", "Fujifilm FinePix HS20EXR", "Fujifilm FinePix HS30EXR", "Fujifilm FinePix F550EXR",
      "Fujifilm FinePix F600EXR", "Fujifilm FinePix F770EXR", "Fujifilm FinePix X10",     "Fujifilm X-S1"};
  if (!model) return false;
  for (const char* name : kNames)
    if (std::strcmp(name, model) == 0) return true;
  return false;
}

real64 wz_fuji_fraction_below(real64 level, const dng_image& image, dng_host& host) {
  // Returns before the format check, so an empty image of any layout yields 0 and does not throw.
  if (image.Bounds().IsEmpty()) return 0.0;
  RequireThreePlanes(image);
  wz_stage_fuji_fraction_below count(level);
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(image), true);
  // The counter lives on the stack because its tallies are read after the run; passing false keeps
  // the pipe from deleting it.
  pipe.AppendStage(&count, false);
  pipe.PrepareAndRun(host, image.Bounds());
  return count.Fraction();
}

// Source and destination are the same image, which works because each output sample depends only
// on itself.
void wz_fuji_scale_image(real64 factor, dng_image& image, dng_host& host) {
  RequireThreePlanes(image);
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(image), true);
  pipe.AppendStage(new wz_stage_fuji_scale(factor), true);
  pipe.AppendStage(new wz_stage_put_image(&image, false), true);
  pipe.PrepareAndRun(host, image.Bounds());
}

// Brings R to full scale and into S's colour and position. The gain is 1 / max(floor, measured
// maximum), so with a floor of 0.9 a dark R is raised by at most 1.11.
void wz_fuji_prepare_r_image(dng_host& host, const wz_fuji_sr_params& params, std::unique_ptr<dng_image>& r) {
  RequireThreePlanes(*r);
  const real64 m = wz_image_max_value(host, *r, 0, 1, r->Bounds()) / 65535.0;
  const real64 k = 1.0 / std::max(params.fMaxLevelFloor, m);
  const bool offset = params.fOffset != dng_int_point(0, 0);
  // Smoothing and shifting read samples other than the one written. Writing back into R would let
  // later tiles read finished output, so those cases get a new image; the matrix alone can work in
  // place.
  const bool newImage = params.fSmoothR || offset;
  std::unique_ptr<dng_image> out = newImage ? host.MakeImage(r->Bounds(), r->Planes(), r->PixelType()) : nullptr;
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(*r), true);
  if (params.fSmoothR) {
    const uint32 radii[3] = {2, 2, 2};
    const real64 thresholds[3] = {0.006103515625, 0.006103515625, 0.006103515625};
    pipe.AppendStage(new wz_stage_median(3, radii, thresholds), true);
    pipe.AppendStage(new wz_stage_fuji_smooth_r, true);
  }
  dng_matrix matrix = params.fColorMatrix;
  // Folding the gain into the matrix applies both in one rounding step.
  matrix.Scale(k);
  pipe.AppendStage(new wz_stage_matrix3by3(matrix), true);
  if (offset) pipe.AppendStage(new wz_stage_offset(params.fOffset, 3), true);
  pipe.AppendStage(new wz_stage_put_image(newImage ? out.get() : r.get(), false), true);
  pipe.PrepareAndRun(host, r->Bounds());
  // The old R is the pipe's source, so it may be replaced only after the run.
  if (newImage) r = std::move(out);
}

// Measures S as a function of R, then rewrites S through the inverse of that curve. The result t
// is the R level, relative to full scale, that a rewritten S of 65535 stands for, so the merge
// must be given this same value.
real64 wz_fuji_fit_sr_curve(const wz_fuji_sr_params& p, dng_image& s, const dng_image& r, dng_host& host) {
  RequireThreePlanes(s);
  RequireThreePlanes(r);
  // 64-bit counts and sums: no image a host can make overflows them.
  std::unique_ptr<dng_memory_block> countBlock = host.Allocate(65536 * sizeof(uint64));
  std::unique_ptr<dng_memory_block> sumBlock = host.Allocate(65536 * sizeof(uint64));
  uint64* count = countBlock->Buffer_T<uint64>();
  uint64* sum = sumBlock->Buffer_T<uint64>();
  std::fill_n(count, 65536, 0);
  std::fill_n(sum, 65536, 0);
  {
    wz_pipe pipe;
    pipe.AppendStage(new wz_stage_get_two_images(s, r), true);
    pipe.AppendStage(new wz_stage_fuji_plot_sr(count, sum), true);
    pipe.PrepareAndRun(host, s.Bounds());
  }
  // Divides by the count, so callers skip empty levels first. The square root weight keeps heavily
  // populated levels from drowning the rest.
  const auto sample = [&](uint32 level, real64& x, real64& y, real64& w) {
    x = level / 65535.0;
    y = real64(sum[level]) / real64(count[level]) / 65535.0;
    w = std::sqrt(real64(count[level]));
  };
  // The line through the origin over the lower S levels.
  const uint32 n1 = std::min<uint32>(RoundUp(p.fFitLimit / p.fRatioMin * 65535), 65535);
  // n1 is the R level at which even the smallest allowed ratio brings S to the fit limit: 0.5 / 6
  // * 65535 gives 5461 with the defaults.
  real64 a1 = 0, b1 = 0;
  for (uint32 level = 0; level <= n1; ++level) {
    if (count[level] == 0) continue;
    real64 x, y, w;
    sample(level, x, y, w);
    if (y <= p.fFitLimit) {
      a1 += w * y * y;
      b1 += w * x * y;
    }
  }
  // Sum(w y y) / sum(w x y) is the least-squares ratio when x is fitted as y / ratio. With no
  // usable level b1 is 0 and the preset ratio is used.
  const real64 ratio = b1 > 0 ? std::clamp(a1 / b1, p.fRatioMin, p.fRatioMax) : p.fRatio;
  // S = a R^2 + b R up to the curve's limit.
  const uint32 n2 = std::min<uint32>(RoundUp(p.fCurveLimit / ratio * 65535), 65535);
  real64 s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
  for (uint32 level = 1; level <= n2; ++level) {
    if (count[level] == 0) continue;
    real64 x, y, w;
    sample(level, x, y, w);
    s1 += w * x * y;
    s2 += w * x * x * y;
    s3 += w * x * x;
    s4 += w * x * x * x;
    s5 += w * x * x * x * x;
  }
  real64 a = 0, b = 0;
  // Determinant of the 2 x 2 normal equations for a and b. It is 0 when no level in range holds
  // samples, and the division must then be skipped.
  const real64 det = s5 * s3 - s4 * s4;
  bool quadratic = false;
  if (det != 0) {
    a = (s3 * s2 - s4 * s1) / det;
    b = (s5 * s1 - s4 * s2) / det;
    // Only a curve that bends downwards, as S does near saturation, with a starting slope in the
    // allowed range is accepted; anything else falls back to a line.
    quadratic = a < 0 && b >= p.fRatioMin && b <= p.fRatioMax;
  }
  if (!quadratic) {
    a = 0;
    b = std::clamp(s3 != 0 ? s1 / s3 : p.fRatio, p.fRatioMin, p.fRatioMax);
  }
  real64 t = p.fCurveLimit / ratio;
  // Cuts the curve where its slope 2at + b has dropped to the floor's share of b, since a flatter
  // part would amplify noise when inverted. For a = -60, b = 12 and 0.33, t is at most 0.067,
  // where the slope is 3.96.
  if (a != 0) t = std::min(t, (p.fSlopeFloor - 1) * b / (2 * a));
  real64 ymax = a * t * t + b * t;
  // Solves a g g + b g = v on the branch through the origin. The max with 0 stops a rounding error
  // near the peak from giving the square root a negative argument.
  const auto inverse = [&](real64 v) {
    return a == 0 ? v / b : (std::sqrt(std::max(0.0, 4 * a * v + b * b)) - b) / (2 * a);
  };
  // If the curve passes the S limit before t, the end point is pulled back to where it meets the
  // limit, so ymax and t stay a matching pair.
  if (ymax > p.fCurveLimit) {
    ymax = p.fCurveLimit;
    t = inverse(ymax);
  }
  std::unique_ptr<dng_memory_block> tableBlock = host.Allocate(65536 * sizeof(uint16));
  uint16* table = tableBlock->Buffer_T<uint16>();
  // Dividing by t spreads the usable range over all 16 bits; S at or above ymax becomes 65535. On
  // a line with b = 12 and t = 0.075, an S of 0.45 inverts to 0.0375 and lands at half scale.
  for (uint32 i = 0; i < 65536; ++i) {
    const real64 v = i / 65535.0;
    const real64 g = v >= ymax ? t : inverse(v);
    table[i] = Pin16(int64(std::min(g / t * 65535 + 0.5, 65535.0)));
  }
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(s), true);
  pipe.AppendStage(new wz_stage_fuji_curve(table), true);
  pipe.AppendStage(new wz_stage_put_image(&s, false), true);
  pipe.PrepareAndRun(host, s.Bounds());
  return t;
}

void wz_fuji_merge_sr_images(dng_image& s, const dng_image& r, real64 t, dng_host& host) {
  RequireThreePlanes(s);
  RequireThreePlanes(r);
  // Each output sample depends on its own pair only, so the tiles of S are
  // read and written back in one pass.
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_two_images(s, r), true);
  pipe.AppendStage(new wz_stage_fuji_merge_sr(t), true);
  pipe.AppendStage(new wz_stage_put_image(&s, false), true);
  pipe.PrepareAndRun(host, s.Bounds());
}

// Both return paths leave the image on R's scale: the short one divides by the preset ratio, the
// full one multiplies the linearised S by t.
std::unique_ptr<dng_image> wz_fuji_merge_sr(dng_host& host, std::unique_ptr<dng_image> s, std::unique_ptr<dng_image> r,
                                            const wz_fuji_sr_params& params) {
  if (!s || !r) dng_throw_program_error("merge without both images");
  RequireThreePlanes(*s);
  RequireThreePlanes(*r);
  // The stages pair samples by position, so the bounds must agree in origin as well as in size.
  if (s->Bounds() != r->Bounds()) dng_throw_program_error("merge of images of two sizes");
  if (wz_fuji_fraction_below(params.fClipThreshold, *s, host) > params.fUnclippedFraction) {
    // R is not needed on this path, so its memory is released before the scaling runs.
    r.reset();
    wz_fuji_scale_image(1.0 / params.fRatio, *s, host);
    return s;
  }
  // This may replace the image r points to, so do not keep a reference to the old one across the
  // call.
  wz_fuji_prepare_r_image(host, params, r);
  const real64 t = wz_fuji_fit_sr_curve(params, *s, *r, host);
  wz_fuji_merge_sr_images(*s, *r, t, host);
  return s;
}

std::unique_ptr<dng_image> wz_fuji_merge_f700(dng_host& host, std::unique_ptr<dng_image> plane0,
                                              std::unique_ptr<dng_image> plane1, bool fullSize) {
  wz_fuji_sr_params p = DriverParams(
      0.6, 0.75, dng_matrix_3by3(1.4936, -0.0379, -0.0437, 0.151, 1.2289, -0.2176, -0.0059, 0.1256, 0.8803), 0.25, 0.75,
      12.0);
  // R is smoothed only for a full-size build; this driver sets no offset.
  p.fSmoothR = fullSize;
  return wz_fuji_merge_sr(host, std::move(plane0), std::move(plane1), p);
}

std::unique_ptr<dng_image> wz_fuji_merge_s3pro(dng_host& host, std::unique_ptr<dng_image> plane0,
                                               std::unique_ptr<dng_image> plane1, bool fullSize) {
  wz_fuji_sr_params p =
      DriverParams(0.8, 0.9, dng_matrix_3by3(1.2139, -0.0258, 0.0003, 0.0054, 1.1473, -0.0289, -0.0047, 0.002, 1.0028),
                   0.5, 0.9, 14.0);
  // At full size R is shifted by one column and no rows; a reduced build uses the planes as they
  // lie.
  if (fullSize) p.fOffset = dng_int_point(0, 1);
  return wz_fuji_merge_sr(host, std::move(plane0), std::move(plane1), p);
}

// Uses the same limits, ratio and shift as the S3Pro driver; only the colour matrix differs.
std::unique_ptr<dng_image> wz_fuji_merge_s5pro(dng_host& host, std::unique_ptr<dng_image> plane0,
                                               std::unique_ptr<dng_image> plane1, bool fullSize) {
  wz_fuji_sr_params p = DriverParams(
      0.8, 0.9, dng_matrix_3by3(1.1101, -0.0026, -0.0009, -0.0064, 1.0368, -0.0304, -0.0076, 0.0006, 1.1602), 0.5, 0.9,
      14.0);
  if (fullSize) p.fOffset = dng_int_point(0, 1);
  return wz_fuji_merge_sr(host, std::move(plane0), std::move(plane1), p);
}

// Unlike the fixed drivers, this one measures which image is the brighter and by how much, and
// derives the ratio and its range from that.
std::unique_ptr<dng_image> wz_fuji_merge_exr_dr(dng_host& host, std::unique_ptr<dng_image> a,
                                                std::unique_ptr<dng_image> b, bool fullSize, bool& notMerged) {
  notMerged = false;
  if (!a || !b) dng_throw_program_error("merge without both images");
  RequireThreePlanes(*a);
  RequireThreePlanes(*b);
  wz_fuji_sr_params p;
  p.fColorMatrix = dng_matrix_3by3(1, 1, 1);
  if (fullSize) p.fOffset = dng_int_point(1, 1);
  // The lower bound of 1/65535 makes two black images compare as equal, so they leave through the
  // unmerged path below.
  const real64 mA = std::max(wz_image_sum_plane(*a, a->Bounds(), 0) / 65535, 1 / 65535.0);
  const real64 mB = std::max(wz_image_sum_plane(*b, b->Bounds(), 0) / 65535, 1 / 65535.0);
  // Means of 0.20 and 0.205 are left unmerged, as 0.21 exceeds 0.205; 0.20 and 0.22 go on to the
  // merge. On the early return b is discarded.
  if (std::min(mA, mB) * 1.05 > std::max(mA, mB)) {
    notMerged = true;
    return a;
  }
  const std::vector<uint64> hB = FujiHistogram(*b), hA = FujiHistogram(*a);
  const uint64 pixels = uint64(b->Bounds().Width()) * b->Bounds().Height();
  uint64 nA = 0, nB = 0;
  // Counts samples from 95 % of full scale upwards as near clipping, in each image.
  for (uint32 i = 62258; i < 65536; ++i) {
    nA += hA[i];
    nB += hB[i];
  }
  // Leaves out as many pixels as the worse image has near clipping, so both are weighed over the
  // same number of darkest pixels. With 1000000 pixels and counts of 20000 and 5000, k is 980000.
  const real64 kept = real64(pixels) * (1 - real64(std::max(nA, nB)) / real64(std::max<uint64>(pixels, 1)));
  const uint64 k = std::max<uint64>(1, uint64(kept + 0.5));
  real64 wB = DarkWeight(hB, k), wA = DarkWeight(hA, k);
  // The brighter image has to be S. When the roles swap, the shift changes sign because it is
  // applied to R, which is now the other plane.
  if (wB > wA) {
    std::swap(a, b);
    std::swap(wA, wB);
    if (fullSize) p.fOffset = dng_int_point(-1, -1);
  }
  const real64 floor = 1 / 65535.0;
  p.fRatio = std::max({wA, wB, floor}) / std::max(std::min(wA, wB), floor);
  // Allows a third of a stop either way, but keeps the lower bound at 1 or more. A ratio of 4
  // gives 3.17 to 5.04; for 1.2 the second term wins, with 1.1 over 0.95.
  p.fRatioMin = std::max(p.fRatio * std::pow(2.0, -1.0 / 3), 1 + (p.fRatio - 1) / 2);
  p.fRatioMax = p.fRatio * std::pow(2.0, 1.0 / 3);
  return wz_fuji_merge_sr(host, std::move(a), std::move(b), p);
}

namespace {

enum class FujiMerge { kNone, kF700, kS3Pro, kS5Pro, kExrRange, kExrResolution };

// The one place where a model is tied to a merge. Both public functions below use it, so the query
// and the dispatch cannot disagree.
FujiMerge FujiMergeFor(const dng_negative& negative) {
  const char* name = negative.ModelName().Get();
  if (!name) return FujiMerge::kNone;
  const std::string model(name);
  if (model == "Fujifilm FinePix F700" || model == "Fujifilm FinePix F710" || model == "Fujifilm FinePix S20Pro")
    return FujiMerge::kF700;
  if (model == "Fujifilm FinePix S3Pro") return FujiMerge::kS3Pro;
  if (model == "Fujifilm FinePix S5Pro" || model == "Fujifilm IS Pro") return FujiMerge::kS5Pro;
  if (IsFujifilmEXRModel(name)) {
    // An EXR model has two merges, and the negative's default horizontal scale decides between
    // them, so it must be set before this is called.
    const real64 h = negative.DefaultScaleH().AsReal64();
    return h >= 0.95 && h <= 1.1 ? FujiMerge::kExrRange : FujiMerge::kExrResolution;
  }
  return FujiMerge::kNone;
}

}  // namespace

// Ask this before wz_fuji_merge_planes, which throws for a model without a merge.
bool wz_fuji_merges_planes(const dng_negative& negative) { return FujiMergeFor(negative) != FujiMerge::kNone; }

std::unique_ptr<dng_image> wz_fuji_merge_planes(dng_host& host, dng_negative& negative,
                                                std::unique_ptr<dng_image> plane0, std::unique_ptr<dng_image> plane1,
                                                bool fullSize) {
  switch (FujiMergeFor(negative)) {
    case FujiMerge::kF700: return wz_fuji_merge_f700(host, std::move(plane0), std::move(plane1), fullSize);
    case FujiMerge::kS3Pro: return wz_fuji_merge_s3pro(host, std::move(plane0), std::move(plane1), fullSize);
    case FujiMerge::kS5Pro: return wz_fuji_merge_s5pro(host, std::move(plane0), std::move(plane1), fullSize);
    // Takes both planes by reference, so neither may be null here; they are freed when this
    // function returns, and fullSize has no effect.
    case FujiMerge::kExrResolution: return wz_fuji_merge_exr_hr(host, *plane0, *plane1);
    // Plane 1 is passed first: it is the initial S and the image that comes back when the pair is
    // not merged.
    case FujiMerge::kExrRange: {
      bool notMerged = false;
      std::unique_ptr<dng_image> out =
          wz_fuji_merge_exr_dr(host, std::move(plane1), std::move(plane0), fullSize, notMerged);
      // The name cannot be null here, since a null name would have selected kNone.
      const std::string model = negative.ModelName().Get();
      if (notMerged && model != "Fujifilm FinePix X10" && model != "Fujifilm X-S1") {
        negative.SetBaselineExposure(0);
        negative.SetShadowScale(dng_unsigned_rational(1, 1));
      }
      return out;
    }
    case FujiMerge::kNone: break;
  }
  // Reached only through kNone.
  dng_throw_program_error("no merge for the model");
}
