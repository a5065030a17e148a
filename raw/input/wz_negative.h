// The raw engine's negative: a DNG negative that also keeps a pyramid of its
// stage-3 image (level 0 the image itself, levels 1 to 5 each a 2 x 2 box
// reduction of the one before, made on first request), with the crop area
// and scale factor at each level.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_negative.h"

inline constexpr uint32 kWZPyramidLevels = 6;

// What kind of file the negative was read from.
enum wz_source_kind : uint32 {
  wz_source_maker_raw = 0,
  wz_source_dng = 1,
  wz_source_jpeg = 2,
  wz_source_tiff = 3,
};

// A reader's adjustment of the built-in noise profile.
struct wz_noise_profile_adjust {
  real64 fISOShift = 0.0;  // stops
  real64 fNoiseScale = 1.0;
  uint32 fMode = 0;
};

class wz_negative : public dng_negative {
 public:
  // Memory full (100005) when it cannot be had.
  static std::unique_ptr<wz_negative> Make(dng_host& host);
  explicit wz_negative(dng_host& host);
  ~wz_negative() override;

  // The level's image, made with the host (and its area tasks) on first
  // request; none for a level out of range, without a stage-3 image, or
  // where a halving leaves no pixel.
  const dng_image* PyramidImage(uint32 level);
  // Replaces the stage-3 image and drops the levels made from the old one.
  void SetStage3Image(std::unique_ptr<dng_image> image);
  // Whether the level's image exists now (level 0: the stage-3 image).
  bool HasPyramidLevel(uint32 level) const;
  // The level's bounds, whether made yet or not; empty where PyramidImage
  // gives none.
  dng_int_rect GetPyramidLevelBounds(uint32 level) const;
  // Level 0: the default crop area, never beyond the stage-3 image; levels
  // 1 to 5: the whole level.
  dng_int_rect CropAreaForLevel(uint32 level) const;
  // How many level pixels stand for one final pixel: the geometric mean of
  // the crop-to-final ratios. Bad format (100006) for a final size of 0.
  real64 LevelScaleFactor(uint32 level) const;

  bool IsColor() const { return ColorChannels() > 1; }

  // Where the pixels came from. A rendered file (a JPEG or an integer TIFF)
  // holds no raw data, and its settings default as rendered images do.
  uint32 SourceKind() const { return fSourceKind; }
  void SetSourceKind(uint32 kind) { fSourceKind = kind; }
  bool IsRendered() const { return fRendered; }
  void SetRendered(bool rendered) { fRendered = rendered; }
  bool IsRaw() const { return !fRendered; }
  // The kind under which default settings are looked up: 2 rendered, 1 raw.
  uint32 DefaultsKind() const { return fRendered ? 2 : 1; }
  // -1 and 0 when the file gives none.
  int32 SourcePhotometric() const { return fSourcePhotometric; }
  void SetSourcePhotometric(int32 photometric) { fSourcePhotometric = photometric; }
  uint32 SourceBitsPerSample() const { return fSourceBitsPerSample; }
  void SetSourceBitsPerSample(uint32 bits) { fSourceBitsPerSample = bits; }

  const wz_noise_profile_adjust& NoiseProfileAdjust() const { return fNoiseProfileAdjust; }
  void SetNoiseProfileAdjust(const wz_noise_profile_adjust& adjust) { fNoiseProfileAdjust = adjust; }

  // The EXIF record; program error (100000) when the metadata holds none.
  // Each query below reads it. A value the file does not give is "not had":
  // zero or a zero denominator, never a guess.
  const dng_exif& Exif() const;
  const dng_utf8_string& ExifMake() const { return Exif().fMake; }
  const dng_utf8_string& ExifModel() const { return Exif().fModel; }
  uint32 ExifISOSpeed() const { return Exif().fISOSpeedRatings[0]; }
  bool HasExifFocalLength() const { return Known(Exif().fFocalLength); }
  dng_unsigned_rational ExifFocalLength() const { return Exif().fFocalLength; }
  bool HasExifFNumber() const { return Known(Exif().fFNumber); }
  dng_unsigned_rational ExifFNumber() const { return Exif().fFNumber; }
  bool HasExifApertureValue() const { return Known(Exif().fApertureValue); }
  dng_unsigned_rational ExifApertureValue() const { return Exif().fApertureValue; }
  // The subject distance, else the approximate focus distance.
  bool HasExifSubjectDistance() const;
  dng_unsigned_rational ExifSubjectDistance() const;
  bool HasExifLensID() const { return !Exif().fLensID.IsEmpty(); }
  const dng_utf8_string& ExifLensID() const { return Exif().fLensID; }
  bool HasExifLensName() const { return !Exif().fLensName.IsEmpty(); }
  const dng_utf8_string& ExifLensName() const { return Exif().fLensName; }
  // Shortest and longest focal length, then their widest f-numbers.
  bool HasExifLensInfo() const { return Known(Exif().fLensInfo[0]) && Known(Exif().fLensInfo[1]); }
  const dng_unsigned_rational* ExifLensInfo() const { return Exif().fLensInfo; }
  bool HasExifFocalPlaneXResolution() const { return Known(Exif().fFocalPlaneXResolution); }
  bool HasExifFocalPlaneYResolution() const { return Known(Exif().fFocalPlaneYResolution); }
  bool HasFocalPlaneResolutionUnit() const;
  dng_unsigned_rational ExifFocalPlaneXResolution() const { return Exif().fFocalPlaneXResolution; }
  dng_unsigned_rational ExifFocalPlaneYResolution() const { return Exif().fFocalPlaneYResolution; }
  uint32 ExifFocalPlaneResolutionUnit() const { return Exif().fFocalPlaneResolutionUnit; }
  bool HasExifFocalLengthIn35mmFilm() const { return Exif().fFocalLengthIn35mmFilm != 0; }
  uint32 ExifFocalLengthIn35mmFilm() const { return Exif().fFocalLengthIn35mmFilm; }

 private:
  static bool Known(const dng_unsigned_rational& r) { return r.d != 0 && r.n != 0; }

  dng_host& fHost;
  uint32 fSourceKind = wz_source_dng;
  bool fRendered = false;
  int32 fSourcePhotometric = -1;
  uint32 fSourceBitsPerSample = 0;
  wz_noise_profile_adjust fNoiseProfileAdjust;
  mutable std::mutex fPyramidLock;
  // The stage-3 image the levels were made from; [0] is unused.
  const dng_image* fLevelsSource = nullptr;
  std::array<std::unique_ptr<dng_image>, kWZPyramidLevels> fLevels;
};

// The 2 x 2 box means of an image (odd last rows and columns are dropped),
// on the host's area tasks: integers rounded half up, reals exact sums
// times one quarter. None when a side would be 0.
std::unique_ptr<dng_image> wz_halve_image(dng_host& host, const dng_image& source);
