// Film grain: band-limited noise that is a fixed function of the absolute
// image position (so pans and tilings never move it), added in the
// sRGB-encoded domain with a weight fading it out near black and white.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_negative;
class wz_pipe;
class wz_resample_axis;

class wz_grain_noise_tables {
 public:
  static constexpr uint32 kCount = 65536;
  static constexpr real32 kNoiseScale = 0.1f;

  // Built on first use; the first call must precede concurrent use.
  static const wz_grain_noise_tables& Get();

  int16 fNoise[kCount];  // offset 16-bit form around 0.5
  uint32 fHash[kCount];

 private:
  wz_grain_noise_tables();
};

// Gaussian taps w0 .. wn in 1.14 fixed point, w0 + 2 (w1 + ... + wn) = 16384,
// n = trunc(4 r + 0.5). A negative radius is "Bad radius." (program error).
std::vector<int16> wz_grain_kernel(real64 radius);

enum wz_grain_kind : int32 {
  wz_grain_image = 0,    // the negative's one-plane grain image
  wz_grain_overlay = 1,  // that image laid over a render
  wz_grain_render = 2,   // grain computed in the render itself
};

struct wz_grain_params {
  // finalDiagonal: the diagonal, in pixels, of the negative's final size;
  // levelScale and scaleMeasure shrink the softening of overlays.
  wz_grain_params(const wz_adjust_params& settings, real64 finalDiagonal, int32 kind, real64 levelScale,
                  real64 scaleMeasure, const dng_int_rect& renderArea);

  int32 fKind;
  real64 fAmount;
  real64 fSize;
  real64 fRoughness;
  real64 fStrength;  // 2 x amount
  real64 fMix;       // roughness
  // Tone-fade ramps: weight = clamp(a2 v + b2) x clamp(a1 v + b1).
  real64 fA1;
  real64 fB1;
  real64 fA2;
  real64 fB2;
  dng_int_rect fArea;
  real64 fRadius[4];  // three noise bands and the softening
  int32 fRowOffset;
  int32 fColOffset;
};

// The grain generator: one plane (the grain itself) or, in the render form,
// three planes of the encoded image with the grain added. Signed 16-bit
// tiles only, in place.
class wz_stage_grain : public wz_pipe_stage {
 public:
  explicit wz_stage_grain(const wz_grain_params& params);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  int32 Border() const { return fBorder; }

 private:
  const wz_grain_noise_tables& fTables;
  int32 fRowOffset;
  int32 fColOffset;
  bool fColor;
  uint32 fPlanes;
  int32 fStrength14;
  int32 fMix14;
  real32 fA1, fB1, fA2, fB2;
  std::vector<int16> fKernel[4];  // the softening one is empty outside the render form
  int32 fBandGain;
  int32 fFineGain;
  int32 fBorder = 0;
  uint32 fScratchBytes = 0;
};

// Adds a grain image made earlier (one plane, by the one-plane stage over
// the negative's final size) to a render of another size or position: the
// render area maps onto the grain image's bounds. Signed 16-bit tiles of
// three planes, in place.
class wz_stage_overlay_grain : public wz_pipe_stage {
 public:
  wz_stage_overlay_grain(std::unique_ptr<dng_image> grain, const wz_grain_params& params);
  ~wz_stage_overlay_grain() override;

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  bool Resamples() const { return fResample; }

 private:
  void GrainAt(const dng_int_rect& tile, std::vector<int16>& grain) const;

  int32 fStrength14;
  std::unique_ptr<dng_image> fGrain;
  dng_int_rect fArea;
  bool fResample;
  std::unique_ptr<wz_resample_axis> fRows;
  std::unique_ptr<wz_resample_axis> fCols;
  real32 fA1, fB1, fA2, fB2;
  std::vector<int16> fSoftening;
  int32 fBorder;
};

// The grain steps of a render in the sRGB-encoded domain: nothing without
// an amount; grain computed in place when the level switch is set and the
// negative's final size is its level-0 crop, else the negative's grain
// image laid over the render.
void wz_append_grain(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                     bool levelSwitch, uint32 level, real64 scaleMeasure, const dng_int_rect& renderArea);
// The one-plane stage that renders a negative's grain image.
void wz_append_grain_image_stage(wz_pipe& pipe, const wz_adjust_params& settings, real64 finalDiagonal);
