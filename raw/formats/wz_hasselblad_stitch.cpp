/*
 * Measures and removes the level step between two halves of a raw image. Apply copies the columns
 * around the left area's right edge into a strip, and three fitting methods each call Measure with
 * their own level limit, fit the left-minus-right difference, drop implausible fits and pass the
 * rest through Score to Consider. The winner lives in fModel and fBestScore, which all three fits
 * share, so Apply clears them first and reads the model only afterwards. The winning offset is
 * then split between the halves: half is taken from the left and half added to the right.
 */
#include "raw/formats/wz_hasselblad_stitch.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_matrix_nr.h"

namespace {

// Columns taken on each side of the seam. Measure reads fixed offsets up to column 31 of a strip
// row, so the width must not shrink below 32.
constexpr int32 kStripHalf = 16;
constexpr int32 kStripWidth = 2 * kStripHalf;
constexpr uint32 kSeamLevels = 65536;

// Rounds half away from zero into a 16-bit level.
uint16 SeamLevel(real64 x) {
  // Only a NaN differs from itself. Converting one to uint16 is undefined, so it becomes level 0
  // here.
  if (!(x == x)) return 0;
  x = x > 0.0 ? x + 0.5 : x - 0.5;
  return uint16(std::clamp(std::trunc(x), 0.0, 65535.0));
}

real64 SeamPolynomial(const real64* c, real64 x) { return c[0] + c[1] * x + c[2] * x * x; }

// The mean of the middle six of eight samples, and their spread.
void TrimmedLevel(uint16* v, real64& level, real64& spread) {
  // Sorting puts the smallest and largest sample at the ends, where the loop skips them: 10, six
  // times 100, and 900 give level 100 and spread 0. The caller's array is reordered.
  std::sort(v, v + 8);
  real64 sum = 0, squares = 0;
  for (uint32 i = 1; i < 7; ++i) {
    sum += v[i];
    squares += real64(v[i]) * v[i];
  }
  level = sum / 6.0;
  // Sample standard deviation of six values, 30 being 6 x 5. The max keeps a tiny negative
  // rounding result out of the square root.
  spread = std::sqrt(std::max(0.0, (6.0 * squares - sum * sum) / 30.0));
}

// Sorts the caller's vector in place. It must not be empty, nor may SeamMean's; Measure skips
// empty windows before calling either.
real64 SeamMedian(std::vector<real64>& v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

real64 SeamMean(const std::vector<real64>& v) {
  real64 sum = 0;
  for (real64 x : v) sum += x;
  return sum / real64(v.size());
}

// Least squares of d against powers of x up to degree p; c[p + 1..2] are 0.
void FitPowers(const std::vector<real64>& x, const std::vector<real64>& d, uint32 p, real64 c[3]) {
  // One row per point and one column per power, with the matrix and vector indexed from 1. Measure
  // lets a fit go ahead only with at least four smoothed entries, which is enough for the three
  // coefficients of degree 2.
  const uint32 n = uint32(x.size());
  dng_matrix_nr a(n, p + 1);
  dng_vector_nr b(n);
  for (uint32 i = 0; i < n; ++i) {
    real64 power = 1.0;
    for (uint32 j = 0; j <= p; ++j) {
      a(i + 1, j + 1) = power;
      power *= x[i];
    }
    b[i + 1] = d[i];
  }
  const dng_vector_nr solution = dng_matrix_nr_solve(a, b);
  for (uint32 j = 0; j < 3; ++j) c[j] = j <= p ? solution[j + 1] : 0.0;
}

// These models get lower level limits in the row and phase fits, and one more test on the phase
// offsets.
bool IsModel8Or9(int32 model) { return model == 8 || model == 9; }

dng_area_spec SeamArea(const dng_int_rect& area, uint32 pitch) { return dng_area_spec(area, 0, 1, pitch, pitch); }

}  // namespace

real64 wz_hasselblad_fade_below(real64 a, real64 b, real64 k) {
  if (a >= k) return a;
  // The weight of a grows with the square of the level, so the result meets a without a jump at k.
  // For a = 1024 and k = 2048 it is three quarters b and one quarter a.
  const real64 f = (a / k) * (a / k);
  return (1.0 - f) * b + f * a;
}

void wz_hasselblad_append_phase_offsets(dng_opcode_sequence& list, const dng_int_rect& left, const dng_int_rect& right,
                                        const real64 c[4], bool ownPhase) {
  // Each pass handles one of the four pixel phases, on areas that start at that phase's first
  // pixel and take every second row and column. A value of 10 lowers the left pixels by 5 and
  // raises the right ones by 5.
  for (int32 i = 0; i < 2; ++i) {
    for (int32 j = 0; j < 2; ++j) {
      const int32 row = left.t + i;
      const int32 leftCol = left.l + j, rightCol = right.l + j;
      // Values are picked by the parity of image coordinates, the same index Phase computes, so an
      // area with an odd edge still gets its own values. Both lookups use the left area's row, so
      // the two halves must start on rows of equal parity.
      const real64 vl = c[2 * (row & 1) + (leftCol & 1)];
      const real64 vr = c[2 * (row & 1) + ((ownPhase ? rightCol : leftCol) & 1)];
      // Below 1 either side would move by less than half a level, so no opcode is added. If that
      // holds for all values, the list stays as it was.
      if (std::fabs(vl) >= 1.0) {
        const real64 k[2] = {-vl / 2.0, 1.0};
        list.Append(
            std::make_unique<dng_opcode_MapPolynomial>(SeamArea(dng_int_rect(row, leftCol, left.b, left.r), 2), 1, k));
      }
      if (std::fabs(vr) >= 1.0) {
        const real64 k[2] = {vr / 2.0, 1.0};
        list.Append(std::make_unique<dng_opcode_MapPolynomial>(
            SeamArea(dng_int_rect(right.t + i, rightCol, right.b, right.r), 2), 1, k));
      }
    }
  }
}

void wz_hasselblad_append_level_tables(dng_host& host, dng_opcode_sequence& list, const dng_int_rect& left,
                                       const dng_int_rect& right, const real64 c[3]) {
  // One block holds both tables, the left half's first, with an entry for every 16-bit level.
  std::unique_ptr<dng_memory_block> tables = host.Allocate(2 * kSeamLevels * sizeof(uint16));
  uint16* l = tables->Buffer_T<uint16>();
  uint16* r = l + kSeamLevels;
  for (uint32 x = 0; x < kSeamLevels; ++x) {
    // The offset is evaluated at each level and faded out toward 2048. With o = 8 at level 1024
    // the left table holds 1018 and the right one 1030, a shift of 6 instead of 8; from 2048 up
    // both tables leave the level unchanged.
    const real64 v = x, o = SeamPolynomial(c, v) / 2.0;
    l[x] = SeamLevel(wz_hasselblad_fade_below(v, v - o, 2048.0));
    r[x] = SeamLevel(wz_hasselblad_fade_below(v, v + o, 2048.0));
  }
  list.Append(std::make_unique<dng_opcode_MapTable>(host, SeamArea(left, 1), l, kSeamLevels));
  list.Append(std::make_unique<dng_opcode_MapTable>(host, SeamArea(right, 1), r, kSeamLevels));
}

void wz_hasselblad_append_row_deltas(dng_host& host, dng_opcode_sequence& list, const dng_int_rect& left,
                                     const dng_int_rect& right, real64 firstRow, const real64 c[3]) {
  const uint32 n = left.Height();
  // The rows of the halves are paired one to one, so areas of different height get no correction
  // at all.
  if (n == 0 || right.Height() != n) return;
  std::unique_ptr<dng_memory_block> l = host.Allocate(uint64(n) * 4), r = host.Allocate(uint64(n) * 4);
  for (uint32 y = 0; y < n; ++y) {
    // Row y of both areas shares one offset, split evenly: an offset of 6 stores -3 for the left
    // and +3 for the right.
    const real64 o = SeamPolynomial(c, firstRow + y);
    l->Buffer_T<real32>()[y] = real32(-o / 2.0);
    r->Buffer_T<real32>()[y] = real32(o / 2.0);
  }
  list.Append(std::make_unique<dng_opcode_DeltaPerRow>(SeamArea(left, 1), std::move(l)));
  list.Append(std::make_unique<dng_opcode_DeltaPerRow>(SeamArea(right, 1), std::move(r)));
}

// The threshold is the largest mismatch still taken for a seam step. It is never below 64: sigma
// 20 gives 64, sigma 50 gives 100.
dng_opcode_HasselbladStitch::dng_opcode_HasselbladStitch(const dng_int_rect& left, const dng_int_rect& right,
                                                         real64 sigma, real64 black, int32 makerModel)
    : dng_opcode(dngOpcode_Private, dngVersion_1_4_0_0, 0),
      fLeftArea(left),
      fRightArea(right),
      fSigma(sigma),
      fBlack(black),
      fMakerModel(makerModel),
      fThreshold(std::max(64.0, 2.0 * sigma)) {}

// Converts strip coordinates to image parity. With top 3, right edge 101, y = 0 and k = 0 the
// pixel is at row 3, column 85, which is phase 3. Measure's windows start 8 columns apart and step
// by 2, so one k means the same phase in all three.
int32 dng_opcode_HasselbladStitch::Phase(int32 y, int32 k) const {
  return 2 * ((fLeftArea.t + y) & 1) + ((fLeftArea.r - kStripHalf + k) & 1);
}

void dng_opcode_HasselbladStitch::Consider(const wz_hasselblad_seam_model& model, real64 score) {
  // A tie keeps the earlier model, so the order of the fits and of the degrees within them
  // matters. A rejected score of -1 can't win, since the best score starts at 0.
  if (score <= fBestScore) return;
  fModel = model;
  fBestScore = score;
}

// Works in two passes. The first takes levels per row and column parity, at index 2 x row + k; the
// second smooths the valid ones along the column. The fits use the smoothed levels, while Score
// judges models on the unsmoothed ones.
bool dng_opcode_HasselbladStitch::Measure(const dng_pixel_buffer& strip, real64 limitLevel,
                                          std::vector<wz_hasselblad_seam_level>& first,
                                          std::vector<wz_hasselblad_seam_level>& second) const {
  const int32 n = int32(strip.fArea.Height());
  // Sample levels include the black level, so it is added to the limit before comparing.
  const real64 limit = fBlack + limitLevel, m = std::min(fSigma, 50.0);
  first.assign(size_t(2 * n), {});
  second.assign(size_t(2 * n), {});
  uint32 valid = 0;
  for (int32 r = 0; r < n; ++r) {
    const uint16* row = strip.ConstPixel_T<uint16>(strip.fArea.t + r, strip.fArea.l, 0);
    for (int32 k = 0; k < 2; ++k) {
      real64 level[3], spread[3];
      for (int32 w = 0; w < 3; ++w) {
        uint16 v[8];
        // The windows cover columns 0 to 15, 8 to 23 and 16 to 31, so the middle one straddles the
        // seam and the outer two stay on their own side.
        for (int32 q = 0; q < 8; ++q) v[q] = row[(k + 8 * w + 2 * q) * strip.fColStep];
        TrimmedLevel(v, level[w], spread[w]);
      }
      wz_hasselblad_seam_level& e = first[size_t(2 * r + k)];
      e.fLeft = level[0];
      e.fCentre = level[1];
      e.fRight = level[2];
      const real64 lo = std::min(level[0], level[2]), hi = std::max(level[0], level[2]);
      const real64 spreadLimit = std::max(100.0, 0.05 * (level[0] + level[2]));
      // An entry counts only if the step is small enough to be a mismatch, the centre lies between
      // the two sides, both sides are even and neither is above the limit. A line or spot on the
      // seam pushes the centre outside and is dropped.
      e.fValid = std::fabs(level[0] - level[2]) <= fThreshold && level[1] >= lo && level[1] <= hi &&
                 spread[0] <= spreadLimit && spread[2] <= spreadLimit && level[0] <= limit && level[2] <= limit;
      if (e.fValid) ++valid;
    }
  }
  if (valid < 16) return false;
  uint32 kept = 0;
  std::vector<real64> levels[3];
  for (int32 r = 0; r < n; ++r) {
    for (int32 k = 0; k < 2; ++k) {
      for (auto& l : levels) l.clear();
      // Steps over rows of the same parity, at most 31 of them, so phases are never mixed. Near
      // the top the start becomes r % 2 to keep that parity: row 7 starts at row 1.
      for (int32 y = std::max(r - 30, r % 2); y <= std::min(r + 30, n - 1); y += 2) {
        const wz_hasselblad_seam_level& e = first[size_t(2 * y + k)];
        if (!e.fValid) continue;
        levels[0].push_back(e.fLeft);
        levels[1].push_back(e.fCentre);
        levels[2].push_back(e.fRight);
      }
      if (levels[0].empty()) continue;
      real64 mean[3], median[3];
      for (uint32 w = 0; w < 3; ++w) {
        mean[w] = SeamMean(levels[w]);
        median[w] = SeamMedian(levels[w]);
      }
      // A row whose own measurement failed can still get a level here from its neighbours.
      wz_hasselblad_seam_level& out = second[size_t(2 * r + k)];
      // Mean and median drift apart when a few rows in the window are far off, so a large gap
      // discards the smoothed level.
      out.fValid = std::fabs(mean[0] - median[0]) <= m && std::fabs(mean[2] - median[2]) <= m &&
                   std::fabs(mean[1] - median[1]) <= 100.0;
      out.fLeft = mean[0];
      out.fCentre = mean[1];
      out.fRight = mean[2];
      if (out.fValid) ++kept;
    }
  }
  return kept >= 4;
}

// Applies the model to the measured levels and counts the entries where the gap between the sides
// shrinks or grows. The arithmetic mirrors the opcodes Apply would add, so a change to one must be
// made to the other.
real64 dng_opcode_HasselbladStitch::Score(const wz_hasselblad_seam_model& model, const dng_pixel_buffer& strip,
                                          const std::vector<wz_hasselblad_seam_level>& first) const {
  const int32 n = int32(strip.fArea.Height());
  uint32 improved = 0, worsened = 0;
  uint32 thirdTotal[3] = {0, 0, 0}, thirdWorse[3] = {0, 0, 0};
  uint32 phaseTotal[4] = {0, 0, 0, 0}, phaseWorse[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < first.size(); ++i) {
    const wz_hasselblad_seam_level& e = first[i];
    if (!e.fValid) continue;
    const int32 y = int32(i / 2), k = int32(i % 2);
    const int32 phase = Phase(y, k);
    real64 left = e.fLeft, right = e.fRight;
    if (model.fKind == 1) {
      const real64 v = model.fC[phase];
      left -= v / 2;
      right += v / 2;
    } else if (model.fKind == 2) {
      const real64 o = SeamPolynomial(model.fC, e.fLeft) / 2;
      left = wz_hasselblad_fade_below(e.fLeft, e.fLeft - o, 2048.0);
      right = wz_hasselblad_fade_below(e.fRight, e.fRight + o, 2048.0);
    } else if (model.fKind == 3) {
      // The row counts from the top of the strip, which is why Apply passes 0 as the first row.
      const real64 o = SeamPolynomial(model.fC, y);
      left -= o / 2;
      right += o / 2;
    }
    const real64 base = std::fabs(e.fLeft - e.fRight), after = std::fabs(left - right);
    const bool better = after<base, worse = after> base;
    improved += better;
    worsened += worse;
    // Splits the strip by height into thirds 0 to 2: row 50 of 100 falls in third 1.
    const int32 third = std::min(3 * y / std::max(n, 1), 2);
    ++thirdTotal[third];
    thirdWorse[third] += worse;
    ++phaseTotal[phase];
    phaseWorse[phase] += worse;
  }
  // A model that worsens more than half of the entries in any third is rejected, however well it
  // does elsewhere: 5 of 10 passes, 6 of 10 does not.
  for (uint32 t = 0; t < 3; ++t)
    if (thirdTotal[t] != 0 && thirdTotal[t] < 2 * thirdWorse[t]) return -1.0;
  uint32 badPhases = 0;
  for (uint32 p = 0; p < 4; ++p)
    if (phaseTotal[p] != 0 && phaseTotal[p] < 2 * phaseWorse[p]) ++badPhases;
  // One phase may get mostly worse, two may not.
  if (badPhases > 1) return -1.0;
  // Adding 1 to both counts avoids dividing by zero: 30 improved and 9 worsened give 3.1.
  return (improved + 1.0) / (worsened + 1.0);
}

void dng_opcode_HasselbladStitch::FitLevelPolynomial(const dng_pixel_buffer& strip) {
  std::vector<wz_hasselblad_seam_level> first, second;
  if (!Measure(strip, 2048.0, first, second)) return;
  std::vector<real64> a, d;
  for (const wz_hasselblad_seam_level& e : second) {
    if (!e.fValid) continue;
    a.push_back(e.fLeft);
    d.push_back(e.fLeft - e.fRight);
  }
  // Tries a constant, a line and a parabola in the left level, each competing on its own score.
  for (uint32 p = 0; p <= 2; ++p) {
    wz_hasselblad_seam_model model;
    model.fKind = 2;
    model.fDegree = int32(p);
    FitPowers(a, d, p, model.fC);
    const real64* c = model.fC;
    // An offset under 2 at level 32 is too small to be worth correcting in the shadows.
    if (std::fabs(SeamPolynomial(c, 32.0)) < 2.0) continue;
    if (std::fabs(SeamPolynomial(c, 0.0)) > fThreshold || std::fabs(SeamPolynomial(c, 1024.0)) > fThreshold ||
        std::fabs(SeamPolynomial(c, 2048.0)) > fThreshold) {
      continue;
    }
    // A line is accepted only if its slope works against its constant, so the mismatch shrinks at
    // first as the level rises. A parabola with all coefficients of one sign would only grow, and
    // is dropped too.
    if (p == 1 && !(c[0] != 0.0 && c[1] != 0.0 && (c[0] > 0.0) != (c[1] > 0.0))) continue;
    if (p == 2 && ((c[0] > 0 && c[1] > 0 && c[2] > 0) || (c[0] < 0 && c[1] < 0 && c[2] < 0))) continue;
    Consider(model, Score(model, strip, first));
  }
}

void dng_opcode_HasselbladStitch::FitRowPolynomial(const dng_pixel_buffer& strip) {
  std::vector<wz_hasselblad_seam_level> first, second;
  if (!Measure(strip, IsModel8Or9(fMakerModel) ? 512.0 : 805.0, first, second)) return;
  const int32 n = int32(strip.fArea.Height());
  uint32 zones[3] = {0, 0, 0};
  std::vector<real64> y, d;
  for (size_t i = 0; i < second.size(); ++i) {
    const wz_hasselblad_seam_level& e = second[i];
    if (!e.fValid) continue;
    const int64 index = int64(i);
    // The index counts two entries per row. For 100 rows the zones are indices up to 50, 74 to
    // 124, and from 150, and each needs at least 16 entries so that the curve is supported at the
    // top, middle and bottom.
    if (index <= 2 * (n / 4)) ++zones[0];
    if (index >= 2 * (3 * n / 8) && index <= 2 * (5 * n / 8)) ++zones[1];
    if (index >= 2 * (3 * n / 4)) ++zones[2];
    y.push_back(real64(i / 2));
    d.push_back(e.fLeft - e.fRight);
  }
  if (zones[0] <= 15 || zones[1] <= 15 || zones[2] <= 15) return;
  // Starts at degree 1, because an offset that does not change with the row is no row model.
  for (uint32 p = 1; p <= 2; ++p) {
    wz_hasselblad_seam_model model;
    model.fKind = 3;
    model.fDegree = int32(p);
    FitPowers(y, d, p, model.fC);
    const real64* c = model.fC;
    // Offsets at the top, middle and bottom row. The tests below drop curves that are negligible,
    // nearly flat, strongest in the middle or beyond the threshold.
    const real64 c0 = c[0], M = SeamPolynomial(c, (n - 1) / 2.0), E = SeamPolynomial(c, n - 1.0);
    if (std::fabs(c0) < 2 && std::fabs(M) < 2 && std::fabs(E) < 2) continue;
    if (p == 1 && std::fabs(c0 - E) < 2) continue;
    if (p == 2 && ((std::fabs(c0 - E) < 2 && std::fabs(c0 - M) < 1 && std::fabs(E - M) < 1) ||
                   (std::fabs(M) > std::fabs(c0) && std::fabs(M) > std::fabs(E)))) {
      continue;
    }
    if (std::fabs(c0) > fThreshold || std::fabs(M) > fThreshold || std::fabs(E) > fThreshold) continue;
    Consider(model, Score(model, strip, first));
  }
}

void dng_opcode_HasselbladStitch::FitPhaseOffsets(const dng_pixel_buffer& strip) {
  std::vector<wz_hasselblad_seam_level> first, second;
  if (!Measure(strip, IsModel8Or9(fMakerModel) ? 256.0 : 805.0, first, second)) return;
  real64 sum[4] = {0, 0, 0, 0};
  uint32 count[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < second.size(); ++i) {
    const wz_hasselblad_seam_level& e = second[i];
    if (!e.fValid) continue;
    const int32 phase = Phase(int32(i / 2), int32(i % 2));
    sum[phase] += e.fLeft - e.fRight;
    ++count[phase];
  }
  wz_hasselblad_seam_model model;
  model.fKind = 1;
  model.fDegree = 3;
  for (uint32 p = 0; p < 4; ++p) {
    // All four phases need at least four entries. One sparse phase abandons the whole model.
    if (count[p] < 4) return;
    model.fC[p] = sum[p] / count[p];
  }
  const real64 score = Score(model, strip, first);
  const real64* c = model.fC;
  real64 largest = 0, lo = c[0], hi = c[0];
  for (uint32 p = 0; p < 4; ++p) {
    largest = std::max(largest, std::fabs(c[p]));
    lo = std::min(lo, c[p]);
    hi = std::max(hi, c[p]);
  }
  if (largest > fThreshold || largest <= 1.4) return;
  // Phase values that lie within 2.1 of each other show no real dependence on phase, so they are
  // left to the other models.
  if ((c[0] + c[1] + c[2] + c[3]) / 4 > 24 || hi - lo < 2.1) return;
  if (IsModel8Or9(fMakerModel)) {
    const real64 x = c[0] + c[3], z = c[1] + c[2];
    if (std::fabs(x) < 2 && std::fabs(z) < 2 && (x <= 0) == (z < 0)) return;
  }
  Consider(model, score);
}

void dng_opcode_HasselbladStitch::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  // Forgets the result of an earlier run, whose score could otherwise block every new model.
  fModel = wz_hasselblad_seam_model();
  fBestScore = 0;
  const int32 s = fLeftArea.r;
  const dng_int_rect area(fLeftArea.t, s - kStripHalf, fLeftArea.b, s + kStripHalf);
  // A strip the image does not hold whole has nothing to measure.
  if (area.IsEmpty() || dng_int_rect_intersection(area, image->Bounds()) != area) return;
  std::unique_ptr<dng_memory_block> memory = host.Allocate(uint64(area.Height()) * kStripWidth * sizeof(uint16));
  dng_pixel_buffer strip;
  strip.fArea = area;
  strip.fPlane = 0;
  strip.fPlanes = 1;
  strip.fColStep = 1;
  strip.fRowStep = kStripWidth;
  strip.fPlaneStep = 1;
  // Type 3 with size 2 is a 16-bit unsigned sample, matching the uint16 reads in Measure.
  strip.fPixelType = 3;
  strip.fPixelSize = 2;
  strip.fData = memory->Buffer();
  image->Get(strip);

  // All three fits see the same uncorrected strip, and at most one model is applied, so
  // corrections never add up.
  FitLevelPolynomial(strip);
  FitRowPolynomial(strip);
  FitPhaseOffsets(strip);

  dng_opcode_sequence list(1);
  if (fModel.fKind == 1) {
    // The scoring took each value for the pixels of its phase on both sides.
    wz_hasselblad_append_phase_offsets(list, fLeftArea, fRightArea, fModel.fC, true);
  } else if (fModel.fKind == 2) {
    wz_hasselblad_append_level_tables(host, list, fLeftArea, fRightArea, fModel.fC);
  } else if (fModel.fKind == 3) {
    wz_hasselblad_append_row_deltas(host, list, fLeftArea, fRightArea, 0.0, fModel.fC);
  }
  // With no winning model, or only phase values too small for an opcode, the list is empty and the
  // image is not touched.
  if (list.NotEmpty()) host.ApplyOpcodeList(list, negative, image);
}
