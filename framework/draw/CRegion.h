// An area to draw, clip, invalidate, scroll or hit-test: a value that owns
// exactly one native region. Copies are deep; nothing is shared.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"
#include "platform/Windows.h"

namespace Tarvo {

class CRegion {
 public:
  using Operation = bool (*)(const CRegion& a, const CRegion& b, CRegion& result);

  CRegion();
  CRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  explicit CRegion(const CRectL& rect);
  CRegion(const CRegion& other);
  // A copy of the native region; the caller keeps its handle.
  explicit CRegion(HRGN native);
  // `operation` (Union, Intersect, Subtract or Xor) of a and b.
  CRegion(const CRegion& a, const CRegion& b, Operation operation);
  ~CRegion();

  CRegion& operator=(const CRectL& rect);
  CRegion& operator=(const CRegion& other);
  void Assign(HRGN native);
  // Into `destination`, or into a new native region the caller deletes.
  HRGN CopyTo(HRGN destination) const;
  HRGN GetNative() const { return fRegion; }

  bool IsEmpty() const;
  bool IsNotEmpty() const { return !IsEmpty(); }
  bool IsRectangular() const;
  bool IsComplex() const;
  bool operator==(const CRegion& other) const;
  CRectL GetBounds() const;
  void GetBounds(CRectL& bounds) const { bounds = GetBounds(); }
  RECT GetNativeBounds() const;
  bool Contains(const CPointL& point) const;
  bool Intersects(const CRectL& rect) const;

  void MakeEmpty();
  void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void SetRect(const CRectL& rect) { SetRect(rect.left, rect.top, rect.right, rect.bottom); }
  // Outer minus inner.
  void SetFrame(const CRectL& outer, const CRectL& inner);
  // counts.x x counts.y cells of cellSize, spacing apart, from origin.
  void SetGrid(const CPointL& origin, const CPointL& counts, const CPointL& cellSize, const CPointL& spacing);
  // The pixels of the region with a 4-neighbour outside it (inside), or the
  // pixels outside it with a 4-neighbour inside it.
  void MakeOutline(bool inside);

  void Offset(std::int32_t dx, std::int32_t dy);
  void Offset(const CPointL& by) { Offset(by.x, by.y); }
  void OffsetBack(const CPointL& by) { Offset(-by.x, -by.y); }
  // Scales and moves the region so that its bounding box becomes `target`;
  // an empty target empties it.
  void FitTo(const CRectL& target);
  void Map(const CRectL& from, const CRectL& to, RoundingFunction round = nullptr);
  // The bounding box moved in by dx and dy on each side; the region is
  // scaled to it, not eroded.
  void Inset(std::int32_t dx, std::int32_t dy);
  // Moves the region so that its point at fractions (fx, fy) lands on `point`.
  void PlaceAt(const CPointL& point, double fx, double fy, RoundingFunction round = nullptr);

  // Each writes the result (which may be a or b) and answers whether it is
  // not empty.
  static bool Union(const CRegion& a, const CRegion& b, CRegion& result);
  static bool Intersect(const CRegion& a, const CRegion& b, CRegion& result);
  static bool Subtract(const CRegion& a, const CRegion& b, CRegion& result);
  static bool Xor(const CRegion& a, const CRegion& b, CRegion& result);
  bool SubtractInto(const CRegion& a, const CRegion& b) { return Subtract(a, b, *this); }
  bool UnionWith(const CRegion& other) { return Union(*this, other, *this); }
  CRegion& Union(const CRegion& other) {
    UnionWith(other);
    return *this;
  }

  static HRGN CreateEmptyNative();
  void ReleaseNative();
  static void CopyNative(HRGN source, HRGN destination);

 private:
  static bool Combine(const CRegion& a, const CRegion& b, CRegion& result, int mode);

  HRGN fRegion = nullptr;
};

CRegion operator&(const CRegion& a, const CRegion& b);
CRegion operator-(const CRegion& a, const CRegion& b);
// This region becomes itself with `other` intersected or taken away;
// answers whether it is not empty.
bool region_intersect_in_place(CRegion& region, const CRegion& other);
bool region_subtract_in_place(CRegion& region, const CRegion& other);

}  // namespace Tarvo
