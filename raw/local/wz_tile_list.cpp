/*
 * Cuts an image into tiles near a byte budget and hands out pinned views that lie within one tile.
 * A request goes from image coordinates through the grid to a slot of the pointer array and takes
 * a reference on the tile there; a write first swaps a shared tile for a private one. Where both
 * locks are held, gWZTileMutex is taken before the list's own fMutex, which guards the slots.
 * Install needs gWZTileMutex held, so callers of AcquireTile and SetUniform must hold it too.
 */
#include "raw/local/wz_tile_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_scratch.h"

namespace {

uint32 GridCeil(uint32 a, uint32 b) { return (a + b - 1) / b; }

}  // namespace

wz_tile_grid wz_tile_grid::For(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize, uint32 budget) {
  wz_tile_grid g;
  g.rows = rows;
  g.columns = columns;
  g.planes = planes;
  g.sampleSize = sampleSize;
  // Columns per 16 bytes of plane row.
  const uint32 step = 16 / std::gcd(sampleSize, 16u);
  const uint32 n = std::max(1u, budget / (planes * sampleSize));
  const uint32 s = std::max(1u, static_cast<uint32>(std::sqrt(static_cast<double>(n)) + 0.5));
  // The shorter side is cut first, the other gets what the budget leaves. With 3000 rows, 2000
  // columns, 3 planes of 2 bytes and a budget of 131072, n is 21845 and s is 148. That makes 14
  // bands of 143 columns, rounded up to 144 to fill whole 16-byte units, and 21845 / 144 = 151
  // rows: 20 tiles down, 14 across.
  if (columns <= rows) {
    const uint32 bands = std::max(1u, (columns + s / 2) / s);
    g.tileColumns = GridCeil(GridCeil(columns, bands), step) * step;
    g.tileRows = n / g.tileColumns;
  } else {
    const uint32 bands = std::max(1u, (rows + s / 2) / s);
    g.tileRows = GridCeil(rows, bands);
    g.tileColumns = n / g.tileRows / step * step;
  }
  // With a small budget either quotient above can be 0, and rounding up to a step can pass the
  // image's edge. The clamps settle both before the divisions below.
  g.tileColumns = std::clamp(g.tileColumns, 1u, columns);
  g.tileRows = std::clamp(g.tileRows, 1u, rows);
  g.tilesAcross = GridCeil(columns, g.tileColumns);
  g.tilesDown = GridCeil(rows, g.tileRows);
  return g;
}

dng_int_rect wz_tile_grid::TileArea(uint32 r, uint32 c) const {
  const uint32 top = r * tileRows, left = c * tileColumns;
  return dng_int_rect(int32(top), int32(left), int32(std::min(top + tileRows, rows)),
                      int32(std::min(left + tileColumns, columns)));
}

wz_tile_list::wz_tile_list(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize,
                           dng_memory_allocator& allocator)
    : fGrid(wz_tile_grid::For(rows, columns, planes, sampleSize, wz_tile_budget())) {
  const uint32 count = fGrid.TileCount();
  fBlock = allocator.Allocate(uint64(count) * sizeof(wz_tile*));
  fTiles = static_cast<wz_tile**>(fBlock->Buffer());
  // Slots must read as null until filled, because a throw part way makes ReleaseTiles walk the
  // whole array.
  std::memset(fTiles, 0, uint64(count) * sizeof(wz_tile*));
  dng_scoped_mutex_lock lock(gWZTileMutex);
  try {
    for (uint32 r = 0; r < fGrid.tilesDown; ++r) {
      for (uint32 c = 0; c < fGrid.tilesAcross; ++c) {
        const dng_int_rect area = fGrid.TileArea(r, c);
        fTiles[r * fGrid.tilesAcross + c] =
            new wz_tile(planes * area.Height(), area.Width(), sampleSize, fGrid.RowBytes(area.Width()));
      }
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the tiles made so far go here,
    // with gWZTileMutex still held.
    ReleaseTiles();
    throw;
  }
}

wz_tile_list::wz_tile_list(wz_tile_list& other, dng_memory_allocator& allocator) : fGrid(other.fGrid) {
  const uint32 count = fGrid.TileCount();
  fBlock = allocator.Allocate(uint64(count) * sizeof(wz_tile*));
  fTiles = static_cast<wz_tile**>(fBlock->Buffer());
  dng_scoped_mutex_lock lock(gWZTileMutex);
  dng_scoped_mutex_lock listLock(other.fMutex);
  for (uint32 i = 0; i < count; ++i) {
    fTiles[i] = other.fTiles[i];
    fTiles[i]->AddRefShared();
  }
}

wz_tile_list::~wz_tile_list() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  ReleaseTiles();
}

// Drops one reference per filled slot. The array itself stays with fBlock; clearing fTiles turns a
// second call into a no-op.
void wz_tile_list::ReleaseTiles() {
  if (!fTiles) return;
  for (uint32 i = 0; i < fGrid.TileCount(); ++i) {
    if (fTiles[i]) tile_ref_release(fTiles[i]);
    fTiles[i] = nullptr;
  }
  fTiles = nullptr;
}

// The count starts at 1 for the creator. The last release runs the destructor, which takes
// gWZTileMutex.
void wz_tile_list::Release() {
  if (--fReferences == 0) delete this;
}

wz_tile_store* wz_tile_list::Clone(dng_memory_allocator& allocator) { return new wz_tile_list(*this, allocator); }

// Looks at the slot again under fMutex, as it may have changed since the caller read it. The copy
// is dropped if the slot holds another tile or the old one is no longer shared. The result carries
// no reference for the caller, who adds one.
wz_tile* wz_tile_list::Install(uint32 i, wz_tile* shared, wz_tile* copy) {
  dng_scoped_mutex_lock lock(fMutex);
  if (fTiles[i] == shared && shared->IsShared()) {
    tile_ref_release(shared);  // the list's reference; the caller's stays
    fTiles[i] = copy;
  } else {
    tile_ref_release(copy);
  }
  return fTiles[i];
}

wz_tile* wz_tile_list::AcquireTile(dng_pixel_buffer& buffer, const dng_int_rect& area, bool write,
                                   dng_memory_allocator& allocator) {
  uint32 r0, r1, c0, c1;
  // TileRange clips, so an area running past the last row could still seem to lie in one tile;
  // hence the separate tests of the edges.
  if (area.IsEmpty() || area.t < 0 || area.l < 0 || !TileRange(area, r0, r1, c0, c1) || r0 != r1 || c0 != c1 ||
      uint32(area.b) > fGrid.rows || uint32(area.r) > fGrid.columns)
    dng_throw_program_error("tile request outside one tile");
  const uint32 i = r0 * fGrid.tilesAcross + c0;
  wz_tile* tile;
  bool shared;
  {
    dng_scoped_mutex_lock lock(fMutex);
    tile = fTiles[i];
    tile->AddRef();
    shared = tile->IsShared();
  }
  try {
    if (write && shared) {
      wz_tile* copy = tile->Clone(allocator);
      wz_tile* now = Install(i, tile, copy);
      // Install may return the very tile already held, so the new reference is added before the
      // old one is dropped.
      now->AddRef();
      tile_ref_release(std::exchange(tile, now));
    }
    // Memory() is read only after this pin. On success the tile goes back to the caller still
    // referenced and pinned.
    tile->Pin(allocator, write);
  } catch (...) {
    tile_ref_release(tile);
    throw;
  }
  const dng_int_rect cell = fGrid.TileArea(r0, c0);
  const uint32 rowSamples = tile->RowBytes() / fGrid.sampleSize;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = fGrid.planes;
  buffer.fRowStep = int32(rowSamples * fGrid.planes);
  buffer.fColStep = 1;
  buffer.fPlaneStep = int32(rowSamples);
  buffer.fPixelSize = fGrid.sampleSize;
  buffer.fDirty = write;
  // Plane rows of one image row lie side by side. In a tile 144 samples wide with 3 planes of 2
  // bytes, a row step is 432 samples, so an area 2 rows down and 5 columns in starts at (2 * 432 +
  // 5) * 2 = 1738 bytes.
  buffer.fData = tile->Memory() +
                 (uint64(area.t - cell.t) * rowSamples * fGrid.planes + uint64(area.l - cell.l)) * fGrid.sampleSize;
  return tile;
}

bool wz_tile_list::TileRange(const dng_int_rect& area, uint32& r0, uint32& r1, uint32& c0, uint32& c1) const {
  const dng_int_rect clipped =
      dng_int_rect_intersection(area, dng_int_rect(0, 0, int32(fGrid.rows), int32(fGrid.columns)));
  if (clipped.IsEmpty()) return false;
  r0 = uint32(clipped.t) / fGrid.tileRows;
  // Bottom and right edges are exclusive, the results inclusive: with 151 rows per tile, an area
  // ending at 151 stays in tile row 0.
  r1 = uint32(clipped.b - 1) / fGrid.tileRows;
  c0 = uint32(clipped.l) / fGrid.tileColumns;
  c1 = uint32(clipped.r - 1) / fGrid.tileColumns;
  return true;
}

// Whole tiles are tested, even those the area only grazes, so a false answer may stem from samples
// outside the area.
bool wz_tile_list::EveryTile(const dng_int_rect& area, bool (wz_tile::*test)() const, bool ifEmpty) {
  uint32 r0, r1, c0, c1;
  if (!TileRange(area, r0, r1, c0, c1)) return ifEmpty;
  dng_scoped_mutex_lock lock(fMutex);
  for (uint32 r = r0; r <= r1; ++r)
    for (uint32 c = c0; c <= c1; ++c)
      if (!(TileAt(r, c)->*test)()) return false;
  return true;
}

bool wz_tile_list::AllWritten(const dng_int_rect& area) { return EveryTile(area, &wz_tile::IsDefined, true); }

bool wz_tile_list::AllUniform(const dng_int_rect& area) { return EveryTile(area, &wz_tile::IsConstant, false); }

// Unlike AllUniform, this also needs the tiles to agree on one value. On false, value may already
// hold that of an earlier tile.
bool wz_tile_list::UniformValue(const dng_int_rect& area, uint32& value) {
  uint32 r0, r1, c0, c1;
  if (!TileRange(area, r0, r1, c0, c1)) return false;
  bool first = true;
  for (uint32 r = r0; r <= r1; ++r) {
    for (uint32 c = c0; c <= c1; ++c) {
      // Waiting for a tile in transit releases the tile mutex: hold the tile.
      wz_tile* tile;
      {
        dng_scoped_mutex_lock lock(fMutex);
        tile = TileAt(r, c);
        tile->AddRef();
      }
      uint32 v = 0;
      const bool uniform = tile->GetConstant(v);
      tile_ref_release(tile);
      if (!uniform || (!first && v != value)) return false;
      value = v;
      first = false;
    }
  }
  return true;
}

void wz_tile_list::SetUniform(uint32 value, const dng_int_rect& area, dng_memory_allocator&) {
  uint32 r0, r1, c0, c1;
  if (!TileRange(area, r0, r1, c0, c1)) return;
  for (uint32 r = r0; r <= r1; ++r) {
    for (uint32 c = c0; c <= c1; ++c) {
      const dng_int_rect cell = fGrid.TileArea(r, c);
      // Tiles covered only in part stay as they are: with tiles 144 wide, columns 100 to 500 set
      // just 144 to 432.
      if (dng_int_rect_intersection(cell, area) != cell) continue;
      const uint32 i = r * fGrid.tilesAcross + c;
      wz_tile* tile;
      {
        dng_scoped_mutex_lock lock(fMutex);
        tile = fTiles[i];
        tile->AddRef();
      }
      if (tile->IsShared()) {
        // Another list sees this tile: this list gets a tile of its own. Its
        // old contents are all overwritten, so nothing is copied.
        auto* own =
            new wz_tile(fGrid.planes * cell.Height(), cell.Width(), fGrid.sampleSize, fGrid.RowBytes(cell.Width()));
        own->SetConstant(value);
        wz_tile* now = Install(i, tile, own);
        now->AddRef();
        tile_ref_release(std::exchange(tile, now));
      }
      // Needed even after the swap, since Install may have kept a tile other than own.
      tile->SetConstant(value);
      tile_ref_release(tile);
    }
  }
}

wz_tile_store* wz_new_tile_store(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize,
                                 dng_memory_allocator& allocator) {
  return new wz_tile_list(rows, columns, planes, sampleSize, allocator);
}
