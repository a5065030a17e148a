// A profile's model placed on an image: the sensor's pixel density from
// EXIF or the camera table, the processed area on the sensor, and the
// model's centre and focal lengths in pixels; geometry that cannot be
// computed is the silent error, never a division by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dng/files/dng_exif.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_geometry.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "tests/support/ErrorCode.h"

namespace {

const real64 kNaN = std::numeric_limits<real64>::quiet_NaN();
const real64 kInf = std::numeric_limits<real64>::infinity();
const real64 kFullFrameDiagonal = std::hypot(24.0, 36.0);

// A negative with a one-plane stage-3 image of the size as its crop.
std::unique_ptr<wz_negative> Negative(wz_host& host, uint32 width, uint32 height) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttByte));
  negative->SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  return negative;
}

dng_exif& Exif(wz_negative& negative) { return *negative.Metadata().GetExif(); }

// Square pixels, no reduction, the density on both axes.
wz_negative_resolution_info Resolution(real64 density, real64 width, real64 height) {
  wz_negative_resolution_info r;
  r.fPixelsPerMMV = r.fPixelsPerMMH = density;
  r.fBounds = dng_int_rect(0, 0, int32(height), int32(width));
  r.fWidth = width;
  r.fHeight = height;
  r.fDefaultScaleV = r.fDefaultScaleH = 1.0;
  return r;
}

wz_lens_profile_common Model(real64 fx, real64 fy, real64 cx = 0.5, real64 cy = 0.5) {
  wz_lens_profile_common c;
  c.fFocalLengthX = fx;
  c.fFocalLengthY = fy;
  c.fImageXCenter = cx;
  c.fImageYCenter = cy;
  return c;
}

// A full-frame profile made on 5616 × 3744 images.
wz_lens_profile_info FullFrameInfo() {
  wz_lens_profile_info info;
  info.fImageWidth = 5616;
  info.fImageLength = 3744;
  info.fSensorFormatFactor = 1.0;
  return info;
}

}  // namespace

TEST(LensProfileGeometry, SensorDensityFromExifOrTheCameraTable) {
  wz_host host;
  struct Case {
    const char* what;
    uint32 xResolution, yResolution, unit;
    real64 expectedV, expectedH;
  };
  const Case cases[] = {
      {"pixels per inch", 4000, 4000, 2, 157.48031496062993, 157.48031496062993},
      {"per centimetre", 1500, 1000, 3, 100.0, 150.0},
      {"per millimetre", 150, 160, 4, 160.0, 150.0},
      {"per micrometre", 1, 1, 5, 1000.0, 1000.0},
      {"an unknown unit", 4000, 4000, 7, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const auto negative = Negative(host, 64, 48);
    Exif(*negative).fFocalPlaneXResolution = dng_unsigned_rational(c.xResolution, 1);
    Exif(*negative).fFocalPlaneYResolution = dng_unsigned_rational(c.yResolution, 1);
    Exif(*negative).fFocalPlaneResolutionUnit = c.unit;
    const dng_point_real64 d = SensorPixelsPerMillimetre(*negative);
    EXPECT_NEAR(d.v, c.expectedV, 1e-9) << c.what;
    EXPECT_NEAR(d.h, c.expectedH, 1e-9) << c.what;
  }

  // From the 35 mm equivalent: crop 1.6, a 27.04 mm diagonal.
  const auto negative = Negative(host, 5616, 3744);
  Exif(*negative).fFocalLength = dng_unsigned_rational(50, 1);
  Exif(*negative).fFocalLengthIn35mmFilm = 80;
  const dng_point_real64 d = SensorPixelsPerMillimetre(*negative);
  EXPECT_NEAR(d.v, 249.6, 0.01);
  EXPECT_EQ(d.h, d.v);
  const std::unique_ptr<wz_lens_sensor_mapping> mapping = wz_lens_sensor_mapping::FromNegative(*negative);
  ASSERT_NE(mapping, nullptr);
  EXPECT_NEAR(mapping->fCropFactor, 1.6, 1e-4);
  EXPECT_NEAR(mapping->fDiagonalMM, 27.04, 0.005);
  EXPECT_NEAR(mapping->fNormalizedFocalLength, 50.0 * 249.6 / 5616.0, 1e-3);
  // A focal length of 0 gives no density rather than a division by zero.
  Exif(*negative).fFocalLength = dng_unsigned_rational(0, 1);
  EXPECT_EQ(SensorPixelsPerMillimetre(*negative), dng_point_real64(0.0, 0.0));
  EXPECT_EQ(wz_lens_sensor_mapping::FromNegative(*negative), nullptr);
}

TEST(LensProfileGeometry, TheCameraTableFillsGapsAndOverridesSomeModels) {
  wz_lens_profile_manager::Initialize();
  wz_host host;
  const real64 table = std::hypot(4064.0, 3000.0) / std::hypot(6.2, 4.65);  // "Pentax Q"
  struct Case {
    const char* exifModel;
    bool focalPlane;
    real64 expected;
  };
  const Case cases[] = {
      {"Pentax Q", true, table},       // an override model: the table wins
      {"Pentax Q", false, table},      // the table fills the gap
      {"Pentax Other", true, 157.48},  // unknown to the table: EXIF
      {"Pentax Other", false, 0.0},    // nothing says
  };
  for (const Case& c : cases) {
    const auto negative = Negative(host, 64, 48);
    Exif(*negative).fModel.Set(c.exifModel);
    if (c.focalPlane) {
      Exif(*negative).fFocalPlaneXResolution = Exif(*negative).fFocalPlaneYResolution = dng_unsigned_rational(4000, 1);
      Exif(*negative).fFocalPlaneResolutionUnit = 2;
    }
    EXPECT_NEAR(SensorPixelsPerMillimetre(*negative).h, c.expected, 0.01) << c.exifModel << c.focalPlane;
  }
  wz_lens_profile_manager::Terminate();
}

TEST(LensProfileGeometry, AreaAtHalfSizeHalvesDensitiesNotTheCropFactor) {
  const wz_negative_resolution_info r = Resolution(249.6, 5616, 3744);
  ASSERT_TRUE(r.IsValid());
  const auto full = wz_lens_sensor_mapping::Make(r, dng_int_rect(0, 0, 3744, 5616), 50.0);
  const auto half = wz_lens_sensor_mapping::Make(r, dng_int_rect(0, 0, 1872, 2808), 50.0);
  ASSERT_TRUE(full && half);
  EXPECT_DOUBLE_EQ(half->fScaleH, 0.5);
  EXPECT_DOUBLE_EQ(half->fScaleV, 0.5);
  EXPECT_DOUBLE_EQ(half->fPixelsPerMMH, full->fPixelsPerMMH / 2);
  EXPECT_DOUBLE_EQ(half->fPixelsPerMMV, full->fPixelsPerMMV / 2);
  EXPECT_NEAR(half->fCropFactor, full->fCropFactor, 1e-12);
  EXPECT_NEAR(full->fCropFactor, 1.6, 1e-4);
  EXPECT_NEAR(half->fNormalizedFocalLength, full->fNormalizedFocalLength, 1e-12);
}

// A profile centre c lies at left + W * c: the principal point its writer
// divided by the width, integers being pixel centres.
TEST(LensProfileGeometry, CentreSitsOnThePixelGrid) {
  const wz_negative_resolution_info r = Resolution(100.0, 200, 100);
  struct Case {
    real64 cx, cy;
    real64 row, col;
  };
  const Case cases[] = {
      {0.5, 0.5, 50.0, 100.0},  {0.0, 0.0, 0.0, 0.0},    {1211.01 / 2400, 0.25, 25.0, 1211.01 / 12},
      {1.0, 1.0, 100.0, 200.0}, {-0.5, 1.5, 100.0, 0.0},  // held within the area
  };
  for (const Case& c : cases) {
    const auto g = wz_lens_profile_geometry::Make(r, FullFrameInfo(), Model(0.8, 0.8, c.cx, c.cy),
                                                  dng_int_rect(0, 0, 100, 200), 0.0);
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(g->fCenterRow, c.row);
    EXPECT_DOUBLE_EQ(g->fCenterCol, c.col);
    EXPECT_DOUBLE_EQ(g->AsPixelModel().fImageYCenter, c.row);
    EXPECT_DOUBLE_EQ(g->AsPixelModel().fImageXCenter, c.col);
  }
  // Focal lengths in units of the longer side; the vertical one takes the
  // pixel aspect when the area is wider than high.
  wz_negative_resolution_info tall = r;
  tall.fPixelAspect = 2.0;
  const auto g =
      wz_lens_profile_geometry::Make(tall, FullFrameInfo(), Model(0.8, 0.6), dng_int_rect(0, 0, 100, 200), 0.0);
  ASSERT_NE(g, nullptr);
  EXPECT_DOUBLE_EQ(g->fFocalPixelsH, 160.0);
  EXPECT_DOUBLE_EQ(g->fFocalPixelsV, 240.0);
  EXPECT_DOUBLE_EQ(g->fMaxDistanceH, 100.0);
  EXPECT_DOUBLE_EQ(g->fMaxRadiusPixels, std::hypot(2.0 * 100.0, 50.0));
  EXPECT_DOUBLE_EQ(g->fMaxRadius2, g->fMaxRadius * g->fMaxRadius);
}

TEST(LensProfileGeometry, SmallerSensorsRescaleTheProfilesFocalLengths) {
  const wz_lens_profile_info info = FullFrameInfo();  // SensorFormatFactor 1.0
  const real64 w = 4000, h = 3000;
  for (const real64 crop : {1.6, 1.04}) {
    const real64 density = std::hypot(w, h) * crop / kFullFrameDiagonal;
    const wz_negative_resolution_info r = Resolution(density, w, h);
    const auto g =
        wz_lens_profile_geometry::Make(r, info, Model(0.8, 0.75), dng_int_rect(0, 0, int32(h), int32(w)), 35.0);
    ASSERT_NE(g, nullptr) << crop;
    if (crop > kSensorCropTolerance) {
      // The profile's focal length in millimetres stays what it is.
      const real64 profileMM = 0.8 * 5616.0 / info.PixelsPerMillimetre();
      EXPECT_NEAR(g->fFocalPixelsH / density, profileMM, 1e-9);
      EXPECT_NEAR(g->fFocalPixelsV / g->fFocalPixelsH, 0.75 / 0.8, 1e-12);
    } else {
      EXPECT_DOUBLE_EQ(g->fFocalPixelsH, 0.8 * w);
      EXPECT_DOUBLE_EQ(g->fFocalPixelsV, 0.75 * w);
    }
  }

  // A model without focal lengths on a profile of no image size takes at
  // least the focal length over the long side of the profile's sensor.
  wz_lens_profile_info noSize;
  noSize.fSensorFormatFactor = 1.5;
  const auto g = wz_lens_profile_geometry::Make(Resolution(50.0, 600, 400), noSize, Model(0.0, 0.0),
                                                dng_int_rect(0, 0, 400, 600), 18.0);
  ASSERT_NE(g, nullptr);
  EXPECT_GE(g->fFocalPixelsH / 600.0, 0.75);
  EXPECT_DOUBLE_EQ(g->fFocalPixelsH, g->fFocalPixelsV);
}

TEST(LensProfileGeometry, UnusableValuesAreTheSilentErrorBeforeAnyDivision) {
  struct Case {
    const char* what;
    void (*change)(wz_negative_resolution_info&, wz_lens_profile_info&, wz_lens_profile_common&, real64&);
  };
  // With the model's focal lengths taken away, the image's must serve.
  const Case cases[] = {
      {"no density", [](auto& r, auto&, auto& c, real64&) { r.fPixelsPerMMH = 0.0, c = Model(0, 0); }},
      {"a NaN density", [](auto& r, auto&, auto& c, real64&) { r.fPixelsPerMMV = kNaN, c = Model(0, 0); }},
      {"an infinite density", [](auto& r, auto&, auto& c, real64&) { r.fPixelsPerMMV = kInf, c = Model(0, 0); }},
      {"no level scale", [](auto& r, auto&, auto& c, real64&) { r.fLevelScale = 0.0, c = Model(0, 0); }},
      {"no default scale", [](auto& r, auto&, auto& c, real64&) { r.fDefaultScaleH = 0.0, c = Model(0, 0); }},
      {"no image focal length", [](auto&, auto&, auto& c, real64& f) { f = 0.0, c = Model(0, 0); }},
      {"a negative focal length", [](auto&, auto&, auto& c, real64& f) { f = -1.0, c = Model(0, 0); }},
      {"a NaN focal length", [](auto&, auto&, auto&, real64& f) { f = kNaN; }},
      {"an infinite focal length", [](auto&, auto&, auto&, real64& f) { f = kInf; }},
      {"an infinite crop factor", [](auto&, auto& i, auto&, real64&) { i.fSensorFormatFactor = kInf; }},
      {"a NaN crop factor", [](auto&, auto& i, auto&, real64&) { i.fSensorFormatFactor = kNaN; }},
      {"no pixel aspect", [](auto& r, auto&, auto&, real64&) { r.fPixelAspect = 0.0; }},
      {"a NaN centre", [](auto&, auto&, auto& c, real64&) { c.fImageXCenter = kNaN; }},
      {"a NaN model focal length", [](auto&, auto&, auto& c, real64&) { c.fFocalLengthY = kNaN; }},
  };
  const dng_int_rect area(0, 0, 400, 600);
  for (const Case& c : cases) {
    wz_negative_resolution_info r = Resolution(50.0, 600, 400);
    wz_lens_profile_info info = FullFrameInfo();
    wz_lens_profile_common model = Model(0.8, 0.8);
    real64 f = 35.0;
    ASSERT_NE(wz_lens_profile_geometry::Make(r, info, model, area, f), nullptr);
    c.change(r, info, model, f);
    EXPECT_EQ(wz_lens_profile_geometry::Make(r, info, model, area, f), nullptr) << c.what;
    wz_lens_profile_geometry g;
    EXPECT_EQ(DngErrorOf([&] { g.Compute(r, info, model, area, f); }), dng_error_internal_check) << c.what;
  }
  // An empty area, and a mapping that cannot be made.
  EXPECT_EQ(wz_lens_profile_geometry::Make(Resolution(50.0, 600, 400), FullFrameInfo(), Model(0.8, 0.8),
                                           dng_int_rect(10, 10, 10, 600), 35.0),
            nullptr);
  wz_lens_sensor_mapping m;
  EXPECT_EQ(DngErrorOf([&] { m.Compute(Resolution(0.0, 600, 400), area, 35.0); }), dng_error_internal_check);
  EXPECT_EQ(DngErrorOf([&] { m.Compute(Resolution(kInf, 600, 400), area, 35.0); }), dng_error_internal_check);
  EXPECT_EQ(DngErrorOf([&] { m.Compute(Resolution(50.0, 1, 400), area, 35.0); }), dng_error_internal_check);
}

TEST(LensProfileGeometry, MatchKeyOfAnImageCarriesItsCropFactor) {
  wz_host host;
  const auto negative = Negative(host, 702, 468);
  negative->SetModelName("Canon EOS 7D");
  Exif(*negative).fMake.Set("Canon");
  Exif(*negative).fModel.Set("Canon EOS 7D");
  Exif(*negative).fLensName.Set("EF-S17-55mm f/2.8 IS USM");
  Exif(*negative).fFocalLength = dng_unsigned_rational(50, 1);
  Exif(*negative).fFocalLengthIn35mmFilm = 80;
  wz_lens_profile_match_key key = wz_lens_profile_match_key::FromNegative(*negative);
  EXPECT_STREQ(key.fCameraModelName.Get(), "Canon EOS 7D");
  EXPECT_STREQ(key.fLens.fLensName.Get(), "EF-S17-55mm f/2.8 IS USM");
  EXPECT_TRUE(key.fIsRaw);
  EXPECT_NEAR(key.fSensorFormatFactor, 1.6, 1e-4);
  EXPECT_NE(key.fHash, 0u);

  // Rendered, and without a focal length: no crop factor, still a key.
  negative->SetRendered(true);
  Exif(*negative).fFocalLength = dng_unsigned_rational(0, 1);
  key = wz_lens_profile_match_key::FromNegative(*negative);
  EXPECT_FALSE(key.fIsRaw);
  EXPECT_EQ(key.fSensorFormatFactor, 0.0);
  EXPECT_TRUE(key.IsValid());
}

TEST(LensProfileGeometry, ANodePlacesItsVignettingModel) {
  wz_host host;
  const auto negative = Negative(host, 600, 400);
  Exif(*negative).fFocalPlaneXResolution = Exif(*negative).fFocalPlaneYResolution = dng_unsigned_rational(50, 1);
  Exif(*negative).fFocalPlaneResolutionUnit = 4;
  wz_lens_profile_node node;
  node.fFocalLength = 35.0;
  node.fVignetting.fCommon = Model(0.8, 0.8, 0.25, 0.75);
  const auto g = node.MakeGeometry(*negative, dng_int_rect(0, 0, 400, 600), FullFrameInfo());
  ASSERT_NE(g, nullptr);
  EXPECT_DOUBLE_EQ(g->fCenterCol, 600 * 0.25);
  EXPECT_DOUBLE_EQ(g->fCenterRow, 400 * 0.75);
  // Without any density there is nothing to place the model with.
  node.fVignetting.fCommon = Model(0.0, 0.0);
  Exif(*negative).fFocalPlaneResolutionUnit = 0;
  EXPECT_EQ(node.MakeGeometry(*negative, dng_int_rect(0, 0, 400, 600), FullFrameInfo()), nullptr);
}
