// Small 8- and 32-bit planar images for the point and neighbourhood tests:
// filled from values, read back sample by sample, described whole.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/draw/CMemoryPixmap.h"

namespace Tarvo::test {

// Keeps samples of type T in a CMemoryPixmap whose depth follows from the size of T. Tests set and
// read samples through At, which Fill, Random and Values also use, so row padding never shows.
// Buffer and Area describe the same memory, so what a primitive writes there is seen by At, and a
// description must not outlive its Planes.
template <class T = std::uint8_t>
class Planes {
 public:
  Planes(std::int32_t width, std::int32_t height, std::int32_t planes = 1)
      : fPixmap(8 * sizeof(T), width, height, planes, 4, 0) {
    // Samples that a test never sets read as 0.
    fPixmap.Erase();
  }

  T& At(std::int32_t x, std::int32_t y, std::int32_t plane = 0) {
    // Plane and row offsets are in bytes, so the cast comes after them and x counts samples.
    // Nothing checks the coordinates.
    return reinterpret_cast<T*>(fPixmap.GetBaseAddress() + std::int64_t(plane) * fPixmap.GetPlaneBytes() +
                                std::int64_t(y) * fPixmap.GetRowBytes())[x];
  }
  // Needs at least width * height values, row after row without padding; the other planes are left
  // alone.
  void Fill(const std::vector<T>& values, std::int32_t plane = 0) {
    for (std::int32_t y = 0; y < Height(); ++y)
      for (std::int32_t x = 0; x < Width(); ++x) At(x, y, plane) = values[std::size_t(y * Width() + x)];
  }
  void Random(std::uint32_t seed, T high = T(255)) {
    std::mt19937 random(seed);
    // The upper limit is included. One sequence runs through all planes, so they differ.
    std::uniform_int_distribution<std::uint32_t> pick(0, high);
    for (std::int32_t p = 0; p < fPixmap.GetPlaneCount(); ++p)
      for (std::int32_t y = 0; y < Height(); ++y)
        for (std::int32_t x = 0; x < Width(); ++x) At(x, y, p) = static_cast<T>(pick(random));
  }
  std::vector<T> Values(std::int32_t plane = 0) {
    std::vector<T> out;
    for (std::int32_t y = 0; y < Height(); ++y)
      for (std::int32_t x = 0; x < Width(); ++x) out.push_back(At(x, y, plane));
    return out;
  }
  CPixelBuffer Buffer() const {
    CPixelBuffer b;
    fPixmap.Describe(b);
    return b;
  }
  CPixelBuffer Area(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    CPixelBuffer b;
    // All planes are described; a width or height of 0 reaches to the edge.
    fPixmap.DescribeArea(b, x, y, w, h, 0, -1);
    return b;
  }
  std::int32_t Width() const { return fPixmap.GetWidth(); }
  std::int32_t Height() const { return fPixmap.GetHeight(); }

 private:
  CMemoryPixmap fPixmap;
};

}  // namespace Tarvo::test
