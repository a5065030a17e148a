#include "raw/kernels/wz_warp_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void RefCoordinateGrid32(float* v, float* h, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t top, int32_t left) {
  for (uint32_t r = 0; r < rows; ++r) {
    float* vr = v + ptrdiff_t(r) * rowStep;
    float* hr = h + ptrdiff_t(r) * rowStep;
    const float row = float(int64_t(top) + r);
    for (uint32_t c = 0; c < cols; ++c) {
      vr[c] = row;
      hr[c] = float(int64_t(left) + c);
    }
  }
}

namespace {

// NaN fails both comparisons and so takes the lower bound: an unmappable
// position reads the area's edge, never an index made from garbage.
inline float PinPosition(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// Where the window of one destination pixel starts and which weight block
// it takes.
struct warp_tap {
  ptrdiff_t first;  // sample offset of the window's top left from the source pointer
  size_t block;     // weight offset of the phase block
};

inline warp_tap PlaceWindow(const wz_warp_resample_args& a, float v, float h) {
  const float w = float(a.width), o = float(a.offset);
  v = PinPosition(v, float(a.top) - o, float(a.bottom) - w - o);
  h = PinPosition(h, float(a.left) - o, float(a.right) - w - o);
  const float fv = std::floor(v), fh = std::floor(h);
  const int32_t vi = int32_t(fv), hi = int32_t(fh);
  const float q = float(a.phases);
  const uint32_t pv = std::min(uint32_t((v - fv) * q), a.phases - 1);
  const uint32_t ph = std::min(uint32_t((h - fh) * q), a.phases - 1);
  warp_tap t;
  t.first = ptrdiff_t(vi + a.offset - a.top) * a.srcRowStep + ptrdiff_t(hi + a.offset - a.left);
  t.block = size_t(pv) * a.weightRowStep + size_t(ph) * a.weightColStep;
  return t;
}

// The window sums of every destination pixel and plane, for a window of
// width N (0: the argument's width); finish turns a sum into the stored
// sample. The common 4 x 4 window is a form of its own so that its taps
// unroll; the sums and their order are the same.
template <uint32_t N, typename T, typename W, typename Sum, typename Finish>
void WarpResampleWidth(const wz_warp_resample_args& a, const T* src, T* dst, const W* weights, Finish finish) {
  const uint32_t n = N ? N : a.width;
  for (uint32_t r = 0; r < a.rows; ++r) {
    const float* vr = a.v + ptrdiff_t(r) * a.coordRowStep;
    const float* hr = a.h + ptrdiff_t(r) * a.coordRowStep;
    T* out = dst + ptrdiff_t(r) * a.dstRowStep;
    for (uint32_t c = 0; c < a.cols; ++c) {
      const warp_tap t = PlaceWindow(a, vr[c], hr[c]);
      const W* w = weights + t.block;
      for (uint32_t p = 0; p < a.planes; ++p) {
        const T* s = src + ptrdiff_t(p) * a.srcPlaneStep + t.first;
        Sum sum = 0;
        for (uint32_t i = 0; i < n; ++i)
          for (uint32_t j = 0; j < n; ++j) sum += Sum(w[i * n + j]) * Sum(s[ptrdiff_t(i) * a.srcRowStep + j]);
        out[ptrdiff_t(p) * a.dstPlaneStep + c] = finish(sum);
      }
    }
  }
}

template <typename T, typename W, typename Sum, typename Finish>
void WarpResample(const wz_warp_resample_args& a, const T* src, T* dst, const W* weights, Finish finish) {
  if (a.width == 4)
    WarpResampleWidth<4, T, W, Sum>(a, src, dst, weights, finish);
  else
    WarpResampleWidth<0, T, W, Sum>(a, src, dst, weights, finish);
}

}  // namespace

void RefWarpResample16(const wz_warp_resample_args& a, const int16_t* src, int16_t* dst, const int16_t* weights) {
  WarpResample<int16_t, int16_t, int32_t>(
      a, src, dst, weights, [](int32_t sum) { return int16_t(std::clamp((sum + 8192) >> 14, -32768, 32767)); });
}

void RefWarpResample32(const wz_warp_resample_args& a, const float* src, float* dst, const float* weights) {
  WarpResample<float, float, float>(a, src, dst, weights, [](float sum) { return sum; });
}

void RefLightenByMask16(int16_t* p0, int16_t* p1, int16_t* p2, int32_t rowStep, const uint16_t* mask,
                        int32_t maskRowStep, uint32_t rows, uint32_t cols, uint32_t shift) {
  const int64_t round = shift ? int64_t(1) << (shift - 1) : 0;
  int16_t* planes[3] = {p0, p1, p2};
  for (uint32_t r = 0; r < rows; ++r) {
    const uint16_t* m = mask + ptrdiff_t(r) * maskRowStep;
    for (int16_t* plane : planes) {
      int16_t* s = plane + ptrdiff_t(r) * rowStep;
      for (uint32_t c = 0; c < cols; ++c) {
        const int64_t x = std::min<int64_t>(((32767 - int64_t(s[c])) * m[c] + round) >> shift, 65535);
        s[c] = int16_t(32767 - x);
      }
    }
  }
}

void RefMultiplyPlane32(const float* a, int32_t aRowStep, float* b, int32_t bRowStep, uint32_t rows, uint32_t cols,
                        bool pin) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* ar = a + ptrdiff_t(r) * aRowStep;
    float* br = b + ptrdiff_t(r) * bRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float x = ar[c] * br[c];
      br[c] = pin ? std::clamp(x, -1.0f, 1.0f) : x;
    }
  }
}
