// Rectangles of four coordinate types (left, top, right, bottom) and the
// conversions among them. Floating values become integers by truncation
// toward zero; 32-bit values become 16-bit ones by keeping the low bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

using RoundingFunction = double (*)(double);

namespace rect_detail {

template <class To, class From>
To Convert(From value, RoundingFunction round) {
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    const double rounded = round ? round(static_cast<double>(value)) : static_cast<double>(value);
    // Out-of-range values saturate instead of being undefined.
    const double clamped = rounded != rounded         ? 0.0
                           : rounded >= 2147483647.0  ? 2147483647.0
                           : rounded <= -2147483648.0 ? -2147483648.0
                                                      : rounded;
    const auto wide = static_cast<std::int32_t>(clamped);
    return static_cast<To>(static_cast<std::uint32_t>(wide) & (sizeof(To) == 2 ? 0xFFFFu : 0xFFFFFFFFu));
  } else if constexpr (std::is_integral_v<From> && std::is_integral_v<To>) {
    return static_cast<To>(value);  // sign-extends, or keeps the low 16 bits
  } else {
    return static_cast<To>(value);  // exact, or the nearest float
  }
}

}  // namespace rect_detail

template <class T>
struct CRectT {
  T left{}, top{}, right{}, bottom{};

  CRectT() = default;
  CRectT(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
  explicit CRectT(T all) : left(all), top(all), right(all), bottom(all) {}
  template <class U>
  explicit CRectT(const CRectT<U>& other, RoundingFunction round = nullptr)
      : left(rect_detail::Convert<T>(other.left, round)),
        top(rect_detail::Convert<T>(other.top, round)),
        right(rect_detail::Convert<T>(other.right, round)),
        bottom(rect_detail::Convert<T>(other.bottom, round)) {}

  CRectT& Set(T l, T t, T r, T b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    return *this;
  }
  bool operator==(const CRectT& other) const = default;

  CRectT& SetAll(T all) { return Set(all, all, all, all); }
  CRectT& Offset(T dx, T dy) {
    left += dx, right += dx, top += dy, bottom += dy;
    return *this;
  }
  CRectT& OffsetBack(T dx, T dy) {
    left -= dx, right -= dx, top -= dy, bottom -= dy;
    return *this;
  }
  bool IsEmpty() const { return !(left < right && top < bottom); }

  // The point at fractions (fx, fy) of the rectangle, computed in double
  // precision, rounded, then truncated toward zero.
  CPointL PointAt(double fx, double fy, RoundingFunction round = nullptr) const {
    return CPointL{rect_detail::Convert<std::int32_t>(double(left) + (double(right) - double(left)) * fx, round),
                   rect_detail::Convert<std::int32_t>(double(top) + (double(bottom) - double(top)) * fy, round)};
  }
  // Maps this rectangle from the frame of `from` to the frame of `to`; a
  // reference of zero width (height) maps both x (y) edges to to's left (top).
  CRectT& Map(const CRectT& from, const CRectT& to, RoundingFunction round = nullptr) {
    const double fw = double(from.right) - double(from.left), fh = double(from.bottom) - double(from.top);
    const double sx = fw == 0 ? 0.0 : (double(to.right) - double(to.left)) / fw;
    const double sy = fh == 0 ? 0.0 : (double(to.bottom) - double(to.top)) / fh;
    left = rect_detail::Convert<T>(double(to.left) + (double(left) - double(from.left)) * sx, round);
    right = rect_detail::Convert<T>(double(to.left) + (double(right) - double(from.left)) * sx, round);
    top = rect_detail::Convert<T>(double(to.top) + (double(top) - double(from.top)) * sy, round);
    bottom = rect_detail::Convert<T>(double(to.top) + (double(bottom) - double(from.top)) * sy, round);
    return *this;
  }
  // A width x height rectangle whose point at fractions (fx, fy) is p.
  CRectT& Place(const CPointL& p, T width, T height, double fx, double fy, RoundingFunction round = nullptr) {
    left = static_cast<T>(p.x - rect_detail::Convert<std::int32_t>(double(width) * fx, round));
    top = static_cast<T>(p.y - rect_detail::Convert<std::int32_t>(double(height) * fy, round));
    right = static_cast<T>(left + width);
    bottom = static_cast<T>(top + height);
    return *this;
  }
  CRectT& PlaceAt(const CPointL& p, T width, T height, double fx, double fy, RoundingFunction round = nullptr) {
    return Place(p, width, height, fx, fy, round);
  }
  CRectT& Scale(const CPointL& p, T width, T height, double fx, double fy, RoundingFunction round = nullptr) {
    return Place(p, width, height, fx, fy, round);
  }
  CRectT& PlaceKeepSize(const CPointL& p, double fx, double fy, RoundingFunction round = nullptr) {
    return Place(p, static_cast<T>(right - left), static_cast<T>(bottom - top), fx, fy, round);
  }
};

using CRectS = CRectT<std::int16_t>;
using CRectL = CRectT<std::int32_t>;
using CRectF = CRectT<float>;
using CRectD = CRectT<double>;

}  // namespace Tarvo
