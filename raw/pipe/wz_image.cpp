/*
 * Maps image coordinates onto a reference-counted tile store through an origin and an orientation,
 * and lends tile memory back in image coordinates. An area goes through MapToStore first and then
 * to the store under gWZTileMutex; a lent buffer keeps its tile in fRefData until it is released.
 * Trim and Rotate update the view and then recompute the repeating tile, which depends on the
 * bounds, the origin and the orientation. DoGet and SetConstant take a shortcut for tiles that
 * hold one uniform value.
 */
#include "raw/pipe/wz_image.h"

#include <utility>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_engine_locks.h"

namespace {

// True floor and ceiling of n / d for d > 0.
int32 FloorTo(int32 n, int32 d) { return (n >= 0 ? n / d : -((-n + d - 1) / d)) * d; }
// Both functions give a multiple of d, not the quotient: CeilTo(5, 4) is 8 and FloorTo(-5, 4) is
// -8.
int32 CeilTo(int32 n, int32 d) { return -FloorTo(-n, d); }

}  // namespace

wz_image::wz_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType, dng_memory_allocator& allocator)
    : dng_image(bounds, planes, pixelType), fAllocator(&allocator) {
  fStore = wz_new_tile_store(bounds.Height(), bounds.Width(), planes, PixelSize(), allocator);
  ComputeRepeatingTile();
}

wz_image::wz_image(const wz_image& other)
    : dng_image(other.Bounds(), other.Planes(), other.PixelType()),
      fAllocator(other.fAllocator),
      fOrigin(other.fOrigin),
      fOrientation(other.fOrientation),
      fRepeatingTile(other.fRepeatingTile),
      fStore(other.fStore) {
  fStore->AddReference();
}

wz_image::~wz_image() {
  if (fStore) fStore->Release();
}

std::unique_ptr<dng_image> wz_image::Clone() const {
  // The copy first holds a reference to the shared store; exchanging in the new store hands that
  // reference back. If cloning the store throws, the copy's destructor releases it.
  auto clone = std::make_unique<wz_image>(*this);
  wz_tile_store* own = fStore->Clone(*fAllocator);
  std::exchange(clone->fStore, own)->Release();
  return clone;
}

dng_int_point wz_image::StoredSize() const {
  const dng_int_point size = fBounds.Size();
  return fOrientation.FlipDiagonal() ? dng_int_point(size.h, size.v) : size;
}

dng_int_rect wz_image::MapToStore(const dng_int_rect& area) const {
  dng_int_rect s = dng_int_rect_minus_point(area, fBounds.TopLeft());
  // The transpose comes first so that the flips below work on the store's own axes and size. With
  // 4 stored rows, 6 stored columns, a transpose and a vertical flip, (0, 0, 2, 1) becomes (0, 0,
  // 1, 2) and then (3, 0, 4, 2), before the origin is added.
  if (fOrientation.FlipDiagonal()) s = dng_int_rect(s.l, s.t, s.r, s.b);
  const dng_int_point stored = StoredSize();
  if (fOrientation.FlipVertical()) s = dng_int_rect(stored.v - s.b, s.l, stored.v - s.t, s.r);
  if (fOrientation.FlipHorizontal()) s = dng_int_rect(s.t, stored.h - s.r, s.b, stored.h - s.l);
  return s + fOrigin;
}

dng_int_rect wz_image::MapFromStore(const dng_int_rect& area) const {
  // Undoes MapToStore step by step in the opposite order; each flip is its own inverse.
  dng_int_rect s = dng_int_rect_minus_point(area, fOrigin);
  const dng_int_point stored = StoredSize();
  if (fOrientation.FlipHorizontal()) s = dng_int_rect(s.t, stored.h - s.r, s.b, stored.h - s.l);
  if (fOrientation.FlipVertical()) s = dng_int_rect(stored.v - s.b, s.l, stored.v - s.t, s.r);
  if (fOrientation.FlipDiagonal()) s = dng_int_rect(s.l, s.t, s.r, s.b);
  return s + fBounds.TopLeft();
}

void wz_image::ComputeRepeatingTile() {
  int32 rowStep = int32(fStore->TileRows()), columnStep = int32(fStore->TileColumns());
  if (fOrientation.FlipDiagonal()) std::swap(rowStep, columnStep);
  // The first store tile may map outside the bounds, since only the position of the grid lines
  // counts. With 300 rows flipped vertically and tiles of 256 rows, it covers 44..300 and is then
  // moved up to -212..44.
  dng_int_rect tile = MapFromStore(dng_int_rect(0, 0, int32(fStore->TileRows()), int32(fStore->TileColumns())));
  // One cell of the grid, moved to start at or above and left of the bounds.
  const int32 up = CeilTo(tile.t - fBounds.t, rowStep);
  const int32 left = CeilTo(tile.l - fBounds.l, columnStep);
  fRepeatingTile = dng_int_rect(tile.t - up, tile.l - left, tile.b - up, tile.r - left);
}

void wz_image::Trim(const dng_int_rect& area) {
  if (area == fBounds && area.t == 0 && area.l == 0) return;
  if (area.IsEmpty() || dng_int_rect_intersection(area, fBounds) != area)
    dng_throw_program_error("trim outside the image");
  // MapToStore needs the old bounds and origin, so this comes before fBounds changes.
  fOrigin = MapToStore(area).TopLeft();
  fBounds = dng_int_rect(0, 0, int32(area.Height()), int32(area.Width()));
  ComputeRepeatingTile();
}

void wz_image::Rotate(const dng_orientation& orientation) {
  if (orientation.Code() == dng_orientation::kNormal) return;
  // Exchanging height and width together with the orientation keeps StoredSize, and with it the
  // meaning of fOrigin, unchanged.
  if (orientation.FlipDiagonal())
    fBounds =
        dng_int_rect(fBounds.t, fBounds.l, fBounds.t + int32(fBounds.Width()), fBounds.l + int32(fBounds.Height()));
  fOrientation = dng_orientation::Compose(fOrientation, orientation);
  ComputeRepeatingTile();
}

void wz_image::AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const {
  const dng_int_rect s = MapToStore(area);
  {
    dng_scoped_mutex_lock lock(gWZTileMutex);
    buffer.fRefData = reinterpret_cast<uintptr_t>(fStore->AcquireTile(buffer, s, dirty, *fAllocator));
  }
  auto* data = static_cast<uint8*>(buffer.fData);
  const int64 pixel = buffer.fPixelSize;
  // A flip starts at the last column or row and steps backwards: 4 columns of 2-byte samples at
  // step 1 move the pointer by 6 bytes. The steps still belong to the store's axes here, so they
  // are exchanged only afterwards.
  if (fOrientation.FlipHorizontal()) {
    data += int64(s.Width() - 1) * pixel * buffer.fColStep;
    buffer.fColStep = -buffer.fColStep;
  }
  if (fOrientation.FlipVertical()) {
    data += int64(s.Height() - 1) * pixel * buffer.fRowStep;
    buffer.fRowStep = -buffer.fRowStep;
  }
  if (fOrientation.FlipDiagonal()) std::swap(buffer.fRowStep, buffer.fColStep);
  buffer.fData = data;
  buffer.fArea = area;
  buffer.fPixelType = fPixelType;
}

void wz_image::ReleaseTileBuffer(dng_tile_buffer& buffer) const {
  if (buffer.fRefData == 0) return;
  dng_scoped_mutex_lock lock(gWZTileMutex);
  // Clearing fRefData makes a second release of the same buffer do nothing.
  wz_tile_store_release_tile(reinterpret_cast<wz_tile*>(std::exchange(buffer.fRefData, 0)));
}

bool wz_image::IsDefined(const dng_int_rect& area) const {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return fStore->AllWritten(MapToStore(area));
}

bool wz_image::GetConstant(const dng_int_rect& area, uint32& value) const {
  const dng_int_rect s = MapToStore(area);
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return fStore->AllUniform(s) && fStore->UniformValue(s, value);
}

void wz_image::DoGet(dng_pixel_buffer& buffer) const {
  dng_int_rect tile;
  dng_tile_walker walker(*this, buffer.fArea);
  while (walker.NextTile(tile)) {
    uint32 value = 0;
    if (!GetConstant(tile, value)) {
      dng_const_tile_buffer tileBuffer(*this, tile);
      buffer.CopyArea(tileBuffer, tile, buffer.fPlane, buffer.fPlanes);
      continue;
    }
    // A uniform tile is read from its value, never brought into memory.
    if (buffer.fPixelType != fPixelType) {
      // The value is converted as a single pixel through CopyArea, the same call that converts
      // lent tiles. The result starts at zero so that the bytes above a narrower sample stay zero.
      dng_pixel_buffer from, to;
      uint32 converted = 0;
      const dng_int_rect one(0, 0, 1, 1);
      from.fArea = to.fArea = one;
      from.fPixelType = fPixelType;
      from.fPixelSize = PixelSize();
      from.fData = &value;
      to.fPixelType = buffer.fPixelType;
      to.fPixelSize = buffer.fPixelSize;
      to.fData = &converted;
      to.CopyArea(from, one, 0, 1);
      value = converted;
    }
    buffer.SetConstant(tile, buffer.fPlane, buffer.fPlanes, value);
  }
}

void wz_image::SetConstant(uint32 value, const dng_int_rect& area) {
  const dng_int_rect s = MapToStore(area);
  const int32 th = int32(fStore->TileRows()), tw = int32(fStore->TileColumns());
  // With tiles of 256 rows, an area over stored rows 100..700 has 256..512 as whole tiles, or
  // 256..700 when the store itself ends at row 700.
  const int32 rows = int32(fStore->Rows()), columns = int32(fStore->Columns());
  // The store tiles lying wholly inside the area (the short last tiles end
  // on the store's edge).
  const dng_int_rect whole(CeilTo(s.t, th), CeilTo(s.l, tw), s.b == rows ? s.b : FloorTo(s.b, th),
                           s.r == columns ? s.r : FloorTo(s.r, tw));
  // Without a whole tile inside, this empty rectangle leaves the first three strips empty and
  // makes the bottom one cover the whole area.
  dng_int_rect inner(area.t, area.l, area.t, area.l);
  if (whole.NotEmpty()) {
    {
      dng_scoped_mutex_lock lock(gWZTileMutex);
      fStore->SetUniform(value, whole, *fAllocator);
    }
    inner = MapFromStore(whole);
  }
  const dng_int_rect strips[4] = {
      dng_int_rect(area.t, area.l, inner.t, area.r),    // top
      dng_int_rect(inner.t, area.l, inner.b, inner.l),  // left
      dng_int_rect(inner.t, inner.r, inner.b, area.r),  // right
      dng_int_rect(inner.b, area.l, area.b, area.r),    // bottom
  };
  for (const dng_int_rect& strip : strips)
    if (strip.NotEmpty()) dng_image::SetConstant(value, strip);
}
