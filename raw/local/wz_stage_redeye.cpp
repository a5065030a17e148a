/*
 * Corrects red-eye areas in signed 16-bit tiles of three planes. Construction maps each area to
 * pixels and fixes the rectangle it may influence; the area queries and the processing all work
 * from that rectangle. Prepare must run before Process_16, because it allocates one work block per
 * thread. Process_16 then takes the areas in list order: it copies the influenced part plus a
 * margin into the block, corrects it there and copies back the part without the margin.
 */
#include "raw/local/wz_stage_redeye.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_ellipse.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_warp_transform.h"

namespace {

// The margin around an influenced part of a tile: the widest window of the
// correction's second pass.
constexpr int32 kRedEyeMargin = 5;

// Limits alpha only for an ellipse that went through a transform; without a transform alpha stays
// as given.
constexpr real64 kLargestCorrelation = 0.95;

// Half away from zero, kept within what the pixel rectangles can hold.
int32 RedEyeEdge(real64 v) {
  // NaN passes through a clamp, so it is handled first. The clamp then keeps the rounded value
  // inside a 32-bit long; 2.5 becomes 3 and -2.5 becomes -3.
  if (std::isnan(v)) return 0;
  return int32(std::lround(std::clamp(v, -1073741824.0, 1073741824.0)));
}

int32 RedEyeClampEdge(int64 v) { return int32(std::clamp<int64>(v, INT32_MIN, INT32_MAX)); }

// The margins are 64-bit so that the sums cannot wrap before they are limited to the int32 range.
dng_int_rect RedEyeGrown(const dng_int_rect& r, int64 dv, int64 dh) {
  return dng_int_rect(RedEyeClampEdge(r.t - dv), RedEyeClampEdge(r.l - dh), RedEyeClampEdge(r.b + dv),
                      RedEyeClampEdge(r.r + dh));
}

}  // namespace

wz_redeye_stage_area::wz_redeye_stage_area(const wz_redeye_area& area, const wz_warp_transform* transform,
                                           const dng_int_rect& bounds)
    : fArea(area) {
  fParams.pupilSize = area.pupilSize;
  fParams.pupilDarkenAmount = area.pupilDarkenAmount;
  if (transform) {
    // The mapping works on fractions of the image, so it has to come before the scaling to pixels
    // below.
    wz_redeye_ellipse mapped = wz_ellipse(area.Ellipse()).Map(*transform, true).ToRedEyeEllipse();
    mapped.alpha = std::clamp(mapped.alpha, -kLargestCorrelation, kLargestCorrelation);
    fArea.SetEllipse(mapped);
  }
  const real64 w = std::max<real64>(0.0, real64(bounds.r) - bounds.l);
  const real64 h = std::max<real64>(0.0, real64(bounds.b) - bounds.t);
  // With bounds from 100 to 1100, a centre of 0.5 lands at 600 and a radius of 0.02 becomes 20
  // pixels.
  fArea.x = bounds.l + fArea.x * w;
  fArea.y = bounds.t + fArea.y * h;
  fArea.width *= w;
  fArea.height *= h;
  // A transform that cannot place the area leaves it without influence.
  if (!std::isfinite(fArea.x) || !std::isfinite(fArea.y) || !std::isfinite(fArea.width) ||
      !std::isfinite(fArea.height) || !std::isfinite(fArea.alpha)) {
    fInfluence = dng_int_rect();
    return;
  }
  const dng_int_rect box(RedEyeEdge(fArea.y - fArea.height), RedEyeEdge(fArea.x - fArea.width),
                         RedEyeEdge(fArea.y + fArea.height), RedEyeEdge(fArea.x + fArea.width));
  // Each side grows by two and a half times the box's size: a box 40 wide gets 100 on either side
  // and is 240 wide before it is cut to the bounds.
  const int64 dh = RedEyeEdge(2.5 * (real64(box.r) - box.l));
  const int64 dv = RedEyeEdge(2.5 * (real64(box.b) - box.t));
  fInfluence = dng_int_rect_intersection(RedEyeGrown(box, dv, dh), bounds);
}

wz_stage_redeye::wz_stage_redeye(const wz_redeye_list& areas, const wz_warp_transform* transform,
                                 const dng_int_rect& bounds) {
  fSupports16 = true;
  fSupports32 = false;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
  fAreas.reserve(areas.Areas().size());
  for (const wz_redeye_area& a : areas.Areas()) fAreas.emplace_back(a, transform, bounds);
}

wz_stage_redeye::~wz_stage_redeye() = default;

// Asks for the margin only around the parts an area influences. For a tile ending at column 256
// and an influence over columns 200 to 300, the source reaches column 261; a tile that no area
// touches needs just itself.
dng_int_rect wz_stage_redeye::SrcArea(const dng_int_rect& dstArea) {
  dng_int_rect src = dstArea;
  for (const wz_redeye_stage_area& a : fAreas) {
    const dng_int_rect q = dng_int_rect_intersection(a.fInfluence, dstArea);
    if (q.NotEmpty()) src = dng_int_rect_union(src, RedEyeGrown(q, kRedEyeMargin, kRedEyeMargin));
  }
  return src;
}

void wz_stage_redeye::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

// Counts the whole influence of every area, even one that srcArea does not touch, so the answer
// may be larger than needed but never smaller than srcArea.
dng_int_rect wz_stage_redeye::DstArea(const dng_int_rect& srcArea) {
  dng_int_rect dst = srcArea;
  for (const wz_redeye_stage_area& a : fAreas)
    if (a.fInfluence.NotEmpty()) dst = dng_int_rect_union(dst, RedEyeGrown(a.fInfluence, kRedEyeMargin, kRedEyeMargin));
  return dst;
}

dng_int_point wz_stage_redeye::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  return dng_int_point(tileSize.v + 2 * kRedEyeMargin, tileSize.h + 2 * kRedEyeMargin);
}

void wz_stage_redeye::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                              dng_memory_allocator& allocator, dng_abort_sniffer*) {
  // Old blocks go first, so a run with fewer threads leaves the remaining slots null and
  // Process_16 can detect a thread that was not prepared.
  for (std::unique_ptr<dng_memory_block>& block : fBlocks) block.reset();
  // The margin counts on both sides: a 256 x 256 tile needs 266 x 266 pixels of three 2-byte
  // samples, 424536 bytes.
  const uint64 bytes = uint64(std::max(tileSize.v, 0) + 2 * kRedEyeMargin) *
                       uint64(std::max(tileSize.h, 0) + 2 * kRedEyeMargin) * 3 * sizeof(int16);
  for (uint32 i = 0; i < std::min<uint32>(threadCount, 8); ++i) fBlocks[i] = allocator.Allocate(bytes);
}

void wz_stage_redeye::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  if (fAreas.empty() || dstArea.IsEmpty()) return;
  if (threadIndex >= 8 || !fBlocks[threadIndex]) dng_throw_program_error("red-eye stage not prepared for thread");
  dng_pixel_buffer& tile = buffer.fBuffer;
  if (tile.fPixelType != ttSShort || tile.fPlanes < 3) dng_throw_program_error("red-eye stage on other samples");
  dng_memory_block& block = *fBlocks[threadIndex];
  for (const wz_redeye_stage_area& a : fAreas) {
    const dng_int_rect q = dng_int_rect_intersection(a.fInfluence, dstArea);
    if (q.IsEmpty()) continue;
    // The margin may reach past the samples the tile holds, so it is cut to them; near such an
    // edge the correction gets a narrower surround.
    const dng_int_rect p = dng_int_rect_intersection(RedEyeGrown(q, kRedEyeMargin, kRedEyeMargin), tile.fArea);
    if (uint64(p.Width()) * p.Height() * 3 * sizeof(int16) > block.LogicalSize())
      dng_throw_program_error("red-eye area beyond its work block");
    // Later areas work on the earlier ones' result within the tile.
    dng_pixel_buffer work;
    work.fArea = p;
    work.fPlanes = 3;
    // The copy is interleaved, three samples to a pixel, and its row step counts samples, not
    // bytes.
    work.fColStep = 3;
    work.fPlaneStep = 1;
    work.fRowStep = int32(3 * p.Width());
    work.fPixelType = ttSShort;
    work.fPixelSize = 2;
    work.fData = block.Buffer();
    work.CopyArea(tile, p, 0, 3);
    // The correction sees only the copy, whose first pixel is (0, 0), so the centre moves by the
    // copy's corner: x 600 with p.l 500 becomes 100.
    wz_redeye_ellipse e = a.fArea.Ellipse();
    e.x -= p.l;
    e.y -= p.t;
    // A failure to take the working copy is logged and leaves the area as
    // it was; the render goes on.
    RedEyeCorrect(static_cast<int16*>(work.fData), int32(p.Width()), int32(p.Height()), work.fRowStep, e, a.fParams);
    // Only q goes back. The margin served as input, and its corrected samples are dropped.
    tile.CopyArea(work, q, 0, 3);
  }
}

bool AppendStage_RedEye(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                        const dng_int_rect& bounds) {
  if (settings.fAdjust.fRedEye.fAreas.empty()) return false;
  wz_redeye_list areas;
  areas.ParseAreaTexts(settings.fAdjust.fRedEye.fAreas);
  if (areas.IsEmpty()) return false;
  // The transform is needed only while the stage is constructed; the areas keep the mapped result,
  // so it may be freed on return.
  const std::unique_ptr<wz_warp_transform> transform = MakeWarpTransform(host, negative, settings, true);
  pipe.AppendStage(new wz_stage_redeye(areas, transform.get(), bounds), true);
  return true;
}
