/*
 * Rebuilds red, green and blue at every site of a six-by-six colour mosaic in which 20 of 36 sites
 * are green. The stage makes four directional green estimates per site, derives red and blue for
 * each from colour differences, measures roughness, picks a direction, combines the planes and
 * lightly smooths green. The passes share scratch planes and must keep this order, as each reads
 * what earlier ones left. InterpolateFuji6x6 puts the stage in a pipe between conversions to log
 * and back, with an optional clean-up in Lab.
 */
#include "raw/pipe/wz_six_by_six_demosaic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_bayer_gain.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/simd/wz_encodings.h"
#include "raw/stages/wz_noise_flatten.h"
#include "raw/stages/wz_stage_rank.h"

namespace {

// 0 is red, 1 green and 2 blue. Green sites repeat every 3 rows and columns, while a step of 3
// along one axis swaps red and blue: (0, 1) is 2, (0, 4) is 0. So the site tables go by modulo 3
// and only the colour needs modulo 6.
constexpr uint8 kSixCell[6][6] = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                                  {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};

int32 SixMod(int32 v) {
  // % keeps the sign of its left operand: -1 gives -1, which becomes 5. Coordinates can go
  // negative where the margin passes the top or left edge.
  const int32 m = v % 6;
  return m < 0 ? m + 6 : m;
}

struct SixTap {
  int32 dr, dc;
};

// (m c1 + o c2) / (m + o): two candidate greens weighted by how alike the
// site is to the same-colour sample beyond each.
struct SixEwm {
  SixTap x1, x2, c1, c2;
  // Prior weights by distance: with c1 one step away and c2 two steps away they are 2 and 1, as in
  // linear interpolation.
  float p1, p2;
};

// A green estimate along one direction: a weighted mean or a weighted sum of
// two samples.
struct SixEstimate {
  bool ewm;
  SixEwm e;
  SixTap a, b;
  float wa, wb;
};

constexpr SixEstimate SixLinear(SixTap a, float wa, SixTap b, float wb) { return {false, {}, a, b, wa, wb}; }
constexpr SixEstimate SixWeighted(SixEwm e) { return {true, e, {}, {}, 0.0f, 0.0f}; }

// The four kinds of red and blue site, by (row mod 3, column mod 3).
struct SixSite {
  SixEstimate h, v;
  SixEwm rising, falling;
  SixTap mean5[3], mean6[3];           // the three greens of planes 5 and 6
  SixTap newRising[3], newFalling[3];  // the refinement's new means
  SixTap five[5];                      // the greens the median reads
};

// One entry serves red and blue sites alike, since a shift of 3 only swaps those colours. The
// farthest tap is 4 away, which sets the border of the first pass.
constexpr SixSite kSixSites[4] = {
    // row mod 3 = 2, column mod 3 = 1
    {SixLinear({0, -1}, 0.5f, {0, 1}, 0.5f),
     SixWeighted({{-2, 0}, {4, 0}, {-1, 0}, {2, 0}, 2, 1}),
     {{-3, 3}, {3, -3}, {-2, 2}, {1, -1}, 1, 2},
     {{-3, -3}, {3, 3}, {-2, -2}, {1, 1}, 1, 2},
     {{1, -1}, {0, 1}, {-1, 0}},
     {{1, 1}, {-1, 0}, {0, -1}},
     {{-1, 0}, {0, 1}, {-2, 2}},
     {{-2, -2}, {-1, 0}, {0, -1}},
     {{0, -1}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}}},
    // row mod 3 = 0, column mod 3 = 1
    {SixLinear({0, -1}, 0.5f, {0, 1}, 0.5f),
     SixWeighted({{-4, 0}, {2, 0}, {-2, 0}, {1, 0}, 1, 2}),
     {{-3, 3}, {3, -3}, {-1, 1}, {2, -2}, 2, 1},
     {{-3, -3}, {3, 3}, {-1, -1}, {2, 2}, 2, 1},
     {{1, 0}, {-1, 1}, {0, -1}},
     {{0, 1}, {1, 0}, {-1, -1}},
     {{2, -2}, {1, 0}, {0, -1}},
     {{2, 2}, {0, 1}, {1, 0}},
     {{0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}}},
    // row mod 3 = 1, column mod 3 = 0
    {SixWeighted({{0, -4}, {0, 2}, {0, -2}, {0, 1}, 1, 2}),
     SixLinear({-1, 0}, 0.5f, {1, 0}, 0.5f),
     {{-3, 3}, {3, -3}, {-2, 2}, {1, -1}, 1, 2},
     {{-3, -3}, {3, 3}, {-1, -1}, {2, 2}, 2, 1},
     {{0, 1}, {1, -1}, {-1, 0}},
     {{0, 1}, {1, 0}, {-1, -1}},
     {{-1, 0}, {0, 1}, {-2, 2}},
     {{2, 2}, {0, 1}, {1, 0}},
     {{-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}}},
    // row mod 3 = 1, column mod 3 = 2
    {SixLinear({0, 2}, 1.0f / 3.0f, {0, -1}, 2.0f / 3.0f),
     SixLinear({-1, 0}, 0.5f, {1, 0}, 0.5f),
     {{-3, 3}, {3, -3}, {-1, 1}, {2, -2}, 2, 1},
     {{-3, -3}, {3, 3}, {-2, -2}, {1, 1}, 1, 2},
     {{1, 0}, {-1, 1}, {0, -1}},
     {{1, 1}, {-1, 0}, {0, -1}},
     {{2, -2}, {1, 0}, {0, -1}},
     {{-2, -2}, {-1, 0}, {0, -1}},
     {{-1, 0}, {1, 0}, {0, -1}, {-1, 1}, {1, 1}}},
};

// Which of kSixSites a red or blue site is, by (row mod 3, column mod 3).
int32 SixSiteIndex(int32 r3, int32 c3) {
  // Valid for red and blue sites only: in rows 0 and 2 modulo 3 these lie in column 1 modulo 3, so
  // the row alone settles it.
  if (r3 == 2) return 0;
  if (r3 == 0) return 1;
  return c3 == 0 ? 2 : 3;
}

// Colour estimates from the colour differences around a site. At a green
// site two estimates are made, one red and one blue: e1 is red when row mod
// 6 + column mod 6 equals redSum. At a red or blue site `other` estimates the
// colour it lacks (e1's taps).
constexpr float kSixA = 0.508907f, kSixB = 0.308668f, kSixE = 0.113552f, kSixF = 0.068872996f;
// The weights fall as exp(-d²/2) with a tap's distance d: kSixA (d² = 1) over kSixB (d² = 2) is
// 1.649, or e^0.5. A + B + E + F and H + 2 Q each sum to 1, so a constant colour difference comes
// through unchanged.
constexpr float kSixH = 0.45186198f, kSixQ = 0.274069f;

struct SixDifferences {
  SixTap t1[4];
  float w1[4];
  SixTap t2[4];
  float w2[4];
  // At row 0, column 3 the sum is 3, that entry's redSum, and its t1 tap {0, 1} lands on a red
  // site; at row 0, column 0 the same tap lands on blue.
  int32 redSum;  // -1 at red and blue sites
};

constexpr SixDifferences kSixDifferences[3][3] = {
    {{{{-1, -2}, {-2, 0}, {1, -1}, {0, 1}},
      {kSixF, kSixE, kSixB, kSixA},
      {{0, -2}, {-1, 1}, {1, 0}, {-2, -1}},
      {kSixE, kSixB, kSixA, kSixF},
      3},
     {{{1, -1}, {1, 1}, {-1, 0}, {0, 0}}, {kSixQ, kSixQ, kSixH, 0}, {}, {}, -1},
     {{{-1, 2}, {0, -1}, {1, 1}, {-2, 0}},
      {kSixF, kSixA, kSixB, kSixE},
      {{0, 2}, {-1, -1}, {1, 0}, {-2, 1}},
      {kSixE, kSixB, kSixA, kSixF},
      5}},
    {{{{0, -1}, {-1, 1}, {1, 1}, {0, 0}}, {kSixH, kSixQ, kSixQ, 0}, {}, {}, -1},
     {{{-1, 0}, {1, 0}, {0, 0}, {0, 0}}, {0.5f, 0.5f, 0, 0}, {{0, -1}, {0, 1}, {0, 0}, {0, 0}}, {0.5f, 0.5f, 0, 0}, 5},
     {{{0, 1}, {1, -1}, {-1, -1}, {0, 0}}, {kSixH, kSixQ, kSixQ, 0}, {}, {}, -1}},
    {{{{0, 1}, {-1, -1}, {2, 0}, {1, -2}},
      {kSixA, kSixB, kSixE, kSixF},
      {{-1, 0}, {1, 1}, {0, -2}, {2, -1}},
      {kSixA, kSixB, kSixE, kSixF},
      5},
     {{{-1, 1}, {-1, -1}, {1, 0}, {0, 0}}, {kSixQ, kSixQ, kSixH, 0}, {}, {}, -1},
     {{{0, -1}, {-1, 1}, {2, 0}, {1, 2}},
      {kSixA, kSixB, kSixE, kSixF},
      {{1, -1}, {-1, 0}, {0, 2}, {2, 1}},
      {kSixB, kSixA, kSixE, kSixF},
      7}},
};

// Steps along the four directions: horizontal, vertical, rising (up-right to
// down-left) and falling diagonals.
constexpr SixTap kSixDirections[4] = {{0, 1}, {1, 0}, {1, -1}, {1, 1}};

// Direction codes of the choice plane.
constexpr float kSixHorizontal = 0.0f, kSixVertical = -1.0f, kSixRising = -3.0f, kSixFalling = -4.0f;
constexpr float kSixFlat = -25.0f, kSixUndecided = -20.0f;

// The scratch planes.
enum : uint32 {
  // Planes 1 to 4 hold the green estimates by direction, 5 and 6 the three-green means. Red and
  // blue lie 6 and 12 higher, so a direction has the same offset in each group.
  kSixCode = 0,
  kSixRed = 6,         // + direction 1..4
  kSixBlue = 12,       // + direction 1..4
  kSixRoughness = 18,  // + estimate plane
  kSixOutRed = 19,     // the combined planes overwrite the green roughness
  kSixOutGreen = 20,
  kSixOutBlue = 21,
  kSixOutSmoothGreen = 22,
  kSixMedianGreen = 37,
  kSixMedianSpread = 38,
  kSixTemp = 39,
  kSixPlanes = 40,
};

// The mean log-encoded noise amplitude of one noise function over 4096 levels.
real64 SixMeanLogNoise(const dng_noise_function& noise) {
  real64 sum = 0.0;
  for (int32 i = 0; i < 4096; ++i) {
    const real64 x = i / 4095.0;
    // How far the encoded value moves when a level rises by its own noise, which puts the noise on
    // the encoded scale.
    sum += log_encode_unit(x + noise.Evaluate(x)) - log_encode_unit(x);
  }
  return sum / 4096.0;
}

}  // namespace

uint32 wz_six_by_six_color(int32 row, int32 col) { return kSixCell[SixMod(row)][SixMod(col)]; }

wz_stage_fuji6x6::wz_stage_fuji6x6(const dng_negative* negative) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = 3;
  // With a null negative or a profile that does not fit the colour channels, fNoiseLevel keeps its
  // initial value.
  if (negative && negative->NoiseProfile().IsValidForColorChannels(negative->ColorChannels())) {
    const dng_noise_profile& profile = negative->NoiseProfile();
    real64 largest = 0.0;
    for (uint32 i = 0; i < profile.FunctionCount(); ++i)
      largest = std::max(largest, SixMeanLogNoise(profile.NoiseFunction(i)));
    fNoiseLevel = 4.543389368468878 * largest;
  }
}

dng_int_rect wz_stage_fuji6x6::SrcArea(const dng_int_rect& d) {
  // The passes lose 10 samples on each side and the final smoothing reads one more, so kMargin has
  // to be at least 11.
  return dng_int_rect(d.t - kMargin, d.l - kMargin, d.b + kMargin, d.r + kMargin);
}

void wz_stage_fuji6x6::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect& area,
                               dng_memory_allocator&, dng_abort_sniffer*) {
  // Sized for the source tile, margin included, because Process_32_SrcDst binds the planes to the
  // source area with the same plane count.
  fScratchBytes = wz_float_planes::Reserve(pipe, SrcTileSize(tileSize, area), kSixPlanes, "wz_stage_fuji6x6");
}

void wz_stage_fuji6x6::Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src,
                                         wz_pipe_buffer_32& dst) {
  const dng_int_rect s = src.Area();
  const dng_int_rect d = dst.Area();
  wz_float_planes p;
  p.Bind(pipe.AcquireScratch(threadIndex, fScratchBytes, "wz_stage_fuji6x6"), s, kSixPlanes);
  const float* mosaic = src.fBuffer.ConstPixel_T<float>(s.t, s.l, 0);
  const int32 ms = src.fBuffer.fRowStep;
  auto S = [&](int32 row, int32 col, SixTap t) { return mosaic[ptrdiff_t(row + t.dr - s.t) * ms + col + t.dc - s.l]; };
  auto P = [&p](uint32 plane, int32 row, int32 col) -> float& { return *p.At(plane, row, col); };
  auto ewm = [&](int32 i, int32 j, float n, const SixEwm& e) {
    // With priors 2 and 1, |n - x1| = 0 and |n - x2| = 4, the weights are 2 and 0.135, so c1 makes
    // up 94 % of the result. The floor of 0.001 keeps the divisor above zero when both sides
    // differ strongly.
    const float m = std::max(std::exp(-0.50015104f * std::fabs(n - S(i, j, e.x1))) * e.p1, 0.001f);
    const float o = std::max(std::exp(-0.50015104f * std::fabs(n - S(i, j, e.x2))) * e.p2, 0.001f);
    return (m * S(i, j, e.c1) + o * S(i, j, e.c2)) / (m + o);
  };
  auto estimate = [&](int32 i, int32 j, float n, const SixEstimate& e) {
    return e.ewm ? ewm(i, j, n, e.e) : e.wa * S(i, j, e.a) + e.wb * S(i, j, e.b);
  };
  auto mean3 = [&](int32 i, int32 j, const SixTap(&t)[3]) {
    return (S(i, j, t[0]) + S(i, j, t[1]) + S(i, j, t[2])) / 3.0f;
  };
  auto cost = [&](int32 i, int32 j, float v, const SixTap* t, uint32 count) {
    float c = 0.0f;
    for (uint32 k = 0; k < count; ++k) c += std::fabs(v - S(i, j, t[k]));
    return c;
  };
  auto isGreen = [](int32 i, int32 j) { return kSixCell[SixMod(i)][SixMod(j)] == 1; };

  // Each pass reads the previous one around its own sites, so its area
  // shrinks by that reach.
  for (int32 i = s.t + 4; i < s.b - 4; ++i)
    for (int32 j = s.l + 4; j < s.r - 4; ++j) {
      const float n = S(i, j, {0, 0});
      if (isGreen(i, j)) {
        // A known green stands for every direction, so later passes can read planes 1 to 4 at a
        // site of either kind.
        for (uint32 k = 1; k <= 6; ++k) P(k, i, j) = n;
        continue;
      }
      const SixSite& site = kSixSites[SixSiteIndex(SixMod(i) % 3, SixMod(j) % 3)];
      P(1, i, j) = estimate(i, j, n, site.h);
      P(2, i, j) = estimate(i, j, n, site.v);
      P(3, i, j) = ewm(i, j, n, site.rising);
      P(4, i, j) = ewm(i, j, n, site.falling);
      P(5, i, j) = mean3(i, j, site.mean5);
      P(6, i, j) = mean3(i, j, site.mean6);
    }

  for (int32 i = s.t + 6; i < s.b - 6; ++i)
    for (int32 j = s.l + 6; j < s.r - 6; ++j) {
      const int32 ry = SixMod(i), cx = SixMod(j);
      const uint32 colour = kSixCell[ry][cx];
      const SixDifferences& taps = kSixDifferences[ry % 3][cx % 3];
      const float n = S(i, j, {0, 0});
      // Each direction gets red and blue made from its own green plane, so the direction chosen
      // later brings a matching triple.
      for (uint32 k = 1; k <= 4; ++k) {
        const float g = P(k, i, j);
        auto sum = [&](const SixTap* t, const float* w) {
          float v = g;
          // Adds the weighted mean of sample minus green at the taps to the green here: g = 5 with
          // differences of -1 at all taps gives 4. Plane k must be filled 2 sites around, hence a
          // border of 6 after the first pass's 4.
          for (uint32 m = 0; m < 4; ++m) v += w[m] * (S(i, j, t[m]) - P(k, i + t[m].dr, j + t[m].dc));
          return v;
        };
        float red, blue;
        if (colour == 1) {
          const float e1 = sum(taps.t1, taps.w1), e2 = sum(taps.t2, taps.w2);
          const bool e1Red = ry + cx == taps.redSum;
          red = e1Red ? e1 : e2;
          blue = e1Red ? e2 : e1;
        } else {
          const float other = sum(taps.t1, taps.w1);
          red = colour == 0 ? n : other;
          blue = colour == 0 ? other : n;
        }
        P(kSixRed + k, i, j) = red;
        P(kSixBlue + k, i, j) = blue;
      }
    }

  static constexpr uint32 kEstimates[12] = {1, 2, 3, 4, 7, 8, 9, 10, 13, 14, 15, 16};
  for (const uint32 e : kEstimates) {
    const SixTap dir = kSixDirections[(e - 1) % 6];
    for (int32 i = s.t + 8; i < s.b - 8; ++i)
      for (int32 j = s.l + 8; j < s.r - 8; ++j) {
        float rough = 0.0f;
        // Sums the four steps between five samples along the direction: 1, 1, 2, 2, 1 give 0 + 1 +
        // 0 + 1 = 2. An edge running along the direction keeps this low.
        for (int32 m = -2; m < 2; ++m)
          rough += std::fabs(P(e, i + (m + 1) * dir.dr, j + (m + 1) * dir.dc) - P(e, i + m * dir.dr, j + m * dir.dc));
        P(kSixRoughness + e, i, j) = rough;
      }
  }

  static constexpr float kBlur[3] = {0.4f, 0.25f, 0.05f};
  const int32 a = s.l + 10, w = s.r - s.l - 20;
  for (const uint32 e : kEstimates) {
    const uint32 plane = kSixRoughness + e;
    // Starts 2 rows before the column pass, which reads 2 rows above and below its own. The
    // weights sum to 0.4 + 2 (0.25 + 0.05) = 1. Going through kSixTemp lets the column result
    // replace the roughness.
    for (int32 i = s.t + 8; i < s.b - 8; ++i)
      gWZRawKernelTable.FilterRowSymmetric32(p.At(plane, i, a), p.At(kSixTemp, i, a), uint32(w), kBlur, 2);
    for (int32 i = s.t + 10; i < s.b - 10; ++i)
      gWZRawKernelTable.FilterColumnSymmetric32(p.At(kSixTemp, i, a), p.fRowStep, p.At(plane, i, a), uint32(w), kBlur,
                                                2);
  }

  const float noise = float(fNoiseLevel);
  for (int32 i = s.t + 10; i < s.b - 10; ++i)
    for (int32 j = s.l + 10; j < s.r - 10; ++j) {
      const float n = S(i, j, {0, 0});
      const bool green = isGreen(i, j);
      const SixSite* site = green ? nullptr : &kSixSites[SixSiteIndex(SixMod(i) % 3, SixMod(j) % 3)];

      // The median of five neighbouring greens and their spread about it.
      float median = n, spread = 1000.0f;
      // A green site keeps its spread of 1000, which rules out the t < 0.2 test further down.
      if (!green) {
        float v[5];
        for (int32 k = 0; k < 5; ++k) v[k] = S(i, j, site->five[k]);
        // Puts the middle value at v + 2 without a full sort. Greens 1.0, 1.1, 1.1, 1.2 and 1.6
        // give median 1.1 and spread 0.1 + 0.1 + 0.5 = 0.7.
        std::nth_element(v, v + 2, v + 5);
        median = v[2];
        spread = 0.0f;
        for (float x : v) spread += std::fabs(x - median);
      }
      P(kSixMedianGreen, i, j) = median;
      P(kSixMedianSpread, i, j) = spread;

      // The direction: each group's roughness along its four estimates.
      float raw[4], rough[3][4], hv[3], da[3];
      for (uint32 k = 0; k < 4; ++k) raw[k] = P(kSixRoughness + k + 1, i, j);
      for (uint32 g = 0; g < 3; ++g) {
        // Noise pulls the ratios towards 0.5: roughness 0.2 against 0.8 gives 0.2, clearly
        // horizontal, but with noise 0.5 it is 0.7 / 2.0 = 0.35, which is not clear enough.
        for (uint32 k = 0; k < 4; ++k) rough[g][k] = noise + P(kSixRoughness + 6 * g + k + 1, i, j);
        hv[g] = rough[g][0] / (rough[g][0] + rough[g][1]);
        da[g] = rough[g][2] / (rough[g][2] + rough[g][3]);
      }
      float code = kSixUndecided;
      bool decided = false;
      if (std::max({raw[0], raw[1], raw[2], raw[3]}) < 0.2f) {
        code = kSixFlat;
        decided = true;
      }
      // Green is asked first, then red, then blue, and the first clear ratio wins. Below 0.25 the
      // horizontal is less than a third as rough as the vertical. Diagonals are tried only when no
      // group favours a straight direction.
      for (uint32 g = 0; g < 3 && !decided; ++g) {
        if (hv[g] < 0.25f || hv[g] > 0.75f) code = hv[g] < 0.25f ? kSixHorizontal : kSixVertical, decided = true;
      }
      for (uint32 g = 0; g < 3 && !decided; ++g) {
        if (da[g] < 0.25f || da[g] > 0.75f) code = da[g] < 0.25f ? kSixRising : kSixFalling, decided = true;
      }
      if (!decided) {
        const float t = noise + 0.8f * spread;
        if (t < 0.2f) {
          code = kSixFlat;
        } else {
          auto all = [](const float* v, bool below, float limit) {
            return below ? v[0] < limit && v[1] < limit && v[2] < limit : v[0] > limit && v[1] > limit && v[2] > limit;
          };
          // These milder limits need all three groups to agree. If a straight and a diagonal
          // direction both pass, the lower green roughness wins, the diagonal on a tie.
          const bool h = all(hv, true, 0.45f), vert = all(hv, false, 0.55f);
          const bool r = all(da, true, 0.45f), f = all(da, false, 0.55f);
          const bool straight = h || vert, diagonal = r || f;
          const float straightRough = h ? rough[0][0] : rough[0][1];
          const float diagonalRough = r ? rough[0][2] : rough[0][3];
          if (straight && diagonal) {
            code = straightRough < diagonalRough ? (h ? kSixHorizontal : kSixVertical) : (r ? kSixRising : kSixFalling);
          } else if (straight) {
            code = h ? kSixHorizontal : kSixVertical;
          } else if (diagonal) {
            code = r ? kSixRising : kSixFalling;
          } else if (rough[0][0] > t && rough[0][1] > t && rough[0][2] > t && rough[0][3] > t) {
            code = kSixFlat;
          }
        }
      }
      P(kSixCode, i, j) = code;

      // The diagonal estimates at red and blue sites: the cheapest of their
      // own value, the three-green mean beside it and a new three-green mean.
      if (!green) {
        auto refine = [&](uint32 plane, const SixEwm& e, uint32 meanPlane, const SixTap(&meanTaps)[3],
                          const SixTap(&newTaps)[3]) {
          const SixTap pair[2] = {e.c1, e.c2};
          const float own = P(plane, i, j), mean = P(meanPlane, i, j), fresh = mean3(i, j, newTaps);
          // Each candidate is measured against the greens it was made from. An own value of 1.0
          // between 0.8 and 1.2 costs 0.4; a mean of 1.1 from 1.0, 1.1 and 1.2 costs 0.2 and
          // replaces it. A tie keeps the earlier candidate.
          const float ownCost = cost(i, j, own, pair, 2), meanCost = cost(i, j, mean, meanTaps, 3);
          float best = own, bestCost = ownCost;
          if (meanCost < ownCost) best = mean, bestCost = meanCost;
          if (cost(i, j, fresh, newTaps, 3) < bestCost) best = fresh;
          return best;
        };
        // Red, blue and roughness were already made from the first estimates. The refinement reads
        // planes 3 to 6 at this site only, so changing them in place does not affect its
        // neighbours.
        P(3, i, j) = refine(3, site->rising, 5, site->mean5, site->newRising);
        P(4, i, j) = refine(4, site->falling, 6, site->mean6, site->newFalling);
      }
    }

  for (int32 i = s.t + 10; i < s.b - 10; ++i)
    for (int32 j = s.l + 10; j < s.r - 10; ++j) {
      const float code = P(kSixCode, i, j);
      float green, red, blue;
      // Without a direction, red and blue are the mean of the horizontal and vertical results and
      // green is the median; at a green site the median plane holds the sample itself.
      if (code == kSixFlat || code == kSixUndecided) {
        red = 0.5f * (P(kSixRed + 1, i, j) + P(kSixRed + 2, i, j));
        blue = 0.5f * (P(kSixBlue + 1, i, j) + P(kSixBlue + 2, i, j));
        green = code == kSixUndecided && isGreen(i, j) ? P(1, i, j) : P(kSixMedianGreen, i, j);
      } else {
        const uint32 k = code == kSixHorizontal ? 1 : code == kSixVertical ? 2 : code == kSixRising ? 3 : 4;
        green = P(k, i, j);
        red = P(kSixRed + k, i, j);
        blue = P(kSixBlue + k, i, j);
      }
      P(kSixOutRed, i, j) = red;
      P(kSixOutGreen, i, j) = green;
      P(kSixOutBlue, i, j) = blue;
    }

  // Green is smoothed a little along the chosen edge only.
  for (int32 i = d.t; i < d.b; ++i)
    for (int32 j = d.l; j < d.r; ++j) {
      const float code = P(kSixCode, i, j), g = P(kSixOutGreen, i, j);
      const bool edge = code == kSixHorizontal || code == kSixVertical || code == kSixRising || code == kSixFalling;
      if (!edge) {
        P(kSixOutSmoothGreen, i, j) = g;
        continue;
      }
      const SixTap dir = kSixDirections[code == kSixHorizontal ? 0
                                        : code == kSixVertical ? 1
                                        : code == kSixRising   ? 2
                                                               : 3];
      // Reading kSixOutGreen and writing another plane keeps already smoothed neighbours out of
      // the sum.
      P(kSixOutSmoothGreen, i, j) =
          0.5f * g + 0.25f * (P(kSixOutGreen, i - dir.dr, j - dir.dc) + P(kSixOutGreen, i + dir.dr, j + dir.dc));
    }

  static constexpr uint32 kOut[3] = {kSixOutRed, kSixOutSmoothGreen, kSixOutBlue};
  for (int32 i = d.t; i < d.b; ++i)
    for (uint32 plane = 0; plane < 3; ++plane)
      std::memcpy(dst.fBuffer.DirtyPixel_T<float>(i, d.l, plane), p.At(kOut[plane], i, d.l),
                  size_t(d.Width()) * sizeof(float));
}

void InterpolateFuji6x6(dng_host& host, const dng_negative* negative, const dng_image& src, dng_image& dst,
                        uint32 plane, bool cleanChroma) {
  if (dst.Planes() < 3) dng_throw_program_error("six-by-six demosaic needs three destination planes");
  wz_pipe pipe;
  // Reader and writer live on the stack and are appended with false; the stage made with new is
  // appended with true, which hands it to the pipe. 6, 6 is the mosaic's period.
  wz_stage_cfa_get_image reader(src, plane, 6, 6);
  pipe.AppendStage(&reader, false);
  // Both conversions get the same offset, as the second has to undo the first. In log space the
  // stage's colour differences stand for ratios.
  constexpr real64 kOffset = 1.0 / 4096.0;
  AppendStage_LinearToLog2(pipe, 1, kOffset);
  pipe.AppendStage(new wz_stage_fuji6x6(negative), true);
  AppendStage_Log2ToLinear(pipe, 3, kOffset, true);

  // Chroma noise left by the demosaic is cleaned in Lab.
  const wz_function_log_encode encode;
  // Both functions are declared outside the block, so they live until the pipe has run.
  const wz_function_log_decode decode;
  if (cleanChroma) {
    AppendStage_1dTable(host, pipe, encode, 3);
    AppendStage_ToLab(host, pipe);
    // Lightness gets half the amount of the two chroma planes, and a median radius of 0 against
    // their 5.
    const real64 amounts[3] = {2.0, 4.0, 4.0};
    AppendStage_Rank(pipe, 3, amounts);
    const uint32 radii[3] = {0, 5, 5};
    const real64 limits[3] = {0.5, 0.5, 0.5};
    AppendStage_Median(pipe, 3, radii, limits);
    // Undoes the Lab and encoding steps in reverse order, so the writer gets linear data either
    // way.
    AppendStage_FromLab(host, pipe);
    AppendStage_1dTable(host, pipe, decode, 3);
  }

  wz_stage_put_image writer(&dst, false);
  pipe.AppendStage(&writer, false);
  pipe.PrepareAndRun(host, dst.Bounds(), wz_buffer_16, wz_buffer_none);
}
