// Numeric constants the raw engine's units share, as compile-time values.
#pragma once

inline constexpr double kWZTiny = 0x1p-120;   // smallest positive value a ratio may take
inline constexpr double kWZHuge = 0x1p120;    // stands for "no limit"
inline constexpr double kWZStep16 = 0x1p-16;  // one step of a 16-bit sample
inline constexpr double kWZStep12 = 0x1p-12;  // one step of a 12-bit sample
inline constexpr double kWZLn2 = 0.69314718055994530942;
inline constexpr double kWZInvLn2 = 1.44269504088896340736;
inline constexpr float kWZTinyFloat = 0x1p-120f;
inline constexpr float kWZHugeFloat = 0x1p120f;
inline constexpr float kWZStep16Float = 0x1p-16f;
inline constexpr float kWZLn2Float = 0.69314718f;
inline constexpr float kWZInvLn2Float = 1.44269504f;
