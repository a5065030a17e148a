#include "framework/core/data/CContainer.h"

#include <cstring>
#include <vector>

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

constexpr std::uint64_t kCopyChunk = 0x100000;

// A block holds at most 4 GiB; positions beyond that cannot be stored.
std::uint32_t BlockSize(std::uint64_t size) {
  if (size > UINT32_MAX) ThrowBlockTooLarge();
  return static_cast<std::uint32_t>(size);
}

void ReadFromBlock(const CBlock& block, std::uint64_t position, void* buffer, std::uint32_t count) {
  // A caller's block may have shrunk under its container.
  if (position + count > block.GetLength()) CContainer::ThrowEndOfData();
  std::memcpy(buffer, block.GetData() + position, count);
}

void WriteToBlock(CBlock& block, std::uint64_t position, const void* buffer, std::uint32_t count) {
  const std::uint32_t end = BlockSize(position + count);
  if (block.GetLength() < end) block.SetLength(end);
  std::memcpy(block.GetData() + position, buffer, count);
}

}  // namespace

void CContainer::ThrowEndOfData() {
  throw CError(CString(),
               CString("$$$/Tarvo/Container/Error/EndOfData=The end of data was reached while reading "
                       "from a container."),
               false, true);
}

void CContainer::ReadBytes(void* buffer, std::uint32_t count) {
  if (count == 0) return;
  if (count > fSize || fPosition > fSize - count) ThrowEndOfData();
  DoRead(buffer, count);
  fPosition += count;
}

void CContainer::WriteBytes(const void* buffer, std::uint32_t count) {
  if (count == 0) return;
  DoWrite(buffer, count);
  fPosition += count;
  if (fPosition > fSize) fSize = fPosition;
}

void CContainer::SkipRead(std::int64_t delta) {
  if (delta < 0 && static_cast<std::uint64_t>(-delta) > fPosition) ThrowEndOfData();
  SetReadPosition(fPosition + static_cast<std::uint64_t>(delta));
}

void CContainer::SkipWrite(std::int64_t delta) {
  if (delta < 0 && static_cast<std::uint64_t>(-delta) > fPosition) ThrowEndOfData();
  SetWritePosition(fPosition + static_cast<std::uint64_t>(delta));
}

void CContainer::ReadAt(void* buffer, std::uint32_t count, std::uint64_t position) {
  SetReadPosition(position);
  ReadBytes(buffer, count);
}

void CContainer::WriteAt(const void* buffer, std::uint32_t count, std::uint64_t position) {
  SetWritePosition(position);
  WriteBytes(buffer, count);
}

void CContainer::SetSize(std::uint64_t size) {
  if (size == fSize) return;
  DoSetSize(size);
  fSize = size;
  if (fPosition > fSize) fPosition = fSize;
}

void CContainer::SetReadPosition(std::uint64_t position) {
  if (position == fPosition) return;
  if (position > fSize) ThrowEndOfData();
  DoSetPosition(position);
  fPosition = position;
}

void CContainer::SetWritePosition(std::uint64_t position) {
  if (position == fPosition) return;
  if (position > fSize) SetSize(position);
  DoSetPosition(position);
  fPosition = position;
}

namespace {
std::uint64_t AlignedTarget(std::uint64_t position, std::uint64_t alignment) {
  return (position + alignment - 1) / alignment * alignment;
}
}  // namespace

void CContainer::AlignRead(std::uint64_t alignment) {
  if (alignment < 2) return;
  const std::uint64_t target = AlignedTarget(fPosition, alignment);
  if (target != fPosition) SetReadPosition(target);
}

void CContainer::AlignWrite(std::uint64_t alignment) {
  if (alignment < 2) return;
  const std::uint64_t target = AlignedTarget(fPosition, alignment);
  if (target != fPosition) SetWritePosition(target);
}

void CContainer::AlignWriteFill(std::uint64_t alignment, std::uint8_t fill) {
  if (alignment < 2) return;
  const std::uint64_t target = AlignedTarget(fPosition, alignment);
  if (target != fPosition) WriteFill(target - fPosition, fill);
}

void CopyContainer(CContainer& destination, CContainer& source) {
  destination.SetSize(0);
  const std::uint64_t count = source.GetSize();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count < kCopyChunk ? count : kCopyChunk));
  const std::uint64_t remainder = count % kCopyChunk;
  if (remainder) {
    source.ReadBytes(buffer.data(), static_cast<std::uint32_t>(remainder));
    destination.WriteBytes(buffer.data(), static_cast<std::uint32_t>(remainder));
  }
  for (std::uint64_t i = 0; i < count / kCopyChunk; ++i) {
    source.ReadBytes(buffer.data(), static_cast<std::uint32_t>(kCopyChunk));
    destination.WriteBytes(buffer.data(), static_cast<std::uint32_t>(kCopyChunk));
  }
}

void CMemoryContainer::DoSetSize(std::uint64_t size) { fBlock.SetLength(BlockSize(size)); }

void CMemoryContainer::DoRead(void* buffer, std::uint32_t count) { ReadFromBlock(fBlock, fPosition, buffer, count); }

void CMemoryContainer::DoWrite(const void* buffer, std::uint32_t count) {
  WriteToBlock(fBlock, fPosition, buffer, count);
}

CBlockContainer::CBlockContainer(CBlock* block) : fBlock(block) { Reset(); }

void CBlockContainer::Reset() {
  fSize = fBlock ? fBlock->GetLength() : 0;
  fPosition = 0;
}

void CBlockContainer::DoSetSize(std::uint64_t size) {
  if (fBlock) fBlock->SetLength(BlockSize(size));
}

void CBlockContainer::DoRead(void* buffer, std::uint32_t count) {
  if (fBlock) ReadFromBlock(*fBlock, fPosition, buffer, count);
}

void CBlockContainer::DoWrite(const void* buffer, std::uint32_t count) {
  if (fBlock) WriteToBlock(*fBlock, fPosition, buffer, count);
}

}  // namespace Tarvo
