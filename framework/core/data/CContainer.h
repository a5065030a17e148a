// Seekable streams over a finite byte store: memory the container owns, or
// a block the caller owns. Reading past the end raises the end-of-data error.
#pragma once

#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CStream.h"

namespace Tarvo {

class CContainer : public CStream {
 public:
  void ReadBytes(void* buffer, std::uint32_t count) override;
  void WriteBytes(const void* buffer, std::uint32_t count) override;
  void SkipRead(std::int64_t delta) override;
  void SkipWrite(std::int64_t delta) override;
  virtual void ReadAt(void* buffer, std::uint32_t count, std::uint64_t position);
  virtual void WriteAt(const void* buffer, std::uint32_t count, std::uint64_t position);
  virtual void Flush() {}

  std::uint64_t GetSize() const { return fSize; }
  std::uint64_t GetPosition() const { return fPosition; }
  std::uint64_t GetRemaining() const { return fSize - fPosition; }
  void SetSize(std::uint64_t size);
  void SetReadPosition(std::uint64_t position);
  void SetWritePosition(std::uint64_t position);
  void AlignRead(std::uint64_t alignment);
  void AlignWrite(std::uint64_t alignment);
  void AlignWriteFill(std::uint64_t alignment, std::uint8_t fill);

  // The store's bytes when it lives in memory, else null.
  virtual const std::uint8_t* GetMemory() const { return nullptr; }

  // Raises the one end-of-data error of the containers.
  [[noreturn]] static void ThrowEndOfData();

 protected:
  virtual void DoSetSize(std::uint64_t size) = 0;
  virtual void DoSetPosition(std::uint64_t position) = 0;
  virtual void DoRead(void* buffer, std::uint32_t count) = 0;
  virtual void DoWrite(const void* buffer, std::uint32_t count) = 0;

  std::uint64_t fSize = 0;
  std::uint64_t fPosition = 0;
};

// Copies all of source into destination, from the source's current position.
void CopyContainer(CContainer& destination, CContainer& source);

class CMemoryContainer : public CContainer {
 public:
  explicit CMemoryContainer(std::uint32_t granularity = 1) : fBlock(0, granularity) {}
  CMemoryBlock& GetBlock() { return fBlock; }
  const std::uint8_t* GetMemory() const override { return fBlock.GetData(); }

 protected:
  void DoSetSize(std::uint64_t size) override;
  void DoSetPosition(std::uint64_t) override {}
  void DoRead(void* buffer, std::uint32_t count) override;
  void DoWrite(const void* buffer, std::uint32_t count) override;

 private:
  CMemoryBlock fBlock;
};

class CBlockContainer : public CContainer {
 public:
  explicit CBlockContainer(CBlock* block);
  void Reset();
  const std::uint8_t* GetMemory() const override { return fBlock ? fBlock->GetData() : nullptr; }

 protected:
  void DoSetSize(std::uint64_t size) override;
  void DoSetPosition(std::uint64_t) override {}
  void DoRead(void* buffer, std::uint32_t count) override;
  void DoWrite(const void* buffer, std::uint32_t count) override;

 private:
  CBlock* fBlock;
};

}  // namespace Tarvo
