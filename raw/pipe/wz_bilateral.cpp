/*
 * Smooths one image plane with a bilateral grid in two pipe runs. BilateralFilter first splats the
 * source into a grid image that is held whole in memory; a second pipe blurs that grid and slices
 * it at full resolution, with the unfiltered source as the guide. Grid coordinates are image
 * coordinates divided by 2^level, and the splatting and slicing stages translate areas between the
 * two scales, so both must be given the same level. The stages keep scratch blocks per thread,
 * which Prepare sizes before tiles are processed and which are reused from tile to tile.
 */
#include "raw/pipe/wz_bilateral.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

constexpr uint32 kGridPlanes = 32;
// Half of kGridPlanes: the bins of the value sums take the first 16 planes and those of the weight
// sums the other 16.
constexpr uint32 kBins = 16;
constexpr uint32 kMaxLevel = 16;

// Rounds towards minus infinity, where integer division would round towards zero: -1 / 4 gives -1
// here, so areas with negative coordinates keep their first cell. A real64 holds every int32
// exactly.
int32 FloorDiv(int32 a, int32 f) { return int32(std::floor(real64(a) / f)); }
int32 CeilDiv(int32 a, int32 f) { return int32(std::ceil(real64(a) / f)); }

dng_int_rect Grow(const dng_int_rect& a, int32 n) { return dng_int_rect(a.t - n, a.l - n, a.b + n, a.r + n); }

void FloatStage(wz_pipe_stage& stage, uint32 planes, int32 rangeMode) {
  stage.fSupports32 = true;
  stage.fRangeMode = rangeMode;
  stage.fInPlace = false;
  stage.fDstPlanes = planes;
}

// Threads from threadCount up get an empty block, and no more than eight threads are provided for;
// Block rejects an index beyond that.
void SizeBlocks(std::vector<real32>* blocks, uint32 threadCount, size_t floats) {
  for (uint32 i = 0; i < 8; ++i) blocks[i].assign(i < threadCount ? floats : 0, 0.0f);
}

// A small grid still splits over the threads.
class wz_grid_pipe : public wz_pipe {
 public:
  wz_grid_pipe() { fMinTaskArea = 1024; }
};

std::vector<real32>& Block(std::vector<real32>* blocks, uint32 threadIndex) {
  if (threadIndex >= 8) dng_throw_program_error("thread index beyond the per-thread blocks");
  return blocks[threadIndex];
}

}  // namespace

// In the loop k stays one above level, so the level rises while the next reduction would still
// leave a width of at least 3 cells. A width of 24 gives level 3 (24 / 8 = 3, but 24 / 16 = 1.5),
// and 48 gives level 4. This keeps the blur narrow in grid cells whatever the width in pixels.
uint32 BilateralLevel(real64 spatialWidth) {
  uint32 level = 2;
  for (uint32 k = 3; level < kMaxLevel && spatialWidth / std::ldexp(1.0, int(k)) >= 3.0; ++k) ++level;
  return level;
}

// The weights are computed just for their radius, at the same width in cells that BilateralFilter
// gives the blur, so the margin matches what the blur reads. The extra cell is needed below and to
// the right, where slicing reads one node past the rounded-up edge.
dng_int_rect BilateralGridArea(int32 factor, real64 spatialWidth, const dng_int_rect& area) {
  real32 weights[33];
  const int32 radius = int32(GaussianTapWeights(weights, 32, spatialWidth / factor));
  const dng_int_rect reduced(FloorDiv(area.t, factor), FloorDiv(area.l, factor), CeilDiv(area.b, factor),
                             CeilDiv(area.r, factor));
  return Grow(reduced, 1 + radius);
}

dng_int_rect BilateralSourceArea(const dng_int_rect& area, const dng_int_rect& imageBounds, real64 spatialWidth) {
  const int32 f = 1 << BilateralLevel(spatialWidth);
  const dng_int_rect g = BilateralGridArea(f, spatialWidth, area);
  // The level can reach 16, so a cell index of 32768 times 65536 would already overflow an int32;
  // the product is formed in 64 bits and clamped before the bounds cut it down.
  const auto times = [f](int32 v) { return int32(std::clamp<int64>(int64(v) * f, INT32_MIN, INT32_MAX)); };
  return dng_int_rect_intersection(dng_int_rect(times(g.t), times(g.l), times(g.b), times(g.r)), imageBounds);
}

// ---- splatting

wz_stage_bilateral_downsample_3D::wz_stage_bilateral_downsample_3D(uint32 level) : fLevel(level) {
  FloatStage(*this, kGridPlanes, wz_range_any_in_unbounded_out);
}

// A node gathers samples from up to one cell before it to one cell after it, hence the extra
// leading cell. At level 2, grid rows 0 to 2 (end excluded) read image rows -4 to 8.
dng_int_rect wz_stage_bilateral_downsample_3D::SrcArea(const dng_int_rect& g) {
  const int32 f = 1 << fLevel;
  return dng_int_rect((g.t - 1) * f, (g.l - 1) * f, g.b * f, g.r * f);
}

dng_int_rect wz_stage_bilateral_downsample_3D::DstArea(const dng_int_rect& a) {
  const int32 f = 1 << fLevel;
  return dng_int_rect(CeilDiv(a.t, f), CeilDiv(a.l, f), FloorDiv(a.b, f), FloorDiv(a.r, f));
}

void wz_stage_bilateral_downsample_3D::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize,
                                               const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // One border cell on every side of the tile, for all 32 planes.
  SizeBlocks(fBlocks, threadCount, size_t(tileSize.v + 2) * size_t(tileSize.h + 2) * kGridPlanes);
}

void wz_stage_bilateral_downsample_3D::Process_32_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& src,
                                                         wz_pipe_buffer_32& dst) {
  const dng_int_rect d = dst.Area();
  // A sample at the tile's edge also contributes to nodes outside the tile. The border gives those
  // contributions a place to land; it is dropped on copying, and the neighbouring tile gathers
  // them again from its own overlapping source area.
  const dng_int_rect grown = Grow(d, 1);
  const int32 rowStep = int32(grown.Width());
  const int32 planeStep = rowStep * int32(grown.Height());
  std::vector<real32>& block = Block(fBlocks, threadIndex);
  const size_t needed = size_t(planeStep) * kGridPlanes;
  if (block.size() < needed) block.resize(needed);
  // The splat adds to what is there and the block still holds the previous tile, so it is cleared
  // first. A tile without source samples then comes out as zeros.
  std::fill(block.begin(), block.begin() + ptrdiff_t(needed), 0.0f);
  // Only the samples whose nodes fall inside the grown grid tile.
  const dng_int_rect s = dng_int_rect_intersection(src.Area(), SrcArea(d));
  if (s.NotEmpty()) {
    gWZRawKernelTable.SplatBilateralGrid32(src.fBuffer.ConstPixel_T<real32>(s.t, s.l, 0), src.fBuffer.fRowStep,
                                           s.Height(), s.Width(), s.t, s.l, fLevel, block.data(), rowStep, planeStep,
                                           grown.t, grown.l);
  }
  // Copies the tile without its border: row d.t comes from block row 1, and the + 1 skips the left
  // border column.
  for (uint32 p = 0; p < kGridPlanes; ++p)
    for (int32 r = d.t; r < d.b; ++r)
      std::memcpy(dst.fBuffer.DirtyPixel_T<real32>(r, d.l, p),
                  block.data() + size_t(p) * planeStep + size_t(r - grown.t) * rowStep + 1, d.Width() * 4);
}

// ---- blurring the grid

wz_stage_bilateral_blur::wz_stage_bilateral_blur(uint32 planes, real64 spatialWidth, real64 rangeWidth)
    : fSpatialRadius(GaussianTapWeights(fSpatialWeights, 32, spatialWidth)),
      fRangeRadius(GaussianTapWeights(fRangeWeights, 32, rangeWidth)) {
  // The range pass splits the planes into two halves of 16, so another plane count would mix or
  // miss bins.
  if (planes != kGridPlanes) dng_throw_program_error("the bilateral blur works on 32-plane grids");
  FloatStage(*this, planes, wz_range_any_in_unbounded_out);
}

// Only the spatial pass reads neighbouring cells; the range pass moves between planes at the same
// position and needs no margin.
dng_int_rect wz_stage_bilateral_blur::SrcArea(const dng_int_rect& dstArea) {
  return Grow(dstArea, int32(fSpatialRadius));
}

void wz_stage_bilateral_blur::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize,
                                      const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // Holds one plane at a time after the row pass, including the radius rows above and below that
  // the column pass needs.
  SizeBlocks(fBlocks, threadCount, size_t(tileSize.v + 2 * fSpatialRadius) * size_t(tileSize.h));
}

// Three separable passes: rows from the source into the block, columns from the block back into
// the source buffer, then bins from the source buffer into the destination. The source tile is
// overwritten on the way, so its original values are gone afterwards. With a spatial radius of 0
// the first two passes are skipped and the range pass reads the source as it came.
void wz_stage_bilateral_blur::Process_32_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& src,
                                                wz_pipe_buffer_32& dst) {
  const dng_int_rect d = dst.Area();
  const int32 rs = int32(fSpatialRadius);
  dng_pixel_buffer& s = src.fBuffer;
  if (rs > 0) {
    std::vector<real32>& block = Block(fBlocks, threadIndex);
    const size_t needed = size_t(d.Height() + 2 * rs) * d.Width();
    if (block.size() < needed) block.resize(needed);
    const int32 width = int32(d.Width());
    for (uint32 p = 0; p < fDstPlanes; ++p) {
      // Starts above the tile: with a radius of 2 and d.t = 10, row 8 goes to block row 0, and the
      // column pass finds the centre of row 10 in block row 2.
      for (int32 r = d.t - rs; r < d.b + rs; ++r)
        gWZRawKernelTable.FilterRowSymmetric32(s.ConstPixel_T<real32>(r, d.l, p),
                                               block.data() + size_t(r - d.t + rs) * width, d.Width(), fSpatialWeights,
                                               fSpatialRadius);
      for (int32 r = d.t; r < d.b; ++r)
        gWZRawKernelTable.FilterColumnSymmetric32(block.data() + size_t(r - d.t + rs) * width, width,
                                                  s.DirtyPixel_T<real32>(r, d.l, p), d.Width(), fSpatialWeights,
                                                  fSpatialRadius);
    }
  }
  for (int32 r = d.t; r < d.b; ++r) {
    // Without range blur there is nothing to mix between the bins, but the stage does not work in
    // place, so the planes still have to be copied.
    if (fRangeRadius == 0) {
      for (uint32 p = 0; p < fDstPlanes; ++p)
        std::memcpy(dst.fBuffer.DirtyPixel_T<real32>(r, d.l, p), s.ConstPixel_T<real32>(r, d.l, p), d.Width() * 4);
      continue;
    }
    // Each half is filtered on its own, so that the last value bin (plane 15) does not blend with
    // the first weight bin (plane 16).
    for (uint32 first : {0u, kBins})
      gWZRawKernelTable.FilterColumnTaps32(s.ConstPixel_T<real32>(r, d.l, first), s.fPlaneStep,
                                           dst.fBuffer.DirtyPixel_T<real32>(r, d.l, first), dst.fBuffer.fPlaneStep,
                                           d.Width(), kBins, fRangeWeights, fRangeRadius);
  }
}

void AppendStage_BilateralBlur(dng_host&, wz_pipe& pipe, uint32 planes, real64 spatialWidth, real64 rangeWidth) {
  pipe.AppendStage(new wz_stage_bilateral_blur(planes, spatialWidth, rangeWidth), true);
}

// ---- slicing

wz_stage_bilateral_upsample::wz_stage_bilateral_upsample(const dng_image& guide, uint32 level)
    : fGuide(guide), fLevel(level) {
  if (guide.Planes() != 1) dng_throw_program_error("the bilateral guide has one plane");
  // An integer guide is scaled to 0..1 before slicing, while a float guide is used as it stands
  // and may go beyond that; the range mode follows this difference.
  FloatStage(*this, 1, guide.PixelType() == ttFloat ? wz_range_any_in_unbounded_out : wz_range_any_in_bounded_out);
}

// A sample lies between two nodes, so the node after the last one is needed too. At level 2, image
// rows 5 to 8 (end excluded) read nodes 1 and 2: row 7 lies between them.
dng_int_rect wz_stage_bilateral_upsample::SrcArea(const dng_int_rect& a) {
  const int32 f = 1 << fLevel;
  return dng_int_rect(FloorDiv(a.t, f), FloorDiv(a.l, f), CeilDiv(a.b, f) + 1, CeilDiv(a.r, f) + 1);
}

dng_int_rect wz_stage_bilateral_upsample::DstArea(const dng_int_rect& g) {
  const int32 f = 1 << fLevel;
  return dng_int_rect(g.t * f, g.l * f, (g.b + 1) * f, (g.r + 1) * f);
}

// Two more nodes than the size alone suggests, since a tile need not start on a node. At level 2,
// 64 rows starting at row 3 end at 67 and read nodes 0 to 17, which is 18 = 64 / 4 + 2.
dng_int_point wz_stage_bilateral_upsample::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  const int32 f = 1 << fLevel;
  return dng_int_point(CeilDiv(tileSize.v, f) + 2, CeilDiv(tileSize.h, f) + 2);
}

void wz_stage_bilateral_upsample::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize,
                                          const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  SizeBlocks(fBlocks, threadCount, size_t(tileSize.v) * size_t(tileSize.h));
}

void wz_stage_bilateral_upsample::Process_32_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& src,
                                                    wz_pipe_buffer_32& dst) {
  const dng_int_rect d = dst.Area();
  std::vector<real32>& block = Block(fBlocks, threadIndex);
  const size_t count = size_t(d.Height()) * d.Width();
  if (block.size() < count) block.resize(count);
  // Describes a tightly packed one-plane buffer over the destination tile, so that the guide
  // samples line up one to one with the output. Guide pixels outside the image repeat its edge.
  dng_pixel_buffer guide;
  guide.fArea = d;
  guide.fPlanes = 1;
  guide.fColStep = 1;
  guide.fRowStep = int32(d.Width());
  guide.fPlaneStep = int32(count);
  if (fGuide.PixelType() == ttFloat) {
    guide.fPixelType = ttFloat;
    guide.fPixelSize = 4;
    guide.fData = block.data();
    fGuide.Get(guide, dng_edge_repeat);
  } else {
    std::vector<uint16> samples(count);
    guide.fPixelType = ttShort;
    guide.fPixelSize = 2;
    guide.fData = samples.data();
    fGuide.Get(guide, dng_edge_repeat);
    // The kernel takes a float guide, so integer samples are brought to 0..1, with 65535 becoming
    // 1.
    for (size_t i = 0; i < count; ++i) block[i] = samples[i] * (1.0f / 65535.0f);
  }
  const dng_int_rect s = src.Area();
  // Both origins are passed in absolute coordinates, because a sample's position between the nodes
  // depends on its image coordinate and not on where the tile begins.
  gWZRawKernelTable.SliceBilateralGrid32(src.fBuffer.ConstPixel_T<real32>(s.t, s.l, 0), src.fBuffer.fRowStep,
                                         src.fBuffer.fPlaneStep, s.t, s.l, block.data(), int32(d.Width()),
                                         dst.fBuffer.DirtyPixel_T<real32>(d.t, d.l, 0), dst.fBuffer.fRowStep,
                                         d.Height(), d.Width(), d.t, d.l, fLevel);
}

// ---- the filter

void BilateralFilter(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& area,
                     real64 spatialWidth, real64 rangeWidth) {
  if (source.Planes() != 1) dng_throw_program_error("the bilateral filter works on one plane");
  if (area.IsEmpty()) return;
  const uint32 level = BilateralLevel(spatialWidth);
  const int32 f = 1 << level;
  const dng_int_rect& bounds = source.Bounds();
  const dng_int_rect reducedBounds(FloorDiv(bounds.t, f), FloorDiv(bounds.l, f), CeilDiv(bounds.b, f),
                                   CeilDiv(bounds.r, f));
  // Cells beyond the image would receive no cells of their own from it, so the grid is cut to the
  // reduced bounds. Nothing left means that the area, even with its margin, misses the image.
  const dng_int_rect grid = dng_int_rect_intersection(BilateralGridArea(f, spatialWidth, area), reducedBounds);
  if (grid.IsEmpty()) dng_throw_bad_format("bilateral filter area outside the image");
  // The grid is completed before the second pipe starts, so blurring tiles that overlap read it
  // instead of splatting the same samples again.
  wz_image gridImage(grid, kGridPlanes, ttFloat, host.Allocator());
  {
    wz_grid_pipe pipe;
    pipe.AppendStage(new wz_stage_get_image(source), true);
    pipe.AppendStage(new wz_stage_bilateral_downsample_3D(level), true);
    pipe.AppendStage(new wz_stage_put_image(&gridImage, false), true);
    pipe.PrepareAndRun(host, grid, wz_buffer_32, wz_buffer_none);
  }
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(gridImage), true);
  // Both widths are converted to grid units: a spatial width of 24 pixels at level 3 is 3 cells,
  // and, as 16 bins span 0..1 in 15 steps, a range width of 0.1 is 1.5 bins.
  AppendStage_BilateralBlur(host, pipe, kGridPlanes, spatialWidth / f, 15.0 * rangeWidth);
  pipe.AppendStage(new wz_stage_bilateral_upsample(source, level), true);
  pipe.AppendStage(new wz_stage_put_image(&destination, false), true);
  pipe.PrepareAndRun(host, area, wz_buffer_32, wz_buffer_none);
}
