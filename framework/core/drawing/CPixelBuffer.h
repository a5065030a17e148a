// Where a rectangle of a pixmap's pixels lies in each of its planes, without
// owning the pixels. Moving the rectangle moves the plane addresses.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CPixelBuffer {
 public:
  CPixelBuffer() = default;
  CPixelBuffer(const CPixelBuffer& other);
  CPixelBuffer(const CPixelBuffer& other, const CRectL& bounds);
  CPixelBuffer& operator=(const CPixelBuffer& other);
  ~CPixelBuffer() { FreePlanes(); }

  // Forgets everything without freeing (the planes array is left to its owner).
  void Clear();
  void FreePlanes();
  void Reset();
  // A negative count counts as 0; every entry starts null.
  void SetPlanes(std::int32_t firstPlane, std::int32_t count);
  std::uint8_t* GetPlane(std::int32_t index) const;
  void SetPlane(std::int32_t index, std::uint8_t* address);

  void SetRowBits(std::int32_t bits);
  void SetRowBytes(std::int32_t bytes);
  void SetPixelBits(std::int32_t bits);
  void SetPixelBytes(std::int32_t bytes);
  void GetBounds(CRectL& bounds) const;
  void SetBoundsOnly(const CRectL& bounds);
  // Moves the rectangle, keeping each plane address on its first pixel.
  void SetBounds(const CRectL& bounds);
  static void CopyWords(const std::uint32_t* source, std::uint32_t* destination, std::int32_t count);

  std::int32_t BitOffset() const { return fBitOffset; }
  void SetBitOffset(std::int32_t offset) { fBitOffset = offset; }
  std::int32_t FirstPlane() const { return fFirstPlane; }
  std::int32_t PlaneCount() const { return fPlaneCount; }
  std::int32_t RowBits() const { return fRowBits; }
  std::int32_t RowBytes() const { return fRowBytes; }
  std::int32_t PixelBits() const { return fPixelBits; }
  std::int32_t PixelBytes() const { return fPixelBytes; }
  bool HasPlanes() const { return fPlanes != nullptr; }

 private:
  void CopyFrom(const CPixelBuffer& other);
  static std::size_t ArrayBytes(std::int32_t count);

  std::uint8_t** fPlanes = nullptr;
  std::int32_t fBitOffset = 0;
  std::int32_t fLeft = 0;
  std::int32_t fTop = 0;
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  std::int32_t fFirstPlane = 0;
  std::int32_t fPlaneCount = 0;
  std::int32_t fRowBits = 0;
  std::int32_t fRowBytes = 0;
  std::int32_t fPixelBits = 0;
  std::int32_t fPixelBytes = 0;
};

}  // namespace Tarvo
