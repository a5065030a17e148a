// The channel stages of the full-size Bayer pipe: fixed-point gains on the
// mosaic and their inverse on the demosaiced planes, the green-split
// equaliser with its per-camera limits, and the half-pixel move of the blue
// sites of binned captures. Mosaic phase: red at (even, even), blue at (odd,
// odd), green where row + column is odd, in image coordinates.
#pragma once

#include <initializer_list>
#include <string>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Gains that bring the mosaic's channels to one level without any exceeding
// 1: the weakest channel keeps 1. Unusable balances fall back to (0.4, 1, 0.6).
dng_vector BayerBalanceGains(const dng_vector& balance);

class wz_stage_bayer_gain : public wz_pipe_stage {
 public:
  // planes 1 (the mosaic) or 3; inverse applies the reciprocals.
  wz_stage_bayer_gain(const dng_vector& gains, uint32 planes, bool inverse);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  const dng_vector& QuantizedGains() const { return fQuantized; }
  uint32 FixedGain(uint32 channel) const { return fFixed[channel]; }
  uint32 GainBits() const { return fBits; }
  bool Clips() const { return fClip; }

 private:
  void MakeFixed();

  dng_vector fGains;
  dng_vector fQuantized;
  uint32 fFixed[3] = {};
  uint32 fBits = 15;
  bool fClip = false;
};

void AppendStage_BayerGain(wz_pipe& pipe, const dng_vector& gains, uint32 planes, bool inverse);

// Limits of the green split. Kind 0: ratio limits; kind 1: offsets in a
// noise-flattened scale. A shape (a0, a1, a2) models the expected split from
// the colour ratios.
class wz_bayer_split_params {
 public:
  void Clear();
  void Set(int32 kind, real64 minimum, real64 maximum, const dng_vector& shape);
  void SetMaxSplit(real64 x);
  void SetSplitRange(real64 lo, real64 hi);
  bool IsActive() const;

  int32 fKind = 0;
  real64 fMinSplit = 0.0;
  real64 fMaxSplit = 0.0;
  dng_vector fShape;
};

// Exact match of a camera model against a list of names.
bool wz_model_is_one_of(const std::string& model, std::initializer_list<const char*> names);

wz_bayer_split_params GetBayerSplitParams(const std::string& model, uint32 iso, real64 noiseReductionApplied,
                                          real64 focalLength);

// Moves each green half way to the other green's smooth level.
class wz_stage_bayer_balance3 : public wz_pipe_stage {
 public:
  wz_stage_bayer_balance3(dng_host& host, const wz_bayer_split_params& params, const dng_vector& gains);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  wz_bayer_split_params fParams;
  dng_vector fGains;
  uint32 fScratchBytes = 0;
  dng_1d_table fGreenBalance;
  dng_1d_table fLogDecode;
  real32 fWeights[4] = {};
};

class wz_stage_bayer_resample : public wz_pipe_stage {
 public:
  wz_stage_bayer_resample();
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;
};

// A float scratch area of several planes over a rectangle, rows padded to
// whole 16-byte groups with a group of slack on either side.
struct wz_float_planes {
  static uint64 Bytes(const dng_int_point& size, uint32 planes);
  // Reserves the pipe's per-thread scratch for planes over a source tile.
  static uint32 Reserve(wz_pipe& pipe, const dng_int_point& size, uint32 planes, const char* name);
  void Bind(void* memory, const dng_int_rect& area, uint32 planes);
  float* At(uint32 plane, int32 row, int32 col) const {
    return fBase + ptrdiff_t(plane) * fPlaneStep + ptrdiff_t(row - fArea.t) * fRowStep + (col - fArea.l);
  }
  dng_int_rect fArea;
  float* fBase = nullptr;
  int32 fRowStep = 0;
  ptrdiff_t fPlaneStep = 0;
};
