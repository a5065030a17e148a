/*
 * Copies and orders the record of a camera, a lens and a shot, and derives the values that its
 * stored fields leave out. Each derivation goes through its sources in a fixed order, a positive
 * stored value first, then a calculation, and for the crop factor a table of models last. The crop
 * factor feeds both the 35 mm equivalent and the focal length in pixels, and is kept in the record
 * once found. The comparisons build on each other, and ShotOrder and SameShot run the same five of
 * them.
 */
#include "calibration/profiles/TCameraProfile.h"

#include <cctype>
#include <cmath>

namespace {

// Crop factors of cameras whose images carry neither a 35 mm equivalent
// focal length nor a focal-plane resolution. Matched exactly on make and
// model; the first match wins.
struct CropFactorRow {
  // Compared with the whole stored text, case included, so "Canon EOS-1DS" and "Canon EOS-1Ds Mark
  // II" must stay spelled as they are.
  const char* make;
  const char* model;
  float factor;
};

// The row of null pointers at the end stops the lookup, so new rows go above it.
constexpr CropFactorRow kCropFactors[] = {
    {"Canon", "Canon EOS 1000D", 1.6f},
    {"Canon", "Canon EOS 10D", 1.6f},
    {"Canon", "Canon EOS 20D", 1.6f},
    {"Canon", "Canon EOS 30D", 1.6f},
    {"Canon", "Canon EOS 40D", 1.6f},
    {"Canon", "Canon EOS 50D", 1.6f},
    {"Canon", "Canon EOS D30", 1.6f},
    {"Canon", "Canon EOS D60", 1.6f},
    {"Canon", "Canon EOS DIGITAL REBEL", 1.6f},
    {"Canon", "Canon EOS DIGITAL REBEL XSi", 1.6f},
    {"Canon", "Canon EOS DIGITAL REBEL XT", 1.6f},
    {"Canon", "Canon EOS DIGITAL REBEL XTi", 1.6f},
    {"Canon", "Canon EOS 5D", 1.0f},
    {"Canon", "Canon EOS 5D Mark II", 1.0f},
    {"Canon", "Canon EOS K215", 1.0f},
    {"Canon", "Canon EOS-1DS", 1.0f},
    {"Canon", "Canon EOS-1Ds Mark II", 1.0f},
    {"Canon", "Canon EOS-1D", 1.3f},
    {"Canon", "Canon EOS-1D Mark II", 1.3f},
    {"Canon", "Canon EOS-1D Mark II N", 1.3f},
    {"Canon", "Canon EOS-1D Mark III", 1.3f},
    {"Canon", "Canon PowerShot G10", 4.55f},
    {"Canon", "Canon PowerShot G2", 4.55f},
    {"Canon", "Canon PowerShot G3", 4.55f},
    {"Canon", "Canon PowerShot G9", 4.55f},
    {"Canon", "Canon PowerShot G5", 4.84f},
    {"Canon", "Canon PowerShot G6", 4.84f},
    {"Canon", "Canon PowerShot G7", 4.84f},
    {"Canon", "Canon PowerShot S30", 4.84f},
    {"Canon", "Canon PowerShot S40", 4.84f},
    {"Canon", "Canon PowerShot S45", 4.84f},
    {"Canon", "Canon PowerShot S50", 4.84f},
    {"Canon", "Canon PowerShot S60", 4.84f},
    {"Canon", "Canon PowerShot S70", 4.84f},
    {"Canon", "Canon PowerShot Pro1", 3.93f},
    {"NIKON", "COOLPIX P6000", 4.63415f},
    {"NIKON", "E5400", 4.84f},
    {"NIKON", "E8400", 3.93f},
    {"NIKON", "E8700", 3.93f},
    {"NIKON", "E8800", 3.93f},
    {"NIKON CORPORATION", "NIKON D1", 1.5f},
    {"NIKON CORPORATION", "NIKON D100", 1.5f},
    {"NIKON CORPORATION", "NIKON D1H", 1.5f},
    {"NIKON CORPORATION", "NIKON D1X", 1.5f},
    {"NIKON CORPORATION", "NIKON D200", 1.5f},
    {"NIKON CORPORATION", "NIKON D2H", 1.5f},
    {"NIKON CORPORATION", "NIKON D2Hs", 1.5f},
    {"NIKON CORPORATION", "NIKON D2X", 1.5f},
    {"NIKON CORPORATION", "NIKON D2Xs", 1.5f},
    {"NIKON CORPORATION", "NIKON D300", 1.5f},
    {"NIKON CORPORATION", "NIKON D40", 1.5f},
    {"NIKON CORPORATION", "NIKON D40X", 1.5f},
    {"NIKON CORPORATION", "NIKON D50", 1.5f},
    {"NIKON CORPORATION", "NIKON D60", 1.5f},
    {"NIKON CORPORATION", "NIKON D70", 1.5f},
    {"NIKON CORPORATION", "NIKON D70s", 1.5f},
    {"NIKON CORPORATION", "NIKON D80", 1.5f},
    {"NIKON CORPORATION", "NIKON D90", 1.5f},
    {"NIKON CORPORATION", "NIKON D3", 1.0f},
    {"NIKON CORPORATION", "NIKON D3X", 1.0f},
    {"NIKON CORPORATION", "NIKON D700", 1.0f},
    {"SIGMA", "SIGMA DP1", 1.7f},
    {"SIGMA", "SIGMA DP2", 1.7f},
    {"SIGMA", "SIGMA SD10", 1.7f},
    {"SIGMA", "SIGMA SD14", 1.7f},
    {"SIGMA", "SIGMA SD9", 1.7f},
    {"SONY", "DSC-R1", 1.6f},
    {"SONY", "DSC-V3", 4.84f},
    {"SONY", "DSLR-A100", 1.5f},
    {"SONY", "DSLR-A200", 1.5f},
    {"SONY", "DSLR-A300", 1.5f},
    {"SONY", "DSLR-A350", 1.5f},
    {"SONY", "DSLR-A700", 1.5f},
    {"SONY", "DSLR-A900", 1.0f},
    {nullptr, nullptr, 0.0f},
};

// Maker's typical crop factor, used only when defaults are allowed and
// nothing better is known. Searched in this order as substrings.
struct MakerCrop {
  // Must be in capitals, because it is searched for in the upper-cased make.
  const char* upperMake;
  float factor;
};

// "NIKON CORPORATION" contains "NIKON" and so gets 1.5.
constexpr MakerCrop kMakerCrops[] = {
    {"CANON", 1.6f}, {"NIKON", 1.5f}, {"SIGMA", 1.7f}, {"OLYMPUS", 2.0f}, {"PANASONIC", 2.0f}, {"LEICA", 2.0f},
};

// Diagonal of the 24 x 36 mm frame.
const float kFullFrameDiagonal = std::sqrt(24.0f * 24.0f + 36.0f * 36.0f);

std::string UpperCase(const std::string& s) {
  std::string out(s);
  // The cast matters for bytes above 127: toupper is undefined for negative values other than EOF,
  // which a signed char would give.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Needs a positive argument; both callers test for that first.
float Log2f(float v) { return std::log(v) / std::log(2.0f); }

// Takes 64 bits so that the difference of two unsigned 32-bit sizes keeps its sign instead of
// wrapping.
int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareStrings(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareRoughly(float a, float b) {
  // 50.005 and 50.0 count as equal, 50.02 and 50.0 do not.
  if (std::fabs(a - b) < 0.01f) return 0;
  return a < b ? -1 : 1;
}

}  // namespace

// The fields that CopyShared leaves out start empty here, whereas an assignment keeps the target's
// own.
TCameraProfile::TCameraProfile(const TCameraProfile& other) { CopyShared(other); }

TCameraProfile& TCameraProfile::operator=(const TCameraProfile& other) { return CopyFrom(other); }

TCameraProfile& TCameraProfile::CopyFrom(const TCameraProfile& other) {
  if (this != &other) CopyShared(other);
  return *this;
}

// The list is kept by hand: a new field has to be added here, or copies will lack it.
void TCameraProfile::CopyShared(const TCameraProfile& o) {
  fProfileName = o.fProfileName;
  fMake = o.fMake;
  fModel = o.fModel;
  fSerialNumber = o.fSerialNumber;
  fLens = o.fLens;
  fLensID = o.fLensID;
  fLensInfo = o.fLensInfo;
  fCameraPrettyName = o.fCameraPrettyName;
  fLensPrettyName = o.fLensPrettyName;
  fMaxApertureValue = o.fMaxApertureValue;
  fExposureProgram = o.fExposureProgram;
  fExposureTime = o.fExposureTime;
  fShutterSpeedValue = o.fShutterSpeedValue;
  fApertureValue = o.fApertureValue;
  fFNumber = o.fFNumber;
  fISO = o.fISO;
  fFocalLength = o.fFocalLength;
  fFocalLengthIn35mmFilm = o.fFocalLengthIn35mmFilm;
  fSensorWidth = o.fSensorWidth;
  fSensorHeight = o.fSensorHeight;
  fImageWidth = o.fImageWidth;
  fImageLength = o.fImageLength;
  fXResolution = o.fXResolution;
  fYResolution = o.fYResolution;
  // The cached factor travels with the fields it came from. A 0 is copied as well, so the target
  // does not keep a factor derived from its old values.
  fCropFactor = o.fCropFactor;
  fRawProfile = o.fRawProfile;
  fFocusDistance = o.fFocusDistance;
}

// Returns a reference to a member, so it lasts no longer than the record and follows later changes
// to that text. It is empty when all three texts are.
const std::string& TCameraProfile::CameraPrettyName() const {
  if (!fCameraPrettyName.empty()) return fCameraPrettyName;
  if (!fModel.empty()) return fModel;
  return fMake;
}

const std::string& TCameraProfile::LensPrettyName() const { return fLensPrettyName.empty() ? fLens : fLensPrettyName; }

// An inch is 2.54 cm, so 118.11 pixels per centimetre come out as about 300 per inch.
float TCameraProfile::XResolution() const { return static_cast<float>(fXResolution * 2.54); }

float TCameraProfile::YResolution() const { return static_cast<float>(fYResolution * 2.54); }

float TCameraProfile::TimeValue() const {
  if (fShutterSpeedValue > 0) return fShutterSpeedValue;
  // An exposure of 1/128 s gives 7 and one of 2 s gives -1. Stored values of 0 or below are passed
  // over, so long exposures get their negative value from here.
  if (fExposureTime > 0) return -Log2f(fExposureTime);
  return fExposureTime;
}

float TCameraProfile::ApertureValue() const {
  if (fApertureValue > 0) return fApertureValue;
  // APEX aperture is twice the base 2 logarithm of the f-number: f/4 gives 4. With neither field
  // set the result is 0.
  if (fFNumber > 0) return 2.0f * Log2f(fFNumber);
  return fFNumber;
}

// 1/128 s at f/4 gives 7 + 4 = 11.
float TCameraProfile::ExposureValue() const { return TimeValue() + ApertureValue(); }

float TCameraProfile::StandardFNumber() const {
  static constexpr float kFullStops[] = {1.0f,  1.4f,  2.0f,  2.8f,  4.0f,  5.6f, 8.0f,
                                         11.0f, 16.0f, 22.0f, 32.0f, 45.0f, 64.0f};
  const float av = ApertureValue();
  // Written as a negated test so that NaN returns here too.
  if (!(av > 0)) return av;
  float f = std::pow(2.0f, av / 2.0f);
  for (float stop : kFullStops) {
    // An aperture value of 2.97 gives 2.799 and becomes 2.8; a value of 3 gives 2.828, too far
    // from 2.8, and stays.
    if (std::fabs(f - stop) < 0.01f) {
      f = stop;
      break;
    }
  }
  return f;
}

float TCameraProfile::FocalLength35mm() const {
  if (fFocalLengthIn35mmFilm > 0) return fFocalLengthIn35mmFilm;
  // A 30 mm lens with a factor of 1.6 gives 48 mm; an unknown factor or focal length gives 0.
  return SensorFormatFactor() * fFocalLength;
}

// Sources in order: the cached factor, the ratio of the two focal lengths, the sensor size, and
// the table of models. The first whose inputs are present decides, even if a later one could
// answer too.
float TCameraProfile::SensorFormatFactor() const {
  if (fCropFactor > 0) return fCropFactor;

  float factor = 0;
  if (fFocalLength > 0 && fFocalLengthIn35mmFilm > 0) {
    factor = fFocalLengthIn35mmFilm / fFocalLength;
    // Nikon bodies round the 35 mm equivalent coarsely; their sensors
    // are either full frame or 1.5.
    if (UpperCase(fMake).find("NIKON") != std::string::npos) {
      const float toFull = std::fabs(factor - 1.0f);
      const float toDx = std::fabs(factor - 1.5f);
      // 28 mm for an 18 mm lens gives 1.556, which becomes 1.5. At 1.25, halfway, the strict
      // comparison picks 1.5. A ratio such as 5, from a small sensor, is near neither and stays.
      if (toFull <= 0.25f || toDx <= 0.25f) factor = toFull < toDx ? 1.0f : 1.5f;
    }
  } else if (fSensorWidth > 0 && fSensorHeight > 0) {
    // Ratio of the diagonals: a 22.5 x 15 mm sensor gives sqrt(1872 / 731.25) = 1.6.
    factor = std::sqrt((24.0f * 24.0f + 36.0f * 36.0f) / (fSensorHeight * fSensorHeight + fSensorWidth * fSensorWidth));
  } else {
    for (const CropFactorRow* row = kCropFactors; row->make != nullptr; ++row) {
      if (fMake == row->make && fModel == row->model) {
        factor = row->factor;
        break;
      }
    }
  }
  // A non-finite factor (absurd inputs) is as unknown as none.
  if (!std::isfinite(factor)) factor = 0;
  // Storing 0 leaves the factor underived, so a later call tries again once more fields are set.
  fCropFactor = factor;
  return factor;
}

float TCameraProfile::FocalLengthPixels(bool allowDefaults, float defaultFocalLength) const {
  float focal = fFocalLength;
  // Anything under 0.01 mm counts as missing, so the division results further on never rest on a
  // near-zero focal length.
  if (std::fabs(focal) < 0.01f) {
    if (!allowDefaults) return 0;
    focal = defaultFocalLength;
  }
  float crop = SensorFormatFactor();
  if (crop < 0.01f) {
    if (!allowDefaults) return 0;
    // Full frame is assumed when the make is empty or matches no maker in the list.
    crop = 1.0f;
    if (!fMake.empty()) {
      const std::string upper = UpperCase(fMake);
      for (const MakerCrop& m : kMakerCrops) {
        if (upper.find(m.upperMake) != std::string::npos) {
          crop = m.factor;
          break;
        }
      }
    }
  }
  // Converted before squaring, since the square of a side above 65535 would not fit in 32 bits.
  const float w = static_cast<float>(fImageWidth);
  const float l = static_cast<float>(fImageLength);
  // The 35 mm equivalent over the full-frame diagonal, times the image diagonal in pixels: 6000 x
  // 4000 at 50 mm and 1.5 gives 12500.
  return std::sqrt(w * w + l * l) * focal * crop / kFullFrameDiagonal;
}

float TCameraProfile::NormalisedFocalLength() const {
  const uint32_t side = LongerSide();
  if (side == 0) return 0;
  // Carrying on that example, 12500 / 6000 gives 2.083, a value that does not change when the
  // image is scaled.
  return FocalLengthPixels(false, 0) / static_cast<float>(side);
}

bool TCameraProfile::OrientationDiffers(float width, float length) const {
  // A square argument never differs. When the stored size is square, both halves can apply and any
  // argument that is not square differs.
  return (fImageWidth >= fImageLength && length > width) || (fImageLength >= fImageWidth && length < width);
}

int TCameraProfile::CompareCamera(const TCameraProfile& o) const {
  const int c = CompareStrings(fMake, o.fMake);
  return c != 0 ? c : CompareStrings(fModel, o.fModel);
}

int TCameraProfile::CompareCameraDisplay(const TCameraProfile& o) const {
  const int c = CompareStrings(CameraPrettyName(), o.CameraPrettyName());
  // Make and model break the tie, so different cameras under one display name remain distinct.
  return c != 0 ? c : CompareCamera(o);
}

int TCameraProfile::CompareLens(const TCameraProfile& o) const { return CompareStrings(fLens, o.fLens); }

int TCameraProfile::CompareLensDisplay(const TCameraProfile& o) const {
  const int c = CompareStrings(LensPrettyName(), o.LensPrettyName());
  return c != 0 ? c : CompareLens(o);
}

int TCameraProfile::CompareAperture(const TCameraProfile& o) const {
  // Compares derived values, so a record with only an f-number can equal one with only an APEX
  // value.
  return CompareRoughly(ApertureValue(), o.ApertureValue());
}

int TCameraProfile::CompareFocalLength(const TCameraProfile& o) const {
  return CompareRoughly(fFocalLength, o.fFocalLength);
}

int TCameraProfile::CompareExposure(const TCameraProfile& o) const {
  return CompareRoughly(ExposureValue(), o.ExposureValue());
}

int TCameraProfile::CompareImage(const TCameraProfile& o) const {
  int c = Sign(static_cast<int64_t>(fImageWidth) - static_cast<int64_t>(o.fImageWidth));
  if (c != 0) return c;
  c = Sign(static_cast<int64_t>(fImageLength) - static_cast<int64_t>(o.fImageLength));
  if (c != 0) return c;
  // Root mean square of the two resolutions, so swapping them makes no difference. Unlike the
  // other float comparisons, this one has no tolerance.
  const float mine = std::sqrt((fXResolution * fXResolution + fYResolution * fYResolution) / 2.0f);
  const float theirs = std::sqrt((o.fXResolution * o.fXResolution + o.fYResolution * o.fYResolution) / 2.0f);
  return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// Each later comparison counts only when all earlier ones tie. Equal shots give false both ways
// round.
bool TCameraProfile::ShotOrder(const TCameraProfile& a, const TCameraProfile& b) {
  int c = a.CompareCamera(b);
  if (c == 0) c = a.CompareLens(b);
  if (c == 0) c = a.CompareFocalLength(b);
  if (c == 0) c = a.CompareAperture(b);
  if (c == 0) c = a.CompareImage(b);
  return c < 0;
}

// Has to test the same five criteria as ShotOrder; serial number, ISO and exposure play no part in
// either.
bool TCameraProfile::SameShot(const TCameraProfile& a, const TCameraProfile& b) {
  return a.CompareCamera(b) == 0 && a.CompareLens(b) == 0 && a.CompareFocalLength(b) == 0 &&
         a.CompareAperture(b) == 0 && a.CompareImage(b) == 0;
}
