/*
 * Holds a lens profile's models together: copies them, classifies the profile by them, orders
 * profiles, moves a profile to another camera and makes models scaled for one image. A null
 * pointer means the model is absent, and the chromatic models take part in classification only as
 * a full set of three. The kind tests feed IsComplete, while IsUsable looks at the models without
 * regard to kind. Retarget changes the owned models in place. The Make methods are const and work
 * on clones, so one profile can serve images of different sizes.
 */
#include "calibration/profiles/TDiduRavaver.h"

#include <cfloat>
#include <cmath>
#include <functional>

namespace {

// An absent model stays absent in the copy, so callers need no null test of their own.
template <class T>
std::unique_ptr<T> CloneOf(const std::unique_ptr<T>& m) {
  return m ? std::unique_ptr<T>(m->Clone()) : nullptr;
}

// Kinds 1 and 2 are the ones IsRadialProfile and IsTangentialProfile ask for; kind 3, the fisheye,
// is refused here.
bool IsRectilinearKind(const TGenericCameraModel* m) { return m != nullptr && (m->Kind() == 1 || m->Kind() == 2); }

// std::less gives a total order even for pointers to unrelated objects, which a plain < on
// pointers does not promise.
bool AddressOrder(const TDiduRavaver& a, const TDiduRavaver& b) { return std::less<const TDiduRavaver*>()(&a, &b); }

}  // namespace

TDiduRavaver::TDiduRavaver(const TDiduRavaver& other) : TCameraProfile(other) { CopyModels(other); }

TDiduRavaver& TDiduRavaver::operator=(const TDiduRavaver& other) {
  if (this != &other) {
    TCameraProfile::operator=(other);
    CopyModels(other);
  }
  return *this;
}

TDiduRavaver::~TDiduRavaver() {
  fGeometric.reset();
  fGreen.reset();
  fRedGreen.reset();
  fBlueGreen.reset();
  fVignette.reset();
  fPiecewise.reset();
}

void TDiduRavaver::CopyModels(const TDiduRavaver& other) {
  fGeometric = CloneOf(other.fGeometric);
  fRedGreen = CloneOf(other.fRedGreen);
  fGreen = CloneOf(other.fGreen);
  fBlueGreen = CloneOf(other.fBlueGreen);
  fVignette = CloneOf(other.fVignette);
  fPiecewise = CloneOf(other.fPiecewise);
  // Not part of the models, so it is copied separately. A copy-constructed profile would otherwise
  // keep the initial 0, which Retarget refuses.
  fStoredSensorFormatFactor = other.fStoredSensorFormatFactor;
}

// One or two chromatic models count as no set at all: classification passes over them, though they
// are still copied and retargeted.
bool TDiduRavaver::HasChromaticModels() const { return fGreen && fRedGreen && fBlueGreen; }

bool TDiduRavaver::HasModels() const { return fGeometric != nullptr || HasChromaticModels(); }

bool TDiduRavaver::HasVignetteModel() const { return fVignette && !IsNeutral(*fVignette); }

bool TDiduRavaver::ChromaticKindsValid() const {
  if (!HasChromaticModels()) return true;
  return IsRectilinearKind(fRedGreen.get()) && IsRectilinearKind(fBlueGreen.get());
}

namespace {
// The green pointer is read only when the set is complete, so it may be null otherwise. Green must
// match the geometric kind exactly, but red-green and blue-green need only be rectilinear:
// geometric 3, green 3 and red-green 1 is a fisheye profile, while geometric 1 with green 2 is of
// no kind.
bool IsProfileOfKind(const TGenericCameraModel* geometric, const TGenericCameraModel* green, bool complete,
                     bool kindsValid, int kind) {
  if (geometric == nullptr || geometric->Kind() != kind) return false;
  return !complete || (green->Kind() == kind && kindsValid);
}
}  // namespace

bool TDiduRavaver::IsRadialProfile() const {
  return IsProfileOfKind(fGeometric.get(), fGreen.get(), HasChromaticModels(), ChromaticKindsValid(), 1);
}

bool TDiduRavaver::IsTangentialProfile() const {
  return IsProfileOfKind(fGeometric.get(), fGreen.get(), HasChromaticModels(), ChromaticKindsValid(), 2);
}

bool TDiduRavaver::IsFisheyeProfile() const {
  return IsProfileOfKind(fGeometric.get(), fGreen.get(), HasChromaticModels(), ChromaticKindsValid(), 3);
}

bool TDiduRavaver::IsComplete() const {
  // Passing one of these tests also proves that fGeometric is set, which the next line relies on.
  // A profile with only chromatic models therefore ends here, although HasModels is true for it.
  if (!IsRadialProfile() && !IsTangentialProfile() && !IsFisheyeProfile()) return false;
  if (!fGeometric->IsValid()) return false;
  if (HasChromaticModels()) return fGreen->IsValid() && fRedGreen->IsValid() && fBlueGreen->IsValid();
  return true;
}

bool TDiduRavaver::IsUsable() const {
  if (!fGeometric || !fGeometric->IsUsable()) return false;
  if (HasChromaticModels() && !(fGreen->IsUsable() && fRedGreen->IsUsable() && fBlueGreen->IsUsable())) {
    return false;
  }
  // A missing or neutral vignette model does not count against the profile.
  if (HasVignetteModel() && !fVignette->IsUsable()) return false;
  return true;
}

// Works as a chain of keys where the first difference decides. ShotOrder is asked both ways, and
// two false answers mean equal shot data. Distances no more than FLT_EPSILON apart count as equal.
bool TDiduRavaver::ProfileOrder(const TDiduRavaver& a, const TDiduRavaver& b) {
  if (TCameraProfile::ShotOrder(a, b)) return true;
  if (TCameraProfile::ShotOrder(b, a)) return false;
  if (std::fabs(a.FocusDistance() - b.FocusDistance()) > FLT_EPSILON) return a.FocusDistance() < b.FocusDistance();
  if (a.IsRawProfile() != b.IsRawProfile()) return a.IsRawProfile();
  // Models can only be compared for equality, not ranked, so differing ones fall back on the
  // address, and that order can change from run to run. Two profiles without a geometric model go
  // on to the next key.
  if (a.fGeometric || b.fGeometric) {
    if (!(a.fGeometric && b.fGeometric && a.fGeometric->IsEqual(*b.fGeometric))) return AddressOrder(a, b);
  }
  const bool aComplete = a.HasChromaticModels();
  const bool bComplete = b.HasChromaticModels();
  const bool chromaticSame = (aComplete && bComplete && a.fGreen->IsEqual(*b.fGreen) &&
                              a.fRedGreen->IsEqual(*b.fRedGreen) && a.fBlueGreen->IsEqual(*b.fBlueGreen)) ||
                             (!aComplete && !bComplete);
  const bool vignetteSame =
      (a.fVignette && b.fVignette && a.fVignette->IsEqual(*b.fVignette)) || (!a.fVignette && !b.fVignette);
  // With everything equal neither profile comes before the other, as a strict ordering requires
  // for duplicates.
  if (chromaticSame && vignetteSame) return false;
  return AddressOrder(a, b);
}

bool TDiduRavaver::Retarget(const std::string& make, const std::string& model, uint32_t width, uint32_t length,
                            float sensorFormatFactor) {
  try {
    if (!(std::isfinite(sensorFormatFactor) && sensorFormatFactor > 0.0f)) return false;
    if (!(std::isfinite(fStoredSensorFormatFactor) && fStoredSensorFormatFactor > 0.0f)) return false;
    if (width == 0 || length == 0) return false;
    // Going from a stored factor of 1.5 to 3.0 gives a ratio of 2, so a focal value of 0.5 becomes
    // 1.0.
    const float ratio = sensorFormatFactor / fStoredSensorFormatFactor;
    // Decided before SetImageSize below stores the new size.
    const bool swap = OrientationDiffers(float(width), float(length));
    for (TGenericCameraModel* m : {fGeometric.get(), fGreen.get(), fRedGreen.get(), fBlueGreen.get()}) {
      // Each model present is converted, even one from an incomplete chromatic set.
      if (m == nullptr) continue;
      if (swap) m->SwapXY();
      m->fFocalX *= ratio;
      m->fFocalY *= ratio;
    }
    if (fVignette) {
      if (swap) fVignette->SwapXY();
      fVignette->fFocalX *= ratio;
      fVignette->fFocalY *= ratio;
    }
    SetMake(make);
    SetModel(model);
    SetCameraPrettyName(model);
    SetImageSize(width, length);
    // Stored along with the rescaled focal values, so that a later Retarget takes its ratio from
    // this camera and not from the first one.
    fStoredSensorFormatFactor = sensorFormatFactor;
    return true;
  } catch (...) {
    return false;
  }
}

// Shared path of the geometric and chromatic Make methods. It does not return null: a default
// model takes the place of a source that is missing, invalid or not wanted, and goes through the
// same steps. Until the final release, the unique_ptr frees the model if a step throws.
TGenericCameraModel* TDiduRavaver::MakeCameraModel(const TGenericCameraModel* source, float width, float length,
                                                   float focal, bool keepAspect, bool forceDefault, bool setScale,
                                                   float scaleA, float scaleB) const {
  std::unique_ptr<TGenericCameraModel> result;
  // A focal length above FLT_EPSILON lets in a model that is valid but not usable by itself; with
  // a focal of 0 the model must be usable too.
  if (!forceDefault && source != nullptr && source->IsValid() && (focal > FLT_EPSILON || source->IsUsable())) {
    result.reset(source->Clone());
  } else {
    result = std::make_unique<TGenericCameraModel>();
  }
  if (setScale) result->SetScaleAndCornerTerm(scaleA, scaleB);
  // The axes are swapped before Rescale receives the image's width and length.
  if (OrientationDiffers(width, length)) result->SwapXY();
  result->Rescale(width, length, focal, keepAspect);
  return result.release();
}

TGenericCameraModel* TDiduRavaver::MakeGeometricModel(float width, float length, float focal, bool keepAspect,
                                                      bool forceDefault, float scaleA, float scaleB) const {
  return MakeCameraModel(fGeometric.get(), width, length, focal, keepAspect, forceDefault, true, scaleA, scaleB);
}

TGenericCameraModel* TDiduRavaver::MakeChromaticGreenModel(float width, float length, float focal, bool keepAspect,
                                                           bool forceDefault, float scaleA, float scaleB) const {
  return MakeCameraModel(fGreen.get(), width, length, focal, keepAspect, forceDefault, true, scaleA, scaleB);
}

TGenericCameraModel* TDiduRavaver::MakeChromaticRedGreenModel(float width, float length, float focal,
                                                              bool keepAspect) const {
  // The two zeros are ignored because setScale is false; the scale and corner term go only to the
  // geometric and green models.
  return MakeCameraModel(fRedGreen.get(), width, length, focal, keepAspect, false, false, 0, 0);
}

TGenericCameraModel* TDiduRavaver::MakeChromaticBlueGreenModel(float width, float length, float focal,
                                                               bool keepAspect) const {
  return MakeCameraModel(fBlueGreen.get(), width, length, focal, keepAspect, false, false, 0, 0);
}

TVignetteModel* TDiduRavaver::MakeVignetteModel(float width, float length, float focal, bool keepAspect,
                                                bool forceDefault, float scaleA, float scaleB) const {
  std::unique_ptr<TVignetteModel> result;
  // A neutral vignette is replaced by a default model, just like a missing one. The adjustment
  // below is applied in either case.
  if (!forceDefault && fVignette && !IsNeutral(*fVignette) && (focal > FLT_EPSILON || fVignette->IsUsable())) {
    result.reset(fVignette->Clone());
  } else {
    result = std::make_unique<TVignetteModel>();
  }
  result->SetAdjustment(scaleA, scaleB);
  if (OrientationDiffers(width, length)) result->SwapXY();
  result->Rescale(width, length, focal, keepAspect);
  return result.release();
}
