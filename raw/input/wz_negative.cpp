#include "raw/input/wz_negative.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/formats/wz_fuji_sr_merge.h"
#include "raw/formats/wz_stats_level.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_color_mask_level_image.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_prerender_cache.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/local/wz_render_channel_cache.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/pipe/wz_grain.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_auto_gray_mix.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_auto_tone.h"
#include "raw/stages/wz_auto_white.h"
#include "raw/stages/wz_block_reduce.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_mosaic_info.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_notch_filter.h"
#include "raw/stages/wz_settings_subset.h"
#include "raw/stages/wz_stage_fill_light.h"
#include "raw/stages/wz_stage_local_contrast.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "raw/stages/wz_tone_map_mask.h"
#include "raw/stages/wz_white_balance.h"

namespace {

// Runs a measurement of the image. One that fails for good is logged as left
// out and answers false; a cancel or a shortage of memory passes on, so that
// a later request measures again.
template <typename Measure>
bool MeasureOrLeaveOut(dng_host& host, const char* what, Measure measure) {
  try {
    measure();
    return true;
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
    std::fprintf(stderr, "%s left out: %s\n", what, dng_error_name(e.ErrorCode()));
    return false;
  }
}

// The next level's bounds as BuildReducedImages halves a level: the size
// rounded up (the last row and column of an odd side repeated into their
// block); a level one pixel wide or high is the last.
dng_int_rect HalvedBounds(const dng_int_rect& bounds) {
  if (bounds.Width() <= 1 || bounds.Height() <= 1) return dng_int_rect();
  const int32 t = bounds.t / 2, l = bounds.l / 2;
  return dng_int_rect(t, l, t + int32((bounds.Height() + 1) / 2), l + int32((bounds.Width() + 1) / 2));
}

// The pipe narrows 16-bit samples to bytes by truncation, which would round
// byte means down; a byte level is reduced in 16 bits and rounded here
// (round(v / 257) of the 16-bit mean is the byte mean rounded half up).
std::unique_ptr<dng_image> NarrowToBytes(dng_host& host, const dng_image& wide) {
  const dng_int_rect area = wide.Bounds();
  std::unique_ptr<dng_image> narrow = host.MakeImage(area, wide.Planes(), ttByte);
  dng_pixel_buffer in, out;
  const auto inBlock = MakeBufferForImage(in, host, wide, area);
  const auto outBlock = MakeBufferForImage(out, host, *narrow, area);
  wide.Get(in);
  const uint16* w = static_cast<const uint16*>(in.fData);
  uint8* b = static_cast<uint8*>(out.fData);
  const size_t count = size_t(area.Width()) * area.Height() * wide.Planes();
  for (size_t i = 0; i < count; ++i) b[i] = uint8((uint32(w[i]) * 255u + 32767u) / 65535u);
  narrow->Put(out);
  return narrow;
}

}  // namespace

std::unique_ptr<dng_image> wz_halve_image(dng_host& host, const dng_image& source) {
  if (HalvedBounds(source.Bounds()).IsEmpty()) return nullptr;
  const bool bytes = source.PixelType() == ttByte;
  std::vector<std::unique_ptr<dng_image>> images;
  BuildReducedImages(host, source, source.Bounds(), dng_int_point(0, 0), bytes ? ttShort : source.PixelType(), 1, 2,
                     images, nullptr, nullptr, 0);
  if (images.size() < 2 || !images[1]) return nullptr;
  return bytes ? NarrowToBytes(host, *images[1]) : std::move(images[1]);
}

std::unique_ptr<wz_negative> wz_negative::Make(dng_host& host) {
  std::unique_ptr<wz_negative> negative(new (std::nothrow) wz_negative(host));
  if (!negative) dng_throw_memory_full();
  negative->Initialize();
  return negative;
}

wz_negative::wz_negative(dng_host& host) : dng_negative(host), fHost(host) {}

wz_negative::~wz_negative() = default;

std::unique_ptr<dng_mosaic_info> wz_negative::MakeMosaicInfo() {
  std::unique_ptr<dng_mosaic_info> info(new (std::nothrow) wz_mosaic_info());
  if (!info) dng_throw_memory_full();
  return info;
}

void wz_negative::AdoptDNGSourceInfo(std::unique_ptr<wz_dng_source_info>& info) {
  if (info.get() != fDNGSourceInfo.get()) fDNGSourceInfo = std::move(info);
  info.reset();
}

void wz_negative::DropStaleLevels() const {
  if (fLevelsGeneration == Stage3Generation()) return;
  for (auto& made : fLevels) made.reset();
  fLevelsGeneration = Stage3Generation();
}

const dng_image* wz_negative::PyramidImage(uint32 level) {
  if (level >= kWZPyramidLevels) return nullptr;
  std::lock_guard<std::mutex> guard(fPyramidLock);
  DropStaleLevels();
  const dng_image* image = Stage3Image();
  for (uint32 i = 1; i <= level && image; ++i) {
    if (!fLevels[i]) fLevels[i] = wz_halve_image(fHost, *image);
    image = fLevels[i].get();
  }
  return image;
}

bool wz_negative::HasPyramidLevel(uint32 level) const {
  if (level >= kWZPyramidLevels) return false;
  std::lock_guard<std::mutex> guard(fPyramidLock);
  if (level == 0) return Stage3Image() != nullptr;
  DropStaleLevels();
  return fLevels[level] != nullptr;
}

dng_int_rect wz_negative::GetPyramidLevelBounds(uint32 level) const {
  const dng_image* stage3 = Stage3Image();
  if (level >= kWZPyramidLevels || !stage3) return dng_int_rect();
  dng_int_rect bounds = stage3->Bounds();
  for (uint32 i = 0; i < level && bounds.NotEmpty(); ++i) bounds = HalvedBounds(bounds);
  return bounds.IsEmpty() ? dng_int_rect() : bounds;
}

dng_int_rect wz_negative::CropAreaForLevel(uint32 level) const {
  if (level != 0) return GetPyramidLevelBounds(level);
  // The default crop comes from the file; a crop reaching past the image
  // would send readers outside it.
  const dng_int_rect crop = DefaultCropArea();
  const dng_image* stage3 = Stage3Image();
  return stage3 ? dng_int_rect_intersection(crop, stage3->Bounds()) : crop;
}

real64 wz_negative::LevelScaleFactor(uint32 level) const {
  const uint32 finalWidth = FinalWidth();
  const uint32 finalHeight = FinalHeight();
  if (finalWidth == 0 || finalHeight == 0) dng_throw_bad_format("final size of 0");
  const dng_int_rect crop = CropAreaForLevel(level);
  return std::sqrt((real64(crop.Width()) / finalWidth) * (real64(crop.Height()) / finalHeight));
}

const dng_exif& wz_negative::Exif() const {
  const dng_exif* exif = Metadata().GetExif();
  if (!exif) dng_throw_program_error("EXIF object is NULL.");
  return *exif;
}

bool wz_negative::HasExifSubjectDistance() const {
  return Known(Exif().fSubjectDistance) || Known(Exif().fApproxFocusDistance);
}

dng_unsigned_rational wz_negative::ExifSubjectDistance() const {
  const dng_exif& exif = Exif();
  return Known(exif.fSubjectDistance) ? exif.fSubjectDistance : exif.fApproxFocusDistance;
}

bool wz_negative::HasFocalPlaneResolutionUnit() const {
  const uint32 unit = Exif().fFocalPlaneResolutionUnit;
  return unit >= 2 && unit <= 5;
}

uint32 wz_negative::PyramidLevelFor(uint32 size) const {
  if (fForbidsReducedLevels) return 0;
  uint32 chosen = 0;
  for (uint32 level = 1; level < kWZPyramidLevels; ++level) {
    const dng_int_rect crop = CropAreaForLevel(level);
    if (crop.IsEmpty() || std::max(crop.Width(), crop.Height()) < size) break;
    chosen = level;
  }
  return chosen;
}

uint32 wz_negative::ColorKind() const {
  const uint32 channels = ColorChannels();
  if (channels <= 1) return 1;
  return channels == 4 ? 4 : 3;
}

dng_xy_coordinate wz_negative::WhiteXY(dng_host&) {
  std::lock_guard<std::mutex> guard(fWhiteLock);
  if (fWhiteKnown) return fWhiteXY;
  fWhiteXY = wz_preset_white_xy(wz_wb_daylight);
  if (ColorChannels() > 1 && HasCameraNeutral() && CameraNeutral().Count() == ColorChannels()) {
    const std::unique_ptr<dng_color_spec> spec = dng_negative::MakeColorSpec(dng_camera_profile_id());
    fWhiteXY = spec->NeutralToWhitePointXY(CameraNeutral());
  } else if (HasCameraWhiteXY()) {
    fWhiteXY = CameraWhiteXY();
  }
  fWhiteKnown = true;
  return fWhiteXY;
}

std::unique_ptr<dng_color_spec> wz_negative::MakeColorSpec(dng_host& host, const wz_adjust_params& params) {
  const wz_camera_profile_choice& choice = params.fCameraProfile;
  std::unique_ptr<dng_color_spec> spec =
      dng_negative::MakeColorSpec(dng_camera_profile_id(choice.fName.c_str(), choice.fFingerprint));
  if (spec->Channels() == 1) return spec;
  const wz_white_balance& wb = params.fWhiteBalance;
  dng_xy_coordinate white;
  if (wb.fMode >= wz_wb_daylight && wb.fMode <= wz_wb_flash) {
    white = wz_preset_white_xy(wb.fMode);
  } else if (wb.fMode == wz_wb_custom) {
    dng_temperature_tint custom;
    custom.SetTemperature(
        std::clamp<real64>(wb.fTemperature, wz_white_balance::kMinTemperature, wz_white_balance::kMaxTemperature));
    custom.SetTint(std::clamp<real64>(wb.fTint, wz_white_balance::kMinTint, wz_white_balance::kMaxTint));
    white = custom.ToXY();
  } else if (wb.fMode == wz_wb_auto) {
    white = AutoWhiteXY(host, dng_camera_profile_id(choice.fName.c_str(), choice.fFingerprint));
  } else {
    white = WhiteXY(host);
  }
  spec->SetWhitePointXY(white);
  return spec;
}

dng_xy_coordinate wz_negative::AutoWhiteXY(dng_host& host, const dng_camera_profile_id& profile) {
  {
    std::lock_guard<std::mutex> guard(fAutoWhiteLock);
    if (fAutoWhiteMade && fAutoWhiteGeneration == Stage3Generation() && fAutoWhiteProfileName == profile.Name().Get() &&
        fAutoWhiteProfileFingerprint == profile.Fingerprint())
      return fAutoWhiteXY;
  }
  dng_xy_coordinate white;
  if (!MeasureOrLeaveOut(host, "automatic white balance", [&] {
        if (!Stage3Image() && Stage2Image()) BuildStage3Image(host);
        white = ComputeAutoWhite(host, *this, profile, true);
      }))
    white = WhiteXY(host);
  std::lock_guard<std::mutex> guard(fAutoWhiteLock);
  fAutoWhiteMade = true;
  fAutoWhiteGeneration = Stage3Generation();
  fAutoWhiteProfileName = profile.Name().Get();
  fAutoWhiteProfileFingerprint = profile.Fingerprint();
  fAutoWhiteXY = white;
  return white;
}

// What an automatic analysis was made from, and the values it gave.
struct wz_negative::automatic_entry {
  uint64 generation = 0;
  wz_adjust_params inputs;
  wz_adjust_params result;
};

namespace {

// Renders made for an analysis on this thread: they take their settings as
// given, so that an analysis never starts another.
thread_local int gAutomaticDepth = 0;

struct AutomaticScope {
  AutomaticScope() { ++gAutomaticDepth; }
  ~AutomaticScope() { --gAutomaticDepth; }
};

constexpr int32 kAutoToneFillLight = 19, kAutoToneRecovery = 21;

// An analysis that cannot measure the image leaves the settings as they
// were (and is not tried again for the same inputs).
template <typename Analysis>
void RunAnalysis(dng_host& host, const char* what, wz_adjust_params& result, Analysis analysis) {
  const wz_adjust_params before = result;
  if (!MeasureOrLeaveOut(host, what, analysis)) result = before;
}

bool SameAnalysisInputs(const wz_adjust_params& a, const wz_adjust_params& b) {
  const wz_auto_tone_options options;
  const wz_crop_params crop;
  return AutoToneInputsMatch(a, b, options, options, crop, crop, nullptr, nullptr) &&
         a.fProcessVersion.IsAtLeast_5_7() == b.fProcessVersion.IsAtLeast_5_7();
}

}  // namespace

void wz_negative::ApplyAutomaticSettings(dng_host& host, wz_params& params) {
  if (params.fAnalysisRender || gAutomaticDepth > 0) return;
  wz_adjust_params& a = params.fAdjust;
  const bool anyAuto = std::any_of(std::begin(a.fAuto), std::end(a.fAuto), [](uint8 f) { return f != 0; });
  const bool autoMix = a.fMode[0] == 1 && a.fMode[1] == 1 && IsColor();
  if (!anyAuto && !autoMix) return;
  AutomaticScope scope;
  PrepareForRender(host);
  std::lock_guard<std::mutex> guard(fAutoLock);
  auto current = [&](const std::unique_ptr<automatic_entry>& e) {
    return e && e->generation == Stage3Generation() && SameAnalysisInputs(e->inputs, a);
  };
  if (anyAuto) {
    if (!current(fAutoTone)) {
      fAutoTone.reset();
      auto made = std::make_unique<automatic_entry>();
      made->generation = Stage3Generation();
      made->inputs = a;
      made->result = a;
      wz_auto_tone_options options;
      options.fWhitesAndBlacks = 1;
      options.fHighlightsAndShadows = 1;
      RunAnalysis(host, "automatic tone", made->result, [&] { AutoTone(host, *this, options, made->result, true); });
      fAutoTone = std::move(made);
    }
    const wz_adjust_params& r = fAutoTone->result;
    if (a.fProcessVersion.IsAtLeast_5_7()) {
      for (int32 i = wz_Exposure2012; i <= wz_Blacks2012; ++i) a.Set(i, r.Get(i));
    } else {
      // Each flag takes its own values; the exposure brings its recovery and
      // fill with it.
      const int32 groups[kWZAutoFlagCount][3] = {{wz_Exposure, kAutoToneRecovery, kAutoToneFillLight},
                                                 {wz_Shadows, -1, -1},
                                                 {wz_Brightness, -1, -1},
                                                 {wz_Contrast, -1, -1}};
      for (int32 f = 0; f < kWZAutoFlagCount; ++f)
        if (a.fAuto[f])
          for (int32 i : groups[f])
            if (i >= 0) a.Set(i, r.Get(i));
    }
  }
  if (autoMix) {
    if (!current(fAutoGrayMix)) {
      fAutoGrayMix.reset();
      auto made = std::make_unique<automatic_entry>();
      made->generation = Stage3Generation();
      made->inputs = a;
      made->result = a;
      RunAnalysis(host, "automatic grey mix", made->result, [&] { AutoGrayMix(host, *this, made->result); });
      fAutoGrayMix = std::move(made);
    }
    for (int32 i = wz_GrayMixerRed; i < wz_GrayMixerRed + 8; ++i) a.Set(i, fAutoGrayMix->result.Get(i));
  }
}

int32 wz_negative::AdjustDefaultsKind() const { return fRendered ? wz_defaults_rendered : wz_defaults_raw; }

void wz_negative::DefaultAdjustParams(wz_adjust_params& params) const {
  params = wz_adjust_params(AdjustDefaultsKind());
}

wz_output_options wz_negative::DefaultOutputOptions() const {
  wz_output_options options;
  // Only a resolution the file states in a known unit is taken over.
  if (fSourceXResolution > 0.0 && (fSourceResolutionUnit == 2 || fSourceResolutionUnit == 3)) {
    options.fResolution = fSourceXResolution;
    options.fResolutionUnit = fSourceResolutionUnit == 3 ? 2 : 1;
  }
  return options;
}

void wz_negative::SetSourceResolution(real64 x, real64 y, uint32 unit) {
  const bool usable = std::isfinite(x) && std::isfinite(y) && x > 0.0 && y > 0.0;
  fSourceXResolution = usable ? x : 0.0;
  fSourceYResolution = usable ? y : 0.0;
  fSourceResolutionUnit = usable ? unit : 0;
}

void wz_negative::SetEmbeddedPreview(std::unique_ptr<dng_image> image, std::unique_ptr<dng_memory_block> compressed,
                                     uint32 planes, int32 colorSpaceCode, const dng_digest16& settingsDigest) {
  fPreviewImage = std::move(image);
  fPreviewData = std::move(compressed);
  fPreviewPlanes = planes;
  fPreviewColorSpace = colorSpaceCode;
  fPreviewSettingsDigest = settingsDigest;
}

dng_int_point wz_negative::ComputeCropSize(const wz_output_options& options, const wz_crop_params& crop) const {
  const real64 rows = FinalHeight(), cols = FinalWidth();
  const real64 scale = std::isfinite(options.fScale) && options.fScale > 0.0 ? options.fScale : 1.0;
  real64 cropRows = rows, cropCols = cols;
  // The edges are measured along the crop's own turned axes.
  if (crop.fHasCrop && crop.IsValid()) {
    cropRows = (crop.fBottom - crop.fTop) * rows;
    cropCols = (crop.fRight - crop.fLeft) * cols;
  }
  auto side = [scale](real64 length) {
    const real64 scaled = std::round(length * scale);
    return static_cast<int32>(std::clamp(scaled, 1.0, 1.0e9));
  };
  return dng_int_point(side(cropRows), side(cropCols));
}

dng_int_point wz_negative::CropSize(const wz_params& params) const {
  return ComputeCropSize(params.fOutput, params.fCrop);
}

void wz_negative::PrepareForRender(dng_host& host) {
  if (!Stage3Image() && Stage2Image()) BuildStage3Image(host);
  if (!Stage3Image()) dng_throw_program_error("no stage 3 image to render");
}

void wz_negative::ApplySettingsToImages(dng_host&, wz_params& params) const {
  params.fAdjust.Normalize();
  if (!params.fCrop.IsValid()) params.fCrop.Reset();
}

void wz_negative::CompleteSettings(dng_host& host, wz_params& params) {
  ApplySettingsToImages(host, params);
  // Lens-profile settings resolve only while lens-profile correction is on (unset is off).
  params.fAdjust.fLensProfile.UpdateForNegative(this, params.fAdjust.Get(wz_DiduRavaverEnable) > 0);
  wz_retouch_params& retouch = params.fAdjust.fRetouch;
  if (retouch.fAreas) {
    // The structured list: each spot without a source gets its own.
    auto spots = std::make_shared<wz_retouch_list>(*retouch.fAreas);
    bool changed = false;
    for (uint32 i = 0; i < spots->Count(); ++i) {
      if (spots->Area(i).SourceState() != kWZSourceInvalid) continue;
      if (!Stage3Image() && Stage2Image()) BuildStage3Image(host);
      wz_retouch_area spot = spots->Area(i);
      spot.ComputeSource(host, *this, params.fAdjust, params.fCrop);
      spots->SetArea(i, spot);
      changed = true;
    }
    if (changed) {
      retouch.fSpots = spots->Texts();
      retouch.fAreas = std::move(spots);
    }
    return;
  }
  // Only the texts of spots without a source change; the others, and texts
  // that do not parse, stay as they were read.
  std::vector<std::string>& texts = retouch.fSpots;
  for (std::string& text : texts) {
    // The text form holds circles only.
    wz_retouch_area spot(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
    if (!spot.FromText(text.c_str()) || spot.SourceState() != kWZSourceInvalid) continue;
    if (!Stage3Image() && Stage2Image()) BuildStage3Image(host);
    spot.ComputeSource(host, *this, params.fAdjust, params.fCrop);
    text = spot.ToText();
  }
}

std::shared_ptr<const wz_image_stats> wz_negative::ImageStats(dng_host& host, uint32) {
  std::lock_guard<std::mutex> guard(fStatsLock);
  const uint64 generation = Stage3Generation();
  if (fStatsMade && fStatsGeneration == generation) return fStats;
  fStats.reset();
  // The level is made here when no render has made it yet.
  const uint32 level = StatsPyramidLevel(*this);
  if (!PyramidImage(level)) return nullptr;
  // A colour the camera stages cannot render gives no statistics, and the
  // render keeps its reset record; a cancel or a shortage of memory leaves
  // the statistics to a later request.
  MeasureOrLeaveOut(host, "image statistics", [&] {
    fStats = std::make_shared<const wz_image_stats>(BuildStatsForNegative(host, *this, level));
  });
  fStatsMade = true;
  fStatsGeneration = generation;
  return fStats;
}

struct wz_negative::tone_map_mask_entry {
  uint64 generation = 0;
  dng_digest16 noiseSettings;
  wz_tone_map_mask mask;
};

wz_tone_map_mask wz_negative::MakeToneMapMask(dng_host& host, const wz_params& params, uint32 level) {
  wz_tone_map_mask result;
  if (level >= kWZPyramidLevels) return result;
  // Only the noise-reduction groups and the healed spots reach the mask,
  // so only they key it.
  wz_settings_subset noise;
  noise.Clear();
  noise.Set(wz_settings_subset::kLuminanceNoiseReduction);
  noise.Set(wz_settings_subset::kColorNoiseReduction);
  noise.Set(wz_settings_subset::kRetouch);
  wz_adjust_params keyed;
  noise.CopySelected(params.fAdjust, keyed);
  const dng_digest16 noiseSettings = keyed.FingerprintOf();

  std::lock_guard<std::mutex> guard(fToneMapMaskLock);
  std::unique_ptr<tone_map_mask_entry>& entry = fToneMapMasks[level];
  if (!entry || entry->generation != Stage3Generation() || entry->noiseSettings != noiseSettings) {
    entry.reset();
    if (!PyramidImage(level)) return result;
    auto made = std::make_unique<tone_map_mask_entry>();
    made->generation = Stage3Generation();
    made->noiseSettings = noiseSettings;
    made->mask.level = level;
    real32 scaleA = 0.0f, scaleB = 0.0f;
    made->mask.image = BuildToneMapMask(host, *this, params.fAdjust, level, made->mask.logStats,
                                        made->mask.filteredStats, scaleA, scaleB);
    entry = std::move(made);
  }
  result.image = entry->mask.image ? entry->mask.image->Clone() : nullptr;
  result.level = entry->mask.level;
  result.logStats = entry->mask.logStats;
  result.filteredStats = entry->mask.filteredStats;
  return result;
}

std::shared_ptr<const dng_image> wz_negative::AutoLevelGrayImage(dng_host& host, uint32 processVersion) {
  std::lock_guard<std::mutex> guard(fGrayLock);
  if (!fGrayImage || fGrayGeneration != Stage3Generation() ||
      ProcessVersionChangesGrayImage(fGrayVersion, processVersion)) {
    fGrayImage.reset();
    PrepareForRender(host);
    fGrayImage = MakeAutoLevelGrayImage(host, *this, processVersion);
    fGrayGeneration = Stage3Generation();
    fGrayVersion = processVersion;
  }
  return fGrayImage;
}

std::unique_ptr<dng_image> wz_negative::MakeFillLightMask(dng_host& host, const wz_params& params, uint32 level) {
  if (params.fAdjust.fProcessVersion.IsAtLeast_5_7() || level >= kWZPyramidLevels) return nullptr;
  std::shared_ptr<const dng_image> grey = AutoLevelGrayImage(host, params.fAdjust.fProcessVersion.Code());
  // Halved as the pyramid halves the stage-3 image, so that it lies over
  // the level's pixels.
  for (uint32 l = 0; l < level && grey; ++l) grey = wz_halve_image(host, *grey);
  const dng_int_rect bounds = GetPyramidLevelBounds(level);
  if (!grey || grey->Bounds() != bounds) return nullptr;
  std::unique_ptr<dng_image> reals = host.MakeImage(bounds, 1, ttFloat);
  {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *grey);
    AppendStage_PutImage(pipe, *reals);
    pipe.PrepareAndRun(host, bounds, wz_buffer_32);
  }
  std::unique_ptr<dng_image> mask = host.MakeImage(bounds, 1, ttFloat);
  FillLightSmoothImage(host, *reals, *mask, bounds);
  return mask;
}

struct wz_negative::clarity_entry {
  uint64 generation = 0;
  dng_digest16 key;
  std::unique_ptr<dng_image> image;
};

namespace {

// The clarity images' renders read a pyramid level of at least this many
// pixels on the longer crop side.
constexpr uint32 kClarityRenderSize = 512;
// The blur's width, of the image's longer side.
constexpr real64 kClarityBlurFraction = 0.02;

// The settings a clarity image's render takes: the given ones as far as the
// stage that reads the image, with neither the clarity being made nor what
// comes after it, no crop, in linear ProPhoto RGB.
wz_params ClarityRenderSettings(const wz_params& params, bool output) {
  wz_params c = params;
  c.fCrop.Reset();
  c.fColorSpaceKind = 8;
  c.fAltColorSpaceKind = 0;
  c.fAnalysisRender = 1;
  c.fOutputSharpen = wz_output_sharpen_params();
  std::fill(std::begin(c.fParamPreview), std::end(c.fParamPreview), uint8(0));
  std::fill(std::begin(c.fVignettePreview), std::end(c.fVignettePreview), uint8(0));
  const wz_output_options given = c.fOutput;
  c.fOutput = wz_output_options();
  c.fOutput.fBitDepth = 16;
  if (output) {
    // Everything but the output clarity itself.
    std::copy(std::begin(given.fAdjust), std::end(given.fAdjust), std::begin(c.fOutput.fAdjust));
    c.fOutput.fAdjust[2] = 0;
    c.fOutput.fToneCurve = given.fToneCurve;
    return c;
  }
  wz_adjust_params& a = c.fAdjust;
  // The stages from the localized detail on: tuners, tone curves, fringes,
  // split toning, sharpening and grain.
  c.fSkipBaseCurve = c.fSkipUserCurves = 1;
  for (const char* name :
       {"Clarity", "Clarity2012", "Sharpness", "Vibrance", "SplitToningShadowSaturation",
        "SplitToningHighlightSaturation", "Defringe", "DefringePurpleAmount", "DefringeGreenAmount", "GrainAmount"})
    a.Set(wz_adjust_param_index_of(name), 0);
  for (int32 i = wz_adjust_param_index_of("HueAdjustmentRed"); i < wz_adjust_param_index_of("HueAdjustmentRed") + 24;
       ++i)
    a.Set(i, 0);
  // The local clarity and sharpness are the clarity stage's own.
  for (auto& list : a.fLocal.fList)
    for (wz_local_correction& correction : list)
      for (int32 kind : {3, 4, 12}) {
        correction.fValues[kind] = kWZLocalUnset;
        correction.fKinds &= ~(1u << kind);
      }
  return c;
}

// The render of the settings at the level for kClarityRenderSize, through
// the stages that make the clarity image of it, into a 16-bit image of the
// render's size.
std::unique_ptr<dng_image> MakeClarityImage(dng_host& host, wz_negative& negative, const wz_params& settings,
                                            bool output) {
  const uint32 level = negative.PyramidLevelFor(kClarityRenderSize);
  const dng_int_point crop = negative.CropSize(settings);
  // A negative that keeps no reduced levels renders from its full image,
  // scaled down to what a reduced level would have given.
  const real64 longer = std::max(1, std::max(crop.v, crop.h));
  const real64 k = std::min(negative.LevelScaleFactor(level), 2.0 * kClarityRenderSize / longer);
  const dng_int_point size(std::max(1, int32(std::lround(crop.v * k))), std::max(1, int32(std::lround(crop.h * k))));
  const dng_int_rect area(0, 0, size.v, size.h);
  std::unique_ptr<dng_image> rendered = host.MakeImage(area, 3, ttShort);
  {
    wz_stage_put_image put(rendered.get(), false);
    wz_render_to_stage(host, put, negative, settings, size, area, level);
  }
  const uint32 planes = output ? 3 : 1;
  std::unique_ptr<dng_image> result = host.MakeImage(area, planes, ttShort);
  real64 width[3];
  std::fill(std::begin(width), std::end(width),
            std::min(real64(kWZMaxBlurRadius) / 4.0, kClarityBlurFraction * std::max(size.v, size.h)));
  wz_pipe pipe;
  AppendStage_GetImage(pipe, *rendered);
  if (!output) AppendStage_LocalContrastY(pipe);
  // Blurred where the eye sees steps evenly; the output stage works in that
  // encoding, the settings' stage in linear light.
  AppendStage_1dTable(host, pipe, ClarityImageCurve(), planes);
  pipe.AppendStage(new wz_stage_blur(planes, width), true);
  if (!output) AppendStage_1dTableInverse(host, pipe, ClarityImageCurve(), planes);
  AppendStage_PutImage(pipe, *result);
  pipe.PrepareAndRun(host, area, wz_buffer_16);
  return result;
}

}  // namespace

std::unique_ptr<dng_image> wz_negative::ClarityImage(dng_host& host, const wz_params& params) {
  return CachedClarityImage(host, params, false);
}

std::unique_ptr<dng_image> wz_negative::OutputClarityImage(dng_host& host, const wz_params& params) {
  return CachedClarityImage(host, params, true);
}

std::unique_ptr<dng_image> wz_negative::CachedClarityImage(dng_host& host, const wz_params& params, bool output) {
  if (!Stage3Image() && !Stage2Image()) return nullptr;
  const wz_params settings = ClarityRenderSettings(params, output);
  dng_md5_printer md5;
  const dng_digest16 adjust = settings.fAdjust.FingerprintOfAll();
  md5.Process(adjust.data, 16);
  md5.Process(settings.fOutput.fAdjust, sizeof settings.fOutput.fAdjust);
  const dng_digest16 key = md5.Result();
  std::lock_guard<std::mutex> guard(fClarityLock[output]);
  std::unique_ptr<clarity_entry>& entry = fClarity[output];
  PrepareForRender(host);
  if (!entry || entry->generation != Stage3Generation() || entry->key != key) {
    entry.reset();
    auto made = std::make_unique<clarity_entry>();
    // A negative whose colour cannot be rendered has no clarity image (and
    // the render no clarity); a cancel or a shortage of memory leaves it to
    // a later request.
    if (!MeasureOrLeaveOut(host, "clarity image",
                           [&] { made->image = MakeClarityImage(host, *this, settings, output); }))
      return nullptr;
    made->generation = Stage3Generation();
    made->key = key;
    entry = std::move(made);
  }
  return entry->image->Clone();
}

dng_int_rect wz_negative::WholeImageArea(uint32 level) const {
  const dng_int_rect crop = CropAreaForLevel(0);
  if (level == 0) return crop;
  const dng_int_rect whole = GetPyramidLevelBounds(0), bounds = GetPyramidLevelBounds(level);
  if (whole.IsEmpty() || bounds.IsEmpty()) return dng_int_rect();
  const real64 sv = real64(bounds.Height()) / whole.Height(), sh = real64(bounds.Width()) / whole.Width();
  auto at = [](int32 x, real64 s) { return int32(std::lround(x * s)); };
  return dng_int_rect(at(crop.t, sv), at(crop.l, sh), std::max(at(crop.b, sv), at(crop.t, sv) + 1),
                      std::max(at(crop.r, sh), at(crop.l, sh) + 1));
}

namespace {

// The one-plane grain stage writes its grain whatever it is given.
class wz_stage_grain_ground : public wz_pipe_stage {
 public:
  wz_stage_grain_ground() {
    fSupports16 = true;
    fSupportsSigned16 = true;
    fDstPlanes = 1;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    const int16 zero = buffer.IsSigned() ? int16(-32768) : int16(0);
    for (int32 r = area.t; r < area.b; ++r) {
      int16* row = buffer.fBuffer.DirtyPixel_T<int16>(r, area.l, 0);
      std::fill(row, row + area.Width(), zero);
    }
  }
};

}  // namespace

std::unique_ptr<dng_image> wz_negative::MakeGrainImage(dng_host& host, const wz_adjust_params& params) {
  const int32 amount = params.Get(wz_adjust_param_index_of("GrainAmount"));
  if (amount == 0 || amount == kWZUnsetValue || FinalWidth() == 0 || FinalHeight() == 0) return nullptr;
  // Only the grain settings reach the image.
  wz_adjust_params grain;
  for (const char* name : {"GrainAmount", "GrainSize", "GrainFrequency"})
    grain.Set(wz_adjust_param_index_of(name), params.Get(wz_adjust_param_index_of(name)));
  const dng_digest16 key = grain.FingerprintOfAll();
  std::lock_guard<std::mutex> guard(fGrainLock);
  if (!fGrain || fGrain->key != key) {
    fGrain.reset();
    const dng_int_rect bounds(0, 0, int32(FinalHeight()), int32(FinalWidth()));
    auto made = std::make_unique<clarity_entry>();
    made->image = host.MakeImage(bounds, 1, ttShort);
    wz_pipe pipe;
    pipe.AppendStage(new wz_stage_grain_ground, true);
    wz_append_grain_image_stage(pipe, grain, std::hypot(real64(FinalWidth()), real64(FinalHeight())));
    AppendStage_PutImage(pipe, *made->image);
    pipe.PrepareAndRun(host, bounds, wz_buffer_16);
    made->key = key;
    fGrain = std::move(made);
  }
  return fGrain->image->Clone();
}

bool wz_negative::MakeLocalCorrections(dng_host& host, const wz_params& params,
                                       std::shared_ptr<wz_local_correction_object>& object, bool, uint32 level) {
  object.reset();
  const wz_local_correction_lists& lists = params.fAdjust.LocalCorrectionLists();
  if (lists.IsEmpty()) return false;
  auto context = std::make_shared<wz_local_render_context>(*this, &params, nullptr, level);
  context->SetChannelCache(RenderChannelCache());
  object = std::make_shared<wz_local_correction_channels>(lists, std::move(context), ColorRangeSource(host, params),
                                                          host.Allocator());
  return true;
}

std::shared_ptr<const wz_color_range_source> wz_negative::ColorRangeSource(dng_host& host, const wz_params& params) {
  if (!params.fAdjust.LocalCorrectionLists().NeedsRangeSource()) return nullptr;
  return MakeColorRangeSource(host, *this, params);
}

void wz_negative::DoMergeStage3(dng_host& host) {
  if (!fMosaicInfo || !wz_fuji_merges_planes(*this)) {
    dng_negative::DoMergeStage3(host);
    return;
  }
  const dng_int_point reduction = fMosaicInfo->ChooseDownScale(host.MinimumSize(), host.PreferredSize(), host.Scale());
  DoInterpolateStage3(host, 0);
  std::unique_ptr<dng_image> plane0 = std::move(fStage3Image);
  DoInterpolateStage3(host, 1);
  std::unique_ptr<dng_image> plane1 = std::move(fStage3Image);
  SetStage3Image(
      wz_fuji_merge_planes(host, *this, std::move(plane0), std::move(plane1), reduction == dng_int_point(1, 1)));
}

void wz_negative::DoBuildStage2(dng_host& host) {
  const dng_linearization_info* info = fLinearizationInfo.get();
  const dng_image* raw = fStage1Image.get();
  bool notch = info && raw && std::strcmp(ModelName().Get(), "Konica Minolta DiMAGE A2") == 0 && raw->Planes() == 1 &&
               raw->PixelType() == ttShort && info->fActiveArea == raw->Bounds() && raw->Bounds().t == 0 &&
               raw->Bounds().l == 0 && !info->fLinearizationTable && !info->fBlackDeltaH && !info->fBlackDeltaV &&
               info->fWhiteLevel[0] >= 3500.0 && info->fWhiteLevel[0] <= 4095.0;
  if (notch)
    for (uint32 r = 0; r < info->fBlackLevelRepeatRows; ++r)
      for (uint32 c = 0; c < info->fBlackLevelRepeatCols; ++c) notch = notch && info->fBlackLevel[r][c][0] == 0.0;
  if (notch) {
    std::unique_ptr<dng_image> filtered = host.MakeImage(raw->Bounds(), 1, ttShort);
    if (NotchFilterA2(host, *raw, *filtered, uint32(info->fWhiteLevel[0]))) {
      fStage2Image = std::move(filtered);
      return;
    }
  }
  dng_negative::DoBuildStage2(host);
}

std::unique_ptr<wz_warp_transform> wz_negative::MakeAutoLateralCAWarp(dng_host& host) {
  return ::MakeAutoLateralCAWarp(host, *this);
}

std::shared_ptr<wz_render_channel_cache> wz_negative::RenderChannelCache() {
  std::lock_guard<std::mutex> guard(fChannelCacheLock);
  if (!fChannelCacheMade) {
    // A failure leaves the cache unmade, so a later request tries again.
    fChannelCache = MakeRenderChannelCache();
    fChannelCacheMade = true;
  }
  return fChannelCache;
}

std::shared_ptr<wz_prerender_cache> wz_negative::PrerenderCache() {
  std::lock_guard<std::mutex> guard(fPrerenderLock);
  const dng_image* stage3 = Stage3Image();
  if (!stage3) return nullptr;
  if (!fPrerender || fPrerenderGeneration != Stage3Generation()) {
    fPrerender = std::make_shared<wz_prerender_cache>(*stage3);
    fPrerenderGeneration = Stage3Generation();
  }
  return fPrerender;
}

void wz_negative::PrepareRetouch(dng_host& host, const wz_retouch_list& spots, wz_retouch_key_list& keys) {
  const std::shared_ptr<wz_prerender_cache> prerender = PrerenderCache();
  if (!prerender) dng_throw_bad_format("retouch of a negative without an image");
  prerender->PrepareOwnSpots(host, *this, spots, keys);
}

std::shared_ptr<const dng_image> wz_negative::RetouchedStage3Image(dng_host& host, const wz_retouch_list& spots) {
  const std::shared_ptr<wz_prerender_cache> prerender = PrerenderCache();
  return prerender ? prerender->Retouched(host, *this, spots) : nullptr;
}

const wz_bayer_origin* wz_negative::BayerOrigin() const {
  return fBayerOrigin && fBayerOrigin->fGeneration == Stage3Generation() ? fBayerOrigin.get() : nullptr;
}

void wz_negative::SetBayerOrigin(const wz_bayer_origin& origin) {
  fBayerOrigin = std::make_unique<wz_bayer_origin>(origin);
}

std::shared_ptr<const dng_image> wz_negative::ApartStage3Image(
    dng_host& host, const dng_digest16& key, uint32 level, const std::function<std::unique_ptr<dng_image>()>& make,
    const std::function<std::unique_ptr<dng_image>(const dng_image&)>* move) {
  if (level >= kWZPyramidLevels) return nullptr;
  std::lock_guard<std::mutex> guard(fApartLock);
  if (!fApart[0] || fApartGeneration != Stage3Generation() || !(fApartKey == key)) {
    for (std::shared_ptr<const dng_image>& image : fApart) image.reset();
    for (std::shared_ptr<const dng_image>& image : fApartMoved) image.reset();
    fApart[0] = make();
    fApartGeneration = Stage3Generation();
    fApartKey = key;
  }
  const bool moving = move && level > 0;
  auto& levels = moving ? fApartMoved : fApart;
  if (moving && !fApartMoved[1] && fApart[0]) {
    // The moved full-size image serves only to make the first level.
    const std::unique_ptr<dng_image> moved = (*move)(*fApart[0]);
    if (moved) fApartMoved[1] = wz_halve_image(host, *moved);
  }
  for (uint32 i = moving ? 2 : 1; i <= level && levels[i - 1]; ++i) {
    if (!levels[i]) levels[i] = wz_halve_image(host, *levels[i - 1]);
  }
  return levels[level];
}

std::unique_ptr<wz_warp_transform> wz_negative::AutoLateralCAWarp(dng_host& host) {
  std::lock_guard<std::mutex> guard(fWarpLock);
  if (!fWarpAttempted) {
    // A cancelled or starved build is no verdict on the image: it stays
    // unattempted. Any other failure would fail again; the render goes on
    // without the correction.
    try {
      fAutoWarp = MakeAutoLateralCAWarp(host);
    } catch (const dng_exception& e) {
      if (host.IsTransientError(e.ErrorCode())) throw;
      fAutoWarp.reset();
      std::fprintf(stderr, "automatic lateral CA correction left out: %s\n", dng_error_name(e.ErrorCode()));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      fAutoWarp.reset();
      std::fprintf(stderr, "automatic lateral CA correction left out: %s\n", e.what());
    }
    fWarpAttempted = true;
  }
  return fAutoWarp ? fAutoWarp->Clone() : nullptr;
}

uint32 wz_negative::CacheStoredSize() const {
  const dng_int_rect crop = CropAreaForLevel(0);
  const uint32 longer = crop.IsEmpty() ? 0 : std::max(crop.Width(), crop.Height());
  return std::min(longer, std::max(FinalWidth(), FinalHeight()));
}

void wz_negative::AddCacheImage(std::unique_ptr<dng_image> image) {
  if (image) fCacheImages.push_back(std::move(image));
}

wz_stage3_record wz_negative::Stage3Record() const {
  wz_stage3_record record;
  record.fRawToFullScaleH = RawToFullScaleH();
  record.fRawToFullScaleV = RawToFullScaleV();
  record.fStage3Gain = Stage3Gain();
  record.fIsPreview = IsPreview();
  record.fKeepsMosaicInfo = GetMosaicInfo() != nullptr;
  record.fCropOriginH = DefaultCropOriginH();
  record.fCropOriginV = DefaultCropOriginV();
  record.fCropSizeH = DefaultCropSizeH();
  record.fCropSizeV = DefaultCropSizeV();
  record.fScaleH = DefaultScaleH();
  record.fScaleV = DefaultScaleV();
  if (const wz_bayer_origin* origin = BayerOrigin()) {
    record.fHasBayerOrigin = true;
    record.fBayerPhase = origin->fPhase;
    for (uint32 i = 0; i < origin->fNeutral.Count(); ++i) record.fBayerNeutral.push_back(origin->fNeutral[i]);
  }
  return record;
}

const dng_image* wz_negative::MadePyramidLevel(uint32 level) const {
  if (level >= kWZPyramidLevels) return nullptr;
  if (level == 0) return Stage3Image();
  std::lock_guard<std::mutex> guard(fPyramidLock);
  DropStaleLevels();
  return fLevels[level].get();
}

void wz_negative::AdoptCacheContents(wz_negative_cache_contents contents) {
  if (contents.fPrivateData && contents.fPrivateData->LogicalSize() != 0) {
    SetPrivateData(std::move(contents.fPrivateData));
  }
  for (auto& image : contents.fImages) AddCacheImage(std::move(image));
  if (!contents.fLevels.empty() && contents.fLevels[0]) {
    const wz_stage3_record& record = contents.fStage3;
    SetStage3Image(std::move(contents.fLevels[0]));
    SetRawToFullScale(record.fRawToFullScaleH, record.fRawToFullScaleV);
    fStage3Gain = record.fStage3Gain;
    SetIsPreview(record.fIsPreview);
    if (!record.fKeepsMosaicInfo) ClearMosaicInfo();
    SetDefaultCropOrigin(record.fCropOriginH, record.fCropOriginV);
    SetDefaultCropSize(record.fCropSizeH, record.fCropSizeV);
    SetDefaultScale(record.fScaleH, record.fScaleV);
    if (record.fHasBayerOrigin) {
      wz_bayer_origin origin;
      origin.fPhase = record.fBayerPhase;
      origin.fNeutral = dng_vector(uint32(record.fBayerNeutral.size()));
      for (uint32 i = 0; i < record.fBayerNeutral.size(); ++i) origin.fNeutral[i] = record.fBayerNeutral[i];
      origin.fGeneration = Stage3Generation();
      origin.fBounds = Stage3Image()->Bounds();
      SetBayerOrigin(origin);
    }
    std::lock_guard<std::mutex> guard(fPyramidLock);
    DropStaleLevels();
    for (uint32 level = 1; level < contents.fLevels.size() && level < kWZPyramidLevels; ++level) {
      if (!contents.fLevels[level] || contents.fLevels[level]->Bounds() != GetPyramidLevelBounds(level) ||
          contents.fLevels[level]->Planes() != Stage3Image()->Planes() ||
          contents.fLevels[level]->PixelType() != Stage3Image()->PixelType()) {
        break;
      }
      fLevels[level] = std::move(contents.fLevels[level]);
    }
  }
  if (contents.fHasBaselineExposure) SetBaselineExposure(contents.fBaselineExposure);
  if (contents.fHasShadowScale) SetShadowScale(contents.fShadowScale);
  fFromNegativeCache = true;
}
