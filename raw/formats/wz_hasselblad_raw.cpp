/*
 * Reads a Hasselblad raw file by completing its parsed tags until they pass as a DNG, then
 * building a negative from them. ReadHasselbladNegative first declines files that are not its own,
 * then fills in the mosaic pattern, crop, white level, names and colour matrix before the validity
 * test. The area computed along the way is kept until the end, where the calibration opcodes trim
 * the image to it. Depending on the host, an embedded preview or a cached image takes the place of
 * the raw read.
 */
#include "raw/formats/wz_hasselblad_raw.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_camera_profile.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/formats/wz_hasselblad_calibration.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kHasselbladPrimaryPreview = 1;
constexpr uint32 kHasselbladAlternatePreview = 0x10001;

dng_matrix HasselbladMatrix(const real64 (&m)[9]) {
  dng_matrix out(3, 3);
  for (uint32 i = 0; i < 9; ++i) out[i / 3][i % 3] = m[i];
  return out;
}

// Half away from zero, as the crop values are rounded.
int64 HasselbladRound(real64 x) { return int64(x < 0 ? x - 0.5 : x + 0.5); }

// Offers each acceptable preview to the chooser by its longer side and reads the best one. When
// none fits, read keeps its false and the caller goes on to the raw image.
void ChooseHasselbladPreview(wz_host& host, dng_stream& stream, wz_info& info, wz_negative& negative, bool& read) {
  const dng_digest16& wanted = host.PreviewSettingsDigest();
  wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    dng_ifd* ifd = info.fIFD[i].get();
    if (!ifd) continue;
    if (ifd->fNewSubFileType != kHasselbladPrimaryPreview && ifd->fNewSubFileType != kHasselbladAlternatePreview)
      continue;
    if (!ifd->IsValidDNG(*info.fShared, i == 0 ? 0 : 0xFFFF + i)) continue;
    // Without a wanted digest only the primary preview counts; with one, either kind does if its
    // digest matches.
    const bool accepted = wanted.IsNull() ? ifd->fNewSubFileType == kHasselbladPrimaryPreview
                                          : ifd->fPreviewInfo.fSettingsDigest == wanted;
    if (!accepted) continue;
    const dng_int_rect& area = ifd->fActiveArea;
    chooser.AddCandidate(i, std::max(area.Width(), area.Height()));
  }
  const uint32 best = chooser.BestIndex();
  if (best == kWZNoPreview) return;
  read = wz_read_preview_ifd(host, negative, stream, static_cast<const wz_ifd&>(*info.fIFD[best]), false, false, false);
}

}  // namespace

// An unknown code returns false and leaves model untouched, so the caller must initialise it.
bool wz_hasselblad_model_for(int32 code, wz_hasselblad_model& model) {
  static const struct {
    int32 code;
    wz_hasselblad_model model;
  } kModels[] = {
      {4, {"-16", "Hasselblad 16", 9.0}},  {6, {"-22", "Hasselblad 22", 9.0}},  {7, {"-10", "Hasselblad 10", 6.8}},
      {8, {"-31", "Hasselblad 31", 6.8}},  {9, {"-39", "Hasselblad 39", 6.8}},  {11, {"-50", "Hasselblad 50", 6.0}},
      {12, {"-60", "Hasselblad 60", 6.0}}, {13, {"-40", "Hasselblad 40", 6.0}},
  };
  for (const auto& m : kModels) {
    if (m.code == code) {
      model = m.model;
      return true;
    }
  }
  return false;
}

// An empty matrix means there is none for this code and coating. Codes 4 and 6 ignore the coating;
// 11, 12 and 13 have a matrix only when coated.
dng_matrix wz_hasselblad_color_matrix(int32 code, bool coated) {
  static const real64 k16[9] = {0.8519, -0.326, -0.028, -0.5081, 1.3459, 0.1738, -0.1449, 0.296, 0.7809};
  static const real64 k31c[9] = {0.6016, -0.181, 0.0011, -0.4192, 1.2343, 0.2061, -0.1631, 0.3181, 0.7036};
  static const real64 k31u[9] = {0.5458, -0.1448, 0.0145, -0.4479, 1.2338, 0.2401, -0.1659, 0.3086, 0.671};
  static const real64 k39c[9] = {0.5427, -0.1147, 0.0173, -0.3834, 1.2073, 0.1969, -0.1444, 0.332, 0.5621};
  static const real64 k39u[9] = {0.3894, -0.011, 0.0287, -0.4672, 1.261, 0.2295, -0.2092, 0.41, 0.6196};
  static const real64 k50[9] = {0.5656, -0.0659, -0.0346, -0.3923, 1.2306, 0.1791, -0.1602, 0.3509, 0.5442};
  static const real64 k60[9] = {0.9662, -0.0684, -0.0279, -0.4903, 1.2293, 0.295, -0.0344, 0.1669, 0.6024};
  static const real64 k40[9] = {0.6159, -0.1402, -0.0177, -0.5439, 1.2762, 0.3007, -0.0955, 0.22, 0.7104};
  switch (code) {
    case 4:
    case 6: return HasselbladMatrix(k16);
    case 8: return HasselbladMatrix(coated ? k31c : k31u);
    case 9: return HasselbladMatrix(coated ? k39c : k39u);
    case 11: return coated ? HasselbladMatrix(k50) : dng_matrix();
    case 12: return coated ? HasselbladMatrix(k60) : dng_matrix();
    case 13: return coated ? HasselbladMatrix(k40) : dng_matrix();
    default: return dng_matrix();
  }
}

// Gives the rectangle to keep: the default crop with 4 pixels added on each side, cut to the
// image. Code 12 ignores the crop and uses fixed numbers.
dng_int_rect wz_hasselblad_area(int32 code, real64 cropOriginH, real64 cropOriginV, real64 cropSizeH, real64 cropSizeV,
                                uint32 width, uint32 height) {
  const int64 w = width, h = height;
  int64 t, l, b, r;
  if (code == 12) {
    // The fixed area, cut to the image it is for.
    t = 8;
    l = 40;
    b = 6724;
    r = 9004;
  } else {
    const int64 ov = HasselbladRound(cropOriginV), oh = HasselbladRound(cropOriginH);
    t = std::max<int64>(0, ov - 4);
    l = std::max<int64>(0, oh - 4);
    b = ov + HasselbladRound(cropSizeV) + 4;
    r = oh + HasselbladRound(cropSizeH) + 4;
    // Rounding down to even keeps the mosaic's phase, so the pattern still starts on the same
    // colour after the trim. A crop origin of 35 gives 31, then 30.
    t &= ~int64(1);
    l &= ~int64(1);
  }
  // Top and left are limited first so that the clamps below get a lower bound no greater than the
  // upper one. A crop wholly outside the image gives an empty area.
  t = std::min(t, h);
  l = std::min(l, w);
  b = std::clamp(b, t, h);
  r = std::clamp(r, l, w);
  return dng_int_rect(int32(t), int32(l), int32(b), int32(r));
}

// A null result declines the file; an image that is too large throws instead. Tags are edited in
// place in info, so the tests that recognise the file come before the edits.
std::unique_ptr<wz_negative> ReadHasselbladNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared) return nullptr;
  wz_shared* found = dynamic_cast<wz_shared*>(info.fShared.get());
  if (!found) return nullptr;
  wz_shared& shared = *found;
  if (shared.fDNGVersion != 0 || !shared.fUniqueCameraModel.StartsWith("Hasselblad", false)) return nullptr;
  if (shared.fHasselbladCalibration == 0 && shared.fHasselbladModel == 0) return nullptr;
  if (shared.fHasselbladCalibrationVersion > 30) return nullptr;
  // Marks the file as DNG 1.2 for the parsing and validity steps below. A nonzero version is also
  // what the test above declines, so this line must follow it.
  shared.fDNGVersion = 0x01020000;

  const int32 code = shared.fHasselbladModel;
  // Stays empty when the second directory is not the main raw image, and then no trim, seam or
  // channel gains are queued.
  dng_int_rect area;
  if (info.fIFDCount >= 2 && info.fIFD[1] && info.fIFD[1]->fNewSubFileType == 0) {
    dng_ifd& raw = *info.fIFD[1];
    raw.fLosslessJPEGBug16 = true;
    // A file without a mosaic pattern gets red, green / green, blue.
    if (raw.fCFARepeatPatternRows == 0) {
      raw.fCFARepeatPatternRows = raw.fCFARepeatPatternCols = 2;
      raw.fCFAPattern[0][0] = 0;
      raw.fCFAPattern[0][1] = 1;
      raw.fCFAPattern[1][0] = 1;
      raw.fCFAPattern[1][1] = 2;
      raw.fCFAPlaneColor[0] = 0;
      raw.fCFAPlaneColor[1] = 1;
      raw.fCFAPlaneColor[2] = 2;
      raw.fCFALayout = 1;
    }
    // Some files give the strip the image's exact size when the data run
    // to the file's end; an offset past the end is left to the read.
    if (uint64(raw.fImageWidth) * raw.fImageLength * 2 == raw.fTileByteCount[0] &&
        raw.fTileOffset[0] <= stream.Length()) {
      // The count is widened to the rest of the file, capped at what 32 bits hold.
      raw.fTileByteCount[0] = uint32(std::min<uint64>(stream.Length() - raw.fTileOffset[0], 0xFFFFFFFFu));
    }
    const real64 oh = raw.fDefaultCropOriginH.AsReal64(), ov = raw.fDefaultCropOriginV.AsReal64();
    area = wz_hasselblad_area(code, oh, ov, raw.fDefaultCropSizeH.AsReal64(), raw.fDefaultCropSizeV.AsReal64(),
                              raw.fImageWidth, raw.fImageLength);
    // A crop that starts before the area starts with it.
    raw.fDefaultCropOriginV = dng_unsigned_rational(uint32(std::max<int64>(0, HasselbladRound(ov) - area.t)), 1);
    raw.fDefaultCropOriginH = dng_unsigned_rational(uint32(std::max<int64>(0, HasselbladRound(oh) - area.l)), 1);
    // The active area starts at 0, 0 because it describes the image after the trim opcode has run.
    raw.fActiveArea = dng_int_rect_minus_point(area, dng_int_point(area.t, area.l));
    if (!shared.fHasBaselineExposure) {
      shared.fBaselineExposure = dng_signed_rational(-25, 100);
      shared.fHasBaselineExposure = true;
    }
    // Lowers the white level to 96 percent, rounded: 65535 becomes 62914.
    raw.fWhiteLevel[0] = std::floor(raw.fWhiteLevel[0] * 0.96 + 0.5);
    if (raw.fBayerGreenSplit == 0) raw.fBayerGreenSplit = 250;
  }

  const bool coated = shared.fHasselbladCoating == 4;
  wz_hasselblad_model model{};
  const bool known = wz_hasselblad_model_for(code, model);
  if (known) {
    dng_utf8_string name;
    name.Set(model.name);
    name.Append(coated ? "-Coated" : "-Uncoated");
    // The suffix is added to the camera's own name only if it is not there yet. That name must be
    // copied to the localized field before the unique one is replaced, for example by "Hasselblad
    // 39-Uncoated".
    if (!shared.fUniqueCameraModel.EndsWith(model.suffix, false)) shared.fUniqueCameraModel.Append(model.suffix);
    shared.fLocalizedCameraModel = shared.fUniqueCameraModel;
    shared.fUniqueCameraModel = name;
  }
  dng_camera_profile_tags& tags = shared.fCameraProfile;
  // A matrix from the file is kept; this default only fills a gap, so that the profile is not left
  // without one.
  if (tags.fColorMatrix1.IsEmpty()) {
    static const real64 kDefault[9] = {0.5656, -0.0659, -0.0346, -0.3923, 1.2306, 0.1791, -0.1602, 0.3509, 0.5442};
    tags.fColorMatrix1 = HasselbladMatrix(kDefault);
    if (tags.fColorPlanes == 0) tags.fColorPlanes = 3;
  }

  // Runs after the edits above, so it and the validity test work on the completed tags.
  info.PostParse(host);
  // Sized before the validity test, which would quietly decline a side
  // over 65000 and so hide why the file cannot be opened.
  if (info.fMainIndex >= 0 && info.fIFD[info.fMainIndex]) {
    const dng_ifd& main = *info.fIFD[info.fMainIndex];
    if (main.fImageWidth > kWZMaxDNGSide || main.fImageLength > kWZMaxDNGSide ||
        uint64(main.fImageWidth) * main.fImageLength > kWZMaxDNGPixels) {
      dng_throw_exception(wz_error_unsupported_size);
    }
  }
  if (!info.IsValidDNG()) {
    // Declined: the readers after this one see the file as it was parsed.
    shared.fDNGVersion = 0;
    return nullptr;
  }

  // Fills in the resolution only when both denominators are 0, that is, unset. A pitch of 6.0
  // micrometres gives 1000 / 6 = 166.67 pixels per millimetre, unit 4.
  if (info.fExif && known && model.pitch > 0 && info.fExif->fFocalPlaneXResolution.d == 0 &&
      info.fExif->fFocalPlaneYResolution.d == 0) {
    info.fExif->fFocalPlaneXResolution.SetReal64(1000.0 / model.pitch);
    info.fExif->fFocalPlaneYResolution.SetReal64(1000.0 / model.pitch);
    info.fExif->fFocalPlaneResolutionUnit = 4;
  }

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->Metadata().SetSourceMIME("image/x-hasselblad-raw");
  negative->Parse(host, stream, info);
  negative->SetSourceKind(wz_source_maker_raw);

  if (host.NeedsMeta()) {
    auto matrix = std::make_unique<dng_camera_profile>();
    matrix->SetName("Matrix");
    const dng_matrix m = wz_hasselblad_color_matrix(code, coated);
    if (m.NotEmpty()) matrix->SetColorMatrix1(m);
    // The built-in matrix takes over only if it is valid and the sole profile is the one named
    // "Embedded"; any other set of profiles is left as it is.
    const bool replace = m.NotEmpty() && matrix->IsValid(3) && negative->CameraProfileCount() == 1 &&
                         negative->CameraProfileByIndex(0).Name().Matches("Embedded", true);
    // The old profile is cleared before Build and the new one added after it, so Build runs on an
    // empty list in this case.
    if (replace) negative->ClearCameraProfiles();
    wz_camera_profile::Build(host, *negative, kBuiltinProfileNoModelCode);
    if (replace) negative->AddCameraProfile(std::move(matrix));
  }

  // The engine pointer is null for a plain dng_host, which then gets neither a preview nor the
  // cache.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && engine->UseEmbeddedPreview()) {
    bool read = false;
    ChooseHasselbladPreview(*engine, stream, info, *negative, read);
    // A preview that was read ends the work here, with no raw data and no calibration opcodes.
    if (read) return negative;
  }
  // The cache is tried only if an image is wanted; a hit skips both the raw read and the opcodes.
  if (host.NeedsImage() && !(engine && engine->ReadFromNegativeCache(*negative))) {
    negative->ReadStage1Image(host, stream, info);
    // Must follow the stage 1 read: it takes the image's size from there and throws a program
    // error without it.
    wz_add_hasselblad_opcodes(host, *negative, stream, info, area);
  }
  return negative;
}
