/*
 * Counts a rendered image into four histograms and reads white and shadow points from them.
 * RunHistogramPipe builds a pipe that ends in wz_stage_ColorHistograms, whose Process_16 adds its
 * tiles to bins the caller owns. The finished bins then go to AutoWhiteBin, and the white it finds
 * limits what AutoShadowBin may return.
 */
#include "raw/stages/wz_stage_color_histograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/stages/wz_analysis_image.h"
#include "raw/stages/wz_tone_params.h"

wz_stage_ColorHistograms::wz_stage_ColorHistograms(uint32* red, uint32* green, uint32* blue, uint32* luminance)
    : fRed(red), fGreen(green), fBlue(blue), fLuminance(luminance) {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 3;
  // Each array must have room for kWZHistogramBins entries, or this clearing runs past its end.
  for (uint32* h : {fRed, fGreen, fBlue, fLuminance}) std::memset(h, 0, kWZHistogramBins * sizeof(uint32));
}

void wz_stage_ColorHistograms::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  // The check comes before the lock, so its throw cannot leave the mutex held.
  if (b.fPlanes < 3) dng_throw_program_error("wz_stage_ColorHistograms needs three planes");
  fMutex.Lock();
  for (int32 row = area.t; row < area.b; ++row) {
    const uint16* r = b.ConstPixel_T<uint16>(row, area.l, 0);
    const uint16* g = b.ConstPixel_T<uint16>(row, area.l, 1);
    const uint16* bl = b.ConstPixel_T<uint16>(row, area.l, 2);
    for (uint32 c = 0, i = 0; c < area.Width(); ++c, i += b.fColStep) {
      const uint32 rv = r[i] >> 1, gv = g[i] >> 1, bv = bl[i] >> 1;
      ++fRed[rv];
      ++fGreen[gv];
      ++fBlue[bv];
      // The weights 64, 641 and 319 add up to 1024, so the shift by 10 keeps the result in the
      // channels' range. Pure red at 65535 has rv 32767 and counts in luminance bin 10208.
      ++fLuminance[(bv * 64 + gv * 641 + rv * 319 + 512) >> 10];
    }
  }
  fMutex.Unlock();
}

real64 RunHistogramPipe(const dng_image& image, dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                        uint32* luminance, uint32* red, uint32* green, uint32* blue, real64& headroom) {
  wz_tone_params tone;
  tone.Init(-1.0, 0.0, settings.fProcessVersion.Code());
  wz_render_color_data data(tone);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  AppendAnalysisCameraStages(host, pipe, negative, settings, image.Planes(), data);
  AppendStage_ConvertColorSpace(host, pipe, dng_space_ProPhoto_Linear::Get(), dng_space_KelboRGB_Linear::Get(), false,
                                false);
  // The stage takes luminance last while this function takes it first; all four are uint32
  // pointers, so a mix-up would compile.
  pipe.AppendStage(new wz_stage_ColorHistograms(red, green, blue, luminance), true);
  pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_16);
  headroom = data.fTone.fHeadroomStops;
  // The tone began at exposure -1, so an fExposure still at -1 returns 0 and one at -1.5 returns
  // 0.5.
  return -data.fTone.fExposure - 1.0;
}

// A share that rounds to no pixel still asks for one: every bin holds at
// least none, so the search would otherwise stop at its first bin.
namespace {
uint64 PixelTarget(real64 share, uint32 n) { return std::max<uint64>(uint64(std::llround(share * n)), 1); }
}  // namespace

uint32 HistogramPercentile(real64 x, uint32 n, const uint32* h) {
  const uint64 target = PixelTarget(x, n);
  uint64 sum = 0;
  for (uint32 i = 0; i < kWZHistogramBins; ++i)
    if ((sum += h[i]) >= target) return i;
  // Reached when the bins hold fewer pixels than the target, as with an empty histogram.
  return kWZHistogramBins - 1;
}

uint32 HistogramTopBin(real64 a, real64 b, uint32 n, const uint32* h) {
  const uint64 target = PixelTarget(1.0 - a, n);
  uint64 sum = 0;
  uint32 i = kWZHistogramBins - 1;
  // Bin 0 is not tested: it is the answer once the higher bins fall short, so an empty histogram
  // gives 0.
  for (; i > 0; --i)
    if ((sum += h[i]) >= target) break;
  // With b at 0.75, bin 15000 becomes 20000, while bin 30000 would become 40000 and is held at
  // 32768.
  return uint32(std::min(std::lround(i / b), long(kWZHistogramBins - 1)));
}

uint32 AutoWhiteBin(const uint32* l, uint32 n, const uint32* r, const uint32* g, const uint32* b) {
  return std::max({HistogramTopBin(0.999, 0.9, n, l), HistogramTopBin(0.99, 0.75, n, l),
                   HistogramTopBin(0.98, 0.45, n, r), HistogramTopBin(0.98, 0.65, n, g),
                   HistogramTopBin(0.98, 0.75, n, b)});
}

uint32 AutoShadowBin(const uint32* l, uint32 n, const uint32* r, const uint32* g, const uint32* b, uint32 white) {
  return std::min({HistogramPercentile(0.001, n, l), HistogramPercentile(0.01, n, r), HistogramPercentile(0.01, n, g),
                   HistogramPercentile(0.01, n, b), white >> 4});
}
