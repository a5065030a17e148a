// The fixed-width names the DNG library is written in. Widths are facts of
// the file formats (TIFF values, pixel samples), so nothing here follows the
// platform's int or long.
#pragma once

#include <cstddef>
#include <cstdint>

using uint8 = std::uint8_t;
using int8 = std::int8_t;
using uint16 = std::uint16_t;
using int16 = std::int16_t;
using uint32 = std::uint32_t;
using int32 = std::int32_t;
using uint64 = std::uint64_t;
using int64 = std::int64_t;
using real32 = float;
using real64 = double;

// The most colour planes an image of the library has (a four-colour mosaic).
inline constexpr uint32 kMaxColorPlanes = 4;
