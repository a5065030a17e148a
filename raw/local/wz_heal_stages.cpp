/*
 * Supplies the pipe stages that heal and clone a spot tile by tile. In a heal pipe one stage loads
 * a single image plane, the mask stage loads the mask for the same tile, a chain of sweeps relaxes
 * the samples and a last stage stores the plane. The mask stage and the masked sweeps share a set
 * of records with one entry per thread, so the mask stage has to run before the sweeps on a tile.
 * The convolution base class handles areas, edges and copying, and its subclasses add just the
 * kernel call. The clone stage stands apart and reads its source image directly.
 */
#include "raw/local/wz_heal_stages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_shape.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// The buffer's plane 0 as one plane of the image.
dng_pixel_buffer PlaneView(const dng_pixel_buffer& buffer, const dng_int_rect& area, uint32 plane) {
  // The view shares the buffer's memory and only relabels it: plane 0 of a one-plane tile is
  // presented as image plane `plane`, so Get and Put move the right plane without a copy.
  dng_pixel_buffer view = buffer;
  view.fData = const_cast<void*>(buffer.ConstPixel(area.t, area.l, 0));
  view.fArea = area;
  view.fPlane = plane;
  view.fPlanes = 1;
  return view;
}

const real32* FloatAt(const dng_pixel_buffer& b, int32 row, int32 col) { return b.ConstPixel_T<real32>(row, col, 0); }
real32* FloatAt(dng_pixel_buffer& b, int32 row, int32 col) { return b.DirtyPixel_T<real32>(row, col, 0); }

// Plane 0 of src into dst over the area (both buffers cover it).
void CopyFloatArea(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  const size_t bytes = size_t(area.Width()) * sizeof(real32);
  for (int32 r = area.t; r < area.b; ++r) std::memcpy(FloatAt(dst, r, area.l), FloatAt(src, r, area.l), bytes);
}

dng_int_rect HealReach(const dng_int_rect& r, int32 by) { return dng_int_rect(r.t - by, r.l - by, r.b + by, r.r + by); }

// Mask rows padded to whole blocks of 16 with room for the vector sweeps'
// reads before and after.
constexpr uint32 kMaskLead = 16, kMaskSlack = 32;
// 20 columns round up to 32 and with the slack give a step of 64; 16 columns give 48.
uint32 MaskRowStep(uint32 cols) { return (cols + 15) / 16 * 16 + kMaskSlack; }

}  // namespace

// ----- One plane in and out.

wz_stage_get_image_plane::wz_stage_get_image_plane(const dng_image& image, uint32 plane)
    : fImage(image), fPlane(plane) {
  if (plane >= image.Planes()) dng_throw_program_error("heal plane beyond the image");
  fSupports32 = true;
  fRangeMode = image.PixelType() == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_get_image_plane::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) {
  dng_pixel_buffer view = PlaneView(buffer.fBuffer, dstArea, fPlane);
  // Samples beyond the image repeat its edges, so no sweep meets stale memory.
  fImage.Get(view, dng_edge_repeat);
}

wz_stage_put_image_plane::wz_stage_put_image_plane(dng_image& image, uint32 plane) : fImage(image), fPlane(plane) {
  if (plane >= image.Planes()) dng_throw_program_error("heal plane beyond the image");
  fSupports32 = true;
  fRangeMode = image.PixelType() == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_put_image_plane::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) {
  // The pipe may run over an area larger than the image, as the healing passes do with their grown
  // rectangle, so the part outside is dropped before Put.
  const dng_int_rect area = dng_int_rect_intersection(dstArea, fImage.Bounds());
  if (area.IsEmpty()) return;
  fImage.Put(PlaneView(buffer.fBuffer, area, fPlane));
}

// ----- The mask.

wz_stage_heal_get_mask::wz_stage_heal_get_mask(const dng_image& mask, std::shared_ptr<wz_heal_mask_buffers> buffers)
    : fMask(mask), fBuffers(std::move(buffers)) {
  if (!fBuffers || mask.PixelType() != ttByte) dng_throw_program_error("heal mask stage without an 8-bit mask");
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_heal_get_mask::Prepare(wz_pipe&, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                     dng_memory_allocator&, dng_abort_sniffer*) {
  // Thread indices run up to the largest the pipe may give.
  fBuffers->assign(kMaxMPThreads, wz_heal_mask_buffer());
  // A tile of 10 rows and 20 columns needs 16 + 64 * 10 = 656 bytes.
  const size_t bytes = kMaskLead + size_t(MaskRowStep(uint32(tileSize.h))) * size_t(std::max(tileSize.v, 1));
  for (wz_heal_mask_buffer& b : *fBuffers) {
    try {
      b.fStorage.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      // Turned into the library's own memory error, so a failure here looks like one from its
      // allocators.
      dng_throw_memory_full();
    }
  }
}

void wz_stage_heal_get_mask::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32&, const dng_int_rect& dstArea) {
  wz_heal_mask_buffer& b = fBuffers->at(threadIndex);
  b.fDone = false;
  const dng_int_rect area = dng_int_rect_intersection(dstArea, fMask.Bounds());
  // Set before the early return: a tile wholly outside the mask then counts as empty, and the
  // masked sweeps merely copy it.
  b.fEmpty = true;
  if (area.IsEmpty()) return;
  // The step follows the clipped width, not the tile's, so it can differ from tile to tile; the
  // size check below guards the storage made in Prepare.
  const uint32 step = MaskRowStep(area.Width());
  if (kMaskLead + size_t(step) * area.Height() > b.fStorage.size())
    dng_throw_program_error("heal mask beyond its tile");
  // Clears what the previous tile left, so the padding around the rows reads as not masked.
  std::fill(b.fStorage.begin(), b.fStorage.end(), uint8(0));
  dng_pixel_buffer& p = b.fBuffer;
  p.fArea = area;
  p.fPlane = 0;
  p.fPlanes = 1;
  p.fColStep = 1;
  p.fRowStep = int32(step);
  p.fPlaneStep = int32(step);
  p.fPixelType = ttByte;
  p.fPixelSize = 1;
  // Starting 16 bytes in keeps reads just before the first row inside the storage.
  p.fData = b.fStorage.data() + kMaskLead;
  fMask.Get(p);
  // Stops at the first row with a set sample, as one is enough to need the sweeps.
  for (int32 r = area.t; r < area.b && b.fEmpty; ++r) {
    const uint8* row = p.ConstPixel_T<uint8>(r, area.l);
    b.fEmpty = std::all_of(row, row + area.Width(), [](uint8 v) { return v == 0; });
  }
}

// ----- The sweeps.

wz_stage_heal_convolution::wz_stage_heal_convolution(const dng_int_rect& rect, int32 radius, const wz_heal_edges& edges,
                                                     bool useMask, std::shared_ptr<wz_heal_mask_buffers> buffers)
    : fRect(rect), fRadius(radius), fEdges(edges), fUseMask(useMask), fBuffers(std::move(buffers)) {
  if (useMask && !fBuffers) dng_throw_program_error("masked heal sweep without mask records");
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  // A sweep reads neighbours of the sample it writes, so it needs separate source and destination
  // buffers; in place it would mix old and new values.
  fInPlace = false;
  fDstPlanes = 1;
}

dng_int_rect wz_stage_heal_convolution::SrcArea(const dng_int_rect& dstArea) {
  // Only samples inside the rectangle need neighbours; the rest are copied. For tile columns 0 to
  // 32, a rectangle from 10 to 50 and a radius of 2, the inner part 10 to 32 reaches 8 to 34, so
  // the source area is 0 to 34.
  const dng_int_rect inner = dng_int_rect_intersection(dstArea, fRect);
  if (inner.IsEmpty()) return dstArea;
  return dng_int_rect_union(dstArea, HealReach(inner, fRadius));
}

dng_int_point wz_stage_heal_convolution::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  // The largest case is a tile wholly inside the rectangle, which needs the radius on both sides:
  // 64 by 64 with a radius of 2 takes 68 by 68.
  return dng_int_point(tileSize.v + 2 * fRadius, tileSize.h + 2 * fRadius);
}

// Every sample the sweep reads beyond a flagged side of the rectangle is a
// copy of the rectangle's outermost row or column, whatever the tile.
void wz_stage_heal_convolution::ReplicateEdges(dng_pixel_buffer& src, const dng_int_rect& inner) const {
  // Clipped to the source buffer so that the copies below stay within its memory.
  const dng_int_rect reach = dng_int_rect_intersection(HealReach(inner, fRadius), src.fArea);
  const size_t rowBytes = size_t(reach.Width()) * sizeof(real32);
  // Rows and columns are filled in turn over the full reach, so the sides also settle the corners:
  // where top and left are both flagged, the left fill runs over the rows just copied and the
  // corner takes the rectangle's corner sample.
  if (fEdges.top && reach.t < fRect.t) {
    for (int32 r = reach.t; r < fRect.t; ++r)
      std::memcpy(FloatAt(src, r, reach.l), FloatAt(src, fRect.t, reach.l), rowBytes);
  }
  if (fEdges.left && reach.l < fRect.l) {
    for (int32 r = reach.t; r < reach.b; ++r) {
      real32* row = FloatAt(src, r, reach.l);
      // With the rectangle starting at column 10 and the reach at 8, row[0] and row[1] take
      // row[2].
      std::fill(row, row + (fRect.l - reach.l), row[fRect.l - reach.l]);
    }
  }
  if (fEdges.bottom && reach.b > fRect.b) {
    for (int32 r = fRect.b; r < reach.b; ++r)
      std::memcpy(FloatAt(src, r, reach.l), FloatAt(src, fRect.b - 1, reach.l), rowBytes);
  }
  if (fEdges.right && reach.r > fRect.r) {
    for (int32 r = reach.t; r < reach.b; ++r) {
      real32* row = FloatAt(src, r, fRect.r - 1);
      std::fill(row + 1, row + 1 + (reach.r - fRect.r), row[0]);
    }
  }
}

void wz_stage_heal_convolution::Process_32_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& src,
                                                  wz_pipe_buffer_32& dst) {
  const dng_int_rect area = dst.fBuffer.fArea;
  wz_heal_mask_buffer* mask = fUseMask ? &fBuffers->at(threadIndex) : nullptr;
  const dng_int_rect inner = dng_int_rect_intersection(area, fRect);
  if (mask && mask->fEmpty) {
    // The pipe lays each stage's buffer out afresh, so even a tile without
    // mask samples is copied at every stage.
    CopyFloatArea(src.fBuffer, dst.fBuffer, area);
    mask->fDone = true;
    return;
  }
  // Edges are filled before the copy, so a tile that extends past the rectangle hands the repeated
  // samples on to the next stage too. The copy comes before the sweep because it would otherwise
  // overwrite the sweep's results.
  if (!inner.IsEmpty()) ReplicateEdges(src.fBuffer, inner);
  CopyFloatArea(src.fBuffer, dst.fBuffer, area);
  if (!inner.IsEmpty()) Sweep(src.fBuffer, dst.fBuffer, inner, mask);
}

void wz_stage_harmonic::Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                              const wz_heal_mask_buffer* mask) const {
  // The mask is used without a null test, so this sweep has to be set up with fUseMask. Its area
  // also has to lie inside the mask's buffer, which holds because RunSweepPass passes the mask's
  // bounds as the rectangle.
  gWZRawKernelTable.RelaxHarmonicMasked32(FloatAt(src, area.t, area.l), src.fRowStep, FloatAt(dst, area.t, area.l),
                                          dst.fRowStep, mask->fBuffer.ConstPixel_T<uint8>(area.t, area.l),
                                          mask->fBuffer.fRowStep, area.Height(), area.Width());
}

void wz_stage_biharmonic::Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                                const wz_heal_mask_buffer* mask) const {
  gWZRawKernelTable.RelaxBiharmonicMasked32(FloatAt(src, area.t, area.l), src.fRowStep, FloatAt(dst, area.t, area.l),
                                            dst.fRowStep, mask->fBuffer.ConstPixel_T<uint8>(area.t, area.l),
                                            mask->fBuffer.fRowStep, area.Height(), area.Width());
}

// The mask is ignored here: the rectangle given to this sweep reaches beyond the mask's bounds,
// where the mask buffer has no samples.
void wz_stage_biharmonic_no_mask::Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                                        const wz_heal_mask_buffer*) const {
  gWZRawKernelTable.RelaxBiharmonic32(FloatAt(src, area.t, area.l), src.fRowStep, FloatAt(dst, area.t, area.l),
                                      dst.fRowStep, area.Height(), area.Width());
}

// ----- Cloning.

wz_stage_clone::wz_stage_clone(const dng_image& source, const wz_shape& shape, const dng_int_point& offset,
                               real32 opacity, uint32 tilePlanes)
    : fSource(source), fShape(shape), fOffset(offset), fOpacity(opacity) {
  if (source.PixelType() != ttFloat) dng_throw_program_error("clone source that is not float");
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = tilePlanes;
}

void wz_stage_clone::Prepare(wz_pipe&, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                             dng_memory_allocator& allocator, dng_abort_sniffer*) {
  fBlocks.clear();
  // Each thread gets its own block for source samples, so tiles running side by side do not share
  // memory. The size follows the source's plane count, which may differ from the destination's.
  fBlocks.resize(kMaxMPThreads);
  const uint64 bytes = wz_pipe_buffer_32::BytesNeeded(tileSize, fSource.Planes());
  for (auto& block : fBlocks) block = allocator.Allocate(bytes);
}

void wz_stage_clone::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) {
  if (threadIndex >= fBlocks.size() || !fBlocks[threadIndex]) dng_throw_program_error("clone stage not prepared");
  const dng_int_rect from = dstArea + fOffset;
  wz_pipe_buffer_32 source;
  source.Initialize(from, fSource.Planes(), *fBlocks[threadIndex]);
  source.AlignPhaseWith(buffer);
  // Positions beyond the source image repeat its edge, so the whole tile holds defined samples.
  fSource.Get(source.fBuffer, dng_edge_repeat);
  dng_pixel_buffer& b = buffer.fBuffer;
  // Planes that the source lacks are not passed on and keep the destination's samples.
  const uint32 planes = std::min(fSource.Planes(), b.fPlanes);
  // The tile's row and column go along because the shape's weight depends on the position in the
  // image, not in the tile.
  fShape.RetouchClone32(source.fBuffer.ConstPixel_T<real32>(from.t, from.l, 0), source.fBuffer.fRowStep,
                        source.fBuffer.fPlaneStep, b.DirtyPixel_T<real32>(dstArea.t, dstArea.l, 0), b.fRowStep,
                        b.fPlaneStep, planes, dstArea.t, dstArea.l, dstArea.Height(), dstArea.Width(), fOpacity);
}
