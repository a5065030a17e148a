/*
 * Turns rows of decoded component samples, held at eight times their 8-bit value around zero, into
 * 8-bit output planes. ConvertRow chooses the conversion from the output code and the component
 * count, and UpsampleRow can widen sub-sampled rows to full width for it. Interleaved RGB or BGR
 * with half-width chroma has a shorter path: HalfChromaToRGB says whether it applies,
 * MakeHalfChromaTerms prepares the chroma sums and ConvertHalfChromaRow adds the luma. SIMD code
 * takes whole runs of 8 or 16 samples and scalar loops finish the row.
 */
#include "jpeg/decoder/JPEGColorConvert.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace NXJPEG::Impl {

namespace {

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The sample's own value, back from the 11-bit domain.
inline uint8_t Unconverted(int v) { return Clamp(((v + 3) >> 3) + 128); }

// Fixed point with 16 fraction bits: 91881 is 1.402 and 116130 is 1.772. Adding 1024 undoes the
// level shift (8 x 128), and the shift by 19 drops the fraction and the factor 8 together. With y
// = 0, cb = 0 and cr = 80, red is 128 + 14.02, which rounds to 142. Samples within ±1024 keep the
// sums well inside 32 bits.
inline void YCbCrToRGB(int y, int cb, int cr, uint8_t& r, uint8_t& g, uint8_t& b) {
  int32_t m = (y + 1024) << 16;
  r = Clamp((m + 91881 * cr + 0x3FFFF) >> 19);
  g = Clamp((m - 22554 * cb - 46802 * cr + 261375) >> 19);
  b = Clamp((m + 116130 * cb + 0x3FFFF) >> 19);
}

#if defined(__SSE2__)
// Sixteen samples of YCbCr to RGB in 16-bit lanes, 8 at a time.
inline void YCbCrToRGB16(const int16_t* y, const int16_t* cb, const int16_t* cr, __m128i rgb[3]) {
  // Lanes work at 64 units per output level: samples arrive at 8 per level and are shifted left by
  // 3, so the bias 8192 is 128 levels and the rounding term 32 is half a level. Samples must stay
  // within about ±1024, or the plain 16-bit additions below could wrap.
  const __m128i four = _mm_set1_epi16(4), minusFour = _mm_set1_epi16(-4);
  const __m128i bias = _mm_set1_epi16(8192), round = _mm_set1_epi16(32), zero = _mm_setzero_si128();
  __m128i out[3][2];
  for (int half = 0; half < 2; ++half) {
    __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8 * half));
    __m128i Cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 8 * half));
    __m128i Cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 8 * half));
    // Chroma within ±4 counts as zero.
    Cb = _mm_and_si128(Cb, _mm_or_si128(_mm_cmpgt_epi16(Cb, four), _mm_cmplt_epi16(Cb, minusFour)));
    // The compare mask clears a lane that holds -4 to 4 and keeps the others: 4 becomes 0 while 5
    // stays 5. YCbCrToRGB has no such step, so the scalar and SIMD results can differ slightly for
    // the same samples.
    Cr = _mm_and_si128(Cr, _mm_or_si128(_mm_cmpgt_epi16(Cr, four), _mm_cmplt_epi16(Cr, minusFour)));
    Cb = _mm_slli_epi16(Cb, 3);
    Cr = _mm_slli_epi16(Cr, 3);
    Y = _mm_add_epi16(_mm_slli_epi16(Y, 3), bias);
    // _mm_mulhi_epi16 multiplies by a signed constant / 65536, which stays below 0.5, so larger
    // factors are split. Red uses 1 + 0.402, green's Cr factor is 1 - 0.286 = 0.714, and blue uses
    // 2 - 0.228 = 1.772.
    __m128i R = _mm_add_epi16(_mm_add_epi16(Y, Cr), _mm_mulhi_epi16(Cr, _mm_set1_epi16(26345)));
    __m128i G = _mm_sub_epi16(Y, _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epi16(Cb, _mm_set1_epi16(22554)), Cr),
                                               _mm_mulhi_epi16(Cr, _mm_set1_epi16(18734))));
    __m128i B = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(Y, Cb), Cb), _mm_mulhi_epi16(Cb, _mm_set1_epi16(14942)));
    __m128i* dst[3] = {&out[0][half], &out[1][half], &out[2][half]};
    __m128i v[3] = {R, G, B};
    // Negative sums must become zero before the shift, because _mm_srli_epi16 is logical and would
    // turn them into large positive values. The saturating add stops the rounding from wrapping.
    // The result is at most 511, and the unsigned pack below brings it down to 255.
    for (int c = 0; c < 3; ++c) *dst[c] = _mm_srli_epi16(_mm_adds_epi16(_mm_max_epi16(v[c], zero), round), 6);
  }
  for (int c = 0; c < 3; ++c) rgb[c] = _mm_packus_epi16(out[c][0], out[c][1]);
}

// Twelve bytes R G B R G B ... from four pixels held as 0x00BBGGRR words;
// bytes 12 to 15 are zero.
inline __m128i PackPixels3(__m128i px) {
  // The masks separate the even and odd pixels of each 64-bit half. Moving the odd one down by 8
  // bits closes the gap left by the zero top byte, giving six adjacent bytes in each half.
  const __m128i low = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF), high = _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0);
  __m128i six = _mm_or_si128(_mm_and_si128(px, low), _mm_srli_epi64(_mm_and_si128(px, high), 8));
  // The upper six bytes move down to byte 0 and then up to byte 6, right behind the lower six.
  return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
}

// Sixteen pixels into 48 bytes of interleaved RGB, writing nothing beyond
// them (a neighbouring chunk of the row may belong to another thread).
inline void StoreRGB48(const __m128i rgb[3], uint8_t* d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgLow = _mm_unpacklo_epi8(rgb[0], rgb[1]), rgHigh = _mm_unpackhi_epi8(rgb[0], rgb[1]);
  const __m128i bLow = _mm_unpacklo_epi8(rgb[2], zero), bHigh = _mm_unpackhi_epi8(rgb[2], zero);
  const __m128i p0 = PackPixels3(_mm_unpacklo_epi16(rgLow, bLow));
  const __m128i p1 = PackPixels3(_mm_unpackhi_epi16(rgLow, bLow));
  const __m128i p2 = PackPixels3(_mm_unpacklo_epi16(rgHigh, bHigh));
  const __m128i p3 = PackPixels3(_mm_unpackhi_epi16(rgHigh, bHigh));
  // The stores must go in ascending order: each 16-byte store also writes four zero bytes over the
  // start of the next group, which the following store then replaces.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), p0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), p1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), p2);
  // The last twelve bytes are written as 8 + 4, ending exactly at byte 48, since a full register
  // here would run four bytes too far.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 36), p3);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p3, 8)));
  std::memcpy(d + 44, &last, 4);
}

// The same 48 bytes by byte shuffles, for processors with SSSE3: output
// byte j takes channel j % 3 of pixel j / 3.
struct ShuffleMasks {
  // The alignment is required by the aligned loads of the masks; each mask is 16 bytes long, so
  // every one of them starts on a 16-byte boundary.
  alignas(16) int8_t m[3][3][16];  // [output register][channel][byte]
  constexpr ShuffleMasks() : m() {
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int j = 16 * k + i;
          // An index with its high bit set makes the byte shuffle write zero, so each output byte
          // comes from one channel and the three results can be ORed together. Byte 16 is the
          // first of register 1: 16 % 3 = 1 and 16 / 3 = 5, so it takes green of pixel 5.
          m[k][c][i] = static_cast<int8_t>(j % 3 == c ? j / 3 : 0x80);
        }
  }
};
constexpr ShuffleMasks kShuffle;

// The target attribute lets the compiler use SSSE3 here whatever the build's baseline is. Callers
// must have checked HasSSSE3, or the processor may meet an instruction it does not have.
__attribute__((target("ssse3"))) inline void StoreRGB48Shuffled(const __m128i rgb[3], uint8_t* d) {
  for (int k = 0; k < 3; ++k) {
    const auto mask = [&](int c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.m[k][c])); };
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(rgb[0], mask(0)), _mm_shuffle_epi8(rgb[1], mask(1))),
                                   _mm_shuffle_epi8(rgb[2], mask(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), v);
  }
}

bool HasSSSE3() {
  // The processor is queried once, on the first call; later calls read the stored answer.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The chroma parts of YCbCrToRGB16's sums for 8 chroma samples: R = Y + r,
// G = Y - g, B = Y + b, the same 16-bit sums in another order.
inline void ChromaTerms8(const int16_t* cb, const int16_t* cr, __m128i& r, __m128i& g, __m128i& b) {
  // The results are at 64 units per output level, as HalfChromaRGB16 and HalfChromaPairsAVX2
  // expect. The ±4 cut-off is applied here too, so those functions need only add or subtract. For
  // cr = 80 the red term is 640 + 257 = 897, about 14.02 levels.
  const __m128i four = _mm_set1_epi16(4), minusFour = _mm_set1_epi16(-4);
  __m128i Cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
  __m128i Cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
  Cb = _mm_and_si128(Cb, _mm_or_si128(_mm_cmpgt_epi16(Cb, four), _mm_cmplt_epi16(Cb, minusFour)));
  Cr = _mm_and_si128(Cr, _mm_or_si128(_mm_cmpgt_epi16(Cr, four), _mm_cmplt_epi16(Cr, minusFour)));
  Cb = _mm_slli_epi16(Cb, 3);
  Cr = _mm_slli_epi16(Cr, 3);
  r = _mm_add_epi16(Cr, _mm_mulhi_epi16(Cr, _mm_set1_epi16(26345)));
  g = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epi16(Cb, _mm_set1_epi16(22554)), Cr),
                    _mm_mulhi_epi16(Cr, _mm_set1_epi16(18734)));
  b = _mm_sub_epi16(_mm_add_epi16(Cb, Cb), _mm_mulhi_epi16(Cb, _mm_set1_epi16(14942)));
}

// Sixteen pixels from their luma and the chroma terms of their 8 chroma
// samples, each repeated for two pixels.
inline void HalfChromaRGB16(const int16_t* y, const int16_t* const terms[3], int at, __m128i rgb[3]) {
  const __m128i bias = _mm_set1_epi16(8192), round = _mm_set1_epi16(32), zero = _mm_setzero_si128();
  const __m128i Y[2] = {
      _mm_add_epi16(_mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 3), bias),
      _mm_add_epi16(_mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8)), 3), bias)};
  for (int c = 0; c < 3; ++c) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms[c] + at));
    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
      // Unpacking a register with itself doubles each term: terms 0 to 3 serve pixels 0 to 7, and
      // terms 4 to 7 serve pixels 8 to 15.
      const __m128i term = half ? _mm_unpackhi_epi16(t, t) : _mm_unpacklo_epi16(t, t);
      // The green term is stored as a positive amount to take away, unlike the red and blue ones.
      const __m128i v = c == 1 ? _mm_sub_epi16(Y[half], term) : _mm_add_epi16(Y[half], term);
      out[half] = _mm_srli_epi16(_mm_adds_epi16(_mm_max_epi16(v, zero), round), 6);
    }
    rgb[c] = _mm_packus_epi16(out[0], out[1]);
  }
}

// The channels in the order they lie in memory: blue first for kBGR.
template <bool kBGR>
inline void InMemoryOrder(__m128i rgb[3]) {
  // Swapping the registers is enough, because the store functions write channel 0 at the lowest
  // address of each pixel.
  if constexpr (kBGR) std::swap(rgb[0], rgb[2]);
}

// Whole runs of 16 pixels into interleaved RGB (BGR for kBGR), stored by
// byte shuffles where the processor has SSSE3.
template <bool kBGR>
__attribute__((target("ssse3"))) void RGBRunsShuffled(const int16_t* const rows[4], int runs, uint8_t* d) {
  // Here i counts pixels, so the output moves on by 3 * i bytes, 48 for each run. Samples past the
  // last whole run are left to the caller.
  for (int i = 0; i < 16 * runs; i += 16) {
    __m128i rgb[3];
    YCbCrToRGB16(rows[0] + i, rows[1] + i, rows[2] + i, rgb);
    InMemoryOrder<kBGR>(rgb);
    StoreRGB48Shuffled(rgb, d + 3 * i);
  }
}

// The same runs using only SSE2, for processors without SSSE3.
template <bool kBGR>
void RGBRuns(const int16_t* const rows[4], int runs, uint8_t* d) {
  for (int i = 0; i < 16 * runs; i += 16) {
    __m128i rgb[3];
    YCbCrToRGB16(rows[0] + i, rows[1] + i, rows[2] + i, rgb);
    InMemoryOrder<kBGR>(rgb);
    StoreRGB48(rgb, d + 3 * i);
  }
}

// Each run uses 16 luma samples but only 8 chroma terms, so the two offsets advance at different
// rates.
template <bool kBGR>
__attribute__((target("ssse3"))) void HalfChromaRunsShuffled(const int16_t* y, const int16_t* const terms[3], int runs,
                                                             uint8_t* d) {
  for (int i = 0; i < runs; ++i) {
    __m128i rgb[3];
    HalfChromaRGB16(y + 16 * i, terms, 8 * i, rgb);
    InMemoryOrder<kBGR>(rgb);
    StoreRGB48Shuffled(rgb, d + 48 * i);
  }
}

// Two runs of 16 pixels at a time in 256-bit registers, where the processor
// has AVX2: HalfChromaRGB16's sums on each pixel. The lanes hold luma 0-7
// and 16-23 in one register and 8-15 and 24-31 in the other, so that each
// lane's chroma terms repeat within it, and after the pack the low lane
// holds the first run's bytes and the high lane the second's.
template <bool kBGR>
__attribute__((target("avx2"))) int HalfChromaPairsAVX2(const int16_t* y, const int16_t* const terms[3], int runs,
                                                        uint8_t* d) {
  const __m256i bias = _mm256_set1_epi16(8192), round = _mm256_set1_epi16(32), zero = _mm256_setzero_si256();
  int i = 0;
  // Only pairs of runs are handled, so an odd count leaves one over: with 5 runs, 4 are done and 4
  // is returned for the caller to continue from.
  for (; i + 2 <= runs; i += 2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 16 * i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 16 * i + 16));
    // Selector 0x20 joins the low halves of a and b, and 0x31 their high halves, which gives the
    // lane layout described above.
    const __m256i Y[2] = {_mm256_add_epi16(_mm256_slli_epi16(_mm256_permute2x128_si256(a, b, 0x20), 3), bias),
                          _mm256_add_epi16(_mm256_slli_epi16(_mm256_permute2x128_si256(a, b, 0x31), 3), bias)};
    __m256i rgb[3];
    for (int c = 0; c < 3; ++c) {
      // Sixteen terms cover 32 pixels. The 256-bit unpack works within each lane, so its low form
      // yields terms 0-3 and 8-11 doubled, matching luma 0-7 and 16-23.
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms[c] + 8 * i));
      __m256i out[2];
      for (int half = 0; half < 2; ++half) {
        const __m256i term = half ? _mm256_unpackhi_epi16(t, t) : _mm256_unpacklo_epi16(t, t);
        const __m256i v = c == 1 ? _mm256_sub_epi16(Y[half], term) : _mm256_add_epi16(Y[half], term);
        out[half] = _mm256_srli_epi16(_mm256_adds_epi16(_mm256_max_epi16(v, zero), round), 6);
      }
      rgb[c] = _mm256_packus_epi16(out[0], out[1]);
    }
    for (int k = 0; k < 3; ++k) {
      __m256i v = zero;
      for (int c = 0; c < 3; ++c) {
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.m[k][c]));
        // The byte shuffle also stays within a lane, so the same mask is broadcast to both.
        // Reading the channels in reverse for kBGR replaces the register swap of the 128-bit
        // paths.
        v = _mm256_or_si256(v, _mm256_shuffle_epi8(rgb[kBGR ? 2 - c : c], _mm256_broadcastsi128_si256(mask)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48 * i + 16 * k), _mm256_castsi256_si128(v));
      // The high lane belongs to the second run, whose output starts 48 bytes after the first.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48 * i + 48 + 16 * k), _mm256_extracti128_si256(v, 1));
    }
  }
  return i;
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The SSE2 counterpart of HalfChromaRunsShuffled, with the same offsets for luma, terms and
// output.
template <bool kBGR>
void HalfChromaRuns(const int16_t* y, const int16_t* const terms[3], int runs, uint8_t* d) {
  for (int i = 0; i < runs; ++i) {
    __m128i rgb[3];
    HalfChromaRGB16(y + 16 * i, terms, 8 * i, rgb);
    InMemoryOrder<kBGR>(rgb);
    StoreRGB48(rgb, d + 48 * i);
  }
}
#endif

// The three YCbCr rows to R, G, B; returns how many samples the SIMD path took.
inline int RGBRow(const int16_t* const rows[4], int count, uint8_t* r, uint8_t* g, uint8_t* b, std::ptrdiff_t step,
                  bool simd) {
  int i = 0;
#if defined(__SSE2__)
  // The pointers decide the layout: three adjacent bytes per pixel, with either red or blue first,
  // can be stored as packed registers. For BGR the run starts at b, the lowest address.
  const bool rgb = step == 3 && g == r + 1 && b == r + 2, bgr = step == 3 && g == b + 1 && r == b + 2;
  if (simd && rgb) {
    if (HasSSSE3())
      RGBRunsShuffled<false>(rows, count / 16, r);
    else
      RGBRuns<false>(rows, count / 16, r);
    i = count / 16 * 16;
  } else if (simd && bgr) {
    if (HasSSSE3())
      RGBRunsShuffled<true>(rows, count / 16, b);
    else
      RGBRuns<true>(rows, count / 16, b);
    i = count / 16 * 16;
  } else if (simd) {
    // Other layouts, such as separate planes or four bytes a pixel, are converted into small
    // aligned arrays and then spread out one byte at a time, so that bytes between the samples
    // stay untouched.
    alignas(16) uint8_t tr[16], tg[16], tb[16];
    for (; i + 16 <= count; i += 16) {
      __m128i rgb[3];
      YCbCrToRGB16(rows[0] + i, rows[1] + i, rows[2] + i, rgb);
      _mm_store_si128(reinterpret_cast<__m128i*>(tr), rgb[0]);
      _mm_store_si128(reinterpret_cast<__m128i*>(tg), rgb[1]);
      _mm_store_si128(reinterpret_cast<__m128i*>(tb), rgb[2]);
      for (int k = 0; k < 16; ++k) {
        std::ptrdiff_t o = (i + k) * step;
        r[o] = tr[k];
        g[o] = tg[k];
        b[o] = tb[k];
      }
    }
  }
#else
  (void)simd;
#endif
  // Local copies: the byte stores below could otherwise alias the row table.
  const int16_t *y = rows[0], *cb = rows[1], *cr = rows[2];
  // Handles what the SIMD code left over, fewer than 16 samples, or the whole row when simd is
  // false.
  for (; i < count; ++i) {
    std::ptrdiff_t o = i * step;
    YCbCrToRGB(y[i], cb[i], cr[i], r[o], g[o], b[o]);
  }
  return i;
}

// With plainCMYK the four rows already are the inks and are only brought back to 8 bits. Otherwise
// the first three rows are YCbCr: they are converted to RGB in the ink planes and then
// complemented in place, so full red 255 becomes cyan 0. K is not transformed in either case.
void CMYKRow(bool plainCMYK, const int16_t* const rows[4], int count, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k,
             std::ptrdiff_t step, bool simd) {
  if (plainCMYK) {
    for (int i = 0; i < count; ++i) {
      std::ptrdiff_t o = i * step;
      c[o] = Unconverted(rows[0][i]);
      m[o] = Unconverted(rows[1][i]);
      y[o] = Unconverted(rows[2][i]);
      k[o] = Unconverted(rows[3][i]);
    }
    return;
  }
  RGBRow(rows, count, c, m, y, step, simd);
  for (int i = 0; i < count; ++i) {
    std::ptrdiff_t o = i * step;
    c[o] = static_cast<uint8_t>(255 - c[o]);
    m[o] = static_cast<uint8_t>(255 - m[o]);
    y[o] = static_cast<uint8_t>(255 - y[o]);
    k[o] = Unconverted(rows[3][i]);
  }
}

}  // namespace

// How many planes an output code fills in ConvertRow: code 6 has a constant plane before its three
// colours, and code 7 passes through as many planes as there are components. Zero marks a code
// that is not known.
int OutputChannels(int32_t code, int components) {
  switch (code) {
    case 1:
    case 5: return 3;
    case 2: return 1;
    case 4:
    case 6: return 4;
    case 7: return components;
    default: return 0;
  }
}

// Writes count * ratio samples to d, which must have that much room and must not overlap s. Method
// matters only for a ratio of 2: 0 repeats samples, 211 interpolates linearly and other values use
// the limited slope at the end. Other ratios repeat.
void UpsampleRow(const int16_t* s, int count, int16_t* d, int ratio, int32_t method) {
  if (ratio == 1) {
    std::copy(s, s + count, d);
    return;
  }
  if (ratio == 2 && method == 0) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      // Interleaving a register with itself repeats each sample, so a b c becomes a a b b c c.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi16(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 8), _mm_unpackhi_epi16(v, v));
    }
#endif
    for (; i < count; ++i) d[2 * i] = d[2 * i + 1] = s[i];
    return;
  }
  if (ratio != 2 || method == 0) {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < ratio; ++k) d[i * ratio + k] = s[i];
    return;
  }
  if (method == 211) {
    for (int i = 0; i < count; ++i) {
      // Even outputs are the samples themselves and odd ones the rounded mean with the next
      // sample. The last sample has no successor and is repeated: 10, 13 gives 10, 12, 13, 13.
      int next = i + 1 < count ? s[i + 1] : s[i];
      d[2 * i] = s[i];
      d[2 * i + 1] = static_cast<int16_t>((s[i] + next + 1) >> 1);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    // At either end the missing neighbour is replaced by the sample itself. One difference is then
    // zero, so the slope is zero and the sample is simply repeated.
    int a = i > 0 ? s[i - 1] : s[i], b = s[i], c = i + 1 < count ? s[i + 1] : s[i];
    int d1 = b - a, d2 = c - b, e = 0;
    // A slope is used only where the row rises or falls on both sides; at a peak, a dip or a flat
    // step it stays zero. It is limited to twice the smaller difference, so the outputs do not
    // pass the neighbours. For 10, 20, 60 the differences are 10 and 40, e is min(40, 20) = 20,
    // then 5 after the division, and the middle sample becomes 15 and 25.
    if (d1 > 0 && d2 > 0)
      e = std::min(std::max(d1, d2), 2 * std::min(d1, d2));
    else if (d1 < 0 && d2 < 0)
      e = std::max(std::min(d1, d2), 2 * std::max(d1, d2));
    e = (e + 2) >> 2;
    d[2 * i] = static_cast<int16_t>(b - e);
    d[2 * i + 1] = static_cast<int16_t>(b + e);
  }
}

Interleave InterleaveOf(const ConvertTarget& t) {
  uint8_t* const* p = t.planes;
  // Both packed layouts need three bytes a pixel. For BGR the red plane has the highest address,
  // so planes 1 and 2 lie below plane 0.
  if (t.columnStep != 3 || !p[0]) return Interleave::kNone;
  if (p[1] == p[0] + 1 && p[2] == p[0] + 2) return Interleave::kRGB;
  if (p[1] == p[0] - 1 && p[2] == p[0] - 2) return Interleave::kBGR;
  return Interleave::kNone;
}

// MakeHalfChromaTerms does nothing in a build without SSE2, so the half-chroma path is refused
// there whatever the target looks like.
bool HalfChromaToRGB(bool simd, const ConvertTarget& t) {
#if defined(__SSE2__)
  return simd && InterleaveOf(t) != Interleave::kNone;
#else
  (void)simd;
  (void)t;
  return false;
#endif
}

void MakeHalfChromaTerms(const int16_t* cb, const int16_t* cr, int count, int16_t* const terms[3]) {
#if defined(__SSE2__)
  // Works in steps of 8, so the inputs must be readable and the terms writable up to the next
  // multiple of 8: a count of 10 touches 16 entries in each row.
  for (int i = 0; i < count; i += 8) {
    __m128i r, g, b;
    ChromaTerms8(cb + i, cr + i, r, g, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(terms[0] + i), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(terms[1] + i), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(terms[2] + i), b);
  }
#else
  (void)cb, (void)cr, (void)count, (void)terms;
#endif
}

namespace {

// Here count is in pixels, so there are half as many chroma samples. Both the prepared terms and
// the original cb and cr rows are needed: the terms feed the SIMD runs, and the raw chroma feeds
// the scalar tail.
template <bool kBGR>
void HalfChromaRow(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* const terms[3], int count,
                   uint8_t* pixels) {
  int i = 0;
#if defined(__SSE2__)
  const int runs = count / 16;
  if (HasAVX2()) {
    // Processors with AVX2 also have SSSE3, so the single run that may remain can use the shuffled
    // version without another check. Its pointers move on by 16 luma samples, 8 terms and 48 bytes
    // per finished run.
    const int pairs = HalfChromaPairsAVX2<kBGR>(y, terms, runs, pixels);
    const int16_t* const rest[3] = {terms[0] + 8 * pairs, terms[1] + 8 * pairs, terms[2] + 8 * pairs};
    HalfChromaRunsShuffled<kBGR>(y + 16 * pairs, rest, runs - pairs, pixels + 48 * pairs);
  } else if (HasSSSE3())
    HalfChromaRunsShuffled<kBGR>(y, terms, runs, pixels);
  else
    HalfChromaRuns<kBGR>(y, terms, runs, pixels);
  i = runs * 16;
#else
  (void)terms;
#endif
  // The rest as RGBRow takes a run's end: one pixel at a time.
  constexpr int r = kBGR ? 2 : 0, b = 2 - r;
  // Two neighbouring pixels share chroma sample i / 2. For 33 pixels the two runs cover 0 to 31,
  // and pixel 32 takes cb[16] and cr[16].
  for (; i < count; ++i)
    YCbCrToRGB(y[i], cb[i / 2], cr[i / 2], pixels[3 * i + r], pixels[3 * i + 1], pixels[3 * i + b]);
}

}  // namespace

// The pixels pointer is the lowest address of the first pixel, which means the blue byte when bgr
// is set.
void ConvertHalfChromaRow(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* const terms[3],
                          int count, uint8_t* pixels, bool bgr) {
  if (bgr)
    HalfChromaRow<true>(y, cb, cr, terms, count, pixels);
  else
    HalfChromaRow<false>(y, cb, cr, terms, count, pixels);
}

// The rows must hold count samples for each component, already at output width. With noTransform
// the first three components are taken as colour channels, not as YCbCr. A pairing of code and
// component count without a branch below leaves the output as it was.
void ConvertRow(int32_t code, int components, bool noTransform, const int16_t* const rows[4], int count,
                const ConvertTarget& t, bool simd, bool simdYCCK) {
  const std::ptrdiff_t step = t.columnStep;
  uint8_t* const* p = t.planes;
  auto unconverted = [&](int plane, int component) {
    int i = 0;
#if defined(__SSE2__)
    // Adjacent output bytes (a grey plane): eight at a time, the same
    // values (the saturating add only moves samples that clamp to 255
    // anyway).
    if (step == 1) {
      // Without saturation, adding 3 to a sample near 32767 would wrap to a negative value and
      // give 0 where the scalar code gives 255. The unsigned pack does the clamping, and only
      // eight bytes are stored.
      const __m128i three = _mm_set1_epi16(3), offset = _mm_set1_epi16(128);
      for (; count - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[component] + i));
        const __m128i u = _mm_add_epi16(_mm_srai_epi16(_mm_adds_epi16(v, three), 3), offset);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p[plane] + i), _mm_packus_epi16(u, u));
      }
    }
#endif
    for (; i < count; ++i) p[plane][i * step] = Unconverted(rows[component][i]);
  };
  auto fill = [&](int plane, uint8_t value) {
    for (int i = 0; i < count; ++i) p[plane][i * step] = value;
  };
  if (code == 7) {
    for (int c = 0; c < components; ++c) unconverted(c, c);
    return;
  }
  if (components == 1) {
    // The single component serves as grey, or is repeated in all three colour planes. Code 6 first
    // sets plane 0 to 255 and shifts the colours up by one plane.
    if (code == 2) {
      unconverted(0, 0);
    } else if (code == 1 || code == 6) {
      int first = code == 6 ? 1 : 0;
      if (first) fill(0, 255);
      unconverted(first, 0);
      unconverted(first + 1, 0);
      unconverted(first + 2, 0);
    }
  } else if (components == 3 && noTransform) {
    // Stored as RGB: the samples are the channels.
    if (code == 1 || code == 5 || code == 6) {
      const int first = code == 6 ? 1 : 0;
      if (first) fill(0, 255);
      for (int c = 0; c < 3; ++c) unconverted(first + c, c);
    } else if (code == 2) {
      for (int i = 0; i < count; ++i) {
        const int r = Unconverted(rows[0][i]), g = Unconverted(rows[1][i]), b = Unconverted(rows[2][i]);
        // The weights are 0.299, 0.587 and 0.114 in 16-bit fixed point and add up to exactly
        // 65536, so white stays 255. The added 32768 rounds to nearest.
        p[0][i * step] = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
      }
    }
  } else if (components == 3) {
    if (code == 1) {
      RGBRow(rows, count, p[0], p[1], p[2], step, simd);
    } else if (code == 6) {
      fill(0, 255);
      RGBRow(rows, count, p[1], p[2], p[3], step, simd);
    } else if (code == 2) {
      // The first component is luma already, so grey output needs no colour arithmetic.
      unconverted(0, 0);
    } else if (code == 5) {
      // Code 5 keeps the three components as stored, with the level shift undone but no conversion
      // to RGB.
      for (int c = 0; c < 3; ++c) unconverted(c, c);
    }
  } else if (components == 4) {
    if (code == 4) {
      // Four-component data has its own switch: SIMD is used only when both flags are set, and it
      // has an effect only where CMYKRow converts from YCbCr.
      CMYKRow(noTransform, rows, count, p[0], p[1], p[2], p[3], step, simd && simdYCCK);
    } else if (code == 1 || code == 6) {
      int first = code == 6 ? 1 : 0;
      if (first) fill(0, 255);
      // C·K / 255 for each ink, through a scratch run of CMYK.
      uint8_t scratch[4 * 64];
      // Working in pieces of 64 pixels keeps the scratch array at a fixed 256 bytes for any row
      // length.
      for (int i0 = 0; i0 < count; i0 += 64) {
        int n = std::min(64, count - i0);
        const int16_t* sub[4] = {rows[0] + i0, rows[1] + i0, rows[2] + i0, rows[3] + i0};
        CMYKRow(noTransform, sub, n, scratch, scratch + 1, scratch + 2, scratch + 3, 4, false);
        for (int i = 0; i < n; ++i) {
          const uint8_t* s = scratch + 4 * i;
          std::ptrdiff_t o = (i0 + i) * step;
          // K scales each value: 255 leaves it unchanged and 0 gives black. The division
          // truncates, so 200 with K = 128 is 25600 / 255 = 100.
          p[first][o] = static_cast<uint8_t>(s[0] * s[3] / 255);
          p[first + 1][o] = static_cast<uint8_t>(s[1] * s[3] / 255);
          p[first + 2][o] = static_cast<uint8_t>(s[2] * s[3] / 255);
        }
      }
    }
  }
}

}  // namespace NXJPEG::Impl
