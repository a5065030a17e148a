/*
 * Fills, copies, converts, repeats, shifts and compares rectangular areas of samples in pixel
 * buffers. An operation turns its area into a start pointer plus counts and steps for rows,
 * columns and planes. Fills, copies and shifts first pass these through dng_optimize_loop_order,
 * which puts the smallest step innermost and joins loops without gaps, and then call a kernel from
 * gDNGKernelTable. Steps count pixels, not bytes, and may be negative. Areas are not clipped here,
 * so the caller must pass areas that lie within the buffers.
 */
#include "dng/foundation/dng_pixel_buffer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_kernel_table.h"

namespace {

// A dimension with a single entry never takes its step, so it gets the largest key and sorts
// outermost, out of the way of the loops that matter.
uint32 StepKey(int32 step, uint32 count) { return count == 1 ? 0xFFFFFFFFu : static_cast<uint32>(step); }

// The distance in pixels between the lowest and highest sample of the area. Steps {312, 1, 104}
// with counts {64, 100, 3} give 312 * 63 + 99 + 104 * 2 = 19963. The int64 step keeps the negation
// of the lowest int32 from overflowing, and a count of 0 adds nothing.
uint32 Span(const int32 s[3], const uint32 c[3]) {
  uint32 span = 0;
  for (int i = 0; i < 3; ++i)
    span += static_cast<uint32>(s[i] < 0 ? -int64(s[i]) : int64(s[i])) * (c[i] ? c[i] - 1 : 0);
  return span;
}

// The outer-to-inner order of dimensions for sort keys k0..k2.
void LoopOrder(uint32 k0, uint32 k1, uint32 k2, int order[3]) {
  // The largest key goes outermost. Keys 312, 1, 104 (rows, columns, planes) give the order 0, 2,
  // 1, so the columns with step 1 become the inner loop.
  int o0, o1, o2;
  if (k0 >= k1) {
    if (k1 >= k2) {
      o0 = 0, o1 = 1, o2 = 2;
    } else if (k2 < k0) {
      o0 = 0, o1 = 2, o2 = 1;
    } else {
      o0 = 2, o1 = 0, o2 = 1;
    }
  } else if (k0 >= k2) {
    o0 = 1, o1 = 0, o2 = 2;
  } else if (k2 < k1) {
    o0 = 1, o1 = 2, o2 = 0;
  } else {
    o0 = 2, o1 = 1, o2 = 0;
  }
  order[0] = o0;
  order[1] = o1;
  order[2] = o2;
}

// Rewrites two layouts together so that each sample of a still meets the same sample of b. Every
// change to a pointer, a step or the order is made to both sides, while the counts are shared.
void OptimizeTwo(uint8*& a, uint8*& b, uint32 sizeA, uint32 sizeB, uint32 c[3], int32 sa[3], int32 sb[3]) {
  // The buffer that spreads over more memory decides direction and order; on a tie it is b.
  const bool refIsA = Span(sb, c) < Span(sa, c);
  const int32* ref = refIsA ? sa : sb;
  for (int i = 0; i < 3; ++i) {
    // A backward dimension is walked from its other end. Four samples from offset 10 with step -2
    // are 10, 8, 6, 4; the pointer moves by 3 * -2 to offset 4 and the step becomes 2. The other
    // buffer is turned round as well, and its own step may become negative by that.
    if (ref[i] < 0 && c[i] > 0) {
      a += (int64(c[i]) - 1) * sa[i] * int64(sizeA);
      b += (int64(c[i]) - 1) * sb[i] * int64(sizeB);
      sa[i] = -sa[i];
      sb[i] = -sb[i];
    }
  }
  int order[3];
  // ref points into sa or sb, so the keys already see the steps turned positive above.
  LoopOrder(StepKey(ref[0], c[0]), StepKey(ref[1], c[1]), StepKey(ref[2], c[2]), order);
  // The reordering reads from copies, since writing the arrays in place would overwrite entries
  // that are still needed.
  const uint32 oc[3] = {c[0], c[1], c[2]};
  const int32 oa[3] = {sa[0], sa[1], sa[2]};
  const int32 ob[3] = {sb[0], sb[1], sb[2]};
  for (int i = 0; i < 3; ++i) {
    c[i] = oc[order[i]];
    sa[i] = oa[order[i]];
    sb[i] = ob[order[i]];
  }
  // Two loops join when the outer step is exactly the length of the inner run, in both buffers.
  // Counts {64, 3, 104} with steps {312, 104, 1} first become {1, 192, 104}, as 312 = 104 * 3, and
  // the next test makes them {1, 1, 19968}. A gap in either buffer, such as row padding, prevents
  // the join.
  if (int64(sa[0]) == int64(sa[1]) * c[1] && int64(sb[0]) == int64(sb[1]) * c[1]) {
    c[1] *= c[0];
    c[0] = 1;
  }
  // This has to follow the outer join, so that c[1] already holds the combined count. Callers
  // recognise a gapless area by the first two counts being 1 and the last step being 1.
  if (int64(sa[1]) == int64(sa[2]) * c[2] && int64(sb[1]) == int64(sb[2]) * c[2]) {
    c[2] *= c[1];
    c[1] = 1;
  }
}

// The three-loop form of an area of a buffer.
struct Loops {
  // Rows, columns, planes at first, with counts and steps in the same order; after
  // dng_optimize_loop_order an index no longer says which dimension it is.
  uint32 c[3];
  int32 s[3];
};

Loops LoopsOf(const dng_pixel_buffer& b, const dng_int_rect& area, uint32 planes) {
  return Loops{{area.Height(), area.Width(), planes}, {b.fRowStep, b.fColStep, b.fPlaneStep}};
}

}  // namespace

void dng_optimize_loop_order(const void*& sPtr, void*& dPtr, uint32 sPixelSize, uint32 dPixelSize, uint32& count0,
                             uint32& count1, uint32& count2, int32& sStep0, int32& sStep1, int32& sStep2, int32& dStep0,
                             int32& dStep1, int32& dStep2) {
  // The cast only lets both pointers go through one helper, which does arithmetic on them and
  // never writes through them.
  uint8* a = static_cast<uint8*>(const_cast<void*>(sPtr));
  uint8* b = static_cast<uint8*>(dPtr);
  uint32 c[3] = {count0, count1, count2};
  int32 sa[3] = {sStep0, sStep1, sStep2};
  int32 sb[3] = {dStep0, dStep1, dStep2};
  OptimizeTwo(a, b, sPixelSize, dPixelSize, c, sa, sb);
  sPtr = a;
  dPtr = b;
  count0 = c[0], count1 = c[1], count2 = c[2];
  sStep0 = sa[0], sStep1 = sa[1], sStep2 = sa[2];
  dStep0 = sb[0], dStep1 = sb[1], dStep2 = sb[2];
}

void dng_optimize_loop_order(void*& dPtr, uint32 pixelSize, uint32& count0, uint32& count1, uint32& count2,
                             int32& step0, int32& step1, int32& step2) {
  uint8* a = static_cast<uint8*>(dPtr);
  // The single-buffer form passes the same layout as both sides, so the two agree on every
  // decision and the second result can be dropped.
  uint8* b = a;
  uint32 c[3] = {count0, count1, count2};
  int32 sa[3] = {step0, step1, step2};
  int32 sb[3] = {step0, step1, step2};
  OptimizeTwo(a, b, pixelSize, pixelSize, c, sa, sb);
  dPtr = a;
  count0 = c[0], count1 = c[1], count2 = c[2];
  step0 = sa[0], step1 = sa[1], step2 = sa[2];
}

// The distance between the lowest and highest value of an integer type, so signed and unsigned
// types of one width agree. Floating-point and other types give 0.
uint32 tiff_type_range(uint32 pixelType) {
  switch (pixelType) {
    case ttByte:
    case ttSByte: return 0xFF;
    case ttShort:
    case ttSShort: return 0xFFFF;
    case ttLong:
    case ttSLong: return 0xFFFFFFFF;
    default: return 0;
  }
}

uint32 dng_pixel_buffer::PixelRange() const { return tiff_type_range(fPixelType); }

void dng_pixel_buffer::SetConstant(const dng_int_rect& area, uint32 plane, uint32 planes, uint32 value) {
  Loops l = LoopsOf(*this, area, planes);
  // An empty area returns before any pixel address is formed, but an unsupported pixel size still
  // throws, as it does for a filled area.
  if (l.c[0] == 0 || l.c[1] == 0 || l.c[2] == 0) {
    if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4) dng_throw_not_implemented();
    return;
  }
  void* d = DirtyPixel(area.t, area.l, plane);
  dng_optimize_loop_order(d, fPixelSize, l.c[0], l.c[1], l.c[2], l.s[0], l.s[1], l.s[2]);
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4) dng_throw_not_implemented();
  // One gapless run of zeros can be cleared as plain bytes, because zero has the same bytes at
  // each pixel size.
  if (l.c[0] == 1 && l.c[1] == 1 && l.s[2] == 1 && value == 0) {
    gDNGKernelTable.ZeroBytes(d, uint64(l.c[2]) * fPixelSize);
    return;
  }
  // The kernel is chosen by size, not type, so value is a bit pattern: a real32 buffer is filled
  // with 1.0 by passing 0x3F800000. Bits above the pixel size are dropped, so 0x12345 becomes
  // 0x2345 in a 2-byte buffer.
  switch (fPixelSize) {
    case 1:
      gDNGKernelTable.SetArea8(static_cast<uint8*>(d), static_cast<uint8>(value), l.c[0], l.c[1], l.c[2], l.s[0],
                               l.s[1], l.s[2]);
      break;
    case 2:
      gDNGKernelTable.SetArea16(static_cast<uint16*>(d), static_cast<uint16>(value), l.c[0], l.c[1], l.c[2], l.s[0],
                                l.s[1], l.s[2]);
      break;
    default:
      gDNGKernelTable.SetArea32(static_cast<uint32*>(d), value, l.c[0], l.c[1], l.c[2], l.s[0], l.s[1], l.s[2]);
      break;
  }
}

void dng_pixel_buffer::SetZero(const dng_int_rect& area, uint32 plane, uint32 planes) {
  switch (fPixelType) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttFloat: SetConstant(area, plane, planes, 0); break;
    // Signed 16-bit samples have their zero level at the bottom of the range: 0x8000 read as int16
    // is -32768.
    case ttSShort: SetConstant(area, plane, planes, 0x8000); break;
    default: dng_throw_not_implemented();
  }
}

void dng_pixel_buffer::CopyArea(const dng_pixel_buffer& src, const dng_int_rect& area, uint32 srcPlane, uint32 dstPlane,
                                uint32 planes) {
  const uint32 sType = src.fPixelType;
  const uint32 dType = fPixelType;
  // Which kernel serves the pair, decided before anything is written.
  enum class K {
    same,
    c8to16,
    c8toS16,
    c8to32,
    c8toR,
    narrow8x2,
    c16to32,
    c16toS16,
    c16toR,
    narrow8x4,
    narrow16x2,
    cS16toR,
    cRto8,
    cRto16,
    cRtoS16,
  };
  K kind;
  if (sType == dType) {
    kind = K::same;
  } else if (sType == ttByte && dType == ttShort) {
    kind = K::c8to16;
  } else if (sType == ttByte && dType == ttSShort) {
    kind = K::c8toS16;
  } else if (sType == ttByte && dType == ttLong) {
    kind = K::c8to32;
  } else if (sType == ttByte && dType == ttFloat) {
    kind = K::c8toR;
  } else if ((sType == ttShort || sType == ttSShort) && dType == ttByte) {
    kind = K::narrow8x2;
  } else if (sType == ttShort && dType == ttLong) {
    kind = K::c16to32;
  } else if ((sType == ttShort && dType == ttSShort) || (sType == ttSShort && dType == ttShort)) {
    // One kernel serves both directions between the signed and unsigned 16-bit types.
    kind = K::c16toS16;
  } else if (sType == ttShort && dType == ttFloat) {
    kind = K::c16toR;
  } else if (sType == ttLong && dType == ttByte) {
    kind = K::narrow8x4;
  } else if (sType == ttLong && dType == ttShort) {
    kind = K::narrow16x2;
  } else if (sType == ttSShort && dType == ttFloat) {
    kind = K::cS16toR;
  } else if (sType == ttFloat && dType == ttByte) {
    kind = K::cRto8;
  } else if (sType == ttFloat && dType == ttShort) {
    kind = K::cRto16;
  } else if (sType == ttFloat && dType == ttSShort) {
    kind = K::cRtoS16;
  } else {
    dng_throw_not_implemented();
  }

  uint32 c[3] = {area.Height(), area.Width(), planes};
  int32 ss[3] = {src.fRowStep, src.fColStep, src.fPlaneStep};
  int32 ds[3] = {fRowStep, fColStep, fPlaneStep};
  // Nothing is copied for an empty area, but a type pair or pixel size without support still
  // throws.
  if (c[0] == 0 || c[1] == 0 || c[2] == 0) {
    if (kind == K::same && fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4 && fPixelSize != 8) {
      dng_throw_not_implemented();
    }
    return;
  }
  const void* s = src.ConstPixel(area.t, area.l, srcPlane);
  void* d = DirtyPixel(area.t, area.l, dstPlane);
  // The source pointer is moved here in whole source pixels, so this must come before the
  // narrowing kinds reinterpret the source as smaller samples.
  dng_optimize_loop_order(s, d, src.fPixelSize, fPixelSize, c[0], c[1], c[2], ss[0], ss[1], ss[2], ds[0], ds[1], ds[2]);
  const dng_kernel_table& k = gDNGKernelTable;
  // Builds the argument list shared by the copy kernels. The factor f scales only the source
  // steps, for kinds that read the source as samples smaller than its pixels.
  auto args = [&](auto* sp, auto* dp, int32 f) {
    return std::make_tuple(sp, dp, c[0], c[1], c[2], ss[0] * f, ss[1] * f, ss[2] * f, ds[0], ds[1], ds[2]);
  };
  switch (kind) {
    case K::same:
      // A gapless run is copied as bytes. This is also the one way 8-byte samples are copied; with
      // gaps they end in the throw below, as no stepping kernel is used for them.
      if (c[0] == 1 && c[1] == 1 && ss[2] == 1 && ds[2] == 1) {
        k.CopyBytes(s, d, uint64(c[2]) * fPixelSize);
      } else if (fPixelSize == 1) {
        std::apply(k.CopyArea8, args(static_cast<const uint8*>(s), static_cast<uint8*>(d), 1));
      } else if (fPixelSize == 2) {
        std::apply(k.CopyArea16, args(static_cast<const uint16*>(s), static_cast<uint16*>(d), 1));
      } else if (fPixelSize == 4) {
        std::apply(k.CopyArea32, args(static_cast<const uint32*>(s), static_cast<uint32*>(d), 1));
      } else {
        dng_throw_not_implemented();
      }
      break;
    case K::c8to16: std::apply(k.CopyArea8To16, args(static_cast<const uint8*>(s), static_cast<uint16*>(d), 1)); break;
    case K::c8toS16: std::apply(k.CopyArea8ToS16, args(static_cast<const uint8*>(s), static_cast<int16*>(d), 1)); break;
    case K::c8to32: std::apply(k.CopyArea8To32, args(static_cast<const uint8*>(s), static_cast<uint32*>(d), 1)); break;
    // Narrowing keeps the low part of each sample without scaling. The source is read as bytes
    // with doubled steps, so a column step of 1 becomes 2 and each read lands on the first byte of
    // a 16-bit sample. On a little-endian machine that is the low byte: 0x0134 gives 0x34.
    case K::narrow8x2: std::apply(k.CopyArea8, args(static_cast<const uint8*>(s), static_cast<uint8*>(d), 2)); break;
    case K::narrow8x4: std::apply(k.CopyArea8, args(static_cast<const uint8*>(s), static_cast<uint8*>(d), 4)); break;
    case K::narrow16x2:
      std::apply(k.CopyArea16, args(static_cast<const uint16*>(s), static_cast<uint16*>(d), 2));
      break;
    case K::c16to32:
      std::apply(k.CopyArea16To32, args(static_cast<const uint16*>(s), static_cast<uint32*>(d), 1));
      break;
    case K::c16toS16:
      std::apply(k.CopyArea16ToS16, args(static_cast<const uint16*>(s), static_cast<int16*>(d), 1));
      break;
    // Conversions to and from real32 also need the range of the integer side. Here that is the
    // source, 0xFF for ttByte; from real32 it is this buffer's own type.
    case K::c8toR:
      std::apply(k.CopyArea8ToReal32, std::tuple_cat(args(static_cast<const uint8*>(s), static_cast<real32*>(d), 1),
                                                     std::make_tuple(src.PixelRange())));
      break;
    case K::c16toR:
      std::apply(k.CopyArea16ToReal32, std::tuple_cat(args(static_cast<const uint16*>(s), static_cast<real32*>(d), 1),
                                                      std::make_tuple(src.PixelRange())));
      break;
    case K::cS16toR:
      std::apply(k.CopyAreaS16ToReal32, std::tuple_cat(args(static_cast<const int16*>(s), static_cast<real32*>(d), 1),
                                                       std::make_tuple(src.PixelRange())));
      break;
    case K::cRto8:
      std::apply(k.CopyAreaReal32To8, std::tuple_cat(args(static_cast<const real32*>(s), static_cast<uint8*>(d), 1),
                                                     std::make_tuple(PixelRange())));
      break;
    case K::cRto16:
      std::apply(k.CopyAreaReal32To16, std::tuple_cat(args(static_cast<const real32*>(s), static_cast<uint16*>(d), 1),
                                                      std::make_tuple(PixelRange())));
      break;
    case K::cRtoS16:
      std::apply(k.CopyAreaReal32ToS16, std::tuple_cat(args(static_cast<const real32*>(s), static_cast<int16*>(d), 1),
                                                       std::make_tuple(PixelRange())));
      break;
  }
}

// Finds which row and column of the repeating area belongs at the top left of dstArea, so that the
// pattern stays aligned to its own origin.
dng_int_point dng_pixel_buffer::RepeatPhase(const dng_int_rect& repeatingArea, const dng_int_rect& dstArea) {
  auto phase = [](int32 rt, int32 dt, uint32 n) -> int32 {
    if (n == 0) return 0;
    // With the pattern at 10, a period of 4 and the destination at 17, the phase is 7 % 4 = 3. The
    // int64 difference cannot overflow.
    if (rt < dt) return static_cast<int32>(uint64(int64(dt) - rt) % n);
    // The destination starts before the pattern: from 10 back to 3 is 7, 7 % 4 = 3, and 4 - 3 = 1.
    // The outer remainder turns a result of n into 0 when the distance is a whole number of
    // periods.
    return static_cast<int32>((n - uint64(int64(rt) - dt) % n) % n);
  };
  return dng_int_point(phase(repeatingArea.t, dstArea.t, repeatingArea.Height()),
                       phase(repeatingArea.l, dstArea.l, repeatingArea.Width()));
}

void dng_pixel_buffer::RepeatArea(const dng_int_rect& srcArea, const dng_int_rect& dstArea) {
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4) dng_throw_not_implemented();
  const uint32 repeatV = srcArea.Height();
  const uint32 repeatH = srcArea.Width();
  const uint32 rows = dstArea.Height();
  const uint32 cols = dstArea.Width();
  // This also keeps a zero period away from the kernels.
  if (repeatV == 0 || repeatH == 0 || rows == 0 || cols == 0 || fPlanes == 0) return;
  // Source and destination lie in the same buffer and use the same steps. The source pointer stays
  // at the pattern's origin, and the phase tells the kernel where in the pattern to begin.
  const dng_int_point phase = RepeatPhase(srcArea, dstArea);
  const void* s = ConstPixel(srcArea.t, srcArea.l, fPlane);
  void* d = DirtyPixel(dstArea.t, dstArea.l, fPlane);
  const uint32 pv = static_cast<uint32>(phase.v);
  const uint32 ph = static_cast<uint32>(phase.h);
  switch (fPixelSize) {
    case 1:
      gDNGKernelTable.RepeatArea8(static_cast<const uint8*>(s), static_cast<uint8*>(d), rows, cols, fPlanes, fRowStep,
                                  fColStep, fPlaneStep, repeatV, repeatH, pv, ph);
      break;
    case 2:
      gDNGKernelTable.RepeatArea16(static_cast<const uint16*>(s), static_cast<uint16*>(d), rows, cols, fPlanes,
                                   fRowStep, fColStep, fPlaneStep, repeatV, repeatH, pv, ph);
      break;
    default:
      gDNGKernelTable.RepeatArea32(static_cast<const uint32*>(s), static_cast<uint32*>(d), rows, cols, fPlanes,
                                   fRowStep, fColStep, fPlaneStep, repeatV, repeatH, pv, ph);
      break;
  }
}

// Fills the border of the buffer around inner by repeating the nearest repeatV rows or repeatH
// columns of inner. These strips must lie within valid samples, so inner has to be at least that
// large.
void dng_pixel_buffer::RepeatSubArea(const dng_int_rect& inner, uint32 repeatV, uint32 repeatH) {
  const dng_int_rect& a = fArea;
  const int32 v = static_cast<int32>(repeatV);
  const int32 h = static_cast<int32>(repeatH);
  // With buffer rows 0 to 100, inner rows 2 to 98 and repeatV 2, rows 0 and 1 come from rows 2 and
  // 3, and rows 98 and 99 from rows 96 and 97.
  if (a.t < inner.t) RepeatArea(dng_int_rect(inner.t, a.l, inner.t + v, a.r), dng_int_rect(a.t, a.l, inner.t, a.r));
  if (a.b > inner.b) RepeatArea(dng_int_rect(inner.b - v, a.l, inner.b, a.r), dng_int_rect(inner.b, a.l, a.b, a.r));
  // The sides come after the top and bottom because their source strips run the full height and
  // include the rows just filled. This gives the corners their final values; in the other order
  // they would be taken from strips not yet filled.
  if (a.l < inner.l) RepeatArea(dng_int_rect(a.t, inner.l, a.b, inner.l + h), dng_int_rect(a.t, a.l, a.b, inner.l));
  if (a.r > inner.r) RepeatArea(dng_int_rect(a.t, inner.r - h, a.b, inner.r), dng_int_rect(a.t, inner.r, a.b, a.r));
}

void dng_pixel_buffer::ShiftRight(uint32 shift) {
  if (fPixelType != ttShort) dng_throw_not_implemented();
  Loops l = LoopsOf(*this, fArea, fPlanes);
  // An empty area must leave before the address of its first pixel is taken.
  if (l.c[0] == 0 || l.c[1] == 0 || l.c[2] == 0) return;
  void* d = DirtyPixel(fArea.t, fArea.l, fPlane);
  dng_optimize_loop_order(d, fPixelSize, l.c[0], l.c[1], l.c[2], l.s[0], l.s[1], l.s[2]);
  gDNGKernelTable.ShiftRight16(static_cast<uint16*>(d), l.c[0], l.c[1], l.c[2], l.s[0], l.s[1], l.s[2], shift);
}

namespace {

// Returns the largest absolute difference over the area, or 0 when the area is empty. T must match
// the pixel type of both buffers, while their steps may differ.
template <typename T>
real64 MaxDiff(const dng_pixel_buffer& a, const dng_pixel_buffer& b, const dng_int_rect& area, uint32 plane,
               uint32 planes) {
  long double result = 0.0L;
  for (uint32 p = plane; p < plane + planes; ++p) {
    for (int32 row = area.t; row < area.b; ++row) {
      const T* pa = a.ConstPixel_T<T>(row, area.l, p);
      const T* pb = b.ConstPixel_T<T>(row, area.l, p);
      for (uint32 col = 0; col < area.Width(); ++col) {
        // Samples are widened before subtracting, so uint8 values 3 and 5 differ by 2 instead of
        // wrapping, and int32 extremes do not overflow. The int64 column index keeps a negative
        // column step signed.
        const long double va = static_cast<long double>(pa[int64(col) * a.fColStep]);
        const long double vb = static_cast<long double>(pb[int64(col) * b.fColStep]);
        const long double diff = va > vb ? va - vb : vb - va;
        // A NaN difference fails this comparison and leaves the result as it was.
        if (diff > result) result = diff;
      }
    }
  }
  return static_cast<real64>(result);
}

}  // namespace

real64 dng_pixel_buffer::MaxDifference(const dng_pixel_buffer& other, const dng_int_rect& area, uint32 plane,
                                       uint32 planes) const {
  // Samples are compared as stored, without conversion, so buffers of different types are refused
  // even if their values would agree.
  if (fPixelType != other.fPixelType) {
    dng_throw_program_error("attempt to difference pixel buffers of different formats.");
  }
  switch (fPixelType) {
    case ttByte: return MaxDiff<uint8>(*this, other, area, plane, planes);
    case ttShort: return MaxDiff<uint16>(*this, other, area, plane, planes);
    case ttLong: return MaxDiff<uint32>(*this, other, area, plane, planes);
    case ttSByte: return MaxDiff<int8>(*this, other, area, plane, planes);
    case ttSShort: return MaxDiff<int16>(*this, other, area, plane, planes);
    case ttSLong: return MaxDiff<int32>(*this, other, area, plane, planes);
    case ttFloat: return MaxDiff<real32>(*this, other, area, plane, planes);
    case ttDouble: return MaxDiff<real64>(*this, other, area, plane, planes);
    default: dng_throw_not_implemented();
  }
}
