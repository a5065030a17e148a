// The raw engine's working colour spaces beside the DNG library's output
// spaces, and the small numbers (kinds) by which stages and the render
// set-up name all twelve. Each space is built once; wz_color_spaces_touch
// builds them all, so that it runs on one thread before any render.
#pragma once

#include "dng/foundation/dng_color_space.h"

class dng_space_KelboRGB_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_KelboRGB_Linear();
};

class dng_space_ProPhoto_Linear : public dng_color_space {
 public:
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_ProPhoto_Linear();
};

class dng_space_sRGB_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_sRGB_Linear();
};

// ProPhoto primaries with the sRGB encoding curve (the very curve object of
// dng_space_sRGB).
class dng_space_ProPhoto_sRGBGamma : public dng_color_space {
 public:
  const dng_1d_function& GammaFunction() const override;
  static const dng_color_space& Get();

 protected:
  dng_space_ProPhoto_sRGBGamma();
};

class dng_space_Gray_Linear : public dng_color_space {
 public:
  bool EmbeddedProfileData(uint32& size, const uint8*& data) const override;
  static const dng_color_space& Get();

 protected:
  dng_space_Gray_Linear();
};

// XYZ (D50) scaled so that the white encodes as 32768 / 65535 in each
// channel, leaving headroom up to 65535 / 32768 times the white.
class dng_space_FlatXYZ : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_FlatXYZ();
};

// Kinds 1..12; null for 0 and above 12.
const dng_color_space* wz_color_space_by_kind(uint32 kind);
bool wz_color_space_kind_is_monochrome(uint32 kind);
// 1 for monochrome kinds, else 3 (also for kinds without a space).
uint32 wz_color_space_kind_planes(uint32 kind);

void wz_color_spaces_touch();
