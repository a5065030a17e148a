// Engine streams: a position and a byte order over some storage, with the
// typed reads and writes that ICC data needs (numbers are big-endian there).
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvStatus.h"

// a + b into out unless the sum leaves 32 bits (out is then left alone).
inline bool ZelvCheckedAdd(uint32_t a, uint32_t b, uint32_t& out) {
  const uint32_t s = a + b;
  if (s < a) return false;
  out = s;
  return true;
}

class ZelvStream {
 public:
  virtual ~ZelvStream() = default;
  virtual void Read(uint32_t count, void* destination) = 0;
  // Streams are read-only unless a subclass says otherwise.
  virtual void Write(uint32_t count, const void* source);

  uint8_t ReadByte();
  uint16_t Read16();
  uint32_t Read32();
  float ReadFloat32();
  void Read16Array(int32_t count, uint16_t* destination);
  void WriteByte(uint8_t v);
  void Write16(uint16_t v);
  void Write32(uint32_t v);
  void WriteZeros(uint32_t count);

  uint32_t position = 0;
  bool bigEndian = true;
};

// A stream over caller memory; reads past the size raise 'eof ', writes need
// the writable form.
class ZelvPtrStream : public ZelvStream {
 public:
  ZelvPtrStream(const void* data, uint32_t size) : data_(const_cast<void*>(data)), size_(size) {}
  static ZelvPtrStream Writable(void* data, uint32_t size) {
    ZelvPtrStream s(data, size);
    s.writable_ = true;
    return s;
  }
  void Read(uint32_t count, void* destination) override;
  void Write(uint32_t count, const void* source) override;
  uint32_t Size() const { return size_; }

 private:
  void* data_;
  uint32_t size_;
  bool writable_ = false;
};
