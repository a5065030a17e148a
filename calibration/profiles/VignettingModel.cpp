/*
 * Implements two forms of the vignette V(x), x = r^2: a polynomial whose coefficients a solver
 * adjusts, and a fixed table sampled once from another model. A solver moves the polynomial's
 * parameters through GetParams and SetParams, and Basis supplies the matching derivatives in the
 * same order. The shape tests read only c1 to c3, so higher terms do not affect them.
 */
#include "calibration/profiles/VignettingModel.h"

#include <algorithm>
#include <cmath>

namespace Vignetting {

void Trace(const char* /*format*/, ...) {}

// ---- PolynomialVignette ----------------------------------------------------

PolynomialVignette::PolynomialVignette(uint32_t n) : fCoefficients(static_cast<size_t>(n) + 1, 0.0f) { Reset(); }

std::unique_ptr<VignetteModel> PolynomialVignette::Clone() const { return std::make_unique<PolynomialVignette>(*this); }

void PolynomialVignette::Reset() {
  for (size_t k = 0; k < fCoefficients.size() && k < 4; ++k) fCoefficients[k] = k == 0 ? 1.0f : 0.0f;
}

float PolynomialVignette::Evaluate(float x) const {
  if (fCoefficients.empty()) return 0.0f;
  float v = fCoefficients.back();
  // Horner's scheme from the highest term down; a lone coefficient skips the loop and is returned
  // as it is.
  for (size_t k = fCoefficients.size() - 1; k-- > 0;) v = v * x + fCoefficients[k];
  return v;
}

bool PolynomialVignette::IsDecreasing() const {
  const float a = Coefficient(1), b = Coefficient(2), c = Coefficient(3);
  if (a > 0) return false;                  // slope at x = 0
  if (a + 2 * b + 3 * c > 0) return false;  // slope at x = 1
  if (c == 0) return true;                  // dV/dx is linear
  const float xs = -b / (3 * c);            // extremum of dV/dx
  if (xs <= 0 || xs > 1) return true;
  // At xs the slope a + 2b x + 3c x^2 reduces to a + b xs. With a = -1, b = 2, c = -1 both ends
  // pass, yet xs = 2/3 gives 1/3, so V rises inside.
  return a + b * xs <= 0;
}

float PolynomialVignette::MaxSlope() const {
  const float a = Coefficient(1), b = Coefficient(2), c = Coefficient(3);
  // dV/dr = 2a r + 4b r^3 + 6c r^5 = r E(u), u = r^2.
  float best = std::max(0.0f, 2 * a + 4 * b + 6 * c);
  float roots[2];
  int count = 0;
  if (c != 0) {
    // Setting the derivative of r E(u) to zero gives a + 6b u + 15c u^2 = 0; d is its reduced
    // discriminant.
    const float d = 9 * b * b - 15 * a * c;
    if (d >= 0) {
      const float root = std::sqrt(d);
      roots[count++] = (-3 * b + root) / (15 * c);
      roots[count++] = (-3 * b - root) / (15 * c);
    }
  } else if (b != 0) {
    roots[count++] = -a / (6 * b);
  }
  for (int i = 0; i < count; ++i) {
    const float u = roots[i];
    if (!(u >= 0)) continue;
    const float e = 2 * a + 4 * b * u + 6 * c * u * u;
    const float r = std::sqrt(u);
    if (e >= 0 && r < 1 && e * r > best) best = e * r;
  }
  return best;
}

void PolynomialVignette::Print() const {
  for (float c : fCoefficients) Trace("%f ", static_cast<double>(c));
  Trace("\n");
}

uint32_t PolynomialVignette::Count() const {
  return fCoefficients.size() > 1 ? static_cast<uint32_t>(fCoefficients.size() - 1) : 0;
}

void PolynomialVignette::GetParams(float*& cursor) const {
  // Starts at 1 because c0 is fixed, which matches Count.
  for (size_t k = 1; k < fCoefficients.size(); ++k) *cursor++ = fCoefficients[k];
}

void PolynomialVignette::SetParams(const float*& cursor) {
  for (size_t k = 1; k < fCoefficients.size(); ++k) fCoefficients[k] = *cursor++;
}

void PolynomialVignette::Basis(float x, float* cursor) const {
  // The derivative by c1 is x, by c2 x^2, and so on.
  float power = x;
  for (uint32_t k = 0; k < Count(); ++k) {
    cursor[k] = power;
    power *= x;
  }
}

// ---- LookupVignette --------------------------------------------------------

LookupVignette::LookupVignette(const VignetteModel& source) : fTable(kEntries) {
  const VignetteFunctor f(source);
  // The source is read only here; the table does not refer to it afterwards.
  fTable.Fill([&f](float x) { return f(x); }, 0.0f, 1.0f);
}

std::unique_ptr<VignetteModel> LookupVignette::Clone() const { return std::make_unique<LookupVignette>(*this); }

float LookupVignette::Evaluate(float x) const { return fTable.Evaluate(x); }

float LookupVignette::MaxSlope() const { return fTable.MaxSlope(); }

// The table's largest slope is not floored at 0, so its sign decides; a flat or empty table
// passes.
bool LookupVignette::IsDecreasing() const { return MaxSlope() <= 0; }

}  // namespace Vignetting
