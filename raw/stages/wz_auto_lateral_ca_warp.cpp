/*
 * Finds how far the colour planes of an image are shifted against plane 1, tile by tile, and later
 * moves sampling positions by those shifts. MakeAutoLateralCAWarp asks the cache first and
 * otherwise constructs a warp, whose Build runs two pipes: one writes a denoised, log-encoded
 * image and the tile means, the next measures the shifts on that image. The shifts are then
 * smoothed and stored as fractions of the crop, which makes the grid independent of resolution.
 * Initialize turns them into pixels for one render and has to run before MapBuffer, which
 * otherwise leaves the positions unchanged.
 */
#include "raw/stages/wz_auto_lateral_ca_warp.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_mosaic_info.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_stage_non_clip_means.h"
#include "raw/stages/wz_stage_rank.h"
#include "raw/stages/wz_stage_study_ca.h"

namespace {

// Pins x into [lo, hi], NaN to lo, so that no NaN reaches a float to
// integer conversion.
inline real32 CAPinLow(real32 x, real32 lo, real32 hi) { return x >= lo ? (x <= hi ? x : hi) : lo; }

// The subtraction is done in real64, so far apart int32 edges cannot overflow, and an inverted
// range counts as 0 rather than as a negative length.
real64 CAExtent(int32 lo, int32 hi) { return std::max(0.0, real64(hi) - real64(lo)); }

// The line through (x0, 0) and (x1, 1); slope 0 for a degenerate extent.
real64 CAUnit(real64 x, int32 x0, int32 x1) {
  const real64 extent = real64(x1) - real64(x0);
  return extent == 0.0 ? 0.0 : (x - real64(x0)) / extent;
}

void CACheckSize(const std::vector<real32>& list, size_t size, const char* message) {
  if (list.size() != size) dng_throw_program_error(message);
}

}  // namespace

// For 0 to 1003 the count is 5 with a base size of 200 and 3 pixels left over, which go to tiles
// 0, 4 and 1: the sizes are 201, 201, 200, 200, 201. Two tiles is also the result up to 599
// pixels, so a tile can be nearly 300 pixels wide. An empty or inverted range gives one tile of
// size 0, that is start twice.
std::vector<int32> SplitIntoTiles(int32 start, int32 end) {
  const int64 n = std::max<int64>(int64(end) - int64(start), 0);
  const int64 count = n <= 3 ? 1 : (n <= 15 ? 2 : std::max<int64>(n / 200, 2));
  std::vector<int64> sizes(size_t(count), n / count);
  const int64 remainder = n % count;
  // Even k counts up from the front and odd k down from the back. The remainder is smaller than
  // count, so no tile gets more than one extra pixel.
  for (int64 k = 0; k < remainder; ++k) ++sizes[size_t(k % 2 == 0 ? k / 2 : count - 1 - k / 2)];
  std::vector<int32> bounds{start};
  int64 at = start;
  for (const int64 size : sizes) bounds.push_back(int32(at += size));
  return bounds;
}

std::vector<dng_vector> FillLowCoverageMeans(uint32 rows, uint32 cols, uint32 planes,
                                             const std::vector<real64>& coverage,
                                             const std::vector<dng_vector>& means) {
  const size_t tiles = size_t(rows) * cols;
  if (coverage.size() != tiles || means.size() != tiles) dng_throw_program_error("Mismatch num tiles.");
  // Results go into a copy while the neighbours are read from the untouched means, so a filled
  // tile never influences the next one and the visiting order does not matter.
  std::vector<dng_vector> filled = means;
  for (uint32 i = 0; i < rows; ++i)
    for (uint32 j = 0; j < cols; ++j) {
      const size_t at = size_t(i) * cols + j;
      const real64 c = coverage[at];
      if (c >= 0.95) continue;
      dng_vector sum(planes);
      real64 weight = 0.0;
      // The window is cut at the grid's edges instead of repeated, so a corner tile has three
      // neighbours and an edge tile five.
      for (uint32 y = i == 0 ? 0 : i - 1; y <= std::min(i + 1, rows - 1); ++y)
        for (uint32 x = j == 0 ? 0 : j - 1; x <= std::min(j + 1, cols - 1); ++x) {
          if (y == i && x == j) continue;
          const size_t k = size_t(y) * cols + x;
          if (means[k].Count() != planes) dng_throw_program_error("Mismatch vector sizes");
          for (uint32 p = 0; p < planes; ++p) sum[p] += coverage[k] * means[k][p];
          weight += coverage[k];
        }
      // The small term keeps the division finite when no neighbour has coverage; the sum is then
      // the zero vector and stays so. The factor just above 1 offsets that term, so a total weight
      // of 1 scales by 1.
      sum.Scale(1.00000001 / (weight + 1e-8));
      filled[at] = wz_lerp_vectors(sum, c, means[at]);
    }
  return filled;
}

// Works in place for the caller, but through a second buffer, so that each tile averages
// unsmoothed neighbours. With unit weights and the nine deltas -3, 5 and seven times 0.1, the
// outliers -3 and 5 drop out and the result is 0.7 / 7.0001, about 0.1.
void SmoothDeltaGrid(uint32 rows, std::vector<real32>& deltas, const std::vector<real32>& weights, uint32 cols) {
  if (deltas.size() != size_t(rows) * cols) {
    dng_throw_program_error("Expected deltas to have same size as tileRows * tileCols.");
  }
  if (weights.size() != deltas.size()) dng_throw_program_error("Expected deltas to have same number of weights.");
  std::vector<real32> smoothed(deltas.size());
  for (int32 i = 0; i < int32(rows); ++i)
    for (int32 j = 0; j < int32(cols); ++j) {
      real32 d[9], w[9];
      uint32 n = 0;
      for (int32 di = -1; di <= 1; ++di)
        for (int32 dj = -1; dj <= 1; ++dj, ++n) {
          // Clamping the indices repeats the border tiles: in a corner the corner tile itself
          // fills four of the nine entries, so it counts more there than in the middle of the
          // grid.
          const size_t k =
              size_t(std::clamp(i + di, 0, int32(rows) - 1)) * cols + std::clamp(j + dj, 0, int32(cols) - 1);
          d[n] = deltas[k];
          w[n] = weights[k];
        }
      real32 lo = d[0], hi = d[0];
      for (uint32 k = 1; k < 9; ++k) {
        lo = std::min(lo, d[k]);
        hi = std::max(hi, d[k]);
      }
      // The smallest and the largest drop out (one entry when all are equal).
      w[std::find(d, d + 9, lo) - d] = 0.0f;
      w[std::find(d, d + 9, hi) - d] = 0.0f;
      real32 sum = 0.0f, weight = 0.0f;
      for (uint32 k = 0; k < 9; ++k) {
        sum += w[k] * d[k];
        weight += w[k];
      }
      // The constant prevents a division by zero and pulls poorly supported tiles towards no
      // shift: when the remaining weights are all 0 the delta becomes 0.
      smoothed[size_t(i) * cols + j] = sum / (1e-4f + weight);
    }
  deltas = std::move(smoothed);
}

wz_auto_lateral_ca_warp::wz_auto_lateral_ca_warp(dng_host& host, const dng_image& image, const dng_int_rect& cropArea,
                                                 real64 aspect, real64 levelScale, real64 logOffset)
    : wz_warp_transform(aspect) {
  Build(host, image, cropArea, levelScale, logOffset);
}

wz_auto_lateral_ca_warp::wz_auto_lateral_ca_warp(real64 aspect, uint32 tileRows, uint32 tileCols, uint32 planes,
                                                 std::vector<dng_real_rect> tileRects,
                                                 const std::vector<real32> hDelta[4],
                                                 const std::vector<real32> vDelta[4])
    : wz_warp_transform(aspect),
      fTileRows(tileRows),
      fTileCols(tileCols),
      fPlanes(planes),
      fTileRects(std::move(tileRects)) {
  // The rectangles have already been moved into the member, so the checks must read fTileRects and
  // not the parameter. Slots from planes upwards stay empty, which MapBuffer takes as a plane that
  // does not move.
  const size_t tiles = size_t(tileRows) * tileCols;
  if (tiles == 0 || fTileRects.size() != tiles || planes < 3 || planes > 4) {
    dng_throw_program_error("a lateral CA grid needs one rectangle per tile and 3 or 4 planes");
  }
  for (uint32 p = 0; p < planes; ++p) {
    CACheckSize(hDelta[p], tiles, "h-delta size mismatch");
    CACheckSize(vDelta[p], tiles, "v-delta size mismatch");
    fHDelta[p] = hDelta[p];
    fVDelta[p] = vDelta[p];
  }
}

// Fills the grid members only at the end, once both pipes and the size checks have passed. It
// relies on fRefPlane being set by its member initialiser before the constructor body calls it.
void wz_auto_lateral_ca_warp::Build(dng_host& host, const dng_image& image, const dng_int_rect& crop, real64 levelScale,
                                    real64 logOffset) {
  const bool isFloat = image.PixelType() == ttFloat;
  const dng_int_rect bounds = image.Bounds();
  if (dng_int_rect_intersection(crop, bounds) != crop) {
    dng_throw_program_error("defaultCropArea extends beyond source image.");
  }
  const uint32 planes = image.Planes();
  if (planes != 3 && planes != 4) dng_throw_program_error("Expected 3 or 4 color planes.");

  // The measured area is the crop plus up to 8 pixels on each side, as far as the image reaches.
  // The tiles divide this larger area, not the crop itself.
  const dng_int_rect analysis =
      dng_int_rect_intersection(dng_int_rect(crop.t - 8, crop.l - 8, crop.b + 8, crop.r + 8), bounds);
  const std::vector<int32> colBounds = SplitIntoTiles(analysis.l, analysis.r);
  const std::vector<int32> rowBounds = SplitIntoTiles(analysis.t, analysis.b);
  // SplitIntoTiles returns one more boundary than tiles, so 3 boundaries mean 2 tiles. An analysis
  // area of 3 pixels or fewer on a side ends here.
  if (colBounds.size() < 3) dng_throw_program_error("Expected at least 2 tiles across.");
  if (rowBounds.size() < 3) dng_throw_program_error("Expected at least 2 tiles down.");
  const uint32 rows = uint32(rowBounds.size() - 1), cols = uint32(colBounds.size() - 1);
  std::vector<dng_int_rect> tiles;
  tiles.reserve(size_t(rows) * cols);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c)
      tiles.emplace_back(rowBounds[r], colBounds[c], rowBounds[r + 1], colBounds[c + 1]);

  // Pass 1: a 3 x 3 median twice against noise, the log encoding, and the
  // unclipped means per tile that level the planes.
  std::unique_ptr<dng_image> encoded = HostMakeImage(host, bounds, planes, isFloat ? ttFloat : ttShort);
  std::vector<dng_vector> means;
  std::vector<real64> coverage;
  {
    // The means stage sits behind the log encoding, so the clipping limit of 0.98 linear has to be
    // encoded the same way: base 2 logarithm with the offset for float data, the table's function
    // for integers.
    const real64 threshold = isFloat ? std::log2(0.98 + logOffset) : wz_log_encode(0.98);
    const real64 median[4] = {4.0, 4.0, 4.0, 4.0};
    wz_stage_non_clip_means meansStage(planes, tiles, rows, cols, threshold, isFloat);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, image);
    AppendStage_Rank(pipe, planes, median);
    AppendStage_Rank(pipe, planes, median);
    if (isFloat) {
      AppendStage_LinearToLog2(pipe, planes, logOffset);
    } else {
      auto table = std::make_unique<wz_stage_1d_table>();
      table->Initialize(host, wz_function_my_log_encode(), planes);
      pipe.AppendStage(table.release(), true);
    }
    // The flag tells the pipe not to take ownership: meansStage lives on the stack and is read
    // after the run, unlike the table above, which is released to the pipe.
    pipe.AppendStage(&meansStage, false);
    AppendStage_PutImage(pipe, *encoded);
    // The run spans the whole image and not just the tiles, because the second pass reads the
    // encoded image over the same full bounds.
    pipe.PrepareAndRun(host, encoded->Bounds(), ImagePipeDepth(image));
    meansStage.GetResults(means, coverage);
  }
  const std::vector<dng_vector> filled = FillLowCoverageMeans(rows, cols, planes, coverage, means);

  // Pass 2: the shifts of the planes against the reference per tile.
  std::vector<real32> hDelta[4], vDelta[4], hWeight[4], vWeight[4];
  {
    wz_stage_study_ca study(planes, isFloat, real32(logOffset));
    // The study gets the filled means, not the raw ones, so tiles that are largely clipped are
    // levelled with values borrowed from their surroundings.
    study.Setup(host, analysis, levelScale, rows, cols, tiles, filled);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *encoded);
    pipe.AppendStage(&study, false);
    pipe.PrepareAndRun(host, bounds, ImagePipeDepth(image));
    study.GetResults(hDelta, vDelta, hWeight, vWeight);
  }
  for (uint32 p = 0; p < planes; ++p) {
    // The shifts are relative to the reference plane, so its own slot needs neither smoothing here
    // nor scaling below.
    if (p == fRefPlane) continue;
    SmoothDeltaGrid(rows, hDelta[p], hWeight[p], cols);
    SmoothDeltaGrid(rows, vDelta[p], vWeight[p], cols);
  }
  const size_t count = hDelta[0].size();
  for (uint32 p = 0; p < planes; ++p) {
    CACheckSize(hDelta[p], count, "h-delta size mismatch");
    CACheckSize(vDelta[p], count, "v-delta size mismatch");
    CACheckSize(hWeight[p], count, "h-weight size mismatch");
    CACheckSize(vWeight[p], count, "v-weight size mismatch");
  }
  // Displacements in crop widths and heights, so that any rendition of the
  // negative can scale them to its own pixels.
  const real32 hScale = real32(1.0 / CAExtent(crop.l, crop.r));
  // A shift of 2 pixels in a crop 4000 pixels wide is stored as 0.0005; Initialize with a source
  // 1000 pixels wide turns it back into 0.5 pixels.
  const real32 vScale = real32(1.0 / CAExtent(crop.t, crop.b));
  for (uint32 p = 0; p < planes; ++p) {
    if (p == fRefPlane) continue;
    for (real32& d : hDelta[p]) d *= hScale;
    for (real32& d : vDelta[p]) d *= vScale;
  }
  fTileRects.clear();
  for (const dng_int_rect& t : tiles) {
    // Since the tiles start outside the crop, these coordinates can leave the range 0 to 1: with a
    // crop from 100 to 1100, a tile starting at 92 gets the left edge -0.008.
    fTileRects.emplace_back(CAUnit(t.t, crop.t, crop.b), CAUnit(t.l, crop.l, crop.r), CAUnit(t.b, crop.t, crop.b),
                            CAUnit(t.r, crop.l, crop.r));
  }
  fTileRows = rows;
  fTileCols = cols;
  fPlanes = planes;
  for (uint32 p = 0; p < planes; ++p) {
    fHDelta[p] = std::move(hDelta[p]);
    fVDelta[p] = std::move(vDelta[p]);
  }
}

// The copy includes the pixel shifts, rectangles and margin of the last Initialize, so a clone of
// a prepared warp can map at once.
std::unique_ptr<wz_warp_transform> wz_auto_lateral_ca_warp::Clone() const {
  return std::make_unique<wz_auto_lateral_ca_warp>(*this);
}

// Compares the measured grid exactly, without a tolerance. What Initialize sets is left out, so a
// warp prepared for a render still equals its unprepared copy.
bool wz_auto_lateral_ca_warp::IsEqual(const wz_warp_transform& other) const {
  const auto* o = dynamic_cast<const wz_auto_lateral_ca_warp*>(&other);
  if (!o || o->fTileRows != fTileRows || o->fTileCols != fTileCols) return false;
  if (o->fTileRects.size() != fTileRects.size()) return false;
  for (size_t i = 0; i < fTileRects.size(); ++i) {
    const dng_real_rect &a = fTileRects[i], &b = o->fTileRects[i];
    if (a.t != b.t || a.l != b.l || a.b != b.b || a.r != b.r) return false;
  }
  for (uint32 p = 0; p < 4; ++p)
    if (o->fHDelta[p] != fHDelta[p] || o->fVDelta[p] != fVDelta[p]) return false;
  return true;
}

// Unlike IsEqual this includes the reference rectangle, so the data written depends on the last
// Initialize call as well as on the grid. The order of the writes is part of the fingerprint;
// changing it changes the result for an identical warp.
void wz_auto_lateral_ca_warp::PutFingerprintData(dng_stream& stream) const {
  stream.WriteUInt32(fTileRows);
  stream.WriteUInt32(fTileCols);
  stream.WriteUInt32(uint32(fRefRect.t));
  stream.WriteUInt32(uint32(fRefRect.l));
  stream.WriteUInt32(uint32(fRefRect.b));
  stream.WriteUInt32(uint32(fRefRect.r));
  for (const dng_real_rect& r : fTileRects) {
    stream.WriteReal64(r.t);
    stream.WriteReal64(r.l);
    stream.WriteReal64(r.b);
    stream.WriteReal64(r.r);
  }
  for (uint32 p = 0; p < 4; ++p) {
    for (const real32 d : fHDelta[p]) stream.WriteReal32(d);
    for (const real32 d : fVDelta[p]) stream.WriteReal32(d);
  }
}

void wz_auto_lateral_ca_warp::Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&, const dng_int_rect&,
                                         const dng_int_rect&, const dng_int_rect& src, const dng_int_rect&, bool) {
  // MapBuffer places the tile rectangles inside src, so src has to be the area that corresponds to
  // the crop the grid was normalised to.
  fRefRect = src;
  fClampArea = clamp;
  const real32 width = real32(CAExtent(src.l, src.r)), height = real32(CAExtent(src.t, src.b));
  real32 largest = 0.0f;
  for (uint32 p = 0; p < 4; ++p) {
    // The pixel shifts are recomputed from the normalised ones on each call, so repeated calls
    // with other sizes do not accumulate. Empty plane slots simply give empty vectors.
    fHDeltaPixels[p].resize(fHDelta[p].size());
    fVDeltaPixels[p].resize(fVDelta[p].size());
    for (size_t i = 0; i < fHDelta[p].size(); ++i)
      largest = std::max(largest, std::fabs(fHDeltaPixels[p][i] = fHDelta[p][i] * width));
    for (size_t i = 0; i < fVDelta[p].size(); ++i)
      largest = std::max(largest, std::fabs(fVDeltaPixels[p][i] = fVDelta[p][i] * height));
  }
  // Twice the largest shift in either direction over the plane slots: a largest shift of 1.5
  // pixels asks for a margin of 3.
  fExtraMargin = 2.0 * real64(largest);
}

// Rewrites the source positions in place; rowStep is counted in floats and applies to both
// buffers. Tile centres are treated as evenly spaced between the first and the last, which holds
// closely because tile sizes differ by at most a pixel.
void wz_auto_lateral_ca_warp::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep,
                                        int32 plane) const {
  if (plane < 0 || uint32(plane) == fRefPlane) return;
  if (plane > 3) dng_throw_program_error("plane index beyond the lateral CA warp's planes");
  const std::vector<real32>& hGrid = fHDeltaPixels[plane];
  const std::vector<real32>& vGrid = fVDeltaPixels[plane];
  const size_t tiles = size_t(fTileRows) * fTileCols;
  // A plane the warp does not move, or a warp not initialised for a render.
  if (tiles == 0 || hGrid.size() != tiles || vGrid.size() != tiles) return;

  // Pixel positions to fractional grid positions through the tile centres.
  const dng_real_rect& first = fTileRects.front();
  const dng_real_rect& last = fTileRects.back();
  const real64 refW = real64(fRefRect.r) - fRefRect.l, refH = real64(fRefRect.b) - fRefRect.t;
  const real64 c0 = fRefRect.l + 0.5 * (first.l + first.r) * refW, c1 = fRefRect.l + 0.5 * (last.l + last.r) * refW;
  const real64 r0 = fRefRect.t + 0.5 * (first.t + first.b) * refH, r1 = fRefRect.t + 0.5 * (last.t + last.b) * refH;
  // With 5 columns whose outer centres lie at 100 and 900 the slope is 4 / 800 = 0.005, so x = 350
  // gives grid position 1.25: three quarters of column 1 and one quarter of column 2. Coinciding
  // centres give slope 0 and thus the first tile.
  const real32 colSlope = c1 == c0 ? 0.0f : real32((fTileCols - 1) / (c1 - c0));
  const real32 rowSlope = r1 == r0 ? 0.0f : real32((fTileRows - 1) / (r1 - r0));
  const real32 colStart = real32(c0), rowStart = real32(r0);
  const real32 lastCol = real32(fTileCols - 1), lastRow = real32(fTileRows - 1);
  // The last valid position is one less than the exclusive edge of the clamp area.
  const real32 top = real32(fClampArea.t), bottom = real32(fClampArea.b - 1);
  const real32 left = real32(fClampArea.l), right = real32(fClampArea.r - 1);
  const uint32 tileCols = fTileCols;
  for (uint32 r = 0; r < rows; ++r) {
    float* vr = v + ptrdiff_t(r) * rowStep;
    float* hr = h + ptrdiff_t(r) * rowStep;
    for (uint32 c = 0; c < cols; ++c) {
      // Both coordinates are read before either is written, since the horizontal and the vertical
      // shift are looked up at the same unshifted position.
      const real32 y = vr[c], x = hr[c];
      // Pinning makes positions beyond the outermost tile centres use the nearest tile's shift
      // instead of extrapolating, and keeps the index conversion below in range.
      const real32 gc = CAPinLow((x - colStart) * colSlope, 0.0f, lastCol);
      const real32 gr = CAPinLow((y - rowStart) * rowSlope, 0.0f, lastRow);
      const uint32 ic = uint32(gc), ir = uint32(gr);
      // At the last column or row the neighbour index is held back to the same tile; the fraction
      // is 0 there, so the interpolation still gives that tile's value.
      const uint32 jc = std::min(ic + 1, tileCols - 1), jr = std::min(ir + 1, fTileRows - 1);
      const real32 fc = gc - real32(ic), fr = gr - real32(ir);
      const auto sample = [&](const std::vector<real32>& g) {
        const real32 a = g[ir * tileCols + ic], b = g[ir * tileCols + jc];
        const real32 d = g[jr * tileCols + ic], e = g[jr * tileCols + jc];
        const real32 upper = a + (b - a) * fc;
        const real32 lower = d + fc * (e - d);
        return upper + (lower - upper) * fr;
      };
      hr[c] = CAPinLow(x + sample(hGrid), left, right);
      vr[c] = CAPinLow(y + sample(vGrid), top, bottom);
    }
  }
}

std::unique_ptr<wz_auto_lateral_ca_warp> NewAutoLateralCAWarp(const dng_image& image, dng_host& host,
                                                              const dng_int_rect& cropArea, real64 aspect,
                                                              real64 levelScale, real64 logOffset) {
  const dng_int_rect bounds = image.Bounds();
  // Tiny images mean no correction rather than an error, so they are turned away before the
  // constructor, which throws when it cannot form two tiles a side.
  if (bounds.Width() < 32 || bounds.Height() < 32) return nullptr;
  return std::make_unique<wz_auto_lateral_ca_warp>(host, image, cropArea, aspect, levelScale, logOffset);
}

std::unique_ptr<wz_warp_transform> MakeAutoLateralCAWarp(dng_host& host, wz_negative& negative) {
  const uint32 planes = negative.ColorChannels();
  if (planes != 3 && planes != 4) return nullptr;
  wz_auto_ca_key key;
  const bool keyed = MakeAutoCAKey(host, negative, key);
  // Without a key the warp is still measured, but neither looked up nor stored, so the next call
  // measures again.
  if (keyed) {
    if (std::unique_ptr<wz_warp_transform> cached = LookupAutoCAWarp(key)) return cached;
  }
  const dng_image* image = negative.PyramidImage(0);
  if (!image) return nullptr;
  // The crop area and the scale factor are those of level 0 because the measured image is level 0;
  // a mix of levels would normalise the shifts by the wrong size.
  std::unique_ptr<wz_auto_lateral_ca_warp> warp =
      NewAutoLateralCAWarp(*image, host, negative.CropAreaForLevel(0), negative.AspectRatio(),
                           negative.LevelScaleFactor(0), NegativeBlackFloor(negative));
  if (warp && keyed) AddAutoCAWarp(key, *warp);
  return warp;
}
