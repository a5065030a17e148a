// Mask blends: runs of 15-bit three-sample pixels blended in place towards
// a colour under a mask, for overlays and transparency checkerboards.
#include <cstring>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

// Blends a colour into four-word pixels, mixing words 1 to 3 under an 8-bit or 15-bit mask. The
// mask value is turned into a share of the old pixel through a coverage table, or picks a colour
// and its own share from a colour table; the checkerboard uses the mask directly. Bit 15 of the
// mode chooses between painting the colour and multiplying by it, and Mix does the final blending
// in each case. A weight v of 0 returns p and 32768 returns q exactly.
inline uint16_t Mix(int32_t p, int32_t q, int32_t v) {
  return uint16_t(p + int32_t((int64_t(v) * (q - p) + 16384) >> 15));
}

inline int32_t Multiply(uint32_t x, uint32_t c) {
  // With at most one factor above 1.0 the product stays within 16 bits, but two such factors could
  // pass it, so the larger is returned instead. 16384 times 16384 gives 8192.
  if (x > 32768 && c > 32768) return int32_t(x > c ? x : c);
  return int32_t((x * c + 16384) >> 15);
}

// This bit lies inside the low 16 bits read as the amount, so whenever the amount is used the bit
// is clear and the amount is at most 32767.
constexpr uint32_t kPaint = 0x8000;

// The blend of slots 176 and 177 with coverage h (the share of the old
// pixel that remains).
inline void Effect(uint16_t* px, const ZelvBlendColor* color, uint32_t mode, uint32_t h) {
  if (h >= 32768) return;
  const int32_t amount = int32_t(mode & 0xFFFF);
  for (int k = 0; k < 3; ++k) {
    const int32_t x = px[k + 1], c = color->c[k];
    int32_t r = Multiply(uint32_t(x), uint32_t(c));
    if (amount != 0) r = Mix(r, c, amount);
    // For x = 32768, c = 16384, amount 0 and h = 16384, r is 16384 and the result is 24576,
    // halfway back to the old sample.
    px[k + 1] = h == 0 ? uint16_t(r) : Mix(r, x, int32_t(h));
  }
}

inline void Paint(uint16_t* px, const ZelvBlendColor* color, uint32_t h) {
  if (h >= 32768) return;
  for (int k = 0; k < 3; ++k) px[k + 1] = h == 0 ? color->c[k] : Mix(color->c[k], px[k + 1], int32_t(h));
}

// The interpolated coverage of a 15-bit mask value; values above 1.0 read
// as 1.0, so the lookup stays inside the 256-entry table.
inline uint32_t WideCoverage(uint32_t m, const uint16_t* table) {
  if (m > 32768) m = 32768;
  const uint32_t i = (m * 255) >> 15, f = (m * 255) & 32767;
  int32_t h = table[i];
  // At m = 32768 the index is 255 and f is 0, so skipping the step avoids reading entry 256. For m
  // = 16384 the index is 127 and f is 16384, halfway to entry 128.
  if (f != 0) h += ((int32_t(table[i + 1]) - h) * int32_t(f) + 16384) >> 15;
  return uint32_t(h);
}

}  // namespace

void ZelvPaintThroughCoverage(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color,
                              const uint16_t* coverage) {
  for (uint32_t i = 0; i < count; ++i, px += 4) Paint(px, color, coverage[mask[i]]);
}

void ZelvBlendMask(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color, uint32_t mode,
                   const uint16_t* coverage) {
  if (mode & kPaint) {
    ZelvSlot<ZelvPaintKernel>(179)(mask, px, count, color, coverage);
    return;
  }
  for (uint32_t i = 0; i < count; ++i, px += 4) Effect(px, color, mode, coverage[mask[i]]);
}

void ZelvBlendWideMask(const uint16_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color, uint32_t mode,
                       const uint16_t* coverage) {
  for (uint32_t i = 0; i < count; ++i, px += 4) {
    const uint32_t h = WideCoverage(mask[i], coverage);
    if (mode & kPaint) {
      Paint(px, color, h);
    } else {
      Effect(px, color, mode, h);
    }
  }
}

void ZelvBlendColorTable(const uint8_t* mask, uint16_t* px, uint32_t count, const uint16_t (*table)[4], uint32_t mode) {
  const int32_t amount = int32_t(mode & 0xFFFF);
  for (uint32_t i = 0; i < count; ++i, px += 4) {
    const uint16_t* e = table[mask[i]];
    const uint32_t h = e[0];
    // Word 0 of an entry is the share of the new colour, the reverse of the coverage tables, so 0
    // leaves the pixel alone and 32768 or more replaces it.
    if (h == 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t x = px[k + 1], c = e[k + 1];
      if (mode & kPaint) {
        px[k + 1] = h >= 32768 ? uint16_t(c) : Mix(x, c, int32_t(h));
      } else {
        int32_t r = Multiply(uint32_t(x), uint32_t(c));
        if (amount != 0) r = Mix(r, c, amount);
        px[k + 1] = h >= 32768 ? uint16_t(r) : Mix(x, r, int32_t(h));
      }
    }
  }
}

void ZelvBlendChecker(const uint8_t* mask, uint16_t* px, uint32_t rows, uint32_t columns, int32_t firstRow,
                      int32_t firstColumn, uint32_t checkerBit, const ZelvBlendColor* a, const ZelvBlendColor* b) {
  for (uint32_t r = 0; r < rows; ++r) {
    // Unsigned coordinates let the pattern run on evenly through negative origins. With checkerBit
    // 8 the squares are 8 pixels wide: column 8 of row 0 takes b, column 8 of row 8 takes a.
    const uint32_t y = uint32_t(firstRow) + r;
    for (uint32_t c = 0; c < columns; ++c, ++mask, px += 4) {
      const uint32_t x = uint32_t(firstColumn) + c;
      const ZelvBlendColor* color = ((x ^ y) & checkerBit) ? b : a;
      const uint32_t m = *mask;
      if (m == 255) continue;
      if (m == 0) {
        // A mask of 0 copies the colour's four words, the first included, while the mixed case
        // leaves the pixel's first word as it was.
        std::memcpy(px, color, 8);
        continue;
      }
      const int32_t o = int32_t((m * 257 + 1) >> 1);
      for (int k = 0; k < 3; ++k) px[k + 1] = Mix(color->c[k], px[k + 1], o);
    }
  }
}
