/*
 * Measures along one row how far each plane is displaced from plane 1, as the level difference
 * divided by the gradient in the direction (dRow, dCol). Both exported functions pack their
 * arguments into a lateral_ca_row and run the same template, which gathers its sums locally and
 * adds them to the caller's array after the last sample. Calls for several rows can therefore
 * share one array, which the caller must clear first.
 */
#include "raw/kernels/wz_lateral_ca_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

// N planes, plane 1 the reference; the others are measured in plane order.
template <uint32_t N>
struct lateral_ca_row {
  const float* level[N];
  const float* colGrad[N];
  const float* rowGrad[N];
  float offset[N];
  float offsetStep[N];
  float k[4];
  float kStep[4];
};

template <uint32_t N>
void AccumulateLateralCARow(lateral_ca_row<N> row, uint32_t count, float hi, float lo, float dCol, float dRow,
                            float maxDisp2, float minGrad, float* sums) {
  constexpr uint32_t kSums = 16 * (N - 1);
  float local[kSums] = {};
  const float* gCol = row.colGrad[1];
  const float* gRow = row.rowGrad[1];
  for (uint32_t i = 0; i < count; ++i) {
    float a[N];
    bool inRange = true;
    for (uint32_t p = 0; p < N; ++p) {
      a[p] = row.level[p][i] + row.offset[p];
      // Written so that NaN fails: a NaN level would poison every sum of the tile.
      if (!(lo <= a[p] && a[p] <= hi)) inRange = false;
    }
    if (inRange) {
      // dCol changes with each sample, so the unit vector is recomputed here. When dRow and dCol
      // are both 0 it becomes NaN, the displacement test below fails and the sample adds nothing.
      const float s = 1.0f / std::sqrt(dRow * dRow + dCol * dCol);
      const float uRow = dRow * s, uCol = dCol * s;
      const float wCol = gCol[i] * gCol[i], wRow = gRow[i] * gRow[i];
      uint32_t group = 0;
      for (uint32_t p = 0; p < N; ++p) {
        if (p == 1) continue;
        float g = row.rowGrad[p][i] * uRow + row.colGrad[p][i] * uCol;
        // The sign is kept: with minGrad 0.01 a gradient of -0.001 becomes -0.01, and a zero
        // gradient becomes +0.01.
        g = g < 0.0f ? std::min(g, -minGrad) : std::max(g, minGrad);
        // Levels 0.5 and 0.4 with g = 0.05 give d = 2 samples; for dRow 3 and dCol 4 that splits
        // into 1.6 along the columns and 1.2 along the rows.
        const float d = (a[1] - a[p]) / g;
        const float parts[2] = {d * uCol, d * uRow};
        const float weights[2] = {wCol, wRow};
        // group advances in the loop header, so a part skipped by continue still keeps its eight
        // slots and later groups stay in place.
        for (uint32_t q = 0; q < 2; ++q, ++group) {
          const float e = parts[q];
          if (!(e * e < maxDisp2)) continue;
          const float ew = e * weights[q];
          float* out = local + 8 * group;
          for (uint32_t j = 0; j < 4; ++j) {
            out[j] += row.k[j] * ew;
            // Only accepted parts add weight, so entry j divided by entry 4 + j is the weighted
            // mean displacement for k[j].
            out[4 + j] += row.k[j] * weights[q];
          }
        }
      }
    }
    // Stepping sits outside the range test, because a rejected sample must still move the offsets,
    // corner weights and dCol on to the next column.
    for (uint32_t p = 0; p < N; ++p) row.offset[p] += row.offsetStep[p];
    for (uint32_t j = 0; j < 4; ++j) row.k[j] += row.kStep[j];
    dCol -= 1.0f;
  }
  for (uint32_t j = 0; j < kSums; ++j) sums[j] += local[j];
}

}  // namespace

void RefAccumulateLateralCAFit32(const float* A, const float* B, const float* C, const float* colGradA,
                                 const float* gCol, const float* colGradC, const float* rowGradA, const float* gRow,
                                 const float* rowGradC, uint32_t count, float offA, float offB, float offC, float hi,
                                 float lo, float k0, float k1, float k2, float k3, float dCol, float dRow, float incA,
                                 float incB, float incC, float incK0, float incK1, float incK2, float incK3,
                                 float maxDisp2, float minGrad, float* sums) {
  // The reference has to be at index 1, where the template reads the weighting gradients and skips
  // the measurement.
  const lateral_ca_row<3> row = {
      {A, B, C},          {colGradA, gCol, colGradC}, {rowGradA, gRow, rowGradC},  {offA, offB, offC},
      {incA, incB, incC}, {k0, k1, k2, k3},           {incK0, incK1, incK2, incK3}};
  AccumulateLateralCARow<3>(row, count, hi, lo, dCol, dRow, maxDisp2, minGrad, sums);
}

void RefAccumulateLateralCASums32(const float* A, const float* B, const float* C, const float* D, const float* colGradA,
                                  const float* gCol, const float* colGradC, const float* colGradD,
                                  const float* rowGradA, const float* gRow, const float* rowGradC,
                                  const float* rowGradD, uint32_t count, float offA, float offB, float offC, float offD,
                                  float hi, float lo, float k0, float k1, float k2, float k3, float dCol, float dRow,
                                  float incA, float incB, float incC, float incD, float incK0, float incK1, float incK2,
                                  float incK3, float maxDisp2, float minGrad, float* sums) {
  const lateral_ca_row<4> row = {{A, B, C, D},
                                 {colGradA, gCol, colGradC, colGradD},
                                 {rowGradA, gRow, rowGradC, rowGradD},
                                 {offA, offB, offC, offD},
                                 {incA, incB, incC, incD},
                                 {k0, k1, k2, k3},
                                 {incK0, incK1, incK2, incK3}};
  AccumulateLateralCARow<4>(row, count, hi, lo, dCol, dRow, maxDisp2, minGrad, sums);
}
