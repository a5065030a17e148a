// Luminance and colour noise reduction of a tile holding Y and two chroma
// planes: a pyramid of the tile, edge-aware chroma smoothing at half size,
// the luminance level filter from the coarsest level back to full size,
// and only the processed planes written back. Its cache stage keeps the
// result of a sub-pipe ending with it under a digest of its inputs.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_md5.h"
#include "raw/pipe/wz_cache_stage.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_adjust_params;
class wz_negative;

// What the stage takes from the noise-reduction parameters. Luminance
// thresholds and range coefficients are in 16-bit units, one entry per
// pyramid level (4 when lumOn); chroma coefficients are in float units.
struct wz_denoise_stage_params {
  bool lumOn = false;
  bool colorOn = false;
  bool simpleEdges = false;
  std::vector<real32> edgeHigh, edgeLow, lumRange, smoothFactor;
  uint32 chromaRadius = 1;
  real64 chromaSpatial = 0.0;  // -1 / (2 sigma)^2
  real64 chromaRange[3] = {};  // Y, C1, C2; negative
  real64 chromaDetail = 0.0;
  uint32 rankStrength = 1024;  // the chroma detail band's 3 x 3 rank clamp (1..1024)
  real64 highPassCoef[2] = {};
  // The grey-preview flags of the three luminance settings and the
  // removed-noise output.
  bool greyPreview[3] = {};
  bool noiseOutput = false;
  // The parameters' own digest, part of the cache key.
  dng_digest16 digest;
};

// How much of a chroma detail value survives: clamp(1 - exp(k (x - 0.5)^2),
// 0, 1) for the value x + 0.5; k < 0.
class wz_high_pass_threshold_function : public dng_1d_function {
 public:
  explicit wz_high_pass_threshold_function(real64 k) : fK(k) {}
  real64 Evaluate(real64 x) const override;

 private:
  real64 fK;
};

// kWZLocalLuminanceNoise (wz_local_correction_record.h, through the
// settings) is the kind whose painted amount scales the luminance strength.

class wz_stage_denoise : public wz_pipe_stage {
 public:
  // Program error when the level count is not 2..4 or, with luminance on,
  // a level vector does not hold one entry per level. masks may be null.
  wz_stage_denoise(const wz_denoise_stage_params& params, std::shared_ptr<const wz_local_correction_masks> masks);
  ~wz_stage_denoise() override;

  uint32 Levels() const { return fLevels; }
  uint32 Alignment() const { return fAlign; }
  int32 Pad() const { return fPad; }
  int32 Border() const { return fBorder; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  struct tile_state;
  void Process(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea);
  dng_int_rect Aligned(const dng_int_rect& r) const;
  void ReducePyramid(tile_state& t) const;
  void SmoothChroma(tile_state& t) const;
  void Reconstruct(tile_state& t) const;
  void WriteBack(tile_state& t) const;
  void CleanDetailBands(tile_state& t) const;
  void ExpandWithDetail(tile_state& t, uint32 plane) const;

  wz_denoise_stage_params fParams;
  std::shared_ptr<const wz_local_correction_masks> fMasks;
  bool fLuminance, fColor;
  int32 fLumBorder = 0;
  uint32 fLevels, fReductions, fAlign;
  int32 fBorder = 0, fPad = 0;
  uint32 fWorkPlanes = 0;
  std::vector<std::vector<uint32>> fLevelPlanes;  // per level: Y (, C1, C2)
  bool fChromaHighPass = false;
  std::vector<uint32> fDetailPlanes;  // C1 band, C2 band of level 0
  // Per band, how much of a detail value survives (built by Prepare).
  std::vector<uint16> fHighPassTable16[2];
  dng_1d_table fHighPassTable32[2];
  bool fAnyGreyPreview = false;
  uint32 fBufferKind = 0;
};

void AppendStage_Denoise(wz_pipe& pipe, const wz_denoise_stage_params& params,
                         std::shared_ptr<const wz_local_correction_masks> masks = nullptr);

// The denoise sub-pipe's result over an area, cached under everything that
// changes it: the negative's raw data, the settings' retouch spots, white
// point, camera profile and colour hue and saturation, the caller's key,
// the area and the stage parameters.
class wz_denoise_cache_stage : public wz_cache_stage {
 public:
  wz_denoise_cache_stage(dng_memory_allocator& allocator, int32 level, std::unique_ptr<wz_pipe> subPipe,
                         const dng_int_rect& area, bool floatPixels, dng_host& host, wz_negative& negative,
                         const wz_adjust_params& settings, const dng_digest16& key,
                         const wz_denoise_stage_params& params);
  void Fingerprint(dng_digest16& fingerprint) override { fingerprint = fDigest; }

 private:
  dng_digest16 fDigest;
};
