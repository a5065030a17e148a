// Output colour spaces: a matrix from linear RGB (or grey) to XYZ D50, the
// curve that encodes linear values for storage, and the ICC bytes that
// describe the same space to other software.
#pragma once

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_types.h"

// The cubic through (x0, y0) with slope s0 and (x1, y1) with slope s1,
// evaluated at x.
real64 dng_hermite_segment(real64 x, real64 x0, real64 y0, real64 s0, real64 x1, real64 y1, real64 s1);

class dng_function_GammaEncode_sRGB : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};

// Power curves with a toe of slope 32 at the origin, so the slope stays
// finite at 0.
class dng_function_GammaEncode_1_8 : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
  static const dng_1d_function& Get();
};

class dng_function_GammaEncode_2_2 : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
  static const dng_1d_function& Get();
};

class dng_color_space {
 public:
  virtual ~dng_color_space() = default;
  dng_color_space(const dng_color_space&) = delete;
  dng_color_space& operator=(const dng_color_space&) = delete;

  virtual const dng_1d_function& GammaFunction() const { return dng_1d_identity::Get(); }
  // False with size 0 and no data for a space without a profile.
  virtual bool EmbeddedProfileData(uint32& size, const uint8*& data) const;

  const dng_matrix& MatrixToPCS() const { return fMatrixToPCS; }
  const dng_matrix& MatrixFromPCS() const { return fMatrixFromPCS; }
  bool IsMonochrome() const { return fMatrixToPCS.Cols() == 1; }

 protected:
  dng_color_space() = default;
  // Scales the primaries so that RGB white lands exactly on D50.
  void SetMatrixToPCS(const dng_matrix_3by3& m);
  void SetGrayMatrices();
  // Both matrices as given, without normalising.
  void SetMatrices(const dng_matrix& toPCS, const dng_matrix& fromPCS) {
    fMatrixToPCS = toPCS;
    fMatrixFromPCS = fromPCS;
  }

 private:
  dng_matrix fMatrixToPCS;
  dng_matrix fMatrixFromPCS;
};

class dng_space_sRGB : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_sRGB();
};

class dng_space_KelboRGB : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_KelboRGB();
};

class dng_space_ColorMatch : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_ColorMatch();
};

class dng_space_ProPhoto : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_ProPhoto();
};

class dng_space_GrayGamma18 : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_GrayGamma18();
};

class dng_space_GrayGamma22 : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_GrayGamma22();
};

// The wide-gamut primaries with an identity curve and no profile.
class dng_space_fakeRGB : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_fakeRGB();
};
