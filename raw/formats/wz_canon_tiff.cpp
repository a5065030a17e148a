/*
 * Builds a negative from a TIFF whose raw data is found through an offset in the shared record.
 * The reader first checks what identifies the file and returns null on a mismatch. It then moves
 * the EXIF record out of info and sets metadata, white balance and image in that order, leaving
 * early when a preview or a cached image serves the host or when no image is wanted. Once the
 * negative exists, null is no longer returned.
 */
#include "raw/formats/wz_canon_tiff.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/stages/wz_white_balance.h"

namespace {

struct TiffRawModel {
  uint32 code;
  uint32 frameWidth, rawHeight;
  uint32 cropH, cropV, cropWidth, cropHeight;
  uint32 lowISO;  // the ISO that loses 0.65 of baseline exposure
};

constexpr TiffRawModel kTiffRawModels[] = {
    {0, 2496, 1662, 16, 7, 2464, 1648, 100},
    {5, 4082, 2718, 9, 7, 4064, 2704, 50},
};

constexpr uint64 kMinimumRawBytes = 0x80000;

const TiffRawModel* FindTiffRawModel(int32 code) {
  for (const TiffRawModel& m : kTiffRawModels)
    if (int32(m.code) == code) return &m;
  return nullptr;
}

// The shift changes the temperature alone; the tint found for the white is kept.
dng_xy_coordinate ShiftedWhite(const dng_xy_coordinate& white, real64 steps) {
  dng_temperature_tint tt(white);
  tt.SetTemperature(wz_canon_shifted_temperature(tt.Temperature(), steps));
  return tt.ToXY();
}

}  // namespace

real64 wz_canon_shifted_temperature(real64 temperature, real64 steps) {
  // Positive steps raise the temperature: 5000 K is 200 mireds, two steps make that 190, and the
  // result is about 5263 K. For 10000 K and 20 steps the difference is 0, which the clamp lifts to
  // 20 mireds, or 50000 K.
  const real64 mired = std::clamp(1.0e6 / temperature - 5.0 * steps, 1.0e6 / 50000, 1.0e6 / 2000);
  return 1.0e6 / mired;
}

std::unique_ptr<wz_negative> ReadCanonTIFFRawNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || !info.fExif || info.fIFDCount < 1) return nullptr;
  wz_shared& shared = info.Shared();
  const TiffRawModel* model = FindTiffRawModel(shared.fModelCode);
  if (!model || info.fExif->fPixelXDimension == 0 || info.fExif->fPixelYDimension == 0) return nullptr;
  const uint64 offset = shared.fRawDataOffset, length = stream.Length();
  // The offset is compared with the length before the subtraction, since the unsigned difference
  // would wrap for an offset past the end.
  if (offset == 0 || offset > length || length - offset < kMinimumRawBytes) return nullptr;

  wz_ifd raw;
  raw.fJPEGInterchangeFormat = offset;
  raw.fJPEGInterchangeFormatLength = length - offset;
  if (!raw.AdoptJPEGFrame(stream, false)) return nullptr;
  // The frame height is still that of the JPEG here: 831 rows for model code 0 and 1359 for code
  // 5. The doubling must come after this test.
  if (raw.fImageWidth != model->frameWidth || raw.fImageLength != model->rawHeight / 2 || raw.fSamplesPerPixel != 2 ||
      raw.fBitsPerSample[0] != 12 || raw.fBitsPerSample[1] != 12) {
    return nullptr;
  }
  // Each frame row is two rows of the Bayer image.
  raw.fImageLength *= 2;
  // One component instead of two with twice the rows keeps the sample count: 2496 x 831 x 2 equals
  // 2496 x 1662.
  raw.fTileLength *= 2;
  raw.fSamplesPerPixel = 1;
  raw.fPhotometricInterpretation = piCFA;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-canon-raw");
  const dng_ifd& first = *info.fIFD[0];
  if (first.fOrientation >= 1 && first.fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(first.fOrientation));
  }
  // The record leaves info here, so the checks that can decline the file have to come earlier. The
  // ISO test below needs the record to be in the negative already.
  negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, model->code);
  negative->SetDefaultCropOrigin(dng_unsigned_rational(model->cropH, 1), dng_unsigned_rational(model->cropV, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(model->cropWidth, 1), dng_unsigned_rational(model->cropHeight, 1));
  // The correction is relative to the exposure the negative holds at this point, so it has to
  // follow the model defaults.
  if (negative->ExifISOSpeed() == model->lowISO) negative->SetBaselineExposure(negative->BaselineExposure() - 0.65);

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine) {
    const wz_ifd* ifd0 = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{ifd0, false, true, false}}, true)) return negative;
  }
  if (!host.NeedsImage()) return negative;

  // A neutral is taken when its three entries are all positive; otherwise the white point is the
  // fallback, if both its coordinates are positive.
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0) {
    negative->SetCameraNeutral(shared.fMakerNeutral);
  } else if (shared.fCameraWhiteXY.x > 0 && shared.fCameraWhiteXY.y > 0) {
    negative->SetCameraWhiteXY(shared.fCameraWhiteXY);
  }
  if (shared.fCanonTemperature != 0) {
    negative->SetCameraWhiteXY(wz_temperature_tint_to_xy(shared.fCanonTemperature, 0));
  }
  const int32 shift = shared.fWBShiftTemperature;
  if (shift != 0) {
    if (negative->HasCameraNeutral()) {
      // The shift is defined on a temperature, so the neutral is turned into a white point, moved,
      // and turned back through the same colour spec.
      std::unique_ptr<dng_color_spec> spec = negative->MakeColorSpec(dng_camera_profile_id());
      spec->SetWhitePointXY(ShiftedWhite(spec->NeutralToWhitePointXY(negative->CameraNeutral()), shift));
      negative->SetCameraNeutral(spec->CameraNeutralVector());
    } else if (negative->HasCameraWhiteXY()) {
      negative->SetCameraWhiteXY(ShiftedWhite(negative->CameraWhiteXY(), shift));
    }
  }
  // The white balance is set before this point because a cache hit returns at once and skips the
  // JPEG decoding and the white level measurement below.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  const dng_int_rect bounds(0, 0, int32(model->rawHeight), int32(model->frameWidth));
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  raw.ReadImage(host, stream, *image);
  // The level is measured from the decoded samples, so it has to follow ReadImage and come before
  // the image is handed to the negative.
  negative->SetWhiteLevel(wz_area_white_level(host, *image, bounds, 4095, 3500, 0.005, 100));
  wz_adopt_bayer_raw_image(*negative, image, 0);
  return negative;
}
