/*
 * Builds Lab-like versions of a negative's pyramid levels as cached images and samples them for
 * colour ranges. MakeColorMaskLevelImage sets up the pipe and cache key of one level;
 * wz_negative_color_range gathers the levels and joins them to a geometry that maps a dab from
 * level 0 to the others. RangeFor then turns a dab into bounds, samples the colours there and
 * returns their centres and spreads.
 */
#include "raw/local/wz_color_mask_level_image.h"

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/pipe/wz_cache_stage.h"
#include "raw/pipe/wz_color_mask_data.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"

namespace {

// Feeds the bytes lowest first, so the digest does not depend on the machine's byte order.
void PrintWord(dng_md5_printer& printer, uint32 v) {
  const uint8 b[4] = {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)};
  printer.Process(b, 4);
}

// Keeps this kind of key apart from every other kind in the shared cache.
constexpr uint32 kColorMaskLevelKind = 0x494c4d43;  // "CMLI"

// A dab's key is its whole-pixel bounds on level 0; the other levels see
// the same ellipse scaled by their size.
class dab_bounds_geometry final : public wz_color_mask_geometry {
 public:
  // Needs at least one level, since Ellipse measures every scale against the first entry.
  explicit dab_bounds_geometry(std::vector<dng_int_rect> levels) : fLevels(std::move(levels)) {}
  dng_point_real64 Point(const dng_int_rect& rect) const override {
    return dng_point_real64(0.5 * (rect.t + rect.b), 0.5 * (rect.l + rect.r));
  }
  // If level 0 spans 0 to 4000 and this level 0 to 1000, the scale is 0.25, and a rect from 400 to
  // 440 gets centre 105 and radius 5. An unknown level falls back to level 0, and an empty level 0
  // side to a scale of 1.
  wz_color_mask_ellipse Ellipse(const dng_int_rect& rect, real64, uint32 level) const override {
    const dng_int_rect& b0 = fLevels[0];
    const dng_int_rect& b = fLevels[level < fLevels.size() ? level : 0];
    const real64 sv = b0.Height() ? real64(b.Height()) / b0.Height() : 1.0;
    const real64 sh = b0.Width() ? real64(b.Width()) / b0.Width() : 1.0;
    wz_color_mask_ellipse e;
    e.fCenterV = b.t + (0.5 * (rect.t + rect.b) - b0.t) * sv;
    e.fCenterH = b.l + (0.5 * (rect.l + rect.r) - b0.l) * sh;
    e.fRadiusV = 0.5 * rect.Height() * sv;
    e.fRadiusH = 0.5 * rect.Width() * sh;
    return e;
  }

 private:
  std::vector<dng_int_rect> fLevels;
};

}  // namespace

std::unique_ptr<wz_cache_image> MakeColorMaskLevelImage(dng_host& host, wz_negative& negative,
                                                        const wz_params& settings, uint32 level,
                                                        dng_digest16& fingerprint, dng_int_rect& bounds) {
  const dng_image* image = negative.PyramidImage(level);
  if (!image) dng_throw_program_error("colour mask level the negative does not have");
  const uint32 planes = image->Planes();
  // The level as renders read it: spots copied in, geometry corrected.
  dng_digest16 source;
  std::unique_ptr<wz_pipe> pipe = BuildPerspectiveSource(host, negative, settings, level, &source, bounds);
  // Without a correction the source key is all zero, yet spots change the
  // colours their dabs sample: they key the tiles then.
  if (source.IsNull() && !settings.fAdjust.fRetouch.IsEmpty()) source = settings.fAdjust.fRetouch.Digest();
  uint32 outPlanes = 1;
  // A single plane has no colour to convert, so it only gets the gamma table and stays one plane.
  if (planes == 1) {
    AppendStage_1dTable(host, *pipe, wz_encode_lab_gamma(), 1);
  } else {
    // The negative's own white, whatever the settings' white balance: the
    // tiles are shared across settings.
    const std::unique_ptr<dng_color_spec> spec = negative.dng_negative::MakeColorSpec(dng_camera_profile_id());
    if (spec->Channels() > 1) spec->SetWhitePointXY(negative.WhiteXY(host));
    dng_matrix calibration(3, 3);
    for (uint32 i = 0; i < 3; ++i) calibration[i][i] = 1.0;
    wz_color_mask_pipe(*pipe, host, negative, spec.get(), calibration, planes, 0.0);
    outPlanes = 3;
  }
  // Must come before RawDataUniqueID is read for the key below.
  negative.ComputeRawDataUniqueID(host);
  dng_md5_printer printer;
  PrintWord(printer, kColorMaskLevelKind);
  // The settings enter the key only through source and these bounds, so settings that agree in
  // both share tiles. The level is not hashed; it is passed to the cache image separately.
  for (int32 edge : {bounds.t, bounds.l, bounds.b, bounds.r}) PrintWord(printer, uint32(edge));
  printer.Process(negative.RawDataUniqueID().data, 16);
  printer.Process(source.data, 16);
  fingerprint = printer.Result();
  return wz_make_cache_image(host, std::move(pipe), bounds, ttShort, outPlanes, fingerprint, int32(level), 34, 0);
}

wz_negative_color_range::wz_negative_color_range(dng_host& host, wz_negative& negative, const wz_params& settings) {
  std::vector<dng_int_rect> bounds;
  // Stops at the first missing level, which keeps each position in fLevels and bounds equal to its
  // pyramid level, as LevelImage and the dab geometry require.
  for (uint32 level = 0; level < kWZPyramidLevels && negative.HasPyramidLevel(level); ++level) {
    dng_digest16 key;
    dng_int_rect b;
    fLevels.push_back(MakeColorMaskLevelImage(host, negative, settings, level, key, b));
    bounds.push_back(b);
  }
  // Also protects the geometry, which reads the first bounds without a check.
  if (fLevels.empty()) dng_throw_program_error("colour range of a negative without an image");
  fContext = std::make_unique<wz_local_render_context>(negative, &settings, nullptr, 0);
  fData = std::make_unique<wz_color_mask_data>(fLevels, std::make_unique<dab_bounds_geometry>(std::move(bounds)));
}

wz_negative_color_range::~wz_negative_color_range() = default;

// The ellipse is reduced to whole-pixel bounds first, because those are the key under which the
// dab is sampled. Mean and spread of each channel become the centre and scale of the range.
wz_range_mask_params wz_negative_color_range::RangeFor(const dng_point_real64& center, real64 radius) const {
  const wz_color_mask_sample s = fData->GetSample(fContext->DabEllipse(center, radius).IntBounds(), radius);
  wz_range_mask_params r;
  r.centre0 = s.fMean[0];
  r.scale0 = s.fSpread[0];
  r.centre1 = s.fMean[1];
  r.scale1 = s.fSpread[1];
  r.centre2 = s.fMean[2];
  r.scale2 = s.fSpread[2];
  return r;
}

const dng_image* wz_negative_color_range::LevelImage(uint32 level) const {
  return level < fLevels.size() ? fLevels[level].get() : nullptr;
}

uint32 wz_negative_color_range::ComputedCount() const { return fData->ComputedCount(); }

std::shared_ptr<const wz_color_range_source> MakeColorRangeSource(dng_host& host, wz_negative& negative,
                                                                  const wz_params& settings) {
  // Returns null when there is no result cache or no stage-3 image, so callers must be ready to go
  // without a source.
  if (!wz_stage_result_cache_get() || !negative.Stage3Image()) return nullptr;
  return std::make_shared<const wz_negative_color_range>(host, negative, settings);
}
