// The base of every colour-engine object and its reference-counted form.
// Objects live in memory from their context's client allocator, carry their
// context, and are marked when destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "color/engine/interface/ZelvStatus.h"

class ZelvGlobals;

// The context field of a destroyed object.
constexpr uintptr_t kZelvDestroyedMark = 0xDEADBEEFu;

struct ZelvAllocator {
  void* (*allocate)(uint32_t size, void* ref);
  void (*free)(void* block, void* ref);
  void* ref;
};

// A block of size bytes behind an 8-byte header holding the free callback and
// the reference value, so that the block can be freed without its context.
void* ZelvAllocate(uint64_t size, const ZelvAllocator& allocator);
void ZelvFree(void* p);

class ZelvRoot {
 public:
  explicit ZelvRoot(ZelvGlobals* context) : context_(context) {}
  ZelvRoot(const ZelvRoot&) = delete;
  ZelvRoot& operator=(const ZelvRoot&) = delete;
  virtual ~ZelvRoot() { context_ = reinterpret_cast<ZelvGlobals*>(kZelvDestroyedMark); }

  // The deleting destructor: runs the destructor chain and frees the block.
  void Destroy();
  virtual void CheckValid() const {}

  ZelvGlobals* Context() const { return context_; }

 protected:
  ZelvGlobals* context_;
};

class ZelvPooled : public ZelvRoot {
 public:
  // Joins the pool list at `poolHead` (when given) and the context's list of
  // all pooled objects.
  ZelvPooled(ZelvGlobals* context, ZelvPooled** poolHead);
  ~ZelvPooled() override;

  virtual void ReleaseParts() {}
  virtual uint64_t MemoryUsed() const { return 0; }
  virtual void Lock() {}
  virtual void Unlock() {}

  void Retain() { ++references_; }
  void Release();
  void BeginUse();
  void EndUse();

  uint32_t References() const { return references_; }
  int32_t UseCount() const { return useCount_.load(); }
  uint64_t PurgeStamp() const { return purgeStamp_; }
  ZelvPooled* NextInPool() const { return nextInPool_; }
  ZelvPooled* NextInContext() const { return nextInContext_; }

 private:
  friend class ZelvGlobals;
  ZelvPooled** poolHead_ = nullptr;
  ZelvPooled* nextInPool_ = nullptr;
  ZelvPooled* nextInContext_ = nullptr;
  std::atomic<int32_t> useCount_{0};
  uint32_t references_ = 1;
  uint64_t purgeStamp_ = 0;
};

// Makes an engine object in memory from the context's allocator; a
// constructor that throws gives the block back.
template <typename T, typename... Args>
T* ZelvNew(const ZelvAllocator& allocator, Args&&... args) {
  void* block = ZelvAllocate(sizeof(T), allocator);
  try {
    return new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    ZelvFree(block);
    throw;
  }
}

// Holds one reference of a pooled object until it is handed on with Take(),
// so that an error on the way releases it.
template <typename T>
class ZelvHold {
 public:
  explicit ZelvHold(T* p = nullptr) : p_(p) {}
  ~ZelvHold() {
    if (p_) p_->Release();
  }
  ZelvHold(const ZelvHold&) = delete;
  ZelvHold& operator=(const ZelvHold&) = delete;
  void Reset(T* p) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T* Take() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_;
};
