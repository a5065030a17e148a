#include "raw/formats/wz_canon_cr2.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"

namespace wz_canon_cr2_tables {

struct Exception {
  uint32 white;
  std::initializer_list<uint32> isos;
};

// A table over the ISOs, each at the default white but where an exception
// names it.
std::vector<wz_canon_white_row> Table(std::initializer_list<uint32> isos, uint32 white,
                                      std::initializer_list<Exception> exceptions) {
  std::vector<wz_canon_white_row> rows;
  for (uint32 iso : isos) {
    uint32 w = white;
    for (const Exception& e : exceptions)
      if (std::find(e.isos.begin(), e.isos.end(), iso) != e.isos.end()) w = e.white;
    rows.push_back({iso, w});
  }
  return rows;
}

constexpr std::initializer_list<uint32> kISOs1DMarkIV = {50,   100,  125,  160,  200,   250,   320,   400,   500,
                                                         625,  640,  800,  1000, 1250,  1600,  2000,  2500,  3200,
                                                         4000, 5000, 6400, 8000, 10000, 12800, 25600, 51200, 102400};
constexpr std::initializer_list<uint32> kISOs1DX = {
    50,   100,  125,  160,  200,  250,  320,   400,   500,   625,   640,   800,   1000,  1250,  1600,   2000,
    2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600, 32000, 40000, 51200, 102400, 204800};
constexpr std::initializer_list<uint32> kISOs5DMarkIII = {
    50,   100,  125,  160,  200,  250,  320,   400,   500,   625,   640,   800,   1000,  1250,  1600,  2000,
    2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600, 32000, 40000, 51200, 102400};
constexpr std::initializer_list<uint32> kISOs7D = {100,  125,  160,  200,  250,  320,  400,  500,  625,  640,  800,
                                                   1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 12800};
// The ISOs whose sensor gain Canon reaches by pulling a stop down.
constexpr std::initializer_list<uint32> kPulled = {160, 320, 625, 640, 1250, 2500, 5000};
constexpr std::initializer_list<uint32> kPulled7D = {160, 320, 625, 640, 1250, 2500};

const std::vector<wz_canon_white_row>& Raw1DMarkIV() {
  static const auto t = Table(kISOs1DMarkIV, 15100, {{13100, kPulled}, {16200, {51200, 102400}}});
  return t;
}
const std::vector<wz_canon_white_row>& Small1DMarkIV() {
  static const auto t = Table(kISOs1DMarkIV, 12000, {{11100, {50}}, {10600, kPulled}});
  return t;
}
const std::vector<wz_canon_white_row>& Raw1DX() {
  static const auto t = Table(kISOs1DX, 15100, {{13500, {10000, 20000, 40000}}, {16200, {102400, 204800}}});
  return t;
}
const std::vector<wz_canon_white_row>& Small1DX() {
  static const auto t = Table(kISOs1DX, 13000,
                              {{12000, {50, 25600, 32000}},
                               {10700, {10000, 20000, 40000}},
                               {13200, {51200}},
                               {13800, {102400}},
                               {14000, {204800}}});
  return t;
}
const std::vector<wz_canon_white_row>& Raw5DMarkIII() {
  static const auto t =
      Table(kISOs5DMarkIII, 15000,
            {{13100, {160}}, {13000, {320, 625, 640, 1250, 2500, 5000, 10000, 20000}}, {16000, {51200, 102400}}});
  return t;
}
const std::vector<wz_canon_white_row>& Small5DMarkIII() {
  static const auto t = Table(kISOs5DMarkIII, 13000,
                              {{12000, {50}},
                               {11800, {160, 320, 625, 640, 1250, 2500, 5000, 10000}},
                               {13500, {25600, 32000, 40000, 51200, 102400}}});
  return t;
}
const std::vector<wz_canon_white_row>& Raw7D() {
  static const auto t = Table(kISOs7D, 15400, {{13600, {100, 125}}, {12600, kPulled7D}});
  return t;
}
const std::vector<wz_canon_white_row>& Small7D() {
  static const auto t = Table(kISOs7D, 11400, {{9850, {100, 125}}, {9000, kPulled7D}});
  return t;
}
const std::vector<wz_canon_white_row>& Small60D() {
  static const auto t = Table(kISOs7D, 13200, {{12000, {100, 125}}, {10900, kPulled7D}});
  return t;
}

struct Reference {
  uint32 code;
  real64 red, blue;
};

// The white-balance ratios of each body's reference record under the light
// its calibration was made in.
constexpr Reference kReferences[] = {
    {1, 2.0, 1.2685546875},
    {2, 2.0234375, 1.3974609375},
    {3, 2.0732421875, 1.5126953125},
    {4, 2.111328125, 1.55859375},
    {6, 1.9501953125, 1.5126953125},
    {7, 2.09375, 1.4814453125},
    {8, 1.9287109375, 1.37109375},
    {9, 2.0, 1.490234375},
    {10, 2.1513671875, 1.6572265625},
    {11, 2.00390625, 1.58984375},
    {12, 2.08984375, 1.5107421875},
    {14, 1.8856304985337244, 1.4565004887585533},
    {15, 1.2668621700879765, 1.6304985337243403},
    {16, 1.939453125, 1.5634765625},
    {17, 2.2021484375, 1.45703125},
    {18, 2.08984375, 1.412109375},
    {19, 2.12890625, 1.5419921875},
    {20, 1.2685546875, 1.66796875},
    {22, 2.275659824046921, 1.4711632453567938},
    {23, 2.2509765625, 1.4716796875},
    {24, 2.111328125, 1.423828125},
    {25, 2.0400390625, 1.4482421875},
    {26, 2.107421875, 1.5537109375},
    {27, 2.197265625, 1.5751953125},
    {28, 2.1337890625, 1.546875},
    {29, 2.146484375, 1.505859375},
    {30, 2.2802734375, 1.4609375},
    {43, 2.012401352874859, 1.7587373167981961},
    {44, 2.0470324748040314, 1.683090705487122},
    {45, 2.4767309875141885, 1.330306469920545},
    {54, 2.045784477945282, 1.6716917922948074},
    {55, 2.028985507246377, 1.6789297658862876},
    {56, 2.06140350877193, 2.463659147869674},
};

}  // namespace wz_canon_cr2_tables

std::span<const wz_canon_white_row> wz_canon_white_table(uint32 modelCode, bool smallRaw) {
  using namespace wz_canon_cr2_tables;
  switch (modelCode) {
    case 4: return smallRaw ? Small1DMarkIV() : Raw1DMarkIV();
    case 8: return smallRaw ? Small1DX() : Raw1DX();
    case 11: return smallRaw ? Small5DMarkIII() : Raw5DMarkIII();
    case 12: return smallRaw ? Small7D() : Raw7D();
    case 19:
    case 20:
      if (smallRaw) return Small60D();
      return {};
    default: return {};
  }
}

uint32 wz_canon_shot_iso(const wz_negative& negative, bool highlightTonePriority) {
  const uint32 iso = negative.ExifISOSpeed();
  return highlightTonePriority ? iso >> 1 : iso;
}

uint32 wz_canon_white_for_iso(std::span<const wz_canon_white_row> table, bool highlightTonePriority, uint32 iso) {
  if (highlightTonePriority) iso >>= 1;
  for (const wz_canon_white_row& row : table)
    if (row.iso == iso) return row.white;
  dng_throw_bad_format("no Canon white level for the ISO");
}

real64 wz_canon_mean_black(const wz_shared& shared) {
  const real64* b = shared.fMakerBlackLevel;
  return (b[0] + b[1] + b[2] + b[3]) / 4.0;
}

void wz_canon_white_ratio_adjust(dng_negative& negative, real64 black, uint32 white, uint32 reference) {
  if (white == reference) return;
  const real64 b = std::max(0.0, std::floor(black + 0.5));
  const real64 w = real64(white) - b, r = real64(reference) - b;
  if (!(w > 0.0 && r > 0.0)) return;  // levels at or under black tell nothing
  negative.SetBaselineExposure(negative.BaselineExposure() + std::log2(w / r));
  const dng_unsigned_rational& current = negative.ShadowScaleR();
  dng_unsigned_rational scale{uint32(w), uint32(r)};
  if (current.n != current.d) scale.SetReal64(current.AsReal64() * w / r);
  negative.SetShadowScale(scale);
}

void wz_canon_table_white_adjust(const wz_negative& negative, bool highlightTonePriority, dng_negative& target,
                                 real64 black, uint32 referenceISO, std::span<const wz_canon_white_row> table) {
  const uint32 reference = wz_canon_white_for_iso(table, highlightTonePriority, referenceISO);
  const uint32 white = wz_canon_white_for_iso(table, highlightTonePriority, negative.ExifISOSpeed());
  wz_canon_white_ratio_adjust(target, black, white, reference);
}

void wz_canon_exposure_shift(dng_negative& negative, real64 u) {
  if (u == 0.0) return;
  negative.SetBaselineExposure(negative.BaselineExposure() + u);
  dng_unsigned_rational scale;
  scale.SetReal64(std::exp2(-u));
  negative.SetShadowScale(scale);
}

bool wz_canon_sensor_crop(const dng_int_rect& active, dng_negative& negative, const wz_shared& shared) {
  const dng_int_rect& s = shared.fSensorArea;  // inclusive borders
  const int64 width = shared.fSensorWidth, height = shared.fSensorHeight;
  if (width == 0 || height == 0 || int64(s.b) + 1 <= s.t || int64(s.r) + 1 <= s.l) return false;
  if (width < int64(s.r) + 1 - s.l || height < int64(s.b) + 1 - s.t) return false;
  const dng_int_rect area(s.t, s.l, s.b + 1, s.r + 1);
  if (area.t < active.t || area.l < active.l) return false;
  negative.SetDefaultCropOrigin(dng_unsigned_rational(uint32(area.l - active.l), 1),
                                dng_unsigned_rational(uint32(area.t - active.t), 1));
  negative.SetDefaultCropSize(dng_unsigned_rational(area.Width(), 1), dng_unsigned_rational(area.Height(), 1));
  return true;
}

void wz_canon_apply_crop_info(const wz_shared& shared, dng_negative& negative) {
  const int32* c = shared.fAspectCrop;  // width, height, left, top
  if (c[0] == -1 || c[1] == -1 || c[2] == -1 || c[3] == -1) return;
  if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[3] < 0) return;  // a damaged note names no crop
  const uint32 left = uint32(std::lround(negative.DefaultCropOriginH().AsReal64())) + uint32(c[2]);
  const uint32 top = uint32(std::lround(negative.DefaultCropOriginV().AsReal64())) + uint32(c[3]);
  negative.SetDefaultCropSize(dng_unsigned_rational(uint32(c[0]), 1), dng_unsigned_rational(uint32(c[1]), 1));
  negative.SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
}

uint32 wz_canon_refine_model_code(uint32 modelCode, real64 redRatio) {
  if (modelCode == 14 && redRatio > 0.0 && redRatio < 1.466275659824047) return 15;
  if (modelCode == 19 && redRatio > 0.0 && redRatio < 1.46484375) return 20;
  return modelCode;
}

void wz_canon_set_calibration(dng_negative& negative, uint32 modelCode, real64 redRatio, real64 blueRatio) {
  using namespace wz_canon_cr2_tables;
  if (redRatio < 0.0 || blueRatio < 0.0) return;
  real64 red = 1.0, blue = 1.0;
  bool identity = modelCode > 56;
  if (!identity) {
    const Reference* ref = std::find_if(std::begin(kReferences), std::end(kReferences),
                                        [&](const Reference& r) { return r.code == modelCode; });
    identity = ref == std::end(kReferences);
    if (!identity) {
      red = ref->red;
      blue = ref->blue;
    }
  }
  if (identity) {
    wz_set_calibration_rgb(negative, 1, 1, 1);
    return;
  }
  const real64 r = red / redRatio;
  if (!(r >= 0.8 && r <= 1.25)) return;
  const real64 b = blue / blueRatio;
  if (!(b >= 0.8 && b <= 1.25)) return;
  wz_set_calibration_rgb(negative, r, 1, b);
}
