/*
 * Implements a region value on top of one GDI region handle. Constructors create an empty native
 * region first and then fill it, because the GDI calls used here write into an existing region.
 * Later changes also go into that same handle, so it stays the same until ReleaseNative. Set
 * operations funnel through Combine, while Map and Inset only compute a new bounding box and leave
 * the scaling to FitTo. Failing native calls that change a region mostly surface as CSystemError.
 */
#include "framework/draw/CRegion.h"

#include <vector>

#include "framework/core/data/CBlock.h"
#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;

void ThrowIfFalse(bool ok, std::int32_t code) {
  if (!ok) throw CSystemError(code);
}

}  // namespace

HRGN CRegion::CreateEmptyNative() {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (!region) throw CSystemError(kOutOfMemory);
  return region;
}

// The field is cleared before the handle is deleted, so a second call does nothing.
void CRegion::ReleaseNative() {
  HRGN region = fRegion;
  fRegion = nullptr;
  if (region) DeleteObject(region);
}

// The destination must already be a valid region; its former contents are replaced.
void CRegion::CopyNative(HRGN source, HRGN destination) {
  ThrowIfFalse(CombineRgn(destination, source, nullptr, RGN_COPY) != ERROR, kOutOfMemory);
}

CRegion::CRegion() : fRegion(CreateEmptyNative()) {}

CRegion::CRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : fRegion(CreateEmptyNative()) {
  try {
    SetRect(left, top, right, bottom);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // freed here.
    ReleaseNative();
    throw;
  }
}

CRegion::CRegion(const CRectL& rect) : CRegion(rect.left, rect.top, rect.right, rect.bottom) {}

CRegion::CRegion(const CRegion& other) : CRegion(other.fRegion) {}

CRegion::CRegion(HRGN native) : fRegion(CreateEmptyNative()) {
  try {
    CopyNative(native, fRegion);
  } catch (...) {
    ReleaseNative();
    throw;
  }
}

CRegion::CRegion(const CRegion& a, const CRegion& b, Operation operation) : fRegion(CreateEmptyNative()) {
  try {
    // The answer is ignored because an empty result is valid; only an exception means failure.
    operation(a, b, *this);
  } catch (...) {
    ReleaseNative();
    throw;
  }
}

CRegion::~CRegion() { ReleaseNative(); }

CRegion& CRegion::operator=(const CRectL& rect) {
  SetRect(rect);
  return *this;
}

CRegion& CRegion::operator=(const CRegion& other) {
  if (this != &other) CopyNative(other.fRegion, fRegion);
  return *this;
}

void CRegion::Assign(HRGN native) { CopyNative(native, fRegion); }

// A handle passed in remains the caller's even if the copy throws; one made here is deleted on
// failure.
HRGN CRegion::CopyTo(HRGN destination) const {
  if (destination) {
    CopyNative(fRegion, destination);
    return destination;
  }
  HRGN made = CreateEmptyNative();
  try {
    CopyNative(fRegion, made);
  } catch (...) {
    DeleteObject(made);
    throw;
  }
  return made;
}

// GetRgnBox answers with the kind of region. ERROR differs from NULLREGION, so a failed call reads
// as not empty.
bool CRegion::IsEmpty() const {
  RECT box;
  return GetRgnBox(fRegion, &box) == NULLREGION;
}

bool CRegion::IsRectangular() const {
  RECT box;
  const int kind = GetRgnBox(fRegion, &box);
  return kind == NULLREGION || kind == SIMPLEREGION;
}

bool CRegion::IsComplex() const {
  RECT box;
  return GetRgnBox(fRegion, &box) == COMPLEXREGION;
}

bool CRegion::operator==(const CRegion& other) const { return EqualRgn(fRegion, other.fRegion) != FALSE; }

CRectL CRegion::GetBounds() const {
  const RECT box = GetNativeBounds();
  return CRectL(box.left, box.top, box.right, box.bottom);
}

RECT CRegion::GetNativeBounds() const {
  RECT box{0, 0, 0, 0};
  GetRgnBox(fRegion, &box);
  return box;
}

// GDI leaves out the right and bottom edges: a region of (0, 0, 10, 10) contains (9, 9) but not
// (10, 10).
bool CRegion::Contains(const CPointL& point) const { return PtInRegion(fRegion, point.x, point.y) != FALSE; }

bool CRegion::Intersects(const CRectL& rect) const {
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  return RectInRegion(fRegion, &r) != FALSE;
}

void CRegion::MakeEmpty() { SetRect(0, 0, 0, 0); }

void CRegion::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  ThrowIfFalse(SetRectRgn(fRegion, left, top, right, bottom) != FALSE, kOutOfMemory);
}

// Parts of inner beyond outer have no effect, and an inner that covers outer leaves nothing.
void CRegion::SetFrame(const CRectL& outer, const CRectL& inner) {
  SetRect(outer);
  const CRegion hole(inner);
  Subtract(*this, hole, *this);
}

void CRegion::SetGrid(const CPointL& origin, const CPointL& counts, const CPointL& cellSize, const CPointL& spacing) {
  MakeEmpty();
  // Steps are 64-bit so that neither the sum nor the product overflows before narrowing. With
  // origin 10, cell width 4 and spacing 2, cells start at 10, 16 and 22. A count of zero or less
  // leaves the region empty.
  const std::int64_t stepX = std::int64_t{cellSize.x} + spacing.x, stepY = std::int64_t{cellSize.y} + spacing.y;
  CRegion cell;
  for (std::int32_t i = 0; i < counts.y; ++i)
    for (std::int32_t j = 0; j < counts.x; ++j) {
      const auto x = static_cast<std::int32_t>(origin.x + stepX * j);
      const auto y = static_cast<std::int32_t>(origin.y + stepY * i);
      cell.SetRect(x, y, x + cellSize.x, y + cellSize.y);
      UnionWith(cell);
    }
}

void CRegion::MakeOutline(bool inside) {
  // The steps add up: the offsets from the start are (-1, 0), (0, -1), (1, 0) and (0, 1), so a
  // last move of (0, -1) brings the shape home.
  static constexpr std::int32_t kSteps[4][2] = {{-1, 0}, {1, -1}, {1, 1}, {-1, 1}};  // left, up, right, down
  CRegion p(*this);
  if (inside) {
    // P = R and each of its four neighbours; R moves through them and back.
    for (const auto& step : kSteps) {
      Offset(step[0], step[1]);
      // P keeps just the pixels whose four neighbours are also in the region. For a 4 x 4 square
      // that is the inner 2 x 2, and the subtraction leaves 12 edge pixels.
      Intersect(p, *this, p);
    }
    Offset(0, -1);
  } else {
    for (const auto& step : kSteps) {
      p.Offset(step[0], step[1]);
      UnionWith(p);
    }
    // P must be back in place before it is subtracted. A 4 x 4 square grows to 32 pixels, and
    // taking the original away leaves the 16 around it.
    p.Offset(0, -1);
  }
  Subtract(*this, p, *this);
}

void CRegion::Offset(std::int32_t dx, std::int32_t dy) { ThrowIfFalse(OffsetRgn(fRegion, dx, dy) != ERROR, 0); }

void CRegion::FitTo(const CRectL& target) {
  if (target.IsEmpty()) {
    MakeEmpty();
    return;
  }
  // An empty region has no extent to scale, and the divisions below need a box with non-zero
  // sides.
  if (IsEmpty()) return;
  const CRectL box = GetBounds();
  XFORM transform{};
  // A box of (10, 10, 30, 20) fitted to (100, 50, 140, 90) gets factors 40 / 20 = 2 and 40 / 10 =
  // 4.
  transform.eM11 = static_cast<FLOAT>(double(target.right - target.left) / double(box.right - box.left));
  transform.eM22 = static_cast<FLOAT>(double(target.bottom - target.top) / double(box.bottom - box.top));
  HRGN made = nullptr;
  try {
    // Scaling works about (0, 0), so the box is moved there first and to the target's corner
    // afterwards.
    Offset(-box.left, -box.top);
    // The first call only asks for the size of the data; the second fills the block.
    const DWORD size = GetRegionData(fRegion, 0, nullptr);
    ThrowIfFalse(size != 0, 0);
    CPointerBlock data(size);
    ThrowIfFalse(GetRegionData(fRegion, size, reinterpret_cast<RGNDATA*>(data.GetData())) == size, 0);
    made = ExtCreateRegion(&transform, size, reinterpret_cast<const RGNDATA*>(data.GetData()));
    ThrowIfFalse(made != nullptr, 0);
    CopyNative(made, fRegion);
    Offset(target.left, target.top);
    // Deleted after the last call that can throw, so the handler cannot delete it again.
    DeleteObject(made);
  } catch (...) {
    if (made) DeleteObject(made);
    // A failure leaves the region empty, not half transformed. The native call is used directly
    // because SetRect could throw and replace the original exception.
    SetRectRgn(fRegion, 0, 0, 0, 0);
    throw;
  }
}

void CRegion::Map(const CRectL& from, const CRectL& to, RoundingFunction round) {
  CRectL box = GetBounds();
  box.Map(from, to, round);
  FitTo(box);
}

// Negative values enlarge the box. A 10-wide box inset by 5 has no width left, so the region
// becomes empty.
void CRegion::Inset(std::int32_t dx, std::int32_t dy) {
  CRectL box = GetBounds();
  box.left += dx;
  box.right -= dx;
  box.top += dy;
  box.bottom -= dy;
  FitTo(box);
}

void CRegion::PlaceAt(const CPointL& point, double fx, double fy, RoundingFunction round) {
  // For a box of (0, 0, 10, 20) and fractions of 0.5 the point is (5, 10); placing it at (100,
  // 100) moves the region by (95, 90).
  const CPointL at = GetBounds().PointAt(fx, fy, round);
  Offset(point.x - at.x, point.y - at.y);
}

// CombineRgn lets the result be one of its sources, which the in-place callers rely on.
bool CRegion::Combine(const CRegion& a, const CRegion& b, CRegion& result, int mode) {
  const int kind = CombineRgn(result.fRegion, a.fRegion, b.fRegion, mode);
  ThrowIfFalse(kind != ERROR, kOutOfMemory);
  return kind != NULLREGION;
}

bool CRegion::Union(const CRegion& a, const CRegion& b, CRegion& result) { return Combine(a, b, result, RGN_OR); }
bool CRegion::Intersect(const CRegion& a, const CRegion& b, CRegion& result) { return Combine(a, b, result, RGN_AND); }
bool CRegion::Subtract(const CRegion& a, const CRegion& b, CRegion& result) { return Combine(a, b, result, RGN_DIFF); }
bool CRegion::Xor(const CRegion& a, const CRegion& b, CRegion& result) { return Combine(a, b, result, RGN_XOR); }

CRegion operator&(const CRegion& a, const CRegion& b) { return CRegion(a, b, &CRegion::Intersect); }
CRegion operator-(const CRegion& a, const CRegion& b) { return CRegion(a, b, &CRegion::Subtract); }

bool region_intersect_in_place(CRegion& region, const CRegion& other) {
  return CRegion::Intersect(region, other, region);
}

bool region_subtract_in_place(CRegion& region, const CRegion& other) {
  return CRegion::Subtract(region, other, region);
}

}  // namespace Tarvo
