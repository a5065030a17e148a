/*
 * Row kernels that rebuild, clean, smooth and sharpen colour from a few neighbouring rows per
 * call. They keep no state, so the caller fixes the order of passes and supplies rows readable up
 * to two samples beyond either end. Where a kernel treats sites differently, the parity of col + x
 * decides, so col must be the image column of sample 0. Sums run in 32-bit integers and are
 * clipped where they could leave 16 bits. Outputs must not overlap the neighbour rows being read,
 * or later samples would see finished values.
 */
#include "raw/kernels/wz_fuji_kernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Clips before narrowing, as a bare cast would wrap -1 to 65535; top must itself lie in 0..65535.
inline uint16_t FujiClip(int32_t v, int32_t top = 65535) { return uint16_t(std::min(std::max(v, 0), top)); }

inline bool FujiGreen(int32_t col) { return (col & 1) != 0; }
// Meaningful for even columns: row 0 is red at columns 0 and 4 and blue at 2 and 6, and row 1
// swaps them.
inline bool FujiRed(int32_t row, int32_t col) { return ((row + (col >> 1)) & 1) == 0; }

}  // namespace

void RefDemosaicFujiPassA16(const uint16_t* const* rows, uint16_t* dst, uint32_t count, int32_t, int32_t col) {
  const uint16_t* up = rows[1];
  const uint16_t* mid = rows[2];
  const uint16_t* down = rows[3];
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t v = mid[x];
    int32_t n[4], o[4];
    if (FujiGreen(col + x)) {
      // n holds the same-colour neighbours and o the nearest samples of other colours. The rows of
      // o differ by site because of the half-row stagger: the row above for greens, the row below
      // for red and blue.
      n[0] = up[x], n[1] = down[x], n[2] = mid[x - 2], n[3] = mid[x + 2];
      o[0] = mid[x - 1], o[1] = mid[x + 1], o[2] = up[x - 1], o[3] = up[x + 1];
    } else {
      n[0] = up[x - 2], n[1] = up[x + 2], n[2] = down[x - 2], n[3] = down[x + 2];
      o[0] = mid[x - 1], o[1] = mid[x + 1], o[2] = down[x - 1], o[3] = down[x + 1];
    }
    const int32_t lo = std::min({n[0], n[1], n[2], n[3]}), hi = std::max({n[0], n[1], n[2], n[3]});
    const int32_t otherLo = std::min({o[0], o[1], o[2], o[3]}), otherHi = std::max({o[0], o[1], o[2], o[3]});
    // A sample of 30000 over hi = 10000 is hot while otherHi is at most 26000; a brighter other
    // colour suggests real detail and keeps it. For dead samples the second test can fail only
    // once lo exceeds 12000.
    const bool hot = v > 8000 && v > hi + 8000 && otherHi <= hi + 16000;
    const bool dead = v + 6000 < lo && otherLo + 12000 >= lo;
    dst[x] = hot || dead ? uint16_t((n[0] + n[1] + n[2] + n[3] + 2) >> 2) : uint16_t(v);
  }
}

void RefDemosaicFujiPassB16(const uint16_t* up, const uint16_t* mid, const uint16_t* down, uint16_t* outFalling,
                            uint16_t* outRising, uint32_t count, int32_t, int32_t col) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    if (FujiGreen(col + x)) {
      outFalling[x] = outRising[x] = mid[x];
      continue;
    }
    const int32_t c = mid[x];
    // Equals the mean of the two greens plus a quarter of the site colour's second difference.
    // Greens 100 and 104 with c = 200 between 190 and 190 give (808 - 380 + 2) >> 2 = 107.
    outFalling[x] = FujiClip((2 * (mid[x - 1] + c + down[x + 1]) - up[x - 2] - down[x + 2] + 2) >> 2);
    outRising[x] = FujiClip((2 * (mid[x + 1] + c + down[x - 1]) - up[x + 2] - down[x - 2] + 2) >> 2);
  }
}

void RefDemosaicFujiPassC16(const uint16_t* const* mosaic, const uint16_t* const* own, const uint16_t* other,
                            uint16_t* dst, uint32_t count, int32_t, int32_t col, uint32_t threshold, bool falling) {
  const uint16_t *m0 = mosaic[0], *m1 = mosaic[1], *m2 = mosaic[2];
  const int32_t s = falling ? 1 : -1;  // column step of the diagonal going down
  for (int32_t x = 0; x < int32_t(count); ++x) {
    if (FujiGreen(col + x)) {
      // The rising call leaves greens and undecided sites alone, so it must run second and on the
      // same dst; other is read only by the falling call.
      if (falling) dst[x] = m1[x];
      continue;
    }
    const int32_t c = m1[x];
    // Each gradient adds the step between the two greens on a diagonal to the second difference of
    // the site's own colour along it.
    const int32_t gradFalling = std::abs(m1[x - 1] - m2[x + 1]) + std::abs(2 * c - m0[x - 2] - m2[x + 2]);
    const int32_t gradRising = std::abs(m1[x + 1] - m2[x - 1]) + std::abs(2 * c - m0[x + 2] - m2[x - 2]);
    if (falling) dst[x] = uint16_t((own[1][x] + other[x] + 1) >> 1);
    const int32_t mine = falling ? gradFalling : gradRising, theirs = falling ? gradRising : gradFalling;
    // The test is strict and threshold is not negative, so with equal thresholds the two calls
    // cannot both replace one site. The 64-bit sum keeps a large unsigned threshold from wrapping.
    if (int64_t(mine) + threshold < int64_t(theirs)) {
      const int32_t a = m1[x - s], b = m2[x + s], m = own[1][x];
      // The weights 2, 6, 2, -1 and -1 add up to 8, so flat areas keep their level.
      dst[x] = FujiClip((2 * (a + 3 * m + b) - own[0][x - 2 * s] - own[2][x + 2 * s] + 4) >> 3);
    }
  }
}

void RefDemosaicFujiPassD16(const uint16_t* const* mosaic, const uint16_t* const* green, uint16_t* outRed,
                            uint16_t* outBlue, uint32_t count, int32_t row, int32_t col) {
  const uint16_t* g = green[1];
  // Colour minus green at a site; green must already be filled in at red and blue sites, one row
  // above and below included.
  auto d = [&](int32_t k, int32_t x) { return int32_t(mosaic[k][x]) - int32_t(green[k][x]); };
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t j = col + x;
    int32_t red, blue;
    if (FujiGreen(j)) {
      // The two nearest of each colour: beside it in its row and diagonally
      // across in the row above.
      const int32_t a = (d(1, x - 1) + d(0, x + 1) + 1) >> 1, b = (d(1, x + 1) + d(0, x - 1) + 1) >> 1;
      // Going one row up and two columns right keeps the parity that FujiRed tests, so the two
      // samples averaged in a share one colour, and those in b share the other.
      const bool leftRed = FujiRed(row, j - 1);
      red = leftRed ? a : b;
      blue = leftRed ? b : a;
    } else {
      const int32_t own = d(1, x);
      // Two columns sideways or one row up or down flips that parity, so these four are of the
      // other colour.
      const int32_t others = (d(1, x - 2) + d(1, x + 2) + d(0, x) + d(2, x) + 2) >> 2;
      const bool isRed = FujiRed(row, j);
      red = isRed ? own : others;
      blue = isRed ? others : own;
    }
    // At a red or blue site the own difference cancels the green, so the original sample comes
    // back exactly.
    outRed[x] = FujiClip(g[x] + red);
    outBlue[x] = FujiClip(g[x] + blue);
  }
}

void RefDemosaicFujiPassE16(const uint16_t* green, const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red,
                            uint16_t* outGreen, uint16_t* blue, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    red[x] = inRed[x];
    outGreen[x] = green[x];
    blue[x] = inBlue[x];
  }
}

void RefDemosaicFujiPassF16(const uint16_t* const* rgb, uint16_t* const* out, uint32_t count, int32_t, int32_t col) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t o = FujiGreen(col + x) ? 0 : 2;  // the row of the two diagonal neighbours
    const int32_t g = rgb[4][x];
    // Visits planes 0 and 2 only; plane 1 is the green that the differences are taken from.
    for (int32_t p = 0; p < 3; p += 2) {
      auto diff = [&](int32_t k, int32_t at) { return int32_t(rgb[3 * k + p][at]) - int32_t(rgb[3 * k + 1][at]); };
      // A difference of 80 at the centre with 0 around it becomes (320 + 4) >> 3 = 40.
      const int32_t sum = 4 * diff(1, x) + diff(1, x - 1) + diff(1, x + 1) + diff(o, x - 1) + diff(o, x + 1);
      out[p][x] = FujiClip(g + ((sum + 4) >> 3));
    }
    out[1][x] = uint16_t(g);
  }
}

void RefDemosaicFujiPassG16(const uint16_t* const* greens, const uint16_t* const* first, const uint16_t* const* second,
                            uint16_t* const* out, uint32_t count, int32_t, int32_t col) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t o = FujiGreen(col + x) ? 0 : 2;
    const int32_t g = greens[1][x];
    const int32_t n = std::max({std::abs(greens[1][x - 1] - g), std::abs(greens[1][x + 1] - g),
                                std::abs(greens[o][x - 1] - g), std::abs(greens[o][x + 1] - g)});
    for (int32_t p = 0; p < 3; ++p) {
      const int32_t f = first[p][x], s = second[p][x];
      // The blend meets s at n = 48 and f at n = 80, so there is no jump at either limit. With f =
      // 300, s = 100 and n = 64 it gives 100 + (3216 >> 5) = 200.
      out[p][x] = n <= 48 ? uint16_t(s) : n >= 80 ? uint16_t(f) : uint16_t(s + (((f - s) * (n - 48) + 16) >> 5));
    }
  }
}

void RefDemosaicFujiPassH16(const uint16_t* const* planes, uint16_t* const* outA, uint16_t* const* outB, uint32_t count,
                            int32_t col, uint32_t limit) {
  // The minimum is taken while still unsigned, since a large limit could turn negative in the
  // cast.
  const int32_t top = int32_t(std::min<uint32_t>(limit, 65535));
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const bool greenSite = FujiGreen(col + x);
    int32_t a[3], b[3];
    for (int32_t p = 0; p < 3; ++p) {
      const uint16_t *u = planes[p], *m = planes[3 + p], *d = planes[6 + p];
      int32_t near, far;
      if (greenSite) {  // row 2i holds the sample, row 2i + 1 an empty position
        // The kept sample is not held to top; only the estimate is.
        a[p] = m[x];
        near = m[x - 1] + m[x + 1] + m[x] + d[x];
        far = m[x - 2] + m[x + 2] + d[x - 2] + d[x + 2] + u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
        // Weights of 4 on four samples and -1 on eight add up to 8. With the near samples at 100
        // and the far ones at 80 the estimate overshoots to (1600 - 640 + 4) >> 3 = 120.
        b[p] = FujiClip((4 * near - far + 4) >> 3, top);
      } else {
        // Here the sample belongs to the lower grid row, so the empty position above it takes its
        // vertical neighbours from u and m instead of m and d.
        b[p] = m[x];
        near = m[x - 1] + m[x + 1] + u[x] + m[x];
        far = u[x - 2] + u[x + 2] + m[x - 2] + m[x + 2] + u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
        a[p] = FujiClip((4 * near - far + 4) >> 3, top);
      }
    }
    for (int32_t p = 0; p < 3; ++p) {
      outA[p][x] = uint16_t(a[p]);
      outB[p][x] = uint16_t(b[p]);
    }
  }
}

void RefSmoothFujiRow16(const uint16_t* const* rows, uint16_t* outRed, uint16_t* outBlue, uint32_t count) {
  for (int32_t p = 0; p < 3; p += 2) {
    uint16_t* out = p == 0 ? outRed : outBlue;
    for (int32_t x = 0; x < int32_t(count); ++x) {
      auto d = [&](int32_t k, int32_t at) { return int32_t(rows[3 * k + p][at]) - int32_t(rows[3 * k + 1][at]); };
      const int32_t sum = d(0, x - 1) + 2 * d(0, x) + d(0, x + 1) + 2 * (d(1, x - 1) + 2 * d(1, x) + d(1, x + 1)) +
                          d(2, x - 1) + 2 * d(2, x) + d(2, x + 1);
      // rows[4] is the green of the middle row, to which the blurred difference is added back.
      out[x] = FujiClip(rows[4][x] + ((sum + 8) >> 4));
    }
  }
}

void RefSharpenFujiRow16(const uint16_t* greenUp, const uint16_t* green, const uint16_t* greenDown,
                         const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red, uint16_t* outGreen,
                         uint16_t* blue, uint32_t count, uint32_t threshold, bool sharpen) {
  const int32_t top = int32_t(std::min<uint32_t>(threshold, 65535));
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t c = green[x];
    // Adds half of the amount by which c exceeds its neighbours' mean: c = 100 among 90s gives
    // (1200 - 360 + 4) >> 3 = 105.
    const int32_t g =
        sharpen ? FujiClip((12 * c - (greenUp[x] + greenDown[x] + green[x - 1] + green[x + 1]) + 4) >> 3, top) : c;
    outGreen[x] = uint16_t(g);
    // The shift uses the green after clipping, so red and blue move by what green really gained, 5
    // in that example.
    red[x] = FujiClip(inRed[x] + g - c, top);
    blue[x] = FujiClip(inBlue[x] + g - c, top);
  }
}
