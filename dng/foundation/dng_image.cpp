/*
 * Implements image access on top of tile buffers that subclasses provide. Get and Put clip the
 * caller's buffer to the image bounds and pass the rest to DoGet and DoPut, which by default walk
 * the tiles and copy each one. Get can then fill the pixels outside the image, either with zeros
 * or by repeating a pattern taken from the nearest edge. Tile buffers acquire their tile on
 * construction and release it on destruction, so each is held for one loop step.
 */
#include "dng/foundation/dng_image.h"

#include <algorithm>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace {

// A copy of the buffer describing only `area` of it.
dng_pixel_buffer SubBuffer(const dng_pixel_buffer& buffer, const dng_int_rect& area) {
  dng_pixel_buffer sub(buffer);
  sub.fArea = area;
  // The data pointer must move together with the area, because it addresses the area's top-left
  // pixel. The copy refers to the same memory, so what is written through it lands in the caller's
  // buffer.
  sub.fData = buffer.PixelAddress(area.t, area.l, static_cast<int32>(buffer.fPlane));
  return sub;
}

}  // namespace

dng_image::dng_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType)
    : fBounds(bounds), fPlanes(planes), fPixelType(pixelType) {
  // Later code relies on this: Get clamps repeat periods between 1 and the image's height and
  // width, which needs both to be at least 1.
  if (bounds.IsEmpty() || planes == 0 || tiff_type_size(pixelType) == 0) dng_throw_bad_format();
}

std::unique_ptr<dng_image> dng_image::Clone() const {
  dng_throw_program_error("Clone is not supported by this dng_image subclass");
}

uint32 dng_image::PixelSize() const { return tiff_type_size(fPixelType); }

uint32 dng_image::PixelRange() const { return tiff_type_range(fPixelType); }

void dng_image::SetPixelType(uint32 pixelType) {
  // Only the label changes and no sample is converted, so the new type must have the same size.
  if (tiff_type_size(pixelType) != PixelSize()) dng_throw_program_error("Cannot change pixel size for existing image");
  fPixelType = pixelType;
}

void dng_image::Trim(const dng_int_rect& r) {
  if (r != fBounds) dng_throw_program_error("Trim is not support by this dng_image subclass");
}

void dng_image::Rotate(const dng_orientation& orientation) {
  if (orientation.Code() != dng_orientation::kNormal) {
    dng_throw_program_error("Rotate is not support by this dng_image subclass");
  }
}

// A subclass must override this unless it replaces every operation that goes through tile buffers.
void dng_image::AcquireTileBuffer(dng_tile_buffer&, const dng_int_rect&, bool) const { dng_throw_program_error(); }

void dng_image::ReleaseTileBuffer(dng_tile_buffer&) const {}

// Expects an area already clipped to the image, as Get and GetRepeat arrange.
void dng_image::DoGet(dng_pixel_buffer& buffer) const {
  dng_int_rect tile;
  dng_tile_walker walker(*this, buffer.fArea);
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer tileBuffer(*this, tile);
    buffer.CopyArea(tileBuffer, tile, buffer.fPlane, buffer.fPlanes);
  }
}

void dng_image::DoPut(const dng_pixel_buffer& buffer) {
  dng_int_rect tile;
  dng_tile_walker walker(*this, buffer.fArea);
  while (walker.NextTile(tile)) {
    dng_dirty_tile_buffer tileBuffer(*this, tile);
    tileBuffer.CopyArea(buffer, tile, buffer.fPlane, buffer.fPlanes);
  }
}

void dng_image::SetConstant(uint32 value, const dng_int_rect& area) {
  dng_int_rect tile;
  dng_tile_walker walker(*this, area);
  while (walker.NextTile(tile)) {
    dng_dirty_tile_buffer tileBuffer(*this, tile);
    tileBuffer.SetConstant(tile, 0, fPlanes, value);
  }
}

void dng_image::SetZero(const dng_int_rect& area) {
  dng_int_rect tile;
  dng_tile_walker walker(*this, area);
  while (walker.NextTile(tile)) {
    dng_dirty_tile_buffer tileBuffer(*this, tile);
    tileBuffer.SetZero(tile, 0, fPlanes);
  }
}

void dng_image::GetRepeat(dng_pixel_buffer& buffer, const dng_int_rect& srcArea, const dng_int_rect& dstArea) const {
  dng_int_rect pattern = srcArea;
  // When the pattern lies inside the buffer, Get has already read it there and it can be repeated
  // directly. Otherwise one period is first read from the image into the start of dstArea.
  if (dng_int_rect_intersection(srcArea, buffer.fArea) != srcArea) {
    const int32 rows = static_cast<int32>(srcArea.Height());
    const int32 cols = static_cast<int32>(srcArea.Width());
    // The phase is the offset in the pattern that falls on dstArea's top-left pixel, which keeps
    // the repeats aligned with the image.
    const dng_int_point phase = dng_pixel_buffer::RepeatPhase(srcArea, dstArea);
    const int32 v = phase.v;
    const int32 h = phase.h;
    const int32 t = dstArea.t;
    const int32 l = dstArea.l;
    struct piece {
      dng_int_rect dst;
      int32 srcTop, srcLeft;
    };
    // A shifted period wraps around, so it is read as up to four pieces. With 4 pattern rows and v
    // = 1, the first three destination rows come from pattern rows 1 to 3 and the fourth from row
    // 0. Pieces are empty where the phase is 0.
    const piece pieces[4] = {
        {dng_int_rect(t, l, t + rows - v, l + cols - h), srcArea.t + v, srcArea.l + h},
        {dng_int_rect(t, l + cols - h, t + rows - v, l + cols), srcArea.t + v, srcArea.l},
        {dng_int_rect(t + rows - v, l, t + rows, l + cols - h), srcArea.t, srcArea.l + h},
        {dng_int_rect(t + rows - v, l + cols - h, t + rows, l + cols), srcArea.t, srcArea.l},
    };
    for (const piece& p : pieces) {
      // The destination may be smaller than one period, so each piece is cut to it and its source
      // moves by the same amount.
      const dng_int_rect dst = dng_int_rect_intersection(p.dst, dstArea);
      if (dst.IsEmpty()) continue;
      dng_pixel_buffer temp(buffer);
      temp.fArea = dng_int_rect(p.srcTop + (dst.t - p.dst.t), p.srcLeft + (dst.l - p.dst.l),
                                p.srcTop + (dst.t - p.dst.t) + static_cast<int32>(dst.Height()),
                                p.srcLeft + (dst.l - p.dst.l) + static_cast<int32>(dst.Width()));
      // The area names source coordinates while the data pointer names destination pixels; this
      // mismatch is what makes DoGet deliver the pixels to their shifted place.
      temp.fData = buffer.PixelAddress(dst.t, dst.l, static_cast<int32>(buffer.fPlane));
      DoGet(temp);
    }
    // The pattern is now the period at dstArea's own corner, with the phase already applied.
    pattern = dng_int_rect(t, l, t + rows, l + cols);
  }
  buffer.RepeatArea(pattern, dstArea);
}

void dng_image::GetEdge(dng_pixel_buffer& buffer, dng_edge_option edgeOption, const dng_int_rect& srcArea,
                        const dng_int_rect& dstArea) const {
  switch (edgeOption) {
    case dng_edge_zero: buffer.SetZero(dstArea, buffer.fPlane, buffer.fPlanes); break;
    case dng_edge_repeat: GetRepeat(buffer, srcArea, dstArea); break;
    case dng_edge_repeat_zero_last: {
      // With a single plane nothing is left to repeat, and the reduced buffer would have no
      // planes.
      if (buffer.fPlanes > 1) {
        dng_pixel_buffer fewer(buffer);
        fewer.fPlanes--;
        GetRepeat(fewer, srcArea, dstArea);
      }
      dng_pixel_buffer last(buffer);
      last.fPlane = buffer.fPlane + buffer.fPlanes - 1;
      last.fPlanes = 1;
      // The data pointer refers to the buffer's first plane, so it has to advance when fPlane
      // does. For planes 0 to 3, planes 0 to 2 repeat and plane 3 is zeroed.
      last.fData = buffer.PixelAddress(buffer.fArea.t, buffer.fArea.l, static_cast<int32>(last.fPlane));
      last.SetZero(dstArea, last.fPlane, 1);
      break;
    }
    default: dng_throw_program_error();
  }
}

void dng_image::Get(dng_pixel_buffer& buffer, dng_edge_option edgeOption, uint32 repeatV, uint32 repeatH) const {
  const dng_int_rect overlap = dng_int_rect_intersection(buffer.fArea, fBounds);
  if (overlap.NotEmpty()) {
    dng_pixel_buffer temp = SubBuffer(buffer, overlap);
    DoGet(temp);
  }
  // With dng_edge_none, pixels outside the image keep whatever the buffer held.
  if (edgeOption == dng_edge_none || overlap == buffer.fArea) return;
  if (edgeOption != dng_edge_zero && edgeOption != dng_edge_repeat && edgeOption != dng_edge_repeat_zero_last) {
    dng_throw_program_error();
  }
  const dng_int_rect& a = buffer.fArea;
  const dng_int_rect& i = fBounds;
  // Periods no larger than the image, so patterns are read from inside it.
  const int32 V = static_cast<int32>(std::clamp<uint32>(repeatV, 1, i.Height()));
  const int32 H = static_cast<int32>(std::clamp<uint32>(repeatH, 1, i.Width()));

  // These bands split the buffer around the image. On a side where the buffer does not stick out,
  // the band is empty or inverted, and the loop below skips it.
  const dng_int_rect above(a.t, a.l, std::min(a.b, i.t), a.r);
  const dng_int_rect left(a.t, a.l, a.b, std::min(a.r, i.l));
  const dng_int_rect below(std::max(a.t, i.b), a.l, a.b, a.r);
  const dng_int_rect right(a.t, std::max(a.l, i.r), a.b, a.r);
  const dng_int_rect midRows(std::max(a.t, i.t), a.l, std::min(a.b, i.b), a.r);
  const dng_int_rect midCols(a.t, std::max(a.l, i.l), a.b, std::min(a.r, i.r));

  auto region = [](const dng_int_rect& x, const dng_int_rect& y) {
    const dng_int_rect r(std::max(x.t, y.t), std::max(x.l, y.l), std::min(x.b, y.b), std::min(x.r, y.r));
    return r;
  };
  struct edge {
    dng_int_rect dst;
    int32 st, sb;  // source rows; columns follow from the kind
    int kind;      // 0 left columns, 1 the region's columns, 2 right columns
  };
  // The order matters: the loop recognises the regions beside the image, entries 3 and 4, by their
  // index.
  const edge edges[8] = {
      {region(above, left), i.t, i.t + V, 0},    {region(above, midCols), i.t, i.t + V, 1},
      {region(above, right), i.t, i.t + V, 2},   {region(left, midRows), 0, 0, 0},
      {region(right, midRows), 0, 0, 2},         {region(below, left), i.b - V, i.b, 0},
      {region(below, midCols), i.b - V, i.b, 1}, {region(below, right), i.b - V, i.b, 2},
  };
  for (int k = 0; k < 8; ++k) {
    const edge& e = edges[k];
    if (e.dst.IsEmpty()) continue;
    const bool middleRows = k == 3 || k == 4;
    // Beside the image the source rows are the destination's own, so the pattern repeats only
    // sideways there.
    const int32 st = middleRows ? e.dst.t : e.st;
    const int32 sb = middleRows ? e.dst.b : e.sb;
    // For an image with columns 0 to 100 and H = 2, the left side repeats columns 0 to 2 and the
    // right side 98 to 100, end excluded. Regions directly above or below keep their own columns.
    const int32 sl = e.kind == 0 ? i.l : e.kind == 1 ? e.dst.l : i.r - H;
    const int32 sr = e.kind == 0 ? i.l + H : e.kind == 1 ? e.dst.r : i.r;
    GetEdge(buffer, edgeOption, dng_int_rect(st, sl, sb, sr), e.dst);
  }
}

void dng_image::Put(const dng_pixel_buffer& buffer) {
  const dng_int_rect overlap = dng_int_rect_intersection(buffer.fArea, fBounds);
  if (overlap.IsEmpty() || buffer.fPlane >= fPlanes) return;
  dng_pixel_buffer temp = SubBuffer(buffer, overlap);
  // The subtraction cannot wrap, since fPlane was checked above. Four planes starting at plane 2
  // of a three-plane image are cut to one.
  temp.fPlanes = std::min(temp.fPlanes, fPlanes - temp.fPlane);
  DoPut(temp);
}

void dng_image::CopyImageArea(const dng_image& src, const dng_int_rect& area, uint32 srcPlane, uint32 dstPlane,
                              uint32 planes) {
  if (&src == this) return;
  dng_int_rect dstTile, srcTile;
  dng_tile_walker dstWalker(*this, area);
  while (dstWalker.NextTile(dstTile)) {
    // Walking the source tiles within each destination tile gives areas that fit one tile of both
    // images, even if their tilings differ.
    dng_tile_walker srcWalker(src, dstTile);
    while (srcWalker.NextTile(srcTile)) {
      dng_dirty_tile_buffer dstBuffer(*this, srcTile);
      dng_const_tile_buffer srcBuffer(src, srcTile);
      dstBuffer.CopyArea(srcBuffer, srcTile, srcPlane, dstPlane, planes);
    }
  }
}

dng_tile_buffer::dng_tile_buffer(const dng_image& image, const dng_int_rect& tile, bool dirty) : fImage(image) {
  // If acquiring throws, the destructor does not run and nothing is released, so an override must
  // not leave a tile held when it fails.
  image.AcquireTileBuffer(*this, tile, dirty);
}

// The buffer keeps a reference to the image, so the image must outlive it.
dng_tile_buffer::~dng_tile_buffer() { fImage.ReleaseTileBuffer(*this); }
