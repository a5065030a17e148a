/*
 * Filters sample planes by medians, rank clamps and a one-level 5/3 lifting wavelet, in portable
 * scalar code. The public functions are thin: the two median forms differ only in the tap distance
 * given to MedianFilter, and the two rank clamps share one template for 16-bit and float samples.
 * The wavelet forms gather a row, or up to four columns, into the caller's low and high scratch,
 * lift there and write back over the plane. Forward and inverse lifting undo each other step by
 * step, so an edit to one needs its mirror in the other.
 */
#include "raw/kernels/wz_rank_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "dng/foundation/dng_kernel_table.h"

namespace {

// Branch-free, so that loops of it vectorise.
template <typename T>
T Median3(T a, T b, T c) {
  // Orders a and b, caps c at the larger, then takes whichever is larger of that and the smaller.
  // For 5, 9, 7: lo 5, hi 9, m 7, result 7; with c = 2, m is 2 and the result is 5.
  const T lo = a < b ? a : b, hi = a < b ? b : a;
  const T m = hi < c ? hi : c;
  return lo < m ? m : lo;
}

// The median of three rows, sample by sample.
void Median3Rows(const int16_t* __restrict a, const int16_t* __restrict b, const int16_t* __restrict c,
                 int16_t* __restrict dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = Median3(a[i], b[i], c[i]);
}

// A running median: the window is kept sorted, so each step costs one
// removal and one insertion instead of a sort.
void MedianLine(const int16_t* src, std::ptrdiff_t step, int16_t* dst, std::ptrdiff_t dstStep, uint32_t count,
                uint32_t radius, std::vector<int16_t>& window) {
  // Needs count >= 1, because the first median is written before the count is tested. src and dst
  // must not overlap: samples that leave the window are read from src again.
  const uint32_t size = 2 * radius + 1;
  window.resize(size);
  // The subtraction is done in signed arithmetic, as k - radius is negative for the first half of
  // the window.
  for (uint32_t k = 0; k < size; ++k) window[k] = src[(std::ptrdiff_t(k) - std::ptrdiff_t(radius)) * step];
  std::sort(window.begin(), window.end());
  for (uint32_t i = 0;; ++i) {
    dst[std::ptrdiff_t(i) * dstStep] = window[radius];
    // Leaving before the slide keeps the last read at src[(count - 1 + radius) * step], the end of
    // the margin the caller provides.
    if (i + 1 == count) break;
    const int16_t out = src[(std::ptrdiff_t(i) - std::ptrdiff_t(radius)) * step];
    const int16_t in = src[(std::ptrdiff_t(i) + std::ptrdiff_t(radius) + 1) * step];
    // The leaving value is certain to be in the window, so lower_bound lands on an equal entry;
    // which of several duplicates goes makes no difference.
    window.erase(std::lower_bound(window.begin(), window.end(), out));
    // Goes into the place just freed, so the size returns to 2 * radius + 1 without a new
    // allocation.
    window.insert(std::upper_bound(window.begin(), window.end(), in), in);
  }
}

// The two limits of a rank-clamp mode over the nine sorted values, or false
// when the mode writes nothing.
struct RankMode {
  // k is the rank counted from either end of the sorted nine, w the step towards the next rank in
  // 1/256.
  uint32_t k, w;
};
// Mode 300 gives k = 1, w = 44. Modes above 1024 are refused because past the middle rank the two
// limits would cross. On false, m may be left unset.
bool DecodeMode(uint32_t mode, RankMode& m) {
  if (mode == 0 || mode > 1024) return false;
  m = {mode >> 8, mode & 255u};
  return m.w != 0 || m.k >= 1;
}

// A sorting network of nine (Batcher's odd-even merge, pruned): branch-free
// minimum and maximum steps the compiler keeps in registers.
constexpr uint8_t kSortNine[28][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}, {4, 5}, {6, 7}, {4, 6}, {5, 7}, {5, 6},
                                      {0, 4}, {2, 6}, {2, 4}, {1, 5}, {3, 7}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {0, 8},
                                      {4, 8}, {2, 4}, {6, 8}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {7, 8}};

// The fold over the comma operator runs the 28 steps strictly from left to right, as the network
// requires.
template <typename T, size_t... I>
void SortNine(T* s, std::index_sequence<I...>) {
  auto step = [s](uint8_t a, uint8_t b) {
    // Kept aside because s[b] is overwritten before s[a] is set.
    const T lo = std::min(s[a], s[b]);
    s[b] = std::max(s[a], s[b]);
    s[a] = lo;
  };
  (step(kSortNine[I][0], kSortNine[I][1]), ...);
}

// Gathers the nine samples around column i and sorts them ascending, so s[0] is the minimum and
// s[4] the median. The index is signed since i = 0 reads column -1.
template <typename T>
void Window(const T* above, const T* row, const T* below, uint32_t i, T* s) {
  for (int d = -1; d <= 1; ++d) {
    s[d + 1] = above[int32_t(i) + d];
    s[d + 4] = row[int32_t(i) + d];
    s[d + 7] = below[int32_t(i) + d];
  }
  SortNine(s, std::make_index_sequence<28>());
}

// The 3 x 3 median from each column's sorted three, shared by the three
// windows that hold the column: the median of the largest low, the middle
// middle and the smallest high. Plain loops of minima and maxima over
// blocks, so that the compiler can vectorise them.
template <typename T>
void Median3x3(const T* __restrict above, const T* __restrict row, const T* __restrict below, T* __restrict out,
               uint32_t count) {
  // The two extra columns are the neighbours on each side of a block.
  constexpr uint32_t kBlock = 256;
  T lo[kBlock + 2], mid[kBlock + 2], hi[kBlock + 2];
  auto mn = [](T a, T b) { return a < b ? a : b; };
  auto mx = [](T a, T b) { return a < b ? b : a; };
  for (uint32_t start = 0; start < count; start += kBlock) {
    // A count of 600 runs as blocks of 256, 256 and 88.
    const uint32_t n = std::min(kBlock, count - start);
    // Shifted one sample left, so that output c is centred on buffer column c + 1 and uses columns
    // c to c + 2.
    const T* a = above + std::ptrdiff_t(start) - 1;
    const T* b = row + std::ptrdiff_t(start) - 1;
    const T* d = below + std::ptrdiff_t(start) - 1;
    for (uint32_t c = 0; c < n + 2; ++c) {
      const T x = a[c], y = b[c], z = d[c];
      lo[c] = mn(mn(x, y), z);
      hi[c] = mx(mx(x, y), z);
      mid[c] = mx(mn(x, y), mn(mx(x, y), z));
    }
    T* o = out + start;
    for (uint32_t c = 0; c < n; ++c) {
      // Columns (1,2,3), (4,5,6), (7,8,9) give l = 7, m = 5 and h = 3, whose median 5 is that of
      // all nine.
      const T l = mx(mx(lo[c], lo[c + 1]), lo[c + 2]);
      const T h = mn(mn(hi[c], hi[c + 1]), hi[c + 2]);
      const T m0 = mid[c], m1 = mid[c + 1], m2 = mid[c + 2];
      const T m = mx(mn(m0, m1), mn(mx(m0, m1), m2));
      o[c] = mx(mn(l, m), mn(mx(l, m), h));
    }
  }
}

}  // namespace

namespace {

// The median along each row (tap 1) or down each column (tap the row step).
void MedianFilter(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                  int32_t dstRowStep, uint32_t radius, std::ptrdiff_t tap) {
  // MedianLine relies on this test, as it writes one result before looking at its count.
  if (rows == 0 || cols == 0) return;
  if (radius == 1) {
    for (uint32_t r = 0; r < rows; ++r) {
      const int16_t* s = src + std::ptrdiff_t(r) * srcRowStep;
      // With tap 1 the three inputs are the same row shifted by one sample; they may overlap
      // because they are only read, but dst may not overlap them.
      Median3Rows(s - tap, s, s + tap, dst + std::ptrdiff_t(r) * dstRowStep, cols);
    }
    return;
  }
  std::vector<int16_t> window;
  // The branches differ only in the direction the window slides, which has to be the direction of
  // the taps for one step to replace a single sample.
  if (tap == 1) {
    for (uint32_t r = 0; r < rows; ++r)
      MedianLine(src + std::ptrdiff_t(r) * srcRowStep, 1, dst + std::ptrdiff_t(r) * dstRowStep, 1, cols, radius,
                 window);
  } else {
    for (uint32_t c = 0; c < cols; ++c) MedianLine(src + c, tap, dst + c, dstRowStep, rows, radius, window);
  }
}

}  // namespace

void RefMedianFilterRowsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, uint32_t radius) {
  MedianFilter(src, dst, rows, cols, srcRowStep, dstRowStep, radius, 1);
}

void RefMedianFilterColumnsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                               int32_t dstRowStep, uint32_t radius) {
  // The source row step as tap makes neighbours in a column the window's samples.
  MedianFilter(src, dst, rows, cols, srcRowStep, dstRowStep, radius, srcRowStep);
}

// dst is input as well as output: it holds the values to be limited. With src 100, limit 10 and
// dst 130 the result is 110. The 32-bit limits cannot wrap, and for a limit >= 0 the result lies
// between the old dst and src, so it fits 16 bits.
void RefLimitDeviationS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int32_t limit) {
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = src + std::ptrdiff_t(r) * srcRowStep;
    int16_t* d = dst + std::ptrdiff_t(r) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int32_t lo = int32_t(s[c]) - limit;
      const int32_t hi = int32_t(s[c]) + limit;
      d[c] = int16_t(std::min(std::max(int32_t(d[c]), lo), hi));
    }
  }
}

namespace {

// A limit moved w / 256 of the way to the next rank: rounded in 16-bit
// samples, exact in float ones.
int32_t Blend(int16_t a, int16_t b, uint32_t w) { return (a * int32_t(256 - w) + b * int32_t(w) + 128) >> 8; }
float Blend(float a, float b, uint32_t w) { return a + (b - a) * (float(w) / 256.0f); }

// out must be separate from the three rows, because later windows still read samples at positions
// already written.
template <typename T>
void RankClamp(const T* above, const T* row, const T* below, T* out, uint32_t count, uint32_t mode) {
  RankMode m;
  if (!DecodeMode(mode, m)) return;
  // At k = 4 both limits are the median, so the centre value has no influence and the sort can be
  // skipped.
  if (mode == 1024) return Median3x3(above, row, below, out, count);
  using Wide = decltype(Blend(T(), T(), 0u));
  T s[9];
  for (uint32_t i = 0; i < count; ++i) {
    Window(above, row, below, i, s);
    // With k = 1, w = 128, s[1] = 10 and s[2] = 20, lo is (1280 + 2560 + 128) >> 8 = 15. The upper
    // limit mirrors this from s[7] towards s[6].
    const Wide lo = m.w ? Blend(s[m.k], s[m.k + 1], m.w) : Wide(s[m.k]);
    const Wide hi = m.w ? Blend(s[8 - m.k], s[7 - m.k], m.w) : Wide(s[8 - m.k]);
    out[i] = T(std::max(lo, std::min(hi, Wide(row[i]))));
  }
}

}  // namespace

void RefFilterRankClamp3x3S16(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                              uint32_t count, uint32_t mode) {
  RankClamp(above, row, below, out, count, mode);
}

void RefRankFilterRows32(const float* above, const float* row, const float* below, float* out, uint32_t count,
                         uint32_t mode) {
  RankClamp(above, row, below, out, count, mode);
}

// ---- the 5/3 lifting wavelet

namespace {

// Predict odd samples from the mean of their even neighbours, then update
// the even ones with a quarter of the two details around them. `lanes`
// adjacent lines are done together, element j of lane l at [j * lanes + l].
void ForwardLift(float* low, float* high, uint32_t n, uint32_t lanes) {
  // Repeats the last even sample so that the last odd one has a right neighbour; needs n >= 1. For
  // the pair 4, 6 the detail becomes 6 - 4 = 2 and the low 4 + 1 = 5.
  for (uint32_t l = 0; l < lanes; ++l) low[n * lanes + l] = low[(n - 1) * lanes + l];
  for (uint32_t j = 0; j < n * lanes; ++j) high[j] = float(high[j] - 0.5 * (double(low[j]) + low[j + lanes]));
  // Has to follow the predict step, since it mirrors the finished detail and not the raw odd
  // sample.
  for (uint32_t l = 0; l < lanes; ++l) high[-std::ptrdiff_t(lanes) + l] = high[l];
  for (uint32_t j = 0; j < n * lanes; ++j)
    low[j] = float(low[j] + 0.25 * (double(high[std::ptrdiff_t(j) - std::ptrdiff_t(lanes)]) + high[j]));
}

// Takes the forward steps in reverse: evens first, from the stored details, then odds from the
// restored evens. Low 5 and high 2 give back 4 and 6.
void InverseLift(float* low, float* high, uint32_t n, uint32_t lanes) {
  for (uint32_t l = 0; l < lanes; ++l) high[-std::ptrdiff_t(lanes) + l] = high[l];
  for (uint32_t j = 0; j < n * lanes; ++j)
    low[j] = float(low[j] - 0.25 * (double(high[std::ptrdiff_t(j) - std::ptrdiff_t(lanes)]) + high[j]));
  // Must wait until the evens are restored, because the odd samples were predicted from those.
  for (uint32_t l = 0; l < lanes; ++l) low[n * lanes + l] = low[(n - 1) * lanes + l];
  for (uint32_t j = 0; j < n * lanes; ++j) high[j] = float(high[j] + 0.5 * (double(low[j]) + low[j + lanes]));
}

// The callers' column scratch is sized for four floats per element, so a larger value would
// overrun it.
constexpr uint32_t kLanes = 4;

// Ten columns are passed on as groups of 4, 4 and 2; body must honour the lane count it is given.
template <typename Body>
void ColumnGroups(float* plane, uint32_t cols, Body body) {
  for (uint32_t c = 0; c < cols; c += kLanes) body(plane + c, std::min(kLanes, cols - c));
}

}  // namespace

void RefForwardWaveletRows32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep) {
  const uint32_t n = cols / 2;
  if (n == 0) return;
  for (uint32_t r = 0; r < rows; ++r) {
    float* x = plane + std::ptrdiff_t(r) * rowStep;
    for (uint32_t j = 0; j < n; ++j) {
      // Split into scratch first, as writing the halves straight into the row would overwrite
      // samples not yet read.
      low[j] = x[2 * j];
      high[j] = x[2 * j + 1];
    }
    ForwardLift(low, high, n, 1);
    gDNGKernelTable.CopyBytes(low, x, n * sizeof(float));
    gDNGKernelTable.CopyBytes(high, x + n, n * sizeof(float));
  }
}

void RefInverseWaveletRows32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep,
                             uint32_t clip) {
  const uint32_t n = cols / 2;
  if (n == 0) return;
  for (uint32_t r = 0; r < rows; ++r) {
    float* x = plane + std::ptrdiff_t(r) * rowStep;
    gDNGKernelTable.CopyBytes(x, low, n * sizeof(float));
    gDNGKernelTable.CopyBytes(x + n, high, n * sizeof(float));
    InverseLift(low, high, n, 1);
    for (uint32_t j = 0; j < n; ++j) {
      float a = low[j];
      float b = high[j];
      // Only the low byte counts, so 0x100 does not limit. Limiting after the whole row is lifted
      // keeps it from affecting neighbouring samples.
      if (clip & 0xFFu) {
        a = std::clamp(a, 0.0f, 1.0f);
        b = std::clamp(b, 0.0f, 1.0f);
      }
      x[2 * j] = a;
      x[2 * j + 1] = b;
    }
  }
}

void RefForwardWaveletColumns32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep) {
  const uint32_t n = rows / 2;
  if (n == 0) return;
  ColumnGroups(plane, cols, [&](float* x, uint32_t lanes) {
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < lanes; ++l) {
        low[j * lanes + l] = x[std::ptrdiff_t(2 * j) * rowStep + l];
        high[j * lanes + l] = x[std::ptrdiff_t(2 * j + 1) * rowStep + l];
      }
    ForwardLift(low, high, n, lanes);
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < lanes; ++l) {
        // Written only after the whole group is lifted: row j of the result overlies source rows
        // that later pairs come from.
        x[std::ptrdiff_t(j) * rowStep + l] = low[j * lanes + l];
        x[std::ptrdiff_t(n + j) * rowStep + l] = high[j * lanes + l];
      }
  });
}

void RefInverseWaveletColumns32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep) {
  const uint32_t n = rows / 2;
  if (n == 0) return;
  ColumnGroups(plane, cols, [&](float* x, uint32_t lanes) {
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < lanes; ++l) {
        // The low half lies in rows 0 to n - 1 and the high half in n to 2n - 1; an odd last row
        // is neither read nor written.
        low[j * lanes + l] = x[std::ptrdiff_t(j) * rowStep + l];
        high[j * lanes + l] = x[std::ptrdiff_t(n + j) * rowStep + l];
      }
    InverseLift(low, high, n, lanes);
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < lanes; ++l) {
        x[std::ptrdiff_t(2 * j) * rowStep + l] = low[j * lanes + l];
        x[std::ptrdiff_t(2 * j + 1) * rowStep + l] = high[j * lanes + l];
      }
  });
}
