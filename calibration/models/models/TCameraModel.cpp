/*
 * Moves camera models into an image's frame and maps points through their lens distortion. Rescale
 * changes the centre and focal lengths in place and derives the coefficients MapAdjusted reads,
 * while Map takes scale and distortion straight from the stored parameters. A new scale or corner
 * term therefore reaches MapAdjusted only through a later Rescale. The radial and fisheye classes
 * add their own coefficients to the shared RescaleFrame step; the tangential class inherits the
 * radial Rescale, and the fisheye class inherits the plain scaling Map.
 */
#include "calibration/models/models/TCameraModel.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// Used as an absolute tolerance, about 1.19e-7. Floats of 2 and above lie farther apart than that,
// so there Near accepts only identical values.
constexpr float kEpsilon = FLT_EPSILON;

// Differences are taken in single precision, as the fields are stored.
bool Near(float a, float b) { return std::fabs(a - b) <= kEpsilon; }

// Distance from a centre (as a fraction) to the farther image edge.
double FartherSide(float c) { return c >= 1.0f - c ? c : 1.0f - c; }

}  // namespace

// --- TGenericCameraModel ----------------------------------------------------

TGenericCameraModel::~TGenericCameraModel() = default;

int TGenericCameraModel::Kind() const { return kGenericCameraModel; }

// Meant for the stored form: rescaled to a width of 4000, a centre of 0.5 becomes 2000 and fails
// here, so ask before Rescale.
bool TGenericCameraModel::IsValid() const {
  // Written so that a NaN anywhere fails a comparison.
  return fCenterX >= 0.0f && fCenterX <= 1.0f && fCenterY >= 0.0f && fCenterY <= 1.0f && fFocalX >= 0.0f &&
         fFocalY >= 0.0f;
}

bool TGenericCameraModel::IsUsable() const { return IsValid() && fFocalX > kEpsilon && fFocalY > kEpsilon; }

// The caller owns the copy. Derived values are copied too, so a clone of a rescaled model is
// already in that frame. Each subclass overrides this to keep its own type.
TGenericCameraModel* TGenericCameraModel::Clone() const { return new TGenericCameraModel(*this); }

bool TGenericCameraModel::IsEqual(const TGenericCameraModel& other) const {
  // Kind is virtual, so models of different classes differ even when all the shared fields agree.
  // A NaN in a compared field makes a model unequal even to itself.
  return Kind() == other.Kind() && Near(fCenterX, other.fCenterX) && Near(fCenterY, other.fCenterY) &&
         Near(fFocalX, other.fFocalX) && Near(fFocalY, other.fFocalY) && Near(fResidualMean, other.fResidualMean) &&
         Near(fResidualStdDev, other.fResidualStdDev);
}

void TGenericCameraModel::SwapXY() {
  std::swap(fCenterX, fCenterY);
  std::swap(fFocalX, fFocalY);
}

// The corner distances come first because FartherSide needs the centre as a fraction: a centre of
// 0.6 and sx of 4000 give ax = 2400.
void TGenericCameraModel::RescaleFrame(float sx, float sy, float focal, bool keepModelFocal, double* ax, double* ay) {
  *ax = static_cast<double>(sx) * FartherSide(fCenterX);
  *ay = static_cast<double>(sy) * FartherSide(fCenterY);

  fCenterX *= sx;
  fCenterY *= sy;

  if (focal > kEpsilon) {
    // One absent focal length is enough to replace both, whatever keepModelFocal says, since no
    // ratio can be formed.
    if (fFocalX <= kEpsilon || fFocalY <= kEpsilon) {
      fFocalX = focal;
      fFocalY = focal;
    } else if (!keepModelFocal) {
      // fFocalY goes first because it needs the old fFocalX: with focal 2, lengths 1 and 1.5
      // become 2 and 3.
      fFocalY = focal * fFocalY / fFocalX;
      fFocalX = focal;
    }
  }

  // Focal lengths are fractions of the larger dimension, so both axes take the same factor: 1.2 on
  // a 6000 by 4000 target gives 7200 for each.
  const float m = sx >= sy ? sx : sy;
  fFocalX *= m;
  fFocalY *= m;

  // Both focal lengths must be nonzero by now, as they divide here and in the mappings.
  const double qx = *ax / fFocalX;
  const double qy = *ay / fFocalY;
  fCornerRadius2 = qx * qx + qy * qy;
}

void TGenericCameraModel::Rescale(float sx, float sy, float focal, bool keepModelFocal) {
  double ax, ay;
  RescaleFrame(sx, sy, focal, keepModelFocal, &ax, &ay);
  fCoef0 = fScale;
  // Dividing by the corner's squared radius makes the term reach fCornerTerm exactly there: 0.05
  // over 0.25 gives 0.2, and 0.2 times 0.25 is 0.05 again.
  fCoef1 = fCornerTerm / fCornerRadius2;
}

void TGenericCameraModel::SetScaleAndCornerTerm(float scale, float cornerTerm) {
  fScale = scale;
  fCornerTerm = cornerTerm;
}

void TGenericCameraModel::SetScale(float scale) { fScale = scale; }

// Needs a Rescale first: with both coefficients still at their initial 0, F is 0 and every point
// lands on the centre.
void TGenericCameraModel::MapAdjusted(float* outX, float* outY, float x, float y) const {
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  const double u = dx / fFocalX;
  const double v = dy / fFocalY;
  const double d = u * u + v * v;
  const double F = d * fCoef1 + fCoef0;
  *outX = static_cast<float>(fCenterX + dx * F);
  *outY = static_cast<float>(fCenterY + dy * F);
}

void TGenericCameraModel::Map(float* outX, float* outY, float x, float y) const {
  const double s = fScale;
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  *outX = static_cast<float>(fCenterX + s * dx);
  *outY = static_cast<float>(fCenterY + s * dy);
}

// --- TRadialDistortCameraModel -----------------------------------------------

int TRadialDistortCameraModel::Kind() const { return kRadialCameraModel; }

TGenericCameraModel* TRadialDistortCameraModel::Clone() const { return new TRadialDistortCameraModel(*this); }

void TRadialDistortCameraModel::Rescale(float sx, float sy, float focal, bool keepModelFocal) {
  double ax, ay;
  RescaleFrame(sx, sy, focal, keepModelFocal, &ax, &ay);
  fCoef0 = fScale;
  // fRadial1 and the corner term both multiply d, so they share one coefficient. MapAdjusted must
  // not add fRadial1 again.
  fCoef1 = fRadial1 + fCornerTerm / fCornerRadius2;
}

void TRadialDistortCameraModel::MapAdjusted(float* outX, float* outY, float x, float y) const {
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  const double u = dx / fFocalX;
  const double v = dy / fFocalY;
  const double d = u * u + v * v;
  // The scale factor multiplies only the constant term here, unlike Map.
  const double F = ((fRadial2 + fRadial3 * d) * d + fCoef1) * d + fCoef0;
  *outX = static_cast<float>(fCenterX + dx * F);
  *outY = static_cast<float>(fCenterY + dy * F);
}

void TRadialDistortCameraModel::Map(float* outX, float* outY, float x, float y) const {
  const double s = fScale;
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  const double u = dx / fFocalX;
  const double v = dy / fFocalY;
  const double d = u * u + v * v;
  // Horner form of 1 + k1 d + k2 d^2 + k3 d^3. With k1 = -0.1, the others 0 and d = 0.25, g is
  // 0.975, which at scale 1 pulls the point 2.5% towards the centre.
  const double g = 1.0 + d * (fRadial1 + d * (fRadial2 + d * static_cast<double>(fRadial3)));
  *outX = static_cast<float>(fCenterX + s * dx * g);
  *outY = static_cast<float>(fCenterY + s * dy * g);
}

bool TRadialDistortCameraModel::IsEqualDistortion(const TRadialDistortCameraModel& other) const {
  // The qualified call fixes which IsEqual runs, but Kind inside it stays virtual, so a radial
  // model never equals a tangential one here.
  return TGenericCameraModel::IsEqual(other) && Near(fRadial1, other.fRadial1) && Near(fRadial2, other.fRadial2) &&
         Near(fRadial3, other.fRadial3);
}

// --- TTangentialDistortCameraModel -------------------------------------------

int TTangentialDistortCameraModel::Kind() const { return kRadialTangentialCameraModel; }

TGenericCameraModel* TTangentialDistortCameraModel::Clone() const { return new TTangentialDistortCameraModel(*this); }

void TTangentialDistortCameraModel::SwapXY() {
  TGenericCameraModel::SwapXY();
  // Exchanging u and v turns the x formula in Map into the y formula only if p1 and p2 change
  // places too. The radial coefficients depend on d alone and stay.
  std::swap(fTangential1, fTangential2);
}

void TTangentialDistortCameraModel::MapAdjusted(float* outX, float* outY, float x, float y) const {
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  const double u = dx / fFocalX;
  const double v = dy / fFocalY;
  const double d = u * u + v * v;
  const double p1 = fTangential1, p2 = fTangential2;
  // The part of the tangential shift proportional to dx and dy is folded into F; the p2 and p1
  // terms in d below complete it. Together they equal Map's tangential terms without the scale.
  const double F = ((fRadial2 + fRadial3 * d) * d + fCoef1) * d + fCoef0 + 2.0 * (p1 * v + p2 * u);
  *outX = static_cast<float>(fCenterX + dx * F + p2 * fFocalX * d);
  *outY = static_cast<float>(fCenterY + dy * F + p1 * fFocalY * d);
}

void TTangentialDistortCameraModel::Map(float* outX, float* outY, float x, float y) const {
  const double s = fScale;
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  const double u = dx / fFocalX;
  const double v = dy / fFocalY;
  const double d = u * u + v * v;
  const double g = 1.0 + d * (fRadial1 + d * (fRadial2 + d * static_cast<double>(fRadial3)));
  const double p1 = fTangential1, p2 = fTangential2;
  *outX = static_cast<float>(fCenterX + fFocalX * s * (u * g + 2.0 * p1 * u * v + p2 * (d + 2.0 * u * u)));
  *outY = static_cast<float>(fCenterY + fFocalY * s * (v * g + p1 * (d + 2.0 * v * v) + 2.0 * p2 * u * v));
}

bool TTangentialDistortCameraModel::IsEqualTangential(const TTangentialDistortCameraModel& other) const {
  return TRadialDistortCameraModel::IsEqualDistortion(other) && Near(fTangential1, other.fTangential1) &&
         Near(fTangential2, other.fTangential2);
}

// --- TFisheyeCameraModel ------------------------------------------------------

int TFisheyeCameraModel::Kind() const { return kFisheyeCameraModel; }

TGenericCameraModel* TFisheyeCameraModel::Clone() const { return new TFisheyeCameraModel(*this); }

void TFisheyeCameraModel::Rescale(float sx, float sy, float focal, bool keepModelFocal) {
  double ax, ay;
  RescaleFrame(sx, sy, focal, keepModelFocal, &ax, &ay);
  fCoef0 = fScale;
  fCoef1 = fCornerTerm / fCornerRadius2;

  const float product = fFocalX * fFocalY;
  // One focal length for both axes, so that a single field angle can be taken from a radial
  // distance.
  fFocalMean = static_cast<float>(std::sqrt(static_cast<double>(product)));
  fCornerAngle = std::atan(std::sqrt(ax * ax + ay * ay) / fFocalMean);
  // Spreads the scale over the angle so that the corner gains fScale - 1 radians: at a corner
  // angle of 0.5 and scale 1.01 this is 1.02, and 0.5 becomes 0.51.
  fCoef0 = (fScale - 1.0) / fCornerAngle + 1.0;
  // This coefficient multiplies the cube of the angle, hence the cubed corner angle: there the
  // extra term adds exactly fCornerTerm radians.
  fCoef1 = fRadial1 + fCornerTerm / (fCornerAngle * fCornerAngle * fCornerAngle);
}

void TFisheyeCameraModel::MapAdjusted(float* outX, float* outY, float x, float y) const {
  const double dx = static_cast<double>(x) - fCenterX;
  const double dy = static_cast<double>(y) - fCenterY;
  // At the centre r is 0 and the division by r below would give NaN, so the point is returned
  // unchanged.
  if (std::fabs(dx) <= kEpsilon && std::fabs(dy) <= kEpsilon) {
    *outX = x;
    *outY = y;
    return;
  }
  const double r = std::sqrt(dx * dx + dy * dy);
  const double theta = std::atan(r / fFocalMean);
  const double h = theta * theta;
  // F is the distorted angle over r. Times dx and dy it gives the direction from the centre with
  // the angle as its length, which each axis then scales by its own focal length.
  const double F = theta * (h * (h * fRadial2 + fCoef1) + fCoef0) / r;
  *outX = static_cast<float>(fCenterX + fFocalX * F * dx);
  *outY = static_cast<float>(fCenterY + fFocalY * F * dy);
}

bool TFisheyeCameraModel::IsEqualDistortion(const TFisheyeCameraModel& other) const {
  return TGenericCameraModel::IsEqual(other) && Near(fRadial1, other.fRadial1) && Near(fRadial2, other.fRadial2);
}
