// The colour-engine context: the client's callbacks, the default options, the
// pools of shared objects and the lock every entry point holds.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "color/engine/interface/ZelvOptions.h"
#include "color/engine/interface/ZelvRoot.h"
#include "color/kernels/ZelvKernelTypes.h"

struct ZelvString;

using ZelvLocalizeCallback = ZelvStatus (*)(ZelvString** out, const char* text, uint32_t one);
using ZelvCompareCallback = ZelvStatus (*)(const ZelvString* a, const ZelvString* b, int32_t* result);
// Client scratch memory: a client may hold the tables of optimised
// transforms itself (paged or moved between locks).
using ZelvAcquireScratch = ZelvStatus (*)(uint32_t* handle, uint32_t size, uint32_t requestedBlock,
                                          uint32_t* blockSize);
using ZelvReleaseScratch = void (*)(uint32_t handle);
using ZelvLockScratch = ZelvStatus (*)(uint32_t handle, uint32_t offset, uint32_t length, uint8_t forWrite,
                                       void** pointer);
using ZelvUnlockScratch = void (*)(uint32_t handle, uint32_t offset, uint32_t length, uint8_t forWrite, void* pointer);
using ZelvReserveCallback = uint32_t (*)(int64_t bytes);

// The context creation record; version 1 ends before `reserveMemory`.
struct ZelvCreateOptions {
  uint32_t version;
  void* (*allocate)(uint32_t size, void* ref);
  void (*free)(void* block, void* ref);
  void* ref;
  ZelvLocalizeCallback localize;
  ZelvCompareCallback compare;
  ZelvAcquireScratch acquireScratch;
  ZelvReleaseScratch releaseScratch;
  ZelvLockScratch lockScratch;
  ZelvUnlockScratch unlockScratch;
  ZelvReserveCallback reserveMemory;
};

// One per thread that runs pixel kernels: the dither seed and the stack
// check, handed as they are to the kernels.
using ZelvRunState = ZelvKernelContext;

// 'stkF' when the run state checks its stack and fewer than `needed` bytes
// (0: 13396) of its budget are left.
void ZelvCheckStack(const ZelvRunState* state, uint32_t needed);

class ZelvProfile;
class ZelvMPState;

class ZelvGlobals : public ZelvRoot {
 public:
  explicit ZelvGlobals(const ZelvCreateOptions& record);
  ~ZelvGlobals() override;

  // The record's allocator, or the C runtime's when it names none.
  static ZelvAllocator AllocatorFor(const ZelvCreateOptions& record);
  // Destroys every object of the context and the context itself.
  static void Terminate(ZelvGlobals* context);

  const ZelvAllocator& Allocator() const { return allocator_; }
  void* Allocate(uint64_t size);
  void Free(void* p);

  ZelvOptions& Defaults() { return defaults_; }
  const ZelvCreateOptions& Callbacks() const { return callbacks_; }
  ZelvRunState& RunState() { return runState_; }
  std::recursive_mutex& Mutex() { return mutex_; }
  char DecimalSeparator();

  // Worker threads: asked for at creation and by 'MPS ', made on the first
  // apply call large enough to split, stopped (joined) by 'MPS ' 0 and at
  // termination.
  void StartThreads() { threadsStarted_ = true; }
  void StopThreads();
  bool HasThreads() const { return threadsStarted_; }
  // The worker pool, made on first need; null when the machine gives none.
  ZelvMPState* MPState();
  // Dropped and rebuilt on next use once the database exists.
  void DropDatabase() {
    if (database_) database_->Destroy();
    database_ = nullptr;
  }
  // Set by the database's maker on first need.
  ZelvRoot*& DatabaseSlot() { return database_; }
  // The engine list, set by its maker on first need and destroyed with the
  // context; and the external transforms it shares.
  ZelvRoot*& EngineListSlot() { return engineList_; }
  ZelvPooled*& ExternalTransforms() { return externalTransforms_; }

  // The content checksum of the last display profile found unusable.
  uint32_t& UnusableDisplayChecksum() { return unusableDisplay_; }

  // Transforms the context holds (the engine transforms count here).
  uint32_t& TransformCount() { return transformCount_; }

  // Live-object registry: handles are checked against it before they are
  // dereferenced, so a freed or foreign pointer is refused, not read.
  bool IsLive(const void* object) const { return live_.count(object) != 0; }

  ZelvPooled*& AllObjects() { return allObjects_; }
  ZelvPooled*& MemoryProfiles() { return memoryProfiles_; }
  ZelvPooled*& FileProfiles() { return fileProfiles_; }
  ZelvPooled*& EngineTransforms() { return engineTransforms_; }
  ZelvPooled*& BinaryWrappers() { return binaryWrappers_; }
  ZelvPooled*& OptimizedWrappers() { return optimizedWrappers_; }
  uint64_t NextPurgeStamp() { return ++purgeCounter_; }
  // 1: gamut tables answer with a hard mask of 255 and 0.
  uint8_t& GamutMask() { return gamutMask_; }
  // Unlocks the queued object with the smallest stamp; its memory size, or 0.
  uint64_t PurgeOldest();
  uint64_t QueuedMemory() const;

 private:
  friend class ZelvPooled;
  ZelvAllocator allocator_;
  ZelvCreateOptions callbacks_;
  ZelvOptions defaults_;
  char decimalSeparator_ = '.';
  bool decimalRead_ = false;
  ZelvRunState runState_;
  bool threadsStarted_ = false;
  uint32_t transformCount_ = 0;
  uint32_t unusableDisplay_ = 0;
  ZelvRoot* database_ = nullptr;
  ZelvRoot* engineList_ = nullptr;
  ZelvPooled* externalTransforms_ = nullptr;
  uint64_t purgeCounter_ = 0;
  uint8_t gamutMask_ = 1;
  ZelvPooled* allObjects_ = nullptr;
  ZelvPooled* memoryProfiles_ = nullptr;
  ZelvPooled* fileProfiles_ = nullptr;
  ZelvPooled* engineTransforms_ = nullptr;
  ZelvPooled* binaryWrappers_ = nullptr;
  ZelvPooled* optimizedWrappers_ = nullptr;
  ZelvMPState* mp_ = nullptr;
  bool mpTried_ = false;
  std::unordered_set<const void*> live_;
  std::recursive_mutex mutex_;
};

// Validity of a context and of an object of it: 'parm' for null, 'gen ' for
// a context that is not live or an object that is not a live object of it.
void ZelvCheckGlobals(const ZelvGlobals* context);
void ZelvCheckObject(const void* object, const ZelvGlobals* context);

// Scratch bytes and the float chunk of a kernel call, kept on the stack of
// the thread that runs the kernels.
struct ZelvKernelScratch {
  alignas(16) uint8_t buffer[8192];
  uint8_t* data = nullptr;
  uint32_t size = 0;
  void Init(const ZelvRunState* state);
};

struct ZelvKernelChunk {
  alignas(32) float buffer[16384 / sizeof(float)];
  float* data = nullptr;
  uint32_t pixels = 0;
  uint32_t stride = 0;
  void Init(uint32_t channels, uint32_t pixelCount);

  float& At(uint32_t row, uint32_t column) { return data[column + row * stride]; }
  void SetFloat(uint32_t row, uint32_t column, double v) { At(row, column) = float(v); }
  float GetFloat(uint32_t row, uint32_t column) { return At(row, column); }
  int32_t Get1220(uint32_t row, uint32_t column) { return int32_t(At(row, column) * 1048576.0f + 0.5f); }
  void Set8(uint32_t row, uint32_t column, uint8_t v) { At(row, column) = float(v) / 255.0f; }
  int32_t Get8(uint32_t row, uint32_t column) { return int32_t(At(row, column) * 255.0f + 0.5f); }
  void Set115(uint32_t row, uint32_t column, uint16_t v) { At(row, column) = float(v) * (1.0f / 32768.0f); }
  int32_t Get115(uint32_t row, uint32_t column) { return int32_t(At(row, column) * 32768.0f + 0.5f); }
  void Set16(uint32_t row, uint32_t column, uint16_t v) { At(row, column) = float(v) / 65535.0f; }
  int32_t Get16(uint32_t row, uint32_t column) { return int32_t(At(row, column) * 65535.0f + 0.5f); }
};

// What the system colour module has reserved through the client.
struct ZelvMemoryReservation {
  ZelvGlobals* context = nullptr;
  uint32_t reserved = 0;
  void Reserve(uint32_t n);
  void Unreserve(uint32_t n);
  void ReleaseAll() { Unreserve(reserved); }
};
