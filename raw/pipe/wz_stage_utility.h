// Small stages of renders and of the engine's TIFF reading: pinning float
// data into range, the black-and-white threshold and coloured clipping
// warnings of the output, and the conversions of stored TIFF samples into
// the engine's conventions (matting against white, inverting grey, palette
// expansion, Lab sign coding, measuring and scaling float data).
#pragma once

#include <cstdint>

#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Does nothing itself; its range mode makes the pipe pin float data to 0..1
// (NaN to 0) before it.
class wz_stage_pin_overrange : public wz_pipe_stage {
 public:
  explicit wz_stage_pin_overrange(uint32 planes);
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16&, const dng_int_rect&) override {}
  void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32&, const dng_int_rect&) override {}
};

// The signed 16-bit value of a 0..1 level as the threshold stages compare:
// ceil(x 65535) - 32768, NaN as 0.
int16 wz_threshold_level(real64 x);

// Signed samples at most the threshold become 0.0, the others 1.0.
class wz_stage_threshold : public wz_pipe_stage {
 public:
  wz_stage_threshold(real64 x, uint32 planes);
  int16 Threshold() const { return fThreshold; }
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  int16 fThreshold;
};

// Pixels whose three planes all lie at or below the low threshold take the
// low colour (when shadows are shown); pixels with any plane above the high
// threshold take the high colour (when highlights are shown, or shadows not).
class wz_stage_clip_warning : public wz_pipe_stage {
 public:
  wz_stage_clip_warning(bool showShadows, bool showHighlights, real64 low, real64 high, real64 lowR, real64 lowG,
                        real64 lowB, real64 highR, real64 highG, real64 highB);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  bool fShowShadows, fShowHighlights;
  int16 fLow, fHigh;
  int16 fLowColor[3], fHighColor[3];
};

// What the output asks to see of its clipping: a black-and-white mask of the
// clipped highlights or shadows, or the warning colours.
struct wz_clip_warning_options {
  bool fHighlightMask = false;
  bool fShadowMask = false;
  bool fShadowWarning = false;
  bool fHighlightWarning = false;
  bool fUseSRGBGamma = false;  // thresholds through the sRGB curve instead of the space's own
};

void AppendStage_PinOverrange(wz_pipe& pipe, uint32 planes);
// Appends what the options ask for on an output of colour-space kind
// spaceKind, which becomes 5 (sRGB) where a grey output turns into colour or
// a colour mask is made.
void AppendStage_ClipWarning(dng_host& host, wz_pipe& pipe, const wz_clip_warning_options& options, uint32& spaceKind);

// Unsigned samples with alpha composed over white (additions saturate):
// kind 1 grey with alpha, 2 RGB with alpha in plane 3, 8 and 9 Lab with
// alpha in plane 3; other kinds are a program error.
class wz_stage_MatteWhite : public wz_pipe_stage {
 public:
  explicit wz_stage_MatteWhite(uint32 kind);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 fKind;
};

class wz_stage_InvertGray : public wz_pipe_stage {
 public:
  wz_stage_InvertGray();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

// One plane of palette indices (the high byte) into three planes through a
// map of 3 x 256 entries (red, green, blue), which the caller keeps.
class wz_stage_ColorMap : public wz_pipe_stage {
 public:
  explicit wz_stage_ColorMap(const uint16* map);
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

 private:
  const uint16* fMap;
};

// Lab a and b stored with signed coding to the engine's offset coding: the
// byte form flips the high byte's sign and clears the low byte.
class wz_stage_FixLabSigns : public wz_pipe_stage {
 public:
  wz_stage_FixLabSigns(bool byteForm, uint32 planes);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  bool fByteForm;
};

// The largest float sample a run saw (at least 0).
class wz_stage_MaxValueReal32 : public wz_pipe_stage {
 public:
  explicit wz_stage_MaxValueReal32(uint32 planes);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
  real32 MaxValue() const;

 private:
  real32 fMax[8] = {};
};

class wz_stage_ScaleReal32 : public wz_pipe_stage {
 public:
  wz_stage_ScaleReal32(real32 factor, uint32 planes);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real32 fFactor;
};
