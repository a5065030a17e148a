/*
 * Computes MD5 digests piece by piece and writes bytes as hexadecimal text. A context passes
 * through MD5Init, any number of MD5Update calls and one MD5Final; in between it holds the running
 * state, the bit count and the input that does not yet fill a 64-byte block. Transform folds each
 * full block into the state, and MD5Final feeds its padding through MD5Update too. XMP_MD5Hex runs
 * the whole sequence over one buffer.
 */
#include "xmp/MD5.h"

#include <cstring>

namespace {

constexpr XMP_Uns32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie in 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
inline XMP_Uns32 RotateLeft(XMP_Uns32 x, int n) { return (x << n) | (x >> (32 - n)); }

// One of the 64 steps, with its function, word and shift fixed at compile
// time so that the whole transform unrolls into straight-line code (about
// twice the speed of a loop that picks them at run time). The four state
// words rotate by the caller's argument order, not by copies.
template <int i>
inline void Step(XMP_Uns32& a, XMP_Uns32 b, XMP_Uns32 c, XMP_Uns32 d, const XMP_Uns32* x) {
  XMP_Uns32 f;
  int g;
  // (b & c) | (~b & d) and (b & d) | (c & ~d), each in one operation fewer.
  if constexpr (i < 16) {
    f = d ^ (b & (c ^ d));
    g = i;
  } else if constexpr (i < 32) {
    f = c ^ (d & (b ^ c));
    // Step 16 reads word 1 (81 % 16) and step 17 word 6; the odd multiplier makes a round of 16
    // steps use each word once.
    g = (5 * i + 1) % 16;
  } else if constexpr (i < 48) {
    f = b ^ c ^ d;
    g = (3 * i + 5) % 16;
  } else {
    f = c ^ (b | ~d);
    g = (7 * i) % 16;
  }
  a = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
}

// After four steps each state word has been updated once and the roles are back where they began,
// so calls chain with the same argument order.
template <int i>
inline void FourSteps(XMP_Uns32& a, XMP_Uns32& b, XMP_Uns32& c, XMP_Uns32& d, const XMP_Uns32* x) {
  Step<i>(a, b, c, d, x);
  Step<i + 1>(d, a, b, c, x);
  Step<i + 2>(c, d, a, b, x);
  Step<i + 3>(b, c, d, a, x);
}

void Transform(XMP_Uns32 state[4], const XMP_Uns8 block[64]) {
  XMP_Uns32 x[16];
  for (int i = 0; i < 16; ++i) {
    // Bytes 01 02 03 04 give 0x04030201 on any host and at any alignment, so a block may lie
    // directly in the caller's input.
    x[i] = XMP_Uns32(block[4 * i]) | (XMP_Uns32(block[4 * i + 1]) << 8) |
           (XMP_Uns32(block[4 * i + 2]) << 16) | (XMP_Uns32(block[4 * i + 3]) << 24);
  }
  XMP_Uns32 a = state[0], b = state[1], c = state[2], d = state[3];
  FourSteps<0>(a, b, c, d, x);
  FourSteps<4>(a, b, c, d, x);
  FourSteps<8>(a, b, c, d, x);
  FourSteps<12>(a, b, c, d, x);
  FourSteps<16>(a, b, c, d, x);
  FourSteps<20>(a, b, c, d, x);
  FourSteps<24>(a, b, c, d, x);
  FourSteps<28>(a, b, c, d, x);
  FourSteps<32>(a, b, c, d, x);
  FourSteps<36>(a, b, c, d, x);
  FourSteps<40>(a, b, c, d, x);
  FourSteps<44>(a, b, c, d, x);
  FourSteps<48>(a, b, c, d, x);
  FourSteps<52>(a, b, c, d, x);
  FourSteps<56>(a, b, c, d, x);
  FourSteps<60>(a, b, c, d, x);
  // Added to the old state, not stored over it: this chains each block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void PutLittle32(XMP_Uns8* out, XMP_Uns32 v) {
  for (int i = 0; i < 4; ++i) out[i] = XMP_Uns8(v >> (8 * i));
}

}  // namespace

void MD5Init(MD5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Update(MD5Context* context, const void* input, XMP_Uns32 length) {
  const auto* bytes = static_cast<const XMP_Uns8*>(input);
  // Bytes already buffered, read before the count changes: after 70 bytes, 560 >> 3 is 70 and the
  // mask leaves 6.
  XMP_Uns32 used = (context->count[0] >> 3) & 0x3F;
  const XMP_Uns32 lowBits = context->count[0] + (length << 3);
  if (lowBits < context->count[0]) ++context->count[1];
  context->count[0] = lowBits;
  // The top three bits of length, which the shift by 3 above dropped.
  context->count[1] += length >> 29;

  XMP_Uns32 i = 0;
  const XMP_Uns32 room = 64 - used;
  // With 10 bytes held and 130 arriving, 54 complete the buffer, 64 are transformed in place and
  // 12 are kept.
  if (length >= room) {
    std::memcpy(context->buffer + used, bytes, room);
    Transform(context->state, context->buffer);
    for (i = room; i + 63 < length; i += 64) Transform(context->state, bytes + i);
    used = 0;
  }
  if (length > i) std::memcpy(context->buffer + used, bytes + i, length - i);
}

void MD5Final(XMP_Uns8 digest[16], MD5Context* context) {
  XMP_Uns8 bits[8];
  // The length is saved first because MD5Update counts the padding as well.
  PutLittle32(bits, context->count[0]);
  PutLittle32(bits + 4, context->count[1]);
  const XMP_Uns32 used = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving room for the 8-byte length: 55 used needs 1 byte, 56 needs
  // 64 and so a further block.
  const XMP_Uns32 padLength = (used < 56) ? (56 - used) : (120 - used);
  static const XMP_Uns8 kPadding[64] = {0x80};
  MD5Update(context, kPadding, padLength);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i) PutLittle32(digest + 4 * i, context->state[i]);
  // The context needs MD5Init before it can be used again.
  std::memset(static_cast<void*>(context), 0, sizeof *context);
}

std::string XMP_UpperHex(const XMP_Uns8* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::string XMP_MD5Hex(const void* bytes, std::size_t count) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, bytes, XMP_Uns32(count));
  XMP_Uns8 digest[16];
  MD5Final(digest, &context);
  return XMP_UpperHex(digest, sizeof digest);
}
