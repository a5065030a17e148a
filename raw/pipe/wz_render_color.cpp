/*
 * Appends the pipe stages that bring pixels to linear ProPhoto RGB or to grey: camera colours
 * through a matrix stage that white-balances them, rendered files through their profile. The
 * camera routes share SetupCameraStage, which derives neutral, matrix and exposure split and
 * writes the split into the caller's wz_render_color_data, so that object's exposure fields are
 * ready only once the camera stage has been appended. That stage may leave its result darker than
 * wanted; the stops it lacks travel on as a return value or in fExposureOffset, and a later
 * exposure stage restores them. Single colours take the same path as a one-pixel image.
 */
#include "raw/pipe/wz_render_color.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/formats/wz_camera_calibration.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_render.h"
#include "raw/pipe/wz_stage_camera.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/pipe/wz_zelv_glue.h"
#include "raw/stages/wz_image_stats.h"

namespace {

constexpr int32 kShadowTint = 12;
constexpr int32 kRedHue = 13;  // RedHue .. BlueSaturation follow in the calibration's order

// Negative input is raised to 0, so the result is minus infinity there and not NaN; the upper end
// stops at 120 stops.
real64 Log2Pinned(real64 x) { return std::log2(std::clamp(x, 0.0, std::exp2(120.0))); }

// The stage's 12-bit white-balance factor of a neutral entry, as a real.
real64 WhiteBalanceFactor(real64 neutral) { return std::min(std::floor(4096.0 / neutral + 0.5), 65535.0) / 4096.0; }

// What the camera stages are built from, set up once for the plain and the
// local forms.
struct CameraStageSetup {
  // Kept beyond the set-up because the local form builds its white balance tables from it.
  std::unique_ptr<dng_color_spec> spec;
  dng_vector neutral;
  dng_matrix matrix;
  // The factor of the channel with the smallest neutral entry; its log2 is what the exposure split
  // works from.
  real64 largestFactor = 0.0;
  real64 limit = 1.0;
};

// Fills both the returned set-up and the caller's data. The order matters: the neutral and matrix
// come from the spec, the shadow offsets need the matrix, and the exposure split needs the largest
// factor.
CameraStageSetup SetupCameraStage(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                                  wz_render_color_data& data, uint32 channels) {
  if (negative.ColorChannels() != channels)
    dng_throw_program_error(channels == 3 ? "AppendStage_ABCtoRGB needs a 3-color negative."
                                          : "AppendStage_ABCDtoRGB needs a 4-color negative.");
  CameraStageSetup setup;
  setup.spec = negative.MakeColorSpec(host, settings);
  setup.neutral = setup.spec->CameraNeutralVector();
  // Must precede WhiteBalanceFactor, which divides by each entry.
  wz_check_camera_neutral(setup.neutral);
  dng_matrix calibration;
  wz_camera_white_matrix(calibration, settings, negative.IsColor());
  setup.matrix = wz_camera_to_rimm_matrix(*setup.spec, calibration);
  data.fChannels = channels;
  // With four channels the matrix has four columns and reaches the stage through the set-up alone;
  // fCameraMatrix is left as it was.
  if (channels == 3) data.fCameraMatrix = setup.matrix;
  wz_shadow_tint_offsets(data, settings, negative, setup.matrix);
  for (uint32 i = 0; i < channels; ++i)
    setup.largestFactor = std::max(setup.largestFactor, WhiteBalanceFactor(setup.neutral[i]));
  data.fHighlight = 1.0;
  // Sets data.fHighlight, which the callers hand to the stage they build next. A neutral of (0.5,
  // 1, 0.625) has the factors 2, 1 and about 1.6, so the split works from log2(2) = 1 stop.
  wz_highlight_exposure_setup(data, settings, negative, setup.largestFactor);
  setup.limit = negative.LinearResponseLimitR().AsReal64();
  return setup;
}

void AppendCameraStage(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                       wz_render_color_data& data, uint32 channels) {
  // Has to run before the stage is built: data.fHighlight holds this render's scale only
  // afterwards.
  const CameraStageSetup s = SetupCameraStage(host, negative, settings, data, channels);
  if (channels == 3)
    pipe.AppendStage(new wz_stage_ABCtoRGB(s.matrix, s.neutral, data.fHighlight, s.limit), true);
  else
    pipe.AppendStage(new wz_stage_ABCDtoRGB(s.matrix, s.neutral, data.fHighlight, s.limit), true);
}

// A render without local corrections: every channel is 0 everywhere.
class UniformZeroMasks : public wz_local_mask_source {
 public:
  // Answers for any channel and area, so the amount is known without a mask being rendered.
  bool IsUniform(uint32, const dng_int_rect&, real32& amount) const override {
    amount = 0.0f;
    return true;
  }
  bool RenderMask(uint32, const dng_int_rect&, dng_pixel_buffer&, dng_abort_sniffer*) const override { return false; }
};

// The local form of the camera stage; returns the stops the stage's result
// lacks against the plain stage. The three-channel local kernel always
// scales by the reciprocal of the largest white-balance factor, which the
// 2012 set-up also chooses; other set-ups get the difference back.
real64 AppendLocalCameraStage(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                              wz_render_color_data& data, uint32 channels,
                              std::shared_ptr<const wz_local_mask_source> source) {
  const CameraStageSetup s = SetupCameraStage(host, negative, settings, data, channels);
  // The masks are built on a source in every case; without one, temperature and tint read as 0
  // everywhere.
  if (!source) source = std::make_shared<UniformZeroMasks>();
  const wz_local_correction_masks masks(settings.fLocal, std::move(source));
  wz_white_balance_tables tables;
  // The tables are built just when the settings use local temperature or tint; otherwise the stage
  // receives them empty.
  if (masks.Sets(wz_local_temperature) || masks.Sets(wz_local_tint))
    tables = wz_build_white_balance_tables(*s.spec, s.spec->WhitePointXY(), channels == 4, false);
  if (channels == 4) {
    pipe.AppendStage(new wz_stage_ABCDtoRGB_local(s.matrix, s.neutral, data.fHighlight, s.limit, masks,
                                                  std::move(tables), data.fExposure),
                     true);
    // The four-channel local stage was given data.fExposure itself, so nothing is left for the
    // caller to give back.
    return 0.0;
  }
  pipe.AppendStage(new wz_stage_ABCtoRGB_local(s.matrix, s.neutral, data.fHighlight, s.limit, masks, std::move(tables)),
                   true);
  // The plain stage scales by fHighlight and the local one by 1 / largestFactor, so their ratio is
  // the product of the two. With a largest factor of 2, a highlight of 1 lacks log2(2) = 1 stop,
  // while a highlight of 0.5 lacks none.
  const real64 missing = std::log2(data.fHighlight * s.largestFactor);
  // Rounding residue becomes an exact 0, since callers compare with 0.0 to decide whether an
  // exposure stage is needed at all.
  return std::fabs(missing) < 1e-9 ? 0.0 : missing;
}

// The camera stages of the analysis paths: the local form for three
// channels, the plain four-channel stage, and the colour data's offset.
void AppendCameraToRIMM(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                        std::shared_ptr<const wz_local_mask_source> masks, uint32 channels, const char* error) {
  if (channels != 3 && channels != 4) dng_throw_program_error(error);
  wz_render_color_data data(settings, negative);
  real64 stops = 0.0;
  if (channels == 3)
    stops = AppendLocalCameraStage(host, pipe, negative, settings, data, 3, std::move(masks));
  else
    AppendCameraStage(host, pipe, negative, settings, data, 4);
  // Read only here because appending the camera stage is what sets the offset. Both amounts are in
  // stops, so they add up to a single exposure stage, which is left out at 0.
  stops += data.fExposureOffset;
  if (stops != 0.0) AppendStage_SimpleExposure(pipe, 3, stops);
}

}  // namespace

wz_render_color_data::wz_render_color_data(const wz_tone_params& tone) : fTone(tone) {}

// The channel count taken here is provisional: the camera set-up overwrites fChannels with the
// count it was asked for.
wz_render_color_data::wz_render_color_data(const wz_adjust_params& settings, const wz_negative& negative) {
  fTone.InitFromSettings(settings, IsStage3Float(negative));
  fChannels = negative.ColorKind();
}

void wz_render_color_data::SetupExposure(real64 headroom, real64 offset) {
  // Has to come first, as both branches read what the split leaves in the tone parameters.
  fTone.SplitExposure(headroom, offset);
  if (fTone.Is2012()) {
    fExposureOffset = fTone.fExposureOffset;
    fHighlight = std::exp2(-fExposureOffset);
  } else {
    fExposureOffset = 0.0;
    fHighlight = fTone.fScale;
  }
  // Follows from the highlight in either process: a scale of 0.5 means 1 stop was taken away. In
  // the 2012 process this equals fExposureOffset.
  fExposure = -std::log2(fHighlight);
}

void wz_camera_white_matrix(dng_matrix& result, const wz_adjust_params& settings, bool color) {
  result = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  if (!color) return;
  int32 v[6];
  for (int32 i = 0; i < 6; ++i) {
    // The unset marker is an ordinary integer and would otherwise enter the calibration as a real
    // hue or saturation.
    const int32 value = settings.Get(kRedHue + i);
    v[i] = value == kWZUnsetValue ? 0 : value;
  }
  result = wz_calibration_matrix({v[0], v[1], v[2], v[3], v[4], v[5]});
}

void wz_highlight_exposure_setup(wz_render_color_data& data, const wz_adjust_params& settings,
                                 const wz_negative& negative, real64 largestFactor) {
  const real64 x = std::log2(largestFactor);
  // A largest factor of 2.83 is about 1.5 stops: the first branch passes 1.5 as both headroom and
  // offset, the second a headroom of 1 and no offset.
  if (settings.fProcessVersion.IsAtLeast_5_7() && negative.ColorChannels() == 3)
    data.SetupExposure(x, x);
  else
    data.SetupExposure(std::min(x, 1.0), 0.0);
}

void wz_shadow_tint_offsets(wz_render_color_data& data, const wz_adjust_params& settings, const wz_negative& negative,
                            const dng_matrix& cameraToRGB) {
  // One column per camera channel, so the same code serves three and four channels; the product
  // has three entries either way.
  const uint32 channels = cameraToRGB.Cols();
  const int32 tint = settings.Get(kShadowTint);
  // A tint of 50 gives -0.01. An unset tint or a negative without colour gives 0, which makes all
  // three offsets 0.
  const real64 t = negative.IsColor() && tint != kWZUnsetValue ? tint * -0.0002 : 0.0;
  real64 largest = 0.0;
  for (uint32 i = 0; i < channels; ++i) largest = std::max(largest, negative.AnalogBalance(i));
  dng_vector spread(channels);
  // The channel with the largest analog balance gets the full amount, the others their share; the
  // test avoids dividing by 0 when no balance is positive.
  for (uint32 i = 0; i < channels; ++i) spread[i] = largest > 0.0 ? t * negative.AnalogBalance(i) / largest : 0.0;
  const dng_vector u = dng_matrix_times_vector(cameraToRGB, spread);
  const real64 e = std::min({u[0], u[1], u[2]});
  for (uint32 i = 0; i < 3; ++i) {
    // Subtracting e brings the smallest channel to 0, and dividing by 1 - e keeps 1 at 1. For u =
    // (0.01, -0.01, 0.03), e is -0.01 and the offsets are 0.0198, 0 and 0.0396.
    data.fShadowOffset[i] = (u[i] - e) / (1.0 - e);
    data.fTone.fChannelBlack[i] = data.fShadowOffset[i];
  }
}

void AppendStage_ABCtoRGB(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                          wz_render_color_data& data) {
  AppendCameraStage(host, pipe, negative, settings, data, 3);
}

void AppendStage_ABCDtoRGB(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                           wz_render_color_data& data) {
  AppendCameraStage(host, pipe, negative, settings, data, 4);
}

real64 AppendStage_ABCtoRGB_local(wz_color_stage_builder& b, wz_render_color_data& data) {
  return AppendLocalCameraStage(b.Host(), b.Pipe(), b.Negative(), b.Settings().fAdjust, data, 3, b.LocalCorrections());
}

real64 AppendStage_ABCDtoRGB_local(wz_color_stage_builder& b, wz_render_color_data& data) {
  return AppendLocalCameraStage(b.Host(), b.Pipe(), b.Negative(), b.Settings().fAdjust, data, 4, b.LocalCorrections());
}

void AppendStage_CameraToRIMM(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                              std::shared_ptr<const wz_local_mask_source> masks) {
  AppendCameraToRIMM(host, pipe, negative, settings, std::move(masks), negative.ColorChannels(),
                     "AppendStage_CameraToRIMM only supports 3-color and 4-color images.");
}

void AppendStage_CameraToGray(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                              std::shared_ptr<const wz_local_mask_source> masks) {
  const uint32 channels = negative.ColorChannels();
  if (channels != 3 && channels != 4)
    dng_throw_program_error("AppendStage_CameraToGray only supports 3-color and 4-color images.");
  wz_render_color_data data(settings, negative);
  // Unlike the route to RGB, this one takes the local form for four channels too, so masks have an
  // effect there.
  const real64 missing = AppendLocalCameraStage(host, pipe, negative, settings, data, channels, std::move(masks));
  // Folded into the offset so that one exposure stage, run over the single grey plane, restores
  // both amounts.
  data.fExposureOffset += missing;
  AppendStage_RGBToGrayExposure(host, pipe, data);
}

void AppendStage_RGBToGrayExposure(dng_host&, wz_pipe& pipe, const wz_render_color_data& data) {
  pipe.AppendStage(new wz_stage_RGBToGray(), true);
  if (data.fExposureOffset != 0.0) AppendStage_SimpleExposure(pipe, 1, data.fExposureOffset);
}

dng_vector RawLinearToRIMM(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                           const dng_vector& rawLinearColor) {
  const uint32 channels = rawLinearColor.Count();
  if (channels != 3 && channels != 4)
    dng_throw_program_error("RawLinearToRIMM expects rawLinearColor to have 3 or 4 elements.");
  const dng_int_rect pixel(0, 0, 1, 1);
  wz_image src(pixel, channels, ttFloat, host.Allocator());
  dng_pixel_buffer buffer;
  auto block = MakeBufferForImage(buffer, host, src, pixel);
  for (uint32 i = 0; i < channels; ++i) static_cast<real32*>(buffer.fData)[i] = real32(rawLinearColor[i]);
  src.Put(buffer);
  wz_image dst(pixel, 3, ttFloat, host.Allocator());

  wz_pipe pipe;
  AppendStage_GetImage(pipe, src);
  // The count comes from the colour, not the negative; if the two differ, the camera set-up throws
  // a program error.
  AppendCameraToRIMM(host, pipe, negative, settings, nullptr, channels,
                     "RawLinearToRIMM expects rawLinearColor to have 3 or 4 elements.");
  AppendStage_PutImage(pipe, dst);
  pipe.PrepareAndRun(host, pixel, wz_buffer_32);

  block = MakeBufferForImage(buffer, host, dst, pixel);
  dst.Get(buffer);
  const real32* out = static_cast<const real32*>(buffer.fData);
  return dng_vector_3(out[0], out[1], out[2]);
}

real64 wz_linear_exposure_offsets(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                                  const std::vector<real64>& samples, real64& grey) {
  // Set before the early returns so that grey is defined for empty and single-value input as well.
  grey = 0.0;
  if (samples.empty()) return 0.0;
  if (samples.size() == 1) return -samples[0];
  constexpr real64 kFloor = 1.0 / 4096.0;
  dng_vector linear(uint32(samples.size()));
  // Samples are taken as log2 of the value plus kFloor, so -12 comes out as exactly 0 and anything
  // lower is held there. The clamp keeps the power finite in the real32 pixel it is written to.
  for (uint32 i = 0; i < samples.size(); ++i)
    linear[i] = std::max(std::exp2(std::clamp(samples[i], -120.0, 120.0)) - kFloor, 0.0);
  const dng_vector rgb = RawLinearToRIMM(host, negative, settings, linear);
  // The floor goes back in before the logarithm, so a black colour yields 12 stops and not
  // infinity. If the brightest channel plus the floor is 0.25, the result is 2; a luminance of
  // 0.125 with the floor then makes grey -3 + 2 = -1.
  const real64 result = -Log2Pinned(std::max({rgb[0], rgb[1], rgb[2]}) + kFloor);
  grey = Log2Pinned(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] + kFloor) + result;
  return result;
}

namespace {

// The ICC colour-space signature (header bytes 16 to 19) of a kind.
bool ProfileFitsKind(const std::vector<uint8>& icc, uint32 kind) {
  // An ICC header takes 128 bytes; anything shorter, an empty profile included, fits no kind.
  if (icc.size() < 128) return false;
  // Indexed by the kind value, so the order must follow the kind constants.
  static const char* const kSignatures[4] = {"GRAY", "RGB ", "Lab ", "CMYK"};
  return kind < 4 && std::equal(icc.begin() + 16, icc.begin() + 20, kSignatures[kind]);
}

}  // namespace

void AppendStage_RenderedToRIMM(dng_host& host, wz_pipe& pipe, const wz_negative& negative) {
  const dng_color_space& rimm = dng_space_ProPhoto_Linear::Get();
  const uint32 planes = negative.ColorChannels();
  const dng_image* image = negative.Stage3Image();
  // Linear ProPhoto already: the 16-bit linear JPEG import.
  if (negative.SourceKind() == wz_source_jpeg && planes == 3 && image && image->PixelType() == ttShort) return;
  if (planes != 1 && planes != 3 && planes != 4) dng_throw_bad_format("a rendered image of an unknown colour kind");
  const uint32 kind = planes == 1 ? wz_zelv_gray : planes == 3 ? wz_zelv_rgb : wz_zelv_cmyk;
  const std::vector<uint8>& icc = negative.SourceICCProfile();
  bool embedded = ProfileFitsKind(icc, kind);
  // The engine's own spaces convert by their curve and matrix.
  const dng_color_space* known = nullptr;
  // The candidates are RGB and grey spaces only, so a CMYK profile goes straight to the colour
  // engine.
  if (embedded && kind != wz_zelv_cmyk) {
    const dng_color_space* candidates[] = {&dng_space_sRGB::Get(),        &dng_space_KelboRGB::Get(),
                                           &dng_space_ColorMatch::Get(),  &dng_space_ProPhoto::Get(),
                                           &dng_space_GrayGamma22::Get(), &dng_space_GrayGamma18::Get()};
    try {
      const int32 match = wz_find_matching_profile(icc.data(), uint32(icc.size()), 6, candidates);
      // A negative match means none was found; a match of the other kind, grey for RGB or the
      // reverse, is ignored too.
      if (match >= 0 && candidates[match]->IsMonochrome() == (kind == wz_zelv_gray)) known = candidates[match];
    } catch (const dng_exception& e) {
      // A transient error says nothing about the profile, so it must not turn into a silent
      // fallback to the default space.
      if (host.IsTransientError(e.ErrorCode())) throw;
      embedded = false;  // a profile the colour engine cannot read counts as none
    }
  }
  if (!embedded) {
    if (kind == wz_zelv_gray) known = &dng_space_GrayGamma22::Get();
    if (kind == wz_zelv_rgb) known = &dng_space_sRGB::Get();
  }
  if (known) {
    if (known->IsMonochrome()) {
      // Grey is made linear first and then spread to RGB, so this route also ends with three
      // planes.
      AppendStage_ConvertColorSpace(host, pipe, *known, dng_space_Gray_Linear::Get(), true, false);
      AppendStage_GrayToRGB(host, pipe);
    } else {
      AppendStage_ConvertColorSpace(host, pipe, *known, rimm, true, false);
    }
    return;
  }
  if (embedded) {
    try {
      AppendStage_Zelv(pipe, kind, nullptr, icc.data(), uint32(icc.size()), rimm, 1, false, 0, false);
      return;
    } catch (const dng_exception& e) {
      if (host.IsTransientError(e.ErrorCode())) throw;
    }
  }
  // Reached by CMYK without a usable profile, and by any kind whose embedded profile failed in the
  // stage above; no profile is passed.
  AppendStage_Zelv(pipe, kind, nullptr, nullptr, 0, rimm, 1, false, 0, false);
}

void wz_add_rendered_camera_profile(wz_negative& negative) {
  // The profile count makes a second call do nothing, since the first one adds a profile.
  if (!negative.IsRendered() || negative.ColorChannels() != 3 || negative.CameraProfileCount() != 0) return;
  auto profile = std::make_unique<dng_camera_profile>();
  // A colour matrix maps XYZ to camera space, so using the one into linear ProPhoto makes that
  // space the camera's.
  profile->SetColorMatrix1(dng_space_ProPhoto_Linear::Get().MatrixFromPCS());
  profile->SetCalibrationIlluminant1(23);  // D50
  negative.AddCameraProfile(std::move(profile));
  // Entries of 1 give white-balance factors of 1, hence 0 stops for the exposure split.
  negative.SetCameraNeutral(dng_vector_3(1.0, 1.0, 1.0));
}
