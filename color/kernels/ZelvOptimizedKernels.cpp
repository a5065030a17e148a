// The optimised transform kernels: fixed-point matrices, the CIELAB
// lightness tables and the integer grid interpolators over 8-bit nodes.
#include <cmath>
#include <cstring>

#include "color/kernels/ZelvKernels.h"

namespace {

// Converts runs of XYZ, RGB and Lab pixels in integer arithmetic on a scale where 32768 stands for
// 1.0. The matrix kernels take input words directly or through the record's input tables, form one
// sum per row, and either store the rounded sums or use them as indices into the output tables.
// Lab conversions go through two lightness tables that are built once and read by interpolation.
// Each run kernel returns at count 0 and remembers the last input, so a repeated colour reuses the
// previous result.
struct LightnessTables {
  uint16_t forward[2049];
  uint16_t inverse[1334];
  LightnessTables() {
    // Entry k holds the lightness of the value 32 * k. A 16-bit value reaches k = 2047 and
    // interpolation also reads k + 1, hence the 2049th entry.
    for (int k = 0; k <= 2048; ++k) {
      const double t = k / 1024.0;
      const double f = t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
      forward[k] = uint16_t(std::lround(32768.0 * (116.0 * f - 16.0) / 100.0));
    }
    for (int k = 0; k < 1334; ++k) {
      const double L = k * 32.0 * 100.0 / 32768.0;
      const double q = (L + 16.0) / 116.0;
      const double t = q > 6.0 / 29.0 ? q * q * q : (q - 16.0 / 116.0) / 7.787;
      const long v = std::lround(t * 32768.0);
      // The last entry stands for lightness 42656, whose value comes out just above 65535 and
      // would wrap to a small number without the cap.
      inverse[k] = uint16_t(v > 65535 ? 65535 : v);
    }
  }
};

const LightnessTables& Tables() {
  // Built on the first call; C++ guarantees that concurrent first calls wait for one construction.
  static const LightnessTables tables;
  return tables;
}

inline uint32_t Interp32(const uint16_t* e, uint32_t v) {
  const uint32_t i = v >> 5;
  // Rounds to nearest between two entries. Value 16 in the inverse table lies between entries 0
  // and 4: (4 * 16 + 16) >> 5 gives 2. The entries must not decrease, or the unsigned difference
  // wraps.
  return e[i] + (((uint32_t(e[i + 1]) - e[i]) * (v & 31) + 16) >> 5);
}

inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
inline uint64_t Load48(const uint8_t* p) {
  uint64_t v = 0;
  // Starts at byte 2, so pixels that differ only in the filler word compare equal.
  std::memcpy(&v, p + 2, 6);
  return v;
}

inline uint32_t Clamp(int64_t v, int64_t hi) { return uint32_t(v < 0 ? 0 : (v > hi ? hi : v)); }

// Row sums are formed in 64 bits, so that inputs outside what the builder
// produces clamp instead of wrapping.
inline uint32_t TableIndex(const int16_t* m, int j, int64_t x0, int64_t x1, int64_t x2) {
  // A coefficient of 8192 means 1.0: with input 32768 the product is 2^28, and the shift by 16
  // gives index 4096. Output tables therefore need 4097 entries.
  const int64_t s = m[3 * j] * x0 + m[3 * j + 1] * x1 + m[3 * j + 2] * x2 + 32768;
  return Clamp(s >> 16, 4096);
}

}  // namespace

uint32_t ZelvLightness(uint32_t v) { return Interp32(Tables().forward, v > 65535 ? 65535 : v); }

const uint16_t* ZelvInverseLightnessTable() { return Tables().inverse; }

uint32_t ZelvInverseLightness(int32_t arg) {
  if (arg <= 0) return 0;
  // 42656 is 1333 * 32, so a smaller argument reads entry 1333 at most.
  if (arg >= 42656) return 65535;
  return Interp32(Tables().inverse, uint32_t(arg));
}

void ZelvLabToXYZWords(uint32_t L, uint32_t a, uint32_t b, uint8_t* pixel) {
  const int32_t L15 = int32_t((L * 257 + 1) >> 1);
  // The subtracted constant is 128 * 19462 less a rounding half of 128, so a = 128 adds 0 and a =
  // 138 adds 760. The offset is in lightness units, which lets all three words use the same
  // inverse table.
  const int32_t ax = L15 + ((int32_t(a) * 19462 - 2491008) >> 8);
  const int32_t az = L15 - ((int32_t(b) * 24327 - 3113792) >> 7);
  Store16(pixel + 2, ZelvInverseLightness(ax));
  Store16(pixel + 4, ZelvInverseLightness(L15));
  Store16(pixel + 6, ZelvInverseLightness(az));
}

void ZelvXYZToLab15(uint32_t X, uint32_t Y, uint32_t Z, uint32_t* lab) {
  const int32_t lx = int32_t(ZelvLightness(X)), ly = int32_t(ZelvLightness(Y)), lz = int32_t(ZelvLightness(Z));
  lab[0] = ly >= 32768 ? 32768 : uint32_t(ly);
  // The chroma differences use ly before its cap at 32768. A forward entry is at most 42648, so
  // the product with 27586 stays within 32 bits.
  lab[1] = Clamp(int64_t(((lx - ly) * 27586 + 8192) >> 14) + 16384, 32768);
  lab[2] = Clamp(int64_t(((ly - lz) * 22069 + 16384) >> 15) + 16384, 32768);
}

void ZelvXYZToMatrixRGB(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  // The complement differs from the first key in every bit, which forces the first pixel to be
  // computed before 'out' is reused.
  uint64_t previous = ~Load48(s);
  uint32_t out = 0;
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 4) {
    const uint64_t in = Load48(s);
    if (in != previous) {
      previous = in;
      const int64_t x = Load16(s + 2), y = Load16(s + 4), z = Load16(s + 6);
      out = 0;
      for (int j = 0; j < 3; ++j) out |= uint32_t(r->output[j][TableIndex(r->m, j, x, y, z)]) << (8 * (j + 1));
    }
    Store32(d, out);
  }
}

void ZelvMatrixRGBToXYZ(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  uint32_t previous = ~Load32(s) & 0xFFFFFF00u;
  for (uint32_t i = 0; i < count; ++i, s += 4, d += 8) {
    const uint32_t in = Load32(s) & 0xFFFFFF00u;
    if (i > 0 && in == previous) {
      // The copy includes the filler word at d - 8; a computed pixel leaves its own filler as it
      // was.
      std::memmove(d, d - 8, 8);
      continue;
    }
    previous = in;
    const int64_t x0 = r->input[0][s[1]], x1 = r->input[1][s[2]], x2 = r->input[2][s[3]];
    for (int j = 0; j < 3; ++j) {
      // Adding 4096 rounds the shift by 13 to nearest; a coefficient of 8192 passes 32768 through
      // unchanged.
      const int64_t sum = r->m[3 * j] * x0 + r->m[3 * j + 1] * x1 + r->m[3 * j + 2] * x2 + 4096;
      Store16(d + 2 + 2 * j, Clamp(sum >> 13, 65535));
    }
  }
}

void ZelvMatrixRGBToRGB(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  uint32_t previous = ~Load32(s) & 0xFFFFFF00u;
  uint32_t out = 0;
  for (uint32_t i = 0; i < count; ++i, s += 4, d += 4) {
    const uint32_t in = Load32(s) & 0xFFFFFF00u;
    if (in != previous) {
      previous = in;
      const int64_t x0 = r->input[0][s[1]], x1 = r->input[1][s[2]], x2 = r->input[2][s[3]];
      out = 0;
      // Channel j lands in byte j + 1 and the filler byte becomes 0.
      for (int j = 0; j < 3; ++j) out |= uint32_t(r->output[j][TableIndex(r->m, j, x0, x1, x2)]) << (8 * (j + 1));
    }
    Store32(d, out);
  }
}

void ZelvStandardLabToXYZ(const void* src, void* dst, uint32_t count, const void*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  uint32_t previous = ~Load32(s) & 0xFFFFFF00u;
  for (uint32_t i = 0; i < count; ++i, s += 4, d += 8) {
    const uint32_t in = Load32(s) & 0xFFFFFF00u;
    if (i > 0 && in == previous) {
      std::memmove(d, d - 8, 8);
      continue;
    }
    previous = in;
    ZelvLabToXYZWords(s[1], s[2], s[3], d);
  }
}
