#include "color/engine/profiles/ZelvStream.h"

#include <cstring>

using namespace zelv_status;

void ZelvStream::Write(uint32_t, const void*) { ThrowZelvException(kGeneral); }

uint8_t ZelvStream::ReadByte() {
  uint8_t b = 0;
  Read(1, &b);
  return b;
}

uint16_t ZelvStream::Read16() {
  uint8_t b[2];
  Read(2, b);
  uint16_t v;
  if (bigEndian) return uint16_t((b[0] << 8) | b[1]);
  std::memcpy(&v, b, 2);
  return v;
}

uint32_t ZelvStream::Read32() {
  uint8_t b[4];
  Read(4, b);
  uint32_t v;
  if (bigEndian) return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  std::memcpy(&v, b, 4);
  return v;
}

float ZelvStream::ReadFloat32() {
  const uint32_t bits = Read32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void ZelvStream::Read16Array(int32_t count, uint16_t* destination) {
  if (count < 0) ThrowZelvException(kEndOfFile);
  Read(uint32_t(count) * 2, destination);
  if (bigEndian)
    for (int32_t i = 0; i < count; ++i) destination[i] = __builtin_bswap16(destination[i]);
}

void ZelvStream::WriteByte(uint8_t v) { Write(1, &v); }

void ZelvStream::Write16(uint16_t v) {
  if (bigEndian) v = __builtin_bswap16(v);
  Write(2, &v);
}

void ZelvStream::Write32(uint32_t v) {
  if (bigEndian) v = __builtin_bswap32(v);
  Write(4, &v);
}

void ZelvStream::WriteZeros(uint32_t count) {
  static const uint8_t zeros[256] = {};
  while (count) {
    const uint32_t n = count < 256 ? count : 256;
    Write(n, zeros);
    count -= n;
  }
}

void ZelvPtrStream::Read(uint32_t count, void* destination) {
  uint32_t end = 0;
  if (!ZelvCheckedAdd(position, count, end) || end > size_) ThrowZelvException(kEndOfFile);
  if (count) std::memcpy(destination, static_cast<const uint8_t*>(data_) + position, count);
  position = end;
}

void ZelvPtrStream::Write(uint32_t count, const void* source) {
  if (!writable_) ThrowZelvException(kGeneral);
  uint32_t end = 0;
  if (!ZelvCheckedAdd(position, count, end) || end > size_) ThrowZelvException(kEndOfFile);
  if (count) std::memcpy(static_cast<uint8_t*>(data_) + position, source, count);
  position = end;
}
