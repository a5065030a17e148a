/*
 * Replaces chroma that points into the purple or green fringe hues by a mean of the chroma around
 * it. AppendStage_Defringe reads the settings, decides whether the stage is needed at all and puts
 * it between a conversion to Lab and one back. For a tile, Process_16 turns hue and strength into
 * two keep-masks in float scratch, blurs them, uses them as weights for two box means and blends
 * the chroma in place; LocalDefringe may then smooth that result once more. Prepare reserves the
 * scratch Process_16 takes, and the margin from SrcArea has to cover the reach of these steps
 * added together.
 */
#include "raw/stages/wz_stage_defringe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/stages/wz_blur.h"

namespace {

constexpr const char* kScratch = "wz_stage_defringe_two_colors";
// Planes of the float scratch.
enum : uint32 {
  kKeepPurple = 0,  // k hp, then the purple keep-mask P
  kKeepGreen,       // k hg, then G
  kHuePurple,
  kHueGreen,
  kBlurTemp,
  kWeighted,  // a w, b w, w
  // The weighted chroma, both means and the box temporary take three planes each: they start at 5,
  // 8, 11 and 14, the local planes follow at 17 and 18, and kPlanes comes to 20. The scratch is
  // sized by kPlanes, so a new plane has to be counted there.
  kGreenMean = kWeighted + 3,
  kPurpleMean = kGreenMean + 3,
  kBoxTemp = kPurpleMean + 3,
  kLocal = kBoxTemp + 3,  // the local defringing
  kLocalMean,             // a and b summed along the rows
  kPlanes = kLocalMean + 2
};

real64 Pin(real64 x) { return std::clamp(x, 0.0, 1.0); }
real64 Radians(real64 d) { return d * std::numbers::pi / 180.0; }

dng_int_rect Grown(const dng_int_rect& r, uint32 n) {
  const int32 k = int32(n);
  return dng_int_rect(r.t - k, r.l - k, r.b + k, r.r + k);
}

// Maps -32768 to 0 and 32767 to 1; the neutral chroma sample 0 lands at about 0.5.
real32 ToReal(int16 s) { return real32(int32(s) + 32768) * (1.0f / 65535.0f); }
// Rounds and clamps before narrowing, so results outside 0 to 1 stop at the ends instead of
// wrapping. 0.5 gives 32768 and so sample 0.
int16 ToSample(real64 x) { return int16(std::clamp<int32>(int32(x * 65535.0 + 0.5), 0, 65535) - 32768); }

constexpr int32 kLegacyDefringeLight = 2, kLegacyDefringeAll = 4;

int32 Setting(const wz_params& p, const char* name, bool* previewed = nullptr) {
  const int32 index = wz_adjust_param_index_of(name);
  // The flag is added to, not overwritten, because the low and high hue settings share one preview
  // flag.
  if (previewed) *previewed = *previewed || p.fParamPreview[index] != 0;
  const int32 v = p.fAdjust.Get(index);
  return v == kWZUnsetValue ? wz_adjust_param_default(index, wz_defaults_raw) : v;
}

}  // namespace

wz_defringe_hue::wz_defringe_hue(real64 centre, real64 sliderLo, real64 sliderHi) {
  // Slider 50 is the centre and a step is 2 degrees. Purple at 30 and 70 around 320 spans 280 to
  // 360 degrees, so c is 320, half is 40, and the weight falls to 0 by 370.
  real64 lo = centre + 2.0 * (sliderLo - 50.0), hi = centre + 2.0 * (sliderHi - 50.0);
  if (lo > hi) std::swap(lo, hi);
  const real64 c = 0.5 * (lo + hi);
  // Two equal sliders still leave a half width of 0.5 degrees. Without that minimum cos1 and cos2
  // would be equal and fSlope would divide by zero.
  const real64 half = std::max(hi - lo, 1.0) / 2.0;
  const real64 edge = c + half, outer = edge + std::min(10.0, half);
  fDirA = std::cos(Radians(c));
  fDirB = std::sin(Radians(c));
  const real64 cos1 = std::cos(Radians(edge - c)), cos2 = std::cos(Radians(outer - c));
  // The line through cos1 at weight 1 and cos2 at weight 0. For the purple range above these are
  // cos 40 = 0.766 and cos 50 = 0.643, a slope of about 8.1 and an offset of about -5.2.
  fSlope = 1.0 / (cos1 - cos2);
  fOffset = -cos2 * fSlope;
}

real64 wz_defringe_hue::Weight(real64 dirA, real64 dirB) const {
  // The dot product is the cosine of the angle to the range's middle only for a unit direction; a
  // shorter vector gets a lower weight.
  return Pin(fSlope * (dirA * fDirA + dirB * fDirB) + fOffset);
}

real64 wz_defringe_hue::WeightAtAngle(real64 degrees) const {
  return Weight(std::cos(Radians(degrees)), std::sin(Radians(degrees)));
}

wz_defringe_settings ReadDefringeSettings(const wz_params& p) {
  wz_defringe_settings s;
  s.fPurpleAmount = Setting(p, "DefringePurpleAmount", &s.fPreview[0]);
  s.fPurpleLo = Setting(p, "DefringePurpleHueLo", &s.fPreview[1]);
  s.fPurpleHi = Setting(p, "DefringePurpleHueHi", &s.fPreview[1]);
  s.fGreenAmount = Setting(p, "DefringeGreenAmount", &s.fPreview[2]);
  s.fGreenLo = Setting(p, "DefringeGreenHueLo", &s.fPreview[3]);
  s.fGreenHi = Setting(p, "DefringeGreenHueHi", &s.fPreview[3]);
  // The older single setting (1 highlight edges, 2 all edges) removes both
  // fringe colours over their default hue ranges where the two amounts are
  // left at 0: a light radius for 1, a wider one for 2.
  const int32 legacy = Setting(p, "Defringe");
  if (s.fPurpleAmount == 0 && s.fGreenAmount == 0 && (legacy == 1 || legacy == 2))
    s.fPurpleAmount = s.fGreenAmount = legacy == 1 ? kLegacyDefringeLight : kLegacyDefringeAll;
  return s;
}

wz_stage_defringe_two_colors::wz_stage_defringe_two_colors(const wz_defringe_settings& s, real64 levelScale,
                                                           std::optional<wz_local_correction_masks> masks)
    : fSettings(s),
      fPurple(320.0, s.fPurpleLo, s.fPurpleHi),
      fGreen(160.0, s.fGreenLo, s.fGreenHi),
      fBlurTaps(17),
      fDilate(levelScale >= 0.66 ? 1 : 0),
      fPurpleRadius(uint32(std::max(0.0, std::ceil(levelScale * s.fPurpleAmount)))),
      fGreenRadius(uint32(std::max(0.0, std::ceil(levelScale * s.fGreenAmount)))),
      fLocalRadius(uint32(std::max(0.0, std::ceil(levelScale * 10.0)))),
      fMasks(std::move(masks)) {
  // Margin() looks at whether fMasks is set, so masks without this kind are dropped here to keep
  // the source area from growing for nothing.
  if (fMasks && !fMasks->Sets(kLocalKind)) fMasks.reset();
  // Written as a negated comparison so that NaN is refused too.
  if (!(levelScale > 0.0) || !std::isfinite(levelScale)) dng_throw_program_error("defringe level scale out of range");
  fBlurRadius = MakeGaussianKernel32(fBlurTaps.data(), 16, levelScale);
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

dng_int_rect wz_stage_defringe_two_colors::SrcArea(const dng_int_rect& dstArea) { return Grown(dstArea, Margin()); }

void wz_stage_defringe_two_colors::AddDirtyAreas(std::vector<dng_int_rect>& areas,
                                                 const wz_stage_change_record* change) {
  // A changed source pixel can alter results up to Margin() away.
  for (dng_int_rect& a : areas) a = Grown(a, Margin());
  if (fMasks) wz_add_changed_local_areas(areas, change);
}

void wz_stage_defringe_two_colors::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                           const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  const dng_int_rect s = SrcArea(dng_int_rect(0, 0, tileSize.v, tileSize.h));
  // The scratch size is 32-bit; a tile too large for it is refused here.
  if (uint64(s.Width() + 3) * s.Height() * kPlanes * 4 > 0xFFFFFFFFull) dng_throw_memory_full();
  // Size, plane count and name have to match what Process_16 asks for.
  pipe.ReserveScratch(wz_mask_scratch::Bytes(s.Size(), kPlanes), kScratch);
}

void wz_stage_defringe_two_colors::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                              const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("defringing works on signed samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  const dng_int_rect s = SrcArea(tile);
  // The loops below index the margin without further checks, so the whole source area must lie
  // inside the buffer.
  if (dng_int_rect_intersection(s, b.fArea) != s) dng_throw_program_error("defringe tile without its margin");

  wz_mask_scratch scratch(pipe, threadIndex, s, kPlanes, kScratch);
  dng_pixel_buffer& f = scratch.buffer;
  auto at = [&](uint32 plane, int32 r, int32 c) -> real32& { return *f.DirtyPixel_T<real32>(r, c, plane); };

  // The local defringing; positive values average the chroma over the
  // local radius, so the two colours' result is needed that far around.
  const bool previewing = fSettings.AnyPreview();
  bool local = false, positive = false;
  if (fMasks) {
    // Margin() leaves out the local radius during a preview, so a grown area would reach outside
    // the scratch then.
    const dng_int_rect area = previewing ? tile : Grown(tile, fLocalRadius);
    local = fMasks->MaskPlane(f, kLocal, area, kLocalKind, pipe.ThreadSniffer(threadIndex));
    for (int32 r = area.t; local && !positive && r < area.b; ++r)
      for (int32 c = area.l; c < area.r && !positive; ++c) positive = at(kLocal, r, c) > 0.0f;
    positive = positive && !previewing;
  }
  // With positive local values the margin pixels within the local radius are rewritten in the
  // buffer as well, because LocalDefringe averages finished chroma.
  const dng_int_rect done = positive ? Grown(tile, fLocalRadius) : tile;
  const auto localValue = [&](int32 r, int32 c) { return local ? at(kLocal, r, c) : 0.0f; };

  // Fringe strength and hue weights of every pixel the blurs and means reach.
  for (int32 r = s.t; r < s.b; ++r) {
    const int16* pa = b.ConstPixel_T<int16>(r, s.l, 1);
    const int16* pb = b.ConstPixel_T<int16>(r, s.l, 2);
    for (int32 c = s.l; c < s.r; ++c) {
      const real64 ca = ToReal(pa[c - s.l]) - 0.5, cb = ToReal(pb[c - s.l]) - 0.5;
      const real64 c2 = ca * ca + cb * cb;
      // The floor avoids a division by zero on neutral pixels and gives nearly neutral ones a
      // short direction, hence little hue weight.
      const real64 len = std::max(std::sqrt(c2), 1.0 / 8192.0);
      const real64 hp = fPurple.Weight(ca / len, cb / len), hg = fGreen.Weight(ca / len, cb / len);
      // Strength grows with the square of the chroma: a length of 0.01 gives 0.2, and from about
      // 0.022 on it is 1.
      const real64 k = Pin(2000.0 * c2);
      at(kKeepPurple, r, c) = real32(k * hp);
      at(kKeepGreen, r, c) = real32(k * hg);
      at(kHuePurple, r, c) = real32(hp);
      at(kHueGreen, r, c) = real32(hg);
    }
  }
  // The 3 x 3 maximum needs a neighbour on each side, so the usable area shrinks by one pixel,
  // which Margin() counts through fDilate.
  const dng_int_rect inner = fDilate ? dng_int_rect(s.t + 1, s.l + 1, s.b - 1, s.r - 1) : s;
  if (fDilate) {
    // A 3 x 3 maximum of the strengths, through the blur plane.
    for (uint32 p : {uint32(kKeepPurple), uint32(kKeepGreen)}) {
      // The maxima are gathered in another plane first; written in place, a raised value would
      // spread on to the next pixels.
      for (int32 r = inner.t; r < inner.b; ++r)
        for (int32 c = inner.l; c < inner.r; ++c) {
          real32 m = 0.0f;
          for (int32 dy = -1; dy <= 1; ++dy)
            for (int32 dx = -1; dx <= 1; ++dx) m = std::max(m, at(p, r + dy, c + dx));
          at(kBlurTemp, r, c) = m;
        }
      for (int32 r = inner.t; r < inner.b; ++r)
        for (int32 c = inner.l; c < inner.r; ++c) at(p, r, c) = at(kBlurTemp, r, c);
    }
  }
  for (int32 r = inner.t; r < inner.b; ++r)
    for (int32 c = inner.l; c < inner.r; ++c) {
      // The spread strength counts only as far as the pixel's own hue fits. Beside a strength of
      // 0.8, a pixel with hue weight 1 keeps 0.2 and one with hue weight 0 keeps everything.
      at(kKeepPurple, r, c) = 1.0f - at(kKeepPurple, r, c) * at(kHuePurple, r, c);
      at(kKeepGreen, r, c) = 1.0f - at(kKeepGreen, r, c) * at(kHueGreen, r, c);
    }
  // The box means read the masks this far around the finished area. Adding the blur radius and the
  // dilation leads back to the source area.
  const dng_int_rect reach = Grown(done, std::max(fPurpleRadius, fGreenRadius));
  BlurPlane32(f, kKeepPurple, f, kBlurTemp, f, kKeepPurple, reach, fBlurRadius, fBlurTaps.data());
  BlurPlane32(f, kKeepGreen, f, kBlurTemp, f, kKeepGreen, reach, fBlurRadius, fBlurTaps.data());

  // Chroma weighted by how free of fringe each pixel is.
  for (int32 r = reach.t; r < reach.b; ++r) {
    const int16* pa = b.ConstPixel_T<int16>(r, reach.l, 1);
    const int16* pb = b.ConstPixel_T<int16>(r, reach.l, 2);
    for (int32 c = reach.l; c < reach.r; ++c) {
      // A pixel must be free of both colours to count fully. The small floor keeps the sum of
      // weights above zero, so a window filled with fringe falls back to its plain mean.
      const real32 w = std::max(std::min(at(kKeepPurple, r, c), at(kKeepGreen, r, c)), 1.0f / 16384.0f);
      at(kWeighted, r, c) = ToReal(pa[c - reach.l]) * w;
      at(kWeighted + 1, r, c) = ToReal(pb[c - reach.l]) * w;
      at(kWeighted + 2, r, c) = w;
    }
  }
  BoxBlur3Planes32(f, kWeighted, f, kBoxTemp, f, kGreenMean, done, fGreenRadius);
  BoxBlur3Planes32(f, kWeighted, f, kBoxTemp, f, kPurpleMean, done, fPurpleRadius);

  const bool* preview = fSettings.fPreview;
  for (int32 r = done.t; r < done.b; ++r) {
    int16* pl = b.DirtyPixel_T<int16>(r, done.l, 0);
    int16* pa = b.DirtyPixel_T<int16>(r, done.l, 1);
    int16* pb = b.DirtyPixel_T<int16>(r, done.l, 2);
    for (int32 c = done.l; c < done.r; ++c) {
      const uint32 i = uint32(c - done.l);
      const real64 l = ToReal(pl[i]);
      const real64 ca = ToReal(pa[i]) - 0.5, cb = ToReal(pb[i]) - 0.5;
      const real64 keepP = at(kKeepPurple, r, c), keepG = at(kKeepGreen, r, c);
      // Dividing by the averaged weight turns the weighted sum into a mean; 0.5 is taken off
      // afterwards to centre it.
      const real64 ap = at(kPurpleMean, r, c) / at(kPurpleMean + 2, r, c) - 0.5;
      const real64 bp = at(kPurpleMean + 1, r, c) / at(kPurpleMean + 2, r, c) - 0.5;
      const real64 ag = at(kGreenMean, r, c) / at(kGreenMean + 2, r, c) - 0.5;
      const real64 bg = at(kGreenMean + 1, r, c) / at(kGreenMean + 2, r, c) - 0.5;
      // Purple is blended first and green works on its result. With chroma 0.10, mean 0.02 and
      // keepP 0.25, a1 is 0.04.
      const real64 a1 = ap + keepP * (ca - ap), b1 = bp + keepP * (cb - bp);
      real64 a2 = ag + keepG * (a1 - ag), b2 = bg + keepG * (b1 - bg);
      const real64 before = ca * ca + cb * cb, after = a2 * a2 + b2 * b2;
      // The factor is a ratio of squared lengths, so it pulls back further than the old length:
      // 0.1 grown to 0.2 is scaled by 0.25 and ends at 0.05.
      if (after > before) {
        a2 *= before / after;
        b2 *= before / after;
      }
      // A local value of -1 restores the source chroma completely, and -0.5 goes half way back.
      if (const real64 v = std::clamp<real64>(localValue(r, c), -1.0, 0.0); v < 0.0) {
        a2 += -v * (ca - a2);
        b2 += -v * (cb - b2);
      }
      real64 outL = l;
      // The amount preview fades kept pixels to white and leaves the fringes visible with their
      // corrected chroma. Purple wins if both colours are previewed.
      if (preview[0] || preview[2]) {
        const real64 keep = preview[0] ? keepP : keepG;
        outL = l + keep * (1.0 - l);
        a2 *= 1.0 - keep;
        b2 *= 1.0 - keep;
      } else if (preview[1] || preview[3]) {
        // The hue preview does the reverse: kept pixels show their source colour and the selected
        // range goes black.
        const real64 keep = preview[1] ? keepP : keepG;
        outL = keep * l;
        a2 = keep * ca;
        b2 = keep * cb;
      }
      pl[i] = ToSample(outL);
      pa[i] = ToSample(a2 + 0.5);
      pb[i] = ToSample(b2 + 0.5);
    }
  }
  if (positive) LocalDefringe(b, f, tile);
}

void wz_stage_defringe_two_colors::LocalDefringe(dng_pixel_buffer& b, dng_pixel_buffer& f,
                                                 const dng_int_rect& tile) const {
  auto at = [&](uint32 plane, int32 r, int32 c) -> real32& { return *f.DirtyPixel_T<real32>(r, c, plane); };
  const int32 k = int32(fLocalRadius);
  const real64 weight = 1.0 / real64(2 * k + 1);
  // Row sums over the tile's columns, for every row the column sums reach.
  for (int32 r = tile.t - k; r < tile.b + k; ++r)
    for (uint32 p = 0; p < 2; ++p) {
      const auto chroma = [&](int32 c) { return ToReal(*b.ConstPixel_T<int16>(r, c, 1 + p)); };
      real64 sum = 0.0;
      for (int32 c = tile.l - k; c <= tile.l + k; ++c) sum += chroma(c);
      for (int32 c = tile.l; c < tile.r; ++c) {
        at(kLocalMean + p, r, c) = real32(sum * weight);
        // The step is skipped after the last column, where it would read one sample beyond the
        // margin.
        if (c + 1 < tile.r) sum += chroma(c + k + 1) - chroma(c - k);
      }
    }
  for (int32 c = tile.l; c < tile.r; ++c) {
    real64 sum[2] = {};
    for (int32 r = tile.t - k; r <= tile.t + k; ++r)
      for (uint32 p = 0; p < 2; ++p) sum[p] += at(kLocalMean + p, r, c);
    for (int32 r = tile.t; r < tile.b; ++r) {
      const real64 mean[2] = {sum[0] * weight - 0.5, sum[1] * weight - 0.5};
      // The sums move on before the test below, so that a pixel skipped by it does not leave the
      // window a row behind.
      for (uint32 p = 0; p < 2; ++p)
        if (r + 1 < tile.b) sum[p] += at(kLocalMean + p, r + k + 1, c) - at(kLocalMean + p, r - k, c);
      const real64 v = Pin(at(kLocal, r, c));
      if (v <= 0.0) continue;
      int16* pa = b.DirtyPixel_T<int16>(r, c, 1);
      int16* pb = b.DirtyPixel_T<int16>(r, c, 2);
      const real64 ca = ToReal(*pa) - 0.5, cb = ToReal(*pb) - 0.5;
      real64 a = ca + v * (mean[0] - ca), bb = cb + v * (mean[1] - cb);
      const real64 before = ca * ca + cb * cb, after = a * a + bb * bb;
      if (after > before) {
        a *= before / after;
        bb *= before / after;
      }
      *pa = ToSample(a + 0.5);
      *pb = ToSample(bb + 0.5);
    }
  }
}

bool AppendStage_Defringe(dng_host& host, wz_pipe& pipe, const wz_negative& negative, const wz_params& params,
                          real64 levelScale, bool& stop, const wz_local_correction_masks* masks) {
  stop = false;
  if (negative.IsRendered() || negative.ColorChannels() == 1) return false;
  const wz_defringe_settings s = ReadDefringeSettings(params);
  stop = s.AnyPreview();
  std::optional<wz_local_correction_masks> local;
  // Masks under older process versions are ignored, so they neither start the stage nor widen its
  // margin.
  if (masks && params.fAdjust.fProcessVersion.IsLaterThan_5_7() &&
      masks->Sets(wz_stage_defringe_two_colors::kLocalKind))
    local = *masks;
  // With nothing to do the pipe is also spared the trip to Lab and back.
  if (!stop && !local && s.fPurpleAmount == 0.0 && s.fGreenAmount == 0.0) return false;
  AppendStage_ToLab(host, pipe);
  pipe.AppendStage(new wz_stage_defringe_two_colors(s, levelScale, std::move(local)), true);
  AppendStage_FromLab(host, pipe);
  return true;
}
