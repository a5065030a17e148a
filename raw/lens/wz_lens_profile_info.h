// The descriptive header of one lens profile as its file gives it.
#pragma once

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_lens_info.h"

class dng_stream;

// The makers whose names are looked for in a profile's texts, in order.
inline constexpr const char* kLensMakerNames[] = {
    "Canon",    "Nikon",   "Sony",      "Panasonic", "Olympus", "Sigma",  "Tamron",      "Tokina",
    "Fujifilm", "Minolta", "Kodak",     "Leaf",      "Contax",  "Pentax", "Epson",       "Mamiya",
    "Leica",    "Samsung", "Phase One", "Schneider", "Vivitar", "Zeiss",  "Voigtlander", "Hasselblad"};

// The first maker of the table the text contains (ASCII case ignored); null for none.
const char* GuessMakerFromText(const dng_utf8_string& text);

class wz_lens_profile_info {
 public:
  dng_utf8_string fAuthor;
  dng_utf8_string fMake;
  dng_utf8_string fModel;
  dng_utf8_string fUniqueCameraModel;
  wz_lens_info fLens;
  bool fIsRaw = true;
  // Crop factor of the camera the profile was made with; 0 unknown.
  real64 fSensorFormatFactor = 0.0;
  dng_utf8_string fCameraPrettyName;
  dng_utf8_string fLensPrettyName;
  dng_utf8_string fProfileName;
  // Size of the calibration images.
  uint32 fImageWidth = 0;
  uint32 fImageLength = 0;
  uint32 fVersion = 2;
  // 0 rectilinear, 1 fisheye.
  uint32 fModelKind = 0;

  bool IsValid() const;
  // The trimmed profile name; when there is none, "camera - lens" from the
  // pretty names (either alone when the other is empty).
  dng_utf8_string DisplayName() const;
  bool HasImageSize() const { return fImageWidth != 0 && fImageLength != 0; }
  bool HasNoImageSize() const { return fImageWidth == 0 && fImageLength == 0; }
  // Pixels of the calibration image per millimetre of sensor.
  real64 PixelsPerMillimetre() const;
  // A maker of the table named by the lens or camera texts, else Make, else "Unknown".
  dng_utf8_string MakerName() const;
  void Fingerprint(dng_stream& stream) const;

  // The identification of a lens-profile file from its first bytes alone
  // (wz_lens_profile_fast_reader.h); true, replacing this, only when valid.
  bool ReadFast(const char* path);
  // The same from the whole file parsed as XMP (slow, but any layout).
  bool ReadXMP(dng_stream& stream);
};
