// Typed byte streams with a per-stream byte-order swap flag.
#pragma once

#include <cstdint>

namespace Tarvo {

class CBlock;
class CContainer;
class CMemoryContainer;

inline std::uint16_t SwapBytes16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
inline std::uint32_t SwapBytes32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t SwapBytes64(std::uint64_t v) { return __builtin_bswap64(v); }
// Reverses all 16 bytes in place.
void SwapBytes128(void* value);

// A 16-byte value read and written as one unit.
struct CValue128 {
  std::uint8_t bytes[16];
};

class CStream {
 public:
  CStream() = default;
  virtual ~CStream() = default;

  virtual void ReadBytes(void* buffer, std::uint32_t count) = 0;
  virtual void WriteBytes(const void* buffer, std::uint32_t count) = 0;
  virtual void SkipRead(std::int64_t delta) = 0;
  virtual void SkipWrite(std::int64_t delta) = 0;

  bool GetSwap() const { return fSwap; }
  void SetSwap(bool swap) { fSwap = swap; }

  // 8-bit values.
  CStream& Read(bool& v);
  CStream& Read(char& v) { return ReadRaw(&v, 1); }
  CStream& Read(signed char& v) { return ReadRaw(&v, 1); }
  CStream& Read(unsigned char& v) { return ReadRaw(&v, 1); }
  CStream& Write(bool v);
  CStream& Write(char v) { return WriteRaw(&v, 1); }
  CStream& Write(signed char v) { return WriteRaw(&v, 1); }
  CStream& Write(unsigned char v) { return WriteRaw(&v, 1); }

  // 16, 32 and 64 bits, and 128-bit values.
  CStream& Read(std::int16_t& v) { return Read16(&v); }
  CStream& Read(std::uint16_t& v) { return Read16(&v); }
  CStream& Read(char16_t& v) { return Read16(&v); }
  CStream& Read(std::int32_t& v) { return Read32(&v); }
  CStream& Read(std::uint32_t& v) { return Read32(&v); }
  CStream& Read(float& v) { return Read32(&v); }
  CStream& Read(std::int64_t& v) { return Read64(&v); }
  CStream& Read(std::uint64_t& v) { return Read64(&v); }
  CStream& Read(double& v) { return Read64(&v); }
  CStream& Read(CValue128& v);
  CStream& Write(std::int16_t v) { return Write16(&v); }
  CStream& Write(std::uint16_t v) { return Write16(&v); }
  CStream& Write(char16_t v) { return Write16(&v); }
  CStream& Write(std::int32_t v) { return Write32(&v); }
  CStream& Write(std::uint32_t v) { return Write32(&v); }
  CStream& Write(float v) { return Write32(&v); }
  CStream& Write(std::int64_t v) { return Write64(&v); }
  CStream& Write(std::uint64_t v) { return Write64(&v); }
  CStream& Write(double v) { return Write64(&v); }
  CStream& Write(const CValue128& v);

  template <class T>
  T Read() {
    T value{};
    Read(value);
    return value;
  }

  // Arrays of 16-, 32-, 64- and 128-bit elements.
  CStream& ReadArray(std::uint16_t* elements, std::uint32_t count) { return ReadElements(elements, count, 2); }
  CStream& ReadArray(std::int16_t* elements, std::uint32_t count) { return ReadElements(elements, count, 2); }
  CStream& ReadArray(char16_t* elements, std::uint32_t count) { return ReadElements(elements, count, 2); }
  CStream& ReadArray(std::uint32_t* elements, std::uint32_t count) { return ReadElements(elements, count, 4); }
  CStream& ReadArray(std::int32_t* elements, std::uint32_t count) { return ReadElements(elements, count, 4); }
  CStream& ReadArray(float* elements, std::uint32_t count) { return ReadElements(elements, count, 4); }
  CStream& ReadArray(std::uint64_t* elements, std::uint32_t count) { return ReadElements(elements, count, 8); }
  CStream& ReadArray(std::int64_t* elements, std::uint32_t count) { return ReadElements(elements, count, 8); }
  CStream& ReadArray(double* elements, std::uint32_t count) { return ReadElements(elements, count, 8); }
  CStream& ReadArray(CValue128* elements, std::uint32_t count) { return ReadElements(elements, count, 16); }
  CStream& WriteArray(const std::uint16_t* elements, std::uint32_t count) { return WriteElements(elements, count, 2); }
  CStream& WriteArray(const std::int16_t* elements, std::uint32_t count) { return WriteElements(elements, count, 2); }
  CStream& WriteArray(const char16_t* elements, std::uint32_t count) { return WriteElements(elements, count, 2); }
  CStream& WriteArray(const std::uint32_t* elements, std::uint32_t count) { return WriteElements(elements, count, 4); }
  CStream& WriteArray(const std::int32_t* elements, std::uint32_t count) { return WriteElements(elements, count, 4); }
  CStream& WriteArray(const float* elements, std::uint32_t count) { return WriteElements(elements, count, 4); }
  CStream& WriteArray(const std::uint64_t* elements, std::uint32_t count) { return WriteElements(elements, count, 8); }
  CStream& WriteArray(const std::int64_t* elements, std::uint32_t count) { return WriteElements(elements, count, 8); }
  CStream& WriteArray(const double* elements, std::uint32_t count) { return WriteElements(elements, count, 8); }
  CStream& WriteArray(const CValue128* elements, std::uint32_t count) { return WriteElements(elements, count, 16); }

  // Blocks and containers.
  CStream& ReadBlock(CBlock& block);
  CStream& ReadBlock(CBlock& block, std::uint32_t offset, std::uint32_t count);
  CStream& WriteBlock(const CBlock& block);
  CStream& WriteBlock(const CBlock& block, std::uint32_t offset, std::uint32_t count);
  CStream& ReadContainer(CMemoryContainer& container, std::uint32_t count);
  CStream& WriteContainer(CContainer& container);
  CStream& WriteFill(std::uint64_t count, std::uint8_t value);

  static constexpr std::uint32_t kFillChunk = 0x4000;

 private:
  CStream& ReadRaw(void* p, std::uint32_t n) {
    ReadBytes(p, n);
    return *this;
  }
  CStream& WriteRaw(const void* p, std::uint32_t n) {
    WriteBytes(p, n);
    return *this;
  }
  CStream& Read16(void* p);
  CStream& Read32(void* p);
  CStream& Read64(void* p);
  CStream& Write16(const void* p);
  CStream& Write32(const void* p);
  CStream& Write64(const void* p);
  CStream& ReadElements(void* elements, std::uint32_t count, std::uint32_t size);
  CStream& WriteElements(const void* elements, std::uint32_t count, std::uint32_t size);

  bool fSwap = false;
};

}  // namespace Tarvo
