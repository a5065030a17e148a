/*
 * Applies per-sample operations to 8-bit planes: most public functions hand a small operation to a
 * shared loop, and the loops take width and height from the destination alone. ForEachRow drives
 * the table, arithmetic and mask functions plane by plane; Backwards drives whatever draws random
 * numbers, since there the visiting order decides the result. Each loop reads a position's samples
 * before writing them, which is what lets the in-place forms pass one buffer as both source and
 * destination. The only state that outlives a call is the random seed, the caller's or the shared
 * one.
 */
#include "framework/draw/PixelCompositing.h"

#include <algorithm>

#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {

namespace compositing {

struct Area {
  std::int32_t width;
  std::int32_t height;
};

// Keeps only the extent; the origin is dropped because Row counts rows from 0 at the plane
// pointer.
Area AreaOf(const CPixelBuffer& b) {
  CRectL r;
  b.GetBounds(r);
  return {r.right - r.left, r.bottom - r.top};
}

// Widening y first keeps the product in 64 bits on very large planes. Neither y nor the plane
// number is checked.
std::uint8_t* Row(const CPixelBuffer& b, std::int32_t plane, std::int32_t y) {
  return b.GetPlane(plane) + std::int64_t{y} * b.RowBytes();
}

std::uint8_t Clamp(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Every plane of dst, one row at a time: fn(plane, y, width).
template <class Fn>
void ForEachRow(const CPixelBuffer& dst, std::int32_t planes, Fn fn) {
  const Area a = AreaOf(dst);
  for (std::int32_t p = 0; p < planes; ++p)
    for (std::int32_t y = 0; y < a.height; ++y) fn(p, y, a.width);
}

template <class Op>
void Binary(const CPixelBuffer& dst, const CPixelBuffer& src, Op op) {
  // op gets the old destination sample first and the source sample second, an order the
  // subtractions depend on.
  ForEachRow(dst, dst.PlaneCount(), [&](std::int32_t p, std::int32_t y, std::int32_t width) {
    std::uint8_t* d = Row(dst, p, y);
    const std::uint8_t* s = Row(src, p, y);
    for (std::int32_t x = 0; x < width; ++x) d[x] = op(d[x], s[x]);
  });
}

template <class Op>
void BinaryCopy(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, Op op) {
  ForEachRow(dst, dst.PlaneCount(), [&](std::int32_t p, std::int32_t y, std::int32_t width) {
    std::uint8_t* d = Row(dst, p, y);
    const std::uint8_t *sa = Row(a, p, y), *sb = Row(b, p, y);
    for (std::int32_t x = 0; x < width; ++x) d[x] = op(sa[x], sb[x]);
  });
}

// The first plane of dst from the first `planes` planes of src.
template <class Op>
void AcrossPlanes(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t planes, Op op) {
  const Area a = AreaOf(dst);
  for (std::int32_t y = 0; y < a.height; ++y) {
    std::uint8_t* d = Row(dst, 0, y);
    // Four slots limit the plane count: a larger `planes` would run past s and v. Unused entries
    // stay null or zero.
    const std::uint8_t* s[4] = {};
    for (std::int32_t p = 0; p < planes; ++p) s[p] = Row(src, p, y);
    for (std::int32_t x = 0; x < a.width; ++x) {
      std::int32_t v[4] = {};
      for (std::int32_t p = 0; p < planes; ++p) v[p] = s[p][x];
      d[x] = static_cast<std::uint8_t>(op(v));
    }
  }
}

// Draws in the order the random forms promise: planes last to first, rows
// bottom up, pixels right to left.
template <class Fn>
void Backwards(const CPixelBuffer& dst, std::int32_t planes, Fn fn) {
  const Area a = AreaOf(dst);
  // A pixel's place in this order fixes its share of the random sequence, so changing the nesting
  // or a direction would give the same seed a different picture.
  for (std::int32_t p = planes - 1; p >= 0; --p)
    for (std::int32_t y = a.height - 1; y >= 0; --y)
      for (std::int32_t x = a.width - 1; x >= 0; --x) fn(p, y, x);
}

// Approximates a normal variate by summing uniform ones. Draws run from 0 to 32767, so twelve have
// a mean sum of 12 x 16383.5 = 196602, and subtracting that centres the result on 0. Twelve
// uniform variates of unit range have a total variance of 1, so dividing by 32767 leaves a
// standard deviation of about `amount`. The extremes are 6 x amount either way: amount 10 stays
// within -60..60.
std::int32_t Noise(std::uint32_t& seed, std::int32_t amount) {
  std::int64_t sum = 0;
  for (int i = 0; i < 12; ++i) sum += noise_random(seed);
  // 196602 x amount passes the signed 32-bit range once amount exceeds 10923, hence the 64-bit
  // product. Division truncates toward 0.
  return static_cast<std::int32_t>(std::int64_t{amount} * (sum - 196602) / 32767);
}

// Every sample of every plane makes its own twelve draws, so the planes of a pixel get different
// noise.
void AddNoise(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t amount, std::uint32_t& seed) {
  Backwards(dst, dst.PlaneCount(), [&](std::int32_t p, std::int32_t y, std::int32_t x) {
    Row(dst, p, y)[x] = Clamp(Row(src, p, y)[x] + Noise(seed, amount));
  });
}

void Dissolve(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t planes, const std::uint8_t* colour,
              std::int32_t threshold, std::uint32_t& seed) {
  // Backwards is told of one plane and the planes are looped inside, so a pixel makes a single
  // draw and takes the colour in all its planes together.
  Backwards(dst, 1, [&](std::int32_t, std::int32_t y, std::int32_t x) {
    const bool take = noise_random(seed) < threshold;
    for (std::int32_t p = 0; p < planes; ++p) Row(dst, p, y)[x] = take ? colour[p] : Row(src, p, y)[x];
  });
}

// The mask families, one row at a time: fn(dst row, mask row, plane, y,
// width). The samples m = 255 and m = 0 cost a copy or nothing.
template <class Fn>
void Masked(const CPixelBuffer& dst, const CPixelBuffer& mask, std::int32_t planes, Fn fn) {
  // Plane 0 of the mask serves every plane and is read again for each. With two or more planes it
  // must therefore not share memory with a destination plane, or later planes would see changed
  // weights.
  ForEachRow(dst, planes, [&](std::int32_t p, std::int32_t y, std::int32_t width) {
    fn(Row(dst, p, y), Row(mask, 0, y), p, y, width);
  });
}

// The weights add up to 255: m = 64 gives `over` 64/255 and `under` 191/255. The cast keeps only
// the low byte, so the two scaled parts must not sum above 255.
std::uint8_t Mix(const CBlendTable& t, std::uint8_t m, std::uint8_t over, std::uint8_t under) {
  return static_cast<std::uint8_t>(t.Scale(m, over) + t.Scale(static_cast<std::uint8_t>(255 - m), under));
}

void MaskBlend(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask, const CBlendTable& t,
               std::int32_t planes) {
  Masked(dst, mask, planes,
         [&](std::uint8_t* d, const std::uint8_t* m, std::int32_t p, std::int32_t y, std::int32_t w) {
           const std::uint8_t* s = Row(src, p, y);
           for (std::int32_t x = 0; x < w; ++x) {
             // The destination is its own lower layer, so weight 0 leaves it alone. Weight 255
             // copies the source without going through the table.
             if (m[x] == 0) continue;
             d[x] = m[x] == 255 ? s[x] : Mix(t, m[x], s[x], d[x]);
           }
         });
}

void MaskMix(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& mask,
             const CBlendTable& t, std::int32_t planes) {
  Masked(dst, mask, planes,
         [&](std::uint8_t* d, const std::uint8_t* m, std::int32_t p, std::int32_t y, std::int32_t w) {
           const std::uint8_t *va = Row(a, p, y), *vb = Row(b, p, y);
           for (std::int32_t x = 0; x < w; ++x)
             d[x] = m[x] == 255 ? vb[x] : m[x] == 0 ? va[x] : Mix(t, m[x], vb[x], va[x]);
         });
}

void MaskOverColor(const CPixelBuffer& dst, const CPixelBuffer& src, const CPixelBuffer& mask,
                   const std::uint8_t* colour, const CBlendTable& t, std::int32_t invert, std::int32_t planes) {
  Masked(dst, mask, planes,
         [&](std::uint8_t* d, const std::uint8_t* m, std::int32_t p, std::int32_t y, std::int32_t w) {
           const std::uint8_t* s = Row(src, p, y);
           const std::uint8_t c = colour[p];
           for (std::int32_t x = 0; x < w; ++x) {
             // Inverting before the tests for 0 and 255 swaps the shortcuts too: with invert set,
             // a mask sample of 255 yields the pure colour.
             const std::uint8_t k = invert ? static_cast<std::uint8_t>(255 - m[x]) : m[x];
             d[x] = k == 255 ? s[x] : k == 0 ? c : Mix(t, k, s[x], c);
           }
         });
}

// The mask favours the first operand here: 255 gives a and 0 gives b, the reverse of MaskMix.
void MaskColors(const CPixelBuffer& dst, const CPixelBuffer& mask, const std::uint8_t* a, const std::uint8_t* b,
                const CBlendTable& t, std::int32_t planes) {
  Masked(dst, mask, planes, [&](std::uint8_t* d, const std::uint8_t* m, std::int32_t p, std::int32_t, std::int32_t w) {
    for (std::int32_t x = 0; x < w; ++x) d[x] = m[x] == 255 ? a[p] : m[x] == 0 ? b[p] : Mix(t, m[x], a[p], b[p]);
  });
}

template <void (*Convert)(std::uint8_t*, std::uint8_t*, std::uint8_t*)>
void ConvertPlanes(const CPixelBuffer& dst, const CPixelBuffer& src) {
  const Area a = AreaOf(dst);
  for (std::int32_t y = 0; y < a.height; ++y) {
    std::uint8_t *d0 = Row(dst, 0, y), *d1 = Row(dst, 1, y), *d2 = Row(dst, 2, y);
    const std::uint8_t *s0 = Row(src, 0, y), *s1 = Row(src, 1, y), *s2 = Row(src, 2, y);
    for (std::int32_t x = 0; x < a.width; ++x) {
      // Convert overwrites its arguments, so it gets copies; otherwise a separate source would be
      // changed as well.
      std::uint8_t c0 = s0[x], c1 = s1[x], c2 = s2[x];
      Convert(&c0, &c1, &c2);
      d0[x] = c0;
      d1[x] = c1;
      d2[x] = c2;
    }
  }
}

}  // namespace compositing

using namespace compositing;  // NOLINT(google-build-using-namespace)

void PixMap8(const CPixelBuffer& dst, const std::uint8_t* table) {
  ForEachRow(dst, dst.PlaneCount(), [&](std::int32_t p, std::int32_t y, std::int32_t width) {
    std::uint8_t* d = Row(dst, p, y);
    for (std::int32_t x = 0; x < width; ++x) d[x] = table[d[x]];
  });
}

void PixMapCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* table) {
  Binary(dst, src, [&](std::uint8_t, std::uint8_t s) { return table[s]; });
}

void PixMapRows8(const CPixelBuffer& dst, const std::uint8_t* table, std::int32_t row) {
  PixMap8(dst, table + std::int64_t{row} * 256);
}

// Wraps modulo 256: 200 + 100 gives 44, where the saturating forms give 255.
void PixAdd8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  Binary(dst, src, [](std::uint8_t d, std::uint8_t s) { return static_cast<std::uint8_t>(d + s); });
}
void PixAddCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b) {
  BinaryCopy(dst, a, b, [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + y); });
}
void PixAddSaturate8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  Binary(dst, src, [](std::uint8_t d, std::uint8_t s) { return Clamp(d + s); });
}
void PixAddSaturateCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b) {
  BinaryCopy(dst, a, b, [](std::uint8_t x, std::uint8_t y) { return Clamp(x + y); });
}
// The source sample is an index, not an amount: the signed offset found there is added to dst. 250
// with offset 20 ends at 255, 5 with offset -20 at 0.
void PixAddOffset8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* offsets) {
  Binary(dst, src, [&](std::uint8_t d, std::uint8_t s) { return Clamp(std::int32_t{d} + offsets[s]); });
}
void PixAddOffsetCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b,
                       const std::int32_t* offsets) {
  BinaryCopy(dst, a, b, [&](std::uint8_t x, std::uint8_t y) { return Clamp(std::int32_t{x} + offsets[y]); });
}
void PixSubtract8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  Binary(dst, src, [](std::uint8_t d, std::uint8_t s) { return static_cast<std::uint8_t>(d - s); });
}
void PixSubtractCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b) {
  BinaryCopy(dst, a, b, [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x - y); });
}
void PixSubtractSaturate8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  Binary(dst, src, [](std::uint8_t d, std::uint8_t s) { return Clamp(d - s); });
}
void PixSubtractSaturateCopy8(const CPixelBuffer& dst, const CPixelBuffer& a, const CPixelBuffer& b) {
  BinaryCopy(dst, a, b, [](std::uint8_t x, std::uint8_t y) { return Clamp(x - y); });
}
// Rounds down, so 3 and 4 give 3.
void PixAverage8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  Binary(dst, src, [](std::uint8_t d, std::uint8_t s) { return static_cast<std::uint8_t>((d + s) / 2); });
}
// Rounds halves up, unlike PixAverage8: 3 and 4 give (3 + 4 + 1) / 2 = 4.
void PixMeanOf2Planes8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  AcrossPlanes(dst, src, 2, [](const std::int32_t* v) { return (v[0] + v[1] + 1) / 2; });
}
void PixMeanOf3Planes8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  AcrossPlanes(dst, src, 3, [](const std::int32_t* v) { return (v[0] + v[1] + v[2] + 2) / 3; });
}
void PixMeanOf4Planes8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  AcrossPlanes(dst, src, 4, [](const std::int32_t* v) { return (v[0] + v[1] + v[2] + v[3] + 2) / 4; });
}
void PixMaxOf3Planes8(const CPixelBuffer& dst, const CPixelBuffer& src) {
  AcrossPlanes(dst, src, 3, [](const std::int32_t* v) { return std::max({v[0], v[1], v[2]}); });
}

// The pointers carry both input and output, so all work is done on int copies. For (200, 100, 50),
// V = 200 and m = 50, so S = (150 x 255 + 100) / 200 = 191 and H = 50 x 43 / 150 = 14. PixHSVToRGB
// turns (14, 191, 200) back into (200, 100, 50).
void PixRGBToHSV(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  const std::int32_t R = *r, G = *g, B = *b;
  const std::int32_t V = std::max({R, G, B}), m = std::min({R, G, B});
  std::int32_t H = 0, S = 0;
  if (V != 0) {
    S = ((V - m) * 255 + V / 2) / V;
    // S is 0 only for greys, since a spread of 1 already gives at least 1 for any V up to 255. The
    // test thus also keeps d above 0 in the divisions below.
    if (S != 0) {
      const std::int32_t d = V - m;
      // Red wins ties, then blue. The red sector is centred on 0 and can go negative: magenta
      // (255, 0, 255) gives -43, which the final & 0xFF wraps to 213. Green is centred on 85, blue
      // on 170.
      if (R == V) {
        H = (G - B) * 43 / d;
      } else if (B == V) {
        H = (R - G) * 43 / d + 170;
      } else {
        H = (B - R) * 43 / d + 85;
      }
    }
  }
  *r = static_cast<std::uint8_t>(H & 0xFF);
  *g = static_cast<std::uint8_t>(S);
  *b = static_cast<std::uint8_t>(V);
}

// The products need unsigned arithmetic: the largest, 65280 x 65535, lies just below 2^32 and
// would overflow a signed 32-bit integer.
void PixHSVToRGB(std::uint8_t* h, std::uint8_t* s, std::uint8_t* v) {
  const std::uint32_t H = *h, S = *s, V = *v;
  std::uint32_t R = V, G = V, B = V;
  // Greys bypass the scaling because it loses a little: with S = 0 and V = 200, p would be 255 x
  // 200 / 256 = 199.
  if (S != 0) {
    // k is the sector, 0..5, and f the position within it, stretched to 0..252. S x f reaches at
    // most 64260 and S x (255 - f) at most 65025, so neither subtraction from 65535 goes below 0.
    const std::uint32_t k = H / 43, f = (H % 43) * 6;
    const std::uint32_t p = ((255 - S) * V) >> 8;
    const std::uint32_t q = ((V << 8) * (65535 - S * f)) >> 24;
    const std::uint32_t t = ((V << 8) * (65535 - S * (255 - f))) >> 24;
    switch (k) {
      case 0: R = V, G = t, B = p; break;
      case 1: R = q, G = V, B = p; break;
      case 2: R = p, G = V, B = t; break;
      case 3: R = p, G = q, B = V; break;
      case 4: R = t, G = p, B = V; break;
      default: R = V, G = p, B = q; break;
    }
  }
  *h = static_cast<std::uint8_t>(R);
  *s = static_cast<std::uint8_t>(G);
  *v = static_cast<std::uint8_t>(B);
}

void PixPlanesRGBToHSV(const CPixelBuffer& dst) { ConvertPlanes<PixRGBToHSV>(dst, dst); }
void PixPlanesRGBToHSVCopy(const CPixelBuffer& dst, const CPixelBuffer& src) { ConvertPlanes<PixRGBToHSV>(dst, src); }
void PixPlanesHSVToRGB(const CPixelBuffer& dst) { ConvertPlanes<PixHSVToRGB>(dst, dst); }
void PixPlanesHSVToRGBCopy(const CPixelBuffer& dst, const CPixelBuffer& src) { ConvertPlanes<PixHSVToRGB>(dst, src); }

// Dividing by 128 maps draws of 0..32767 onto 0..255 by keeping their upper eight bits. The return
// value equals the seed left in *seed.
std::uint32_t PixRandomFillSeeded8(const CPixelBuffer& dst, std::uint32_t* seed) {
  Backwards(dst, dst.PlaneCount(), [&](std::int32_t p, std::int32_t y, std::int32_t x) {
    Row(dst, p, y)[x] = static_cast<std::uint8_t>(noise_random(*seed) / 128);
  });
  return *seed;
}

// Hands over the address of the shared state itself, so each fill continues where the last
// unseeded call stopped.
void PixRandomFill8(const CPixelBuffer& dst) { PixRandomFillSeeded8(dst, &noise_random_seed()); }

void PixAddNoise8(const CPixelBuffer& dst, std::int32_t amount) { AddNoise(dst, dst, amount, noise_random_seed()); }
void PixAddNoiseCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t amount) {
  AddNoise(dst, src, amount, noise_random_seed());
}
void PixAddNoiseSeeded8(const CPixelBuffer& dst, std::int32_t amount, std::uint32_t* seed) {
  AddNoise(dst, dst, amount, *seed);
}
void PixAddNoiseSeededCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t amount,
                            std::uint32_t* seed) {
  AddNoise(dst, src, amount, *seed);
}

void PixDissolve8(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold) {
  Dissolve(dst, dst, 1, colour, threshold, noise_random_seed());
}
void PixDissolveCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                      std::int32_t threshold) {
  Dissolve(dst, src, 1, colour, threshold, noise_random_seed());
}
void PixDissolveSeeded8(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold,
                        std::uint32_t* seed) {
  Dissolve(dst, dst, 1, colour, threshold, *seed);
}
void PixDissolveSeededCopy8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                            std::int32_t threshold, std::uint32_t* seed) {
  Dissolve(dst, src, 1, colour, threshold, *seed);
}
// Makes the same draws in the same order as Dissolve, so an equal size, seed and threshold puts b
// exactly where Dissolve would put its colour.
void PixDither2Seeded8(const CPixelBuffer& dst, const std::uint8_t* a, const std::uint8_t* b, std::int32_t threshold,
                       std::uint32_t* seed) {
  Backwards(dst, 1, [&](std::int32_t, std::int32_t y, std::int32_t x) {
    Row(dst, 0, y)[x] = noise_random(*seed) < threshold ? b[0] : a[0];
  });
}
void PixDissolveRGB(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold) {
  Dissolve(dst, dst, 3, colour, threshold, noise_random_seed());
}
void PixDissolveRGBCopy(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                        std::int32_t threshold) {
  Dissolve(dst, src, 3, colour, threshold, noise_random_seed());
}
void PixDissolveRGBSeeded(const CPixelBuffer& dst, const std::uint8_t* colour, std::int32_t threshold,
                          std::uint32_t* seed) {
  Dissolve(dst, dst, 3, colour, threshold, *seed);
}
void PixDissolveRGBSeededCopy(const CPixelBuffer& dst, const CPixelBuffer& src, const std::uint8_t* colour,
                              std::int32_t threshold, std::uint32_t* seed) {
  Dissolve(dst, src, 3, colour, threshold, *seed);
}

// Defines four functions per plane count. n is pasted into the names and also passed on as the
// plane count, so dst.PlaneCount() is not consulted and the destination and sources need at least
// n planes.
#define KESTRIN_MASK_FAMILY(n)                                                                                         \
  void PixMaskBlend##n(const CPixelBuffer& d, const CPixelBuffer& s, const CPixelBuffer& m, const CBlendTable& t) {    \
    MaskBlend(d, s, m, t, n);                                                                                          \
  }                                                                                                                    \
  void PixMaskMix##n(const CPixelBuffer& d, const CPixelBuffer& a, const CPixelBuffer& b, const CPixelBuffer& m,       \
                     const CBlendTable& t) {                                                                           \
    MaskMix(d, a, b, m, t, n);                                                                                         \
  }                                                                                                                    \
  void PixMaskOverColor##n(const CPixelBuffer& d, const CPixelBuffer& s, const CPixelBuffer& m, const std::uint8_t* c, \
                           const CBlendTable& t, std::int32_t invert) {                                                \
    MaskOverColor(d, s, m, c, t, invert, n);                                                                           \
  }                                                                                                                    \
  void PixMaskColors##n(const CPixelBuffer& d, const CPixelBuffer& m, const std::uint8_t* a, const std::uint8_t* b,    \
                        const CBlendTable& t) {                                                                        \
    MaskColors(d, m, a, b, t, n);                                                                                      \
  }
KESTRIN_MASK_FAMILY(1)
KESTRIN_MASK_FAMILY(2)
KESTRIN_MASK_FAMILY(3)
KESTRIN_MASK_FAMILY(4)
#undef KESTRIN_MASK_FAMILY

}  // namespace Tarvo
