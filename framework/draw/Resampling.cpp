/*
 * Turns a source area into a destination of another size, one plane at a time, with weight records
 * saying which source samples feed each output. A caller builds a table per resized axis with the
 * two builders, then passes the tables to a scale driver or runs the row kernels itself. The
 * driver resamples each source row horizontally first and then combines the resulting rows
 * vertically, so values already converted back to the sample type enter the vertical pass. Records
 * carry absolute source coordinates, and the kernels subtract the first record's index to get
 * offsets from the source pointer.
 */
#include "framework/draw/Resampling.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tarvo {

namespace {

// 8-bit samples are read as reals through a table instead of conversions.
struct ByteReals {
  double value[256];
  ByteReals() {
    for (int i = 0; i < 256; ++i) value[i] = i;
  }
};
const ByteReals kByteReals;

// The overloads let the templates below read each of the three sample types with the same
// expression.
inline double Real(std::uint8_t v) { return kByteReals.value[v]; }
inline double Real(std::uint16_t v) { return v; }
inline double Real(float v) { return v; }

// Integer results are rounded by adding 0.5 and keep their low bits; the
// normalised weights keep them in range.
template <class T>
inline T FromReal(double v) {
  // Floats pass through without rounding. Integers go through a 64-bit value that truncates, so
  // 13.33 gives 13 and 84.5 gives 85.
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(v);
  } else {
    return static_cast<T>(static_cast<std::int64_t>(v + 0.5));
  }
}

// Sums the samples one record spans, then normalises. With samples 10, 20, 40 reduced to two, the
// first output is (10 + 0.5 * 20) * 2/3 = 13 and the second is (0.5 * 20 + 40) * 2/3 = 33.
template <class T>
void RowDown(T* dst, const T* src, const PixWeight* r, float scale, std::int32_t count) {
  // src must point at the sample the first record names, so a caller may start partway through a
  // table if it moves src to match.
  const std::int32_t base = r[0].firstIndex;
  for (std::int32_t k = 0; k < count; ++k) {
    const PixWeight& w = r[k];
    double sum = w.firstWeight * Real(src[w.firstIndex - base]);
    // When both indices are equal, firstWeight alone counts; adding lastWeight too would count the
    // sample twice.
    if (w.firstIndex < w.lastIndex) {
      for (std::int32_t x = w.firstIndex + 1; x < w.lastIndex; ++x) sum += Real(src[x - base]);
      sum += w.lastWeight * Real(src[w.lastIndex - base]);
    }
    dst[k] = FromReal<T>(sum * double(scale));
  }
}

// Needs no scale, because the two weights of a record add up to 1. It reads the neighbour at i +
// 1, so it relies on lastIndex being firstIndex + 1 whenever the two differ.
template <class T>
void RowUp(T* dst, const T* src, const PixWeight* r, std::int32_t count) {
  const std::int32_t base = r[0].firstIndex;
  for (std::int32_t k = 0; k < count; ++k) {
    const PixWeight& w = r[k];
    const std::int32_t i = w.firstIndex - base;
    if (w.firstIndex < w.lastIndex)
      dst[k] = FromReal<T>(w.firstWeight * Real(src[i]) + w.lastWeight * Real(src[i + 1]));
    else
      dst[k] = src[i];
  }
}

// Adds one weighted row to running sums that the caller keeps between calls. The first call for an
// output row must set clear and the last must set final; dst and scale are used only then. A
// single call may set both.
template <class T>
void Accumulate(T* dst, const T* src, double* sums, double weight, double scale, std::int32_t count, bool clear,
                bool final) {
  if (clear) std::fill_n(sums, count, 0.0);
  if (weight > 0) {
    // Interior rows have weight 1 and skip the multiplication.
    if (weight < 1) {
      for (std::int32_t x = 0; x < count; ++x) sums[x] += weight * Real(src[x]);
    } else {
      for (std::int32_t x = 0; x < count; ++x) sums[x] += Real(src[x]);
    }
  }
  if (final)
    for (std::int32_t x = 0; x < count; ++x) dst[x] = FromReal<T>(sums[x] * scale);
}

template <class T>
void Blend(T* dst, const T* a, const T* b, float wa, float wb, std::int32_t count) {
  // A single contributing row is copied unchanged, which avoids a needless round trip through
  // reals.
  if (a != b && wa < 1) {
    for (std::int32_t x = 0; x < count; ++x) dst[x] = FromReal<T>(wa * Real(a[x]) + wb * Real(b[x]));
  } else {
    std::memmove(dst, a, sizeof(T) * std::size_t(count));
  }
}

template <class T>
T* RowOf(const CPixelBuffer& b, std::int32_t plane, std::int64_t y) {
  // The byte offset is added before the cast to T, and the 64-bit y keeps the product from
  // overflowing 32 bits.
  return reinterpret_cast<T*>(b.GetPlane(plane) + y * b.RowBytes());
}

// Horizontal pass of one source row into `out` (or the row itself when
// there is no horizontal table).
template <class T>
const T* Horizontal(const T* row, T* out, std::int32_t hMode, const PixWeight* h, float hScale, std::int32_t width) {
  switch (hMode) {
    case kPixAxisDown: RowDown(out, row, h, hScale, width); return out;
    case kPixAxisUp: RowUp(out, row, h, width); return out;
    default: return row;
  }
}

template <class T>
void Scale(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t hMode, std::int32_t vMode, const PixWeight* h,
           const PixWeight* v, float hScale, float vScale) {
  CRectL bounds;
  dst.GetBounds(bounds);
  const std::int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (width < 1 || height < 1) return;
  // The work block: accumulator, then temporary rows A and B.
  std::vector<double> sums(static_cast<std::size_t>(width));
  std::vector<T> rowA(static_cast<std::size_t>(width)), rowB(static_cast<std::size_t>(width));
  // The source descriptor's row 0 is the row named by the first vertical record, hence row - vBase
  // below.
  const std::int32_t vBase = v ? v[0].firstIndex : 0;
  for (std::int32_t p = dst.PlaneCount() - 1; p >= 0; --p) {
    if (vMode == kPixAxisDown) {
      // Neighbouring outputs often share a boundary row: going from 3 rows to 2, row 1 ends the
      // first output and starts the second. Remembering it saves a second horizontal pass. The
      // marker is reset per plane, since the same row number means other data there.
      std::int32_t done = -1;  // the last source row resampled into A
      for (std::int32_t y = 0; y < height; ++y) {
        const PixWeight& r = v[y];
        T* out = RowOf<T>(dst, p, y);
        auto source = [&](std::int32_t row) {
          if (hMode == kPixAxisSame) return static_cast<const T*>(RowOf<T>(src, p, row - vBase));
          if (row != done) {
            Horizontal<T>(RowOf<T>(src, p, row - vBase), rowA.data(), hMode, h, hScale, width);
            done = row;
          }
          return static_cast<const T*>(rowA.data());
        };
        if (r.firstIndex < r.lastIndex) {
          Accumulate(out, source(r.firstIndex), sums.data(), r.firstWeight, vScale, width, true, false);
          for (std::int32_t row = r.firstIndex + 1; row < r.lastIndex; ++row)
            Accumulate(out, source(row), sums.data(), 1.0, vScale, width, false, false);
          Accumulate(out, source(r.lastIndex), sums.data(), r.lastWeight, vScale, width, false, true);
        } else {
          Accumulate(out, source(r.firstIndex), sums.data(), r.firstWeight, vScale, width, true, true);
        }
      }
    } else if (vMode == kPixAxisUp) {
      // Rows A and B keep the last two resampled source rows, so that no
      // source row is resampled twice; a new row never overwrites the other
      // row the destination row needs.
      std::int32_t rowInA = -1, rowInB = -1;
      auto fetch = [&](std::int32_t row, std::int32_t keep) -> const T* {
        if (hMode == kPixAxisSame) return RowOf<T>(src, p, row - vBase);
        if (row == rowInA) return rowA.data();
        if (row == rowInB) return rowB.data();
        // Overwrites whichever buffer does not hold the row to keep. For the pairs (0,1), (1,2),
        // (2,3), row 0 goes to A, 1 to B, 2 to A and 3 to B.
        const bool intoA = rowInA != keep;
        T* out = intoA ? rowA.data() : rowB.data();
        Horizontal<T>(RowOf<T>(src, p, row - vBase), out, hMode, h, hScale, width);
        (intoA ? rowInA : rowInB) = row;
        return out;
      };
      for (std::int32_t y = 0; y < height; ++y) {
        const PixWeight& r = v[y];
        const T* a = fetch(r.firstIndex, r.lastIndex);
        const T* b = r.lastIndex != r.firstIndex ? fetch(r.lastIndex, r.firstIndex) : a;
        Blend(RowOf<T>(dst, p, y), a, b, r.firstWeight, r.lastWeight, width);
      }
    } else {
      // With no vertical change, rows map one to one and the vertical table is not read.
      for (std::int32_t y = 0; y < height; ++y) {
        const T* row = RowOf<T>(src, p, y);
        T* out = RowOf<T>(dst, p, y);
        if (hMode == kPixAxisSame)
          std::memmove(out, row, sizeof(T) * std::size_t(width));
        else
          Horizontal<T>(row, out, hMode, h, hScale, width);
      }
    }
  }
}

}  // namespace

// Walks the source in steps of sourceSize / count, splitting a sample that straddles two outputs
// between them. For 3 samples into 2, the records are samples 0 to 1 with weights 1 and 0.5, then
// 1 to 2 with weights 0.5 and 1, and the scale is 2/3.
float PixBuildDownWeights(CMemoryBlock& block, std::int32_t count, std::int32_t sourceSize, std::int32_t origin) {
  block.SetLength(static_cast<std::uint32_t>(16u * static_cast<std::uint32_t>(count)));
  auto* r = reinterpret_cast<PixWeight*>(block.GetData());
  double p = 0, c = 0;
  float w = 0;
  std::int32_t i = origin;
  for (std::int32_t k = 1; k <= count; ++k) {
    PixWeight& out = r[k - 1];
    if (w > 0) {
      out.firstIndex = i - 1;
      out.firstWeight = w;
    } else {
      out.firstIndex = i;
      out.firstWeight = 1;
    }
    // Each edge is computed afresh from k, so rounding errors do not build up along the table; p
    // is the previous edge and c the part of the straddled sample beyond it.
    const double q = double(k) * sourceSize / count;
    double span = q - p - c;
    p = q;
    while (span > 1) {
      span -= 1;
      ++i;
    }
    c = 1 - span;
    w = static_cast<float>(span);
    if (w > 0) {
      out.lastIndex = i;
      out.lastWeight = w;
    } else {
      // An empty remainder means the output ended on the previous sample, which counts whole.
      out.lastIndex = i - 1;
      out.lastWeight = 1;
    }
    // What this output left of the sample becomes the next one's firstWeight. Since i then moves
    // on, the next record refers to that sample as i - 1.
    w = 1 - w;
    ++i;
  }
  return static_cast<float>(double(count) / sourceSize);
}

void PixBuildUpWeights(CMemoryBlock& block, std::int32_t count, std::int32_t sourceSize, std::int32_t origin) {
  block.SetLength(static_cast<std::uint32_t>(16u * static_cast<std::uint32_t>(count)));
  auto* r = reinterpret_cast<PixWeight*>(block.GetData());
  for (std::int32_t k = 0; k < count; ++k) {
    // For 3 samples into 5, the positions are 0, 0.5, 1, 1.5 and 2. A single output takes the
    // first sample, which also avoids dividing by zero.
    const double x = count > 1 ? double(k) * (sourceSize - 1) / (count - 1) : 0.0;
    const auto j = static_cast<std::int32_t>(x);
    const auto f = static_cast<float>(x - j);
    // Whole positions get a one-sample record, so the last output never names a sample past the
    // end. A fraction just below 1 can round up to 1 as a float, in which case the next sample is
    // taken whole.
    if (f > 0 && f < 1)
      r[k] = PixWeight{1 - f, f, origin + j, origin + j + 1};
    else if (f >= 1)
      r[k] = PixWeight{1, 0, origin + j + 1, origin + j + 1};
    else
      r[k] = PixWeight{1, 0, origin + j, origin + j};
  }
}

void PixResampleRowDown8(std::uint8_t* d, const std::uint8_t* s, const PixWeight* r, float sc, std::int32_t n) {
  RowDown(d, s, r, sc, n);
}
void PixResampleRowDown16(std::uint16_t* d, const std::uint16_t* s, const PixWeight* r, float sc, std::int32_t n) {
  RowDown(d, s, r, sc, n);
}
void PixResampleRowDownFloat(float* d, const float* s, const PixWeight* r, float sc, std::int32_t n) {
  RowDown(d, s, r, sc, n);
}
void PixResampleRowUp8(std::uint8_t* d, const std::uint8_t* s, const PixWeight* r, std::int32_t n) {
  RowUp(d, s, r, n);
}
void PixResampleRowUp16(std::uint16_t* d, const std::uint16_t* s, const PixWeight* r, std::int32_t n) {
  RowUp(d, s, r, n);
}
void PixResampleRowUpFloat(float* d, const float* s, const PixWeight* r, std::int32_t n) { RowUp(d, s, r, n); }
void PixAccumulateRow8(std::uint8_t* d, const std::uint8_t* s, double* a, double w, double sc, std::int32_t n, bool c,
                       bool f) {
  Accumulate(d, s, a, w, sc, n, c, f);
}
void PixAccumulateRow16(std::uint16_t* d, const std::uint16_t* s, double* a, double w, double sc, std::int32_t n,
                        bool c, bool f) {
  Accumulate(d, s, a, w, sc, n, c, f);
}
void PixAccumulateRowFloat(float* d, const float* s, double* a, double w, double sc, std::int32_t n, bool c, bool f) {
  Accumulate(d, s, a, w, sc, n, c, f);
}
void PixBlendRows8(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, float wa, float wb, std::int32_t n) {
  Blend(d, a, b, wa, wb, n);
}
void PixBlendRows16(std::uint16_t* d, const std::uint16_t* a, const std::uint16_t* b, float wa, float wb,
                    std::int32_t n) {
  Blend(d, a, b, wa, wb, n);
}
void PixBlendRowsFloat(float* d, const float* a, const float* b, float wa, float wb, std::int32_t n) {
  Blend(d, a, b, wa, wb, n);
}

// A horizontal table is needed unless hm is kPixAxisSame, and likewise a vertical one for vm. The
// scales matter only for shrinking axes.
void PixScale8(const CPixelBuffer& d, const CPixelBuffer& s, std::int32_t hm, std::int32_t vm, const PixWeight* h,
               const PixWeight* v, float hs, float vs) {
  Scale<std::uint8_t>(d, s, hm, vm, h, v, hs, vs);
}
void PixScale16(const CPixelBuffer& d, const CPixelBuffer& s, std::int32_t hm, std::int32_t vm, const PixWeight* h,
                const PixWeight* v, float hs, float vs) {
  Scale<std::uint16_t>(d, s, hm, vm, h, v, hs, vs);
}
void PixScaleFloat(const CPixelBuffer& d, const CPixelBuffer& s, std::int32_t hm, std::int32_t vm, const PixWeight* h,
                   const PixWeight* v, float hs, float vs) {
  Scale<float>(d, s, hm, vm, h, v, hs, vs);
}

}  // namespace Tarvo
