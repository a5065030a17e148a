/*
 * Reference passes over a label map and an image plane: they mark samples that stand out from
 * their surroundings, tidy and measure those marks, pick a line direction for each marked sample,
 * and smooth along it. The label passes read one plane and write another, so each decision rests
 * on unmodified neighbours. Directions are 1-based indices into one shared pattern table. The
 * smoothing passes build on dst: the directional mean is written first, then the window mean and
 * the coarser level are mixed into what dst already holds. Steps count samples, not bytes.
 */
#include "raw/kernels/wz_label_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Offsets are (dx, dy) pairs and leave out the centre. Entry j and entry 7 - j are negatives of
// each other, so each line runs evenly through the sample. The reach is 4 in both axes, which sets
// the margin of the direction and directional smoothing passes. Row order matters twice: a stored
// direction is the row plus 1, and equal sums go to the earlier row.
const int32_t kWZLinePatterns[16][8][2] = {
    {{-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
    {{0, -4}, {0, -3}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
    {{-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}, {1, -1}, {2, -2}, {3, -3}, {4, -4}},
    {{-4, -4}, {-3, -3}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
    {{-4, 2}, {-3, 2}, {-2, 1}, {-1, 1}, {1, -1}, {2, -1}, {3, -2}, {4, -2}},
    {{-4, -2}, {-3, -2}, {-2, -1}, {-1, -1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}},
    {{2, -4}, {2, -3}, {1, -2}, {1, -1}, {-1, 1}, {-1, 2}, {-2, 3}, {-2, 4}},
    {{-2, -4}, {-2, -3}, {-1, -2}, {-1, -1}, {1, 1}, {1, 2}, {2, 3}, {2, 4}},
    {{-4, 1}, {-3, 1}, {-2, 1}, {-1, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -1}},
    {{-4, -1}, {-3, -1}, {-2, -1}, {-1, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}},
    {{-4, 3}, {-3, 2}, {-2, 2}, {-1, 1}, {1, -1}, {2, -2}, {3, -2}, {4, -3}},
    {{-4, -3}, {-3, -2}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}},
    {{3, -4}, {2, -3}, {2, -2}, {1, -1}, {-1, 1}, {-2, 2}, {-2, 3}, {-3, 4}},
    {{-3, -4}, {-2, -3}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {2, 3}, {3, 4}},
    {{1, -4}, {1, -3}, {1, -2}, {0, -1}, {0, 1}, {-1, 2}, {-1, 3}, {-1, 4}},
    {{-1, -4}, {-1, -3}, {-1, -2}, {0, -1}, {0, 1}, {1, 2}, {1, 3}, {1, 4}},
};

namespace {

// The difference of two 16-bit samples spans -65535..65535; 20000 - (-20000) = 40000 is held to
// 32767.
int32_t Saturate16(int32_t v) { return std::clamp(v, -32768, 32767); }

// The 16-bit magnitude: -32768 has none that fits and stays negative.
int32_t Magnitude16(int32_t d) { return d == -32768 ? -32768 : (d < 0 ? -d : d); }

// The product is widened to 64 bits before it offsets the pointer, so a large step cannot
// overflow; dx and dy may be negative.
const int16_t* At(const int16_t* p, int32_t step, int32_t dx, int32_t dy) { return p + int64_t(dy) * step + dx; }

// The largest label at Chebyshev distance exactly k, together with 0.
int32_t RingMax(const int16_t* p, int32_t step, int32_t k) {
  // Ring 0 is the sample itself. Negative labels count as 0 here and below, so a result of 0 means
  // that no label on the ring is positive.
  if (k == 0) return std::max<int32_t>(*p, 0);
  int32_t m = 0;
  for (int32_t d = -k; d <= k; ++d) {
    // The top and bottom rows, corners included.
    m = std::max<int32_t>(m, std::max(*At(p, step, d, -k), *At(p, step, d, k)));
    // The left and right columns skip d = -k and d = k, whose corners the rows above have already
    // covered.
    if (d != -k && d != k) m = std::max<int32_t>(m, std::max(*At(p, step, -k, d), *At(p, step, k, d)));
  }
  return m;
}

}  // namespace

void RefClassifyNeighborContrast16(const int16_t* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                   int32_t mapStep, int32_t high, int32_t low) {
  static const int32_t kRing[8][2] = {{0, -3}, {-2, -2}, {2, -2}, {-3, 0}, {3, 0}, {-2, 2}, {2, 2}, {0, 3}};
  // The narrowing wraps: 40000 becomes -25536, a threshold that even a zero difference exceeds.
  const int32_t hi = int16_t(high), lo = int16_t(low);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      int32_t label = 0;
      for (const auto& o : kRing) {
        // A difference of +40000 counts as 32767, while one of -40000 saturates to -32768, keeps
        // its sign and exceeds no threshold of 0 or more. Once label is 4 it stays, because the
        // weaker case only takes the maximum with 3.
        const int32_t a = Magnitude16(Saturate16(int32_t(*p) - *At(p, srcStep, o[0], o[1])));
        if (a > hi)
          label = 4;
        else if (a > lo)
          label = std::max(label, 3);
      }
      map[int64_t(r) * mapStep + c] = int16_t(label);
    }
}

// dst must not overlap src, or samples already cleaned would change the neighbour counts of later
// ones. With 2 or 3 marked neighbours nothing changes, whichever kind the sample is.
void RefCleanLabelMap16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                        int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      int32_t marked = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && *At(p, srcStep, dx, dy) > 0) ++marked;
      int16_t v = *p;
      // A negative label is not counted as a mark around others, yet as a non-zero sample it is
      // itself cleared when it has at most one marked neighbour.
      if (v == 0 && marked >= 4)
        v = 3;
      else if (v != 0 && marked <= 1)
        v = 0;
      dst[int64_t(r) * dstStep + c] = v;
    }
}

// Each output is 1..4 and ignores both the sample's own label and its 8 direct neighbours. With
// marks only at distance 2 the result is 3; with marks only at distance 3, ring 2 is already empty
// and the result is 2.
void RefMeasureLabelRadius16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                             int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      int16_t v = 1;
      for (int32_t ring = 2; ring <= 4; ++ring)
        if (RingMax(p, srcStep, ring) == 0) {
          v = int16_t(ring);
          break;
        }
      dst[int64_t(r) * dstStep + c] = v;
    }
}

void RefClearNearLabels16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                          int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      // The square of half-width h is the one of h - 1 and its ring.
      int32_t largest = RingMax(p, srcStep, 0);
      // The nearer a label, the smaller it may be to clear the sample: 2 suffices within distance
      // 1, 3 within 2 and 4 within 3. A 2 at distance 2 therefore clears nothing, but a 3 there
      // does. The centre counts too, so a sample labelled 2 or more clears its own output at the
      // first step.
      for (int32_t half = 1; half <= 3; ++half) {
        largest = std::max(largest, RingMax(p, srcStep, half));
        if (largest >= half + 1) {
          dst[int64_t(r) * dstStep + c] = 0;
          break;
        }
      }
    }
}

// One call grows the key by one sample in each direction, since the neighbours are read from src
// and not from the grown result. With key 4, empty samples touching a 4 become 3, and samples that
// already hold a label keep it.
void RefGrowLabel16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                    int32_t key) {
  const int16_t k = int16_t(key);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      int16_t v = *p;
      if (v == 0) {
        bool beside = false;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && *At(p, srcStep, dx, dy) == k) beside = true;
        if (beside) v = int16_t(k - 1);
      }
      dst[int64_t(r) * dstStep + c] = v;
    }
}

void RefChooseDirection16(const int16_t* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t imageStep, int32_t mapStep, int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      int16_t& out = dst[int64_t(r) * dstStep + c];
      // An unmarked sample skips the search, so the image around it is not read.
      if (map[int64_t(r) * mapStep + c] == 0) {
        out = 0;
        continue;
      }
      const int16_t* p = image + int64_t(r) * imageStep + c;
      int32_t best = 0, bestSum = 0;
      for (int32_t k = 0; k < 16; ++k) {
        int32_t sum = 0;
        for (const auto& o : kWZLinePatterns[k]) {
          const int32_t d = Saturate16(int32_t(*p) - *At(p, imageStep, o[0], o[1]));
          // The cap turns a magnitude of 32768 into 32767, so each term is at most 4095 and the
          // sum of eight at most 32760, which still fits 16 bits. Shifting each term before adding
          // drops its remainder: differences below 8 add nothing.
          sum += std::min(d < 0 ? -d : d, 32767) >> 3;
        }
        // Pattern 0 seeds the minimum, and the strict comparison keeps the earlier pattern on a
        // tie. In a flat area all sums are 0 and the result is direction 1.
        if (k == 0 || sum < bestSum) {
          best = k;
          bestSum = sum;
        }
      }
      out = int16_t(best + 1);
    }
}

void RefClassifyNeighborContrast32(const float* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                   int32_t mapStep, float high, float low) {
  static const int32_t kRing[8][2] = {{0, -3}, {-2, -2}, {2, -2}, {-3, 0}, {3, 0}, {-2, 2}, {2, 2}, {0, 3}};
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const float* p = src + int64_t(r) * srcStep + c;
      int32_t label = 0;
      for (const auto& o : kRing) {
        // No saturation is needed in float, so differences of either sign count alike.
        const float a = std::fabs(*p - p[int64_t(o[1]) * srcStep + o[0]]);
        if (a > high)
          label = 4;
        else if (a > low)
          label = std::max(label, 3);
      }
      map[int64_t(r) * mapStep + c] = int16_t(label);
    }
}

// Same search as the 16-bit form, but the eighths keep their fractions, so small differences that
// the integer shift drops can still decide between patterns here.
void RefChooseDirection32(const float* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t imageStep, int32_t mapStep, int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      int16_t& out = dst[int64_t(r) * dstStep + c];
      if (map[int64_t(r) * mapStep + c] == 0) {
        out = 0;
        continue;
      }
      const float* p = image + int64_t(r) * imageStep + c;
      int32_t best = 0;
      float bestSum = 0.0f;
      for (int32_t k = 0; k < 16; ++k) {
        float sum = 0.0f;
        for (const auto& o : kWZLinePatterns[k]) sum += std::fabs(*p - p[int64_t(o[1]) * imageStep + o[0]]) * 0.125f;
        if (k == 0 || sum < bestSum) {
          best = k;
          bestSum = sum;
        }
      }
      out = int16_t(best + 1);
    }
}

void RefDirectionMode16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                        int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int16_t* p = src + int64_t(r) * srcStep + c;
      int16_t& out = dst[int64_t(r) * dstStep + c];
      const int32_t own = *p;
      // Values outside 1..16 are copied unchanged, which also keeps own a valid index into counts.
      if (own < 1 || own > 16) {
        out = int16_t(own);
        continue;
      }
      int32_t counts[17] = {};
      // The window includes the centre, so counts[own] is at least 1.
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t v = *At(p, srcStep, dx, dy);
          if (v >= 1 && v <= 16) ++counts[v];
        }
      int32_t mode = 1;
      for (int32_t v = 2; v <= 16; ++v)
        if (counts[v] > counts[mode]) mode = v;
      // Own direction 5 seen once gives way to a 3 seen four times, but at three each the 5 stays.
      // Among equally frequent others the lower number wins, as mode moves only on a strictly
      // higher count.
      out = int16_t(counts[mode] > counts[own] ? mode : own);
    }
}

namespace {

// With c < 0 the weight falls from 1 at d = 0 to exactly 0 where d * d reaches -5 / c. For c =
// -0.05, d = 5 gives t = 0.75 and a weight of about 0.42, and d = 10 gives 0. Testing t first
// keeps the cube from going negative.
float RangeWeight(float c, float d) {
  const float t = 1.0f + 0.2f * c * d * d;
  return t <= 0.0f ? 0.0f : std::min(t * t * t, 1.0f);
}

// Halves round away from zero, and the clamp comes before the narrowing so that a value out of
// range cannot wrap.
int16_t Round16(float v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }
// The unused second argument only selects the overload by sample type: float results are stored as
// they are, 16-bit ones rounded.
float Store(float v, float) { return v; }
int16_t Store(float v, int16_t) { return Round16(v); }

// dst must be a plane apart from src, since later samples still read their neighbours from src.
// Four samples around the area must be readable.
template <typename T>
void DirectionalSmooth(const T* src, const int16_t* direction, T* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                       int32_t directionStep, int32_t dstStep, float c) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t col = 0; col < cols; ++col) {
      const T* p = src + int64_t(r) * srcStep + col;
      const int32_t d = direction[int64_t(r) * directionStep + col];
      T& out = dst[int64_t(r) * dstStep + col];
      // The range test guards the table index d - 1 below, so a direction outside 1..16 means a
      // plain copy.
      if (d < 1 || d > 16) {
        out = *p;
        continue;
      }
      const float centre = float(*p);
      // The sample enters with weight 1, so the divisor is at least 1 even when all eight pattern
      // samples are weighted 0.
      float sum = centre, weights = 1.0f;
      for (const auto& o : kWZLinePatterns[d - 1]) {
        const float s = float(p[int64_t(o[1]) * srcStep + o[0]]);
        const float w = RangeWeight(c, s - centre);
        sum += w * s;
        weights += w;
      }
      out = Store(sum / weights, T());
    }
}

// dst must already hold the directional result on entry, while the window is read from src. The 9
// x 9 window needs a margin of 4 samples in src.
template <typename T>
void WindowSmooth(const T* src, const int16_t* scale, T* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                  int32_t scaleStep, int32_t dstStep, float c) {
  static const float kDirectionalShare[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t col = 0; col < cols; ++col) {
      const int32_t s = scale[int64_t(r) * scaleStep + col];
      // Scales outside 0..3 leave dst as it is; the same test keeps s within the share table.
      if (s >= 4 || s < 0) continue;
      const T* p = src + int64_t(r) * srcStep + col;
      const float centre = float(*p);
      float sum = 0.0f, weights = 0.0f;
      for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
          const float v = float(p[int64_t(dy) * srcStep + dx]);
          // At dx = dy = 0 the difference is 0 and the weight 1, so weights cannot end at 0.
          const float w = RangeWeight(c, v - centre);
          sum += w * v;
          weights += w;
        }
      T& out = dst[int64_t(r) * dstStep + col];
      const float k = kDirectionalShare[s];
      // At scale 3, a directional value of 100 and a window mean of 80 give 75 + 20 = 95.
      out = Store(k * float(out) + (1.0f - k) * (sum / weights), T());
    }
}

}  // namespace

void RefDirectionalSmooth16(const int16_t* src, const int16_t* direction, int16_t* dst, uint32_t rows, uint32_t cols,
                            int32_t srcStep, int32_t directionStep, int32_t dstStep, float c) {
  DirectionalSmooth(src, direction, dst, rows, cols, srcStep, directionStep, dstStep, c);
}

void RefDirectionalSmooth32(const float* src, const int16_t* direction, float* dst, uint32_t rows, uint32_t cols,
                            int32_t srcStep, int32_t directionStep, int32_t dstStep, float c) {
  DirectionalSmooth(src, direction, dst, rows, cols, srcStep, directionStep, dstStep, c);
}

void RefWindowSmooth16(const int16_t* src, const int16_t* scale, int16_t* dst, uint32_t rows, uint32_t cols,
                       int32_t srcStep, int32_t scaleStep, int32_t dstStep, float c) {
  WindowSmooth(src, scale, dst, rows, cols, srcStep, scaleStep, dstStep, c);
}

void RefWindowSmooth32(const float* src, const int16_t* scale, float* dst, uint32_t rows, uint32_t cols,
                       int32_t srcStep, int32_t scaleStep, int32_t dstStep, float c) {
  WindowSmooth(src, scale, dst, rows, cols, srcStep, scaleStep, dstStep, c);
}

namespace {

// The coarser value's share in eighths by scale 0..4.
const int32_t kCoarserEighths[5] = {8, 7, 6, 4, 1};

// Updates dst in place, so a second call would mix the coarser value in again. Each sample depends
// only on its own position, and no margin is needed.
template <typename T>
void ScaleBlend(const T* coarser, const int16_t* scale, T* dst, uint32_t rows, uint32_t cols, int32_t coarserStep,
                int32_t scaleStep, int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      // Scales beyond the table are held to its ends: a negative one takes the coarser value
      // whole, one above 4 acts as 4.
      const int32_t s = std::clamp<int32_t>(scale[int64_t(r) * scaleStep + c], 0, 4);
      const int32_t a = kCoarserEighths[s];
      const T k = coarser[int64_t(r) * coarserStep + c];
      T& out = dst[int64_t(r) * dstStep + c];
      // Both weights are non-negative and add up to 8, so the 16-bit result stays within the range
      // of its two inputs. At scale 2, k = 100 and out = 50 give (600 + 100 + 4) >> 3 = 88 for an
      // exact 87.5; with both negated the result is -87, as halves go up there too.
      if constexpr (sizeof(T) == 2)
        out = int16_t((a * int32_t(k) + (8 - a) * int32_t(out) + 4) >> 3);
      else
        out = (float(a) * k + float(8 - a) * out) * 0.125f;
    }
}

}  // namespace

void RefScaleBlend16(const int16_t* coarser, const int16_t* scale, int16_t* dst, uint32_t rows, uint32_t cols,
                     int32_t coarserStep, int32_t scaleStep, int32_t dstStep) {
  ScaleBlend(coarser, scale, dst, rows, cols, coarserStep, scaleStep, dstStep);
}

void RefScaleBlend32(const float* coarser, const int16_t* scale, float* dst, uint32_t rows, uint32_t cols,
                     int32_t coarserStep, int32_t scaleStep, int32_t dstStep) {
  ScaleBlend(coarser, scale, dst, rows, cols, coarserStep, scaleStep, dstStep);
}
