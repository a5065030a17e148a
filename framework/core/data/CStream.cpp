#include "framework/core/data/CStream.h"

#include <cstring>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CContainer.h"

namespace Tarvo {

namespace {

void SwapElement(std::uint8_t* p, std::uint32_t size) {
  switch (size) {
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      v = SwapBytes16(v);
      std::memcpy(p, &v, 2);
      break;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      v = SwapBytes32(v);
      std::memcpy(p, &v, 4);
      break;
    }
    case 8: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      v = SwapBytes64(v);
      std::memcpy(p, &v, 8);
      break;
    }
    case 16: SwapBytes128(p); break;
    default: break;
  }
}

}  // namespace

void SwapBytes128(void* value) {
  auto* p = static_cast<std::uint8_t*>(value);
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t t = p[i];
    p[i] = p[15 - i];
    p[15 - i] = t;
  }
}

CStream& CStream::Read(bool& v) {
  std::uint8_t b = 0;
  ReadBytes(&b, 1);
  v = b != 0;
  return *this;
}

CStream& CStream::Write(bool v) {
  const std::uint8_t b = v ? 1 : 0;
  WriteBytes(&b, 1);
  return *this;
}

CStream& CStream::Read(CValue128& v) { return ReadElements(&v, 1, 16); }

CStream& CStream::Write(const CValue128& v) { return WriteElements(&v, 1, 16); }

CStream& CStream::Read16(void* p) { return ReadElements(p, 1, 2); }
CStream& CStream::Read32(void* p) { return ReadElements(p, 1, 4); }
CStream& CStream::Read64(void* p) { return ReadElements(p, 1, 8); }
CStream& CStream::Write16(const void* p) { return WriteElements(p, 1, 2); }
CStream& CStream::Write32(const void* p) { return WriteElements(p, 1, 4); }
CStream& CStream::Write64(const void* p) { return WriteElements(p, 1, 8); }

CStream& CStream::ReadElements(void* elements, std::uint32_t count, std::uint32_t size) {
  if (count == 0) return *this;
  const std::uint64_t bytes = std::uint64_t{count} * size;
  if (bytes > UINT32_MAX) ThrowBlockTooLarge();
  ReadBytes(elements, static_cast<std::uint32_t>(bytes));
  if (fSwap && elements) {
    auto* p = static_cast<std::uint8_t*>(elements);
    for (std::uint32_t i = 0; i < count; ++i) SwapElement(p + std::size_t{i} * size, size);
  }
  return *this;
}

CStream& CStream::WriteElements(const void* elements, std::uint32_t count, std::uint32_t size) {
  if (count == 0) return *this;
  const auto* p = static_cast<const std::uint8_t*>(elements);
  if (!fSwap) {
    const std::uint64_t bytes = std::uint64_t{count} * size;
    if (bytes > UINT32_MAX) ThrowBlockTooLarge();
    WriteBytes(p, static_cast<std::uint32_t>(bytes));
    return *this;
  }
  std::uint8_t copy[16];
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(copy, p + std::size_t{i} * size, size);
    SwapElement(copy, size);
    WriteBytes(copy, size);
  }
  return *this;
}

CStream& CStream::ReadBlock(CBlock& block) {
  ReadBytes(block.GetData(), block.GetLength());
  return *this;
}

CStream& CStream::ReadBlock(CBlock& block, std::uint32_t offset, std::uint32_t count) {
  ReadBytes(block.GetData() + offset, count);
  return *this;
}

CStream& CStream::WriteBlock(const CBlock& block) {
  WriteBytes(block.GetData(), block.GetLength());
  return *this;
}

CStream& CStream::WriteBlock(const CBlock& block, std::uint32_t offset, std::uint32_t count) {
  WriteBytes(block.GetData() + offset, count);
  return *this;
}

CStream& CStream::ReadContainer(CMemoryContainer& container, std::uint32_t count) {
  container.SetSize(count);
  container.SetWritePosition(0);
  if (count) ReadBytes(container.GetBlock().GetData(), count);
  container.SetReadPosition(0);
  container.SetSwap(fSwap);
  return *this;
}

CStream& CStream::WriteContainer(CContainer& container) {
  const std::uint64_t size = container.GetSize();
  if (size > UINT32_MAX) ThrowBlockTooLarge();
  if (size == 0) return *this;
  // Containers over memory hand out their bytes; others are copied through.
  if (const std::uint8_t* data = container.GetMemory()) {
    WriteBytes(data, static_cast<std::uint32_t>(size));
    return *this;
  }
  CMemoryBlock buffer(static_cast<std::uint32_t>(size));
  container.ReadAt(buffer.GetData(), static_cast<std::uint32_t>(size), 0);
  WriteBytes(buffer.GetData(), static_cast<std::uint32_t>(size));
  return *this;
}

CStream& CStream::WriteFill(std::uint64_t count, std::uint8_t value) {
  if (count == 0) return *this;
  const std::uint64_t q = count / kFillChunk;
  const std::uint32_t r = static_cast<std::uint32_t>(count % kFillChunk);
  if (q == 0) {
    CMemoryBlock block(r, value, 1);
    WriteBytes(block.GetData(), r);
    return *this;
  }
  CMemoryBlock block(kFillChunk, value, 1);
  for (std::uint64_t i = 0; i < q; ++i) WriteBytes(block.GetData(), kFillChunk);
  if (r) WriteBytes(block.GetData(), r);
  return *this;
}

}  // namespace Tarvo
