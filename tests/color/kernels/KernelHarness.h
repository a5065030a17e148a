// Helpers of the differential tests that run a reference kernel and its SSE2
// form on equal copies of the same inputs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"

// A region of `bytes` either ending right before an inaccessible page
// (offset < 0) or starting `offset` bytes past a 16-byte boundary.
class Region {
 public:
  Region(size_t bytes, int offset) : bytes_(bytes) {
    if (offset < 0) {
      buffer_ = std::make_unique<GuardedBuffer>(bytes);
      data_ = buffer_->data();
    } else {
      buffer_ = std::make_unique<GuardedBuffer>(bytes + 32);
      uint8_t* base = buffer_->data();
      data_ = base + ((unsigned(offset) - reinterpret_cast<uintptr_t>(base)) & 15);
    }
  }
  uint8_t* data() { return data_; }
  size_t size() const { return bytes_; }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(data_);
  }

 private:
  std::unique_ptr<GuardedBuffer> buffer_;
  uint8_t* data_;
  size_t bytes_;
};

// The same bytes in two regions of equal placement: `a` for the reference
// kernel, `b` for the SSE2 form.
struct RegionPair {
  Region a, b;
  RegionPair(size_t bytes, int offset) : a(bytes, offset), b(bytes, offset) {}
  void Fill(const std::vector<uint8_t>& v) {
    if (a.size() == 0) return;
    std::memcpy(a.data(), v.data(), a.size());
    std::memcpy(b.data(), v.data(), b.size());
  }
};

// Float samples that probe every rule: zeros of both signs, 1 and its
// neighbours, NaN, infinities, denormals, huge and negative values.
inline std::vector<float> SpecialFloats() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  return {0.0f,
          -0.0f,
          1.0f,
          nan,
          -nan,
          1e-40f,
          -1e-40f,
          std::nextafter(1.0f, 2.0f),
          std::nextafter(1.0f, 0.0f),
          1e30f,
          -1e30f,
          inf,
          -inf,
          -0.25f,
          0.5f,
          -4.0f,
          1.25f,
          0.001f,
          2.0f,
          0.75f,
          1.0f / 255.0f,
          126.5f / 255.0f,
          0.5f / 32768.0f};
}

// Mostly ordinary values in -0.2 .. 1.2, every fourth one special.
inline std::vector<float> MixedFloats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.2f, 1.2f);
  const std::vector<float> special = SpecialFloats();
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (rng() & 3) == 0 ? special[rng() % special.size()] : u(rng);
  return v;
}

// 16-bit words around the 15-bit full scale and the ends of the range.
inline std::vector<uint16_t> MixedWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const uint16_t special[] = {0, 1, 127, 128, 255, 16384, 32767, 32768, 32769, 65534, 65535};
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = (rng() & 3) == 0 ? special[rng() % (sizeof special / sizeof *special)] : uint16_t(rng());
  return v;
}

inline std::vector<uint8_t> Bytes(const void* p, size_t n) {
  if (n == 0) return {};
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// The first byte where two regions differ, as text; empty when equal.
inline std::string FirstDifference(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i])
      return "byte " + std::to_string(i) + ": reference " + std::to_string(x[i]) + ", SSE2 " + std::to_string(y[i]);
  return {};
}

// As FirstDifference over floats, where any NaN equals any NaN: which
// operand's payload a NaN result carries is the compiler's choice.
inline std::string FirstFloatDifference(const void* a, const void* b, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) {
    float x, y;
    std::memcpy(&x, static_cast<const uint8_t*>(a) + i, 4);
    std::memcpy(&y, static_cast<const uint8_t*>(b) + i, 4);
    if (std::isnan(x) && std::isnan(y)) continue;
    if (std::memcmp(&x, &y, 4) != 0)
      return "float " + std::to_string(i / 4) + ": reference " + std::to_string(x) + ", SSE2 " + std::to_string(y);
  }
  return {};
}

// Pixel counts 0 to 67: every prologue, body and remainder split.
inline std::vector<uint32_t> Counts() {
  std::vector<uint32_t> c;
  for (uint32_t n = 0; n <= 67; ++n) c.push_back(n);
  return c;
}

// Placements: ending at an inaccessible page and on a 16-byte boundary for
// every count; every other 4-byte (floats) or byte offset for the counts
// that split into each prologue, body and remainder shape.
inline std::vector<int> Placements(uint32_t count, bool bytes) {
  std::vector<int> p{-1, 0};
  if (count <= 9 || count == 33 || count == 66 || count == 67)
    for (int o = 1; o < 16; ++o)
      if (bytes || o % 4 == 0) p.push_back(o);
  return p;
}
