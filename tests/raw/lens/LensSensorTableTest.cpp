// Pixels per millimetre of known cameras: exact raw sizes, the any-size
// rows, names in any letter case, and which models override the image's
// own focal-plane resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/files/dng_exif.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_sensor_table.h"
#include "raw/pipe/wz_sensor_format.h"
#include "tests/support/ErrorCode.h"

namespace {

// A negative whose stage-3 image is the raw size over 9 (raw-to-full 1/9),
// so that small images stand for full-size raw frames; no image for a
// size of 0.
std::unique_ptr<wz_negative> Negative(wz_host& host, const char* unique, const char* exif, int32 rawWidth,
                                      int32 rawHeight) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetModelName(unique);
  negative->Metadata().GetExif()->fModel.Set(exif);
  if (rawWidth > 0) {
    negative->SetRawToFullScale(1.0 / 9.0, 1.0 / 9.0);
    negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, rawHeight / 9, rawWidth / 9), 1, ttShort));
  }
  return negative;
}

real64 Density(int32 format, real64 w, real64 h) { return std::hypot(w, h) / wz_sensor_format_get(format).fDiagonal; }

}  // namespace

TEST(LensSensorTable, DensityByModelAndRawSize) {
  wz_sensor_cache cache(6, 0, false);
  FillSensorCache(cache);
  // 100 rows, 95 of them also for any size; the scrambled model twice.
  EXPECT_EQ(cache.Size(), 100u + 95u + 2u);

  wz_host host;
  struct Case {
    const char* unique;
    const char* exif;
    int32 width, height;
    real64 expected;
  };
  const Case cases[] = {
      {"Canon EOS 5D Mark II", "", 5634, 3753, 156.5},
      {"Canon EOS 5D Mark II", "", 2808, 1872, Density(44, 2808, 1872)},
      {"Canon EOS 5D Mark II", "", 2700, 1800, Density(44, 5634, 3753)},  // unlisted: the any-size row
      {"canon eos 5d mark ii", "", 2808, 1872, Density(44, 2808, 1872)},  // small letters
      {"", "CANON EOS 5D MARK II", 2808, 1872, Density(44, 2808, 1872)},  // the EXIF model
      {"Canon EOS-1D Mark IV", "", 0, 0, Density(37, 4916, 3273)},        // no stage-3 image
      {"Canon EOS-1Ds Mark III", "", 2808, 1872, Density(44, 2808, 1872)},
      {"Leica S2-P", "", 0, 0, Density(22, 7520, 5000)},
      {"Nikon D7000", "Nikon D7000", 4948, 3280, Density(28, 4948, 3280)},
      {"Unknown Camera", "Unknown", 4000, 3000, 0.0},
  };
  for (const Case& c : cases) {
    const auto negative = Negative(host, c.unique, c.exif, c.width, c.height);
    bool overrides = true;
    const dng_point_real64 d = LookupSensorScale(cache, *negative, overrides);
    EXPECT_NEAR(d.v, c.expected, c.expected == 156.5 ? 0.05 : 1e-9) << c.unique << c.exif << " " << c.width;
    EXPECT_EQ(d.h, d.v);
  }
}

TEST(LensSensorTable, OverrideModels) {
  wz_host host;
  struct Case {
    const char* unique;
    const char* exif;
    bool overrides;
  };
  const Case cases[] = {
      {"", "Pentax Q", true},          {"Pentax Q", "", false},  // the unique model alone does not
      {"", "pentax q", true},          {"", "Canon EOS 5D", true},       {"", "Canon EOS 7D", false},
      {"Kodak DCS Pro 14n", "", true}, {"", "Kodak DCS Pro 14n", false}, {"", "DCS Pro SLR/c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsResolutionOverrideModel(*Negative(host, c.unique, c.exif, 0, 0)), c.overrides) << c.unique << c.exif;
  }
  // Through the manager, which holds the filled table.
  wz_lens_profile_manager manager(nullptr);
  bool overrides = false;
  const dng_point_real64 d =
      manager.GetSensorScale(*Negative(host, "Canon EOS 5D Mark II", "Canon EOS 5D Mark II", 5634, 3753), overrides);
  EXPECT_NEAR(d.v, 156.5, 0.05);
  EXPECT_TRUE(overrides);
}

TEST(LensSensorTable, BrokenRowsAreProgramErrors) {
  wz_sensor_cache cache(6, 0, false);
  EXPECT_EQ(DngErrorOf([&] { AddSensorModel(cache, {nullptr, 21, 10, 10, 0}); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { AddSensorModel(cache, {"x", 48, 10, 10, 0}); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { AddSensorModel(cache, {"x", -1, 10, 10, 0}); }), dng_error_program);
  EXPECT_EQ(cache.Size(), 0u);
}
