// A heap block shared by copies of a value and copied on the first write:
// the storage of hue/saturation map deltas.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_ref_counted_block {
 public:
  dng_ref_counted_block() = default;
  explicit dng_ref_counted_block(uint32 size) { Allocate(size); }
  ~dng_ref_counted_block() { Release(); }
  // Copies share the block.
  dng_ref_counted_block(const dng_ref_counted_block& other);
  dng_ref_counted_block& operator=(const dng_ref_counted_block& other);

  // Releases the current block; a size of 0 leaves none.
  void Allocate(uint32 size);
  void Release();
  // Gives this holder a block of its own before a write.
  void MakePrivate();

  uint32 LogicalSize() const;
  bool IsEmpty() const { return fHeader == nullptr; }
  uint32 RefCount() const;

  void* Buffer();
  const void* Buffer() const;
  template <typename T>
  T* Buffer_T() {
    return static_cast<T*>(Buffer());
  }
  template <typename T>
  const T* Buffer_T() const {
    return static_cast<const T*>(Buffer());
  }

  struct header;

 private:
  header* fHeader = nullptr;
};
