// Planar gather and scatter: client planes, each with its own base, steps,
// sample form and invert flag, to and from interleaved runs of one layout.
// Every kernel checks the whole descriptor before it touches memory.
#include <algorithm>
#include <cstring>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvPixelLayouts.h"

namespace {

// Moves samples between separately addressed planes and one tightly packed run of pixels, in
// either direction. The layout selects a family and a plane count; Accepts then tests the
// descriptor's flags, sample size and inversion against that family, and RunFormOf gives the
// channel positions. Planar walks rows and columns and applies the family's rule to each sample,
// or splits and builds whole words when the pixels are packed in one plane. The gather and scatter
// rules are pairs, so a change to one usually needs the matching change in the other.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// Bits of the descriptor's flags. Their meaning depends on the family, and Accepts decides which
// may occur together. ZelvDescriptorLayout tests 0x080 as a bare number, so kPacked1010 must keep
// that value.
enum : uint32_t {
  kFullRange = 0x001,
  kSignedAB = 0x002,
  kLab65280 = 0x004,
  kSwapped = 0x008,
  kReversed = 0x010,
  kPacked555 = 0x020,
  kPacked565 = 0x040,
  kPacked1010 = 0x080,
  kLab257 = 0x100,
};

// Layouts in one family share both the run form and the sample rule. k8Filler and k8Lab have the
// same run form but are kept apart because their flags and inversion rules differ.
enum class Family {
  k8Filler,
  k8Lab,
  k8Four,
  k8Gray,
  k8N,
  k16Filler,
  k16Four,
  k16Gray,
  k16N,
  k16Lab,
  kXYZ,
  kFloatRGB,
  kFloatXYZ,
  kFloatGray
};

// The plane count covers colour channels and leaves out the filler.
struct Route {
  Family family;
  unsigned planes;
};

bool RouteOf(uint32_t layout, Route& r) {
  switch (layout) {
    case F("prgb"):
    case F("pabc"): r = {Family::k8Filler, 3}; return true;
    case F("plab"): r = {Family::k8Lab, 3}; return true;
    case F("abcd"):
    case F("cmyk"): r = {Family::k8Four, 4}; return true;
    case F("g8k0"): r = {Family::k8Gray, 1}; return true;
    case F("PRGB"):
    case F("pABC"): r = {Family::k16Filler, 3}; return true;
    case F("ABCD"):
    case F("CMYK"): r = {Family::k16Four, 4}; return true;
    case F("G15K"): r = {Family::k16Gray, 1}; return true;
    case F("PLAB"): r = {Family::k16Lab, 3}; return true;
    case F("PXYZ"): r = {Family::kXYZ, 3}; return true;
    case F("fRGB"): r = {Family::kFloatRGB, 3}; return true;
    case F("fXYZ"): r = {Family::kFloatXYZ, 3}; return true;
    case F("gfk0"): r = {Family::kFloatGray, 1}; return true;
    default: break;
  }
  const unsigned n = ZelvLayoutChannelDigit(layout);
  // Counts 3 and 4 are not taken here, because those layouts have codes of their own in the
  // switch. Codes that match nothing leave r unset and return false.
  if (n == 2 || (n >= 5 && n <= 15)) {
    r = {(layout & 0x20) ? Family::k8N : Family::k16N, n};
    return true;
  }
  return false;
}

// Where channel k of pixel i sits in the run: byte offset and pixel size.
struct RunForm {
  unsigned pixel, first, sample;
};

RunForm RunFormOf(Family f, unsigned n) {
  switch (f) {
    case Family::k8Filler:
    case Family::k8Lab: return {4, 1, 1};
    case Family::k8Four: return {4, 0, 1};
    case Family::k8Gray: return {1, 0, 1};
    case Family::k8N: return {n, 0, 1};
    case Family::k16Filler:
    case Family::k16Lab:
    // Two filler bytes come first, so channel 2 starts at byte 2 + 2 * 2 = 6 of an 8-byte pixel.
    case Family::kXYZ: return {8, 2, 2};
    case Family::k16Four: return {8, 0, 2};
    case Family::k16Gray: return {2, 0, 2};
    case Family::k16N: return {2 * n, 0, 2};
    case Family::kFloatRGB:
    // Four channels' worth of space with the first float as filler; the colours start at byte 4.
    case Family::kFloatXYZ: return {16, 4, 4};
    case Family::kFloatGray: return {4, 0, 4};
  }
  return {0, 0, 0};
}

inline uint16_t Swap(uint32_t v) { return uint16_t(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }
// 32768 is full scale for the 15-bit forms. Inversion depends on this cap, since 32768 - v would
// wrap for a larger v.
inline uint32_t Cap(uint32_t v) { return v > 32768 ? 32768 : v; }

// The plane sample of (row, column), steps rounded down to the sample size.
inline uint8_t* At(const ZelvPlane& p, unsigned bytes, uint32_t r, uint32_t c) {
  // The mask works because the sample size is 1, 2 or 4: with 2-byte samples a step of 7 becomes
  // 6. The base address itself isn't rounded.
  const ptrdiff_t mask = ~ptrdiff_t(bytes - 1);
  return static_cast<uint8_t*>(p.base) + ptrdiff_t(r) * (p.rowStep & mask) + ptrdiff_t(c) * (p.columnStep & mask);
}

// Copies bytes instead of dereferencing, because a plane's base may have any alignment. Sizes
// other than 1 and 2 are read as 4 bytes, so the size must have passed Accepts.
inline uint32_t Rd(const uint8_t* p, unsigned bytes) {
  if (bytes == 1) return *p;
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Wr(uint8_t* p, unsigned bytes, uint32_t v) {
  if (bytes == 1) {
    *p = uint8_t(v);
  } else if (bytes == 2) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

bool AnyInvert(const ZelvBufferDescriptor& d, unsigned planes) {
  for (unsigned k = 0; k < planes; ++k)
    if (d.planes[k].invert) return true;
  return false;
}

// Checks a descriptor against its family's rules; `packed` tells whether it
// describes one plane of packed pixels.
bool Accepts(const ZelvBufferDescriptor& d, Family f, unsigned planes, bool& packed) {
  const uint32_t fl = d.flags;
  const unsigned b = d.bytesPerSample;
  packed = false;
  // True when no flag outside the allowed set is present; an unknown bit therefore rejects the
  // descriptor.
  auto only = [&](uint32_t allowed) { return (fl & ~allowed) == 0; };
  switch (f) {
    case Family::k8Filler:
    case Family::k8Four:
    case Family::k8Gray:
    case Family::k8N: return b == 1 && fl == 0;
    case Family::k8Lab: return b == 1 && only(kSignedAB) && !AnyInvert(d, planes);
    case Family::k16Filler:
      if (b != 2 || !only(kFullRange | kSwapped | kReversed | kPacked555 | kPacked565)) return false;
      packed = (fl & (kPacked555 | kPacked565)) != 0;
      // Reversal describes the order of fields inside a word, so it has no meaning for separate
      // planes.
      if (!packed) return (fl & kReversed) == 0;
      if ((fl & kPacked555) && (fl & kPacked565)) return false;
      // Packed fields have their own scaling, which excludes kFullRange. Inversion is checked on
      // plane 0 alone, as the others aren't used.
      return (fl & kFullRange) == 0 && !AnyInvert(d, 1);
    case Family::k16Four:
    case Family::k16Gray:
    case Family::k16N: return b == 2 && only(kFullRange | kSwapped);
    case Family::k16Lab:
      if (!only(kFullRange | kSignedAB | kLab65280 | kSwapped | kReversed | kPacked1010 | kLab257)) return false;
      if (AnyInvert(d, planes)) return false;
      // The Lab encodings exclude one another, since GatherLab and ScatterLab pick the first that
      // matches.
      if ((fl & kLab65280) && (fl & (kFullRange | kSignedAB))) return false;
      if ((fl & kLab257) && (fl & (kFullRange | kSignedAB | kLab65280))) return false;
      if ((fl & kReversed) && !(fl & kPacked1010)) return false;
      packed = (fl & kPacked1010) != 0;
      // Packed Lab lives in a 4-byte word and can't be byte-swapped; Swap handles 16 bits.
      if (packed) return b == 4 && !(fl & (kFullRange | kSignedAB | kLab65280 | kLab257 | kSwapped));
      return b == 2;
    case Family::kXYZ:
      if (!only(kSwapped | kReversed | kPacked1010) || AnyInvert(d, planes)) return false;
      if ((fl & kReversed) && !(fl & kPacked1010)) return false;
      if ((fl & kSwapped) && b != 2) return false;
      // Four-byte XYZ samples must be packed words, and packed words must have four bytes. Float
      // XYZ has its own family.
      if (((fl & kPacked1010) != 0) != (b == 4)) return false;
      packed = b == 4;
      return b == 1 || b == 2 || b == 4;
    case Family::kFloatRGB:
    case Family::kFloatGray: return b == 4 && fl == 0;
    case Family::kFloatXYZ: return b == 4 && fl == 0 && !AnyInvert(d, planes);
  }
  return false;
}

// ---- per-sample rules (gather: plane value to run value; scatter: back) ----

uint32_t Gather16(uint32_t v, uint32_t fl, bool invert) {
  // Bytes are swapped before any arithmetic and the inversion comes last, on a value already
  // limited to 32768. Full range maps 65535 to 32768.
  if (fl & kSwapped) v = Swap(v);
  v = (fl & kFullRange) ? uint32_t((uint64_t(v) * 32768 + 32767) / 65535) : Cap(v);
  return invert ? 32768 - v : v;
}
uint32_t Scatter16(uint32_t v, uint32_t fl, bool invert) {
  // Runs the gather steps backwards: invert, scale, then swap. Without inversion or full range, a
  // value above 32768 passes through unchanged.
  if (invert) v = 32768 - Cap(v);
  if (fl & kFullRange) v = (Cap(v) * 65535 + 16384) >> 15;
  return (fl & kSwapped) ? Swap(v) : (v & 0xFFFF);
}

uint32_t GatherLab(unsigned k, uint32_t v, uint32_t fl) {
  if (fl & kSwapped) v = Swap(v);
  if (fl & kLab65280) {
    // In this encoding 65280 is full lightness: (65280 * 128 + 64) / 255 gives 32768, and larger
    // codes are capped there.
    if (k == 0) return std::min<uint32_t>((v * 128 + 64) / 255, 32768);
    return v >> 1;
  }
  if (fl & (kFullRange | kLab257)) {
    if (k == 0) return uint32_t((uint64_t(v) * 32768 + 32767) / 65535);
    // Scales by 257 / 128, so 8160 becomes 16384; ScatterLab turns 16384 back into 8160.
    if (fl & kLab257) return std::min<uint32_t>((v * 257 + 64) >> 7, 65535);
    // Moves a signed value to an offset one modulo 2^16: 0 becomes 32768, which the halving below
    // turns into the neutral 16384.
    if (fl & kSignedAB) v = (v - 32768) & 0xFFFF;
    return v >> 1;
  }
  if (k == 0) return Cap(v);
  if (fl & kSignedAB) v = (v + 16384) & 0xFFFF;
  // Signed values below -16384 wrap to the top after the addition: -20000 becomes 61920 and must
  // give 0, not the upper limit. Values from 32769 to 49151 are real overshoot and are capped at
  // 32768.
  return v > 49151 ? 0 : Cap(v);
}
uint32_t ScatterLab(unsigned k, uint32_t v, uint32_t fl) {
  uint32_t w;
  if (fl & kLab65280) {
    // For a and b, doubling 32768 would give 65536 and wrap to 0, so the top is pinned to 65535.
    w = k == 0 ? (Cap(v) * 65280 + 16384) >> 15 : (v >= 32768 ? 65535 : v * 2);
  } else if (fl & (kFullRange | kLab257)) {
    if (k == 0) {
      w = (Cap(v) * 65535 + 16384) >> 15;
    } else if (fl & kLab257) {
      w = v * 128 / 257;
    } else {
      w = v >= 32768 ? 65535 : v * 2;
      if (fl & kSignedAB) w = (w - 32768) & 0xFFFF;
    }
  } else {
    w = v;
    // Undoes the gather offset: 16384 becomes 0, and 0 becomes the 16-bit pattern of -16384.
    if (k != 0 && (fl & kSignedAB)) w = (w - 16384) & 0xFFFF;
  }
  return (fl & kSwapped) ? Swap(w) : (w & 0xFFFF);
}

// Packed fields: shift and width of channel k.
struct Field {
  unsigned shift, bits;
};
Field PackedField(Family f, uint32_t fl, unsigned k) {
  const bool rev = (fl & kReversed) != 0;
  // Reversal exchanges channels 0 and 2. The middle channel stays put, so in 565 it keeps its 6
  // bits.
  const unsigned pos = rev ? 2 - k : k;  // 0 the top field
  if (f == Family::k16Filler) {
    if (fl & kPacked565) return pos == 0 ? Field{11, 5} : pos == 1 ? Field{5, 6} : Field{0, 5};
    return pos == 0 ? Field{10, 5} : pos == 1 ? Field{5, 5} : Field{0, 5};
  }
  return pos == 0 ? Field{20, 10} : pos == 1 ? Field{10, 10} : Field{0, 10};
}

uint32_t GatherField(Family f, unsigned k, uint32_t v, unsigned bits) {
  // The all-ones field reaches exactly 32768: (31 * 32768 + 15) / 31. Field value 10 gives 10570,
  // which ScatterField rounds back to 10.
  if (f == Family::k16Filler) return bits == 6 ? (v * 32768 + 31) / 63 : (v * 32768 + 15) / 31;
  if (f == Family::k16Lab) return k == 0 ? (v * 32768 + 511) / 1023 : v * 32;
  return v * 64;  // XYZ
}
uint32_t ScatterField(Family f, unsigned k, uint32_t v, unsigned bits) {
  const uint32_t max = (1u << bits) - 1;
  uint32_t w;
  if (f == Family::k16Filler) {
    w = (Cap(v) * max + 16384) >> 15;
  } else if (f == Family::k16Lab) {
    w = k == 0 ? (Cap(v) * 1023 + 16384) >> 15 : v / 32;
  } else {
    w = v >> 6;
  }
  // Needed for Lab a and b, where 32768 / 32 is 1024, one more than ten bits hold; the extra bit
  // would spill into the next field.
  return std::min(w, max);
}

bool Planar(bool gather, const ZelvBufferDescriptor* desc, uint8_t* run, uint32_t layout, uint32_t rows,
            uint32_t cols) {
  Route route;
  if (!desc || !RouteOf(layout, route)) return false;
  bool packed = false;
  if (!Accepts(*desc, route.family, route.planes, packed)) return false;
  const Family f = route.family;
  const RunForm form = RunFormOf(f, route.planes);
  const uint32_t fl = desc->flags;
  const unsigned b = desc->bytesPerSample;
  const unsigned planes = packed ? 1 : route.planes;
  // A null base is accepted when there are no rows or no columns, as nothing is read or written
  // then.
  for (unsigned k = 0; k < planes; ++k)
    if (!desc->planes[k].base && rows && cols) return false;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      // Rows in the run follow each other without padding, so the run must hold rows * cols
      // pixels.
      uint8_t* px = run + (size_t(r) * cols + c) * form.pixel;
      // The 8-bit filler is cleared on gather. Filler in the 16-bit and float layouts keeps
      // whatever the run held.
      if (gather && (f == Family::k8Filler || f == Family::k8Lab)) px[0] = 0;
      if (packed) {
        uint8_t* s = At(desc->planes[0], b, r, c);
        if (gather) {
          uint32_t word = Rd(s, b);
          if (b == 2 && (fl & kSwapped)) word = Swap(word);
          for (unsigned k = 0; k < 3; ++k) {
            const Field fd = PackedField(f, fl, k);
            // Each packed family has 2-byte run samples, so the fixed width of 2 holds for all of
            // them.
            Wr(px + form.first + k * 2, 2, GatherField(f, k, (word >> fd.shift) & ((1u << fd.bits) - 1), fd.bits));
          }
        } else {
          // The word is built from zero and written whole, so bits outside the three fields, such
          // as bit 15 in 555, come out as 0.
          uint32_t word = 0;
          for (unsigned k = 0; k < 3; ++k) {
            const Field fd = PackedField(f, fl, k);
            word |= ScatterField(f, k, Rd(px + form.first + k * 2, 2), fd.bits) << fd.shift;
          }
          if (b == 2 && (fl & kSwapped)) word = Swap(word);
          Wr(s, b, word);
        }
        continue;
      }
      for (unsigned k = 0; k < planes; ++k) {
        const ZelvPlane& plane = desc->planes[k];
        uint8_t* s = At(plane, b, r, c);
        uint8_t* q = px + form.first + k * form.sample;
        const bool inv = plane.invert != 0;
        switch (f) {
          case Family::k8Filler:
          case Family::k8Four:
          case Family::k8Gray:
          case Family::k8N:
            if (gather)
              *q = inv ? uint8_t(~*s) : *s;
            else
              *s = inv ? uint8_t(~*q) : *q;
            break;
          case Family::k8Lab: {
            // Adding 128 modulo 256 turns signed a and b into offset form: 0 becomes 128 and -1
            // becomes 127. Lightness is left alone.
            const uint8_t shift = (k > 0 && (fl & kSignedAB)) ? 128 : 0;
            if (gather)
              *q = uint8_t(*s + shift);
            else
              *s = uint8_t(*q - shift);
            break;
          }
          case Family::k16Filler:
          case Family::k16Four:
          case Family::k16Gray:
          case Family::k16N:
            if (gather)
              Wr(q, 2, Gather16(Rd(s, 2), fl, inv));
            else
              Wr(s, 2, Scatter16(Rd(q, 2), fl, inv));
            break;
          case Family::k16Lab:
            if (gather)
              Wr(q, 2, GatherLab(k, Rd(s, 2), fl));
            else
              Wr(s, 2, ScatterLab(k, Rd(q, 2), fl));
            break;
          case Family::kXYZ:
            if (b == 1) {
              // One-byte XYZ is the high byte of the 16-bit word: 128 becomes 32768, and
              // scattering drops the low byte without rounding.
              if (gather)
                Wr(q, 2, uint32_t(*s) * 256);
              else
                *s = uint8_t(std::min<uint32_t>(Rd(q, 2) >> 8, 255));
            } else if (gather) {
              const uint32_t v = Rd(s, 2);
              Wr(q, 2, (fl & kSwapped) ? Swap(v) : v);
            } else {
              const uint32_t v = Rd(q, 2);
              Wr(s, 2, (fl & kSwapped) ? Swap(v) : v);
            }
            break;
          case Family::kFloatRGB:
          case Family::kFloatXYZ:
          case Family::kFloatGray: {
            float v;
            std::memcpy(&v, gather ? s : q, 4);
            // Floats aren't clamped, so a value above 1.0 inverts to a negative one.
            if (inv) v = 1.0f - v;
            std::memcpy(gather ? q : s, &v, 4);
            break;
          }
        }
      }
    }
  return true;
}

}  // namespace

bool ZelvGatherPlanes(const ZelvBufferDescriptor* desc, void* run, uint32_t layout, uint32_t rows, uint32_t columns) {
  return Planar(true, desc, static_cast<uint8_t*>(run), layout, rows, columns);
}

bool ZelvScatterPlanes(const void* run, uint32_t layout, const ZelvBufferDescriptor* desc, uint32_t rows,
                       uint32_t columns) {
  // The cast drops const to share one routine; with gather false the run is just read. A false
  // result means that no plane was written.
  return Planar(false, desc, static_cast<uint8_t*>(const_cast<void*>(run)), layout, rows, columns);
}
