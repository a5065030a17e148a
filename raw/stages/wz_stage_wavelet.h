// The noise reduction of the processes before 5.7: luminance through a
// variance-flattening curve, three levels of the 5/3 lifting wavelet on
// 16-bit tiles, edge-preserving 3 x 3 smoothing of each level's low band,
// and back.
#pragma once

#include <array>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_pipe;

class wz_stage_wavelet : public wz_pipe_stage {
 public:
  static constexpr uint32 kLevels = 3;
  // The reach of three levels of 3 x 3 passes, each doubling the one before.
  static constexpr int32 kMargin = 1 + 6 * (1 + 2 + 4);

  // Luminance amount, colour amount and noise level.
  wz_stage_wavelet(real64 luminance, real64 color, real64 noiseLevel);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  uint32 Planes() const { return fPlanes; }
  real32 ColorPreSmooth() const { return fColorPreSmooth; }

 private:
  struct Scratch;
  Scratch Acquire(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area) const;
  void LuminancePass(Scratch& s, const dng_int_rect& area, real64 sigma) const;
  void ChromaPass(Scratch& s, const dng_int_rect& area, uint32 level) const;

  real64 fLumAmount;
  // Stored with the other amounts; the passes do not read them yet.
  [[maybe_unused]] real64 fColorAmount, fNoiseLevel;
  uint32 fPlanes;
  real32 fColorPreSmooth;
  real64 fLumPassAmount;
  std::array<real64, kLevels + 1> fLumSigma;
  std::array<real64, kLevels> fLevelLumSigma{0.1, 0.05, 0.02};
  std::array<real64, kLevels> fLevelColorSigma1, fLevelColorSigma2;
  std::vector<uint16> fForwardTable, fInverseTable;
  dng_int_point fSrcTile;
};

// Appends the stage when either amount is above 0.
void AppendWaveletStage(wz_pipe& pipe, real64 luminance, real64 color, real64 noiseLevel);
