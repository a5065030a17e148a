/*
 * Maps each destination pixel of a tile through the warp transform to a fractional source position
 * and interpolates the source tile there. Before any tile runs, SrcArea and SrcTileSize tell the
 * pipe how much source a destination tile needs, and Prepare reserves scratch for one v and one h
 * coordinate per pixel. Both Process methods then hand their buffers to the shared Resample
 * template. The two free functions at the end initialise the transform before they build a stage
 * around it, an order the stage relies on because it only ever reads the transform.
 */
#include "raw/stages/wz_stage_warp.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_warp_kernels.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_stage_scratch.h"

namespace {

const char* const kWarpScratch = "wz_stage_warp";

void InitializeWarpWeights(dng_host& host, dng_resample_weights_2d& weights) {
  weights.Initialize(*MakeResampleFunction(1.0), host.Allocator());
}

// The conversion to int32 is defined only for values in its range, which SrcArea ensures by
// clamping to the bounds first.
int32 WarpFloor(real32 x) { return int32(std::floor(real64(x))); }
int32 WarpCeil(real32 x) { return int32(std::ceil(real64(x))); }

// Rounds half away from zero; what a transform without a finite footprint
// gives stays far from overflowing (the bounds limit it after).
int32 WarpRound(real64 x) {
  // The negated test sends NaN to 0 along with zero and negative values. The cap of 2^30 leaves
  // room for the small margins the caller adds.
  if (!(x > 0.0)) return 0;
  return int32(std::min(std::round(x), 1073741824.0));
}

}  // namespace

// In-place work is off because a destination pixel reads source pixels at other positions, which
// an in-place pass could already have overwritten.
wz_stage_warp::wz_stage_warp(dng_host& host, const wz_warp_transform& transform, const dng_int_rect& bounds,
                             uint32 planes, bool nonlinear, bool singleMap)
    : fTransform(transform), fBounds(bounds), fSingleMap(singleMap), fNonlinear(nonlinear) {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = planes;
  InitializeWarpWeights(host, fWeights);
}

// The delegated constructor binds fTransform to the heap object, and moving the pointer afterwards
// leaves that object where it is, so the reference stays valid. The pointer must not be null,
// since it is dereferenced first.
wz_stage_warp::wz_stage_warp(dng_host& host, std::unique_ptr<wz_warp_transform> transform, const dng_int_rect& bounds,
                             uint32 planes, bool nonlinear, bool singleMap)
    : wz_stage_warp(host, *transform, bounds, planes, nonlinear, singleMap) {
  fOwnedTransform = std::move(transform);
}

dng_int_rect wz_stage_warp::SrcArea(const dng_int_rect& dstArea) {
  if (dstArea.IsEmpty() || fBounds.IsEmpty()) return dstArea;
  // The extremes start inverted at plus and minus 2^31, so the first mapped point replaces them.
  real32 minV = 2147483648.0f, maxV = -2147483648.0f, minH = 2147483648.0f, maxH = -2147483648.0f;
  const int32 passes = PerPlane() ? int32(fDstPlanes) : 1;
  for (int32 p = 0; p < passes; ++p) {
    // Only the tile's border pixels are mapped, so the cost follows the perimeter, and the result
    // covers the interior as long as the transform takes its extremes on the border. A
    // plane-dependent transform is measured for each plane and the union kept, because all planes
    // share one source tile.
    wz_warp_point_batch batch(fTransform, PerPlane() ? p : -1);
    for (int32 x = dstArea.l; x < dstArea.r; ++x) {
      batch.Add(real32(dstArea.t), real32(x));
      batch.Add(real32(dstArea.b - 1), real32(x));
    }
    for (int32 y = dstArea.t; y < dstArea.b; ++y) {
      batch.Add(real32(y), real32(dstArea.l));
      batch.Add(real32(y), real32(dstArea.r - 1));
    }
    // The extremes are read only after the flush, so that points still waiting in the batch are
    // counted.
    batch.Flush();
    minV = std::min(minV, batch.fMinV);
    maxV = std::max(maxV, batch.fMaxV);
    minH = std::min(minH, batch.fMinH);
    maxH = std::max(maxH, batch.fMaxH);
  }
  // Pinned to the bounds, so that a transform that maps everything outside
  // (or maps nothing) still asks for the edge pixels it will read.
  minV = std::clamp(minV, real32(fBounds.t), real32(fBounds.b - 1));
  maxV = std::clamp(maxV, real32(fBounds.t), real32(fBounds.b - 1));
  minH = std::clamp(minH, real32(fBounds.l), real32(fBounds.r - 1));
  maxH = std::clamp(maxH, real32(fBounds.l), real32(fBounds.r - 1));
  // The window margin is added after the clamp, so the area may reach past fBounds by the radius.
  // With radius 2, rows mapped to 10.3 through 20.7 give top 10 - 2 = 8 and bottom 21 + 2 + 1 =
  // 24, the last 1 making the end exclusive.
  const int32 r = int32(fWeights.Radius());
  return dng_int_rect(WarpFloor(minV) - r, WarpFloor(minH) - r, WarpCeil(maxV) + r + 1, WarpCeil(maxH) + r + 1);
}

dng_int_point wz_stage_warp::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  const real64 m = fTransform.MaxScale();
  real64 a = 0.0, b = 0.0;
  fTransform.CrossScale(a, b);
  const real64 e = fTransform.ExtraMargin();
  const int32 r = int32(fWeights.Radius());
  const real64 tv = tileSize.v, th = tileSize.h;
  // The span is limited to the bounds before the window margin is added, the same order as in
  // SrcArea. With a 256 x 256 tile, scale 1, no cross scale, no extra margin and radius 2, this
  // gives 256 + 4 + 5 = 265 columns, provided the bounds are at least 260 wide.
  const int32 cols = std::min(WarpRound(tv * a + th * m + e) + 4, int32(fBounds.Width())) + 2 * r + 1;
  const int32 rows = std::min(WarpRound(th * b + tv * m + e) + 4, int32(fBounds.Height())) + 2 * r + 1;
  return dng_int_point(rows, cols);
}

void wz_stage_warp::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                            const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  if (bufferKind == wz_buffer_16 && fNonlinear) wz_initialize_map_linear_to_nonlinear();
  const uint64 bytes = wz_pipe_buffer_32::BytesNeeded(tileSize, 2);
  // A larger size would be cut short by the cast to uint32 and reserve too little scratch.
  if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
  fScratchBytes = uint32(bytes);
  pipe.ReserveScratch(fScratchBytes, kWarpScratch);
}

template <typename T>
void wz_stage_warp::Resample(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& s, dng_pixel_buffer& d) {
  const dng_int_rect& as = s.fArea;
  const dng_int_rect& ad = d.fArea;
  if (ad.IsEmpty()) return;
  // The kernel arguments carry row and plane steps but no column step, so neighbouring pixels must
  // be adjacent in memory.
  const uint32 width = fWeights.Width();
  // The window is pinned inside the source area; one smaller than the
  // window cannot hold it.
  if (as.Height() < width || as.Width() < width || s.fColStep != 1 || d.fColStep != 1)
    dng_throw_program_error("warp source area smaller than its window");
  constexpr bool k16 = sizeof(T) == 2;
  const uint32 planes = fDstPlanes;
  // The source tile is encoded in place, margin included, so that the interpolation mixes encoded
  // values. It is done once, ahead of the passes, because a repeat for each plane would encode the
  // same pixels again.
  if (fNonlinear) {
    if constexpr (k16)
      LinearToNonlinear16(s, s, as, 0, planes);
    else
      LinearToNonlinear32(s, s, as, 0, planes);
  }

  dng_pixel_buffer c = ScratchPlanes(pipe, threadIndex, ad, 2, ttFloat, kWarpScratch);
  real32* cv = c.DirtyPixel_T<real32>(ad.t, ad.l, 0);
  real32* ch = c.DirtyPixel_T<real32>(ad.t, ad.l, 1);
  wz_warp_resample_args args;
  args.v = cv;
  args.h = ch;
  args.coordRowStep = c.fRowStep;
  args.rows = ad.Height();
  args.cols = ad.Width();
  args.srcRowStep = s.fRowStep;
  args.srcPlaneStep = s.fPlaneStep;
  args.dstRowStep = d.fRowStep;
  args.dstPlaneStep = d.fPlaneStep;
  args.width = width;
  // With radius 2 the offset is -1, so a window of width 4 covers the pixels from -1 to +2 around
  // its base position.
  args.offset = 1 - int32(fWeights.Radius());
  args.weightRowStep = fWeights.RowStep();
  args.weightColStep = fWeights.ColStep();
  args.phases = kResampleSubsampleCount2D;
  args.top = as.t;
  args.left = as.l;
  args.bottom = as.b;
  args.right = as.r;

  const bool perPlane = PerPlane();
  const uint32 passes = perPlane ? planes : 1;
  for (uint32 pass = 0; pass < passes; ++pass) {
    // MapBuffer overwrites the coordinates, so each pass must start from fresh destination
    // positions; otherwise the second plane would map positions already mapped for the first.
    gWZRawKernelTable.FillCoordinates32(cv, ch, args.rows, args.cols, c.fRowStep, ad.t, ad.l);
    fTransform.MapBuffer(cv, ch, args.rows, args.cols, c.fRowStep, perPlane ? int32(pass) : -1);
    args.planes = perPlane ? 1 : planes;
    const uint32 first = perPlane ? pass : 0;
    const T* src = s.ConstPixel_T<T>(as.t, as.l, first);
    T* dst = d.DirtyPixel_T<T>(ad.t, ad.l, first);
    if constexpr (k16)
      gWZRawKernelTable.ResampleAtCoordinatesS16(args, src, dst, fWeights.Weights16(0, 0));
    else
      RefWarpResample32(args, src, dst, fWeights.Weights32(0, 0));
  }

  // Only the destination is decoded; the source tile is left in the encoded form.
  if (fNonlinear) {
    if constexpr (k16)
      NonlinearToLinear16(d, d, ad, 0, planes);
    else
      NonlinearToLinear32(d, d, ad, 0, planes);
  }
}

void wz_stage_warp::Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src,
                                      wz_pipe_buffer_16& dst) {
  Resample<int16>(pipe, threadIndex, src.fBuffer, dst.fBuffer);
}

void wz_stage_warp::Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src,
                                      wz_pipe_buffer_32& dst) {
  Resample<real32>(pipe, threadIndex, src.fBuffer, dst.fBuffer);
}

// The fingerprint is taken before the transform is moved into the stage, as the local pointer is
// null afterwards. With a null transform, digest and boundsOut keep their old values.
void AppendStage_Warp(dng_host& host, wz_pipe& pipe, std::unique_ptr<wz_warp_transform> transform,
                      const dng_int_rect& bounds, const dng_int_rect& reference, uint32 planes, bool nonlinear,
                      bool geometryOnly, dng_digest16* digest, dng_int_rect* boundsOut) {
  if (!transform) return;
  transform->Initialize(host, bounds, GrowByHalf(reference), bounds, bounds, reference, reference, true);
  const dng_digest16 fingerprint = transform->Fingerprint();
  pipe.AppendStage(new wz_stage_warp(host, std::move(transform), bounds, planes, nonlinear, geometryOnly), true);
  if (digest) *digest = fingerprint;
  if (boundsOut) *boundsOut = bounds;
}

// The caller keeps the transform but finds it initialised anew for this image. The stage only
// borrows it, which holds because the pipe is local and finishes its run before the return.
std::unique_ptr<dng_image> WarpImage(wz_warp_transform& transform, dng_host& host, const dng_image& image,
                                     const dng_int_rect& area, bool nonlinear, bool singleMap) {
  const dng_int_rect bounds = image.Bounds();
  transform.Initialize(host, bounds, GrowByHalf(area), bounds, bounds, area, area, true);
  std::unique_ptr<dng_image> result = MakeImageLike(host, image);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  pipe.AppendStage(new wz_stage_warp(host, transform, bounds, image.Planes(), nonlinear, singleMap), true);
  AppendStage_PutImage(pipe, *result);
  pipe.PrepareAndRun(host, bounds, ImagePipeDepth(*result));
  return result;
}
