#pragma once

// One complete lens profile: the identification part plus the fitted models
// it owns (geometric, the three chromatic-aberration models, the polynomial
// and the piecewise vignette model) and the stored sensor format factor. It
// is the item of the lens-profile collection and the source of the record
// writer. Not polymorphic.

#include <memory>
#include <string>

#include "calibration/models/models/TCameraModel.h"
#include "calibration/models/models/TPiecewiseLinearVignetteModel.h"
#include "calibration/models/models/TVignetteModel.h"
#include "calibration/profiles/TCameraProfile.h"
#include "xmp/XMP.hpp"

class TDiduRavaver : public TCameraProfile {
 public:
  TDiduRavaver() = default;
  // Copies follow the base rules and deep-copy every model.
  TDiduRavaver(const TDiduRavaver& other);
  TDiduRavaver& operator=(const TDiduRavaver& other);
  TDiduRavaver(TDiduRavaver&&) noexcept = default;
  TDiduRavaver& operator=(TDiduRavaver&&) noexcept = default;
  ~TDiduRavaver();

  // ---- models (owned; setters take ownership) -------------------------
  TGenericCameraModel* GeometricModel() const { return fGeometric.get(); }
  TGenericCameraModel* RedGreenModel() const { return fRedGreen.get(); }
  TGenericCameraModel* GreenModel() const { return fGreen.get(); }
  TGenericCameraModel* BlueGreenModel() const { return fBlueGreen.get(); }
  TVignetteModel* VignetteModel() const { return fVignette.get(); }
  TPiecewiseLinearVignetteModel* PiecewiseVignetteModel() const { return fPiecewise.get(); }

  void SetGeometricModel(TGenericCameraModel* m) { fGeometric.reset(m); }
  void SetRedGreenModel(TGenericCameraModel* m) { fRedGreen.reset(m); }
  void SetGreenModel(TGenericCameraModel* m) { fGreen.reset(m); }
  void SetBlueGreenModel(TGenericCameraModel* m) { fBlueGreen.reset(m); }
  void SetVignetteModel(TVignetteModel* m) { fVignette.reset(m); }
  void SetPiecewiseVignetteModel(TPiecewiseLinearVignetteModel* m) { fPiecewise.reset(m); }

  // The file's crop factor, as opposed to the derived SensorFormatFactor.
  float StoredSensorFormatFactor() const { return fStoredSensorFormatFactor; }
  void SetStoredSensorFormatFactor(float v) { fStoredSensorFormatFactor = v; }

  // ---- classification -------------------------------------------------
  bool HasChromaticModels() const;
  bool HasModels() const;
  // Present and not neutral.
  bool HasVignetteModel() const;
  // No complete chromatic set, or red-green and blue-green are rectilinear.
  bool ChromaticKindsValid() const;
  bool IsRadialProfile() const;
  bool IsTangentialProfile() const;
  bool IsFisheyeProfile() const;
  bool IsComplete() const;
  bool IsUsable() const;

  // A vignette model that corrects nothing, or is out of range.
  static bool IsNeutral(const TVignetteModel& model) { return model.IsIdentity(); }

  // Strict ordering: shot data, focus distance, raw first, then models.
  static bool ProfileOrder(const TDiduRavaver& a, const TDiduRavaver& b);

  // Re-targets the profile to another camera of the given image size and
  // crop factor. The stored focal lengths are fractions of the longer image
  // side, so only the crop-factor ratio rescales them. Refuses (false,
  // nothing changed) a factor or stored factor that is not positive and
  // finite: there would be nothing sound to scale by.
  bool Retarget(const std::string& make, const std::string& model, uint32_t width, uint32_t length,
                float sensorFormatFactor);

  // ---- models for an image (new objects owned by the caller) ----------
  TGenericCameraModel* MakeGeometricModel(float width, float length, float focal, bool keepAspect, bool forceDefault,
                                          float scaleA, float scaleB) const;
  TGenericCameraModel* MakeChromaticGreenModel(float width, float length, float focal, bool keepAspect,
                                               bool forceDefault, float scaleA, float scaleB) const;
  TGenericCameraModel* MakeChromaticRedGreenModel(float width, float length, float focal, bool keepAspect) const;
  TGenericCameraModel* MakeChromaticBlueGreenModel(float width, float length, float focal, bool keepAspect) const;
  TVignetteModel* MakeVignetteModel(float width, float length, float focal, bool keepAspect, bool forceDefault,
                                    float scaleA, float scaleB) const;

  // ---- record writer (LensProfileWriter.cpp) ----------------------------
  // Appends this profile as one item to the lens-profile packet (empty for
  // a new file) and hands the whole new content back. False, with the
  // packet unchanged, on any failure, a non-finite value included.
  bool WriteToPacket(std::string& packet) const;
  bool WriteCameraModel(SXMPMeta& meta, const std::string& structPath, const TGenericCameraModel* model) const;
  bool WriteChromaticModel(SXMPMeta& meta, const std::string& structPath, const TGenericCameraModel* model) const;
  bool WriteVignetteModel(SXMPMeta& meta, const std::string& structPath) const;

 private:
  TGenericCameraModel* MakeCameraModel(const TGenericCameraModel* source, float width, float length, float focal,
                                       bool keepAspect, bool forceDefault, bool setScale, float scaleA,
                                       float scaleB) const;
  void CopyModels(const TDiduRavaver& other);

  std::unique_ptr<TGenericCameraModel> fGeometric;
  std::unique_ptr<TGenericCameraModel> fRedGreen;
  std::unique_ptr<TGenericCameraModel> fGreen;
  std::unique_ptr<TGenericCameraModel> fBlueGreen;
  std::unique_ptr<TVignetteModel> fVignette;
  std::unique_ptr<TPiecewiseLinearVignetteModel> fPiecewise;
  float fStoredSensorFormatFactor = 0;
};
