// Unpack of source pixels into float chunks and pack of float chunks into
// the engine's 15-bit, 16-bit and float layouts.
#include <cstring>
#include <utility>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

constexpr float kInv65535 = 1.5259021893143654e-05f;
// Scales the second and third words of slot 74: word 32896 reads as 0.5, and 65535 reaches only
// about 0.996.
constexpr float kInv65792 = 1.5199416338873561e-05f;
// 32768 / 65535, the reciprocal of kXYZOut (65535 / 32768), so unpacking with one and packing with
// the other restores a value up to rounding.
constexpr float kXYZIn = 0.5000076293945312f;
constexpr float kXYZOut = 1.999969482421875f;

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline float LoadF(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
inline void StoreF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// A NaN fails every comparison, so the negated test sends it to 0.0; Q15, Q16 and QLab rely on
// this because casting a NaN to an integer is undefined.
inline float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}
inline float From15(uint16_t v) { return float(v > 32768 ? 32768 : v) * (1.0f / 32768.0f); }
// 1.0 becomes 32768, not 32767, so a result needs all sixteen bits. Adding 0.5 before the
// truncating cast rounds to nearest.
inline uint32_t Q15(float v) { return uint32_t(Clamp01(v) * 32768.0f + 0.5f); }
inline uint32_t Q16(float v) { return uint32_t(Clamp01(v) * 65535.0f + 0.5f); }
// 1.0 scales to 65792, which Store16 would cut to 256, hence the cap; inputs above about 0.996 all
// give 65535.
inline uint32_t QLab(float v) {
  const uint32_t q = uint32_t(Clamp01(v) * 65792.0f + 0.5f);
  return q > 65535 ? 65535 : q;
}

// Clears what the kernel leaves unwritten: always for the wide kernels,
// only for strides other than 4 for the others.
inline void Prepare(float* dst, uint32_t count, uint32_t stride, bool always) {
  if (always || stride != 4) ZelvFillSlot(0)(dst, count * stride * 4, 0);
}

// Each slot is a separate instantiation whose layout is settled at compile time, so the loops make
// no per-pixel layout test. Kernels that zero dst[3] write four floats whatever the stride, so
// even the last pixel needs room for four.
template <unsigned Slot>
void Unpack(const void* srcv, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord* rec) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  if constexpr (Slot >= 33 && Slot <= 47) {
    // Slots 37 to 47 carry 5 to 15 channels, so slot 40 has 8. Slot 35 steps four bytes for three
    // channels because a filler byte leads each pixel; its reads start at s[1].
    constexpr unsigned n = Slot == 33 ? 1 : Slot == 34 ? 2 : Slot == 35 ? 3 : Slot == 36 ? 4 : Slot - 32;
    constexpr unsigned bytes = Slot == 35 ? 4 : n;
    Prepare(dst, count, stride, Slot >= 37);
    for (uint32_t i = 0; i < count; ++i, s += bytes, dst += stride) {
      if constexpr (Slot == 35) {
        for (unsigned c = 0; c < 3; ++c) dst[c] = rec->tables[c][s[c + 1]];
        dst[3] = 0.0f;
      } else {
        for (unsigned c = 0; c < n; ++c) dst[c] = rec->tables[c][s[c]];
        if constexpr (Slot == 33) dst[1] = dst[2] = dst[3] = 0.0f;
      }
    }
  } else if constexpr ((Slot >= 48 && Slot <= 51) || (Slot >= 53 && Slot <= 63)) {
    // Slots 53 to 63 carry 5 to 15 words per pixel. Slot 50 skips a leading filler word, so its
    // samples start at word 1.
    constexpr unsigned n = Slot == 48 ? 1 : Slot == 49 ? 2 : Slot == 50 ? 3 : Slot == 51 ? 4 : Slot - 48;
    constexpr unsigned words = Slot == 50 ? 4 : n;
    constexpr unsigned first = Slot == 50 ? 1 : 0;
    Prepare(dst, count, stride, Slot >= 53);
    for (uint32_t i = 0; i < count; ++i, s += 2 * words, dst += stride) {
      for (unsigned c = 0; c < n; ++c) dst[c] = From15(Load16(s + 2 * (first + c)));
      if constexpr (Slot == 48) dst[1] = dst[2] = dst[3] = 0.0f;
      if constexpr (Slot == 50) dst[3] = 0.0f;
    }
  } else if constexpr (Slot == 52) {
    Prepare(dst, count, stride, false);
    for (uint32_t i = 0; i < count; ++i, s += 8, dst += stride)
      for (unsigned c = 0; c < 4; ++c) {
        const uint16_t v = Load16(s + 2 * c);
        // Inverted samples: word 0 reads as 1.0 and 32768 as 0.0. Capping before the subtraction
        // makes a word such as 40000 read as 0.0 instead of a negative value.
        dst[c] = float(32768 - (v > 32768 ? 32768 : v)) * (1.0f / 32768.0f);
      }
  } else if constexpr (Slot == 64) {
    Prepare(dst, count, stride, false);
    for (uint32_t i = 0; i < count; ++i, s += 8, dst += stride) {
      for (unsigned c = 0; c < 3; ++c) dst[c] = float(Load16(s + 2 + 2 * c)) * kInv65535;
      dst[3] = 0.0f;
    }
  } else if constexpr (Slot >= 65 && Slot <= 70) {
    // 65-67 clamp, 68-70 copy; 65/68 one float, 66/69 filler and three, 67/70 XYZ.
    constexpr bool clamp = Slot <= 67;
    constexpr unsigned form = (Slot - 65) % 3;
    Prepare(dst, count, stride, false);
    const unsigned size = form == 0 ? 4 : 16;
    for (uint32_t i = 0; i < count; ++i, s += size, dst += stride) {
      if constexpr (form == 0) {
        const float v = LoadF(s);
        dst[0] = clamp ? Clamp01(v) : v;
        dst[1] = dst[2] = dst[3] = 0.0f;
      } else {
        for (unsigned c = 0; c < 3; ++c) {
          float v = LoadF(s + 4 + 4 * c);
          if constexpr (form == 2) {
            // The limit is kXYZOut, not 1.0, because the scaling comes afterwards and maps that
            // limit to 1.0.
            if (clamp) v = !(v > 0.0f) ? 0.0f : (v > kXYZOut ? kXYZOut : v);
            v = v * kXYZIn;
          } else if (clamp) {
            v = Clamp01(v);
          }
          dst[c] = v;
        }
        dst[3] = 0.0f;
      }
    }
  } else if constexpr (Slot >= 71 && Slot <= 74) {
    Prepare(dst, count, stride, false);
    // All four slots step eight bytes per pixel, even slot 71, which reads only the first word.
    for (uint32_t i = 0; i < count; ++i, s += 8, dst += stride) {
      if constexpr (Slot == 71) {
        dst[0] = float(Load16(s)) * kInv65535;
        dst[1] = dst[2] = dst[3] = 0.0f;
      } else if constexpr (Slot == 73) {
        for (unsigned c = 0; c < 4; ++c) dst[c] = float(Load16(s + 2 * c)) * kInv65535;
      } else {
        dst[0] = float(Load16(s)) * kInv65535;
        const float ab = Slot == 74 ? kInv65792 : kInv65535;
        dst[1] = float(Load16(s + 2)) * ab;
        dst[2] = float(Load16(s + 4)) * ab;
        dst[3] = 0.0f;
      }
    }
  }
}

template <unsigned Slot>
void Pack(void* dstv, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord*) {
  uint8_t* d = static_cast<uint8_t*>(dstv);
  if constexpr (Slot == 76 || Slot == 77 || Slot == 79 || (Slot >= 81 && Slot <= 91)) {
    constexpr unsigned n = Slot == 76 ? 1 : Slot == 77 ? 2 : Slot == 79 ? 4 : Slot - 76;
    for (uint32_t i = 0; i < count; ++i, d += 2 * n, src += stride)
      for (unsigned c = 0; c < n; ++c) Store16(d + 2 * c, Q15(src[c]));
  } else if constexpr (Slot == 78 || Slot == 92) {
    for (uint32_t i = 0; i < count; ++i, d += 8, src += stride) {
      Store16(d, 0);
      for (unsigned c = 0; c < 3; ++c) Store16(d + 2 + 2 * c, Slot == 78 ? Q15(src[c]) : Q16(src[c]));
    }
  } else if constexpr (Slot == 80) {
    // Q15 never exceeds 32768, so the subtraction cannot wrap: 0.25 quantises to 8192 and is
    // stored as 24576.
    for (uint32_t i = 0; i < count; ++i, d += 8, src += stride)
      for (unsigned c = 0; c < 4; ++c) Store16(d + 2 * c, 32768 - Q15(src[c]));
  } else if constexpr (Slot == 93) {
    for (uint32_t i = 0; i < count; ++i, d += 4, src += stride) StoreF(d, src[0]);
  } else if constexpr (Slot == 94 || Slot == 95) {
    for (uint32_t i = 0; i < count; ++i, d += 16, src += stride) {
      StoreF(d, 0.0f);
      for (unsigned c = 0; c < 3; ++c) StoreF(d + 4 + 4 * c, Slot == 95 ? src[c] * kXYZOut : src[c]);
    }
  } else if constexpr (Slot >= 96 && Slot <= 99) {
    for (uint32_t i = 0; i < count; ++i, d += 8, src += stride) {
      // Each pixel fills four words; those a slot does not set stay 0, so slot 96 writes one
      // sample and three zeros.
      uint32_t w[4] = {Q16(src[0]), 0, 0, 0};
      if constexpr (Slot == 97 || Slot == 98) {
        w[1] = Q16(src[1]);
        w[2] = Q16(src[2]);
        if constexpr (Slot == 98) w[3] = Q16(src[3]);
      } else if constexpr (Slot == 99) {
        w[1] = QLab(src[1]);
        w[2] = QLab(src[2]);
      }
      for (unsigned c = 0; c < 4; ++c) Store16(d + 2 * c, w[c]);
    }
  }
}

// The fold compares slot with every S + 33 and keeps the address of the matching instantiation.
// With the 42 values passed below it covers slots 33 to 74; a slot outside them yields null.
template <unsigned... S>
constexpr ZelvUnpackKernel UnpackAt(unsigned slot, std::integer_sequence<unsigned, S...>) {
  ZelvUnpackKernel k = nullptr;
  ((slot == S + 33 ? (k = &Unpack<S + 33>, 0) : 0), ...);
  return k;
}

template <unsigned... S>
constexpr ZelvPackKernel PackAt(unsigned slot, std::integer_sequence<unsigned, S...>) {
  ZelvPackKernel k = nullptr;
  ((slot == S + 76 ? (k = &Pack<S + 76>, 0) : 0), ...);
  return k;
}

}  // namespace

ZelvUnpackKernel ZelvUnpackKernelFor(unsigned slot) {
  return UnpackAt(slot, std::make_integer_sequence<unsigned, 42>());
}

ZelvPackKernel ZelvPackKernelFor(unsigned slot) { return PackAt(slot, std::make_integer_sequence<unsigned, 24>()); }

// Translates a step code into a kernel slot. Slot 52, the inverted layout, belongs to code 53, so
// the codes from 42 to 52 shift by 11 to step over it: 41 gives slot 51 and 42 gives slot 53. A
// code outside 23 to 64 returns with dst untouched.
void ZelvUnpackForSteps(const void* src, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord* r) {
  const uint32_t c = r->code;
  unsigned slot;
  if (c >= 23 && c <= 37) {
    slot = c + 10;
  } else if (c >= 38 && c <= 41) {
    slot = c + 10;
  } else if (c >= 42 && c <= 52) {
    slot = c + 11;
  } else if (c == 53) {
    slot = 52;
  } else if (c >= 54 && c <= 64) {
    slot = c + 10;
  } else {
    return;
  }
  ZelvUnpackSlot(slot)(src, dst, count, stride, r);
}

// Works like ZelvUnpackForSteps for codes 65 to 88. Slot 80 is reached only from code 80, so code
// 68 gives slot 79 and code 69 gives slot 81. Other codes write nothing.
void ZelvPackFromSteps(void* dst, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord* r) {
  const uint32_t c = r->code;
  unsigned slot;
  if (c >= 65 && c <= 68) {
    slot = c + 11;
  } else if (c >= 69 && c <= 79) {
    slot = c + 12;
  } else if (c == 80) {
    slot = 80;
  } else if (c >= 81 && c <= 88) {
    slot = c + 11;
  } else {
    return;
  }
  ZelvPackSlot(slot)(dst, src, count, stride, r);
}
