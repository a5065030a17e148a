#include "jpeg/encoder/JPEGColorConverter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NXJPEG::Impl {

namespace {

// Products of the JFIF equations at 16 fraction bits; the 0.5 terms of the
// chrominance outputs are exact and left out.
struct EncoderYCCTables {
  int32_t yr[256], yg[256], yb[256], cbr[256], cbg[256], crg[256], crb[256];
  EncoderYCCTables() {
    for (int v = 0; v < 256; ++v) {
      yr[v] = int32_t(std::lround(0.299 * 65536 * v));
      yg[v] = int32_t(std::lround(0.587 * 65536 * v));
      yb[v] = int32_t(std::lround(0.114 * 65536 * v));
      cbr[v] = -int32_t(std::lround(0.168736 * 65536 * v));
      cbg[v] = -int32_t(std::lround(0.331264 * 65536 * v));
      crg[v] = -int32_t(std::lround(0.418688 * 65536 * v));
      crb[v] = -int32_t(std::lround(0.081312 * 65536 * v));
    }
  }
};

const EncoderYCCTables& YCC() {
  static const EncoderYCCTables tables;
  return tables;
}

// Y, Cb, Cr in the output format (value x 256, Y level-shifted).
inline void TableYCC(const EncoderYCCTables& t, int r, int g, int b, int16_t& y, int16_t& cb, int16_t& cr) {
  y = int16_t(((t.yr[r] + t.yg[g] + t.yb[b] + 128) >> 8) - 32768);
  cb = int16_t(((t.cbr[r] + t.cbg[g] + 128) >> 8) + 128 * b);
  cr = int16_t(128 * r + ((t.crg[g] + t.crb[b] + 128) >> 8));
}

#if defined(__SSE2__)
// Each table entry is v·⌊c⌋ plus a rounding term that (v·a + b) >> k gives
// exactly for every v in 0…255; the kernels below build the tables' sums
// from those, eight samples at a time. 32-bit lanes hold the sums.
struct TableTerm {
  int16_t whole, a, b, shift;
};
constexpr TableTerm kYR = {19595, 1081, 2087, 12}, kYG = {-27067, 5177, 4131, 13}, kYB = {7471, 213, 1015, 11};
constexpr TableTerm kCbR = {11058, 1157, 2046, 12}, kCbG = {21709, 2939, 2035, 12};
constexpr TableTerm kCrG = {27439, 35, 129, 8}, kCrB = {5328, 221, 126, 8};

// The rounding terms of v in four 32-bit lanes; `pairs` holds (v, 1) pairs.
template <const TableTerm& term>
inline __m128i Rounding(__m128i pairs) {
  return _mm_srai_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(int32_t(uint16_t(term.a)) | int32_t(term.b) << 16)),
                        term.shift);
}

inline __m128i Pair(int16_t a, int16_t b) { return _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(b) << 16); }

// (Sum + 128) >> 8 of two halves of 32-bit lanes, packed to 16 bits after
// `offset` is added.
inline __m128i Finish(__m128i low, __m128i high, int32_t offset) {
  const __m128i round = _mm_set1_epi32(128), add = _mm_set1_epi32(offset);
  low = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(low, round), 8), add);
  high = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(high, round), 8), add);
  return _mm_packs_epi32(low, high);
}

// Luminance of eight samples (values 0…255 in 16-bit lanes).
inline __m128i LumaVector(__m128i r, __m128i g, __m128i b) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  __m128i sum[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i rg = h ? _mm_unpackhi_epi16(r, g) : _mm_unpacklo_epi16(r, g);
    const __m128i b0 = h ? _mm_unpackhi_epi16(b, zero) : _mm_unpacklo_epi16(b, zero);
    // 38469 does not fit a signed 16-bit factor: g·65536 makes up the rest.
    const __m128i g16 = h ? _mm_unpackhi_epi16(zero, g) : _mm_unpacklo_epi16(zero, g);
    const __m128i r1 = h ? _mm_unpackhi_epi16(r, one) : _mm_unpacklo_epi16(r, one);
    const __m128i g1 = h ? _mm_unpackhi_epi16(g, one) : _mm_unpacklo_epi16(g, one);
    const __m128i b1 = h ? _mm_unpackhi_epi16(b, one) : _mm_unpacklo_epi16(b, one);
    __m128i s = _mm_add_epi32(_mm_madd_epi16(rg, Pair(kYR.whole, kYG.whole)), g16);
    s = _mm_add_epi32(s, _mm_madd_epi16(b0, Pair(kYB.whole, 0)));
    s = _mm_add_epi32(s, _mm_add_epi32(Rounding<kYR>(r1), _mm_add_epi32(Rounding<kYG>(g1), Rounding<kYB>(b1))));
    sum[h] = s;
  }
  return Finish(sum[0], sum[1], -32768);
}

// Cb and Cr of eight samples.
inline void ChromaVector(__m128i r, __m128i g, __m128i b, __m128i& cb, __m128i& cr) {
  const __m128i one = _mm_set1_epi16(1);
  __m128i sb[2], sr[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i rg = h ? _mm_unpackhi_epi16(r, g) : _mm_unpacklo_epi16(r, g);
    const __m128i gb = h ? _mm_unpackhi_epi16(g, b) : _mm_unpacklo_epi16(g, b);
    const __m128i r1 = h ? _mm_unpackhi_epi16(r, one) : _mm_unpacklo_epi16(r, one);
    const __m128i g1 = h ? _mm_unpackhi_epi16(g, one) : _mm_unpacklo_epi16(g, one);
    const __m128i b1 = h ? _mm_unpackhi_epi16(b, one) : _mm_unpacklo_epi16(b, one);
    // The tables are negative: whole parts and rounding terms subtract.
    sb[h] = _mm_sub_epi32(_mm_madd_epi16(rg, Pair(int16_t(-kCbR.whole), int16_t(-kCbG.whole))),
                          _mm_add_epi32(Rounding<kCbR>(r1), Rounding<kCbG>(g1)));
    sr[h] = _mm_sub_epi32(_mm_madd_epi16(gb, Pair(int16_t(-kCrG.whole), int16_t(-kCrB.whole))),
                          _mm_add_epi32(Rounding<kCrG>(g1), Rounding<kCrB>(b1)));
  }
  cb = _mm_add_epi16(Finish(sb[0], sb[1], 0), _mm_slli_epi16(b, 7));
  cr = _mm_add_epi16(Finish(sr[0], sr[1], 0), _mm_slli_epi16(r, 7));
}

// Sixteen packed RGB pixels into three planes of 16-bit samples: each round
// of byte interleaves moves the samples one step towards their planes.
inline void Deinterleave16(const uint8_t* rgb, uint16_t* r, uint16_t* g, uint16_t* b) {
  const __m128i* in = reinterpret_cast<const __m128i*>(rgb);
  __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1), v2 = _mm_loadu_si128(in + 2);
  for (int round = 0; round < 4; ++round) {
    const __m128i w0 = _mm_unpacklo_epi8(v0, _mm_unpackhi_epi64(v1, v1));
    const __m128i w1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(v0, v0), v2);
    const __m128i w2 = _mm_unpacklo_epi8(v1, _mm_unpackhi_epi64(v2, v2));
    v0 = w0;
    v1 = w1;
    v2 = w2;
  }
  const __m128i zero = _mm_setzero_si128();
  uint16_t* out[3] = {r, g, b};
  const __m128i planes[3] = {v0, v1, v2};
  for (int k = 0; k < 3; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k]), _mm_unpacklo_epi8(planes[k], zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + 8), _mm_unpackhi_epi8(planes[k], zero));
  }
}

inline __m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

inline int16_t RoundHalfAway256(float value) { return int16_t(std::lround(double(value)) * 256); }

// The floating-point conversion of averaged R, G, B.
inline void GeneralYCC(int r, int g, int b, bool roundLuma, int16_t& y, int16_t& cb, int16_t& cr) {
  float luma = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b) + 0.5f;
  float scaled = luma * 256.0f - 32768.0f;
  y = roundLuma ? int16_t(std::lround(double(scaled))) : int16_t(scaled);
  float plain = luma - 0.5f;
  cb = RoundHalfAway256((float(b) - plain) / 1.772f);
  cr = RoundHalfAway256((float(r) - plain) / 1.402f);
}

}  // namespace

void YCCReference(int r, int g, int b, int16_t& y, int16_t& cb, int16_t& cr) { TableYCC(YCC(), r, g, b, y, cb, cr); }

void YCCRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int count, int16_t* y, int16_t* cb, int16_t* cr) {
#if defined(__SSE2__)
  for (int i = 0; i < count; i += 8) {
    const __m128i vr = Load8(r + i), vg = Load8(g + i), vb = Load8(b + i);
    if (y) Store8(y + 8 * i, LumaVector(vr, vg, vb));
    if (cb) {
      __m128i vcb, vcr;
      ChromaVector(vr, vg, vb, vcb, vcr);
      Store8(cb + 8 * i, vcb);
      Store8(cr + 8 * i, vcr);
    }
  }
#else
  const EncoderYCCTables& tab = YCC();
  for (int i = 0; i < count; ++i) {
    int16_t vy, vcb, vcr;
    TableYCC(tab, r[i], g[i], b[i], vy, vcb, vcr);
    const int at = (i >> 3) * 64 + (i & 7);
    if (y) y[at] = vy;
    if (cb) {
      cb[at] = vcb;
      cr[at] = vcr;
    }
  }
#endif
}

void ColorConverter::SetLayout(int components, const uint8_t h[4], const uint8_t v[4], int hmax, int vmax) {
  fComponents = components;
  fHMax = hmax;
  fVMax = vmax;
  for (int i = 0; i < 4; ++i) {
    fH[i] = i < components ? h[i] : 1;
    fV[i] = i < components ? v[i] : 1;
    fDownH[i] = uint8_t(hmax / fH[i]);
    fDownV[i] = uint8_t(vmax / fV[i]);
  }
}

bool ColorConverter::AllFull() const {
  for (int i = 0; i < fComponents; ++i)
    if (fDownH[i] != 1 || fDownV[i] != 1) return false;
  return true;
}

bool ColorConverter::FirstFullOthersHalf(bool fourthFull) const {
  if (fDownH[0] != 1 || fDownV[0] != 1) return false;
  for (int i = 1; i < 3; ++i)
    if (fDownH[i] != 2 || fDownV[i] != 2) return false;
  if (fourthFull && (fDownH[3] != 1 || fDownV[3] != 1)) return false;
  return true;
}

int ColorConverter::BoxSum(const Source& s, int k, int comp, int r, int c) const {
  int sum = 0;
  const int fh = fDownH[comp], fv = fDownV[comp];
  for (int dy = 0; dy < fv; ++dy)
    for (int dx = 0; dx < fh; ++dx) sum += *s.At(k, r * fv + dy, c * fh + dx);
  return sum;
}

void ColorConverterGrey::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                 const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
  const int area = fDownH[0] * fDownV[0];
  for (int r = 0; r < 8 * fV[0]; ++r)
    for (int c = c0; c < c1; ++c) {
      int value = area == 1 ? *s.At(0, r, c) : BoxSum(s, 0, 0, r, c) / area;
      *Sample(t, 0, r, c + shift) = int16_t(value * 256 - 32768);
    }
}

void ColorConverterRGB::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const EncoderYCCTables& tab = YCC();
#if defined(__SSE2__)
  const bool full = AllFull();
  if (full || FirstFullOthersHalf(false)) {
    // Rows gathered a piece at a time into 16-bit planes (the last row and
    // column repeated past the edges), then converted eight samples at a
    // time; with half-size chrominance each pair of rows also gives the 2 x 2
    // averages.
    const int f = full ? 1 : 2, cw = 8 * fH[full ? 0 : 1];
    const int c0 = firstMcu * cw, c1 = c0 + mcuCount * cw, shift = (t.firstMcuOut - firstMcu) * cw;
    const int lumaRows = f * 8 * fV[full ? 0 : 1];
    constexpr int kPiece = 256;
    alignas(16) uint16_t planes[2][3][kPiece];
    const __m128i ones = _mm_set1_epi16(1);
    for (int r = 0; r < lumaRows; r += f)
      for (int xa = f * c0; xa < f * c1; xa += kPiece) {
        const int n = std::min(kPiece, f * c1 - xa), inside = std::clamp(int(fWidth) - xa, 0, n);
        for (int dy = 0; dy < f; ++dy) {
          const uint8_t* p[3];
          for (int k = 0; k < 3; ++k) p[k] = s.At(k, r + dy, xa);
          const std::ptrdiff_t step = content.columnStep;
          uint16_t* out[3] = {planes[dy][0], planes[dy][1], planes[dy][2]};
          int i = 0;
          if (step == 3 && p[1] == p[0] + 1 && p[2] == p[0] + 2)
            for (; i + 16 <= inside; i += 16) {
              // The rows stream in from memory: ask for them a little ahead.
              _mm_prefetch(reinterpret_cast<const char*>(p[0] + 3 * i + 768), _MM_HINT_T0);
              Deinterleave16(p[0] + 3 * i, out[0] + i, out[1] + i, out[2] + i);
            }
          for (; i < inside; ++i)
            for (int k = 0; k < 3; ++k) out[k][i] = p[k][i * step];
          for (int k = 0; k < 3; ++k) {
            const uint16_t last = *s.At(k, r + dy, int(fWidth) - 1);
            for (int i = inside; i < n; ++i) out[k][i] = last;
          }
          int16_t* y = Sample(t, 0, r + dy, xa + f * shift);
          if (full)
            YCCRow(out[0], out[1], out[2], n, y, Sample(t, 1, r, xa + shift), Sample(t, 2, r, xa + shift));
          else
            YCCRow(out[0], out[1], out[2], n, y, nullptr, nullptr);
        }
        if (full) continue;
        for (int j = 0; j < n / 16; ++j) {
          __m128i average[3];
          for (int k = 0; k < 3; ++k) {
            const uint16_t* top = planes[0][k] + 16 * j;
            const uint16_t* bottom = planes[1][k] + 16 * j;
            const __m128i left = _mm_madd_epi16(_mm_add_epi16(Load8(top), Load8(bottom)), ones);
            const __m128i right = _mm_madd_epi16(_mm_add_epi16(Load8(top + 8), Load8(bottom + 8)), ones);
            average[k] = _mm_srli_epi16(_mm_packs_epi32(left, right), 2);
          }
          __m128i cb, cr;
          ChromaVector(average[0], average[1], average[2], cb, cr);
          const int c = xa / 2 + 8 * j + shift;
          Store8(Sample(t, 1, r / 2, c), cb);
          Store8(Sample(t, 2, r / 2, c), cr);
        }
      }
    return;
  }
#endif
  if (AllFull()) {
    const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    for (int r = 0; r < 8 * fV[0]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t y, cb, cr;
        TableYCC(tab, *s.At(0, r, c), *s.At(1, r, c), *s.At(2, r, c), y, cb, cr);
        *Sample(t, 0, r, c + shift) = y;
        *Sample(t, 1, r, c + shift) = cb;
        *Sample(t, 2, r, c + shift) = cr;
      }
    return;
  }
  if (FirstFullOthersHalf(false)) {
    // 4:2:0: luminance per pixel, chrominance from the 2 x 2 average.
    const int cw = 8 * fH[1], c0 = firstMcu * cw, c1 = c0 + mcuCount * cw, shift = (t.firstMcuOut - firstMcu) * cw;
    for (int r = 0; r < 8 * fV[1]; ++r)
      for (int c = c0; c < c1; ++c) {
        int sum[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            int y2 = 2 * r + dy, x2 = 2 * c + dx;
            int rgb[3] = {*s.At(0, y2, x2), *s.At(1, y2, x2), *s.At(2, y2, x2)};
            int16_t y, cb, cr;
            TableYCC(tab, rgb[0], rgb[1], rgb[2], y, cb, cr);
            *Sample(t, 0, y2, x2 + 2 * shift) = y;
            for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
          }
        int16_t y, cb, cr;
        TableYCC(tab, sum[0] >> 2, sum[1] >> 2, sum[2] >> 2, y, cb, cr);
        *Sample(t, 1, r, c + shift) = cb;
        *Sample(t, 2, r, c + shift) = cr;
      }
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const int area = fDownH[k] * fDownV[k];
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t ycc[3];
        GeneralYCC(BoxSum(s, 0, k, r, c) / area, BoxSum(s, 1, k, r, c) / area, BoxSum(s, 2, k, r, c) / area, false,
                   ycc[0], ycc[1], ycc[2]);
        *Sample(t, k, r, c + shift) = ycc[k];
      }
  }
}

void ColorConverterCMYK::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                 const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const EncoderYCCTables& tab = YCC();
  const bool full = AllFull();
  if (full || FirstFullOthersHalf(true)) {
    // Components 0 and 3 per pixel; 1 and 2 per pixel or from the 2 x 2 average.
    const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    for (int r = 0; r < 8 * fV[0]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t y, cb, cr;
        TableYCC(tab, 255 - *s.At(0, r, c), 255 - *s.At(1, r, c), 255 - *s.At(2, r, c), y, cb, cr);
        *Sample(t, 0, r, c + shift) = y;
        *Sample(t, 3, r, c + shift) = int16_t(*s.At(3, r, c) * 256 - 32768);
        if (full) {
          *Sample(t, 1, r, c + shift) = cb;
          *Sample(t, 2, r, c + shift) = cr;
        }
      }
    if (full) return;
    const int cw = 8 * fH[1], d0 = firstMcu * cw, d1 = d0 + mcuCount * cw, dshift = (t.firstMcuOut - firstMcu) * cw;
    for (int r = 0; r < 8 * fV[1]; ++r)
      for (int c = d0; c < d1; ++c) {
        int inv[3];
        for (int k = 0; k < 3; ++k) inv[k] = 255 - (BoxSum(s, k, 1, r, c) >> 2);
        int16_t y, cb, cr;
        TableYCC(tab, inv[0], inv[1], inv[2], y, cb, cr);
        *Sample(t, 1, r, c + dshift) = cb;
        *Sample(t, 2, r, c + dshift) = cr;
      }
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const int area = fDownH[k] * fDownV[k];
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        if (k == 3) {
          *Sample(t, 3, r, c + shift) = int16_t(BoxSum(s, 3, 3, r, c) / area * 256 - 32768);
          continue;
        }
        int16_t ycc[3];
        GeneralYCC(255 - BoxSum(s, 0, k, r, c) / area, 255 - BoxSum(s, 1, k, r, c) / area,
                   255 - BoxSum(s, 2, k, r, c) / area, true, ycc[0], ycc[1], ycc[2]);
        *Sample(t, k, r, c + shift) = ycc[k];
      }
  }
}

bool ColorConverterNative::Supported() const {
  if (fComponents == 1) return true;
  if (fComponents == 3) return AllFull() || FirstFullOthersHalf(false);
  if (fComponents == 4) return AllFull() || FirstFullOthersHalf(true);
  return false;
}

void ColorConverterNative::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                   const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  for (int k = 0; k < fComponents; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const bool half = fDownH[k] == 2;
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        int value = half ? (BoxSum(s, k, k, r, c) + 2) >> 2 : *s.At(k, r, c);
        *Sample(t, k, r, c + shift) = int16_t(value * 256 - 32768);
      }
  }
}

}  // namespace NXJPEG::Impl
