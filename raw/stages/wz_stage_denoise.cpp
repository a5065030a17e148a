/*
 * Removes noise from a tile's luminance and chroma planes with a pyramid of halved images. Process
 * lays out the areas and scratch planes, ReducePyramid builds the coarser levels, SmoothChroma
 * filters chroma at half size, Reconstruct works back from the coarsest level to full size, and
 * WriteBack stores the result or the difference it made. What belongs to one tile travels in a
 * tile_state; the stage's own members are set in the constructor and in Prepare and only read
 * while tiles run. The cache stage at the end digests the inputs of a denoised level into its key.
 */
#include "raw/stages/wz_stage_denoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/files/dng_color_spec.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_denoise_level.h"
#include "raw/stages/wz_stage_scratch.h"

// Pyramid geometry: every level shares the tile's coordinates, its samples
// counted from the origin o, so halving and doubling work on offsets to o.
struct wz_denoise_grid {
  // Process sets this to the aligned corner of the tile minus fPad, two samples inside the source
  // area.
  dng_int_point o;
  // The shift rounds down on both sides of the origin: offset 5 goes to 2 and offset -1 to -1.
  // Offsets 4 and 5 therefore share coarse sample 2, which Twice puts back at 4.
  int32 Half(int32 v, int32 origin) const { return origin + ((v - origin) >> 1); }
  int32 Twice(int32 v, int32 origin) const { return origin + ((v - origin) * 2); }
  dng_int_rect Halved(const dng_int_rect& a) const {
    return dng_int_rect(Half(a.t, o.v), Half(a.l, o.h), Half(a.b, o.v), Half(a.r, o.h));
  }
  dng_int_rect Doubled(const dng_int_rect& a) const {
    return dng_int_rect(Twice(a.t, o.v), Twice(a.l, o.h), Twice(a.b, o.v), Twice(a.r, o.h));
  }
};

namespace {

constexpr const char* kWorkScratch = "wz_stage_denoise 16 or 32 buffer";
constexpr const char* kLumScratch = "wz_stage_denoise lum buffer";
constexpr const char* kChromaScratch = "wz_stage_denoise 32 buffer";
constexpr const char* kLocalScratch = "wz_stage_denoise_local";
constexpr uint32 kChromaPlanes = 5;
constexpr uint32 kLumMapPlanes = 3;
// In the work scratch, planes 0 to 2 hold full size, 3 takes filter output on its way and 4 the
// expanded coarser luminance. The constructor hands out planes from 5 on to the coarser levels.
constexpr uint32 kScratchPlane = 3;
constexpr uint32 kCoarserPlane = 4;

dng_int_rect Grow(const dng_int_rect& a, int32 n) { return dng_int_rect(a.t - n, a.l - n, a.b + n, a.r + n); }
// Works for powers of two only: 13 with 8 gives 16.
int32 RoundUp(int32 v, int32 multiple) { return (v + multiple - 1) & ~(multiple - 1); }

// Copies raw bytes, so both buffers must have the same pixel type and adjacent samples along a
// row.
void CopyPlane(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
               const dng_int_rect& area) {
  for (int32 r = area.t; r < area.b; ++r)
    std::memcpy(dst.DirtyPixel(r, area.l, dstPlane), src.ConstPixel(r, area.l, srcPlane),
                size_t(area.Width()) * src.fPixelSize);
}

// Even coordinates are also even offsets from the grid's origin, because the aligned corner and
// fPad are both even. Reduce starting here thus picks the samples that belong to the coarser grid.
dng_int_rect EvenTopLeft(dng_int_rect a) {
  a.t &= ~1;
  a.l &= ~1;
  return a;
}

// The 5-tap kernel [0.05, 0.25, 0.4, 0.25, 0.05] in both forms.
const int16 kReduceTaps16[3] = {6554, 4096, 819};
const real32 kReduceTaps32[3] = {0.4f, 0.25f, 0.05f};

// One level down: rows area.t - 2 .. area.b + 1 filtered along the rows into
// the temporary plane, then every second row and column filtered down the
// columns into the coarser plane at the halved position.
template <typename T>
void Reduce(const wz_denoise_grid& g, const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp,
            uint32 tempPlane, dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  for (int32 r = area.t - 2; r <= area.b + 1; ++r) {
    if constexpr (sizeof(T) == 2)
      k.ConvolveRowsS16(src.ConstPixel_T<int16>(r, area.l, srcPlane), temp.DirtyPixel_T<int16>(r, area.l, tempPlane),
                        area.Width(), kReduceTaps16, 2);
    else
      k.FilterRowSymmetric32(src.ConstPixel_T<real32>(r, area.l, srcPlane),
                             temp.DirtyPixel_T<real32>(r, area.l, tempPlane), area.Width(), kReduceTaps32, 2);
  }
  // The column filter reads the temporary plane, so its row step counts, not that of the source.
  const int64 step = temp.fRowStep;
  for (int32 u = area.t; u < area.b; u += 2) {
    const T* c = temp.ConstPixel_T<T>(u, area.l, tempPlane);
    T* out = dst.DirtyPixel_T<T>(g.Half(u, g.o.v), g.Half(area.l, g.o.h), dstPlane);
    for (uint32 v = 0, i = 0; v < area.Width(); v += 2, ++i) {
      // The 16-bit taps add up to 6554 + 2 * 4096 + 2 * 819 = 16384, which the shift by 14 divides
      // out. The 2 added inside the 4096 term contributes 8192, the half needed for rounding.
      const T* p = c + v;
      if constexpr (sizeof(T) == 2)
        out[i] = int16(
            ((int32(p[-2 * step]) + p[2 * step]) * 819 + (int32(p[-step]) + p[step] + 2) * 4096 + int32(p[0]) * 6554) >>
            14);
      else
        out[i] = 0.05f * (p[-2 * step] + p[2 * step]) + 0.25f * (p[-step] + p[step]) + 0.4f * p[0];
    }
  }
}

// The coarser plane brought to the finer grid over area, each 2 x 2 block
// from the coarse sample at its top-left and that sample's neighbours.
template <typename T>
void Expand(const wz_denoise_grid& g, const dng_pixel_buffer& coarse, uint32 coarsePlane, dng_pixel_buffer& dst,
            uint32 dstPlane, const dng_int_rect& area) {
  const int64 step = coarse.fRowStep;
  for (int32 y = area.t; y < area.b; ++y) {
    // The position in its 2 x 2 block picks the weights. Along one axis they are twice the
    // reducing taps: 0.1, 0.8, 0.1 on a coarse sample and 0.5, 0.5 between two. Their products
    // give 0.64, 0.08 and 0.01 on a sample, 0.4 and 0.05 between two, and 0.25 in the middle of
    // four.
    const bool lower = ((y - g.o.v) & 1) != 0;
    const int32 i = g.Half(y, g.o.v);
    T* out = dst.DirtyPixel_T<T>(y, area.l, dstPlane);
    for (int32 x = area.l; x < area.r; ++x) {
      const bool right = ((x - g.o.h) & 1) != 0;
      // Neighbours are read one sample to either side, so the coarse plane must be defined one
      // sample beyond the halved area.
      const T* c = coarse.ConstPixel_T<T>(i, g.Half(x, g.o.h), coarsePlane);
      auto at = [&](int32 dy, int32 dx) { return c[dy * step + dx]; };
      T& o = out[x - area.l];
      // Each set of integer weights adds up to 16384, for example 10484 + 4 * 1311 + 4 * 164, so a
      // flat area comes out unchanged.
      if constexpr (sizeof(T) == 2) {
        int32 v;
        if (!lower && !right)
          v = (10484 * at(0, 0) + 1311 * (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) +
               164 * (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)) + 8192) >>
              14;
        else if (!lower)
          v = (6554 * (at(0, 0) + at(0, 1)) + 819 * (at(-1, 0) + at(-1, 1) + at(1, 0) + at(1, 1)) + 8192) >> 14;
        else if (!right)
          v = (6554 * (at(0, 0) + at(1, 0)) + 819 * (at(0, -1) + at(1, -1) + at(0, 1) + at(1, 1)) + 8192) >> 14;
        else
          v = (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1) + 2) >> 2;
        o = int16(v);
      } else {
        if (!lower && !right)
          o = 0.639892578125f * at(0, 0) + 0.08001709f * (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) +
              0.010009765625f * (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1));
        else if (!lower)
          o = 0.4000244f * (at(0, 0) + at(0, 1)) + 0.049987793f * (at(-1, 0) + at(-1, 1) + at(1, 0) + at(1, 1));
        else if (!right)
          o = 0.4000244f * (at(0, 0) + at(1, 0)) + 0.049987793f * (at(0, -1) + at(1, -1) + at(0, 1) + at(1, 1));
        else
          o = 0.25f * (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1));
      }
    }
  }
}

}  // namespace

// Made on the stack for each call of Process, so threads working on different tiles share none of
// it.
struct wz_stage_denoise::tile_state {
  explicit tile_state(dng_pixel_buffer& buffer) : b(buffer) {}
  // The pipe's own tile. It stays unchanged until WriteBack, since level 0 filtering and the noise
  // output both need the source samples.
  dng_pixel_buffer& b;
  dng_pixel_buffer w, m, f, local;
  bool isFloat = false;
  bool hasLocal = false;
  wz_denoise_grid g;
  dng_int_rect r;               // the destination area
  dng_int_rect aligned;         // r aligned and stretched to the pyramid's grid
  dng_int_rect source;          // what the stage reads around r
  std::vector<dng_int_rect> x;  // per level, the area the level filter covers
};

real64 wz_high_pass_threshold_function::Evaluate(real64 x) const {
  // Zero at x = 0.5, the place of an empty detail value, and rising towards 1 on both sides when
  // fK is negative. A positive fK gives 0 throughout because of the clamp.
  return std::clamp(1.0 - std::exp(fK * (x - 0.5) * (x - 0.5)), 0.0, 1.0);
}

wz_stage_denoise::wz_stage_denoise(const wz_denoise_stage_params& params,
                                   std::shared_ptr<const wz_local_correction_masks> masks)
    : fParams(params), fMasks(std::move(masks)), fLuminance(params.lumOn), fColor(params.colorOn) {
  // Luminance uses three halvings; chroma alone needs one, as it is filtered at half size.
  fLevels = fLuminance ? 4 : 2;
  if (fLevels < 2 || fLevels > 4) dng_throw_program_error("Bad fLevels param.");
  // Reconstruct indexes these vectors by level, so they need one entry for each.
  if (fLuminance && (params.edgeHigh.size() != fLevels || params.edgeLow.size() != fLevels ||
                     params.lumRange.size() != fLevels || params.smoothFactor.size() != fLevels))
    dng_throw_program_error("Mismatch in luminance NR parameter vector sizes.");
  if (fColor && params.chromaRadius == 0) dng_throw_program_error("the chroma filter needs a radius");
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;

  fReductions = fLevels - 1;
  // 8 with luminance, 2 with chroma alone: the size of a block that becomes one sample at the
  // coarsest level.
  fAlign = 1u << fReductions;
  fLumBorder = fLuminance ? (params.simpleEdges ? 4 : 16) : 0;
  int32 b = 0;
  if (fLuminance) {
    b = fLumBorder;
    // The border is counted at the coarsest level. Chroma is filtered at level 1, four times finer
    // than level 3, so a quarter of its radius, rounded up, is enough here: 5 becomes 2.
    if (fColor) b = std::max(b, int32(params.chromaRadius + 3) >> 2);
  } else if (fColor) {
    b = int32(params.chromaRadius);
  }
  fBorder = (b + 1) & ~1;
  fPad = fBorder + 2;
  // Carries the border back to full size, doubling it and adding the reducing filter's reach of 2
  // at each level. A border of 4 starts as 6 and grows to 14, 30 and 62 over three halvings. The
  // result stays even.
  for (uint32 i = 0; i < fReductions; ++i) fPad = 2 * fPad + 2;

  fChromaHighPass = params.rankStrength >= 1 && params.highPassCoef[0] != 0.0 && params.highPassCoef[1] != 0.0;
  // Larger words are no clamp the rank kernels know; they would leave the
  // band's scratch unwritten.
  if (fColor && fChromaHighPass && params.rankStrength > 1024) dng_throw_program_error("rank strength out of range");
  fAnyGreyPreview = params.greyPreview[0] || params.greyPreview[1] || params.greyPreview[2];
  // With chroma alone, level 1 takes planes 5 to 7 and the detail bands, if used, 8 and 9, which
  // makes ten planes. With luminance alone a coarser level has one plane, so entries 1 and 2 exist
  // only when fColor is set.
  uint32 next = 5;
  fLevelPlanes.push_back({0, 1, 2});
  for (uint32 level = 1; level < fLevels; ++level) {
    if (fColor) {
      fLevelPlanes.push_back({next, next + 1, next + 2});
      next += 3;
    } else {
      fLevelPlanes.push_back({next});
      next += 1;
    }
  }
  if (fColor && fChromaHighPass)
    for (uint32 k = 0; k < fReductions; ++k) {
      if (k == 0) fDetailPlanes = {next, next + 1};
      next += 2;
    }
  fWorkPlanes = next;
}

wz_stage_denoise::~wz_stage_denoise() = default;

dng_int_rect wz_stage_denoise::Aligned(const dng_int_rect& r) const {
  const int32 a = int32(fAlign);
  // Rounds outward, also below zero: with fAlign 8, rows 13 to 50 become 8 to 56, and -3 goes to
  // -8.
  return dng_int_rect(r.t & ~(a - 1), r.l & ~(a - 1), RoundUp(r.b, a), RoundUp(r.r, a));
}

dng_int_rect wz_stage_denoise::SrcArea(const dng_int_rect& dstArea) {
  const dng_int_rect a = Aligned(dstArea);
  const int32 mask = int32(fAlign) - 1;
  // Follows a length down the pyramid, adds the border at the coarsest level and doubles it back
  // up. With chroma alone and radius 3, fPad is 14: a length of 100 becomes 114, then 58, 62 with
  // the border, 126 at full size and 128 after rounding. The 2 samples added around the result
  // serve the first reduction.
  auto extent = [&](int32 n) {
    n += fPad;
    n = ((n + mask - 2) & ~mask) + 2;
    for (uint32 i = 0; i < fReductions; ++i) n = (n + 2) >> 1;
    n += fBorder;
    for (uint32 i = 0; i < fReductions; ++i) n = 2 * n + 2;
    return RoundUp(n, 8);
  };
  const int32 t = a.t - fPad, l = a.l - fPad;
  return Grow(dng_int_rect(t, l, t + extent(int32(a.Height())), l + extent(int32(a.Width()))), 2);
}

dng_int_point wz_stage_denoise::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  // A tile starting at -1 is the worst case for alignment: with fAlign 8 it is stretched by 7
  // samples in front. The size found here thus covers tiles of this size at other positions.
  return SrcArea(dng_int_rect(-1, -1, tileSize.v - 1, tileSize.h - 1)).Size();
}

void wz_stage_denoise::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                               const dng_int_rect&, dng_memory_allocator& allocator, dng_abort_sniffer*) {
  fBufferKind = bufferKind;
  if (fColor && fChromaHighPass)
    for (uint32 band = 0; band < 2; ++band) {
      const real64 c = fParams.highPassCoef[band];
      // The coefficients are meant for differences in 16-bit steps. Float samples span 0 to 1, so
      // the squared distance has to be scaled by 65535 squared.
      if (bufferKind == wz_buffer_32) {
        fHighPassTable32[band].Initialize(allocator, wz_high_pass_threshold_function(c * 65535.0 * 65535.0));
      } else {
        std::vector<uint16>& table = fHighPassTable16[band];
        table.resize(65536);
        for (int32 i = 0; i < 65536; ++i) {
          // Entry i stands for detail i - 32768 and stores what is left of it, again offset by
          // 32768. With c at -0.0001, a detail of 100 keeps a share of 0.63 and is stored as 32768
          // + 63.
          const real64 v = i - 32768;
          const real64 kept = std::clamp(1.0 - std::exp(c * v * v), 0.0, 1.0);
          table[size_t(i)] = uint16(std::clamp<int64>(std::llround(v * kept) + 32768, 0, 65535));
        }
      }
    }
  const dng_int_point s = SrcTileSize(tileSize, dng_int_rect());
  const dng_int_rect source(0, 0, s.v, s.h);
  pipe.ReserveScratch(ScratchPlanesBytes(source.Size(), fWorkPlanes, bufferKind == wz_buffer_32 ? ttFloat : ttSShort),
                      kWorkScratch);
  if (fLuminance) pipe.ReserveScratch(ScratchPlanesBytes(s, kLumMapPlanes, ttSShort), kLumScratch);
  if (fColor) pipe.ReserveScratch(ScratchPlanesBytes(s, kChromaPlanes, ttFloat), kChromaScratch);
  if (fMasks) pipe.ReserveScratch(ScratchPlanesBytes(tileSize, 1, ttFloat), kLocalScratch);
}

void wz_stage_denoise::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                  const dng_int_rect& dstArea) {
  if (!buffer.IsSigned()) dng_throw_program_error("the denoise stage works on signed samples");
  Process(pipe, threadIndex, buffer.fBuffer, dstArea);
}

void wz_stage_denoise::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                  const dng_int_rect& dstArea) {
  Process(pipe, threadIndex, buffer.fBuffer, dstArea);
}

void wz_stage_denoise::Process(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& b, const dng_int_rect& dstArea) {
  // With both parts off the tile passes through as it came.
  if ((!fLuminance && !fColor) || dstArea.IsEmpty()) return;
  tile_state t(b);
  t.isFloat = b.fPixelType == ttFloat;
  t.r = dstArea;
  t.source = SrcArea(dstArea);
  if (dng_int_rect_intersection(t.source, b.fArea) != t.source || b.fPlanes < 3)
    dng_throw_program_error("the denoise stage was given less than it reads");

  const dng_int_rect a = Aligned(dstArea);
  t.g.o = dng_int_point(a.t - fPad, a.l - fPad);
  const int32 mask = int32(fAlign) - 1;
  // The end is chosen so that growing by 2 and halving come out even at each level. For height
  // 256, fPad 62 and fAlign 8 the bottom lies 322 below the origin, and the next levels end at
  // 162, 82 and 42. It never falls short of the aligned tile.
  t.aligned = dng_int_rect(a.t, a.l, t.g.o.v + 2 + ((int32(a.Height()) + fPad - 2 + mask) & ~mask),
                           t.g.o.h + 2 + ((int32(a.Width()) + fPad - 2 + mask) & ~mask));
  t.x.push_back(t.aligned);
  // Each coarser area includes the 2 samples the finer one needs around it, so Expand finds its
  // neighbours filtered.
  for (uint32 k = 0; k < fReductions; ++k) t.x.push_back(t.g.Halved(Grow(t.x.back(), 2)));

  t.w = ScratchPlanes(pipe, threadIndex, t.source, fWorkPlanes, b.fPixelType, kWorkScratch);
  // Coarser levels read a little beyond what their parents produced; zeros
  // keep those reads defined (the margins never reach the destination).
  // Level k lies in the top-left corner of its planes, 1 / 2^k of the tile.
  const dng_int_point inner = Grow(t.source, -2).Size();
  for (uint32 k = 1; k < fLevels; ++k) {
    const dng_int_rect used(t.source.t, t.source.l, std::min(t.source.b, t.g.o.v + (inner.v >> k) + 3),
                            std::min(t.source.r, t.g.o.h + (inner.h >> k) + 3));
    for (uint32 p : fLevelPlanes[k])
      for (int32 row = used.t; row < used.b; ++row)
        std::memset(t.w.DirtyPixel(row, used.l, p), 0, size_t(used.Width()) * t.w.fPixelSize);
  }
  if (fLuminance) t.m = ScratchPlanes(pipe, threadIndex, t.source, kLumMapPlanes, ttSShort, kLumScratch);
  if (fColor) t.f = ScratchPlanes(pipe, threadIndex, t.source, kChromaPlanes, ttFloat, kChromaScratch);
  // The local mask is needed over the destination only, because it acts on the level 0 luminance
  // alone.
  if (fMasks && fLuminance) {
    t.local = ScratchPlanes(pipe, threadIndex, dstArea, 1, ttFloat, kLocalScratch);
    t.hasLocal = fMasks->MaskPlane(t.local, 0, dstArea, kWZLocalLuminanceNoise, pipe.ThreadSniffer(threadIndex));
  }

  // The order matters: the detail bands are taken from level 1 chroma before SmoothChroma
  // overwrites it, and SmoothChroma is guided by level 1 luminance before Reconstruct filters
  // that.
  ReducePyramid(t);
  if (fColor) SmoothChroma(t);
  Reconstruct(t);
  WriteBack(t);
}

void wz_stage_denoise::ReducePyramid(tile_state& t) const {
  auto reduce = [&](const dng_pixel_buffer& src, uint32 srcPlane, uint32 dstPlane, const dng_int_rect& area) {
    if (t.isFloat)
      Reduce<real32>(t.g, src, srcPlane, t.w, kScratchPlane, t.w, dstPlane, area);
    else
      Reduce<int16>(t.g, src, srcPlane, t.w, kScratchPlane, t.w, dstPlane, area);
  };
  // Luminance: every level from the whole source inset by the filter's reach.
  dng_int_rect area = Grow(t.source, -2);
  for (uint32 k = 0; k + 1 < fLevels; ++k) {
    // The first luminance reduction runs even with luminance denoising off, since the chroma
    // filter needs level 1 luminance as its guide.
    if (fLuminance || k == 0) {
      if (k == 0)
        reduce(t.b, 0, fLevelPlanes[1][0], area);
      else
        reduce(t.w, fLevelPlanes[k][0], fLevelPlanes[k + 1][0], area);
    }
    area = dng_int_rect(area.t, area.l, area.t + int32(area.Height() / 2), area.l + int32(area.Width() / 2));
  }
  if (!fColor) return;
  // Chroma: level 1 only, over what the chroma filter reads around the
  // destination.
  const int32 radius = int32(fParams.chromaRadius);
  const dng_int_rect grown = Grow(t.aligned, fChromaHighPass ? 4 : 2);
  // Three linked areas: l1 is the part of level 1 needed, l0 the same part at full size, and c0 is
  // l0 widened by the chroma radius, which counts double at full size.
  const dng_int_rect l1 = EvenTopLeft(t.g.Halved(grown));
  const dng_int_rect l0 = t.g.Doubled(l1);
  const dng_int_rect c0 = EvenTopLeft(t.g.Doubled(Grow(t.g.Halved(l0), radius)));
  for (uint32 p = 1; p <= 2; ++p) reduce(t.b, p, fLevelPlanes[1][p], c0);
  if (fChromaHighPass) {
    // What the reduction took out of each chroma plane, halved.
    for (uint32 p = 1; p <= 2; ++p) {
      // A difference of two 16-bit samples can need 17 bits, so half of it is kept, rounded: 100
      // against an expanded 61 is stored as 20. ExpandWithDetail has to double it again.
      const uint32 band = fDetailPlanes[p - 1];
      if (t.isFloat)
        Expand<real32>(t.g, t.w, fLevelPlanes[1][p], t.w, band, l0);
      else
        Expand<int16>(t.g, t.w, fLevelPlanes[1][p], t.w, band, l0);
      for (int32 row = l0.t; row < l0.b; ++row) {
        if (t.isFloat) {
          const real32* x = t.b.ConstPixel_T<real32>(row, l0.l, p);
          real32* d = t.w.DirtyPixel_T<real32>(row, l0.l, band);
          for (uint32 c = 0; c < l0.Width(); ++c) d[c] = (x[c] - d[c]) * 0.5f;
        } else {
          const int16* x = t.b.ConstPixel_T<int16>(row, l0.l, p);
          int16* d = t.w.DirtyPixel_T<int16>(row, l0.l, band);
          for (uint32 c = 0; c < l0.Width(); ++c) d[c] = int16((int32(x[c]) - d[c] + 1) >> 1);
        }
      }
    }
    CleanDetailBands(t);
  }
}

void wz_stage_denoise::CleanDetailBands(tile_state& t) const {
  // Small detail is noise: isolated spikes are first pulled in to their
  // neighbourhood's ranks, then each value keeps the share its threshold
  // curve gives it. The clamp reads unclamped neighbours, so it goes into
  // the scratch plane and the band is rewritten from there.
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The bands are cleaned over the destination only, which is the part WriteBack copies.
  const dng_int_rect& r = t.r;
  const uint32 mode = fParams.rankStrength;
  for (uint32 band = 0; band < 2; ++band) {
    const uint32 plane = fDetailPlanes[band];
    for (int32 row = r.t; row < r.b; ++row) {
      if (t.isFloat)
        k.RankFilterRows32(t.w.ConstPixel_T<real32>(row - 1, r.l, plane), t.w.ConstPixel_T<real32>(row, r.l, plane),
                           t.w.ConstPixel_T<real32>(row + 1, r.l, plane),
                           t.w.DirtyPixel_T<real32>(row, r.l, kScratchPlane), r.Width(), mode);
      else
        k.FilterRankClamp3x3S16(t.w.ConstPixel_T<int16>(row - 1, r.l, plane), t.w.ConstPixel_T<int16>(row, r.l, plane),
                                t.w.ConstPixel_T<int16>(row + 1, r.l, plane),
                                t.w.DirtyPixel_T<int16>(row, r.l, kScratchPlane), r.Width(), mode);
    }
    for (int32 row = r.t; row < r.b; ++row) {
      if (t.isFloat) {
        const real32* x = t.w.ConstPixel_T<real32>(row, r.l, kScratchPlane);
        real32* d = t.w.DirtyPixel_T<real32>(row, r.l, plane);
        // The band is centred on 0 but the curve on 0.5, hence the shift. A value of 0 looks up a
        // share of 0 and stays 0.
        for (uint32 c = 0; c < r.Width(); ++c)
          d[c] = x[c] * fHighPassTable32[band].Interpolate(std::clamp(x[c] + 0.5f, 0.0f, 1.0f));
      } else {
        k.MapRowS16(t.w.ConstPixel_T<int16>(row, r.l, kScratchPlane), t.w.DirtyPixel_T<int16>(row, r.l, plane),
                    r.Width(), fHighPassTable16[band].data());
      }
    }
  }
}

void wz_stage_denoise::ExpandWithDetail(tile_state& t, uint32 p) const {
  // The coarse samples on the fine grid with empty samples between them,
  // smoothed: a quarter of the expanded plane, to which the band is added.
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const dng_int_rect& x0 = t.x[0];
  // Two more samples on each side give the 5-tap filters their neighbours at the edges of the
  // area.
  const dng_int_rect spread = Grow(x0, 2);
  const uint32 coarse = fLevelPlanes[1][p], fine = p;
  for (int32 y = spread.t; y < spread.b; ++y)
    for (int32 x = spread.l; x < spread.r; ++x) {
      // Only positions with even offsets in both directions receive a coarse sample. Empty 16-bit
      // positions get -32768, which is the zero of the signed samples, not 0, which is their
      // middle.
      const bool site = ((y - t.g.o.v) & 1) == 0 && ((x - t.g.o.h) & 1) == 0;
      if (t.isFloat)
        *t.w.DirtyPixel_T<real32>(y, x, fine) =
            site ? *t.w.ConstPixel_T<real32>(t.g.Half(y, t.g.o.v), t.g.Half(x, t.g.o.h), coarse) : 0.0f;
      else
        *t.w.DirtyPixel_T<int16>(y, x, fine) =
            site ? *t.w.ConstPixel_T<int16>(t.g.Half(y, t.g.o.v), t.g.Half(x, t.g.o.h), coarse) : int16(-32768);
    }
  // The row pass moves the data into the scratch plane, so the column pass may write over the fine
  // plane it came from.
  for (int32 y = spread.t; y < spread.b; ++y) {
    if (t.isFloat)
      k.FilterRowSymmetric32(t.w.ConstPixel_T<real32>(y, x0.l, fine), t.w.DirtyPixel_T<real32>(y, x0.l, kScratchPlane),
                             x0.Width(), kReduceTaps32, 2);
    else
      k.ConvolveRowsS16(t.w.ConstPixel_T<int16>(y, x0.l, fine), t.w.DirtyPixel_T<int16>(y, x0.l, kScratchPlane),
                        x0.Width(), kReduceTaps16, 2);
  }
  const uint32 band = fDetailPlanes[p - 1];
  for (int32 y = x0.t; y < x0.b; ++y) {
    if (t.isFloat) {
      real32* out = t.w.DirtyPixel_T<real32>(y, x0.l, fine);
      k.FilterColumnSymmetric32(t.w.ConstPixel_T<real32>(y, x0.l, kScratchPlane), t.w.fRowStep, out, x0.Width(),
                                kReduceTaps32, 2);
      const real32* d = t.w.ConstPixel_T<real32>(y, x0.l, band);
      // One position in four was filled, so a flat plane of 0.6 filters to 0.15 and the factor 4
      // restores it. The factor 2 undoes the halving of the band.
      for (uint32 c = 0; c < x0.Width(); ++c) out[c] = 4.0f * out[c] + 2.0f * d[c];
    } else {
      int16* out = t.w.DirtyPixel_T<int16>(y, x0.l, fine);
      k.ConvolveColumnsS16(t.w.ConstPixel_T<int16>(y, x0.l, kScratchPlane), t.w.fRowStep, out, x0.Width(),
                           kReduceTaps16, 2);
      k.AddScaledPairS16(t.w.ConstPixel_T<int16>(y, x0.l, band), out, out, 0, 0, 0, 1, x0.Width());
    }
  }
}

void wz_stage_denoise::SmoothChroma(tile_state& t) const {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const int32 radius = int32(fParams.chromaRadius);
  const dng_int_rect& x1 = t.x[1];
  const dng_int_rect z = Grow(x1, radius);
  const std::vector<uint32>& level = fLevelPlanes[1];
  // The filter works in float; 16-bit levels are converted on the way in and back on the way out,
  // float ones just copied.
  for (uint32 p = 0; p < 3; ++p) {
    if (t.isFloat) {
      CopyPlane(t.w, level[p], t.f, p, z);
    } else {
      k.ConvertAreaS16To32(t.w.ConstPixel_T<int16>(z.t, z.l, level[p]), t.f.DirtyPixel_T<real32>(z.t, z.l, p),
                           z.Height(), z.Width(), 1, t.w.fRowStep, t.f.fRowStep, 0, 0, 65535);
    }
  }
  const real32 wY = real32(fParams.chromaRange[0]), w1 = real32(fParams.chromaRange[1]),
               w2 = real32(fParams.chromaRange[2]);
  const real32 spatial = real32(-fParams.chromaSpatial), mix = real32(fParams.chromaDetail);
  const int32 step = t.f.fRowStep;
  auto at = [&](uint32 p, int32 row, int32 col) { return t.f.DirtyPixel_T<real32>(row, col, p); };
  // The row pass writes planes 3 and 4 over the full height of z, though only over the columns of
  // x1, because the column pass reads radius rows above and below x1.
  k.SmoothEdgeAwareRowsSpatial32(at(0, z.t, x1.l), at(1, z.t, x1.l), at(2, z.t, x1.l), at(3, z.t, x1.l),
                                 at(4, z.t, x1.l), z.Height(), x1.Width(), step, step, radius, wY, w1, w2, spatial,
                                 mix);
  // Takes the half-filtered chroma from planes 3 and 4 and puts the final values into 1 and 2.
  // Plane 0 still holds the unfiltered luminance guide.
  k.SmoothEdgeAwareColumnsSpatial32(at(0, x1.t, x1.l), at(3, x1.t, x1.l), at(4, x1.t, x1.l), at(1, x1.t, x1.l),
                                    at(2, x1.t, x1.l), x1.Height(), x1.Width(), step, step, radius, wY, w1, w2, spatial,
                                    mix);
  // Luminance is left out, as the filter used it as a guide only and its level must reach
  // Reconstruct unchanged.
  for (uint32 p = 1; p <= 2; ++p) {
    if (t.isFloat)
      CopyPlane(t.f, p, t.w, level[p], x1);
    else
      k.ConvertArea32ToS16(t.f.ConstPixel_T<real32>(x1.t, x1.l, p), t.w.DirtyPixel_T<int16>(x1.t, x1.l, level[p]),
                           x1.Height(), x1.Width(), 1, t.f.fRowStep, t.w.fRowStep, 0, 0, 65535);
  }
}

void wz_stage_denoise::Reconstruct(tile_state& t) const {
  auto expand = [&](uint32 coarsePlane, uint32 finePlane, const dng_int_rect& area) {
    if (t.isFloat)
      Expand<real32>(t.g, t.w, coarsePlane, t.w, finePlane, area);
    else
      Expand<int16>(t.g, t.w, coarsePlane, t.w, finePlane, area);
  };
  auto params = [&](uint32 level, bool window) {
    wz_denoise_level_params p;
    p.edgeHigh = fParams.edgeHigh[level];
    p.edgeLow = fParams.edgeLow[level];
    p.directionalRange = fParams.lumRange[level];
    // Only the coarsest level, which has no coarser plane to compare with, gets a window range;
    // the others pass 0.
    p.windowRange = window ? fParams.lumRange[level] : 0.0f;
    p.smoothFactor = fParams.smoothFactor[level];
    p.simpleEdges = fParams.simpleEdges;
    return p;
  };
  const uint32 top = fReductions;
  if (fLuminance) {
    const uint32 y = fLevelPlanes[top][0];
    // The output goes through the scratch plane, so the filter does not overwrite samples it is
    // still reading.
    DenoiseLevelFilter(t.w, y, t.m, t.w, kScratchPlane, t.x[top], params(top, true));
    CopyPlane(t.w, kScratchPlane, t.w, y, t.x[top]);
  }
  // Runs from coarse to fine because expanding a level needs the next coarser one finished.
  for (int32 level = int32(top) - 1; level >= 0; --level) {
    const uint32 l = uint32(level);
    if (fLuminance) {
      expand(fLevelPlanes[l + 1][0], kCoarserPlane, t.x[l]);
      // The coarser levels need their full areas for the next expansion. At full size nothing
      // reads beyond the destination any more.
      const dng_int_rect area = l == 0 ? t.r : t.x[l];
      // Work plane 0 holds no source samples at level 0, so the filter reads the pipe's tile and
      // the result lands in the work plane.
      const dng_pixel_buffer& src = l == 0 ? t.b : t.w;
      DenoiseLevelFilter(src, l == 0 ? 0 : fLevelPlanes[l][0], t.m, t.w, kScratchPlane, area, params(l, false), &t.w,
                         kCoarserPlane, l == 0 && t.hasLocal ? &t.local : nullptr);
      CopyPlane(t.w, kScratchPlane, t.w, fLevelPlanes[l][0], area);
    }
    // Chroma has a single coarser level, so it is brought back in one step at the end.
    if (fColor && l == 0)
      for (uint32 p = 1; p <= 2; ++p) {
        if (fChromaHighPass)
          ExpandWithDetail(t, p);
        else
          expand(fLevelPlanes[1][p], p, t.x[0]);
      }
  }
}

void wz_stage_denoise::WriteBack(tile_state& t) const {
  const dng_int_rect& r = t.r;
  const bool processed[3] = {fLuminance, fColor, fColor};
  // Neutral is the middle of the range: no colour in a chroma plane, no difference in the noise
  // output.
  auto setNeutral = [&](uint32 p) {
    for (int32 row = r.t; row < r.b; ++row) {
      if (t.isFloat)
        std::fill_n(t.b.DirtyPixel_T<real32>(row, r.l, p), r.Width(), 0.5f);
      else
        std::fill_n(t.b.DirtyPixel_T<int16>(row, r.l, p), r.Width(), int16(0));
    }
  };
  for (uint32 p = 0; p < 3; ++p) {
    if (!fParams.noiseOutput) {
      // Planes that were not filtered need no copy, since the stage works in place and they still
      // hold their input.
      if (processed[p]) CopyPlane(t.w, p, t.b, p, r);
      continue;
    }
    // An unfiltered plane lost nothing, so its noise output is flat.
    if (!processed[p]) {
      setNeutral(p);
      continue;
    }
    for (int32 row = r.t; row < r.b; ++row) {
      if (t.isFloat) {
        const real32* w = t.w.ConstPixel_T<real32>(row, r.l, p);
        real32* o = t.b.DirtyPixel_T<real32>(row, r.l, p);
        // The output is the result minus the source, centred at 0.5: a source of 0.40 denoised to
        // 0.43 shows as 0.53. The source is still in the tile at this point and is replaced sample
        // by sample.
        for (uint32 c = 0; c < r.Width(); ++c) o[c] = std::clamp(w[c] - o[c] + 0.5f, 0.0f, 1.0f);
      } else {
        const int16* w = t.w.ConstPixel_T<int16>(row, r.l, p);
        int16* o = t.b.DirtyPixel_T<int16>(row, r.l, p);
        for (uint32 c = 0; c < r.Width(); ++c) o[c] = int16(std::clamp(int32(w[c]) - o[c], -32768, 32767));
      }
    }
  }
  // Comes last so that it clears chroma in the noise output as well as in the normal one.
  if (fAnyGreyPreview) {
    setNeutral(1);
    setNeutral(2);
  }
}

void AppendStage_Denoise(wz_pipe& pipe, const wz_denoise_stage_params& params,
                         std::shared_ptr<const wz_local_correction_masks> masks) {
  pipe.AppendStage(new wz_stage_denoise(params, std::move(masks)), true);
}

wz_denoise_cache_stage::wz_denoise_cache_stage(dng_memory_allocator& allocator, int32 level,
                                               std::unique_ptr<wz_pipe> subPipe, const dng_int_rect& area,
                                               bool floatPixels, dng_host& host, wz_negative& negative,
                                               const wz_adjust_params& settings, const dng_digest16& key,
                                               const wz_denoise_stage_params& params)
    : wz_cache_stage(allocator, level, std::move(subPipe), area, floatPixels ? ttFloat : ttShort, 3,
                     wz_lock_level_cache_stage, 1052544) {
  // A static local, so the identifier is fetched once and stages of this kind share it.
  static const uint32 kind = wz_cache_kind_identifier();
  // The key has to take in whatever changes the cached pixels; a setting left out would let a
  // stale level be reused. The digest also depends on the order of the calls, so moving one
  // changes the keys.
  dng_md5_printer md5 = wz_cache_key_start(kind, host, negative, area);
  md5.Process(settings.fRetouch.Digest().data, 16);
  md5.Process(key.data, sizeof key.data);
  // Local temperature, tint and moire corrections have no digest of their
  // own yet; their place in the key stays empty.
  const uint8 noLocalDigests[48] = {};
  md5.Process(noLocalDigests, sizeof noLocalDigests);
  const dng_xy_coordinate white = negative.MakeColorSpec(host, settings)->WhitePointXY();
  const real64 xy[2] = {white.x, white.y};
  md5.Process(xy, sizeof xy);
  const wz_camera_profile_choice& choice = settings.fCameraProfile;
  // Without a matching profile nothing is added, and an empty name is skipped while the
  // fingerprint still counts.
  if (const dng_camera_profile* profile =
          negative.CameraProfileByID(dng_camera_profile_id(choice.fName.c_str(), choice.fFingerprint))) {
    if (profile->Name().NotEmpty()) md5.Process(profile->Name().Get(), profile->Name().Length());
    md5.Process(profile->Fingerprint().data, 16);
  }
  md5.Process(params.digest.data, sizeof params.digest.data);
  const uint8 color = negative.ColorChannels() > 1;
  const uint8 noiseOutput = params.noiseOutput;
  md5.Process(&noiseOutput, 1);
  md5.Process(&color, 1);
  // One-channel negatives leave the six values at 0, so their hue and saturation settings do not
  // split the cache, and the block keeps its length.
  int32 hueSaturation[6] = {};
  if (color) {
    const char* names[6] = {"RedHue", "RedSaturation", "GreenHue", "GreenSaturation", "BlueHue", "BlueSaturation"};
    for (uint32 i = 0; i < 6; ++i) hueSaturation[i] = settings.Get(wz_adjust_param_index_of(names[i]));
  }
  md5.Process(hueSaturation, sizeof hueSaturation);
  const uint8 grey[3] = {params.greyPreview[0], params.greyPreview[1], params.greyPreview[2]};
  md5.Process(grey, sizeof grey);
  // Taken last, because the result covers only what has been processed before it.
  fDigest = md5.Result();
}
