// Layout conversion kernels and the table of direct layout pairs.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvPixelLayouts.h"

// Converts runs of pixels between layouts named by four-character codes, holding 8-bit, 15-bit
// (32768 is 1.0), 16-bit or float samples. Per-pixel rules are lambdas that Kernel turns into
// loops; SlotKernels files some of them under slots 104 to 143, and BuildPairs lists which slot or
// private kernel serves a source and destination code. ZelvConvertPixelsDirect searches that list,
// runs the dithered or plain form, and returns false for an unlisted pair. Dithered kernels step
// one 32-bit seed and write it back, so consecutive runs sharing a seed continue one noise
// sequence.
int32_t ZelvDitherNext(int32_t seed) {
  // Park-Miller minimal standard step by Schrage's decomposition, in 32-bit
  // wrap-around arithmetic.
  const uint32_t s = uint32_t(seed);
  // The wrapped 32-bit result, read as signed, is the true remainder or the remainder minus
  // 2147483647, which the next line corrects. A seed of 1 gives 16807; a seed of 0 stays 0.
  int32_t r = int32_t(16807u * s - (s / 127773u) * 2147483647u);
  if (r < 0) r += 2147483647;
  return r;
}

namespace {

constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// ---- sample rules ----------------------------------------------------------

inline uint32_t Cap(uint32_t v) { return v > 32768 ? 32768 : v; }
// Rounds to nearest: 64 gives 0, 65 gives 1, 16384 gives 128 and 32768 gives 255.
inline uint32_t R8(uint32_t v) { return (Cap(v) * 255 + 16384) >> 15; }
// Adds noise r (0 to 32767) before the shift, so the fraction becomes the chance of rounding up.
// The ends are kept free of noise: up to 64 is 0 and from 32704 on is 255. The two ranges beside
// them run at double slope to meet the middle range without a jump. For v = 100 the scaled value
// is 72 * 255 = 18360, so the result is 1 when r is at least 14408 and 0 otherwise.
inline uint32_t D8(uint32_t v, uint32_t r) {
  if (v <= 64) return 0;
  if (v <= 127) return ((2 * v - 128) * 255 + r) >> 15;
  if (v <= 32640) return (v * 255 + r) >> 15;
  if (v <= 32703) return ((2 * v - 32640) * 255 + r) >> 15;
  return 255;
}
// Multiplying by 257 spreads a byte over 16 bits, and the rounded halving makes 255 land exactly
// on 32768; 128 gives 16448.
inline uint32_t W15(uint32_t v) { return (v * 257 + 1) >> 1; }
// The negated test also sends NaN to 0, so the integer casts in F15 and F8 get a value in range.
inline float Clamp01(float x) { return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x); }
inline uint32_t F15(float x) { return uint32_t(Clamp01(x) * 32768.0f + 0.5f); }
inline uint32_t F8(float x) { return uint32_t(Clamp01(x) * 255.0f + 0.5f); }
inline float B2F(uint32_t v) { return float(v) / 255.0f; }
inline float S2F(uint32_t v) { return float(Cap(v)) * (1.0f / 32768.0f); }
// The largest sum, 32768 * 65535 + 16384, still fits 32 bits because of the cap. 16384 gives 32768
// and 32768 gives 65535.
inline uint32_t X16(uint32_t v) { return (Cap(v) * 65535 + 16384) >> 15; }
inline uint32_t X15(uint32_t v) { return uint32_t((uint64_t(v) * 32768 + 32767) / 65535); }
// Equals X16 of 32768 - v, with the complement folded into the constant: 0 gives 65535, and 32768
// or more gives 0.
inline uint32_t X16C(uint32_t v) { return (2147467264u - Cap(v) * 65535) >> 15; }
inline uint32_t X15C(uint32_t v) { return 32768 - X15(v); }

// Samples go through memcpy, so pixel buffers need no alignment; the index counts words, not
// bytes.
inline uint32_t Rd16(const uint8_t* p, unsigned i) {
  uint16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}
inline void Wr16(uint8_t* p, unsigned i, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p + 2 * i, &w, 2);
}
inline float RdF(const uint8_t* p, unsigned i) {
  float v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
inline void WrF(uint8_t* p, unsigned i, float v) { std::memcpy(p + 4 * i, &v, 4); }

// Advances the seed and returns its low 15 bits, the range D8 expects for r.
inline uint32_t NextDither(int32_t& seed) {
  seed = ZelvDitherNext(seed);
  return uint32_t(seed) & 0x7FFF;
}

// A kernel from a per-pixel rule. Each pixel is read whole before it is
// written, so equal-size conversions may run in place.
template <unsigned SrcSize, unsigned DstSize, auto Pixel>
void Kernel(const void* src, void* dst, uint32_t count, int32_t* seed) {
  // The seed is worked on locally and stored once at the end. A null seed starts from 0, which the
  // generator never leaves, so D8 then simply truncates.
  int32_t sd = seed ? *seed : 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < count; ++i, s += SrcSize, d += DstSize) {
    uint8_t in[SrcSize], out[DstSize];
    std::memcpy(in, s, SrcSize);
    // Loading the old destination pixel first lets a rule leave samples alone: whatever it does
    // not write, such as a filler word, is stored back unchanged. The destination must therefore
    // be readable as well as writable.
    std::memcpy(out, d, DstSize);
    Pixel(in, out, sd);
    std::memcpy(d, out, DstSize);
  }
  if (seed) *seed = sd;
}

// 15-bit to 8-bit of N channels: source words from `from`, destination bytes
// from `to`; a filler-first destination gets filler 0.
template <unsigned N, unsigned From, unsigned To, bool Dither>
constexpr auto kTo8 = [](const uint8_t* s, uint8_t* d, int32_t& sd) {
  // One noise value serves the whole pixel, so equal channels stay equal after dithering and the
  // seed advances once per pixel whatever N is.
  const uint32_t r = Dither ? NextDither(sd) : 0;
  if (To) d[0] = 0;
  for (unsigned c = 0; c < N; ++c) {
    const uint32_t v = Rd16(s, From + c);
    d[To + c] = uint8_t(Dither ? D8(v, r) : R8(v));
  }
};

template <bool Dither>
constexpr auto kGrayToPrgb = [](const uint8_t* s, uint8_t* d, int32_t& sd) {
  const uint32_t r = Dither ? NextDither(sd) : 0;
  const uint32_t v = Rd16(s, 0);
  d[0] = 0;
  d[1] = d[2] = d[3] = uint8_t(Dither ? D8(v, r) : R8(v));
};

template <bool Dither>
constexpr auto kLabTo8 = [](const uint8_t* s, uint8_t* d, int32_t& sd) {
  d[0] = 0;
  if (Dither) {
    // Three generator steps are spent per pixel, one for each sample. The value masked into r1,
    // and later r2, is the same state that the following assignment to sd stores. Changing the
    // number of steps would shift the noise of all later pixels.
    const uint32_t r0 = NextDither(sd), r1 = uint32_t(ZelvDitherNext(sd)) & 0x7F;
    sd = ZelvDitherNext(sd);
    const uint32_t r2 = uint32_t(ZelvDitherNext(sd)) & 0x7F;
    sd = ZelvDitherNext(sd);
    d[1] = uint8_t(D8(Rd16(s, 1), r0));
    // The second and third samples use 128 steps per byte code instead of the 0 to 32768 scale, so
    // 7 bits of noise cover one step. Inputs from 32641 up can reach 256 with noise, hence the
    // limit of 255.
    const uint32_t a = (Rd16(s, 2) + r1) >> 7, b = (Rd16(s, 3) + r2) >> 7;
    d[2] = uint8_t(a > 255 ? 255 : a);
    d[3] = uint8_t(b > 255 ? 255 : b);
  } else {
    d[1] = uint8_t(R8(Rd16(s, 1)));
    for (unsigned c = 2; c < 4; ++c) {
      const uint32_t v = Rd16(s, c);
      // From 32704 on, adding 64 and shifting would give 256 or more, which would wrap in a byte;
      // 32703 still gives 255.
      d[c] = uint8_t(v >= 32704 ? 255 : (v + 64) >> 7);
    }
  }
};

// 8-bit to 15-bit of N channels; `To` is the first destination word.
template <unsigned N, unsigned From, unsigned To, bool ZeroFiller>
constexpr auto kTo15 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  if (ZeroFiller) Wr16(d, 0, 0);
  for (unsigned c = 0; c < N; ++c) Wr16(d, To + c, W15(s[From + c]));
};

template <bool Dither>
constexpr auto kFloatTo8 = [](const uint8_t* s, uint8_t* d, int32_t& sd) {
  const uint32_t r = Dither ? NextDither(sd) : 0;
  d[0] = 0;
  for (unsigned c = 1; c < 4; ++c) {
    const float x = RdF(s, c);
    // The dithered form goes through 15 bits because D8's thresholds are in that scale; the plain
    // form rounds straight from float to byte.
    d[c] = uint8_t(Dither ? D8(F15(x), r) : F8(x));
  }
};

template <bool Dither>
constexpr auto kGrayFloatTo8 = [](const uint8_t* s, uint8_t* d, int32_t& sd) {
  const uint32_t r = Dither ? NextDither(sd) : 0;
  const float x = RdF(s, 0);
  d[0] = uint8_t(Dither ? D8(F15(x), r) : F8(x));
};

// Word 0 is not written, so the destination's filler survives through the copy Kernel loaded. The
// two float-producing rules below keep their filler float in the same way.
constexpr auto kFloatTo15 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) Wr16(d, c, F15(RdF(s, c)));
};
constexpr auto k8ToFloat = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) WrF(d, c, B2F(s[c]));
};
constexpr auto k15ToFloat = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) WrF(d, c, S2F(Rd16(s, c)));
};

// ---- the private kernels -----------------------------------------------------

constexpr auto kG8ToG15 = [](const uint8_t* s, uint8_t* d, int32_t&) { Wr16(d, 0, W15(s[0])); };
constexpr auto kG8ToGf = [](const uint8_t* s, uint8_t* d, int32_t&) { WrF(d, 0, B2F(s[0])); };
constexpr auto kG8ToPRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) Wr16(d, c, W15(s[0]));
};
constexpr auto kG8Toprgb = [](const uint8_t* s, uint8_t* d, int32_t&) {
  d[0] = 0;
  d[1] = d[2] = d[3] = s[0];
};
constexpr auto kGfToG15 = [](const uint8_t* s, uint8_t* d, int32_t&) { Wr16(d, 0, F15(RdF(s, 0))); };
constexpr auto kG15ToGf = [](const uint8_t* s, uint8_t* d, int32_t&) { WrF(d, 0, S2F(Rd16(s, 0))); };
constexpr auto kG15ToPRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) Wr16(d, c, Rd16(s, 0));
};
constexpr auto kplabToPLAB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  Wr16(d, 1, W15(s[1]));
  // A shift by 7 rather than W15 keeps the midpoint exact: byte 128 becomes 16384, where W15 would
  // give 16448. kLabTo8 undoes it, as (16384 + 64) >> 7 is 128.
  Wr16(d, 2, uint32_t(s[2]) << 7);
  Wr16(d, 3, uint32_t(s[3]) << 7);
};
constexpr auto kfXYZToPXYZ = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) {
    float x = RdF(s, c);
    // These samples use the full 16-bit range, not just up to 1.0. The limit is 65535 / 32768, so
    // the largest result is 65535 and cannot wrap in Wr16; NaN and negatives become 0.
    x = !(x > 0.0f) ? 0.0f : (x > 1.999969482421875f ? 1.999969482421875f : x);
    Wr16(d, c, uint32_t(x * 32768.0f + 0.5f));
  }
};
constexpr auto kPXYZTofXYZ = [](const uint8_t* s, uint8_t* d, int32_t&) {
  // No cap at 32768 here, since words above it are real values between 1.0 and 2.0; S2F would
  // flatten them to 1.0.
  for (unsigned c = 1; c < 4; ++c) WrF(d, c, float(Rd16(s, c)) * (1.0f / 32768.0f));
};
constexpr auto k3To4Bytes = [](const uint8_t* s, uint8_t* d, int32_t&) {
  d[0] = 0;
  d[1] = s[0], d[2] = s[1], d[3] = s[2];
};
constexpr auto k4To3Bytes = [](const uint8_t* s, uint8_t* d, int32_t&) { d[0] = s[1], d[1] = s[2], d[2] = s[3]; };
constexpr auto kpABCTo3CLR = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c, Rd16(s, c + 1));
};
constexpr auto k3CLRToPRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  Wr16(d, 0, 0);
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c + 1, Rd16(s, c));
};
constexpr auto kPRGBToXRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  // Truncates where X16 rounds: 16384 becomes 32767 here and 32768 there. kXRGBToPRGB truncates
  // too, so that value comes back as 16383.
  for (unsigned c = 1; c < 4; ++c) Wr16(d, c, (Rd16(s, c) * 65535u) >> 15);
};
constexpr auto kXRGBToPRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 1; c < 4; ++c) Wr16(d, c, Rd16(s, c) * 32768u / 65535u);
};
// The CS01 pixel is 8 bytes but holds one sample; its other three words keep their old contents.
// The three-sample CS layouts likewise leave their last word alone.
constexpr auto kG15ToCS01 = [](const uint8_t* s, uint8_t* d, int32_t&) { Wr16(d, 0, X16(Rd16(s, 0))); };
constexpr auto kCS01ToG15 = [](const uint8_t* s, uint8_t* d, int32_t&) { Wr16(d, 0, X15(Rd16(s, 0))); };
constexpr auto kPRGBToCS02 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c, X16(Rd16(s, c + 1)));
};
constexpr auto kCS02ToPRGB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c + 1, X15(Rd16(s, c)));
};
constexpr auto kCMYKToCS03 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  // Samples are complemented as well as rescaled, so 0 is stored as 65535 and 32768 as 0;
  // kCS03ToCMYK reverses both.
  for (unsigned c = 0; c < 4; ++c) Wr16(d, c, X16C(Rd16(s, c)));
};
constexpr auto kCS03ToCMYK = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 4; ++c) Wr16(d, c, X15C(Rd16(s, c)));
};
constexpr auto kABCDToCS08 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 4; ++c) Wr16(d, c, X16(Rd16(s, c)));
};
constexpr auto kCS08ToABCD = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 4; ++c) Wr16(d, c, X15(Rd16(s, c)));
};
constexpr auto kPLABToCS04 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  Wr16(d, 0, X16(Rd16(s, 1)));
  for (unsigned c = 2; c < 4; ++c) {
    const uint32_t v = Rd16(s, c);
    // A scale of 257 / 128 takes 16384 to 32896, which is 128 * 257. 32640 reaches 65535, and the
    // next input up would pass 16 bits, so it is pinned.
    Wr16(d, c - 1, v < 32641 ? (v * 257 + 64) >> 7 : 65535);
  }
};
constexpr auto kCS04ToPLAB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  Wr16(d, 1, X15(Rd16(s, 0)));
  // Adding 1 before the truncating division makes the round trip exact at the midpoint: 32897 *
  // 128 / 257 is 16384. The largest input, 65535, gives 32640.
  for (unsigned c = 1; c < 3; ++c) Wr16(d, c + 1, ((Rd16(s, c) + 1) * 128) / 257);
};
constexpr auto kPLABToCS05 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  // Full scale here is 65280, not 65535: 32768 * 255 / 128. The other two samples are doubled, so
  // 16384 becomes 32768, and inputs from 32768 up are pinned because doubling them would not fit a
  // word.
  Wr16(d, 0, (Cap(Rd16(s, 1)) * 255 + 64) >> 7);
  for (unsigned c = 2; c < 4; ++c) {
    const uint32_t v = Rd16(s, c);
    Wr16(d, c - 1, v >= 32768 ? 65535 : v * 2);
  }
};
constexpr auto kCS05ToPLAB = [](const uint8_t* s, uint8_t* d, int32_t&) {
  const uint32_t l = (Rd16(s, 0) * 128 + 127) / 255;
  // First samples above 65280 would exceed 1.0, for example 65535 gives 32896, so they are held at
  // 32768.
  Wr16(d, 1, l > 32768 ? 32768 : l);
  for (unsigned c = 1; c < 3; ++c) Wr16(d, c + 1, Rd16(s, c) >> 1);
};
constexpr auto kPXYZToCS06 = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c, Rd16(s, c + 1));
};
constexpr auto kCS06ToPXYZ = [](const uint8_t* s, uint8_t* d, int32_t&) {
  for (unsigned c = 0; c < 3; ++c) Wr16(d, c + 1, Rd16(s, c));
};
template <unsigned N>
constexpr auto kCopyBytes = [](const uint8_t* s, uint8_t* d, int32_t&) { std::memcpy(d, s, N); };

// The copy slots are given a size in bytes, so the pixel count is multiplied by the pixel size: 8
// here, 1 for gray and 4 for the four-byte layouts. The seed is not used.
void CopyAsABCD(const void* src, void* dst, uint32_t count, int32_t*) { ZelvCopySlot(1)(src, dst, count * 8); }
void ComplementGray(const void* src, void* dst, uint32_t count, int32_t*) { ZelvCopySlot(2)(src, dst, count); }
void ComplementCMYK(const void* src, void* dst, uint32_t count, int32_t*) { ZelvCopySlot(2)(src, dst, count * 4); }

// ---- slot kernels 104 to 143 ------------------------------------------------

template <unsigned N>
constexpr ZelvLayoutKernel kNTo8[2] = {&Kernel<2 * N, N, kTo8<N, 0, 0, true>>, &Kernel<2 * N, N, kTo8<N, 0, 0, false>>};

template <unsigned... I>
constexpr void FillWide(ZelvLayoutKernel* t, std::integer_sequence<unsigned, I...>) {
  ((t[114 + 2 * I] = kNTo8<I + 5>[0], t[115 + 2 * I] = kNTo8<I + 5>[1]), ...);
}

struct SlotKernels {
  // Indexed directly by slot number; entries below 104 stay null.
  ZelvLayoutKernel t[144] = {};
  SlotKernels() {
    t[104] = &Kernel<2, 1, kTo8<1, 0, 0, true>>;
    t[105] = &Kernel<2, 1, kTo8<1, 0, 0, false>>;
    t[106] = &Kernel<2, 4, kGrayToPrgb<true>>;
    t[107] = &Kernel<2, 4, kGrayToPrgb<false>>;
    t[108] = kNTo8<2>[0];
    t[109] = kNTo8<2>[1];
    t[110] = &Kernel<8, 4, kTo8<3, 1, 1, true>>;
    t[111] = &Kernel<8, 4, kTo8<3, 1, 1, false>>;
    t[112] = kNTo8<4>[0];
    t[113] = kNTo8<4>[1];
    FillWide(t, std::make_integer_sequence<unsigned, 11>());
    t[136] = &Kernel<8, 4, kLabTo8<true>>;
    t[137] = &Kernel<8, 4, kLabTo8<false>>;
    t[138] = &Kernel<4, 8, kTo15<3, 1, 1, false>>;
    t[139] = &Kernel<16, 4, kFloatTo8<true>>;
    t[140] = &Kernel<16, 4, kFloatTo8<false>>;
    t[141] = &Kernel<16, 8, kFloatTo15>;
    t[142] = &Kernel<4, 16, k8ToFloat>;
    t[143] = &Kernel<8, 16, k15ToFloat>;
  }
};

const SlotKernels& Slots() {
  // Built on first call, with initialisation that the language makes thread-safe, and only read
  // afterwards.
  static const SlotKernels slots;
  return slots;
}

// ---- the table of direct pairs ----------------------------------------------

struct Pair {
  // Either the two slot numbers are set and the pointers are null, or the slots are -1 and plain
  // holds a kernel. A null dithered pointer means dithering falls back to plain.
  uint32_t src, dst;
  int ditherSlot, plainSlot;         // table slots, or -1
  ZelvLayoutKernel dithered, plain;  // private kernels when no slot
};

uint32_t NClr(unsigned n, bool wide) {
  const char hex[] = "0123456789ABCDEF";
  // Replaces the leading character of the code by an uppercase hex digit, so 10 channels give
  // 'ACLR' or 'Aclr'. n must stay below 16 to index a digit.
  return (uint32_t(uint8_t(hex[n])) << 24) | ((wide ? F("0CLR") : F("0clr")) & 0xFFFFFF);
}

uint32_t ClientCode(unsigned n) {
  // Numbering continues in hex after the fixed code CS08: 5 channels give CS09, 12 give CS10 and
  // 15 give CS13.
  const unsigned v = n + 4;
  const char hex[] = "0123456789ABCDEF";
  return (uint32_t('C') << 24) | (uint32_t('S') << 16) | (uint32_t(hex[v >> 4]) << 8) | uint32_t(hex[v & 15]);
}

template <unsigned N>
void AddWide(std::vector<Pair>& p) {
  // Client pixels are 8 or 16 bytes, so up to 8 channels use the small size. Only N bytes are
  // copied; the padding behind them keeps its old contents.
  constexpr unsigned cs = N <= 8 ? 8 : 16;
  p.push_back({NClr(N, false), NClr(N, true), -1, -1, nullptr, &Kernel<N, 2 * N, kTo15<N, 0, 0, false>>});
  p.push_back({NClr(N, false), ClientCode(N), -1, -1, nullptr, &Kernel<N, cs, kCopyBytes<N>>});
  p.push_back({ClientCode(N), NClr(N, false), -1, -1, nullptr, &Kernel<cs, N, kCopyBytes<N>>});
  p.push_back({NClr(N, true), NClr(N, false), int(114 + 2 * (N - 5)), int(115 + 2 * (N - 5)), nullptr, nullptr});
}

template <unsigned... I>
void AddAllWide(std::vector<Pair>& p, std::integer_sequence<unsigned, I...>) {
  (AddWide<I + 5>(p), ...);
}

std::vector<Pair> BuildPairs() {
  std::vector<Pair> p;
  auto slot = [&](uint32_t s, uint32_t d, int ds, int ps) { p.push_back({s, d, ds, ps, nullptr, nullptr}); };
  auto priv = [&](uint32_t s, uint32_t d, ZelvLayoutKernel k) { p.push_back({s, d, -1, -1, nullptr, k}); };
  slot(F("G15K"), F("g8k0"), 104, 105);
  slot(F("G15K"), F("prgb"), 106, 107);
  slot(F("2CLR"), F("2clr"), 108, 109);
  slot(F("pABC"), F("pabc"), 110, 111);
  slot(F("PRGB"), F("prgb"), 110, 111);
  slot(F("ABCD"), F("abcd"), 112, 113);
  slot(F("ABCD"), F("4clr"), 112, 113);
  slot(F("CMYK"), F("cmyk"), 112, 113);
  AddAllWide(p, std::make_integer_sequence<unsigned, 11>());
  slot(F("PLAB"), F("plab"), 136, 137);
  // Widening has no dithered form, so the same slot is entered twice and the dither flag makes no
  // difference.
  slot(F("pabc"), F("pABC"), 138, 138);
  slot(F("prgb"), F("PRGB"), 138, 138);
  slot(F("fRGB"), F("prgb"), 139, 140);
  slot(F("fRGB"), F("pabc"), 139, 140);
  slot(F("fRGB"), F("PRGB"), 141, 141);
  slot(F("fRGB"), F("pABC"), 141, 141);
  slot(F("prgb"), F("fRGB"), 142, 142);
  slot(F("PRGB"), F("fRGB"), 143, 143);
  priv(F("g8k0"), F("G15K"), &Kernel<1, 2, kG8ToG15>);
  priv(F("g8k0"), F("gfk0"), &Kernel<1, 4, kG8ToGf>);
  priv(F("g8k0"), F("PRGB"), &Kernel<1, 8, kG8ToPRGB>);
  priv(F("g8k0"), F("prgb"), &Kernel<1, 4, kG8Toprgb>);
  // The one private entry with a dithered kernel, which is why it is pushed directly instead of
  // through priv.
  p.push_back({F("gfk0"), F("g8k0"), -1, -1, &Kernel<4, 1, kGrayFloatTo8<true>>, &Kernel<4, 1, kGrayFloatTo8<false>>});
  priv(F("gfk0"), F("G15K"), &Kernel<4, 2, kGfToG15>);
  priv(F("G15K"), F("gfk0"), &Kernel<2, 4, kG15ToGf>);
  priv(F("G15K"), F("PRGB"), &Kernel<2, 8, kG15ToPRGB>);
  priv(F("abcd"), F("ABCD"), &Kernel<4, 8, kTo15<4, 0, 0, false>>);
  priv(F("cmyk"), F("CMYK"), &Kernel<4, 8, kTo15<4, 0, 0, false>>);
  priv(F("plab"), F("PLAB"), &Kernel<4, 8, kplabToPLAB>);
  priv(F("fXYZ"), F("PXYZ"), &Kernel<16, 8, kfXYZToPXYZ>);
  priv(F("PXYZ"), F("fXYZ"), &Kernel<8, 16, kPXYZTofXYZ>);
  priv(F("rgb "), F("prgb"), &Kernel<3, 4, k3To4Bytes>);
  priv(F("abc "), F("pabc"), &Kernel<3, 4, k3To4Bytes>);
  priv(F("3clr"), F("pabc"), &Kernel<3, 4, k3To4Bytes>);
  priv(F("lab "), F("plab"), &Kernel<3, 4, k3To4Bytes>);
  priv(F("prgb"), F("rgb "), &Kernel<4, 3, k4To3Bytes>);
  priv(F("pabc"), F("abc "), &Kernel<4, 3, k4To3Bytes>);
  priv(F("pabc"), F("3clr"), &Kernel<4, 3, k4To3Bytes>);
  priv(F("plab"), F("lab "), &Kernel<4, 3, k4To3Bytes>);
  priv(F("pABC"), F("3CLR"), &Kernel<8, 6, kpABCTo3CLR>);
  priv(F("3CLR"), F("PRGB"), &Kernel<6, 8, k3CLRToPRGB>);
  priv(F("3CLR"), F("pABC"), &Kernel<6, 8, k3CLRToPRGB>);
  priv(F("ABCD"), F("4CLR"), &CopyAsABCD);
  priv(F("4CLR"), F("ABCD"), &CopyAsABCD);
  priv(F("4CLR"), F("CMYK"), &CopyAsABCD);
  priv(F("g8k0"), F("g8w0"), &ComplementGray);
  priv(F("g8w0"), F("g8k0"), &ComplementGray);
  priv(F("cmyk"), F("cmyw"), &ComplementCMYK);
  priv(F("cmyw"), F("cmyk"), &ComplementCMYK);
  priv(F("PRGB"), F("XRGB"), &Kernel<8, 8, kPRGBToXRGB>);
  priv(F("XRGB"), F("PRGB"), &Kernel<8, 8, kXRGBToPRGB>);
  priv(F("XRGB"), F("pABC"), &Kernel<8, 8, kXRGBToPRGB>);
  priv(F("G15K"), F("CS01"), &Kernel<2, 8, kG15ToCS01>);
  priv(F("CS01"), F("G15K"), &Kernel<8, 2, kCS01ToG15>);
  priv(F("PRGB"), F("CS02"), &Kernel<8, 8, kPRGBToCS02>);
  priv(F("pABC"), F("CS07"), &Kernel<8, 8, kPRGBToCS02>);
  priv(F("CS02"), F("PRGB"), &Kernel<8, 8, kCS02ToPRGB>);
  priv(F("CS07"), F("pABC"), &Kernel<8, 8, kCS02ToPRGB>);
  priv(F("CMYK"), F("CS03"), &Kernel<8, 8, kCMYKToCS03>);
  priv(F("CS03"), F("CMYK"), &Kernel<8, 8, kCS03ToCMYK>);
  priv(F("ABCD"), F("CS08"), &Kernel<8, 8, kABCDToCS08>);
  priv(F("CS08"), F("ABCD"), &Kernel<8, 8, kCS08ToABCD>);
  priv(F("PLAB"), F("CS04"), &Kernel<8, 8, kPLABToCS04>);
  priv(F("CS04"), F("PLAB"), &Kernel<8, 8, kCS04ToPLAB>);
  priv(F("PLAB"), F("CS05"), &Kernel<8, 8, kPLABToCS05>);
  priv(F("CS05"), F("PLAB"), &Kernel<8, 8, kCS05ToPLAB>);
  priv(F("PXYZ"), F("CS06"), &Kernel<8, 8, kPXYZToCS06>);
  priv(F("CS06"), F("PXYZ"), &Kernel<8, 8, kCS06ToPXYZ>);
  return p;
}

const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = BuildPairs();
  return pairs;
}

}  // namespace

ZelvLayoutKernel ZelvLayoutKernelFor(unsigned slot) { return slot >= 104 && slot <= 143 ? Slots().t[slot] : nullptr; }

bool ZelvConvertPixelsDirect(uint32_t srcLayout, ZelvKernelContext* context, uint32_t count, const void* src, void* dst,
                             uint32_t dstLayout, int dither) {
  for (const Pair& p : Pairs()) {
    // Both codes must match exactly, and the first match wins. No chain of two conversions is
    // tried, so a missing pair returns false with the destination untouched.
    if (p.src != srcLayout || p.dst != dstLayout) continue;
    int32_t scratchSeed = 0;
    // The context's seed is updated in place and carries over to the next call. Without a context
    // the seed starts at 0 each time, so dithered kernels get zero noise.
    int32_t* seed = context ? &context->ditherSeed : &scratchSeed;
    if (p.plainSlot >= 0) {
      // Slot pairs take their kernel from ZelvLayoutSlot rather than from Slots directly; an SSE2
      // form may differ from the kernel here in ties and filler, as noted beside it.
      ZelvLayoutSlot(unsigned(dither ? p.ditherSlot : p.plainSlot))(src, dst, count, seed);
    } else {
      ZelvLayoutKernel k = (dither && p.dithered) ? p.dithered : p.plain;
      k(src, dst, count, seed);
    }
    return true;
  }
  return false;
}
