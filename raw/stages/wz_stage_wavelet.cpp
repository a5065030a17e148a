/*
 * Smooths noise in 16-bit tiles in place, working on float copies of the planes in per-thread
 * scratch. Prepare must run before Process_16, because Acquire refuses an area larger than the one
 * Prepare reserved for. Process_16 loads the samples, smooths at full size, goes down the levels,
 * each splitting the low band of the one before, and then comes back up in reverse. Plane 0 guides
 * the colour smoothing, so it is loaded and transformed even when luminance itself is to stay as
 * it is. Only dst is written back; the margin around it just feeds the filters.
 */
#include "raw/stages/wz_stage_wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_noise_profiles.h"

namespace {

constexpr const char* kWaveletScratch = "wz_stage_wavelet_wavelet";
constexpr const char* kLowScratch = "wz_stage_wavelet_waveletTempA";
constexpr const char* kHighScratch = "wz_stage_wavelet_waveletTempB";
constexpr const char* kRowsScratch = "wz_stage_wavelet_rows";
constexpr int32 kAlign = 8;

// Rounds down for negative x as well, where plain division would round towards zero: FloorTo(-3,
// 8) is -8 and FloorTo(11, 8) is 8. The margin makes such coordinates normal at the top and left
// of an image.
int32 FloorTo(int32 x, int32 m) { return x >= 0 ? x / m * m : -((-x + m - 1) / m) * m; }
int32 CeilTo(int32 x, int32 m) { return -FloorTo(-x, m); }

std::vector<uint16> Table16(const dng_1d_function& f) {
  dng_1d_table table;
  table.Initialize(gDefaultDNGAllocator, f);
  std::vector<uint16> t(65536);
  table.Expand16(t.data());
  return t;
}

uint32 Checked32(uint64 bytes) {
  // Scratch sizes are handed over as 32-bit values, so a size that would wrap throws here instead
  // of reserving too little.
  if (bytes > 0xFFFFFFFFull) dng_throw_memory_full();
  return uint32(bytes);
}

// Bytes of each of the two lifting scratch blocks: the column forms take
// four floats per element, the row forms one per element, plus the element
// written before high.
uint64 LiftBytes(const dng_int_point& tile) {
  // A tile of 350 x 350 needs max(1408, 5600) + 32 = 5632 bytes.
  return std::max<uint64>((uint64(tile.h) * 4 + 15) / 16 * 16, uint64(tile.v) * 16) + 32;
}

}  // namespace

struct wz_stage_wavelet::Scratch {
  real32* plane[3] = {};
  int32 rowStep = 0;
  int32 planeStep = 0;
  dng_int_rect area;  // the buffer's
  real32* low = nullptr;
  real32* high = nullptr;
  real32* rows = nullptr;  // two rows per output plane, rolling
  // Takes coordinates of the area. Since each low band is packed into the top left of the one
  // before, at coarser levels these are positions in the packed band, not in the picture.
  real32* At(uint32 p, int32 r, int32 c) const {
    return plane[p] + std::ptrdiff_t(r - area.t) * rowStep + (c - area.l);
  }
};

wz_stage_wavelet::wz_stage_wavelet(real64 luminance, real64 color, real64 noiseLevel)
    : fLumAmount(luminance),
      fPlanes(color > 0.0 ? 3 : 1),
      fColorPreSmooth(real32(std::min(2.0 * color, 0.75))),
      fLumPassAmount(0.75 * luminance) {
  // Entry 0 serves the full-size plane and entry k + 1 the low band of level k. A noise level of
  // 10 gives 0.08, 0.06, 0.032 and 0.02; with 0, LuminancePass returns at once.
  const real64 e = 0.008 * noiseLevel;
  fLumSigma = {e, 0.75 * e, 0.4 * e, 0.25 * e};
  for (uint32 k = 0; k < kLevels; ++k) {
    fLevelColorSigma1[k] = (0.08 - 0.02 * k) * color;
    fLevelColorSigma2[k] = 0.7 * fLevelColorSigma1[k];
  }
  const wz_flatten_noise_curve curve(0.1, 1.0);
  fForwardTable = Table16(curve);
  fInverseTable = Table16(dng_1d_inverse(curve));
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

// Snapping to 8, two to the power kLevels, makes source areas start at the same position modulo 8,
// so neighbouring tiles pair up their samples alike at each level unless the buffer clips them.
// Rows 100 to 200 ask for 53 to 243.
dng_int_rect wz_stage_wavelet::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(FloorTo(d.t, kAlign) - kMargin, FloorTo(d.l, kAlign) - kMargin, CeilTo(d.b, kAlign) + kMargin,
                      CeilTo(d.r, kAlign) + kMargin);
}

dng_int_point wz_stage_wavelet::SrcTileSize(const dng_int_point& tile, const dng_int_rect&) {
  // The largest extent SrcArea can ask for, wherever the tile starts. A length of 256 starting at
  // 1 snaps to 0..264, and two margins of 43 make it 350.
  auto grow = [](int32 x) { return FloorTo(x + 14, kAlign) + 2 * kMargin; };
  return dng_int_point(grow(tile.v), grow(tile.h));
}

void wz_stage_wavelet::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect& area,
                               dng_memory_allocator&, dng_abort_sniffer*) {
  fSrcTile = SrcTileSize(tileSize, area);
  const uint64 planeBytes = dng_checked_multiply(uint64(fSrcTile.v) * uint64(fSrcTile.h), sizeof(real32));
  pipe.ReserveScratch(Checked32(dng_checked_multiply(planeBytes, fPlanes)), kWaveletScratch);
  pipe.ReserveScratch(Checked32(LiftBytes(fSrcTile)), kLowScratch);
  pipe.ReserveScratch(Checked32(LiftBytes(fSrcTile)), kHighScratch);
  pipe.ReserveScratch(Checked32(uint64(fSrcTile.h) * sizeof(real32) * 2 * 2), kRowsScratch);
}

wz_stage_wavelet::Scratch wz_stage_wavelet::Acquire(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area) const {
  // A larger area would run past the reserved blocks. The check also lets the casts to uint32
  // below stand alone, as Prepare has already verified the larger sizes.
  if (int32(area.Height()) > fSrcTile.v || int32(area.Width()) > fSrcTile.h)
    dng_throw_program_error("wavelet tile larger than prepared");
  const dng_int_point size(int32(area.Height()), int32(area.Width()));
  Scratch s;
  s.area = area;
  s.rowStep = size.h;
  s.planeStep = size.v * size.h;
  auto* w = static_cast<real32*>(
      pipe.AcquireScratch(threadIndex, uint32(uint64(s.planeStep) * fPlanes * sizeof(real32)), kWaveletScratch));
  for (uint32 p = 0; p < fPlanes; ++p) s.plane[p] = w + std::ptrdiff_t(p) * s.planeStep;
  s.low = static_cast<real32*>(pipe.AcquireScratch(threadIndex, uint32(LiftBytes(size)), kLowScratch));
  // Four floats are one element of the column form, so the write before high stays inside the
  // block.
  s.high = static_cast<real32*>(pipe.AcquireScratch(threadIndex, uint32(LiftBytes(size)), kHighScratch)) + 4;
  s.rows = static_cast<real32*>(pipe.AcquireScratch(threadIndex, uint32(size.h) * sizeof(real32) * 4, kRowsScratch));
  return s;
}

// Each row's result waits in a two-row ring until the row below it has been
// filtered, so that every row reads its neighbours unfiltered.
void wz_stage_wavelet::LuminancePass(Scratch& s, const dng_int_rect& a, real64 sigma) const {
  // The negated comparison also turns away a NaN; the reciprocal below needs a positive sigma.
  if (a.IsEmpty() || !(sigma > 0.0)) return;
  const uint32 w = a.Width();
  // Row 6 uses ring row 0 while row 5 still waits in ring row 1; the mask alternates for negative
  // rows too.
  auto ring = [&](int32 r) { return s.rows + std::ptrdiff_t(r & 1) * w; };
  for (int32 r = a.t; r < a.b; ++r) {
    gWZRawKernelTable.SmoothEdgeAwareDiagonal32(s.At(0, r, a.l), ring(r), w, s.rowStep, real32(1.0 / sigma),
                                                real32(fLumPassAmount));
    if (r > a.t) std::memcpy(s.At(0, r - 1, a.l), ring(r - 1), w * sizeof(real32));
  }
  std::memcpy(s.At(0, a.b - 1, a.l), ring(a.b - 1), w * sizeof(real32));
}

void wz_stage_wavelet::ChromaPass(Scratch& s, const dng_int_rect& a, uint32 level) const {
  if (a.IsEmpty() || !(fLevelColorSigma1[level] > 0.0)) return;
  const uint32 w = a.Width();
  // Two rows for each of the two colour planes: row 5 of the second one is slot 1 * 2 + 1 = 3.
  auto ring = [&](int32 r, uint32 p) { return s.rows + std::ptrdiff_t((r & 1) * 2 + p) * w; };
  auto put = [&](int32 r) {
    for (uint32 p = 0; p < 2; ++p) std::memcpy(s.At(p + 1, r, a.l), ring(r, p), w * sizeof(real32));
  };
  for (int32 r = a.t; r < a.b; ++r) {
    gWZRawKernelTable.SmoothEdgeAwareJoint32(s.At(0, r, a.l), s.At(1, r, a.l), s.At(2, r, a.l), ring(r, 0), ring(r, 1),
                                             w, s.rowStep, real32(1.0 / fLevelLumSigma[level]),
                                             real32(1.0 / fLevelColorSigma1[level]),
                                             real32(1.0 / fLevelColorSigma2[level]));
    if (r > a.t) put(r - 1);
  }
  put(a.b - 1);
}

void wz_stage_wavelet::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                  const dng_int_rect& dst) {
  if (dst.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("the wavelet stage works on signed samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  // Near the image border the buffer can hold less than SrcArea asks for. dst itself must lie
  // inside the buffer's area, since the last loop reads the planes at dst.
  const dng_int_rect q = dng_int_rect_intersection(b.fArea, SrcArea(dst));
  if (q.IsEmpty()) return;
  Scratch s = Acquire(pipe, threadIndex, q);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const bool luminance = fLumAmount > 0.0;

  for (uint32 p = 0; p < fPlanes; ++p)
    for (int32 r = q.t; r < q.b; ++r) {
      const int16* in = b.ConstPixel_T<int16>(r, q.l, p);
      real32* out = s.At(p, r, q.l);
      for (uint32 c = 0; c < q.Width(); ++c) {
        // Shifts the signed range to a table index: -32768 becomes 0 and 0 becomes 32768. The
        // colour planes skip the curve and are only scaled.
        const uint32 u = uint32(int32(in[c]) + 32768);
        out[c] = real32(p == 0 ? fForwardTable[u] : u) / 65535.0f;
      }
    }

  // The 3 x 3 filters read one sample beyond the area on each side, so a border of one is given up
  // here and again at each level.
  dng_int_rect area(q.t + 1, q.l + 1, q.b - 1, q.r - 1);
  if (fPlanes == 3 && fColorPreSmooth > 0.0f && !area.IsEmpty()) {
    const real32 x = fColorPreSmooth;
    // One outer weight of x, 1, x divided by their sum: 0.5 gives 0.25, and the largest x, 0.75,
    // gives 0.3.
    const real32 d = x / (2.0f * x + 1.0f);
    const uint32 w = area.Width();
    for (uint32 p = 1; p < 3; ++p) {
      // Columns through the ring (each row reads the unsmoothed rows around
      // it), then rows through one temporary row.
      for (int32 r = area.t; r < area.b; ++r) {
        k.SmoothColumns3Tap32(s.At(p, r, area.l), s.rows + std::ptrdiff_t(r & 1) * w, w, s.rowStep, d);
        if (r > area.t) std::memcpy(s.At(p, r - 1, area.l), s.rows + std::ptrdiff_t((r - 1) & 1) * w, w * 4);
      }
      std::memcpy(s.At(p, area.b - 1, area.l), s.rows + std::ptrdiff_t((area.b - 1) & 1) * w, w * 4);
      for (int32 r = area.t; r < area.b; ++r) {
        k.SmoothRows3Tap32(s.At(p, r, area.l), s.rows, w, d);
        std::memcpy(s.At(p, r, area.l), s.rows, w * 4);
      }
    }
  }
  if (luminance) LuminancePass(s, area, fLumSigma[0]);

  std::array<dng_int_rect, kLevels> transformed;
  for (uint32 level = 0; level < kLevels; ++level) {
    transformed[level] = area;
    const uint32 w = area.Width(), h = area.Height();
    if (w >= 2 && h >= 2)
      for (uint32 p = 0; p < fPlanes; ++p) {
        k.ForwardWaveletRows32(s.At(p, area.t, area.l), s.low, s.high, h, w, s.rowStep);
        // Only the left w / 2 columns, the half the next level continues with, are split
        // vertically. The inverse has to mirror both this width and the order of rows and columns.
        k.ForwardWaveletColumns32(s.At(p, area.t, area.l), s.low, s.high, h, w / 2, s.rowStep);
      }
    // A level of 188 rows starting at 54 leaves rows 55 to 147. A band too small to split yields
    // an empty area, which stops the later passes and levels.
    area = dng_int_rect(area.t + 1, area.l + 1, area.t + int32(h / 2) - 1, area.l + int32(w / 2) - 1);
    // Colour comes first so that its guide is this band's luminance before LuminancePass smooths
    // it.
    if (fPlanes == 3) ChromaPass(s, area, level);
    if (luminance) LuminancePass(s, area, fLumSigma[level + 1]);
  }
  for (uint32 level = kLevels; level-- > 0;) {
    const dng_int_rect& a = transformed[level];
    const uint32 w = a.Width(), h = a.Height();
    // Must match the test of the forward loop, or a band that was never split would be merged.
    if (w < 2 || h < 2) continue;
    for (uint32 p = luminance ? 0 : 1; p < fPlanes; ++p) {
      k.InverseWaveletColumns32(s.At(p, a.t, a.l), s.low, s.high, h, w / 2, s.rowStep);
      k.InverseWaveletRows32(s.At(p, a.t, a.l), s.low, s.high, h, w, s.rowStep, level == 0 ? 1u : 0u);
    }
  }

  // Without a luminance amount plane 0 is still in its transformed state here, so it is skipped
  // and the buffer keeps the samples it came with.
  for (uint32 p = luminance ? 0 : 1; p < fPlanes; ++p)
    for (int32 r = dst.t; r < dst.b; ++r) {
      const real32* in = s.At(p, r, dst.l);
      int16* out = b.DirtyPixel_T<int16>(r, dst.l, p);
      for (uint32 c = 0; c < dst.Width(); ++c) {
        // The clamp keeps the index within the table's 65536 entries when filtering overshoots. A
        // result of 40000 is stored as 7232.
        const uint32 u = uint32(std::lround(std::clamp(in[c], 0.0f, 1.0f) * 65535.0f));
        out[c] = int16(int32(p == 0 ? fInverseTable[u] : u) - 32768);
      }
    }
}

void AppendWaveletStage(wz_pipe& pipe, real64 luminance, real64 color, real64 noiseLevel) {
  if (!(luminance > 0.0) && !(color > 0.0)) return;
  pipe.AppendStage(new wz_stage_wavelet(luminance, color, noiseLevel), true);
}
