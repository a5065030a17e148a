/*
 * Works out how an image area lies on the camera's sensor and turns a lens profile's normalised
 * model into pixel units for that area. Pixel density comes from the EXIF data or the lens-profile
 * manager and is gathered with the image's scales in a resolution info; the sensor mapping derives
 * millimetres, crop factor and focal length from it, and the profile geometry uses that mapping to
 * adapt the profile's focal lengths. The Compute methods throw when a value is unusable, and the
 * Make functions turn this into null. Points hold the vertical value first.
 */
#include "raw/lens/wz_lens_profile_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_match_key.h"

namespace {

const real64 kFullFrameDiagonalMM = std::hypot(kFullFrameHeightMM, kFullFrameWidthMM);

// NaN fails the first comparison, infinity the second.
bool Usable(real64 x) { return x > 0.0 && std::isfinite(x); }

// Geometry that cannot be computed is no correction, not a failed render.
[[noreturn]] void Unplaceable() { dng_throw_exception(dng_error_internal_check); }

// Converts pixels per EXIF focal-plane unit (inch, centimetre, millimetre, micrometre) to pixels
// per millimetre: 5080 per inch becomes 200. An unknown unit gives 0, which sends FromExif to its
// estimate from the focal lengths.
real64 FocalPlaneUnitFactor(uint32 unit) {
  switch (unit) {
    case 2: return 1.0 / 25.4;
    case 3: return 0.1;
    case 4: return 1.0;
    case 5: return 1000.0;
    default: return 0.0;
  }
}

real64 LevelScaleOf(const wz_negative& negative) {
  try {
    return negative.LevelScaleFactor(0);
  } catch (const dng_exception&) {
    return 0.0;  // a final size of 0: no level scale, so nothing valid
  }
}

dng_point_real64 FromExif(const wz_negative& negative) {
  if (negative.HasExifFocalPlaneXResolution() && negative.HasExifFocalPlaneYResolution()) {
    const real64 factor = FocalPlaneUnitFactor(negative.ExifFocalPlaneResolutionUnit());
    if (factor > 0.0) {
      return dng_point_real64(negative.ExifFocalPlaneYResolution().AsReal64() * factor,
                              negative.ExifFocalPlaneXResolution().AsReal64() * factor);
    }
  }
  // Without a usable resolution tag, density is estimated from the image diagonal and the 35 mm
  // equivalent focal length. For 6000 x 4000 pixels, 50 mm and an equivalent of 75 mm, the crop is
  // 1.5; a full-frame diagonal of 43.27 mm then gives 7211 / 28.84, about 250 pixels per
  // millimetre.
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3 || !negative.HasExifFocalLength() || !negative.HasExifFocalLengthIn35mmFilm()) return {};
  const real64 focal = negative.ExifFocalLength().AsReal64();
  const real64 level = LevelScaleOf(negative);
  const real64 aspect = negative.PixelAspect();
  if (!Usable(focal) || !Usable(level) || !Usable(aspect)) return {};
  // Dividing by the level scale refers the size to the unscaled level; the sensor mapping
  // multiplies the scale back in.
  const real64 v = stage3->Height() / level;
  const real64 h = stage3->Width() / level * aspect;
  // An equivalent length of 0 makes the crop 0 and the density 0, which the caller rejects as
  // unusable.
  const real64 crop = negative.ExifFocalLengthIn35mmFilm() / focal;
  const real64 density = std::hypot(h, v) / (kFullFrameDiagonalMM / crop);
  return dng_point_real64(density, density);
}

bool BothUsable(const dng_point_real64& p) { return Usable(p.v) && Usable(p.h); }

}  // namespace

// The EXIF density wins unless the manager's is usable too and flagged as overriding. When neither
// is usable the result is 0 on both axes, which IsValid later refuses.
dng_point_real64 SensorPixelsPerMillimetre(const wz_negative& negative) {
  const dng_point_real64 a = FromExif(negative);
  dng_point_real64 b;
  bool overrides = false;
  // Get throws without an instance, hence the test; b then stays unusable.
  if (wz_lens_profile_manager::Exists()) b = wz_lens_profile_manager::Get()->GetSensorScale(negative, overrides);
  const bool aUsable = BothUsable(a), bUsable = BothUsable(b);
  if (aUsable && bUsable) return overrides ? b : a;
  if (aUsable) return a;
  if (bUsable) return b;
  return dng_point_real64(0.0, 0.0);
}

wz_negative_resolution_info wz_negative_resolution_info::FromNegative(const wz_negative& negative) {
  wz_negative_resolution_info r;
  const dng_point_real64 density = SensorPixelsPerMillimetre(negative);
  r.fPixelsPerMMV = density.v;
  r.fPixelsPerMMH = density.h;
  r.fDefaultScaleV = negative.DefaultScaleV().AsReal64();
  r.fDefaultScaleH = negative.DefaultScaleH().AsReal64();
  r.fPixelAspect = negative.PixelAspect();
  r.fLevelScale = LevelScaleOf(negative);
  if (const dng_image* stage3 = negative.Stage3Image()) {
    r.fBounds = stage3->Bounds();
    r.fHeight = stage3->Height();
    r.fWidth = stage3->Width();
  }
  return r;
}

// Width and height need their own finiteness tests, since infinity passes "> 1.0".
bool wz_negative_resolution_info::IsValid() const {
  return Usable(fPixelsPerMMV) && Usable(fPixelsPerMMH) && fBounds.NotEmpty() && fWidth > 1.0 && fHeight > 1.0 &&
         std::isfinite(fWidth) && std::isfinite(fHeight) && Usable(fDefaultScaleV) && Usable(fDefaultScaleH) &&
         Usable(fPixelAspect) && Usable(fLevelScale);
}

// The tag and the order of the writes are part of the fingerprint: changing either changes it for
// the same values. Negative bounds wrap to distinct unsigned values, so no two rectangles are
// confused.
void wz_negative_resolution_info::Fingerprint(dng_stream& stream) const {
  static const char kTag[] = "wz_negative_resolution_info";
  stream.WriteBytes(kTag, uint32(std::strlen(kTag)));
  stream.WriteReal64(fPixelsPerMMH);
  stream.WriteReal64(fPixelsPerMMV);
  stream.WriteUInt32(uint32(fBounds.t));
  stream.WriteUInt32(uint32(fBounds.l));
  stream.WriteUInt32(uint32(fBounds.b));
  stream.WriteUInt32(uint32(fBounds.r));
  stream.WriteReal64(fWidth);
  stream.WriteReal64(fHeight);
  stream.WriteReal64(fDefaultScaleH);
  stream.WriteReal64(fDefaultScaleV);
  stream.WriteReal64(fPixelAspect);
  stream.WriteReal64(fLevelScale);
}

// A focal length of 0 is accepted and yields a normalised focal length of 0, which the profile
// geometry takes as unknown. Fields are filled as the work proceeds, so an object whose Compute
// threw must be dropped, as Make does.
void wz_lens_sensor_mapping::Compute(const wz_negative_resolution_info& r, const dng_int_rect& area, real64 f) {
  if (!r.IsValid() || !(f >= 0.0) || !std::isfinite(f)) Unplaceable();
  fResolution = r;
  fTop = area.t;
  fLeft = area.l;
  fBottom = area.b;
  fRight = area.r;
  if (area.IsEmpty()) Unplaceable();
  const real64 h = std::max(fBottom - fTop, 0.0), w = std::max(fRight - fLeft, 0.0);
  fMaxDimension = std::max(h, w);
  fDiagonalPixels = std::hypot(h, w);
  // The area is taken as a scaled rendering of the stage 3 image. When it is smaller both ways,
  // the larger scale serves both axes and the shorter one counts as cropped: 3000 x 1000 out of
  // 6000 x 4000 gives 0.5 and 0.25, so 0.5 is used and the area covers the full sensor width but
  // half its height.
  fScaleH = w / r.fWidth;
  fScaleV = h / r.fHeight;
  if (fScaleH < 1.0 && fScaleV < 1.0) fScaleH = fScaleV = std::max(fScaleH, fScaleV);
  fPixelsPerMMH = r.fPixelsPerMMH * r.fLevelScale / r.fDefaultScaleH * fScaleH;
  fPixelsPerMMV = r.fLevelScale * r.fPixelsPerMMV / r.fDefaultScaleV * fScaleV;
  fSensorMMH = w / fPixelsPerMMH;
  fSensorMMV = h / fPixelsPerMMV;
  fDiagonalMM = std::hypot(fSensorMMH, fSensorMMV);
  // Huge densities can still leave nothing to divide by.
  if (!Usable(fDiagonalMM)) Unplaceable();
  fDiagonalPixelsPerMM = fDiagonalPixels / fDiagonalMM;
  fCropFactor = kFullFrameDiagonalMM / fDiagonalMM;
  fFocalLengthMM = f;
  fFocalLengthPixels = fDiagonalPixelsPerMM * f;
  // Focal length in units of the longer side, the form profiles use: 50 mm at 250 pixels per
  // millimetre is 12500 pixels, or 2.083 for a side of 6000.
  fNormalizedFocalLength = fFocalLengthPixels / fMaxDimension;
}

std::unique_ptr<wz_lens_sensor_mapping> wz_lens_sensor_mapping::Make(const wz_negative_resolution_info& resolution,
                                                                     const dng_int_rect& area, real64 focalLengthMM) {
  try {
    auto mapping = std::make_unique<wz_lens_sensor_mapping>();
    mapping->Compute(resolution, area, focalLengthMM);
    return mapping;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<wz_lens_sensor_mapping> wz_lens_sensor_mapping::FromNegative(const wz_negative& negative) {
  try {
    const dng_image* stage3 = negative.Stage3Image();
    if (!stage3) return nullptr;
    // The area is the whole stage 3 image, so both area scales come out as 1.
    return Make(wz_negative_resolution_info::FromNegative(negative), stage3->Bounds(),
                negative.ExifFocalLength().AsReal64());
  } catch (...) {
    return nullptr;
  }
}

// Chooses the focal lengths for this image in units of the longer side, then converts them to
// pixels. The format factor may be 0 or negative here, which only closes the branches that need
// it.
void wz_lens_profile_geometry::Compute(const wz_negative_resolution_info& r, const wz_lens_profile_info& info,
                                       const wz_lens_profile_common& common, const dng_int_rect& area, real64 f) {
  if (area.IsEmpty()) Unplaceable();
  const real64 s = info.fSensorFormatFactor;
  // The centres must be finite because clamp passes NaN through.
  if (!std::isfinite(f) || !std::isfinite(s) || !Usable(r.fPixelAspect) || !std::isfinite(common.fImageXCenter) ||
      !std::isfinite(common.fImageYCenter)) {
    Unplaceable();
  }
  fTop = area.t;
  fLeft = area.l;
  fBottom = area.b;
  fRight = area.r;
  const real64 h = std::max(fBottom - fTop, 0.0), w = std::max(fRight - fLeft, 0.0);
  const real64 d = std::max(h, w);

  // A profile's centre is the calibration's principal point over the image
  // width and height, in coordinates whose integers are pixel centres: it
  // lies at left + W * c here, as its writer measured it.
  fCenterRow = fTop + h * std::clamp(common.fImageYCenter, 0.0, 1.0);
  fCenterCol = fLeft + w * std::clamp(common.fImageXCenter, 0.0, 1.0);
  fPixelAspect = r.fPixelAspect;
  // The farthest pixel centre from the optical centre; the last one is at right - 1. For columns 0
  // to 6000 and a centre of 3000 the distances are 2999 and 3000, so 3000 is kept.
  fMaxDistanceH = std::max(std::fabs(fRight - 1.0 - fCenterCol), std::fabs(fLeft - fCenterCol));
  fMaxDistanceV = std::max(std::fabs(fBottom - 1.0 - fCenterRow), std::fabs(fTop - fCenterRow));

  const std::unique_ptr<wz_lens_sensor_mapping> mapping = wz_lens_sensor_mapping::Make(r, area, f);
  // A mapping that cannot be made counts as an unknown focal length, not as a failure.
  real64 n = mapping ? mapping->fNormalizedFocalLength : 0.0;
  real64 fx = common.fFocalLengthX, fy = common.fFocalLengthY;
  if (n <= kMinLensFocalLength) {
    // The image says nothing about its focal length: the model's stand.
  } else if (fx <= kMinLensFocalLength || fy <= kMinLensFocalLength) {
    // The profile has no focal length of its own, so the image's is used on both axes. A profile
    // without an image size also sets a lower bound from its format factor: at 50 mm, factor 1.5
    // and a full-frame width of 36 mm, the sensor is 24 mm wide and the bound is 2.083.
    if (info.HasNoImageSize() && s > 0.0 && f > 0.0) n = std::max(n, f / (kFullFrameWidthMM / s));
    fx = fy = n;
  } else if (!mapping || mapping->fCropFactor <= 0.0 || s <= 0.0 || mapping->fCropFactor / s <= kSensorCropTolerance) {
    // The image's sensor is the profile's or larger.
  } else {
    const real64 p = info.PixelsPerMillimetre();
    const real64 longSide = std::max(real64(info.fImageWidth), real64(info.fImageLength));
    if (!Usable(p) || !Usable(longSide)) {
      // Without the profile's pixel density only the ratio of the two focal lengths can be kept.
      // The vertical one is computed first because it needs the old horizontal one.
      fy = fy * n / fx;
      fx = n;
    } else {
      // The image's sensor is smaller than the profile's, so the focal length goes through
      // millimetres: a long side of 7200 with fx 1.0 at 200 pixels per millimetre is 36 mm, which
      // at the image's 250 is 9000 pixels, or 1.5 of a 6000 side.
      const real64 rescaled = (longSide * fx / p) * mapping->fDiagonalPixelsPerMM / d;
      fy = (fy / fx) * rescaled;
      fx = rescaled;
    }
  }
  // Also refuses focal lengths that are not finite.
  if (!(fx >= kMinLensFocalLength) || !(fy >= kMinLensFocalLength) || !std::isfinite(fx) || !std::isfinite(fy)) {
    Unplaceable();
  }

  fFocalPixelsH = d * fx;
  fFocalPixelsV = d * fy;
  // The pixel aspect corrects the axis that is not the longer one; either way the vertical to
  // horizontal ratio is multiplied by it. A square area takes the first branch.
  if (w == d) {
    fFocalPixelsV *= fPixelAspect;
  } else {
    fFocalPixelsH /= fPixelAspect;
  }
  // Distances in units of the focal length, the scale in which the maximum radius below is
  // measured.
  fMaxNormalizedH = fMaxDistanceH / fFocalPixelsH;
  fMaxNormalizedV = fMaxDistanceV / fFocalPixelsV;
  fMaxRadiusPixels = std::hypot(fPixelAspect * fMaxDistanceH, fMaxDistanceV);
  fMaxRadiusPixels2 = fMaxRadiusPixels * fMaxRadiusPixels;
  fMaxRadius = std::hypot(fMaxNormalizedH, fMaxNormalizedV);
  fMaxRadius2 = fMaxRadius * fMaxRadius;
}

std::unique_ptr<wz_lens_profile_geometry> wz_lens_profile_geometry::Make(const wz_negative_resolution_info& resolution,
                                                                         const wz_lens_profile_info& info,
                                                                         const wz_lens_profile_common& common,
                                                                         const dng_int_rect& area,
                                                                         real64 focalLengthMM) {
  try {
    auto geometry = std::make_unique<wz_lens_profile_geometry>();
    geometry->Compute(resolution, info, common, area, focalLengthMM);
    return geometry;
  } catch (...) {
    return nullptr;
  }
}

// The same model in absolute pixels: the focal lengths are in pixels and the centre is a position
// in the image's coordinates, not a fraction of its size.
wz_lens_profile_common wz_lens_profile_geometry::AsPixelModel() const {
  wz_lens_profile_common model;
  model.fFocalLengthX = fFocalPixelsH;
  model.fFocalLengthY = fFocalPixelsV;
  model.fImageXCenter = fCenterCol;
  model.fImageYCenter = fCenterRow;
  model.fResidualMeanError = -1.0;
  model.fResidualStandardDeviation = -1.0;
  return model;
}

std::unique_ptr<wz_lens_profile_geometry> wz_lens_profile_node::MakeGeometry(const wz_negative& negative,
                                                                             const dng_int_rect& area,
                                                                             const wz_lens_profile_info& info) const {
  try {
    // Uses the vignetting model's centre and focal lengths with the node's own focal length, not
    // the one in the negative's EXIF data.
    return wz_lens_profile_geometry::Make(wz_negative_resolution_info::FromNegative(negative), info,
                                          fVignetting.fCommon, area, fFocalLength);
  } catch (...) {
    return nullptr;
  }
}

wz_lens_profile_match_key wz_lens_profile_match_key::FromNegative(const wz_negative& negative) {
  wz_lens_profile_match_key key;
  key.fExifMake = negative.ExifMake();
  key.fExifModel = negative.ExifModel();
  key.fCameraModelName = negative.ModelName();
  key.fLens.FromNegative(negative);
  key.fIsRaw = negative.IsRaw();
  // Stays 0 when no sensor mapping can be made, for example without a stage 3 image; the key is
  // still built.
  key.fSensorFormatFactor = 0.0;
  if (const std::unique_ptr<wz_lens_sensor_mapping> mapping = wz_lens_sensor_mapping::FromNegative(negative)) {
    key.fSensorFormatFactor = mapping->fCropFactor;
  }
  // Comes last, once the crop factor and the other fields have their final values.
  key.ComputeFingerprint();
  return key;
}
