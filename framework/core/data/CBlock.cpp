#include "framework/core/data/CBlock.h"

#include <cstring>
#include <vector>

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;

std::uint32_t CheckedSum(std::uint32_t a, std::uint32_t b) {
  if (b > UINT32_MAX - a) ThrowBlockTooLarge();
  return a + b;
}

}  // namespace

void ThrowBlockTooLarge() { throw CSystemError(kOutOfMemory); }

std::size_t CBlock::AllocationSize(std::uint32_t n) const {
  if (fGranularity < 2) return n;
  const std::uint64_t g = fGranularity;
  return static_cast<std::size_t>((std::uint64_t{n} + g - 1) / g * g);
}

bool CBlock::Overlaps(const void* p) const {
  if (!fData || !p) return false;
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b >= fData && b < fData + AllocationSize(fLength);
}

CBlock& CBlock::operator=(const CBlock& other) {
  if (this != &other) Assign(other, 0, other.fLength);
  return *this;
}

void CBlock::SetLength(std::uint32_t n) {
  if (n == 0) {
    Clear();
    return;
  }
  if (n == fLength) return;
  const std::size_t oldSize = fLength ? AllocationSize(fLength) : 0;
  const std::size_t newSize = AllocationSize(n);
  if (oldSize != newSize || !fData) Reallocate(newSize, oldSize);
  fLength = n;
}

void CBlock::Clear() {
  if (fLength != 0 || fData) Free(AllocationSize(fLength));
  fData = nullptr;
  fLength = 0;
}

void CBlock::SetLengthAndFill(std::uint32_t n, std::uint8_t byte) {
  SetLength(n);
  if (n) std::memset(fData, byte, n);
}

void CBlock::Grow(std::uint32_t n, std::uint8_t byte) {
  const std::uint32_t old = fLength;
  SetLength(n);
  if (n > old) std::memset(fData + old, byte, n - old);
}

void CBlock::Assign(const CBlock& source, std::uint32_t offset, std::uint32_t n) {
  if (&source == this) {
    // Keep the bytes at offset as the whole content.
    if (n && offset) std::memmove(fData, fData + offset, n);
    SetLength(n);
    return;
  }
  Assign(source.fData, offset, n);
}

void CBlock::Assign(const void* source, std::uint32_t offset, std::uint32_t n) {
  if (source && Overlaps(source)) {
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(source) + offset,
                                   static_cast<const std::uint8_t*>(source) + offset + n);
    SetLength(n);
    if (n) std::memcpy(fData, copy.data(), n);
    return;
  }
  SetLength(n);
  if (n && source) std::memcpy(fData, static_cast<const std::uint8_t*>(source) + offset, n);
}

void CBlock::GetBytes(std::uint32_t position, std::uint32_t n, CBlock& destination,
                      std::uint32_t destinationOffset) const {
  GetBytes(position, n, destination.fData, destinationOffset);
}

void CBlock::GetBytes(std::uint32_t position, std::uint32_t n, void* destination,
                      std::uint32_t destinationOffset) const {
  if (n && destination) std::memmove(static_cast<std::uint8_t*>(destination) + destinationOffset, fData + position, n);
}

void CBlock::PutBytes(std::uint32_t position, std::uint32_t n, const CBlock& source, std::uint32_t sourceOffset) {
  PutBytes(position, n, source.fData, sourceOffset);
}

void CBlock::PutBytes(std::uint32_t position, std::uint32_t n, const void* source, std::uint32_t sourceOffset) {
  if (n && source) std::memmove(fData + position, static_cast<const std::uint8_t*>(source) + sourceOffset, n);
}

void CBlock::Fill(std::uint32_t position, std::uint32_t n, std::uint8_t byte) {
  if (n) std::memset(fData + position, byte, n);
}

void CBlock::InsertSpace(std::uint32_t position, std::uint32_t n) {
  if (n == 0) return;
  const std::uint32_t old = fLength;
  SetLength(CheckedSum(old, n));
  if (position < old) std::memmove(fData + position + n, fData + position, old - position);
}

void CBlock::InsertFilled(std::uint32_t position, std::uint32_t n, std::uint8_t byte) {
  if (n == 0) return;
  InsertSpace(position, n);
  std::memset(fData + position, byte, n);
}

void CBlock::Insert(std::uint32_t position, const CBlock& source, std::uint32_t sourceOffset, std::uint32_t n) {
  Insert(position, source.fData, sourceOffset, n);
}

void CBlock::Insert(std::uint32_t position, const void* source, std::uint32_t sourceOffset, std::uint32_t n) {
  if (n == 0) return;
  if (source && Overlaps(source)) {
    // Inserting a piece of this block: copy it first, the insertion may move it.
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(source) + sourceOffset,
                                   static_cast<const std::uint8_t*>(source) + sourceOffset + n);
    InsertSpace(position, n);
    std::memcpy(fData + position, copy.data(), n);
    return;
  }
  InsertSpace(position, n);
  if (source) std::memcpy(fData + position, static_cast<const std::uint8_t*>(source) + sourceOffset, n);
}

void CBlock::RemoveRange(std::uint32_t position, std::uint32_t n) {
  if (n == 0) return;
  const std::uint32_t tail = fLength - position - n;
  if (tail) std::memmove(fData + position, fData + position + n, tail);
  SetLength(fLength - n);
}

void CBlock::Extract(std::uint32_t position, std::uint32_t n, CBlock& destination) {
  destination.SetLength(n);
  if (n == 0) return;
  std::memcpy(destination.fData, fData + position, n);
  RemoveRange(position, n);
}

void CBlock::Extract(std::uint32_t position, std::uint32_t n, void* destination, std::uint32_t destinationOffset) {
  if (n == 0) return;
  if (destination) std::memcpy(static_cast<std::uint8_t*>(destination) + destinationOffset, fData + position, n);
  RemoveRange(position, n);
}

void CBlock::RemoveFromEnd(std::uint32_t n) {
  if (n == 0) return;
  SetLength(fLength - (n < fLength ? n : fLength));
}

bool CBlock::IsEqual(const CBlock& other) const {
  if (fLength != other.fLength) return false;
  return fLength == 0 || std::memcmp(fData, other.fData, fLength) == 0;
}

void CBlock::InsertPointerAt(std::uint32_t i, void* p) {
  InsertSpace(i * kPointerSize, kPointerSize);
  *PointerAt(i) = p;
}

bool CBlock::Find(const void* p, std::uint32_t start, std::uint32_t* index) const {
  const std::uint32_t count = GetCount();
  for (std::uint32_t i = start; i < count; ++i) {
    if (GetPointer(i) == p) {
      if (index) *index = i;
      return true;
    }
  }
  if (index) *index = count;
  return false;
}

void CBlock::Remove(const void* p) {
  std::uint32_t i = 0;
  if (Find(p, 0, &i)) RemovePointerAt(i);
}

void* CBlock::RemovePointerAt(std::uint32_t i) {
  void* p = GetPointer(i);
  RemoveRange(i * kPointerSize, kPointerSize);
  return p;
}

}  // namespace Tarvo
