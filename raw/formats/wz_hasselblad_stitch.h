// The seam of Hasselblad sensors read out through two halves: a strip of
// 32 columns around it is measured, three kinds of model of the halves'
// mismatch are fitted and scored, and the best is applied to the halves
// through standard opcodes. Nothing good enough leaves the image alone.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_rect.h"

class dng_opcode_sequence;
class dng_pixel_buffer;

// kind 0 none, 1 per-phase constants (degree 3: four values by phase
// 2 x row parity + column parity), 2 a polynomial in the level, 3 a
// polynomial in the row.
struct wz_hasselblad_seam_model {
  int32 fKind = 0;
  int32 fDegree = 0;
  real64 fC[4] = {0, 0, 0, 0};
};

// One strip row and column parity: levels left of, across and right of
// the seam.
struct wz_hasselblad_seam_level {
  bool fValid = false;
  real64 fLeft = 0, fCentre = 0, fRight = 0;
};

// a for a >= k, else (1 - (a/k)^2) b + (a/k)^2 a: a correction faded out
// toward level k.
real64 wz_hasselblad_fade_below(real64 a, real64 b, real64 k);

// The correction opcodes onto a stage-1 list, in raw units; `firstRow` is
// the row value of the areas' top row for the row polynomial. Per-phase
// values: with `ownPhase` each goes on the pixels of its own phase on both
// halves; without, the right half's pixels take the value of the left
// half's pixels at the same offset from the half's edge.
void wz_hasselblad_append_phase_offsets(dng_opcode_sequence& list, const dng_int_rect& left, const dng_int_rect& right,
                                        const real64 c[4], bool ownPhase);
void wz_hasselblad_append_level_tables(dng_host& host, dng_opcode_sequence& list, const dng_int_rect& left,
                                       const dng_int_rect& right, const real64 c[3]);
void wz_hasselblad_append_row_deltas(dng_host& host, dng_opcode_sequence& list, const dng_int_rect& left,
                                     const dng_int_rect& right, real64 firstRow, const real64 c[3]);

// A private opcode of the first list.
class dng_opcode_HasselbladStitch : public dng_opcode {
 public:
  dng_opcode_HasselbladStitch(const dng_int_rect& left, const dng_int_rect& right, real64 sigma, real64 black,
                              int32 makerModel);

  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  // The parts of Apply, on a strip buffer of 32 columns (seam at its 17th)
  // whose area's top is the left area's.
  bool Measure(const dng_pixel_buffer& strip, real64 limit, std::vector<wz_hasselblad_seam_level>& first,
               std::vector<wz_hasselblad_seam_level>& second) const;
  // -1 when rejected.
  real64 Score(const wz_hasselblad_seam_model& model, const dng_pixel_buffer& strip,
               const std::vector<wz_hasselblad_seam_level>& first) const;
  void FitLevelPolynomial(const dng_pixel_buffer& strip);
  void FitRowPolynomial(const dng_pixel_buffer& strip);
  void FitPhaseOffsets(const dng_pixel_buffer& strip);

  const dng_int_rect& LeftArea() const { return fLeftArea; }
  const dng_int_rect& RightArea() const { return fRightArea; }
  real64 Sigma() const { return fSigma; }
  real64 Black() const { return fBlack; }
  int32 MakerModel() const { return fMakerModel; }
  real64 Threshold() const { return fThreshold; }
  const wz_hasselblad_seam_model& Model() const { return fModel; }
  real64 BestScore() const { return fBestScore; }

 private:
  void Consider(const wz_hasselblad_seam_model& model, real64 score);
  int32 Phase(int32 y, int32 k) const;

  dng_int_rect fLeftArea;
  dng_int_rect fRightArea;
  real64 fSigma;
  real64 fBlack;
  int32 fMakerModel;
  real64 fThreshold;
  wz_hasselblad_seam_model fModel;
  real64 fBestScore = 0;
};
