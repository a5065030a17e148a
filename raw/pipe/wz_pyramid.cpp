/*
 * Builds image pyramids and filters local detail with them. A Gaussian pyramid halves the image
 * again and again; a Laplacian pyramid keeps, for each level but the last, what is lost by going
 * down one level and up again, and Collapse adds it back from the coarsest level to the finest.
 * LaplacianPyramidFilter either makes that split directly or lets LocalLaplacianFilter gather the
 * detail from many remapped copies of the finest level. The resampling and remapping run as float
 * pipes from a reader stage to a writer stage, and each pipe finishes before the next one reads
 * its result.
 */
#include "raw/pipe/wz_pyramid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// The image's samples over the area as floats, planes apart, rows of the
// area's width.
std::vector<real32> ReadFloat(const dng_image& image, const dng_int_rect& area, uint32 planes) {
  const uint32 type = image.PixelType();
  if (type != ttFloat && type != ttShort) dng_throw_program_error("pyramid images hold float or 16-bit samples");
  const size_t count = size_t(area.Width()) * area.Height() * planes;
  std::vector<real32> out(count);
  // Stays empty for a float image, which is read straight into out; the scaling loop at the end
  // then does nothing.
  std::vector<uint16> staging(type == ttShort ? count : 0);
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlane = 0;
  b.fPlanes = planes;
  b.fColStep = 1;
  b.fRowStep = int32(area.Width());
  b.fPlaneStep = int32(area.Width() * area.Height());
  b.fPixelType = type;
  b.fPixelSize = type == ttFloat ? 4 : 2;
  b.fData = type == ttFloat ? static_cast<void*>(out.data()) : static_cast<void*>(staging.data());
  // Edge pixels repeat outside the image, so an area that reaches past the bounds still comes back
  // filled.
  image.Get(b, dng_edge_repeat, 1, 1);
  for (size_t i = 0; i < staging.size(); ++i) out[i] = real32(staging[i]) * (1.0f / 65535.0f);
  return out;
}

std::unique_ptr<dng_image> FloatImage(dng_host& host, const dng_int_rect& bounds, uint32 planes) {
  return host.MakeImage(bounds, planes, ttFloat);
}

// Keeps the top left corner and rounds up, never below 1: 5 rows become 3, and 1 stays 1. Every
// halving goes through here, so levels of separately built pyramids match in size.
dng_int_rect HalfBounds(const dng_int_rect& b) {
  return dng_int_rect(b.t, b.l, b.t + std::max<int32>(1, (int32(b.Height()) + 1) / 2),
                      b.l + std::max<int32>(1, (int32(b.Width()) + 1) / 2));
}

// Reads `from`, resamples it onto `onto`'s bounds, optionally combines it
// with `combine` and writes `onto`.
void ResampleInto(dng_host& host, const dng_image& from, dng_image& onto, const dng_image* combine, bool subtract) {
  // The stages on the stack are appended with false and stay owned by this function; the combining
  // stage is made with new and appended with true, as nothing here deletes it.
  wz_pipe pipe;
  wz_stage_get_image reader(from);
  wz_stage_gaussian_resample resample(from.Bounds(), onto.Bounds(), from.Planes());
  pipe.AppendStage(&reader, false);
  pipe.AppendStage(&resample, false);
  if (combine) pipe.AppendStage(new wz_stage_add_subtract(*combine, subtract), true);
  wz_stage_put_image writer(&onto, false);
  pipe.AppendStage(&writer, false);
  pipe.PrepareAndRun(host, onto.Bounds(), wz_buffer_32, wz_buffer_none);
}

}  // namespace

wz_stage_gaussian_resample::wz_stage_gaussian_resample(const dng_int_rect& srcArea, const dng_int_rect& dstArea,
                                                       uint32 planes)
    : fFrom(srcArea), fTo(dstArea) {
  // An empty destination would make the scales below divide by zero.
  if (srcArea.IsEmpty() || dstArea.IsEmpty()) dng_throw_program_error("resampling an empty area");
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = planes;
  // Source pixels per destination pixel: above 1 when shrinking, below 1 when enlarging.
  fScaleV = real64(srcArea.Height()) / real64(dstArea.Height());
  fScaleH = real64(srcArea.Width()) / real64(dstArea.Width());
}

// Maps pixel centres, hence the two halves. From 8 rows to 4 the scale is 2, and row 0 lands on
// 0.5, midway between source rows 0 and 1; without the halves the result would shift against the
// source.
real64 wz_stage_gaussian_resample::SourceRow(int32 row) const { return fFrom.t + (row - fTo.t + 0.5) * fScaleV - 0.5; }
real64 wz_stage_gaussian_resample::SourceCol(int32 col) const { return fFrom.l + (col - fTo.l + 0.5) * fScaleH - 0.5; }

// Must cover every tap AddKernelTaps makes, so both use the same reach and have to change
// together. From 8 rows to 4 the reach is 4: destination rows 0 to 3 centre on 0.5 to 6.5 and ask
// for source rows -4 up to, not including, 12. The area may therefore leave the source image.
dng_int_rect wz_stage_gaussian_resample::SrcArea(const dng_int_rect& d) {
  const real64 reachV = 2.0 * std::max(1.0, fScaleV), reachH = 2.0 * std::max(1.0, fScaleH);
  return dng_int_rect(int32(std::floor(SourceRow(d.t) - reachV)), int32(std::floor(SourceCol(d.l) - reachH)),
                      int32(std::ceil(SourceRow(d.b - 1) + reachV)) + 1,
                      int32(std::ceil(SourceCol(d.r - 1) + reachH)) + 1);
}

namespace {

// Every destination row's or column's kernel: the first source index it
// reads, where its weights start in one array, and how many it has.
struct Taps {
  // The three arrays run in parallel, one entry per destination index; entry i owns count[i]
  // weights from start[i] on.
  std::vector<int32> first, start, count;
  std::vector<real32> weights;
};

// Appends one destination index, so calls must come in index order. The weight is exp(-2x²) with x
// in units of s, cut off at 2. Shrinking widens the kernel with the scale so that no source pixel
// is skipped, while enlarging keeps a reach of 2 source pixels. `w` is only scratch, reused
// between calls.
void AddKernelTaps(Taps& t, std::vector<real64>& w, real64 centre, real64 scale) {
  const real64 s = std::max(1.0, scale), reach = 2.0 * s;
  const int32 first = int32(std::ceil(centre - reach));
  const int32 last = int32(std::floor(centre + reach));
  real64 sum = 0;
  w.clear();
  for (int32 k = first; k <= last; ++k) {
    const real64 x = (k - centre) / s;
    w.push_back(std::fabs(x) < 2.0 ? std::exp(-2.0 * x * x) : 0.0);
    sum += w.back();
  }
  t.first.push_back(first);
  t.start.push_back(int32(t.weights.size()));
  t.count.push_back(int32(w.size()));
  // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value whatever the
  // phase of the centre.
  for (real64 v : w) t.weights.push_back(real32(v / sum));
}

}  // namespace

// Filters in two passes: along the rows into `across`, which has the source's height and the
// destination's width, then down the columns into dst. The tap indices are not checked against
// src, so src must cover SrcArea of dst's area. All working memory is local to the call, so
// threads share none of it.
void wz_stage_gaussian_resample::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  const dng_int_rect s = src.Area(), d = dst.Area();
  const size_t width = d.Width();
  Taps cols, rows;
  std::vector<real64> scratch;
  for (int32 c = d.l; c < d.r; ++c) AddKernelTaps(cols, scratch, SourceCol(c), fScaleH);
  for (int32 r = d.t; r < d.b; ++r) AddKernelTaps(rows, scratch, SourceRow(r), fScaleV);
  std::vector<real32> across(size_t(s.Height()) * width);
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    for (int32 r = s.t; r < s.b; ++r) {
      const real32* in = src.fBuffer.ConstPixel_T<real32>(r, s.l, p);
      real32* row = across.data() + size_t(r - s.t) * width;
      const auto one = [&](size_t c) {
        const real32* w = cols.weights.data() + cols.start[c];
        const real32* x = in + (cols.first[c] - s.l);
        real32 sum = 0;
        for (int32 k = 0; k < cols.count[c]; ++k) sum += w[k] * x[k];
        row[c] = sum;
      };
      size_t c = 0;
      // Four columns with as many taps at once: each sum adds its taps in
      // order, as alone, but four chains of additions overlap.
      for (; c + 4 <= width; c += 4) {
        const int32 n = cols.count[c];
        // At fractional scales neighbouring columns can differ in their number of taps; such a
        // group is done one column at a time.
        if (cols.count[c + 1] != n || cols.count[c + 2] != n || cols.count[c + 3] != n) {
          for (size_t i = c; i < c + 4; ++i) one(i);
          continue;
        }
        const real32 *w0 = cols.weights.data() + cols.start[c], *w1 = cols.weights.data() + cols.start[c + 1],
                     *w2 = cols.weights.data() + cols.start[c + 2], *w3 = cols.weights.data() + cols.start[c + 3];
        const real32 *x0 = in + (cols.first[c] - s.l), *x1 = in + (cols.first[c + 1] - s.l),
                     *x2 = in + (cols.first[c + 2] - s.l), *x3 = in + (cols.first[c + 3] - s.l);
        real32 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int32 k = 0; k < n; ++k) {
          s0 += w0[k] * x0[k];
          s1 += w1[k] * x1[k];
          s2 += w2[k] * x2[k];
          s3 += w3[k] * x3[k];
        }
        row[c] = s0;
        row[c + 1] = s1;
        row[c + 2] = s2;
        row[c + 3] = s3;
      }
      for (; c < width; ++c) one(c);
    }
    // Each output sample sums its column's taps in the same order as a
    // sample at a time would, a whole row per tap so that the sums vectorise.
    for (int32 r = 0; r < int32(d.Height()); ++r) {
      real32* out = dst.fBuffer.DirtyPixel_T<real32>(d.t + r, d.l, p);
      // The rows below are added into the output, so it has to start at zero.
      std::fill(out, out + width, real32(0));
      for (int32 k = 0; k < rows.count[r]; ++k) {
        const real32 w = rows.weights[size_t(rows.start[r] + k)];
        const real32* in = across.data() + size_t(rows.first[r] + k - s.t) * width;
        for (size_t c = 0; c < width; ++c) out[c] += w * in[c];
      }
    }
  }
}

wz_stage_add_subtract::wz_stage_add_subtract(const dng_image& image, bool subtract)
    : fImage(image), fSubtract(subtract) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = image.Planes();
}

void wz_stage_add_subtract::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  // Reads only this tile's part of the image, into memory of this call.
  const std::vector<real32> image = ReadFloat(fImage, area, fDstPlanes);
  const size_t w = area.Width();
  for (uint32 p = 0; p < fDstPlanes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      real32* t = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
      const real32* v = image.data() + (size_t(p) * area.Height() + size_t(r - area.t)) * w;
      // Subtracting takes the buffer from the image, not the reverse: with an enlarged coarser
      // level in the buffer, the result is the detail that level lacks.
      for (size_t c = 0; c < w; ++c) t[c] = fSubtract ? v[c] - t[c] : t[c] + v[c];
    }
}

wz_stage_remap::wz_stage_remap(const wz_laplacian_filter_params& params, real32 g, uint32 planes)
    : fParams(params), fG(g) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = planes;
}

// Bends each sample's distance from fG. Up to sigma the distance follows a power curve, beyond it
// a line of slope beta, and both give sigma where they meet. With fG 0.5, sigma 0.2 and alpha 0.5,
// the sample 0.55 becomes 0.5 + 0.2 * sqrt(0.25) = 0.6, so an alpha below 1 strengthens small
// detail. With beta 0.5, 0.9 becomes 0.5 + 0.2 + 0.5 * 0.2 = 0.8.
void wz_stage_remap::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const real64 alpha = fParams.fAlpha, beta = fParams.fBeta, sigma = fParams.fSigma;
  // With these values the two formulas reduce to a clamp, which saves the pow per sample.
  const bool clampOnly = alpha == 1.0 && beta == 0.0;
  for (uint32 p = 0; p < fDstPlanes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      real32* t = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
      for (uint32 c = 0; c < area.Width(); ++c) {
        const real64 d = t[c] - fG, m = std::fabs(d), sign = d < 0 ? -1.0 : 1.0;
        if (clampOnly) {
          t[c] = real32(std::clamp<real64>(t[c], fG - sigma, fG + sigma));
        } else if (m <= sigma) {
          // A zero sigma gets here only with m at 0; the test avoids 0/0 and leaves the sample at
          // fG.
          t[c] = real32(fG + sign * sigma * (sigma > 0 ? std::pow(m / sigma, alpha) : 0.0));
        } else {
          t[c] = real32(fG + sign * (sigma + beta * (m - sigma)));
        }
      }
    }
}

wz_stage_update_pyramid::wz_stage_update_pyramid(real32 a, real32 b, real32 c, bool first, bool last,
                                                 const dng_image& remapped, const dng_image& guide, dng_image& output)
    : fA(a), fB(b), fC(c), fFirst(first), fLast(last), fR(remapped), fGuide(guide), fOut(output) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = remapped.Planes();
}

// The buffer arrives holding the enlarged coarser level of the remapped image, and fR minus it is
// the detail. That detail is added to fOut, weighted by how close the guide is to fB: the weight
// rises from 0 at fA to 1 at fB and falls to 0 at fC. For a guide of 2.25, the pass centred on 2
// gives 0.75 and the pass centred on 3 gives 0.25, so neighbouring passes add up to 1.
void wz_stage_update_pyramid::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const std::vector<real32> R = ReadFloat(fR, area, fDstPlanes), G = ReadFloat(fGuide, area, fDstPlanes);
  // The running total of the earlier passes; the passes over one output must therefore follow one
  // another.
  std::vector<real32> E = ReadFloat(fOut, area, fDstPlanes);
  const size_t w = area.Width();
  for (uint32 p = 0; p < fDstPlanes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      const real32* u = buffer.fBuffer.ConstPixel_T<real32>(r, area.l, p);
      const size_t base = (size_t(p) * area.Height() + size_t(r - area.t)) * w;
      for (size_t c = 0; c < w; ++c) {
        const real32 detail = R[base + c] - u[c], D = G[base + c];
        real32& e = E[base + c];
        // The first centre takes everything below it at full weight and the last everything above,
        // so guide values outside the sampled range still get their detail. If all three centres
        // are equal, no ramp is entered and nothing divides by zero.
        if (fFirst) {
          if (D < fB)
            e += detail;
          else if (D < fC)
            e += detail * (D - fC) / (fB - fC);
        } else if (fLast) {
          if (D >= fB)
            e += detail;
          else if (D >= fA)
            e += detail * (D - fA) / (fB - fA);
        } else if (D >= fA && D < fB) {
          e += detail * (D - fA) / (fB - fA);
        } else if (D >= fB && D < fC) {
          e += detail * (D - fC) / (fB - fC);
        }
      }
    }
  dng_pixel_buffer out;
  out.fArea = area;
  out.fPlane = 0;
  out.fPlanes = fDstPlanes;
  out.fColStep = 1;
  out.fRowStep = int32(w);
  out.fPlaneStep = int32(w * area.Height());
  out.fPixelType = ttFloat;
  out.fPixelSize = 4;
  out.fData = E.data();
  fOut.Put(out);
}

// Counts up to the first empty slot, so levels have to be filled from 0 without gaps.
uint32 wz_base_pyramid::LevelCount() const {
  uint32 n = 0;
  while (n < kMaxLevels && fLevels[n]) ++n;
  return n;
}

const dng_image& wz_base_pyramid::Level(uint32 level) const {
  if (level >= kMaxLevels || !fLevels[level]) {
    dng_throw_program_error("Requesting pyramid level that has not been computed.");
  }
  return *fLevels[level];
}

dng_image& wz_base_pyramid::Level(uint32 level) {
  return const_cast<dng_image&>(static_cast<const wz_base_pyramid&>(*this).Level(level));
}

const dng_image& wz_base_pyramid::LastLevel() const {
  const uint32 n = LevelCount();
  if (n == 0) dng_throw_program_error("Empty pyramid!");
  return *fLevels[n - 1];
}

// Returns the level just before the first one whose longer side is under 128. Longer sides of
// 1000, 500, 250 and 125 give level 2. Level 0 is not tested itself, so a small image gives 0, as
// does an empty pyramid.
uint32 wz_base_pyramid::StatsLevel() const {
  const uint32 n = LevelCount();
  for (uint32 i = 1; i < n; ++i) {
    const dng_image& level = *fLevels[i];
    if (std::max(level.Width(), level.Height()) < 128) return i - 1;
  }
  return n ? n - 1 : 0;
}

void wz_base_pyramid::Clear() {
  for (auto& level : fLevels) level.reset();
}

std::unique_ptr<dng_image> wz_base_pyramid::Collapse(dng_host& host, wz_pyramid_job* job) const {
  const uint32 n = LevelCount();
  if (n == 0) dng_throw_program_error("Cannot collapse an empty pyramid.");
  // Works on a copy, so the pyramid is unchanged and can be collapsed again.
  std::unique_ptr<dng_image> current = fLevels[n - 1]->Clone();
  for (int32 level = int32(n) - 2; level >= 0; --level) {
    const dng_image& target = *fLevels[level];
    std::unique_ptr<dng_image> next = FloatImage(host, target.Bounds(), target.Planes());
    ResampleInto(host, *current, *next, &target, false);
    // Runs before the result is enlarged, so what the job changes carries into all finer levels.
    // It is not called for the coarsest level, and so not at all when there is only one.
    if (job) job->Run(host, *next, uint32(level));
    current = std::move(next);
  }
  return current;
}

// Level 0 keeps the image's own sample type and the smaller levels are float. It is stored even
// when levelLimit is 0. The image must not be a level of this same pyramid, because Clear runs
// before it is copied.
void wz_gaussian_pyramid::Build(dng_host& host, const dng_image& image, uint32 levelLimit) {
  Clear();
  fLevels[0] = image.Clone();
  const uint32 n = std::min(levelLimit, kMaxLevels);
  for (uint32 i = 0; i + 1 < n; ++i) {
    const dng_int_rect b = fLevels[i]->Bounds();
    // Stops at a single pixel, which HalfBounds would only repeat; a 5 by 1 image gives 5, 3, 2
    // and 1.
    if (b.Height() < 2 && b.Width() < 2) break;
    fLevels[i + 1] = FloatImage(host, HalfBounds(b), image.Planes());
    ResampleInto(host, *fLevels[i], *fLevels[i + 1], nullptr, false);
  }
}

void wz_laplacian_pyramid::BuildFromGaussian(dng_host& host, const wz_gaussian_pyramid& g) {
  Clear();
  const uint32 n = g.LevelCount();
  if (n == 0) return;
  for (uint32 i = 0; i + 1 < n; ++i) {
    // Detail is signed, so it is kept in float whatever the image held.
    fLevels[i] = FloatImage(host, g.Level(i).Bounds(), g.Level(i).Planes());
    // Enlarges with the same resampling that Collapse uses, so adding the levels back restores the
    // image up to rounding.
    ResampleInto(host, g.Level(i + 1), *fLevels[i], &g.Level(i), true);
  }
  fLevels[n - 1] = g.Level(n - 1).Clone();
}

// Zeroes the detail levels because the update stage adds to them. Without copyLast the last level
// is only allocated, and the caller has to fill it.
void wz_laplacian_pyramid::MakeEmptyLike(dng_host& host, const wz_gaussian_pyramid& g, bool copyLast) {
  Clear();
  const uint32 n = g.LevelCount();
  for (uint32 i = 0; i + 1 < n; ++i) {
    fLevels[i] = FloatImage(host, g.Level(i).Bounds(), g.Level(i).Planes());
    fLevels[i]->SetZero(fLevels[i]->Bounds());
  }
  if (n) {
    fLevels[n - 1] =
        copyLast ? g.Level(n - 1).Clone() : host.MakeImage(g.Level(n - 1).Bounds(), g.Level(n - 1).Planes(), ttFloat);
  }
}

void LocalLaplacianFilter(dng_host& host, const wz_gaussian_pyramid& g, wz_laplacian_pyramid& l, real64 low,
                          real64 high, real64 centre, const wz_laplacian_filter_params& params) {
  // Centres are spread evenly over the range, cut to 20 either side of `centre`, with at least two
  // of them and a spacing of at most 1. For a range of 0 to 10.5 around 5 that is 12 centres, 10.5
  // / 11 or about 0.95 apart.
  const real64 lo = std::max(low, centre - 20.0), hi = std::min(high, centre + 20.0);
  const int32 n = std::max<int32>(2, int32(std::ceil(hi - lo)) + 1);
  const real64 step = (hi - lo) / (n - 1);
  l.MakeEmptyLike(host, g, true);
  const uint32 count = g.LevelCount();
  // With a single level there is no detail to filter, and the copied last level is already the
  // result.
  if (count < 2) return;
  for (int32 k = 0; k < n; ++k) {
    // a and c are the neighbouring centres, where this pass's weight reaches zero.
    const real32 gk = real32(lo + k * step), a = real32(gk - step), c = real32(gk + step);
    const dng_image& g0 = g.Level(0);
    std::unique_ptr<dng_image> r = FloatImage(host, g0.Bounds(), g0.Planes());
    {
      wz_pipe pipe;
      wz_stage_get_image reader(g0);
      wz_stage_remap remap(params, gk, g0.Planes());
      wz_stage_put_image writer(r.get(), false);
      pipe.AppendStage(&reader, false);
      pipe.AppendStage(&remap, false);
      pipe.AppendStage(&writer, false);
      pipe.PrepareAndRun(host, g0.Bounds(), wz_buffer_32, wz_buffer_none);
    }
    // Each level's detail of the remapped image: it minus up(down(it)).
    for (uint32 o = 0; o + 1 < count; ++o) {
      std::unique_ptr<dng_image> t = FloatImage(host, HalfBounds(r->Bounds()), r->Planes());
      // The remapped image's own pyramid is made on the way down, so only two of its levels exist
      // at a time.
      ResampleInto(host, *r, *t, nullptr, false);
      wz_pipe pipe;
      wz_stage_get_image reader(*t);
      wz_stage_gaussian_resample up(t->Bounds(), r->Bounds(), r->Planes());
      wz_stage_update_pyramid update(a, gk, c, k == 0, k == n - 1, *r, g.Level(o), l.Level(o));
      pipe.AppendStage(&reader, false);
      pipe.AppendStage(&up, false);
      pipe.AppendStage(&update, false);
      pipe.PrepareAndRun(host, r->Bounds(), wz_buffer_32, wz_buffer_none);
      // Has to follow the run, which still reads both images; the smaller one becomes the next
      // level's input.
      r = std::move(t);
    }
  }
}

std::unique_ptr<dng_image> LaplacianPyramidFilter(dng_host& host, const dng_image& image, real64 low, real64 high,
                                                  real64 centre, const wz_laplacian_filter_params& params) {
  wz_gaussian_pyramid g;
  g.Build(host, image, wz_base_pyramid::kMaxLevels);
  wz_laplacian_pyramid l;
  // With both at 1 the remapping returns its input, so the plain split gives the same detail
  // without a pass per centre.
  if (params.fAlpha == 1.0 && params.fBeta == 1.0) {
    l.BuildFromGaussian(host, g);
  } else {
    LocalLaplacianFilter(host, g, l, low, high, centre, params);
  }
  // The Laplacian levels are images of their own, so the Gaussian ones can be freed before
  // Collapse allocates more.
  g.Clear();
  return l.Collapse(host);
}
