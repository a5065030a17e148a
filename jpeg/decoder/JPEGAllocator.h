// Codec-wide services: the registered memory manager and task-manager
// builder, the internal exception, and the base of every codec object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "jpeg/NXJPEG.h"

namespace NXJPEG::Impl {

enum : int32_t { kObjectMemory = 0, kWorkMemory = 1 };

struct LibraryState {
  NXJPEGMemoryManager memory;
  NXJPEGTaskManagerBuilder builder;
  bool initialised;
};
LibraryState& Library();

// The task manager that runs every task at once on the calling thread.
NXJPEGTaskManager DefaultTaskManager();

// Throws std::bad_alloc when the manager has nothing to give.
void* Allocate(std::size_t bytes, int32_t flag);
void Free(void* pointer, int32_t flag);

class Exception {
 public:
  explicit Exception(int32_t code) : fCode(code) {}
  int32_t Code() const { return fCode; }

 private:
  int32_t fCode;
};

[[noreturn]] inline void Throw(int32_t code) { throw Exception(code); }

class JPEGAllocator {
 public:
  virtual ~JPEGAllocator() = default;
  static void* operator new(std::size_t bytes) { return Allocate(bytes, kObjectMemory); }
  static void operator delete(void* p) { Free(p, kObjectMemory); }
  static void* operator new[](std::size_t bytes) { return Allocate(bytes, kObjectMemory); }
  static void operator delete[](void* p) { Free(p, kObjectMemory); }
};

// A zeroed work buffer from the memory manager, its start aligned to 64 bytes.
class WorkBuffer {
 public:
  WorkBuffer() = default;
  ~WorkBuffer() { Reset(); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  void Allocate(uint64_t bytes);
  void Reset();
  uint8_t* Data() const { return fAligned; }
  template <typename T>
  T* As() const {
    return reinterpret_cast<T*>(fAligned);
  }

 private:
  void* fRaw = nullptr;
  uint8_t* fAligned = nullptr;
};

}  // namespace NXJPEG::Impl
