// Memory for the tables of optimised transforms: engine memory, bytes the
// caller owns, or memory the client holds behind its scratch callbacks. A
// table is only addressed between Lock and Unlock, and no lock crosses a
// block boundary.
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvRoot.h"

class ZelvScratch : public ZelvRoot {
 public:
  ZelvScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize)
      : ZelvRoot(context), size_(size), blockSize_(blockSize ? blockSize : 1) {}
  virtual uint8_t* Lock(uint32_t offset, uint32_t length, bool forWrite) = 0;
  virtual void Unlock(uint32_t offset, uint32_t length, bool forWrite, uint8_t* pointer) {
    (void)offset, (void)length, (void)forWrite, (void)pointer;
  }

  uint32_t Size() const { return size_; }
  uint32_t BlockSize() const { return blockSize_; }
  bool IsWithinOneBlock(uint32_t offset, uint32_t length) const {
    return offset / blockSize_ == (offset + length - 1) / blockSize_;
  }
  // Block-wise copies; 'gen ' for a range past 2^32 - 1.
  void Read(uint32_t offset, uint32_t length, void* destination);
  void Write(uint32_t offset, uint32_t length, const void* source);

 protected:
  uint32_t size_, blockSize_;
};

class ZelvMemoryScratch : public ZelvScratch {
 public:
  ZelvMemoryScratch(ZelvGlobals* context, uint32_t size) : ZelvScratch(context, size, size) {}
  ~ZelvMemoryScratch() override;
  uint8_t* Lock(uint32_t offset, uint32_t, bool) override { return data_ + offset; }

 private:
  friend ZelvScratch* ZelvMakeMemoryScratch(ZelvGlobals* context, uint32_t size);
  uint8_t* data_ = nullptr;
};

class ZelvClientScratch : public ZelvScratch {
 public:
  ZelvClientScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize, uint32_t handle)
      : ZelvScratch(context, size, blockSize), handle_(handle) {}
  ~ZelvClientScratch() override;
  uint8_t* Lock(uint32_t offset, uint32_t length, bool forWrite) override;
  void Unlock(uint32_t offset, uint32_t length, bool forWrite, uint8_t* pointer) override;

 private:
  uint32_t handle_;
};

class ZelvROMScratch : public ZelvScratch {
 public:
  ZelvROMScratch(ZelvGlobals* context, uint32_t size, const uint8_t* bytes)
      : ZelvScratch(context, size, size), bytes_(bytes) {}
  uint8_t* Lock(uint32_t offset, uint32_t, bool) override { return const_cast<uint8_t*>(bytes_) + offset; }

 private:
  const uint8_t* bytes_;
};

// Locks a range for its lifetime.
class ZelvScratchLock {
 public:
  ZelvScratchLock(ZelvScratch& scratch, uint32_t offset, uint32_t length, bool forWrite)
      : scratch_(scratch),
        offset_(offset),
        length_(length),
        forWrite_(forWrite),
        pointer_(scratch.Lock(offset, length, forWrite)) {}
  ~ZelvScratchLock() { scratch_.Unlock(offset_, length_, forWrite_, pointer_); }
  ZelvScratchLock(const ZelvScratchLock&) = delete;
  ZelvScratchLock& operator=(const ZelvScratchLock&) = delete;
  uint8_t* Pointer() const { return pointer_; }

 private:
  ZelvScratch& scratch_;
  uint32_t offset_, length_;
  bool forWrite_;
  uint8_t* pointer_;
};

// The client's scratch when it gives one, else engine memory (unless
// `clientOnly`, then null).
ZelvScratch* ZelvMakeScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize, bool clientOnly);
ZelvScratch* ZelvMakeClientScratch(ZelvGlobals* context, uint32_t size, uint32_t blockSize);
ZelvScratch* ZelvMakeMemoryScratch(ZelvGlobals* context, uint32_t size);
ZelvScratch* ZelvMakeROMScratch(ZelvGlobals* context, uint32_t size, const uint8_t* bytes);
