/*
 * Converts 32-bit float samples to 16-bit and 24-bit layouts and back, working on raw bit
 * patterns. An area task uses these pairs to limit precision: each tile is copied, scaled, into
 * the destination, and at a depth of 16 or 24 its samples are then packed and unpacked in place.
 * The destination therefore stays 32-bit float but holds only values the narrower layout yields.
 */
#include "dng/foundation/dng_float_depth.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"

uint32 dng_half_to_float(uint16 h) {
  const uint32 sign = uint32(h >> 15) << 31;
  int32 e = (h >> 10) & 0x1F;
  uint32 m = h & 0x3FF;
  if (e == 0) {
    if (m == 0) return sign;
    // A subnormal half has no implicit leading bit, so shift until one appears and lower the
    // exponent to match. For 0x0001, ten shifts and the final ++e leave e = -9, float exponent
    // 103, which is 2^-24.
    while (!(m & 0x400)) {
      m <<= 1;
      --e;
    }
    ++e;
    m &= ~0x400u;
  } else if (e == 31) {
    // Storage has no infinity or NaN to give: the largest finite value, or 0.
    return m == 0 ? (sign | 0x477FE000u) : 0u;
  }
  return sign | (uint32(e + 112) << 23) | (m << 13);
}

uint16 dng_float_to_half(uint32 f) {
  const uint32 s = (f >> 16) & 0x8000;
  int32 e = int32((f >> 23) & 0xFF) - 112;
  uint32 m = f & 0x7FFFFF;
  if (e <= 0) {
    if (e < -10) return static_cast<uint16>(s);
    // The implicit bit becomes explicit and shifts down with the rest. A rounding carry into bit
    // 10 of the result is harmless: it gives the smallest normal half.
    m = (m | 0x800000) >> (1 - e);
    if (m & 0x1000) m += 0x2000;
    return static_cast<uint16>(s | (m >> 13));
  }
  if (e == 255 - 112) {
    if (m == 0) return static_cast<uint16>(s | 0x7C00);
    return static_cast<uint16>(s | 0x7C00 | (m >> 13));
  }
  // Bit 12 is the highest one dropped, so ties round away from zero. A carry out of the mantissa
  // goes to the exponent: 65520 (0x477FF000) reaches e = 31 and becomes infinity, which
  // dng_half_to_float turns into 65504.
  if (m & 0x1000) {
    m += 0x2000;
    if (m & 0x800000) {
      m = 0;
      ++e;
    }
  }
  if (e > 30) return static_cast<uint16>(s | 0x7C00);
  return static_cast<uint16>(s | (uint32(e) << 10) | (m >> 13));
}

uint32 dng_fp24_to_float(const uint8* input) {
  const uint32 sign = uint32(input[0] >> 7) << 31;
  int32 e = input[0] & 0x7F;
  uint32 m = (uint32(input[1]) << 8) | input[2];
  if (e == 0) {
    if (m == 0) return sign;
    // Normalised as for halves, but with the leading bit at 16: a mantissa of 1 ends with e = -15,
    // float exponent 49, or 2^-78.
    while (!(m & 0x10000)) {
      m <<= 1;
      --e;
    }
    ++e;
    m &= ~0x10000u;
  } else if (e == 127) {
    return m == 0 ? (sign | 0x5F7FFF80u) : 0u;
  }
  return sign | (uint32(e + 64) << 23) | (m << 7);
}

void dng_float_to_fp24(uint32 f, uint8* output) {
  const uint32 sign = f >> 31;
  int32 e = int32((f >> 23) & 0xFF) - 128;
  uint32 m = f & 0x7FFFFF;
  if (e == 127) {
    // Infinities and NaNs keep the top stored exponent; their own would not
    // fit seven bits and would spill into the sign.
    if (m != 0x7FFFFF && (m & 0x7FFF80) == 0x7FFF80) m &= ~0x400000u;
    e = 63;
  } else if (e > 63) {
    e = 63;
    m = 0x7FFFFF;
  } else if (e <= -64) {
    // Small values become subnormal, with low bits cut off rather than rounded. At e = -79 the
    // shift of 16 leaves 0x80, the lowest bit that survives the >> 7 below.
    m = e < -79 ? 0 : (m | 0x800000) >> (-63 - e);
    e = -64;
  }
  output[0] = static_cast<uint8>(uint32(e + 64) | (sign << 7));
  output[1] = static_cast<uint8>(m >> 15);
  output[2] = static_cast<uint8>((m >> 7) & 0xFF);
}

dng_limit_float_depth_task::dng_limit_float_depth_task(const dng_image& srcImage, dng_image& dstImage, uint32 bitDepth,
                                                       real32 scale)
    : fSrcImage(srcImage), fDstImage(dstImage), fBitDepth(bitDepth), fScale(scale) {}

dng_int_rect dng_limit_float_depth_task::RepeatingTile1() const { return fSrcImage.RepeatingTile(); }

dng_int_rect dng_limit_float_depth_task::RepeatingTile2() const { return fDstImage.RepeatingTile(); }

namespace {

real32 FromBits(uint32 bits) {
  real32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

uint32 ToBits(real32 v) {
  uint32 bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

}  // namespace

void dng_limit_float_depth_task::Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) {
  dng_const_tile_buffer srcBuffer(fSrcImage, tile);
  dng_dirty_tile_buffer dstBuffer(fDstImage, tile);
  // Rows are accessed as real32 below, so both sides must already have this pixel type.
  if (srcBuffer.fPixelType != 11 || dstBuffer.fPixelType != 11) dng_throw_not_implemented();
  const uint32 planes = std::min(srcBuffer.fPlanes, dstBuffer.fPlanes);
  const uint32 cols = tile.Width();
  for (uint32 plane = 0; plane < planes; ++plane) {
    for (int32 row = tile.t; row < tile.b; ++row) {
      const real32* s = static_cast<const real32*>(srcBuffer.ConstPixel(row, tile.l, srcBuffer.fPlane + plane));
      real32* d = static_cast<real32*>(dstBuffer.DirtyPixel(row, tile.l, dstBuffer.fPlane + plane));
      const int32 sStep = srcBuffer.fColStep;
      const int32 dStep = dstBuffer.fColStep;
      if (fScale == 1.0f && sStep == 1 && dStep == 1) {
        std::memmove(d, s, size_t(cols) * 4);
      } else {
        // The column is widened to signed 64 bits because an unsigned column times a negative step
        // would wrap.
        for (uint32 c = 0; c < cols; ++c) d[int64(c) * dStep] = fScale * s[int64(c) * sStep];
      }
      // Has to follow the scaling, since it is the scaled value that must fit the narrower layout.
      for (uint32 c = 0; c < cols; ++c) {
        real32& v = d[int64(c) * dStep];
        if (fBitDepth == 16) {
          v = FromBits(dng_half_to_float(dng_float_to_half(ToBits(v))));
        } else if (fBitDepth == 24) {
          uint8 b[3];
          dng_float_to_fp24(ToBits(v), b);
          v = FromBits(dng_fp24_to_float(b));
        }
      }
    }
  }
}

void dng_limit_float_depth(dng_host& host, const dng_image& srcImage, dng_image& dstImage, uint32 bitDepth,
                           real32 scale) {
  dng_limit_float_depth_task task(srcImage, dstImage, bitDepth, scale);
  host.PerformAreaTask(task, dstImage.Bounds());
}
