// Turning a shot into one node of a profile: the cache key that describes
// the shot, and the interpolation of each model over the profile's nodes,
// one parameter (focal length, focus distance, aperture) at a time. Outside
// the measured range the nearest measured value is used, never extrapolated.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "raw/lens/wz_lens_profile.h"

class wz_negative;

inline constexpr real64 kDefaultFocusDistance = 3.0;
inline constexpr real64 kMaxFocusDistance = 2147483647.0;
// APEX values of f/8, the vignetting default, and f/11, at which geometry
// is interpolated unless the profile asks for the shot's own aperture.
inline constexpr real64 kDefaultApertureValue = 6.0;
inline const real64 kGeometryApertureValue = 2.0 * std::log2(11.0);

class wz_lens_profile_interpolator_key {
 public:
  // Values not given (−1) and no planes: FillShotValues completes it.
  explicit wz_lens_profile_interpolator_key(wz_lens_profile& profile);

  // Only what can change the result: a profile with one focal length (one
  // node) keeps the focal length (the other values) unset, so all its shots
  // share one key.
  void FillShotValues(const wz_lens_profile& profile, const wz_negative& negative);
  void ComputeFingerprint();
  // A profile name and 1 to 4 planes.
  bool IsValid() const;
  bool operator==(const wz_lens_profile_interpolator_key& other) const;
  bool operator!=(const wz_lens_profile_interpolator_key& other) const { return !(*this == other); }

  wz_lens_profile_id fId;
  real64 fFocalLength = -1.0;
  real64 fFocusDistance = -1.0;
  real64 fApertureValue = -1.0;
  int32 fPlaneCount = 0;
  dng_digest16 fDigest;
  uint32 fHash = 0;
};

class wz_lens_profile_param_finder {
 public:
  explicit wz_lens_profile_param_finder(real64 target) : fTarget(target) {}
  virtual ~wz_lens_profile_param_finder() = default;
  virtual bool HasValue(const wz_lens_profile_node& node) const = 0;
  virtual real64 Value(const wz_lens_profile_node& node) const = 0;
  // Where the target lies between two measured values, within [0, 1].
  virtual real64 Weight(real64 low, real64 high) const;
  real64 Target() const { return fTarget; }

 protected:
  real64 fTarget;
};

class wz_lens_profile_focal_length_finder : public wz_lens_profile_param_finder {
 public:
  using wz_lens_profile_param_finder::wz_lens_profile_param_finder;
  bool HasValue(const wz_lens_profile_node& node) const override { return node.fFocalLength > 0.0; }
  real64 Value(const wz_lens_profile_node& node) const override { return node.fFocalLength; }
};

class wz_lens_profile_aperture_value_finder : public wz_lens_profile_param_finder {
 public:
  using wz_lens_profile_param_finder::wz_lens_profile_param_finder;
  bool HasValue(const wz_lens_profile_node& node) const override { return node.fApertureValue > 0.0; }
  real64 Value(const wz_lens_profile_node& node) const override { return node.fApertureValue; }
};

// Linear in the reciprocal distance, as focusing moves the lens.
class wz_lens_profile_focus_distance_finder : public wz_lens_profile_param_finder {
 public:
  using wz_lens_profile_param_finder::wz_lens_profile_param_finder;
  bool HasValue(const wz_lens_profile_node& node) const override { return node.fFocusDistance > 0.0; }
  real64 Value(const wz_lens_profile_node& node) const override { return node.fFocusDistance; }
  real64 Weight(real64 low, real64 high) const override;
};

struct wz_lens_profile_bracket {
  real64 fLow = 0.0;
  real64 fHigh = 0.0;
  real64 fWeight = 0.0;
};

class wz_lens_profile_interpolator {
 public:
  static constexpr uint32 kMaxFinders = 4;

  wz_lens_profile_interpolator(bool distortion, bool lateralCA, bool vignetting)
      : fDistortion(distortion), fLateralCA(lateralCA), fVignetting(vignetting) {}

  // Takes ownership; null is ignored, a fifth finder is a program error.
  void AppendParamFinder(std::unique_ptr<wz_lens_profile_param_finder> finder);
  // Null when no node takes part or two models cannot be blended.
  std::unique_ptr<wz_lens_profile_node> DoInterpolate(const std::vector<const wz_lens_profile_node*>& nodes,
                                                      uint32 level = 0) const;

  static wz_lens_profile_bracket GetBracket(const std::vector<const wz_lens_profile_node*>& nodes,
                                            const wz_lens_profile_param_finder& finder);
  // The finder's distinct values among the nodes, ascending.
  static std::vector<real64> CollectFinderValues(const std::vector<const wz_lens_profile_node*>& nodes,
                                                 const wz_lens_profile_param_finder& finder);
  // The nodes at exactly x; none there gives the first node alone.
  static std::vector<const wz_lens_profile_node*> SelectNodesAtValue(
      const std::vector<const wz_lens_profile_node*>& nodes, const wz_lens_profile_param_finder& finder, real64 x);

 private:
  std::unique_ptr<wz_lens_profile_param_finder> fFinders[kMaxFinders];
  uint32 fFinderCount = 0;
  bool fDistortion;
  bool fLateralCA;
  bool fVignetting;
};

// One model family (the flags) interpolated over the nodes at F, D and A:
// vignetting by focal length, aperture, then distance; geometry by focal
// length, distance, then aperture.
std::unique_ptr<wz_lens_profile_node> MakeInterpolatedNode(const std::vector<const wz_lens_profile_node*>& nodes,
                                                           real64 focalLength, real64 focusDistance,
                                                           real64 apertureValue, bool distortion, bool lateralCA,
                                                           bool vignetting);

// The image corner's radius in units of the focal length (mm) on a sensor
// of the given crop factor.
real64 wz_lens_corner_radius(real64 sensorFormatFactor, real64 focalLength);
