// Rectangle arithmetic the desktop and window placement share: unions and
// intersections that treat empty rectangles as nothing, the area in doubles,
// insetting, and pushing a rectangle into bounds.
#pragma once

#include <algorithm>

#include "framework/core/messaging/CRectL.h"
#include "platform/WinTypes.h"

namespace Tarvo::RectOps {

// A rectangle is non-empty when left < right and top < bottom.
inline bool IsNonEmpty(const CRectL& r) { return r.left < r.right && r.top < r.bottom; }

// The smallest rectangle holding both non-empty ones; one alone when the
// other is empty; (0, 0, 0, 0) when both are. Answers whether out is non-empty.
inline bool Union(const CRectL& a, const CRectL& b, CRectL& out) {
  const bool ha = IsNonEmpty(a), hb = IsNonEmpty(b);
  if (ha && hb) {
    out = CRectL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
  } else if (ha) {
    out = a;
  } else if (hb) {
    out = b;
  } else {
    out = CRectL{0, 0, 0, 0};
  }
  return ha || hb;
}

inline void UnionWith(CRectL& r, const CRectL& other) {
  CRectL out;
  Union(r, other, out);
  r = out;
}

// r becomes its intersection with other; answers whether it is non-empty.
inline bool Intersect(CRectL& r, const CRectL& other) {
  r = CRectL{std::max(r.left, other.left), std::max(r.top, other.top), std::min(r.right, other.right),
             std::min(r.bottom, other.bottom)};
  return IsNonEmpty(r);
}

// Whether the two share an area (an edge alone is not enough).
inline bool Intersects(const CRectL& a, const CRectL& b) {
  CRectL c = a;
  return Intersect(c, b);
}

inline double Area(const CRectL& r) { return (double(r.bottom) - double(r.top)) * (double(r.right) - double(r.left)); }

// Left and top grow, right and bottom shrink.
inline CRectL Inset(const CRectL& r, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return CRectL{r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

// Edge by edge.
inline CRectL Add(const CRectL& a, const CRectL& b) {
  return CRectL{a.left + b.left, a.top + b.top, a.right + b.right, a.bottom + b.bottom};
}
inline CRectL Subtract(const CRectL& a, const CRectL& b) {
  return CRectL{a.left - b.left, a.top - b.top, a.right - b.right, a.bottom - b.bottom};
}

// Per axis: a rectangle past the right edge moves left by the difference,
// then one before the left edge moves right to it (so one wider than the
// bounds ends aligned on the left); the same downwards.
inline CRectL ConstrainInto(CRectL r, const CRectL& bounds) {
  if (r.right > bounds.right) r.Offset(bounds.right - r.right, 0);
  if (r.left < bounds.left) r.Offset(bounds.left - r.left, 0);
  if (r.bottom > bounds.bottom) r.Offset(0, bounds.bottom - r.bottom);
  if (r.top < bounds.top) r.Offset(0, bounds.top - r.top);
  return r;
}

inline CRectL FromRECT(const RECT& r) { return CRectL{r.left, r.top, r.right, r.bottom}; }
inline RECT ToRECT(const CRectL& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace Tarvo::RectOps
