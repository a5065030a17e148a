/*
 * Moves, fills, inverts, packs and unpacks samples on two levels. The lower functions work on
 * CPixelBuffer descriptors, with templates shared between the 8, 16 and 32-bit forms, and take
 * their loop sizes from the destination or the first buffer. The upper ones take whole CPixmap
 * objects: they build a CPixmapWalkerSet over the areas, pick a lower function by depth or plane
 * count, and let Walk run it on every piece and mark the piece as modified. Step 0 is the
 * destination and step 1 the source, in the order given to the constructor.
 */
#include "framework/draw/PixelPrimitives.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {

namespace {

std::int32_t Width(const CPixelBuffer& b) {
  CRectL r;
  b.GetBounds(r);
  return r.right - r.left;
}
std::int32_t Height(const CPixelBuffer& b) {
  CRectL r;
  b.GetBounds(r);
  return r.bottom - r.top;
}

// RowBytes counts bytes, so the offset is added to the byte pointer before the cast to T; adding
// it afterwards would scale it by sizeof(T).
template <class T>
T* Row(const CPixelBuffer& b, std::int32_t plane, std::int64_t y) {
  return reinterpret_cast<T*>(b.GetPlane(plane) + y * b.RowBytes());
}

// memmove copes with overlap inside a row only. Rows run top to bottom, so within shared memory
// the destination must not lie lower than the source, or rows would be read after they were
// overwritten.
template <class T>
void Copy(const CPixelBuffer& dst, const CPixelBuffer& src) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < h; ++y) std::memmove(Row<T>(dst, p, y), Row<T>(src, p, y), sizeof(T) * std::size_t(w));
}

// The size comes from a alone, so b must be at least as large. The two areas must not overlap, as
// swap_ranges requires.
template <class T>
void Swap(const CPixelBuffer& a, const CPixelBuffer& b) {
  const std::int32_t w = Width(a), h = Height(a);
  for (std::int32_t p = 0; p < a.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < h; ++y) std::swap_ranges(Row<T>(a, p, y), Row<T>(a, p, y) + w, Row<T>(b, p, y));
}

// Takes one value per plane; a null `values` fills with 0.
template <class T>
void Fill(const CPixelBuffer& dst, const T* values) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < h; ++y) std::fill_n(Row<T>(dst, p, y), w, values ? values[p] : T{0});
}

template <class T>
void Invert(const CPixelBuffer& dst) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < h; ++y) {
      T* row = Row<T>(dst, p, y);
      // ~ promotes a narrow sample to int and sets its upper bits; the cast drops them again, so
      // an 8-bit 0x0F becomes 0xF0.
      for (std::int32_t x = 0; x < w; ++x) row[x] = static_cast<T>(~row[x]);
    }
}

template <class T>
void FillOutside(const CPixelBuffer& b, const CRectL& o, const CRectL& i, const T* values) {
  const std::int32_t t = i.top - o.top, l = i.left - o.left, r = o.right - i.right, bottom = o.bottom - i.bottom;
  const std::int32_t f = o.right - o.left, ih = i.bottom - i.top, iw = i.right - i.left;
  for (std::int32_t p = 0; p < b.PlaneCount(); ++p) {
    const T v = values ? values[p] : T{0};
    for (std::int32_t y = 0; y < t; ++y) std::fill_n(Row<T>(b, p, y), f, v);
    for (std::int32_t y = t; y < t + ih; ++y) {
      if (l > 0) std::fill_n(Row<T>(b, p, y), l, v);
      if (r > 0) std::fill_n(Row<T>(b, p, y) + l + iw, r, v);
    }
    for (std::int32_t y = t + ih; y < t + ih + bottom; ++y) std::fill_n(Row<T>(b, p, y), f, v);
  }
}

// Repeats the border samples of i outward to the edges of o. The rows above and below are copied
// first, at the width of i, and only then does each row spread its end samples sideways. That
// order gives the corners the nearest corner sample of i. i must be non-empty and lie within o,
// since its first and last rows and columns are the source.
template <class T>
void ExtendEdges(const CPixelBuffer& b, const CRectL& o, const CRectL& i) {
  const std::int32_t t = i.top - o.top, l = i.left - o.left, r = o.right - i.right, bottom = o.bottom - i.bottom;
  const std::int32_t ih = i.bottom - i.top, iw = i.right - i.left, oh = o.bottom - o.top;
  for (std::int32_t p = 0; p < b.PlaneCount(); ++p) {
    for (std::int32_t y = 0; y < t; ++y)
      std::memcpy(Row<T>(b, p, y) + l, Row<T>(b, p, t) + l, sizeof(T) * std::size_t(iw));
    for (std::int32_t y = t + ih; y < t + ih + bottom; ++y)
      std::memcpy(Row<T>(b, p, y) + l, Row<T>(b, p, t + ih - 1) + l, sizeof(T) * std::size_t(iw));
    for (std::int32_t y = 0; y < oh; ++y) {
      T* row = Row<T>(b, p, y);
      if (l > 0) std::fill_n(row, l, row[l]);
      if (r > 0) std::fill_n(row + l + iw, r, row[l + iw - 1]);
    }
  }
}

// memcpy allows no overlap, so no destination plane may be the source plane itself. dst needs at
// least `planes` planes.
void FanOut(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t planes) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t p = 0; p < planes; ++p)
      std::memcpy(Row<std::uint8_t>(dst, p, y), Row<std::uint8_t>(src, 0, y), std::size_t(w));
}

// Packs with a function of the source planes at (y, x) giving B, G, R, A.
template <class Fn>
void Pack(const CPixelBuffer& dst, Fn pixel) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* out = Row<std::uint8_t>(dst, 0, y);
    // Width counts pixels and each takes four bytes of plane 0, so a destination row must hold 4 x
    // w bytes.
    for (std::int32_t x = 0; x < w; ++x, out += 4) pixel(y, x, out);
  }
}

}  // namespace

// The suffix of these wrappers fixes the sample size; the descriptor's own depth is not compared
// with it, so the caller must choose the matching one.
void PixCopy8(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<std::uint8_t>(d, s); }
void PixCopy16(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<std::uint16_t>(d, s); }
void PixCopy32(const CPixelBuffer& d, const CPixelBuffer& s) { Copy<std::uint32_t>(d, s); }
void PixSwap8(const CPixelBuffer& a, const CPixelBuffer& b) { Swap<std::uint8_t>(a, b); }
void PixSwap16(const CPixelBuffer& a, const CPixelBuffer& b) { Swap<std::uint16_t>(a, b); }
void PixSwap32(const CPixelBuffer& a, const CPixelBuffer& b) { Swap<std::uint32_t>(a, b); }
void PixFill8(const CPixelBuffer& d, const std::uint8_t* v) { Fill(d, v); }
void PixFill16(const CPixelBuffer& d, const std::uint16_t* v) { Fill(d, v); }
void PixFill32(const CPixelBuffer& d, const std::uint32_t* v) { Fill(d, v); }
void PixInvert8(const CPixelBuffer& d) { Invert<std::uint8_t>(d); }
void PixInvert16(const CPixelBuffer& d) { Invert<std::uint16_t>(d); }
void PixInvert32(const CPixelBuffer& d) { Invert<std::uint32_t>(d); }

void PixInvertCopy8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < h; ++y) {
      std::uint8_t* o = Row<std::uint8_t>(dst, p, y);
      const std::uint8_t* i = Row<std::uint8_t>(src, p, y);
      for (std::int32_t x = 0; x < w; ++x) o[x] = static_cast<std::uint8_t>(255 - i[x]);
    }
}

void PixFillOutside8(const CPixelBuffer& b, const CRectL& o, const CRectL& i, const std::uint8_t* v) {
  FillOutside(b, o, i, v);
}
void PixFillOutside16(const CPixelBuffer& b, const CRectL& o, const CRectL& i, const std::uint16_t* v) {
  FillOutside(b, o, i, v);
}
void PixFillOutside32(const CPixelBuffer& b, const CRectL& o, const CRectL& i, const std::uint32_t* v) {
  FillOutside(b, o, i, v);
}
void PixExtendEdges8(const CPixelBuffer& b, const CRectL& o, const CRectL& i) { ExtendEdges<std::uint8_t>(b, o, i); }
void PixExtendEdges16(const CPixelBuffer& b, const CRectL& o, const CRectL& i) { ExtendEdges<std::uint16_t>(b, o, i); }
void PixExtendEdges32(const CPixelBuffer& b, const CRectL& o, const CRectL& i) { ExtendEdges<std::uint32_t>(b, o, i); }
void PixFanOut2(const CPixelBuffer& d, const CPixelBuffer& s) { FanOut(d, s, 2); }
void PixFanOut3(const CPixelBuffer& d, const CPixelBuffer& s) { FanOut(d, s, 3); }
void PixFanOut4(const CPixelBuffer& d, const CPixelBuffer& s) { FanOut(d, s, 4); }

// Reads one sample using the names y and x from the place of use, so it works only inside lambdas
// that call their parameters so.
#define TARVO_SAMPLE(buffer, plane) Row<std::uint8_t>(buffer, plane, y)[x]

// Planes 0, 1, 2 land in bytes 2, 1, 0: samples 10, 20, 30 are stored as 30, 20, 10, 0.
void PixPackRGB(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d, [&](std::int32_t y, std::int32_t x, std::uint8_t* o) {
    o[0] = TARVO_SAMPLE(s, 2), o[1] = TARVO_SAMPLE(s, 1), o[2] = TARVO_SAMPLE(s, 0), o[3] = 0;
  });
}
void PixPackGray(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d, [&](std::int32_t y, std::int32_t x, std::uint8_t* o) { o[0] = o[1] = o[2] = TARVO_SAMPLE(s, 0), o[3] = 0; });
}
void PixPackRGBA(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d, [&](std::int32_t y, std::int32_t x, std::uint8_t* o) {
    o[0] = TARVO_SAMPLE(s, 2), o[1] = TARVO_SAMPLE(s, 1), o[2] = TARVO_SAMPLE(s, 0), o[3] = TARVO_SAMPLE(s, 3);
  });
}
void PixPackRGBOpaque(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d, [&](std::int32_t y, std::int32_t x, std::uint8_t* o) {
    o[0] = TARVO_SAMPLE(s, 2), o[1] = TARVO_SAMPLE(s, 1), o[2] = TARVO_SAMPLE(s, 0), o[3] = 255;
  });
}
// The second plane supplies the fourth byte, while the first is repeated in the other three.
void PixPackGrayAlpha(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d, [&](std::int32_t y, std::int32_t x, std::uint8_t* o) {
    o[0] = o[1] = o[2] = TARVO_SAMPLE(s, 0), o[3] = TARVO_SAMPLE(s, 1);
  });
}
void PixPackGrayOpaque(const CPixelBuffer& d, const CPixelBuffer& s) {
  Pack(d,
       [&](std::int32_t y, std::int32_t x, std::uint8_t* o) { o[0] = o[1] = o[2] = TARVO_SAMPLE(s, 0), o[3] = 255; });
}
#undef TARVO_SAMPLE

// Undoes the byte order of PixPackRGB: pixel 3 occupies bytes 12..15, and bytes 14, 13, 12 go to
// planes 0, 1, 2. Byte 15 is ignored; plane 3 comes from the separate mask.
void PixUnpackRGBMask(const CPixelBuffer& dst, const CPixelBuffer& pixels, const CPixelBuffer& mask) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* in = Row<std::uint8_t>(pixels, 0, y);
    const std::uint8_t* m = Row<std::uint8_t>(mask, 0, y);
    for (std::int32_t x = 0; x < w; ++x) {
      Row<std::uint8_t>(dst, 0, y)[x] = in[4 * x + 2];
      Row<std::uint8_t>(dst, 1, y)[x] = in[4 * x + 1];
      Row<std::uint8_t>(dst, 2, y)[x] = in[4 * x];
      Row<std::uint8_t>(dst, 3, y)[x] = m[x];
    }
  }
}

// Scales each colour by the mask before storing it, so 200 under a mask of 128 becomes about 100.
// The mask itself is stored unscaled.
void PixUnpackRGBMaskPremultiplied(const CPixelBuffer& dst, const CPixelBuffer& pixels, const CPixelBuffer& mask,
                                   const CBlendTable& t) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* in = Row<std::uint8_t>(pixels, 0, y);
    const std::uint8_t* m = Row<std::uint8_t>(mask, 0, y);
    for (std::int32_t x = 0; x < w; ++x) {
      Row<std::uint8_t>(dst, 0, y)[x] = t.Scale(m[x], in[4 * x + 2]);
      Row<std::uint8_t>(dst, 1, y)[x] = t.Scale(m[x], in[4 * x + 1]);
      Row<std::uint8_t>(dst, 2, y)[x] = t.Scale(m[x], in[4 * x]);
      Row<std::uint8_t>(dst, 3, y)[x] = m[x];
    }
  }
}

// It is the grey that is inverted; the mask goes to plane 1 unchanged.
void PixUnpackGrayInvertedMask(const CPixelBuffer& dst, const CPixelBuffer& grey, const CPixelBuffer& mask) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      Row<std::uint8_t>(dst, 0, y)[x] = static_cast<std::uint8_t>(255 - Row<std::uint8_t>(grey, 0, y)[x]);
      Row<std::uint8_t>(dst, 1, y)[x] = Row<std::uint8_t>(mask, 0, y)[x];
    }
}

// Inversion has to come before scaling: grey 55 under mask 128 becomes 200 and then about 100,
// while the other order would give about 227.
void PixUnpackGrayInvertedMaskPremultiplied(const CPixelBuffer& dst, const CPixelBuffer& grey, const CPixelBuffer& mask,
                                            const CBlendTable& t) {
  const std::int32_t w = Width(dst), h = Height(dst);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t m = Row<std::uint8_t>(mask, 0, y)[x];
      Row<std::uint8_t>(dst, 0, y)[x] = t.Scale(m, static_cast<std::uint8_t>(255 - Row<std::uint8_t>(grey, 0, y)[x]));
      Row<std::uint8_t>(dst, 1, y)[x] = m;
    }
}

// Works in place with plane 1 as the weight, so a second call would darken partly covered pixels
// again.
void PixPremultiplyGray(const CPixelBuffer& b, const CBlendTable& t) {
  const std::int32_t w = Width(b), h = Height(b);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* g = Row<std::uint8_t>(b, 0, y);
    const std::uint8_t* a = Row<std::uint8_t>(b, 1, y);
    for (std::int32_t x = 0; x < w; ++x) g[x] = t.Scale(a[x], g[x]);
  }
}

// Bytes 1, 2, 3, 4 become 4, 3, 2, 1, so a second call restores the original. Only plane 0 is
// touched.
void PixReverse32(const CPixelBuffer& b) {
  const std::int32_t w = Width(b), h = Height(b);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = Row<std::uint8_t>(b, 0, y);
    for (std::int32_t x = 0; x < w; ++x, p += 4) {
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
  }
}

// ---------------------------------------------------------------- drivers

namespace {

// Runs `fn` on the descriptors of every piece of a one- or two-pixmap walk.
template <class Fn>
void Walk(CPixmapWalkerSet& set, Fn fn) {
  // The lambda captures nothing and receives fn through the void pointer instead. &fn points at
  // Walk's own parameter and is valid only until Walk returns.
  set.Run(
      [](CPixmapWalkerSet& s, void* data) {
        (*static_cast<Fn*>(data))(s);
        // Marks every step, so in a two-pixmap walk the source is marked as well as the
        // destination.
        for (std::size_t i = 0; i < s.GetStepCount(); ++i) s.Step(i).MarkAllModified();
        return true;
      },
      &fn);
}

}  // namespace

void PixmapCopy(CPixmap& dst, CPixmap& src, std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst,
                std::int32_t srcCount) {
  PixmapCopyArea(dst, src, dst.GetBounds(), src.GetBounds(), dstFirst, dstCount, srcFirst, srcCount);
}

// The destination's depth picks the kernel for both sides and the source's depth is not tested, so
// the two must agree. A depth other than 8, 16 or 32 copies nothing.
void PixmapCopyArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea, std::int32_t dstFirst,
                    std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount) {
  CPixmapWalkerSet set(&dst, dstArea, dstFirst, dstCount, &src, srcArea, srcFirst, srcCount);
  // The kernels use Step(1), so a set with fewer than two steps is left without any work done.
  if (set.GetStepCount() < 2) return;
  switch (dst.GetDepth()) {
    case 8: Walk(set, [](CPixmapWalkerSet& s) { PixCopy8(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    case 16: Walk(set, [](CPixmapWalkerSet& s) { PixCopy16(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    case 32: Walk(set, [](CPixmapWalkerSet& s) { PixCopy32(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    default: break;
  }
}

void PixmapSwap(CPixmap& a, CPixmap& b) { PixmapSwapArea(a, b, a.GetBounds(), b.GetBounds(), 0, -1, 0, -1); }

void PixmapSwapArea(CPixmap& a, CPixmap& b, const CRectL& areaA, const CRectL& areaB, std::int32_t firstA,
                    std::int32_t countA, std::int32_t firstB, std::int32_t countB) {
  CPixmapWalkerSet set(&a, areaA, firstA, countA, &b, areaB, firstB, countB);
  if (set.GetStepCount() < 2) return;
  switch (a.GetDepth()) {
    case 8: Walk(set, [](CPixmapWalkerSet& s) { PixSwap8(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    case 16: Walk(set, [](CPixmapWalkerSet& s) { PixSwap16(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    case 32: Walk(set, [](CPixmapWalkerSet& s) { PixSwap32(s.Step(0).Descriptor(), s.Step(1).Descriptor()); }); break;
    default: break;
  }
}

void PixmapFill(CPixmap& pixmap, const void* values, std::int32_t first, std::int32_t count) {
  PixmapFillArea(pixmap, pixmap.GetBounds(), values, first, count);
}

// `values` is read as an array of samples of the pixmap's depth, so a 16-bit pixmap needs
// std::uint16_t entries. Null passes through to the kernel and fills with 0.
void PixmapFillArea(CPixmap& pixmap, const CRectL& area, const void* values, std::int32_t first, std::int32_t count) {
  CPixmapWalkerSet set(&pixmap, area, first, count);
  switch (pixmap.GetDepth()) {
    case 8:
      Walk(set, [values](CPixmapWalkerSet& s) {
        PixFill8(s.Step(0).Descriptor(), static_cast<const std::uint8_t*>(values));
      });
      break;
    case 16:
      Walk(set, [values](CPixmapWalkerSet& s) {
        PixFill16(s.Step(0).Descriptor(), static_cast<const std::uint16_t*>(values));
      });
      break;
    case 32:
      Walk(set, [values](CPixmapWalkerSet& s) {
        PixFill32(s.Step(0).Descriptor(), static_cast<const std::uint32_t*>(values));
      });
      break;
    default: break;
  }
}

void PixmapInvert(CPixmap& pixmap) { PixmapInvertArea(pixmap, pixmap.GetBounds(), 0, -1); }

void PixmapInvertArea(CPixmap& pixmap, const CRectL& area, std::int32_t first, std::int32_t count) {
  CPixmapWalkerSet set(&pixmap, area, first, count);
  switch (pixmap.GetDepth()) {
    case 8: Walk(set, [](CPixmapWalkerSet& s) { PixInvert8(s.Step(0).Descriptor()); }); break;
    case 16: Walk(set, [](CPixmapWalkerSet& s) { PixInvert16(s.Step(0).Descriptor()); }); break;
    case 32: Walk(set, [](CPixmapWalkerSet& s) { PixInvert32(s.Step(0).Descriptor()); }); break;
    default: break;
  }
}

void PixmapPack(CPixmap& dst, CPixmap& src) { PixmapPackArea(dst, src, dst.GetBounds(), src.GetBounds()); }

void PixmapPackArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea) {
  // One or two planes are packed as grey from plane 0, three or more as RGB from the first three.
  // The clamp also keeps the walk from asking for more planes than the kernels read.
  const std::int32_t planes = std::clamp(src.GetPlaneCount(), 1, 3);
  CPixmapWalkerSet set(&dst, dstArea, 0, 1, &src, srcArea, 0, planes);
  if (set.GetStepCount() < 2) return;
  if (planes < 3)
    Walk(set, [](CPixmapWalkerSet& s) { PixPackGray(s.Step(0).Descriptor(), s.Step(1).Descriptor()); });
  else
    Walk(set, [](CPixmapWalkerSet& s) { PixPackRGB(s.Step(0).Descriptor(), s.Step(1).Descriptor()); });
}

void PixmapPackOpaque(CPixmap& dst, CPixmap& src) { PixmapPackOpaqueArea(dst, src, dst.GetBounds(), src.GetBounds()); }

void PixmapPackOpaqueArea(CPixmap& dst, CPixmap& src, const CRectL& dstArea, const CRectL& srcArea) {
  // Holding the count to 1..4 keeps planes - 1 a valid index into kPacks. A source with five
  // planes is treated as four, with plane 3 as alpha.
  const std::int32_t planes = std::clamp(src.GetPlaneCount(), 1, 4);
  CPixmapWalkerSet set(&dst, dstArea, 0, 1, &src, srcArea, 0, planes);
  if (set.GetStepCount() < 2) return;
  using Pack = void (*)(const CPixelBuffer&, const CPixelBuffer&);
  // Ordered by plane count: grey, grey with alpha, RGB, RGB with alpha. The odd counts have no
  // alpha plane and get 255 in the fourth byte.
  static constexpr Pack kPacks[4] = {PixPackGrayOpaque, PixPackGrayAlpha, PixPackRGBOpaque, PixPackRGBA};
  Pack pack = kPacks[planes - 1];
  Walk(set, [pack](CPixmapWalkerSet& s) { pack(s.Step(0).Descriptor(), s.Step(1).Descriptor()); });
}

void PixmapReverse(CPixmap& pixmap) { PixmapReverseArea(pixmap, pixmap.GetBounds()); }

// No depth test is made here, while PixReverse32 swaps four bytes per pixel, so the pixmap must
// have 32-bit samples.
void PixmapReverseArea(CPixmap& pixmap, const CRectL& area) {
  CPixmapWalkerSet set(&pixmap, area, 0, -1);
  Walk(set, [](CPixmapWalkerSet& s) { PixReverse32(s.Step(0).Descriptor()); });
}

}  // namespace Tarvo
