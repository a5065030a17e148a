/*
 * Builds colour spaces on first use and finds them by number. Each Get goes through one template
 * that holds a static instance, and most of the constructors here borrow the matrix of a space
 * with the same primaries, which builds that space too. The lookup by kind is the base for the
 * plane count, the monochrome test and the early construction of all spaces.
 */
#include "raw/pipe/wz_color_spaces.h"

#include "dng/foundation/dng_temperature.h"

namespace {

#include "raw/pipe/wz_working_icc_profiles.inc"

// The spaces' constructors are protected, so a local derived struct is what gets constructed. Each
// Space has its own static, which C++ initializes once even when several threads arrive together.
template <typename Space>
const dng_color_space& Instance() {
  struct Built : Space {};
  static const Built instance;
  return instance;
}

// Hands out a pointer to the static bytes without copying, so the caller must not free or change
// them.
bool Profile(uint32& size, const uint8*& data, const uint8* bytes, uint32 count) {
  size = count;
  data = bytes;
  return true;
}

}  // namespace

dng_space_KelboRGB_Linear::dng_space_KelboRGB_Linear() {
  // Only the matrix is taken over. The curve isn't, so GammaFunction stays that of the base class.
  SetMatrixToPCS(dng_matrix_3by3(dng_space_KelboRGB::Get().MatrixToPCS()));
}

const dng_color_space& dng_space_KelboRGB_Linear::Get() { return Instance<dng_space_KelboRGB_Linear>(); }

dng_space_ProPhoto_Linear::dng_space_ProPhoto_Linear() {
  SetMatrixToPCS(dng_matrix_3by3(dng_space_ProPhoto::Get().MatrixToPCS()));
}

bool dng_space_ProPhoto_Linear::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return Profile(size, data, kICCProfile_ProPhotoLinear, sizeof(kICCProfile_ProPhotoLinear));
}

const dng_color_space& dng_space_ProPhoto_Linear::Get() { return Instance<dng_space_ProPhoto_Linear>(); }

dng_space_sRGB_Linear::dng_space_sRGB_Linear() { SetMatrixToPCS(dng_matrix_3by3(dng_space_sRGB::Get().MatrixToPCS())); }

const dng_color_space& dng_space_sRGB_Linear::Get() { return Instance<dng_space_sRGB_Linear>(); }

dng_space_ProPhoto_sRGBGamma::dng_space_ProPhoto_sRGBGamma() {
  SetMatrixToPCS(dng_matrix_3by3(dng_space_ProPhoto::Get().MatrixToPCS()));
}

const dng_1d_function& dng_space_ProPhoto_sRGBGamma::GammaFunction() const {
  return dng_space_sRGB::Get().GammaFunction();
}

const dng_color_space& dng_space_ProPhoto_sRGBGamma::Get() { return Instance<dng_space_ProPhoto_sRGBGamma>(); }

dng_space_Gray_Linear::dng_space_Gray_Linear() { SetGrayMatrices(); }

bool dng_space_Gray_Linear::EmbeddedProfileData(uint32& size, const uint8*& data) const {
  return Profile(size, data, kICCProfile_GrayLinear, sizeof(kICCProfile_GrayLinear));
}

const dng_color_space& dng_space_Gray_Linear::Get() { return Instance<dng_space_Gray_Linear>(); }

dng_space_FlatXYZ::dng_space_FlatXYZ() {
  const dng_vector_3 white = dng_xyz_D50();
  // Both matrices must be set here first, because the scaling below reads them back. At this point
  // (1, 1, 1) maps to the D50 white.
  SetMatrixToPCS(dng_matrix_3by3(white[0], white[1], white[2]));
  const real64 up = 65535.0 / 32768.0;
  const real64 down = 32768.0 / 65535.0;
  // The two factors are reciprocals, so the matrices stay inverses of each other. The white then
  // encodes as 0.5000076, and 0.5000076 x 65535 = 32768.
  SetMatrices(dng_matrix_multiply(dng_matrix_3by3(up, up, up), MatrixToPCS()),
              dng_matrix_multiply(dng_matrix_3by3(down, down, down), MatrixFromPCS()));
}

const dng_color_space& dng_space_FlatXYZ::Get() { return Instance<dng_space_FlatXYZ>(); }

// A new kind also needs the upper end of the loop in wz_color_spaces_touch raised.
const dng_color_space* wz_color_space_by_kind(uint32 kind) {
  switch (kind) {
    case 1: return &dng_space_FlatXYZ::Get();
    case 2: return &dng_space_KelboRGB::Get();
    case 3: return &dng_space_ColorMatch::Get();
    case 4: return &dng_space_ProPhoto::Get();
    case 5: return &dng_space_sRGB::Get();
    case 6: return &dng_space_KelboRGB_Linear::Get();
    case 7: return &dng_space_sRGB_Linear::Get();
    case 8: return &dng_space_ProPhoto_Linear::Get();
    case 9: return &dng_space_ProPhoto_sRGBGamma::Get();
    case 10: return &dng_space_GrayGamma18::Get();
    case 11: return &dng_space_GrayGamma22::Get();
    case 12: return &dng_space_Gray_Linear::Get();
    default: return nullptr;
  }
}

bool wz_color_space_kind_is_monochrome(uint32 kind) {
  const dng_color_space* space = wz_color_space_by_kind(kind);
  // A kind without a space counts as not monochrome, which is why its plane count is 3.
  return space && space->IsMonochrome();
}

uint32 wz_color_space_kind_planes(uint32 kind) { return wz_color_space_kind_is_monochrome(kind) ? 1 : 3; }

void wz_color_spaces_touch() {
  // The returned pointers are dropped, as the calls matter only for building the statics.
  for (uint32 kind = 1; kind <= 12; ++kind) wz_color_space_by_kind(kind);
}
