/*
 * Reduces a profile's measured nodes to the one node that fits a shot. FillShotValues takes the
 * shot's values into a key, ShotDefaults supplies what the shot left out, and InterpolateNode runs
 * MakeInterpolatedNode for each model in use, over just the nodes that carry it. DoInterpolate
 * recurses through the finders, one parameter per level, and blends two neighbours on the way back
 * up. The order in which finders are appended is the order of the levels and can change the
 * result.
 */
#include "raw/lens/wz_lens_profile_interpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_negative.h"

wz_lens_profile_interpolator_key::wz_lens_profile_interpolator_key(wz_lens_profile& profile) : fId(profile.Id()) {}

void wz_lens_profile_interpolator_key::FillShotValues(const wz_lens_profile& profile, const wz_negative& negative) {
  if (profile.HasSeveralFocalLengths() && negative.HasExifFocalLength()) {
    const real64 f = negative.ExifFocalLength().AsReal64();
    if (f > 0.0) fFocalLength = f;
  }
  // A value that is missing or out of range stays −1, and ShotDefaults then supplies one.
  if (profile.HasSeveralNodes()) {
    if (negative.HasExifSubjectDistance()) {
      const real64 d = negative.ExifSubjectDistance().AsReal64();
      if (d >= kMaxFocusDistance) {
        fFocusDistance = kMaxFocusDistance;
      } else if (d > 0.0) {
        fFocusDistance = d;
      }
    }
    if (negative.HasExifApertureValue()) {
      const real64 a = negative.ExifApertureValue().AsReal64();
      if (a >= 0.0) fApertureValue = a;
    }
    // The f-number is used only when no usable APEX value was found: f/4 gives 2 · log2(4) = 4.
    // Numbers below 1 count as 1, which keeps the result from going negative and reading as not
    // given.
    if (fApertureValue < 0.0 && negative.HasExifFNumber()) {
      const real64 n = negative.ExifFNumber().AsReal64();
      if (n > 0.0) fApertureValue = 2.0 * std::log2(std::max(n, 1.0));
    }
  }
  fPlaneCount = static_cast<int32>(negative.ColorChannels());
}

void wz_lens_profile_interpolator_key::ComputeFingerprint() {
  // The byte order is fixed so the digest does not vary with the platform. Call this after the
  // last change to the values; operator== compares the values themselves and does not need it.
  dng_md5_printer_stream printer;
  printer.SetLittleEndian();
  printer.WriteReal64(fFocalLength);
  printer.WriteReal64(fFocusDistance);
  printer.WriteReal64(fApertureValue);
  printer.WriteUInt32(static_cast<uint32>(fPlaneCount));
  printer.WriteBytes(fId.fName.Get(), fId.fName.Length());
  printer.WriteBytes(fId.fDigest.data, 16);
  printer.Flush();
  fDigest = printer.Result();
  fHash = fDigest.FoldTo32();
}

bool wz_lens_profile_interpolator_key::IsValid() const {
  return fId.fName.NotEmpty() && fPlaneCount >= 1 && fPlaneCount <= 4;
}

bool wz_lens_profile_interpolator_key::operator==(const wz_lens_profile_interpolator_key& other) const {
  return fFocalLength == other.fFocalLength && fFocusDistance == other.fFocusDistance &&
         fApertureValue == other.fApertureValue && fPlaneCount == other.fPlaneCount && fId == other.fId;
}

real64 wz_lens_profile_param_finder::Weight(real64 low, real64 high) const {
  // Needs low < high, which GetBracket ensures by passing neighbouring distinct values. 35 mm
  // between 24 and 50 gives 11 / 26 ≈ 0.42.
  return std::clamp((fTarget - low) / (high - low), 0.0, 1.0);
}

real64 wz_lens_profile_focus_distance_finder::Weight(real64 low, real64 high) const {
  // All three distances must be above 0. A target of 2 between 1 and 4 gives 1 − 0.25 / 0.75 ≈
  // 0.67, where the linear rule would give 0.33.
  return std::clamp(1.0 - (1.0 / fTarget - 1.0 / high) / (1.0 / low - 1.0 / high), 0.0, 1.0);
}

void wz_lens_profile_interpolator::AppendParamFinder(std::unique_ptr<wz_lens_profile_param_finder> finder) {
  if (!finder) return;
  if (fFinderCount >= kMaxFinders) dng_throw_program_error("Called AppendParamFinder too many times.");
  fFinders[fFinderCount++] = std::move(finder);
}

std::vector<real64> wz_lens_profile_interpolator::CollectFinderValues(
    const std::vector<const wz_lens_profile_node*>& nodes, const wz_lens_profile_param_finder& finder) {
  // The set sorts and drops duplicates; GetBracket relies on both.
  std::set<real64> values;
  for (const wz_lens_profile_node* n : nodes) {
    if (n && finder.HasValue(*n)) values.insert(finder.Value(*n));
  }
  return std::vector<real64>(values.begin(), values.end());
}

wz_lens_profile_bracket wz_lens_profile_interpolator::GetBracket(const std::vector<const wz_lens_profile_node*>& nodes,
                                                                 const wz_lens_profile_param_finder& finder) {
  const std::vector<real64> v = CollectFinderValues(nodes, finder);
  const real64 t = finder.Target();
  wz_lens_profile_bracket b;
  if (v.empty()) return b;
  // A target at or beyond either end gives low = high and weight 0 without calling Weight. This
  // also lets a target distance of 0 through without a division by it.
  if (v.front() >= t) {
    b.fLow = b.fHigh = v.front();
    return b;
  }
  if (v.back() <= t) {
    b.fLow = b.fHigh = v.back();
    return b;
  }
  if (v.size() < 2) dng_throw_program_error("Logic error in GetBracket.");
  // The first value not below the target closes the bracket: with 24, 50 and 70, a target of 60
  // gives 50, 70 and weight 0.5. A target of exactly 50 gives 24, 50 and weight 1, and
  // DoInterpolate then takes the high node unblended.
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] >= t) {
      b.fLow = v[i - 1];
      b.fHigh = v[i];
      b.fWeight = finder.Weight(b.fLow, b.fHigh);
      return b;
    }
  }
  dng_throw_program_error("Logic error in GetBracket.");
}

std::vector<const wz_lens_profile_node*> wz_lens_profile_interpolator::SelectNodesAtValue(
    const std::vector<const wz_lens_profile_node*>& nodes, const wz_lens_profile_param_finder& finder, real64 x) {
  std::vector<const wz_lens_profile_node*> result;
  for (const wz_lens_profile_node* n : nodes) {
    // Exact comparison works because DoInterpolate passes an x that CollectFinderValues read from
    // these same nodes. Nodes without the parameter drop out here.
    if (n && finder.Value(*n) == x) result.push_back(n);
  }
  if (result.empty() && !nodes.empty()) result.push_back(nodes.front());
  return result;
}

std::unique_ptr<wz_lens_profile_node> wz_lens_profile_interpolator::DoInterpolate(
    const std::vector<const wz_lens_profile_node*>& nodes, uint32 level) const {
  // Past the last finder the first remaining node is the answer, copied so that the caller owns
  // it.
  if (level >= kMaxFinders || !fFinders[level]) {
    if (nodes.empty()) return nullptr;
    if (!nodes.front()) dng_throw_program_error("Logic error in DoInterpolate.");
    return std::make_unique<wz_lens_profile_node>(*nodes.front());
  }
  const wz_lens_profile_param_finder& finder = *fFinders[level];
  // A parameter no node gives cannot choose between them: selecting "at 0"
  // would keep only the first node and lose the finders after this one.
  if (!nodes.empty() && CollectFinderValues(nodes, finder).empty()) return DoInterpolate(nodes, level + 1);
  const wz_lens_profile_bracket b = GetBracket(nodes, finder);
  // Each side is resolved for the later parameters before this one is blended. It brackets among
  // its own nodes, so the measurements need not form a full grid.
  const std::unique_ptr<wz_lens_profile_node> low = DoInterpolate(SelectNodesAtValue(nodes, finder, b.fLow), level + 1);
  const std::unique_ptr<wz_lens_profile_node> high =
      DoInterpolate(SelectNodesAtValue(nodes, finder, b.fHigh), level + 1);
  // A side is missing only when the list is empty or a blend below could
  // not be done; either way the shot gets no node rather than one side's.
  if (!low || !high) return nullptr;
  // At a measured value the node is taken as it is: blending a model with
  // itself would only add rounding (and resample a polynomial vignette).
  if (b.fLow == b.fHigh || b.fWeight <= 0.0) return std::make_unique<wz_lens_profile_node>(*low);
  if (b.fWeight >= 1.0) return std::make_unique<wz_lens_profile_node>(*high);
  auto result = std::make_unique<wz_lens_profile_node>();
  const real64 fa = low->fFocalLength, fb = high->fFocalLength, w = b.fWeight;
  // Models of different kinds or plane counts leave the shot uncorrected.
  if (fDistortion &&
      !wz_lens_distortion_profile::Blend(low->fDistortion, high->fDistortion, fa, fb, w, result->fDistortion)) {
    return nullptr;
  }
  if (fLateralCA &&
      !wz_lens_lateral_ca_profile::Blend(low->fLateralCA, high->fLateralCA, fa, fb, w, result->fLateralCA)) {
    return nullptr;
  }
  if (fVignetting)
    wz_lens_vignetting_profile::Blend(low->fVignetting, high->fVignetting, fa, fb, w, result->fVignetting);
  // Once level 0 has settled the focal length, both sides of a deeper blend carry the same one and
  // this leaves it unchanged.
  result->fFocalLength = fa + (fb - fa) * w;
  return result;
}

std::unique_ptr<wz_lens_profile_node> MakeInterpolatedNode(const std::vector<const wz_lens_profile_node*>& nodes,
                                                           real64 focalLength, real64 focusDistance,
                                                           real64 apertureValue, bool distortion, bool lateralCA,
                                                           bool vignetting) {
  wz_lens_profile_interpolator interpolator(distortion, lateralCA, vignetting);
  interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_focal_length_finder>(focalLength));
  // The first finder decides which nodes the next may choose from. With nodes at (aperture 4,
  // distance 1) and (8, 3) and a target of (8, 1), aperture first picks the second node, distance
  // first picks the first.
  if (!distortion && !lateralCA) {
    interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_aperture_value_finder>(apertureValue));
    interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_focus_distance_finder>(focusDistance));
  } else {
    interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_focus_distance_finder>(focusDistance));
    interpolator.AppendParamFinder(std::make_unique<wz_lens_profile_aperture_value_finder>(apertureValue));
  }
  return interpolator.DoInterpolate(nodes, 0);
}

real64 wz_lens_corner_radius(real64 sensorFormatFactor, real64 focalLength) {
  // Half the sensor diagonal over the focal length: factor 1.5 at 50 mm gives 43.27 / 1.5 / 2 / 50
  // ≈ 0.29. Both arguments must be above 0, which InterpolateNode tests before calling.
  return (std::hypot(24.0, 36.0) / sensorFormatFactor) * 0.5 / focalLength;
}

wz_lens_shot_values wz_lens_profile::ShotDefaults(const wz_lens_profile_interpolator_key& key) const {
  const std::vector<real64> lengths = SortedFocalLengths();
  wz_lens_shot_values s;
  if (!lengths.empty()) {
    // A given focal length is held within the measured range. Without one the middle entry is
    // used, the upper of the two for an even count: 24, 50, 70, 100 gives 70.
    s.fFocalLength = key.fFocalLength > 0.0 ? std::clamp(key.fFocalLength, lengths.front(), lengths.back())
                                            : lengths[lengths.size() / 2];
  }
  s.fDistanceGiven = key.fFocusDistance > 0.0;
  s.fFocusDistance = s.fDistanceGiven ? key.fFocusDistance : kDefaultFocusDistance;
  s.fApertureValue = key.fApertureValue > 0.0 ? key.fApertureValue : kDefaultApertureValue;
  return s;
}

std::unique_ptr<wz_lens_profile_node> wz_lens_profile::InterpolateNode(const wz_lens_profile_interpolator_key& key,
                                                                       bool shotAperture) const {
  if (!key.IsValid() || fNodes.empty()) return nullptr;
  const wz_lens_shot_values s = ShotDefaults(key);
  const real64 f = s.fFocalLength, d = s.fFocusDistance, a = s.fApertureValue;
  const real64 g = shotAperture ? a : kGeometryApertureValue;
  // Lateral CA needs exactly three planes and takes the place of the distortion model, since its
  // plane 1 supplies the geometry at the end.
  const bool useCA = key.fPlaneCount == 3 && HasLateralCA();
  const bool useDistortion = useCA || HasDistortion();
  const bool useVignetting = HasVignetting();
  // Leaving out nodes without the model keeps them from bracketing the shot and being blended as
  // if they held a correction.
  auto nodesWhere = [&](auto keep) {
    std::vector<const wz_lens_profile_node*> list;
    for (const wz_lens_profile_node& n : fNodes) {
      if (keep(n)) list.push_back(&n);
    }
    return list;
  };

  std::unique_ptr<wz_lens_profile_node> rd, rc, rv;
  if (useDistortion && !useCA) {
    rd = MakeInterpolatedNode(nodesWhere([](const wz_lens_profile_node& n) { return !n.fDistortion.IsNOP(); }), f, d, g,
                              true, false, false);
  }
  if (useCA) {
    rc = MakeInterpolatedNode(nodesWhere([](const wz_lens_profile_node& n) { return n.HasLateralCA(); }), f, d, g,
                              false, true, false);
  }
  if (useVignetting) {
    const auto list = nodesWhere([](const wz_lens_profile_node& n) { return n.HasVignetting(); });
    if (s.fDistanceGiven) {
      rv = MakeInterpolatedNode(list, f, d, a, false, false, true);
    } else if (fInfo.fSensorFormatFactor > 0.0 && f > 0.0) {
      // No distance known: of the near, middle and far candidates the one
      // that brightens the corner most, as under-correcting shows least.
      const real64 r = wz_lens_corner_radius(fInfo.fSensorFormatFactor, f);
      real64 best = -std::numeric_limits<real32>::max();
      // Distance 0 lies below the measured ones and so selects the nearest. The first candidate is
      // kept whatever its gain, and on a tie the earlier one stays.
      for (const real64 distance : {0.0, kDefaultFocusDistance, 10000.0}) {
        std::unique_ptr<wz_lens_profile_node> c = MakeInterpolatedNode(list, f, distance, a, false, false, true);
        const real64 gain = c ? c->fVignetting.EvaluateGain(r) : -std::numeric_limits<real32>::max();
        if (c && (!rv || gain > best)) {
          best = gain;
          rv = std::move(c);
        }
      }
    } else {
      // Without a crop factor or focal length there is no corner radius at which to compare gains,
      // so the nearest measured distance is used.
      rv = MakeInterpolatedNode(list, f, 0.0, a, false, false, true);
    }
  }

  auto result = std::make_unique<wz_lens_profile_node>();
  if (rd) result->fDistortion = rd->fDistortion;
  if (rc) result->fLateralCA = rc->fLateralCA;
  if (rv) result->fVignetting = rv->fVignetting;
  result->fInterpolated = 1;
  // The node records the shot's values after defaults and clamping, even where the geometry was
  // taken at f/11.
  result->fFocalLength = f;
  result->fFocusDistance = d;
  result->fApertureValue = a;
  if (!useDistortion) result->fDistortion = wz_lens_distortion_profile();
  if (!useCA) result->fLateralCA = wz_lens_lateral_ca_profile();
  if (!useVignetting) result->fVignetting = wz_lens_vignetting_profile();
  // With lateral CA in use the geometric correction is the green plane's.
  if (useCA) result->fDistortion = result->fLateralCA.fPlane[1];
  if (!result->HasCorrection()) return nullptr;
  return result;
}
