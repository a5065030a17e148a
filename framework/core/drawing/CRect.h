// Rectangles of four coordinate types (left, top, right, bottom) and the
// conversions among them. Floating values become integers by truncation
// toward zero; 32-bit values become 16-bit ones by keeping the low bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Tarvo {

using RoundingFunction = double (*)(double);

namespace rect_detail {

template <class To, class From>
To Convert(From value, RoundingFunction round) {
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    const double rounded = round ? round(static_cast<double>(value)) : static_cast<double>(value);
    // Out-of-range values saturate instead of being undefined.
    const double clamped = rounded != rounded           ? 0.0
                           : rounded >= 2147483647.0    ? 2147483647.0
                           : rounded <= -2147483648.0   ? -2147483648.0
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
};

using CRectS = CRectT<std::int16_t>;
using CRectL = CRectT<std::int32_t>;
using CRectF = CRectT<float>;
using CRectD = CRectT<double>;

}  // namespace Tarvo
