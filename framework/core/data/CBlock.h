// The framework's growable byte buffer and its three storage classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/data/Memory.h"

namespace Tarvo {

// Thrown (as CSystemError 14) when a block would exceed 4 GiB.
[[noreturn]] void ThrowBlockTooLarge();

class CBlock {
 public:
  virtual ~CBlock() = default;

  // Copies length and bytes; the granularity stays.
  CBlock& operator=(const CBlock& other);

  std::uint32_t GetLength() const { return fLength; }
  std::uint8_t* GetData() const { return fData; }
  std::uint32_t GetGranularity() const { return fGranularity; }

  void SetLength(std::uint32_t n);
  void Clear();
  void SetLengthAndFill(std::uint32_t n, std::uint8_t byte);
  void Grow(std::uint32_t n, std::uint8_t byte);
  void Assign(const CBlock& source, std::uint32_t offset, std::uint32_t n);
  void Assign(const void* source, std::uint32_t offset, std::uint32_t n);
  void CopyFrom(const CBlock& source) { Assign(source, 0, source.fLength); }
  void GetBytes(std::uint32_t position, std::uint32_t n, CBlock& destination, std::uint32_t destinationOffset) const;
  void GetBytes(std::uint32_t position, std::uint32_t n, void* destination, std::uint32_t destinationOffset) const;
  void PutBytes(std::uint32_t position, std::uint32_t n, const CBlock& source, std::uint32_t sourceOffset);
  void PutBytes(std::uint32_t position, std::uint32_t n, const void* source, std::uint32_t sourceOffset);
  void Fill(std::uint32_t position, std::uint32_t n, std::uint8_t byte);
  void InsertSpace(std::uint32_t position, std::uint32_t n);
  void InsertFilled(std::uint32_t position, std::uint32_t n, std::uint8_t byte);
  void Insert(std::uint32_t position, const CBlock& source, std::uint32_t sourceOffset, std::uint32_t n);
  void Insert(std::uint32_t position, const void* source, std::uint32_t sourceOffset, std::uint32_t n);
  void RemoveRange(std::uint32_t position, std::uint32_t n);
  void Extract(std::uint32_t position, std::uint32_t n, CBlock& destination);
  void Extract(std::uint32_t position, std::uint32_t n, void* destination, std::uint32_t destinationOffset);
  void RemoveFromEnd(std::uint32_t n);
  bool IsEqual(const CBlock& other) const;

  // Pointer lists: elements are pointer-sized.
  static constexpr std::uint32_t kPointerSize = sizeof(void*);
  std::uint32_t GetCount() const { return fLength / kPointerSize; }
  void* GetPointer(std::uint32_t i) const { return *PointerAt(i); }
  void** PointerAt(std::uint32_t i) const { return reinterpret_cast<void**>(fData) + i; }
  void AppendPointer(void* p) { InsertPointerAt(GetCount(), p); }
  void InsertPointerAt(std::uint32_t i, void* p);
  template <class T>
  void InsertOwnedPointerAt(std::uint32_t i, T* p) {
    try {
      InsertPointerAt(i, p);
    } catch (...) {
      delete p;
      throw;
    }
  }
  bool Find(const void* p, std::uint32_t start, std::uint32_t* index) const;
  void Remove(const void* p);
  void* RemovePointerAt(std::uint32_t i);
  void* RemoveLastPointer() { return RemovePointerAt(GetCount() - 1); }

  // The allocation size for a length: n when the granularity is below 2,
  // else the smallest multiple of it that is at least n. 64-bit, so it
  // cannot wrap.
  std::size_t AllocationSize(std::uint32_t n) const;

 protected:
  CBlock() = default;
  CBlock(const CBlock&) = delete;
  explicit CBlock(std::uint32_t granularity) : fGranularity(granularity ? granularity : 1) {}

  virtual void Reallocate(std::size_t newSize, std::size_t oldSize) = 0;
  virtual void Free(std::size_t size) = 0;

  std::uint8_t* fData = nullptr;
  std::uint32_t fLength = 0;
  std::uint32_t fGranularity = 1;

 private:
  bool Overlaps(const void* p) const;
};

// The constructors and storage shared by the three block classes; Heap
// supplies Realloc and Free.
template <class Heap>
class CBlockStorage : public CBlock {
 public:
  CBlockStorage() = default;
  explicit CBlockStorage(std::uint32_t length) { SetLength(length); }
  CBlockStorage(std::uint32_t length, std::uint32_t granularity) : CBlock(granularity) { SetLength(length); }
  CBlockStorage(std::uint32_t length, std::uint8_t fill, std::uint32_t granularity) : CBlock(granularity) {
    SetLengthAndFill(length, fill);
  }
  CBlockStorage(const void* source, std::uint32_t offset, std::uint32_t length, std::uint32_t granularity)
      : CBlock(granularity) {
    Assign(source, offset, length);
  }
  CBlockStorage(const CBlock& other) : CBlock(other.GetGranularity()) { CopyFrom(other); }
  CBlockStorage(const CBlockStorage& other) : CBlock(other.GetGranularity()) { CopyFrom(other); }
  CBlockStorage(const CBlock& other, std::uint32_t granularity) : CBlock(granularity) { CopyFrom(other); }
  CBlockStorage(const CBlock& other, std::uint32_t offset, std::uint32_t length) : CBlock(other.GetGranularity()) {
    Assign(other, offset, length);
  }
  CBlockStorage(const CBlock& other, std::uint32_t offset, std::uint32_t length, std::uint32_t granularity)
      : CBlock(granularity) {
    Assign(other, offset, length);
  }
  ~CBlockStorage() override {
    if (fData) Heap::Free(fData);
  }
  CBlockStorage& operator=(const CBlockStorage& other) {
    CBlock::operator=(other);
    return *this;
  }
  using CBlock::operator=;

 protected:
  void Reallocate(std::size_t newSize, std::size_t) override {
    fData = static_cast<std::uint8_t*>(Heap::Realloc(fData, newSize));
  }
  void Free(std::size_t) override {
    Heap::Free(fData);
    fData = nullptr;
  }
};

struct CRuntimeHeap {
  static void* Realloc(void* p, std::size_t size) { return Tarvo::Realloc(p, size); }
  static void Free(void* p) { Tarvo::Free(p); }
};

struct CProcessHeap {
  static void* Realloc(void* p, std::size_t size) { return Tarvo::HeapResize(p, size); }
  static void Free(void* p) { Tarvo::HeapFreeIf(p); }
};

#define TARVO_BLOCK_CLASS(Name, Heap)                       \
  class Name : public CBlockStorage<Heap> {                 \
   public:                                                  \
    using CBlockStorage<Heap>::CBlockStorage;               \
    Name() = default;                                       \
    Name(const Name& other) : CBlockStorage<Heap>(other) {} \
    Name& operator=(const Name& other) {                    \
      CBlock::operator=(other);                             \
      return *this;                                         \
    }                                                       \
    using CBlock::operator=;                                \
  }

TARVO_BLOCK_CLASS(CObjectBlock, CRuntimeHeap);
TARVO_BLOCK_CLASS(CMemoryBlock, CRuntimeHeap);
TARVO_BLOCK_CLASS(CPointerBlock, CProcessHeap);

#undef TARVO_BLOCK_CLASS

// A block seen as an array of T (bytes, UTF-16 units, 32-bit values): counts,
// indices and the granularity are in elements.
template <class T, class Storage = CMemoryBlock>
class CTypedBlock : public Storage {
 public:
  CTypedBlock() = default;
  explicit CTypedBlock(std::uint32_t count, std::uint32_t granularity = 1)
      : Storage(Bytes(count), Bytes(granularity ? granularity : 1)) {}

  std::uint32_t GetCount() const { return this->GetLength() / sizeof(T); }
  void SetCount(std::uint32_t count) { this->SetLength(Bytes(count)); }
  T* Elements() const { return reinterpret_cast<T*>(this->GetData()); }
  T& operator[](std::uint32_t i) const { return Elements()[i]; }
  void Append(T value) { InsertAt(GetCount(), value); }
  void InsertAt(std::uint32_t i, T value) {
    this->InsertSpace(Bytes(i), sizeof(T));
    Elements()[i] = value;
  }
  void InsertUnitAt(std::uint32_t i, T value) { InsertAt(i, value); }
  T RemoveAt(std::uint32_t i) {
    T value = Elements()[i];
    this->RemoveRange(Bytes(i), sizeof(T));
    return value;
  }

 private:
  static std::uint32_t Bytes(std::uint32_t count) {
    const std::uint64_t bytes = std::uint64_t{count} * sizeof(T);
    if (bytes > UINT32_MAX) ThrowBlockTooLarge();
    return static_cast<std::uint32_t>(bytes);
  }
};

}  // namespace Tarvo
