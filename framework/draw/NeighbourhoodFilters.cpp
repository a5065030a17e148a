/*
 * Computes each destination sample from a small neighbourhood of source samples, plane by plane.
 * The destination's bounds drive the loops and the source is read without bounds checks, so the
 * caller must supply the margin: w - 1 columns and h - 1 rows for window filters, 2 of each for
 * sharpening, softening and relief neighbourhoods, none for the mosaic. The Pix functions at the
 * end mostly pick a sample type, reduction or base value and hand over to the templates in
 * filters. Box means and ranks build their window afresh at the start of each row and then slide
 * it, exchanging one column per step.
 */
#include "framework/draw/NeighbourhoodFilters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/data/Memory.h"

namespace Tarvo {

namespace filters {

struct Area {
  std::int32_t width;
  std::int32_t height;
};

// Only the size is kept, so all later coordinates count from 0 whatever the origin of the bounds.
Area AreaOf(const CPixelBuffer& b) {
  CRectL r;
  b.GetBounds(r);
  return {r.right - r.left, r.bottom - r.top};
}

// The row offset is computed in 64 bits, so tall planes with long rows do not overflow, and is
// added before the cast because RowBytes counts bytes, not samples of T.
template <class T = std::uint8_t>
T* Row(const CPixelBuffer& b, std::int32_t plane, std::int32_t y) {
  return reinterpret_cast<T*>(b.GetPlane(plane) + std::int64_t{y} * b.RowBytes());
}

std::uint8_t Clamp(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Where row r of an h-row window starts, in columns from the window's left.
std::int32_t Slant(std::int32_t r, std::int32_t h, std::int32_t direction) {
  // For h = 3 a positive direction gives starts 2, 1, 0 and a negative one 0, 1, 2. Either way
  // some row reaches h - 1 columns further right, which the source must have on top of the w - 1
  // columns of the window itself.
  if (direction > 0) return h - 1 - r;
  if (direction < 0) return r;
  return 0;
}

// A block of the memory layer, given back on every path.
class TempRow {
 public:
  explicit TempRow(std::size_t size) : fSize(size), fData(static_cast<std::uint8_t*>(NewPtr(size))) {}
  // DisposePtr wants the size as well, so fSize must stay what NewPtr was given.
  ~TempRow() { DisposePtr(fData, fSize); }
  TempRow(const TempRow&) = delete;
  TempRow& operator=(const TempRow&) = delete;
  std::uint8_t* Data() const { return fData; }

 private:
  std::size_t fSize;
  std::uint8_t* fData;
};

enum class Reduce { kMin, kMax, kRange };

// The extreme of a w x h window is the extreme of its column extremes, so each row costs about h +
// w steps per sample instead of w x h. Sizes below 1 leave dst untouched.
void MinMax(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h, Reduce reduce) {
  const Area a = AreaOf(dst);
  if (w < 1 || h < 1 || a.width <= 0 || a.height <= 0) return;
  // The last window starts at width - 1 and spans w columns: width 10 and w 3 need 12 column
  // results.
  const std::size_t columns = std::size_t(a.width) + std::size_t(w) - 1;
  TempRow lows(columns), highs(reduce == Reduce::kRange ? columns : 1);
  std::uint8_t* lo = lows.Data();
  // For a plain minimum or maximum both pointers share one buffer. That works because only one of
  // wantLow and wantHigh is then set; the range needs both results and so two buffers.
  std::uint8_t* hi = reduce == Reduce::kRange ? highs.Data() : lows.Data();
  const bool wantLow = reduce != Reduce::kMax, wantHigh = reduce != Reduce::kMin;
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < a.height; ++y) {
      // Columns first, then the rows of column results.
      const std::uint8_t* first = Row(src, p, y);
      std::memcpy(lo, first, columns);
      if (hi != lo) std::memcpy(hi, first, columns);
      for (std::int32_t r = 1; r < h; ++r) {
        const std::uint8_t* s = Row(src, p, y + r);
        for (std::size_t x = 0; x < columns; ++x) {
          if (wantLow) lo[x] = std::min(lo[x], s[x]);
          if (wantHigh) hi[x] = std::max(hi[x], s[x]);
        }
      }
      std::uint8_t* d = Row(dst, p, y);
      for (std::int32_t x = 0; x < a.width; ++x) {
        // These starting values are neutral: any sample is at most 255 and at least 0, so the
        // first one compared replaces or equals them.
        std::uint8_t low = 255, high = 0;
        for (std::int32_t i = 0; i < w; ++i) {
          if (wantLow) low = std::min(low, lo[x + i]);
          if (wantHigh) high = std::max(high, hi[x + i]);
        }
        // In a range high is never below low, so the difference fits a byte: samples from 10 to
        // 200 give 190.
        d[x] = reduce == Reduce::kMin ? low : reduce == Reduce::kMax ? high : static_cast<std::uint8_t>(high - low);
      }
    }
}

template <class T, class Sum>
void BoxMean(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h, std::int32_t direction,
             bool nearest) {
  // dst must not share memory with src, since samples leaving the window are read again after
  // earlier results have been stored.
  const Area a = AreaOf(dst);
  if (w < 1 || h < 1) return;
  // Half the count turns truncation into rounding: a 3 x 3 window with sum 14 gives 14 / 9 = 1,
  // but (14 + 4) / 9 = 2 when nearest is set.
  const Sum count = Sum(w) * Sum(h), bias = nearest ? count / 2 : 0;
  std::vector<const T*> rows(std::size_t(h), nullptr);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < a.height; ++y) {
      Sum sum = 0;
      for (std::int32_t r = 0; r < h; ++r) {
        // The slant is built into the stored pointer, so the sliding step below can use the same x
        // for every row.
        rows[std::size_t(r)] = Row<T>(src, p, y + r) + Slant(r, h, direction);
        for (std::int32_t i = 0; i < w; ++i) sum += rows[std::size_t(r)][i];
      }
      T* d = Row<T>(dst, p, y);
      for (std::int32_t x = 0; x < a.width; ++x) {
        // Each row gains its new right sample and loses its old left one, so a step costs h
        // updates whatever w is. The unsigned difference may wrap, but adding it to the sum wraps
        // back to the right total.
        if (x > 0)
          for (const T* row : rows) sum += Sum(row[x - 1 + w]) - Sum(row[x - 1]);
        d[x] = static_cast<T>((sum + bias) / count);
      }
    }
}

// A sliding histogram with the running count of samples <= v.
class RankWindow {
 public:
  // The counts are borrowed and must outlive the window. The size must be at least 1, as fSize - 1
  // is the top bin.
  RankWindow(std::uint32_t* counts, std::uint32_t size) : fCounts(counts), fSize(size) {}

  // Must run before the first Add, since the borrowed array may hold anything.
  void Clear() {
    std::fill_n(fCounts, fSize, 0u);
    fValue = 0;
    fAtOrBelow = 0;
  }
  void Add(std::uint32_t v) {
    // Samples beyond the histogram share the top bin. Remove clamps the same way, so a sample
    // leaves the bin it entered.
    v = std::min(v, fSize - 1);
    ++fCounts[v];
    // Keeps fAtOrBelow equal to the sum of the bins 0 to fValue, which Find relies on to resume
    // without recounting.
    if (v <= fValue) ++fAtOrBelow;
  }
  void Remove(std::uint32_t v) {
    v = std::min(v, fSize - 1);
    --fCounts[v];
    if (v <= fValue) --fAtOrBelow;
  }
  // Answers the smallest value with at least rank samples at or below it. It walks up or down from
  // the previous answer, which is usually near because neighbouring windows share most samples.
  // For 10, 10, 20, 30 and rank 3 it stops at 20, where the running count reaches 3.
  std::uint32_t Find(std::uint32_t rank) {
    while (fAtOrBelow < rank && fValue + 1 < fSize) fAtOrBelow += fCounts[++fValue];
    while (fValue > 0 && fAtOrBelow - fCounts[fValue] >= rank) fAtOrBelow -= fCounts[fValue--];
    return fValue;
  }
  // Scans the whole histogram on each call; the strict comparison lets the smallest value win a
  // tie.
  std::uint32_t Mode() const {
    std::uint32_t best = 0;
    for (std::uint32_t v = 1; v < fSize; ++v)
      if (fCounts[v] > fCounts[best]) best = v;
    return best;
  }

 private:
  std::uint32_t* fCounts;
  std::uint32_t fSize;
  std::uint32_t fValue = 0;
  std::uint32_t fAtOrBelow = 0;
};

// rank 0 asks for the mode.
template <class T>
void Rank(const CPixelBuffer& dst, const CPixelBuffer& src, RankWindow& window, std::int32_t w, std::int32_t h,
          std::int32_t rank, std::int32_t direction) {
  const Area a = AreaOf(dst);
  if (w < 1 || h < 1) return;
  // Rank 1 is the minimum and w x h the maximum; in a 3 x 3 window 5 is the median and 20 is cut
  // to 9. The product is taken in 64 bits so that it cannot overflow before the clamp.
  const std::uint32_t wanted = rank == 0 ? 0 : std::uint32_t(std::clamp<std::int64_t>(rank, 1, std::int64_t{w} * h));
  std::vector<const T*> rows(std::size_t(h), nullptr);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < a.height; ++y) {
      window.Clear();
      for (std::int32_t r = 0; r < h; ++r) {
        rows[std::size_t(r)] = Row<T>(src, p, y + r) + Slant(r, h, direction);
        for (std::int32_t i = 0; i < w; ++i) window.Add(rows[std::size_t(r)][i]);
      }
      T* d = Row<T>(dst, p, y);
      for (std::int32_t x = 0; x < a.width; ++x) {
        if (x > 0)
          for (const T* row : rows) {
            // The sample removed must be the very one added earlier or the counts go wrong, so src
            // must not change, through dst or otherwise, during the pass.
            window.Remove(row[x - 1]);
            window.Add(row[x - 1 + w]);
          }
        d[x] = static_cast<T>(wanted == 0 ? window.Mode() : window.Find(wanted));
      }
    }
}

// Offsets (dx, dy) from the centre of the three samples of each side.
struct Side {
  // Positive dx points right and positive dy down.
  std::int8_t dx[3];
  std::int8_t dy[3];
};
struct Sides {
  Side add;
  Side subtract;
};

// Directions two apart within 0 to 3 and within 4 to 7 are opposites: the same two sides with
// their roles swapped, which reverses the sign of the relief.
const Sides& SidesOf(std::int32_t direction) {
  static const Sides kSides[8] = {
      {{{1, 1, 1}, {-1, 0, 1}}, {{-1, -1, -1}, {-1, 0, 1}}},  // 0: right column less left column
      {{{-1, 0, 1}, {1, 1, 1}}, {{-1, 0, 1}, {-1, -1, -1}}},  // 1: bottom row less top row
      {{{-1, -1, -1}, {-1, 0, 1}}, {{1, 1, 1}, {-1, 0, 1}}},  // 2
      {{{-1, 0, 1}, {-1, -1, -1}}, {{-1, 0, 1}, {1, 1, 1}}},  // 3
      {{{0, 1, 1}, {1, 1, 0}}, {{0, -1, -1}, {-1, -1, 0}}},   // 4: S, SE, E less N, NW, W
      {{{-1, -1, 0}, {0, 1, 1}}, {{1, 1, 0}, {0, -1, -1}}},   // 5: W, SW, S less E, NE, N
      {{{0, -1, -1}, {-1, -1, 0}}, {{0, 1, 1}, {1, 1, 0}}},   // 6: N, NW, W less S, SE, E
      {{{1, 1, 0}, {0, -1, -1}}, {{-1, -1, 0}, {0, 1, 1}}},   // 7: E, NE, N less W, SW, S
  };
  // A direction outside 0 to 7 is treated as 6.
  return kSides[direction >= 0 && direction < 8 ? direction : 6];
}

// T[A] - T[B] at destination (x, y) over plane p of a source larger by 2.
std::int32_t ReliefDifference(const CPixelBuffer& src, std::int32_t p, std::int32_t x, std::int32_t y,
                              const Sides& sides, const std::int32_t* table) {
  // Each sum of three bytes lies in 0 to 765, so the table needs 766 entries. With table[i] = i /
  // 3, sums of 600 and 300 give 200 - 100 = 100; equal sums give 0, so flat areas show no relief.
  std::int32_t a = 0, b = 0;
  for (int i = 0; i < 3; ++i) {
    a += Row(src, p, y + 1 + sides.add.dy[i])[x + 1 + sides.add.dx[i]];
    b += Row(src, p, y + 1 + sides.subtract.dy[i])[x + 1 + sides.subtract.dx[i]];
  }
  return table[a] - table[b];
}

// Planes 0..planes-1 of dst = clamp(base(p, x, y) + difference), the
// difference taken from plane `from(p)` of the neighbourhood.
template <class Base, class From>
void Relief(const CPixelBuffer& dst, const CPixelBuffer& neighbourhood, std::int32_t planes, const std::int32_t* table,
            std::int32_t direction, Base base, From from) {
  const Area a = AreaOf(dst);
  const Sides& sides = SidesOf(direction);
  for (std::int32_t y = 0; y < a.height; ++y)
    for (std::int32_t x = 0; x < a.width; ++x) {
      std::int32_t shared = 0;
      for (std::int32_t p = 0; p < planes; ++p) {
        // Planes whose from is 0 reuse the difference found for plane 0, so a colour pixel needs
        // the neighbourhood read only once.
        if (p == 0 || from(p) != 0) shared = ReliefDifference(neighbourhood, from(p), x, y, sides, table);
        Row(dst, p, y)[x] = Clamp(base(p, x, y) + shared);
      }
    }
}

}  // namespace filters

using namespace filters;  // NOLINT(google-build-using-namespace)

void PixMinFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h) {
  MinMax(dst, src, w, h, Reduce::kMin);
}
void PixMaxFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h) {
  MinMax(dst, src, w, h, Reduce::kMax);
}
void PixRangeFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h) {
  MinMax(dst, src, w, h, Reduce::kRange);
}

void PixBoxMean8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                 std::int32_t direction, bool nearest) {
  BoxMean<std::uint8_t, std::uint32_t>(dst, src, w, h, direction, nearest);
}
// Samples of 32 bits need the 64-bit sum; two large ones could already overflow a 32-bit one.
void PixBoxMean32(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                  std::int32_t direction, bool nearest) {
  BoxMean<std::uint32_t, std::uint64_t>(dst, src, w, h, direction, nearest);
}

void PixRankFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h, std::int32_t rank,
                    std::int32_t direction) {
  std::uint32_t counts[256];
  RankWindow window(counts, 256);
  // Raising the rank to 1 keeps a zero or negative rank from selecting the mode, which 0 means to
  // Rank.
  Rank<std::uint8_t>(dst, src, window, w, h, std::max(rank, 1), direction);
}

void PixRankFilter32(const CPixelBuffer& dst, const CPixelBuffer& src, std::uint32_t* histogram, std::uint32_t size,
                     std::int32_t w, std::int32_t h, std::int32_t rank, std::int32_t direction) {
  // Without a histogram dst stays as it was. The caller's array is scratch space, overwritten for
  // each row, and its size caps the results: with 4096 bins a sample of 5000 counts as 4095.
  if (!histogram || size == 0) return;
  RankWindow window(histogram, size);
  Rank<std::uint32_t>(dst, src, window, w, h, std::max(rank, 1), direction);
}

void PixModeFilter8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t w, std::int32_t h,
                    std::int32_t direction) {
  std::uint32_t counts[256];
  RankWindow window(counts, 256);
  Rank<std::uint8_t>(dst, src, window, w, h, 0, direction);
}

void PixMosaic8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t cellWidth, std::int32_t cellHeight,
                bool nearest) {
  const Area a = AreaOf(dst);
  if (cellWidth < 1 || cellHeight < 1) return;
  // Only whole cells are handled: width 10 with cells of 4 gives 2 across, and columns 8 and 9 of
  // dst are not written.
  const std::int32_t across = a.width / cellWidth, down = a.height / cellHeight;
  const std::uint64_t count = std::uint64_t(cellWidth) * std::uint64_t(cellHeight), bias = nearest ? count / 2 : 0;
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t cy = 0; cy < down; ++cy)
      for (std::int32_t cx = 0; cx < across; ++cx) {
        const std::int32_t left = cx * cellWidth, top = cy * cellHeight;
        std::uint64_t sum = 0;
        for (std::int32_t y = top; y < top + cellHeight; ++y) {
          const std::uint8_t* s = Row(src, p, y);
          for (std::int32_t x = left; x < left + cellWidth; ++x) sum += s[x];
        }
        // The cell has been summed in full before any of it is written, so dst and src may be the
        // same pixels.
        const auto value = static_cast<std::uint8_t>((sum + bias) / count);
        for (std::int32_t y = top; y < top + cellHeight; ++y) std::memset(Row(dst, p, y) + left, value, cellWidth);
      }
}

// Adds the difference between four times the centre and its four direct neighbours, both passed
// through the table, which needs 1021 entries (0 to 4 x 255). With table[i] = i / 4, a centre of
// 100 and neighbours summing to 360 give 100 + 100 - 90 = 110.
void PixSharpen8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* table) {
  const Area a = AreaOf(dst);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < a.height; ++y) {
      // Stepping past the left border column makes c[x - 1] valid at x = 0 and puts the centre one
      // row and one column into the source.
      const std::uint8_t *n = Row(src, p, y) + 1, *c = Row(src, p, y + 1) + 1, *s = Row(src, p, y + 2) + 1;
      std::uint8_t* d = Row(dst, p, y);
      for (std::int32_t x = 0; x < a.width; ++x)
        d[x] = Clamp(c[x] + table[4 * c[x]] - table[n[x] + s[x] + c[x - 1] + c[x + 1]]);
    }
}

void PixSoften8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t k) {
  const Area a = AreaOf(dst);
  // Keeps the divisor k + 4 at 4 or more. With k = 0 the centre drops out; with k = 4, a centre of
  // 100 and neighbours summing to 200 give 600 / 8 = 75.
  k = std::max(k, 0);
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p)
    for (std::int32_t y = 0; y < a.height; ++y) {
      const std::uint8_t *n = Row(src, p, y) + 1, *c = Row(src, p, y + 1) + 1, *s = Row(src, p, y + 2) + 1;
      std::uint8_t* d = Row(dst, p, y);
      for (std::int32_t x = 0; x < a.width; ++x)
        d[x] = static_cast<std::uint8_t>((std::int64_t{k} * c[x] + n[x] + s[x] + c[x - 1] + c[x + 1]) / (k + 4));
    }
}

void PixRelief8(const CPixelBuffer& dst, const CPixelBuffer& src, const std::int32_t* table, std::int32_t direction) {
  // Each plane is its own neighbourhood and centre.
  for (std::int32_t p = 0; p < dst.PlaneCount(); ++p) {
    const Area a = AreaOf(dst);
    const Sides& sides = SidesOf(direction);
    for (std::int32_t y = 0; y < a.height; ++y)
      for (std::int32_t x = 0; x < a.width; ++x)
        Row(dst, p, y)[x] = Clamp(Row(src, p, y + 1)[x + 1] + ReliefDifference(src, p, x, y, sides, table));
  }
}

// The centre is read at the destination's own coordinates, without the border offset the
// neighbourhood has, and only plane 0 is written.
void PixReliefPlane8(const CPixelBuffer& dst, const CPixelBuffer& centre, const CPixelBuffer& neighbourhood,
                     const std::int32_t* table, std::int32_t direction) {
  Relief(
      dst, neighbourhood, 1, table, direction,
      [&](std::int32_t, std::int32_t x, std::int32_t y) { return std::int32_t{Row(centre, 0, y)[x]}; },
      [](std::int32_t) { return 0; });
}

// Plane 0 of the neighbourhood supplies one difference for all three planes, so the channels move
// by the same amount until one is clamped.
void PixReliefRGB(const CPixelBuffer& dst, const CPixelBuffer& source, const CPixelBuffer& neighbourhood,
                  const std::int32_t* table, std::int32_t direction) {
  Relief(
      dst, neighbourhood, 3, table, direction,
      [&](std::int32_t p, std::int32_t x, std::int32_t y) { return std::int32_t{Row(source, p, y)[x]}; },
      [](std::int32_t) { return 0; });
}

void PixReliefConstant8(const CPixelBuffer& dst, const CPixelBuffer& neighbourhood, const std::uint8_t* value,
                        const std::int32_t* table, std::int32_t direction) {
  Relief(
      dst, neighbourhood, 1, table, direction, [&](std::int32_t, std::int32_t, std::int32_t) { return *value; },
      [](std::int32_t) { return 0; });
}

// The base is a flat colour of three bytes, one per plane, so variation in the result comes from
// the neighbourhood alone.
void PixReliefConstantRGB(const CPixelBuffer& dst, const CPixelBuffer& neighbourhood, const std::uint8_t* colour,
                          const std::int32_t* table, std::int32_t direction) {
  Relief(
      dst, neighbourhood, 3, table, direction,
      [&](std::int32_t p, std::int32_t, std::int32_t) { return std::int32_t{colour[p]}; },
      [](std::int32_t) { return 0; });
}

}  // namespace Tarvo
