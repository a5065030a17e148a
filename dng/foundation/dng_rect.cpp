/*
 * Implements the rectangle operations too long for the header: diagonal, shift, intersection,
 * union and farthest corner. All are pure functions of their arguments and share no state.
 */
#include "dng/foundation/dng_rect.h"

#include <algorithm>
#include <cmath>

real64 dng_int_rect::Diagonal() const { return std::hypot(real64(Width()), real64(Height())); }

dng_int_rect dng_int_rect_minus_point(const dng_int_rect& rect, const dng_int_point& point) {
  return dng_int_rect(rect.t - point.v, rect.l - point.h, rect.b - point.v, rect.r - point.h);
}

dng_int_rect dng_int_rect_intersection(const dng_int_rect& a, const dng_int_rect& b) {
  // Disjoint inputs give crossed edges here: rows 0..4 and 6..9 yield top 6, bottom 4, which the
  // emptiness test catches.
  const dng_int_rect c(std::max(a.t, b.t), std::max(a.l, b.l), std::min(a.b, b.b), std::min(a.r, b.r));
  return c.IsEmpty() ? dng_int_rect() : c;
}

dng_int_rect dng_int_rect_union(const dng_int_rect& a, const dng_int_rect& b) {
  // An empty operand must not stretch the result with its edges. When both are empty, b comes back
  // with its edges as they are.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return dng_int_rect(std::min(a.t, b.t), std::min(a.l, b.l), std::max(a.b, b.b), std::max(a.r, b.r));
}

real64 dng_max_corner_distance(const dng_real_rect& rect, const dng_point_real64& point) {
  auto squared = [&](real64 v, real64 h) {
    const real64 dv = v - point.v;
    const real64 dh = h - point.h;
    return dv * dv + dh * dh;
  };
  // Comparing squares leaves a single root to take at the end.
  const real64 largest = std::max(std::max(squared(rect.t, rect.l), squared(rect.t, rect.r)),
                                  std::max(squared(rect.b, rect.l), squared(rect.b, rect.r)));
  return std::sqrt(largest);
}
