#include "framework/core/drawing/CPixelBuffer.h"

#include <cstring>

#include "framework/core/data/Memory.h"

namespace Tarvo {

// The array grows in groups of four entries.
std::size_t CPixelBuffer::ArrayBytes(std::int32_t count) {
  return static_cast<std::size_t>((count + 3) / 4) * 4 * sizeof(std::uint8_t*);
}

void CPixelBuffer::CopyFrom(const CPixelBuffer& other) {
  fBitOffset = other.fBitOffset;
  fLeft = other.fLeft;
  fTop = other.fTop;
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  fRowBits = other.fRowBits;
  fRowBytes = other.fRowBytes;
  fPixelBits = other.fPixelBits;
  fPixelBytes = other.fPixelBytes;
  SetPlanes(other.fFirstPlane, other.fPlaneCount);
  if (fPlanes && other.fPlanes) std::memcpy(fPlanes, other.fPlanes, sizeof(std::uint8_t*) * fPlaneCount);
}

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other) { CopyFrom(other); }

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other, const CRectL& bounds) {
  CopyFrom(other);
  SetBounds(bounds);
}

CPixelBuffer& CPixelBuffer::operator=(const CPixelBuffer& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void CPixelBuffer::Clear() {
  fPlanes = nullptr;
  fBitOffset = fLeft = fTop = fWidth = fHeight = fFirstPlane = fPlaneCount = 0;
  fRowBits = fRowBytes = fPixelBits = fPixelBytes = 0;
}

void CPixelBuffer::FreePlanes() {
  if (fPlanes) DisposePtr(fPlanes, ArrayBytes(fPlaneCount));
  fPlanes = nullptr;
}

void CPixelBuffer::Reset() {
  FreePlanes();
  Clear();
}

void CPixelBuffer::SetPlanes(std::int32_t firstPlane, std::int32_t count) {
  if (count < 0) count = 0;
  if (count != fPlaneCount || (count > 0 && !fPlanes)) {
    FreePlanes();
    fPlaneCount = 0;
    if (count > 0) fPlanes = static_cast<std::uint8_t**>(NewPtr(ArrayBytes(count)));
    fPlaneCount = count;
  }
  fFirstPlane = firstPlane;
  if (fPlanes) std::memset(fPlanes, 0, ArrayBytes(fPlaneCount));
}

std::uint8_t* CPixelBuffer::GetPlane(std::int32_t index) const {
  return fPlanes && index >= 0 && index < fPlaneCount ? fPlanes[index] : nullptr;
}

void CPixelBuffer::SetPlane(std::int32_t index, std::uint8_t* address) {
  if (fPlanes && index >= 0 && index < fPlaneCount) fPlanes[index] = address;
}

void CPixelBuffer::SetRowBits(std::int32_t bits) {
  fRowBits = bits;
  fRowBytes = bits / 8;
}

void CPixelBuffer::SetRowBytes(std::int32_t bytes) {
  fRowBits = bytes * 8;
  fRowBytes = bytes;
}

void CPixelBuffer::SetPixelBits(std::int32_t bits) {
  fPixelBits = bits;
  fPixelBytes = bits / 8;
}

void CPixelBuffer::SetPixelBytes(std::int32_t bytes) {
  fPixelBits = bytes * 8;
  fPixelBytes = bytes;
}

void CPixelBuffer::GetBounds(CRectL& bounds) const { bounds.Set(fLeft, fTop, fLeft + fWidth, fTop + fHeight); }

void CPixelBuffer::SetBoundsOnly(const CRectL& bounds) {
  fLeft = bounds.left;
  fTop = bounds.top;
  fWidth = bounds.right - bounds.left;
  fHeight = bounds.bottom - bounds.top;
}

void CPixelBuffer::SetBounds(const CRectL& bounds) {
  const std::int64_t dx = std::int64_t{bounds.left} - fLeft;
  const std::int64_t dy = std::int64_t{bounds.top} - fTop;
  SetBoundsOnly(bounds);
  const std::int64_t bits = fBitOffset + dx * fPixelBits;
  // Floor division, so that a move left borrows a whole byte.
  std::int64_t delta = bits / 8 + dy * fRowBytes;
  std::int64_t offset = bits % 8;
  if (offset < 0) {
    offset += 8;
    --delta;
  }
  fBitOffset = static_cast<std::int32_t>(offset);
  for (std::int32_t i = 0; fPlanes && i < fPlaneCount; ++i)
    if (fPlanes[i]) fPlanes[i] = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::intptr_t>(fPlanes[i]) + delta);
}

void CPixelBuffer::CopyWords(const std::uint32_t* source, std::uint32_t* destination, std::int32_t count) {
  if (count > 0) std::memmove(destination, source, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
}

}  // namespace Tarvo
