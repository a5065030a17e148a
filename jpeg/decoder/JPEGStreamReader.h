// The decoder's two byte sources over a caller's reader record: one that
// reads ahead into a 4096-byte cache and one that asks the reader for every
// byte it needs.
#pragma once

#include <cstdint>

#include "jpeg/decoder/JPEGAllocator.h"

namespace NXJPEG::Impl {

// Bytes looked at but not consumed lie in [cur, end); the decoder consumes by
// advancing cur and asks Fill for more.
class JPEGByteSource : public JPEGAllocator {
 public:
  const uint8_t* cur = nullptr;
  const uint8_t* end = nullptr;

  // Makes at least n bytes available; false when the data cannot supply them.
  virtual bool Fill(uint32_t n) = 0;
  // Copies n bytes out; true only when all n arrived.
  virtual bool Copy(void* destination, uint32_t n) = 0;
  virtual bool Skip(uint32_t n) = 0;
  // Whether the source checks availability (the caching one) or reads on demand.
  virtual bool Checks() const = 0;
  virtual int32_t UnusedBytes() = 0;

  uint32_t Buffered() const { return static_cast<uint32_t>(end - cur); }

  uint8_t ReadByte() {
    if (cur == end && !Fill(1)) Throw(kNXJPEG_ReadFailed);
    return *cur++;
  }
  uint16_t ReadU16() {
    uint16_t hi = ReadByte();
    return static_cast<uint16_t>((hi << 8) | ReadByte());
  }
  // The byte k places ahead (k < 2), or -1 at the end of the data.
  int Peek(uint32_t k) {
    if (Buffered() > k || Fill(k + 1)) return cur[k];
    return -1;
  }

 protected:
  // Reads until n bytes arrived or the reader gives up; returns the count.
  static uint32_t ReadFully(const NXJPEGReader& reader, uint8_t* destination, uint32_t n);
};

class JPEGStreamReader final : public JPEGByteSource {
 public:
  explicit JPEGStreamReader(const NXJPEGReader& reader) : fReader(reader) { cur = end = fLook; }

  bool Fill(uint32_t n) override;
  bool Copy(void* destination, uint32_t n) override;
  bool Skip(uint32_t n) override;
  bool Checks() const override { return false; }
  int32_t UnusedBytes() override { return Peek(0) >= 0 ? 1 : 0; }

 private:
  NXJPEGReader fReader;
  uint8_t fLook[4];
};

class JPEGStreamReaderCache final : public JPEGByteSource {
 public:
  static constexpr uint32_t kSize = 4096;

  explicit JPEGStreamReaderCache(const NXJPEGReader& reader);
  ~JPEGStreamReaderCache() override;

  bool Fill(uint32_t n) override;
  bool Copy(void* destination, uint32_t n) override;
  bool Skip(uint32_t n) override;
  bool Checks() const override { return true; }
  int32_t UnusedBytes() override;

 private:
  NXJPEGReader fReader;
  uint8_t* fBuffer;
  bool fMoreData = true;
};

}  // namespace NXJPEG::Impl
