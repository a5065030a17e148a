// Four 15-bit histograms (red, green, blue, luminance) of a rendered image,
// gathered in the pipe, and the percentile measures the older processes'
// automatic tone reads from them.
#pragma once

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_negative;

// A 16-bit sample v counts in bin v >> 1; the last bin exists and stays 0.
inline constexpr uint32 kWZHistogramBins = 32769;

// Counts unsigned 16-bit RGB tiles into four histograms the caller owns
// (zeroed here); pixels pass unchanged. Tiles count under the stage's lock.
class wz_stage_ColorHistograms : public wz_pipe_stage {
 public:
  wz_stage_ColorHistograms(uint32* red, uint32* green, uint32* blue, uint32* luminance);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32* fRed;
  uint32* fGreen;
  uint32* fBlue;
  uint32* fLuminance;
  dng_mutex fMutex{"wz_stage_ColorHistograms"};
};

// Renders the image (a level of the negative: 1, 3 or 4 planes) as the
// older processes' measuring pipe does: undone negative curve, camera to
// RGB at exposure -1, the ramp of the channel blacks, linear 1998 RGB; then
// counts. Returns the exposure the colour set-up split off; headroom
// receives its headroom in stops.
real64 RunHistogramPipe(const dng_image& image, dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                        uint32* luminance, uint32* red, uint32* green, uint32* blue, real64& headroom);

// The lowest bin at which the count from bin 0 reaches round(x n).
uint32 HistogramPercentile(real64 x, uint32 n, const uint32* h);
// The highest bin at which the count from the top reaches round((1 - a) n),
// divided by b and rounded, at most the last bin.
uint32 HistogramTopBin(real64 a, real64 b, uint32 n, const uint32* h);
// The white the image reaches (the largest of five top bins) and its shadow
// (the smallest of four low percentiles and white >> 4).
uint32 AutoWhiteBin(const uint32* l, uint32 n, const uint32* r, const uint32* g, const uint32* b);
uint32 AutoShadowBin(const uint32* l, uint32 n, const uint32* r, const uint32* g, const uint32* b, uint32 white);
