// The per-model pixel pitch and the focal-plane resolution written from it.
#include <gtest/gtest.h>

#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_string.h"
#include "raw/formats/wz_pixel_pitch.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// The flag starts out true, so a row expected to report false passes only if the call really
// writes it. The height handed over is two thirds of the width, and dng_int_point takes it first.
real64 Pitch(const char* model, uint32 width, bool* override = nullptr) {
  dng_utf8_string name;
  name.Set(model);
  bool flag = true;
  const real64 pitch = wz_pixel_pitch_for_model(name, flag, dng_int_point(int32(width * 2 / 3), int32(width)));
  if (override) *override = flag;
  return pitch;
}

TEST(PixelPitch, RowsByNameAndWidth) {
  struct Case {
    const char* model;
    uint32 width;
    real64 pitch;
    bool override;
  };
  // Where a model lists several widths, pitch times width stays constant: 5184 x 6.944444444 and
  // 3888 x 9.259259259 both give 36000 micrometres. The 5D Mark III changes rows between 5000 and
  // 5001. Case does not matter in a name, and a pitch of 0 means that no row matched, as for
  // "Canon EOS-1D", which must not be taken for the 1D X.
  for (const Case& c :
       {Case{"Canon EOS-1D X", 5184, 6.944444444, true}, Case{"Canon EOS-1D X", 3888, 9.259259259, true},
        Case{"Canon EOS-1D X", 2592, 13.88888889, true}, Case{"Canon EOS 5D Mark III", 5000, 9.090909091, true},
        Case{"Canon EOS 5D Mark III", 5001, 6.25, true}, Case{"Phase One IQ180", 10328, 5.2, false},
        Case{"Phase One IQ180", 5164, 10.4, false}, Case{"Phase One P40+", 7000, 12, false},
        Case{"Fujifilm X-Pro1", 4896, 4.799793144, true}, Case{"M9 monochrom", 5216, 6.905097418, false},
        Case{"m9 MONOCHROM", 5216, 6.905097418, false}, Case{"SONY DSLR-A100", 3872, 6.095041322, false},
        Case{"Nikon D4", 4928, 7.305194805, false}, Case{"Sony DSLR-A999", 4000, 0, false},
        Case{"Nikon D90", 4288, 0, false}, Case{"Canon EOS-1D", 2464, 0, false}}) {
    bool override = !c.override;
    EXPECT_NEAR(Pitch(c.model, c.width, &override), c.pitch, 5e-9) << c.model << " " << c.width;
    EXPECT_EQ(override, c.override) << c.model;
  }
}

// The host is declared before the negative made from it, so it is built first and destroyed last.
struct Negative {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  Negative(const char* model, uint32 width, uint32 height, bool exif = true) {
    negative->SetModelName(model);
    negative->SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
    negative->Metadata().SetExif(exif ? std::make_unique<wz_exif>() : nullptr);
  }
  // Dereferences without a check, so it must not be called on a negative built with exif false.
  dng_exif& Exif() { return *negative->Metadata().GetExif(); }
};

TEST(PixelPitch, FocalPlaneResolution) {
  // The overriding rows replace the file's value.
  for (const auto& [width, perMM] : {std::pair{5184u, 144.0}, {3888u, 108.0}, {2592u, 72.0}}) {
    // The expected resolution is 1000 divided by the pitch in micrometres: 1000 / 6.944444444 =
    // 144 pixels per millimetre.
    Negative n("Canon EOS-1D X", width, width * 2 / 3);
    n.Exif().fFocalPlaneXResolution = dng_unsigned_rational(1, 1);
    wz_fill_focal_plane_resolution(*n.negative);
    EXPECT_NEAR(n.Exif().fFocalPlaneXResolution.AsReal64(), perMM, 1e-4) << width;
    EXPECT_NEAR(n.Exif().fFocalPlaneYResolution.AsReal64(), perMM, 1e-4) << width;
    EXPECT_EQ(n.Exif().fFocalPlaneResolutionUnit, 4u);
  }
  // Others keep a value the file gave, and fill in a missing one.
  Negative kept("Canon PowerShot G1 X", 4352, 3264);
  // 200 in unit 2 differs from the computed value in both number and unit, so replacing either one
  // would show.
  kept.Exif().fFocalPlaneXResolution = dng_unsigned_rational(200, 1);
  kept.Exif().fFocalPlaneResolutionUnit = 2;
  wz_fill_focal_plane_resolution(*kept.negative);
  EXPECT_EQ(kept.Exif().fFocalPlaneXResolution.AsReal64(), 200.0);
  EXPECT_EQ(kept.Exif().fFocalPlaneResolutionUnit, 2u);
  Negative filled("Canon PowerShot G1 X", 4352, 3264);
  wz_fill_focal_plane_resolution(*filled.negative);
  EXPECT_NEAR(filled.Exif().fFocalPlaneXResolution.AsReal64(), 232.7272727, 1e-4);
  // A denominator of 32768 keeps the rounding step near 0.00003, well inside the tolerance of 1e-4
  // used above.
  EXPECT_EQ(filled.Exif().fFocalPlaneXResolution.d, 32768u);
  // A model without a row, or a negative without EXIF: nothing.
  Negative none("Nikon D90", 4288, 2848);
  wz_fill_focal_plane_resolution(*none.negative);
  // A zero denominator is how a DNG rational says it was never set.
  EXPECT_EQ(none.Exif().fFocalPlaneXResolution.d, 0u);
  EXPECT_NE(none.Exif().fFocalPlaneResolutionUnit, 4u);
  Negative bare("Canon EOS-1D X", 5184, 3456, false);
  wz_fill_focal_plane_resolution(*bare.negative);
  EXPECT_EQ(bare.negative->Metadata().GetExif(), nullptr);
  // The pixels per millimetre come from the model and the crop size, so they are available even
  // where there is no EXIF block to write them to.
  EXPECT_NEAR(wz_negative_pixels_per_mm(*bare.negative), 144.0, 1e-9);
}

}  // namespace
