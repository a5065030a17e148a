#pragma once

// The identification part of a lens profile: which camera body, which lens
// and which shot (focal length, aperture, image size) a set of fitted models
// belongs to, with the derived values the calibration needs (APEX values,
// crop factor, focal length in pixels).
//
// Deliberately not polymorphic; the full lens-profile record derives from it
// and adds the models it owns.

#include <cstdint>
#include <string>

class TCameraProfile {
 public:
  TCameraProfile() = default;
  // Copies leave out the authorship texts and the unique camera model: a
  // profile derived from another is not the other's author's work.
  TCameraProfile(const TCameraProfile& other);
  // Keeps this record's Author, AuthorDetail and UniqueCameraModel.
  TCameraProfile& operator=(const TCameraProfile& other);
  TCameraProfile& CopyFrom(const TCameraProfile& other);
  // Moving relocates the whole record, authorship included, so that
  // records kept in growing containers do not lose it.
  TCameraProfile(TCameraProfile&& other) noexcept = default;
  TCameraProfile& operator=(TCameraProfile&& other) noexcept = default;
  ~TCameraProfile() = default;

  // ---- texts ----------------------------------------------------------
  const std::string& Author() const { return fAuthor; }
  const std::string& AuthorDetail() const { return fAuthorDetail; }
  const std::string& ProfileName() const { return fProfileName; }
  const std::string& Make() const { return fMake; }
  const std::string& Model() const { return fModel; }
  const std::string& SerialNumber() const { return fSerialNumber; }
  const std::string& Lens() const { return fLens; }
  const std::string& LensID() const { return fLensID; }
  const std::string& LensInfo() const { return fLensInfo; }
  const std::string& UniqueCameraModel() const { return fUniqueCameraModel; }
  // The stored display name, else Model, else Make.
  const std::string& CameraPrettyName() const;
  // The stored lens display name, else Lens.
  const std::string& LensPrettyName() const;

  void SetAuthor(const std::string& v) { fAuthor = v; }
  void SetAuthorDetail(const std::string& v) { fAuthorDetail = v; }
  void SetProfileName(const std::string& v) { fProfileName = v; }
  void SetMake(const std::string& v) { fMake = v; }
  void SetModel(const std::string& v) { fModel = v; }
  void SetSerialNumber(const std::string& v) { fSerialNumber = v; }
  void SetLens(const std::string& v) { fLens = v; }
  void SetLensID(const std::string& v) { fLensID = v; }
  void SetLensInfo(const std::string& v) { fLensInfo = v; }
  void SetUniqueCameraModel(const std::string& v) { fUniqueCameraModel = v; }
  void SetCameraPrettyName(const std::string& v) { fCameraPrettyName = v; }
  void SetLensPrettyName(const std::string& v) { fLensPrettyName = v; }

  // ---- shot data as stored ---------------------------------------------
  float MaxApertureValue() const { return fMaxApertureValue; }
  uint32_t ExposureProgram() const { return fExposureProgram; }
  float ExposureTime() const { return fExposureTime; }
  float ShutterSpeedValue() const { return fShutterSpeedValue; }
  float FNumber() const { return fFNumber; }
  uint32_t ISO() const { return fISO; }
  float FocalLength() const { return fFocalLength; }
  float FocalLengthIn35mmFilm() const { return fFocalLengthIn35mmFilm; }
  float SensorWidth() const { return fSensorWidth; }
  float SensorHeight() const { return fSensorHeight; }
  uint32_t ImageWidth() const { return fImageWidth; }
  uint32_t ImageLength() const { return fImageLength; }
  // Pixels per inch (the record stores pixels per centimetre).
  float XResolution() const;
  float YResolution() const;

  void SetMaxApertureValue(float v) { fMaxApertureValue = v; }
  void SetExposureProgram(uint32_t v) { fExposureProgram = v; }
  void SetExposureTime(float v) { fExposureTime = v; }
  void SetShutterSpeedValue(float v) { fShutterSpeedValue = v; }
  void SetApertureValue(float v) { fApertureValue = v; }
  void SetFNumber(float v) { fFNumber = v; }
  void SetISO(uint32_t v) { fISO = v; }
  void SetFocalLength(float v) { fFocalLength = v; }
  void SetFocalLengthIn35mmFilm(float v) { fFocalLengthIn35mmFilm = v; }
  // Pixels per centimetre.
  void SetXResolution(float v) { fXResolution = v; }
  void SetYResolution(float v) { fYResolution = v; }
  void SetImageWidth(uint32_t v) { fImageWidth = v; }
  void SetImageLength(uint32_t v) { fImageLength = v; }
  void SetImageSize(uint32_t width, uint32_t length) {
    fImageWidth = width;
    fImageLength = length;
  }

  // Profile made from raw images, and the focus distance in metres (0 =
  // unknown). Filled by whoever builds a complete lens profile.
  bool IsRawProfile() const { return fRawProfile; }
  void SetRawProfile(bool v) { fRawProfile = v; }
  float FocusDistance() const { return fFocusDistance; }
  void SetFocusDistance(float v) { fFocusDistance = v; }

  // ---- derived values --------------------------------------------------
  // APEX values: the stored ones when positive, else derived from the
  // exposure time or f-number.
  float TimeValue() const;
  float ApertureValue() const;
  float ExposureValue() const;
  // The f-number, snapped to the full-stop series when within 0.01 of it.
  float StandardFNumber() const;
  float FocalLength35mm() const;
  // Crop factor against the 24 x 36 mm frame; 0 when nothing gives one.
  // Cached once positive (later changes of the inputs do not clear it).
  float SensorFormatFactor() const;
  // Focal length in pixels of the full image; 0 = unknown. With
  // allowDefaults, a missing focal length or crop factor is replaced by
  // defaultFocalLength and a maker's typical crop factor.
  float FocalLengthPixels(bool allowDefaults, float defaultFocalLength) const;
  // FocalLengthPixels(false, 0) over LongerSide; 0 when either is unknown.
  float NormalisedFocalLength() const;
  uint32_t LongerSide() const { return fImageWidth > fImageLength ? fImageWidth : fImageLength; }
  // Whether an image of width x length has the other orientation
  // (landscape against portrait; a square matches neither strictly).
  bool OrientationDiffers(float width, float length) const;

  // ---- ordering --------------------------------------------------------
  // Each returns <0, 0 or >0. Float comparisons treat values closer than
  // 0.01 as equal.
  int CompareCamera(const TCameraProfile& other) const;
  int CompareCameraDisplay(const TCameraProfile& other) const;
  int CompareLens(const TCameraProfile& other) const;
  int CompareLensDisplay(const TCameraProfile& other) const;
  int CompareAperture(const TCameraProfile& other) const;
  int CompareFocalLength(const TCameraProfile& other) const;
  int CompareExposure(const TCameraProfile& other) const;
  int CompareImage(const TCameraProfile& other) const;
  // Camera, then lens, focal length, aperture, image.
  static bool ShotOrder(const TCameraProfile& a, const TCameraProfile& b);
  static bool SameShot(const TCameraProfile& a, const TCameraProfile& b);

 protected:
  std::string fAuthor;
  std::string fAuthorDetail;
  std::string fProfileName;
  std::string fMake;
  std::string fModel;
  std::string fSerialNumber;
  std::string fLens;
  std::string fLensID;
  std::string fLensInfo;
  std::string fUniqueCameraModel;
  std::string fCameraPrettyName;
  std::string fLensPrettyName;
  float fMaxApertureValue = 0;
  uint32_t fExposureProgram = 0;
  float fExposureTime = 0;
  float fShutterSpeedValue = 0;
  float fApertureValue = 0;
  float fFNumber = 0;
  uint32_t fISO = 0;
  float fFocalLength = 0;
  float fFocalLengthIn35mmFilm = 0;
  // Millimetres, from the focal-plane resolution of the image metadata.
  float fSensorWidth = 0;
  float fSensorHeight = 0;
  uint32_t fImageWidth = 0;
  uint32_t fImageLength = 0;
  // Pixels per centimetre.
  float fXResolution = 0;
  float fYResolution = 0;
  // 0 = not derived yet; written by the const SensorFormatFactor.
  mutable float fCropFactor = 0;
  bool fRawProfile = false;
  float fFocusDistance = 0;

 private:
  void CopyShared(const TCameraProfile& other);
};
