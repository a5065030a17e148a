#include "dng/foundation/dng_color_space.h"

#include <cmath>

#include "dng/foundation/dng_temperature.h"

namespace {

#include "dng/foundation/dng_icc_profiles.inc"

bool SetProfile(uint32& size, const uint8*& data, const uint8* bytes, uint32 count) {
  size = count;
  data = bytes;
  return true;
}

// Function-local statics: built on first use, retried when construction
// throws, destroyed at exit.
template <typename Space>
const dng_color_space& SpaceInstance() {
  struct Instance : Space {};
  static const Instance instance;
  return instance;
}

}  // namespace

real64 dng_hermite_segment(real64 x, real64 x0, real64 y0, real64 s0, real64 x1, real64 y1, real64 s1) {
  const real64 a = x1 - x0;
  const real64 t = (x - x0) / a;
  const real64 t2 = (x1 - x) / a;
  return ((t + 2.0 - t2) * y0 + t * a * s0) * t2 * t2 + ((t2 + 2.0 - t) * y1 - t2 * a * s1) * t * t;
}

real64 dng_function_GammaEncode_sRGB::Evaluate(real64 x) const {
  if (x <= 0.0031308) return x * 12.92;
  return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

real64 dng_function_GammaEncode_sRGB::EvaluateInverse(real64 y) const {
  if (y <= 0.040449936) return y * (1.0 / 12.92);
  return std::pow((y + 0.055) * (1.0 / 1.055), 2.4);
}

real64 dng_function_GammaEncode_1_8::Evaluate(real64 x) const {
  constexpr real64 x1 = 0.00082118790552;
  if (x <= x1) return dng_hermite_segment(x, 0.0, 0.0, 32.0, x1, 0.019310851, 13.064306598);
  return std::pow(x, 1.0 / 1.8);
}

real64 dng_function_GammaEncode_1_8::EvaluateInverse(real64 y) const {
  if (y > 0.0 && y < 0.019310851) return dng_1d_function::EvaluateInverse(y);
  return std::pow(y, 1.8);
}

const dng_1d_function& dng_function_GammaEncode_1_8::Get() {
  static const dng_function_GammaEncode_1_8 curve;
  return curve;
}

real64 dng_function_GammaEncode_2_2::Evaluate(real64 x) const {
  constexpr real64 x1 = 0.0034800731;
  if (x <= x1) return dng_hermite_segment(x, 0.0, 0.0, 32.0, x1, 0.0763027458, 9.9661890075);
  return std::pow(x, 1.0 / 2.2);
}

real64 dng_function_GammaEncode_2_2::EvaluateInverse(real64 y) const {
  if (y > 0.0 && y < 0.0763027458) return dng_1d_function::EvaluateInverse(y);
  return std::pow(y, 2.2);
}

const dng_1d_function& dng_function_GammaEncode_2_2::Get() {
  static const dng_function_GammaEncode_2_2 curve;
  return curve;
}

bool dng_color_space::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  size = 0;
  data = nullptr;
  return false;
}

void dng_color_space::SetMatrixToPCS(const dng_matrix_3by3& m) {
  const dng_vector_3 unit(1.0, 1.0, 1.0);
  const dng_vector v = dng_matrix_times_vector(m, unit);
  const dng_vector white = dng_xyz_D50();
  const dng_matrix_3by3 scale(white[0] / v[0], white[1] / v[1], white[2] / v[2]);
  fMatrixToPCS = dng_matrix_multiply(scale, m);
  // Scaling leaves a row sum an ulp or two off the white; folding the
  // remainder into the row's largest entry makes white land on D50 exactly.
  for (uint32 row = 0; row < 3; ++row) {
    uint32 largest = 0;
    for (uint32 col = 1; col < 3; ++col) {
      if (std::fabs(fMatrixToPCS[row][col]) > std::fabs(fMatrixToPCS[row][largest])) largest = col;
    }
    for (int pass = 0; pass < 4; ++pass) {
      const real64 sum = dng_matrix_times_vector(fMatrixToPCS, unit)[row];
      if (sum == white[row]) break;
      fMatrixToPCS[row][largest] += white[row] - sum;
    }
  }
  fMatrixFromPCS = dng_matrix_invert(fMatrixToPCS);
}

void dng_color_space::SetGrayMatrices() {
  fMatrixToPCS = dng_xyz_D50().AsColumn();
  fMatrixFromPCS = dng_matrix(1, 3);
  fMatrixFromPCS[0][1] = 1.0;
}

// --- the spaces

dng_space_sRGB::dng_space_sRGB() {
  SetMatrixToPCS(dng_matrix_3by3(0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141));
}

const dng_1d_function& dng_space_sRGB::GammaFunction() const {
  static const dng_function_GammaEncode_sRGB curve;
  return curve;
}

bool dng_space_sRGB::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_sRGB, sizeof(kICCProfile_sRGB));
}

const dng_color_space& dng_space_sRGB::Get() { return SpaceInstance<dng_space_sRGB>(); }

dng_space_KelboRGB::dng_space_KelboRGB() {
  SetMatrixToPCS(dng_matrix_3by3(0.6097, 0.2053, 0.1492, 0.3111, 0.6257, 0.0632, 0.0195, 0.0609, 0.7446));
}

const dng_1d_function& dng_space_KelboRGB::GammaFunction() const { return dng_function_GammaEncode_2_2::Get(); }

bool dng_space_KelboRGB::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_KelboRGB, sizeof(kICCProfile_KelboRGB));
}

const dng_color_space& dng_space_KelboRGB::Get() { return SpaceInstance<dng_space_KelboRGB>(); }

dng_space_ColorMatch::dng_space_ColorMatch() {
  SetMatrixToPCS(dng_matrix_3by3(0.5094, 0.3208, 0.1339, 0.2749, 0.6581, 0.0670, 0.0243, 0.1087, 0.6919));
}

const dng_1d_function& dng_space_ColorMatch::GammaFunction() const { return dng_function_GammaEncode_1_8::Get(); }

bool dng_space_ColorMatch::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_ColorMatch, sizeof(kICCProfile_ColorMatch));
}

const dng_color_space& dng_space_ColorMatch::Get() { return SpaceInstance<dng_space_ColorMatch>(); }

dng_space_ProPhoto::dng_space_ProPhoto() {
  SetMatrixToPCS(dng_matrix_3by3(0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0000, 0.0000, 0.8249));
}

const dng_1d_function& dng_space_ProPhoto::GammaFunction() const { return dng_function_GammaEncode_1_8::Get(); }

bool dng_space_ProPhoto::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_ProPhoto, sizeof(kICCProfile_ProPhoto));
}

const dng_color_space& dng_space_ProPhoto::Get() { return SpaceInstance<dng_space_ProPhoto>(); }

dng_space_GrayGamma18::dng_space_GrayGamma18() { SetGrayMatrices(); }

const dng_1d_function& dng_space_GrayGamma18::GammaFunction() const { return dng_function_GammaEncode_1_8::Get(); }

bool dng_space_GrayGamma18::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_GrayGamma18, sizeof(kICCProfile_GrayGamma18));
}

const dng_color_space& dng_space_GrayGamma18::Get() { return SpaceInstance<dng_space_GrayGamma18>(); }

dng_space_GrayGamma22::dng_space_GrayGamma22() { SetGrayMatrices(); }

const dng_1d_function& dng_space_GrayGamma22::GammaFunction() const { return dng_function_GammaEncode_2_2::Get(); }

bool dng_space_GrayGamma22::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return SetProfile(size, data, kICCProfile_GrayGamma22, sizeof(kICCProfile_GrayGamma22));
}

const dng_color_space& dng_space_GrayGamma22::Get() { return SpaceInstance<dng_space_GrayGamma22>(); }

dng_space_fakeRGB::dng_space_fakeRGB() {
  SetMatrixToPCS(dng_matrix_3by3(0.6097, 0.2053, 0.1492, 0.3111, 0.6257, 0.0632, 0.0195, 0.0609, 0.7446));
}

const dng_color_space& dng_space_fakeRGB::Get() { return SpaceInstance<dng_space_fakeRGB>(); }
