#include "dng/foundation/dng_md5.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"

bool dng_digest16::IsNull() const {
  for (uint8 b : data) {
    if (b) return false;
  }
  return true;
}

bool dng_digest16::operator==(const dng_digest16& other) const { return std::memcmp(data, other.data, 16) == 0; }

uint32 dng_digest16::FoldTo32() const {
  uint32 folded = 0;
  for (int word = 0; word < 4; ++word) {
    const uint8* p = data + 4 * word;
    folded ^= (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
  }
  return folded;
}

void dng_digest16::ToHexText(char text[33]) const {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  text[32] = 0;
}

bool dng_digest16::FromHexText(const char* text) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < 16; ++i) {
    // A NUL is no digit, so a short text stops here before reading past it.
    const int high = value(text[2 * i]);
    if (high < 0) return false;
    const int low = value(text[2 * i + 1]);
    if (low < 0) return false;
    data[i] = static_cast<uint8>(high << 4 | low);
  }
  return true;
}

dng_md5_printer::dng_md5_printer() : fState{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

namespace {

constexpr uint32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32 Rotate(uint32 x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void dng_md5_printer::Transform(const uint8 block[64]) {
  uint32 x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = uint32(block[4 * i]) | uint32(block[4 * i + 1]) << 8 | uint32(block[4 * i + 2]) << 16 |
           uint32(block[4 * i + 3]) << 24;
  }
  uint32 a = fState[0], b = fState[1], c = fState[2], d = fState[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32 f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
    }
    const uint32 next = b + Rotate(a + f + kSine[i] + x[k], kShift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  fState[0] += a;
  fState[1] += b;
  fState[2] += c;
  fState[3] += d;
}

void dng_md5_printer::Process(const void* data, uint64 count) {
  const auto* in = static_cast<const uint8*>(data);
  uint32 used = (fCount[0] >> 3) & 63;
  const uint64 bits = (uint64(fCount[1]) << 32 | fCount[0]) + (count << 3);
  fCount[0] = static_cast<uint32>(bits);
  fCount[1] = static_cast<uint32>(bits >> 32);
  if (used) {
    const uint64 take = std::min<uint64>(64 - used, count);
    std::memcpy(fBuffer + used, in, take);
    in += take;
    count -= take;
    used += static_cast<uint32>(take);
    if (used < 64) return;
    Transform(fBuffer);
  }
  for (; count >= 64; in += 64, count -= 64) Transform(in);
  if (count) std::memcpy(fBuffer, in, count);
}

const dng_digest16& dng_md5_printer::Result() {
  if (!fFinished) {
    uint8 length[8];
    for (int i = 0; i < 4; ++i) {
      length[i] = static_cast<uint8>(fCount[0] >> (8 * i));
      length[4 + i] = static_cast<uint8>(fCount[1] >> (8 * i));
    }
    static const uint8 kPadding[64] = {0x80};
    const uint32 used = (fCount[0] >> 3) & 63;
    Process(kPadding, used < 56 ? 56 - used : 120 - used);
    Process(length, 8);
    for (int i = 0; i < 16; ++i) fDigest.data[i] = static_cast<uint8>(fState[i / 4] >> (8 * (i % 4)));
    fFinished = true;
  }
  return fDigest;
}

void dng_md5_printer_stream::PhysicalSetLength(uint64 length) {
  if (length != fTotal) dng_throw_program_error("an MD5 stream is only written at its end");
}

void dng_md5_printer_stream::PhysicalWrite(const void* data, uint32 count, uint64 offset) {
  if (offset != fTotal) dng_throw_program_error("an MD5 stream is only written at its end");
  Process(data, count);
  fTotal += count;
}
