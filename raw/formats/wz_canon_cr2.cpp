/*
 * Reads a CR2 file into a negative by matching its JPEG frame against tables kept per model. The
 * frame and firmware choose a layout; the layout and model choose active area, crop and exposure;
 * only then is the image decoded and given its black and white levels. The shot ISO, halved under
 * highlight tone priority, steers the white and exposure rules. Placement has to come before the
 * maker's crop and the headroom step, since both build on values it leaves on the negative. A
 * model or frame absent from the tables yields null.
 */
#include "raw/formats/wz_canon_cr2.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_canon_distortion.h"
#include "raw/formats/wz_canon_small_raw.h"
#include "raw/formats/wz_canon_stripe_repacker.h"
#include "raw/formats/wz_canon_tiff.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"

namespace wz_canon_cr2_tables {

// An initializer_list only points at its values, so an Exception written inside a call to Table is
// good for that call alone. Table copies what it needs into the rows it returns.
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
    // The search runs on after a hit, so if two exceptions named the same ISO, the later one would
    // set the white.
    for (const Exception& e : exceptions)
      if (std::find(e.isos.begin(), e.isos.end(), iso) != e.isos.end()) w = e.white;
    rows.push_back({iso, w});
  }
  return rows;
}

// 625 stands beside 640 because highlight tone priority halves the recorded ISO before the lookup:
// 1250 becomes 625, and an ISO that is not in the list makes the lookup throw.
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

// Built on the first call and kept until the program ends, so spans over it stay valid. ISO 160 is
// in kPulled and gets 13100, 51200 gets 16200, and 200 keeps the default of 15100.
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

// The span looks into the static tables above, so the caller does not own the rows. It is empty
// for a model without a table, and for a full-size raw of codes 19 and 20; looking up any ISO in
// an empty span throws, so callers test the model and the size first.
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

// Highlight tone priority counts as one stop less: a recorded ISO of 400 is treated as 200. The
// rules that compare against lists of ISOs use this value.
uint32 wz_canon_shot_iso(const wz_negative& negative, bool highlightTonePriority) {
  const uint32 iso = negative.ExifISOSpeed();
  return highlightTonePriority ? iso >> 1 : iso;
}

uint32 wz_canon_white_for_iso(std::span<const wz_canon_white_row> table, bool highlightTonePriority, uint32 iso) {
  // Expects the ISO as recorded, because the halving happens here; passing the result of
  // wz_canon_shot_iso would halve it twice. The match must be exact, with no nearest row: 160
  // under the flag becomes 80, which no table holds, and the read ends with a bad-format error.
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
  // Black is rounded to a whole number and held at zero or above, so w and r are whole as well and
  // the casts to uint32 below lose nothing.
  const real64 b = std::max(0.0, std::floor(black + 0.5));
  const real64 w = real64(white) - b, r = real64(reference) - b;
  if (!(w > 0.0 && r > 0.0)) return;  // levels at or under black tell nothing
  // A higher white level darkens the normalised image, and the exposure makes up for it. With
  // black 1000, white 13000 and reference 7000, w / r is 12000 / 6000, so the exposure rises by 1
  // stop and the shadow scale doubles.
  negative.SetBaselineExposure(negative.BaselineExposure() + std::log2(w / r));
  const dng_unsigned_rational& current = negative.ShadowScaleR();
  dng_unsigned_rational scale{uint32(w), uint32(r)};
  // A shadow scale other than 1, such as the one wz_canon_exposure_shift leaves, is multiplied
  // rather than replaced, so both corrections survive.
  if (current.n != current.d) scale.SetReal64(current.AsReal64() * w / r);
  negative.SetShadowScale(scale);
}

void wz_canon_table_white_adjust(const wz_negative& negative, bool highlightTonePriority, dng_negative& target,
                                 real64 black, uint32 referenceISO, std::span<const wz_canon_white_row> table) {
  // The flag halves both lookups. With a reference ISO of 200 and the flag set, both a shot at 200
  // and the reference read the row for 100, the two whites are equal and nothing changes.
  const uint32 reference = wz_canon_white_for_iso(table, highlightTonePriority, referenceISO);
  const uint32 white = wz_canon_white_for_iso(table, highlightTonePriority, negative.ExifISOSpeed());
  wz_canon_white_ratio_adjust(target, black, white, reference);
}

void wz_canon_exposure_shift(dng_negative& negative, real64 u) {
  if (u == 0.0) return;
  negative.SetBaselineExposure(negative.BaselineExposure() + u);
  dng_unsigned_rational scale;
  // The shadow scale moves against the exposure: a shift of 1 stop sets it to 0.5. It replaces any
  // earlier scale, so this has to run before wz_canon_white_ratio_adjust, which multiplies.
  scale.SetReal64(std::exp2(-u));
  negative.SetShadowScale(scale);
}

bool wz_canon_sensor_crop(const dng_int_rect& active, dng_negative& negative, const wz_shared& shared) {
  const dng_int_rect& s = shared.fSensorArea;  // inclusive borders
  const int64 width = shared.fSensorWidth, height = shared.fSensorHeight;
  // Rejects a missing sensor size and an empty area. The sums are done in 64 bits so that adding 1
  // to a border at the top of the int32 range cannot overflow.
  if (width == 0 || height == 0 || int64(s.b) + 1 <= s.t || int64(s.r) + 1 <= s.l) return false;
  if (width < int64(s.r) + 1 - s.l || height < int64(s.b) + 1 - s.t) return false;
  // The noted borders are inclusive while dng_int_rect ends one past the last pixel, hence the
  // added 1: left 142 and right 5325 make a width of 5184.
  const dng_int_rect area(s.t, s.l, s.b + 1, s.r + 1);
  // The origin written below is unsigned and counted from the active area, so an area starting
  // above or left of it would wrap to a huge number.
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
  // The noted offsets count from the default crop already on the negative, so placement must have
  // set it. With an origin of 10, 5 and a note of 3456 by 3456 at 864, 0, the new origin is 874,
  // 5. Running this twice would add the offsets twice.
  const uint32 left = uint32(std::lround(negative.DefaultCropOriginH().AsReal64())) + uint32(c[2]);
  const uint32 top = uint32(std::lround(negative.DefaultCropOriginV().AsReal64())) + uint32(c[3]);
  negative.SetDefaultCropSize(dng_unsigned_rational(uint32(c[0]), 1), dng_unsigned_rational(uint32(c[1]), 1));
  negative.SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
}

uint32 wz_canon_refine_model_code(uint32 modelCode, real64 redRatio) {
  // Two pairs of bodies share a code in the file and are told apart by the red ratio. Each limit
  // lies between the pair's reference reds: about 1.89 for code 14 against 1.27 for 15, and 2.13
  // for 19 against 1.27 for 20. A ratio of zero or less keeps the code as it is.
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
  // A model without a reference gets a neutral calibration written. That differs from the early
  // returns, which leave whatever calibration the negative already has.
  if (identity) {
    wz_set_calibration_rgb(negative, 1, 1, 1);
    return;
  }
  // Reference over measured ratio: for code 1, a red ratio of 2.1 gives 2.0 / 2.1, about 0.95.
  // Anything outside 0.8 to 1.25 leaves the negative untouched. The tests are written so that
  // infinity, from a ratio of zero, and NaN fail them too.
  const real64 r = red / redRatio;
  if (!(r >= 0.8 && r <= 1.25)) return;
  const real64 b = blue / blueRatio;
  if (!(b >= 0.8 && b <= 1.25)) return;
  wz_set_calibration_rgb(negative, r, 1, b);
}

namespace wz_canon_cr2_tables {

struct Size {
  uint32 width, height;
};

// The frame each model's lossless JPEG must decode to.
struct Geometry {
  uint32 code;
  // rawWidth counts samples over all components of the JPEG, not its own width: a frame 1340 wide
  // with 4 parts makes 5360 samples a row.
  uint32 rawWidth, rawHeight, parts, bits;
  uint32 sliceCount, sliceWidth;  // sliceWidth 0: not sliced
  Size small[2];                  // the smaller first; width 0: none
};

constexpr Geometry kGeometry[] = {
    {1, 3596, 2360, 2, 12, 0, 0, {}},
    {2, 3596, 2360, 2, 12, 1, 1798, {}},
    {3, 3984, 2622, 2, 14, 1, 1992, {{1944, 1296}}},
    {4, 5120, 3318, 4, 14, 2, 1728, {{2448, 1632}, {3672, 2448}}},
    {6, 5108, 3349, 2, 12, 2, 1680, {}},
    {7, 5712, 3774, 2, 14, 2, 1920, {{2808, 1872}}},
    {8, 5344, 3584, 2, 14, 2, 2672, {{2592, 1728}, {3888, 2592}}},
    {9, 4476, 2954, 2, 12, 1, 2238, {}},
    {10, 5792, 3804, 4, 14, 2, 1936, {{2808, 1872}, {3872, 2574}}},
    {11, 5920, 3950, 2, 14, 2, 2960, {{2880, 1920}, {3960, 2640}}},
    {12, 5360, 3516, 4, 14, 2, 1728, {{2592, 1728}, {3888, 2592}}},
    {14, 3596, 2360, 2, 12, 0, 0, {}},
    {15, 3596, 2360, 2, 12, 0, 0, {}},
    {16, 3596, 2360, 2, 12, 1, 1798, {}},
    {17, 3944, 2622, 2, 14, 1, 1952, {{1944, 1296}}},
    {18, 4832, 3228, 4, 14, 2, 1616, {{2376, 1584}, {3344, 2178}}},
    {19, 5344, 3516, 4, 14, 2, 1728, {{2592, 1728}, {3888, 2592}}},
    {22, 3516, 2328, 2, 12, 1, 1758, {}},
    {23, 3948, 2622, 2, 12, 1, 1974, {}},
    {24, 4312, 2876, 2, 14, 2, 1440, {}},
    {25, 4832, 3204, 4, 14, 2, 1616, {}},
    {26, 5344, 3516, 4, 14, 2, 1728, {}},
    {27, 5344, 3516, 4, 14, 2, 1728, {}},
    {28, 5280, 3528, 2, 14, 1, 2640, {}},
    {29, 3948, 2622, 2, 12, 1, 1964, {}},
    {30, 4352, 2874, 4, 14, 2, 1440, {}},
    {41, 4104, 3048, 2, 12, 1, 2056, {}},
    {42, 4480, 3348, 2, 12, 1, 2236, {}},
    {43, 3744, 2784, 2, 12, 1, 1848, {}},
    {44, 3744, 2784, 2, 12, 1, 1848, {}},
    {45, 4496, 3366, 2, 14, 0, 0, {}},
    {54, 3744, 2784, 2, 12, 1, 1848, {}},
    {55, 3744, 2784, 2, 12, 1, 1848, {}},
    {56, 4160, 3124, 2, 12, 1, 2128, {}},
    {58, 4152, 2772, 2, 12, 1, 2168, {}},
};

// How a firmware picks the older conversion of a small raw.
enum class Firmware : uint8 { kNone, k5DMarkII, k50D };

enum class SmallCrop : uint8 { kSmallSize, kGiven, kGivenWidth };

// A row is found by code and decoded width together, because several models have two small sizes
// with different slices and conversion kinds.
struct SmallRow {
  uint32 code;
  uint32 width;
  uint32 sliceCount, sliceWidth, interleave;
  uint32 kind;
  Firmware firmware;
  uint32 olderKind;  // the kind under a matching firmware
  bool blur;
  SmallCrop crop;
  uint32 cropLeft, cropTop, cropWidth, cropHeight;
  real64 noise;
  Size reference;  // width 0: none
};

constexpr SmallRow kSmallRows[] = {
    {3, 1944, 3, 488, 0, 1, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {3888, 2592}},
    {17, 1944, 3, 488, 0, 1, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {3888, 2592}},
    {4, 2448, 5, 408, 0, 5, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {4896, 3264}},
    {4, 3672, 8, 408, 9, 4, Firmware::kNone, 0, true, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.85, {4896, 3264}},
    {7, 2808, 3, 720, 0, 1, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {5616, 3744}},
    {8, 2592, 5, 648, 0, 6, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {5344, 3584}},
    {8, 3888, 5, 648, 6, 6, Firmware::kNone, 0, true, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.85, {5344, 3584}},
    {10, 2808, 3, 720, 0, 5, Firmware::k5DMarkII, 2, false, SmallCrop::kGiven, 12, 8, 2784, 1856, 0.7, {5616, 3744}},
    {10, 3872, 10, 352, 11, 4, Firmware::k5DMarkII, 3, true, SmallCrop::kGivenWidth, 0, 0, 3861, 0, 0.85, {5616, 3744}},
    {11, 2880, 3, 720, 0, 6, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {5920, 3950}},
    {11, 3960, 5, 660, 6, 6, Firmware::kNone, 0, true, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.85, {5920, 3950}},
    {12, 2592, 5, 432, 0, 5, Firmware::kNone, 0, false, SmallCrop::kGiven, 0, 0, 2592, 1728, 0.7, {}},
    {12, 3888, 8, 432, 9, 4, Firmware::kNone, 0, true, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.85, {}},
    {18, 2376, 3, 720, 0, 5, Firmware::k50D, 2, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {4752, 3168}},
    {18, 3344, 7, 418, 8, 4, Firmware::k50D, 3, true, SmallCrop::kGivenWidth, 0, 0, 3267, 0, 0.85, {4752, 3168}},
    {19, 2592, 5, 432, 0, 5, Firmware::kNone, 0, false, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.7, {}},
    {19, 3888, 8, 432, 9, 4, Firmware::kNone, 0, true, SmallCrop::kSmallSize, 0, 0, 0, 0, 0.85, {}},
};

bool OlderFirmware(Firmware which, const char* text) {
  dng_utf8_string firmware;
  firmware.Set(text);
  switch (which) {
    case Firmware::kNone: return false;
    // Tested as prefixes, so longer text that begins with either version matches as well. Empty
    // text, which the reader passes when there is no EXIF block, matches none of the versions here
    // and selects the newer kind.
    case Firmware::k5DMarkII: return firmware.StartsWith("3.6.1") || firmware.StartsWith("1.0.6");
    case Firmware::k50D:
      if (firmware.StartsWith("3.")) return true;
      for (const char* v : {"1.0.0", "1.0.1", "1.0.2", "1.0.3", "1.0.4", "1.0.5"})
        if (firmware.Matches(v)) return true;
      return false;
  }
  return false;
}

// The 60Da reads as the 60D, the 20Da as the 20D.
uint32 RowCode(uint32 code) { return code == 20 ? 19 : code; }

// Code 20 finds the rows of code 19 through RowCode. The result is null when the model has no
// small raw of this width, and callers then refuse the file.
const SmallRow* FindSmallRow(uint32 code, uint32 width) {
  for (const SmallRow& row : kSmallRows)
    if (row.code == RowCode(code) && row.width == width) return &row;
  return nullptr;
}

// kAdd changes the baseline exposure alone; kShift also sets the shadow scale, through
// wz_canon_exposure_shift. Under kNone the sum is worked out but not applied.
enum class Rule : uint8 { kNone, kAdd, kShift };

// An exposure rule: its value is the sum of the terms that hold.
struct Exposure {
  Rule rule;
  // The terms, in stops, for highlight tone priority, for a recorded ISO of exactly 50, and for a
  // shot ISO above 100. The last uses the halved ISO: code 25 with the flag gets 1 at ISO 200, but
  // 1.25 at ISO 400.
  real64 htp, iso50, above100;
};

// kGiven takes the crop from the table row and cannot fail. The other two read it from the maker's
// sensor data, and placement fails when that data does not hold up.
enum class Crop : uint8 { kGiven, kSensorInfo, kSensorBorders };

struct Placement {
  uint32 code;
  int32 top, left, bottom, right;  // -1: the decoded height or width
  Crop crop;
  // The origin counts from the corner of the active area, not of the decoded frame. These four
  // stay zero where the crop comes from the sensor data.
  uint32 originH, originV, sizeH, sizeV;
  Exposure exposure;
};

constexpr Exposure kNoRule{Rule::kNone, 0, 0, 0};
constexpr Exposure kPushedISO50{Rule::kAdd, 0, -1, 0};
constexpr Exposure kAddHTP{Rule::kAdd, 1, 0, 0};
constexpr Exposure kAddHTPPushedISO50{Rule::kAdd, 1, -1, 0};
constexpr Exposure kShiftHTP{Rule::kShift, 1, 0, 0};
constexpr Exposure kShiftHTPPushedISO50{Rule::kShift, 1, -1, 0};

constexpr Placement kPlacements[] = {
    {1, 12, 74, -1, -1, Crop::kGiven, 10, 7, 3504, 2336, {Rule::kAdd, 0, -0.65, 0}},
    {2, 12, 74, -1, -1, Crop::kGiven, 10, 7, 3504, 2336, kPushedISO50},
    {14, 12, 74, -1, -1, Crop::kGiven, 10, 7, 3504, 2336, kPushedISO50},
    {15, 12, 74, -1, -1, Crop::kGiven, 10, 7, 3504, 2336, kPushedISO50},
    {3, 20, 78, 2620, -1, Crop::kGiven, 10, 5, 3888, 2592, kAddHTPPushedISO50},
    {4, 45, 142, 3318, 5058, Crop::kSensorInfo, 0, 0, 0, 0, {Rule::kShift, 1.08, -1, 0}},
    {6, 13, 98, -1, -1, Crop::kGiven, 10, 3, 4992, 3328, kPushedISO50},
    {7, 20, 62, 3772, 5702, Crop::kGiven, 10, 5, 5616, 3744, kAddHTPPushedISO50},
    {8, 100, 126, 3582, 5344, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTPPushedISO50},
    {9, 34, 90, -1, -1, Crop::kGiven, 10, 5, 4368, 2912, kPushedISO50},
    {10, 51, 158, -1, -1, Crop::kGiven, 10, 5, 5616, 3744, kAddHTPPushedISO50},
    {11, 80, 122, -1, 5918, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTPPushedISO50},
    {12, 51, 158, -1, -1, Crop::kGiven, 10, 5, 5184, 3456, {Rule::kShift, 0.82, 0, 0}},
    {16, 12, 74, -1, -1, Crop::kGiven, 10, 7, 3504, 2336, kNoRule},
    {17, 18, 30, 2620, 3938, Crop::kGiven, 10, 5, 3888, 2592, kAddHTP},
    {18, 51, 62, -1, -1, Crop::kGiven, 10, 5, 4752, 3168, kAddHTP},
    {19, 51, 142, -1, -1, Crop::kSensorBorders, 0, 0, 0, 0, kShiftHTP},
    {22, 14, 42, -1, -1, Crop::kGiven, 10, 5, 3456, 2304, kNoRule},
    {23, 18, 42, 2620, -1, Crop::kGiven, 10, 5, 3888, 2592, kNoRule},
    {24, 18, 22, 2874, -1, Crop::kGiven, 10, 5, 4272, 2848, kAddHTP},
    {25, 26, 62, -1, -1, Crop::kGiven, 10, 5, 4752, 3168, {Rule::kAdd, 1, 0, 0.25}},
    {26, 51, 142, -1, -1, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTP},
    {27, 51, 142, -1, -1, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTP},
    {28, 52, 72, -1, -1, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTP},
    {29, 18, 42, 2620, -1, Crop::kGiven, 10, 5, 3888, 2592, kAddHTP},
    {30, 18, 62, -1, -1, Crop::kSensorInfo, 0, 0, 0, 0, kShiftHTP},
    {41, 12, 48, 3036, 4080, Crop::kGiven, 16, 12, 4000, 3000, kNoRule},
    {42, 13, 12, 3336, 4444, Crop::kGiven, 8, 4, 4416, 3312, kNoRule},
    {43, 16, 8, 2776, 3692, Crop::kGiven, 16, 12, 3648, 2736, kNoRule},
    {54, 16, 8, 2776, 3692, Crop::kGiven, 16, 12, 3648, 2736, kNoRule},
    {44, 12, 52, 2772, 3736, Crop::kSensorInfo, 0, 0, 0, 0, kNoRule},
    {55, 12, 52, 2772, 3736, Crop::kSensorInfo, 0, 0, 0, 0, kNoRule},
    {45, 52, 80, 3362, 4484, Crop::kSensorInfo, 0, 0, 0, 0, kNoRule},
    {56, 11, 104, 3059, 4152, Crop::kSensorInfo, 0, 0, 0, 0, kNoRule},
    {58, 12, 192, -1, -1, Crop::kGiven, 152, 12, 3648, 2736, kNoRule},
};

// The term a small raw adds to its model's rule.
real64 SmallRawTerm(uint32 code) {
  switch (code) {
    case 7: return 0.5;
    case 10: return 0.25;
    case 18: return 0.35;
    case 12: return -0.11;
    default: return 0;
  }
}

// The sensor's image area for the 60D and 60Da, taken only when it lies
// inside the active area and clear of its masked borders.
bool SensorBordersCrop(const dng_int_rect& active, dng_negative& negative, const wz_shared& shared) {
  const dng_int_rect& s = shared.fSensorArea;
  // The limits are one less than the left and top of the active area in the row for code 19, so
  // the image area may begin at 142, 51 at the earliest.
  if (shared.fSensorWidth == 0 || shared.fSensorHeight == 0 || s.l <= 141 || s.t <= 50) return false;
  if (int64(s.b) + 1 <= s.t || int64(s.r) + 1 <= s.l) return false;
  const dng_int_rect area(s.t, s.l, s.b + 1, s.r + 1);
  // An area equal to its intersection with the active area lies wholly inside it, so this also
  // catches a right or bottom border that runs past the edge.
  if (dng_int_rect_intersection(area, active) != area) return false;
  negative.SetDefaultCropOrigin(dng_unsigned_rational(uint32(area.l - active.l), 1),
                                dng_unsigned_rational(uint32(area.t - active.t), 1));
  negative.SetDefaultCropSize(dng_unsigned_rational(area.Width(), 1), dng_unsigned_rational(area.Height(), 1));
  return true;
}

}  // namespace wz_canon_cr2_tables

bool wz_canon_cr2_layout_for(uint32 modelCode, const wz_canon_jpeg_frame& frame, const char* firmware,
                             wz_canon_cr2_layout& layout) {
  using namespace wz_canon_cr2_tables;
  const Geometry* g = std::find_if(std::begin(kGeometry), std::end(kGeometry),
                                   [&](const Geometry& row) { return row.code == modelCode; });
  if (g == std::end(kGeometry)) return false;
  layout = wz_canon_cr2_layout();
  // Small sizes are tried before the full one, and a width of 0 marks an unused slot. A frame of a
  // small size without three 15-bit components is not refused here but goes on to the full-size
  // test.
  for (const Size& small : g->small) {
    if (small.width == 0 || frame.width != small.width || frame.height != small.height) continue;
    if (frame.components != 3 || frame.precision[0] != 15 || frame.precision[1] != 15 || frame.precision[2] != 15)
      continue;
    const SmallRow* row = FindSmallRow(modelCode, small.width);
    if (!row) return false;
    layout.smallRaw = true;
    layout.width = small.width;
    layout.height = small.height;
    layout.parts = 3;
    layout.bits = 15;
    layout.sliceCount = row->sliceCount;
    layout.sliceWidth = row->sliceWidth;
    layout.interleave = row->interleave;
    // The same frame size needs another conversion under certain firmware, so the firmware text
    // decides between the row's two kinds.
    layout.kind = OlderFirmware(row->firmware, firmware) ? row->olderKind : row->kind;
    // Kinds 3 and 4 switch the blur on by themselves. Kind 6 is used both with and without it, so
    // there the row's own flag decides.
    layout.blur = row->blur || layout.kind == 3 || layout.kind == 4;
    return true;
  }
  // The product is taken in 64 bits so that an absurd width from a damaged file cannot wrap round
  // to a match. Components, height and the precision of the first two components must fit as well.
  if (uint64(frame.width) * g->parts != g->rawWidth || frame.height != g->rawHeight || frame.components != g->parts ||
      frame.precision[0] != g->bits || frame.precision[1] != g->bits) {
    return false;
  }
  layout.width = g->rawWidth;
  layout.height = g->rawHeight;
  layout.parts = g->parts;
  layout.bits = g->bits;
  layout.sliceCount = g->sliceCount;
  layout.sliceWidth = g->sliceWidth;
  return true;
}

bool wz_canon_cr2_place(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                        const wz_shared& shared, wz_negative& negative, wz_canon_cr2_placement& placement) {
  using namespace wz_canon_cr2_tables;
  const Placement* p = std::find_if(std::begin(kPlacements), std::end(kPlacements),
                                    [&](const Placement& row) { return row.code == RowCode(modelCode); });
  if (p == std::end(kPlacements)) return false;
  const int32 width = int32(layout.width), height = int32(layout.height);
  // trimmed is what the decoded image is cut to, while active is the picture area inside it. A
  // full-size raw keeps the whole frame in trimmed, so the masked borders are still there for the
  // black level.
  placement.active = placement.trimmed = dng_int_rect(0, 0, height, width);
  placement.noiseScale = 1.0;
  real64 term = 0;
  if (layout.smallRaw) {
    const SmallRow* row = FindSmallRow(modelCode, layout.width);
    if (!row) return false;
    // Two medium raws carry columns past their image: cut them off.
    const uint32 code = RowCode(modelCode);
    if ((code == 10 && layout.width == 3872) || (code == 18 && layout.width == 3344)) {
      // Both rectangles are narrowed together, so the trimmed image and its active area stay the
      // same size. The crop widths in the small rows, 3861 and 3267, end 4 columns short of these
      // limits.
      placement.active.r = placement.trimmed.r = code == 10 ? 3865 : 3271;
    }
    switch (row->crop) {
      case SmallCrop::kSmallSize:
        negative.SetDefaultCropSize(dng_unsigned_rational(layout.width, 1), dng_unsigned_rational(layout.height, 1));
        break;
      case SmallCrop::kGiven:
        negative.SetDefaultCropOrigin(dng_unsigned_rational(row->cropLeft, 1), dng_unsigned_rational(row->cropTop, 1));
        negative.SetDefaultCropSize(dng_unsigned_rational(row->cropWidth, 1),
                                    dng_unsigned_rational(row->cropHeight, 1));
        break;
      case SmallCrop::kGivenWidth:
        negative.SetDefaultCropSize(dng_unsigned_rational(row->cropWidth, 1), dng_unsigned_rational(layout.height, 1));
        break;
    }
    // Scales the noise figure already on the negative, so the model defaults must have been
    // applied before and this must run only once.
    negative.SetBaselineNoise(negative.BaselineNoiseR().AsReal64() * row->noise);
    if (row->reference.width != 0) {
      // The square root of the ratio of pixel counts: 1944 by 1296 against 3888 by 2592 is a
      // quarter of the pixels, which gives 0.5. Rows without a reference keep 1.0.
      placement.noiseScale =
          std::sqrt(real64(layout.width) * layout.height / (real64(row->reference.width) * row->reference.height));
    }
    term = SmallRawTerm(code);
  } else {
    dng_int_rect& a = placement.active;
    // A bottom or right of -1 reaches to the decoded edge. Code 3 decodes to 3984 by 2622, so its
    // active area runs from column 78 to 3984 and from row 20 to 2620, with room for the 3888 by
    // 2592 crop at 10, 5.
    a = dng_int_rect(p->top, p->left, p->bottom < 0 ? height : p->bottom, p->right < 0 ? width : p->right);
    switch (p->crop) {
      case Crop::kGiven:
        negative.SetDefaultCropOrigin(dng_unsigned_rational(p->originH, 1), dng_unsigned_rational(p->originV, 1));
        negative.SetDefaultCropSize(dng_unsigned_rational(p->sizeH, 1), dng_unsigned_rational(p->sizeV, 1));
        break;
      case Crop::kSensorInfo:
        // Without usable sensor borders there is no crop to fall back on, so placement fails and
        // the reader returns null.
        if (!wz_canon_sensor_crop(a, negative, shared)) return false;
        break;
      case Crop::kSensorBorders:
        if (!SensorBordersCrop(a, negative, shared)) return false;
        break;
    }
  }
  const Exposure& e = p->exposure;
  // The terms add up before the rule is applied. A small raw of code 12 under highlight tone
  // priority gets -0.11 + 0.82 = 0.71, which its shift rule turns into 0.71 stops of exposure and
  // a shadow scale of about 0.61. The ISO 50 test looks at the recorded ISO, not the halved one.
  const real64 value = term + (highlightTonePriority ? e.htp : 0) + (negative.ExifISOSpeed() == 50 ? e.iso50 : 0) +
                       (wz_canon_shot_iso(negative, highlightTonePriority) > 100 ? e.above100 : 0);
  if (e.rule == Rule::kAdd && value != 0) negative.SetBaselineExposure(negative.BaselineExposure() + value);
  if (e.rule == Rule::kShift) wz_canon_exposure_shift(negative, value);
  return true;
}

namespace wz_canon_cr2_tables {

bool In(uint32 iso, std::initializer_list<uint32> isos) {
  return std::find(isos.begin(), isos.end(), iso) != isos.end();
}

// Sets exposure = exposure + delta and the shadow scale n/d.
void Headroom(dng_negative& negative, real64 delta, uint32 n, uint32 d) {
  negative.SetBaselineExposure(negative.BaselineExposure() + delta);
  // Replaces the shadow scale outright. The models that come here have kAdd rules in kPlacements,
  // so placement has set no scale that this would lose.
  negative.SetShadowScale(dng_unsigned_rational(n, d));
}

}  // namespace wz_canon_cr2_tables

uint32 wz_canon_cr2_white_level(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                                const wz_shared& shared, const wz_negative& negative, dng_host& host,
                                const dng_image& image, const dng_int_rect& active) {
  using namespace wz_canon_cr2_tables;
  const uint32 iso = wz_canon_shot_iso(negative, highlightTonePriority);
  // The cap of 15000 is the same one wz_canon_cr2_headroom uses for these models; the two have to
  // change together, or the exposure would be corrected for a white that is not in use.
  const uint32 noted = std::min<uint32>(shared.fMakerWhiteLevel, 15000);
  switch (modelCode) {
    case 1:
    case 2:
    case 6:
    case 9:
    case 16:
    case 23: {
      dng_int_rect area = active;
      // For code 16 the last 12 rows of the active area are left out of the search for the
      // brightest sample.
      if (modelCode == 16) area.b -= 12;
      // The lowest white accepted, so that a dark picture is not stretched to its own brightest
      // sample. Codes 9, 23 and 16 have fixed floors; for codes 1, 2 and 6 the floor drops to 3190
      // at ISO 50.
      const uint32 least = modelCode == 9 || modelCode == 23 ? 3650
                           : modelCode == 16                 ? 3300
                           : negative.ExifISOSpeed() == 50   ? 3190
                                                             : 3700;
      // A brightest sample of 3500 for code 1 at ISO 100 is raised to 3700, and nothing passes the
      // 12-bit top of 4095. These models have no small raw, so plane 0 holds the whole mosaic.
      return std::clamp<uint32>(wz_image_max_value(host, image, 0, 1, area), least, 4095);
    }
    case 3:
    case 7: return 15100;
    case 4:
    case 8:
    case 11:
    case 12:
      // Passes the recorded ISO and the flag, not the halved iso above, as the lookup does its own
      // halving.
      return wz_canon_white_for_iso(wz_canon_white_table(modelCode, layout.smallRaw), highlightTonePriority,
                                    negative.ExifISOSpeed());
    case 10:
      if (In(iso, {160, 320, 625, 640, 1250})) return 12700;
      return In(iso, {6400, 12800, 25600}) ? 16200 : 15600;
    case 17:
      if (In(iso, {50, 100})) return 13600;
      return In(iso, {160, 320, 625, 640, 1250}) ? 12600 : 16100;
    case 18:
      if (In(iso, {100, 125})) return 13200;
      if (In(iso, {160, 320, 625, 640, 1250})) return 12600;
      return In(iso, {6400, 12800}) ? 16100 : 15500;
    case 19:
    case 20:
      if (layout.smallRaw)
        return wz_canon_white_for_iso(wz_canon_white_table(modelCode, true), highlightTonePriority,
                                      negative.ExifISOSpeed());
      return noted;
    case 26:
    case 27:
    case 28:
    case 30: return noted;
    case 24: return iso <= 100 ? 14400 : 16000;
    case 25: return iso <= 100 ? 13200 : 15600;
    case 29: return iso <= 100 ? 3600 : 4000;
    case 44:
    case 55:
    case 56: return 4000;
    case 45: return 16000;
    // Models without a rule use the full range of the samples: 12 bits give 4095.
    default: return (1u << layout.bits) - 1;
  }
}

void wz_canon_cr2_headroom(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                           const wz_shared& shared, wz_negative& negative) {
  using namespace wz_canon_cr2_tables;
  // Black levels are set only for full-size raws, so small raws are measured from zero. For a
  // small raw of code 4 at ISO 160 the ratio is 10600 / 12000, about -0.18 stops.
  const real64 black = layout.smallRaw ? 0.0 : wz_canon_mean_black(shared);
  const uint32 iso = wz_canon_shot_iso(negative, highlightTonePriority);
  switch (modelCode) {
    case 4:
    case 8:
    case 11:
    case 12:
      // Code 12 needs 200 as its reference because its table starts at 100: the flag halves the
      // reference too, and 50 would not be found. Codes 19 and 20 use 200 below for the same
      // reason.
      wz_canon_table_white_adjust(negative, highlightTonePriority, negative, black, modelCode == 12 ? 200 : 100,
                                  wz_canon_white_table(modelCode, layout.smallRaw));
      return;
    case 19:
    case 20:
      if (layout.smallRaw) {
        wz_canon_table_white_adjust(negative, highlightTonePriority, negative, black, 200,
                                    wz_canon_white_table(modelCode, true));
        return;
      }
      [[fallthrough]];
    case 26:
    case 27:
    case 28:
    case 30:
      // A noted white of 15000 or more is capped to the reference and changes nothing; a lower one
      // lowers the exposure.
      wz_canon_white_ratio_adjust(negative, black, std::min<uint32>(shared.fMakerWhiteLevel, 15000), 15000);
      return;
    case 10:
      // Here and in the cases below, the first number of each pair is a white that
      // wz_canon_cr2_white_level returns for the same ISOs, and the second is the model's
      // reference white. A change to either function has to be carried over to the other.
      if (In(iso, {160, 320, 625, 640, 1250})) Headroom(negative, -0.32, 12700, 15600);
      if (In(iso, {6400, 12800})) Headroom(negative, 0.0582, 16200, 15600);
      return;
    case 17:
      // These ISOs already have the reference white of 13600, so they need no correction.
      if (In(iso, {50, 100})) return;
      if (In(iso, {160, 320, 625, 640, 1250}))
        Headroom(negative, -0.11, 12600, 13600);
      else
        Headroom(negative, 0.24, 16100, 13600);
      return;
    case 18:
      if (In(iso, {100, 125})) return;
      if (In(iso, {160, 320, 625, 640, 1250}))
        Headroom(negative, -0.073, 12600, 13200);
      else if (In(iso, {6400, 12800}))
        Headroom(negative, 0.308, 16100, 13200);
      else
        Headroom(negative, 0.25, 15500, 13200);
      return;
    case 29:
      if (iso > 100) Headroom(negative, 0.163, 4000, 3600);
      return;
    default: return;
  }
}

void wz_canon_wb_fine_tune(wz_negative& negative, const wz_shared& shared, bool smallRaw, bool multipleExposure) {
  const int32 amberBlue = shared.fWBShiftTemperature, greenMagenta = shared.fWBShiftTint;
  // The camera's white-balance shift is applied only if it is not zero and a neutral exists, since
  // the shift has to start from the neutral's own white point.
  if ((amberBlue != 0 || greenMagenta != 0) && negative.HasCameraNeutral()) {
    std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(dng_camera_profile_id());
    // The neutral is turned into a white point, moved in temperature and tint, and turned back
    // into a neutral by the same colour spec, so both conversions use the same matrices.
    dng_temperature_tint white(spec->NeutralToWhitePointXY(negative.CameraNeutral()));
    white.SetTemperature(wz_canon_shifted_temperature(white.Temperature(), amberBlue));
    // Each step of the green and magenta shift takes 4 off the tint: a shift of 3 lowers it by 12.
    white.SetTint(white.Tint() - 4.0 * greenMagenta);
    spec->SetWhitePointXY(white.ToXY());
    negative.SetCameraNeutral(spec->CameraNeutralVector());
  }
  if (!smallRaw && !multipleExposure) return;
  const dng_vector& neutral = negative.CameraNeutral();
  const real64 red = shared.fWhiteRecordB[0], blue = shared.fWhiteRecordB[1];
  // Rejects a neutral that does not have three positive entries, and gains that are not positive.
  // Writing the tests as negations makes NaN fail them as well.
  if (neutral.Count() != 3 || !(neutral.MinEntry() > 0) || !(red > 0) || !(blue > 0)) return;
  negative.SetAnalogBalance(dng_vector_3(red, 1, blue));
  // The neutral takes the same gains as the analog balance, with green left alone: a red neutral
  // of 0.5 and a gain of 2 give 1.0. It starts from the neutral after the shift above, so the two
  // parts cannot change places.
  negative.SetCameraNeutral(dng_vector_3(neutral[0] * red, neutral[1], neutral[2] * blue));
}

namespace wz_canon_cr2_tables {

enum class Black : uint8 { kNoted, kLeftColumns, kMaskedRows };

// Where a full-size raw's black level comes from: the maker note's four
// levels, the mean of the leftmost columns, or per row from the masked area.
Black BlackSource(uint32 code) {
  for (uint32 c : {4, 8, 10, 11, 12, 18, 19, 20, 25, 26, 27, 28, 30, 42, 43, 54, 58})
    if (c == code) return Black::kNoted;
  for (uint32 c : {44, 45, 55, 56})
    if (c == code) return Black::kLeftColumns;
  // A code in neither list ends up here, so a newly added model reads its masked columns unless it
  // is entered above.
  return Black::kMaskedRows;
}

void SetBlacks(dng_host& host, uint32 code, const wz_shared& shared, const dng_image& image, const dng_int_rect& active,
               dng_negative& negative) {
  switch (BlackSource(code)) {
    case Black::kNoted: {
      const real64* b = shared.fMakerBlackLevel;
      // The four levels go over in the order the maker note holds them.
      negative.SetQuadBlacks(b[0], b[1], b[2], b[3]);
      return;
    }
    case Black::kLeftColumns: {
      const dng_int_rect columns(0, 0, int32(image.Bounds().Height()), 50);
      negative.SetBlackLevel(wz_image_sum_plane(image, columns, 0));
      return;
    }
    case Black::kMaskedRows: {
      // The columns left of the active area, clear of the two next to it
      // (and of the 1D Mark III's first 16, which are not dark).
      const dng_int_rect masked(active.t, code == 3 ? 16 : 0, active.b, active.l - 2);
      // With no columns to the left of the active area to measure, no black level is set here. For
      // code 1, whose active area starts at column 74, the masked columns are 0 to 71.
      if (masked.IsEmpty()) return;
      negative.SetMaskedAreas(1, &masked);
      const std::vector<double> rows = wz_area_clamped_row_means(host, image, masked, 4095, 8, 0.67);
      // The masked area spans the same rows as the active area, so the per-row values line up with
      // the active rows.
      negative.SetBlackLevelDeltaV(rows.data(), uint32(rows.size()));
      return;
    }
  }
}

}  // namespace wz_canon_cr2_tables

std::unique_ptr<wz_negative> ReadCanonCR2Negative(dng_host& host, dng_stream& stream, wz_info& info) {
  using namespace wz_canon_cr2_tables;
  // The raw image is described by the fourth directory, which is the third in the chain after the
  // first, so at least three chained ones are needed. A null result means this reader does not
  // take the file.
  if (info.fMagic != 42 || info.fChainedIFDCount < 3 || !info.fShared) return nullptr;
  const wz_ifd* fourth = dynamic_cast<const wz_ifd*>(info.fChainedIFD[2].get());
  wz_shared& shared = info.Shared();
  if (!fourth || shared.fModelCode < 0) return nullptr;
  uint32 code = uint32(shared.fModelCode);
  // A copy, so that the changes made below for decoding do not reach the directory kept in info.
  wz_ifd raw = *fourth;
  // Has to come before the frame is filled in, since the layout is matched against the fields as
  // this call leaves them.
  if (!raw.AdoptJPEGFrame(stream, false)) return nullptr;
  const wz_canon_jpeg_frame frame{
      raw.fImageWidth,
      raw.fImageLength,
      raw.fSamplesPerPixel,
      {raw.fBitsPerSample[0], raw.fBitsPerSample[1], raw.fBitsPerSample[2], raw.fBitsPerSample[3]}};
  wz_canon_cr2_layout layout;
  // The firmware text is read from info.fExif here, while info still owns it; the block is moved
  // into the negative further down.
  if (!wz_canon_cr2_layout_for(code, frame, info.fExif ? info.fExif->fFirmware.Get() : "", layout)) return nullptr;
  if (!layout.smallRaw) {
    // The components of a pixel are the samples of one Bayer row.
    raw.fImageWidth = layout.width;
    // The JPEG's components become neighbouring samples in one row, so the tile widens by the same
    // factor: 1340 columns of 4 components turn into 5360 columns of 1.
    raw.fTileWidth *= layout.parts;
    raw.fSamplesPerPixel = 1;
    raw.fPhotometricInterpretation = piCFA;
  }

  // The refined code is found only after the layout, because the geometry table has a row for code
  // 19 but none for 20. It is written back to shared so that later users see the same model.
  code = wz_canon_refine_model_code(code, shared.fWhiteRecordA[0]);
  shared.fModelCode = int32(code);
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-canon-cr2");
  if (info.fIFDCount > 0 && info.fIFD[0] && info.fIFD[0]->fOrientation >= 1 && info.fIFD[0]->fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(info.fIFD[0]->fOrientation));
  }
  // From here on the ISO is read from the negative, so the EXIF block must be in place before
  // placement, white level and headroom ask for it.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  // Goes before placement, which scales the baseline noise and adds to the baseline exposure it
  // finds on the negative.
  wz_apply_model_defaults(host, *negative, code);

  const bool htp = shared.fHighlightTonePriority;
  wz_canon_cr2_placement placement;
  if (!wz_canon_cr2_place(code, layout, htp, shared, *negative, placement)) return nullptr;
  wz_noise_profile_adjust adjust;
  // Highlight tone priority moves the noise model down one stop, in line with the halved ISO used
  // elsewhere.
  adjust.fISOShift = htp ? -1.0 : 0.0;
  adjust.fNoiseScale = placement.noiseScale;
  negative->SetNoiseProfileAdjust(adjust);
  wz_canon_distortion_opcode(shared, placement.active, *negative);
  // Comes after placement because the noted offsets are added to the crop origin placement has
  // set.
  wz_canon_apply_crop_info(shared, *negative);
  // A neutral that is incomplete or has a zero entry is not stored. The fine tuning below then has
  // no maker's neutral to start from.
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0) {
    negative->SetCameraNeutral(shared.fMakerNeutral);
  }
  // The preview shortcut: the second directory's JPEG trimmed to the image's
  // aspect, the first directory's, or the camera's companion file.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // The preview shortcut and the negative cache need the engine's own host. With any other host,
  // engine is null and both are skipped.
  if (engine) {
    const wz_ifd* second = dynamic_cast<const wz_ifd*>(info.fChainedIFD[0].get());
    const wz_ifd* first = info.fIFDCount > 0 ? dynamic_cast<const wz_ifd*>(info.fIFD[0].get()) : nullptr;
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{second, true, true, false}, {first, true, false, false}},
                                 true)) {
      return negative;
    }
  }
  // A caller that wants no image gets the negative with metadata, crop and neutral, but without
  // the calibration, fine tuning and levels that follow.
  if (!host.NeedsImage()) return negative;

  // Set before the fine tuning, which builds a colour spec from the negative.
  wz_canon_set_calibration(*negative, code, shared.fWhiteRecordA[0], shared.fWhiteRecordA[1]);
  wz_canon_wb_fine_tune(*negative, shared, layout.smallRaw, shared.fMultipleExposure);
  wz_canon_cr2_headroom(code, layout, htp, shared, *negative);
  // A cache hit returns before anything is decoded, so whatever must be on the negative in both
  // cases has to be set above this line.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;
  // The image takes the whole decoded frame, borders included; trimming follows after the read.
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(layout.height), int32(layout.width)), layout.smallRaw ? 3 : 1, ttShort);
  // A sliced frame arrives in vertical strips, and the repacker puts the samples back in their
  // places in the image. An unsliced one is read straight in.
  if (layout.sliceWidth != 0) {
    CanonStripeRepacker repacker(*image, layout.sliceWidth, layout.sliceCount, layout.interleave);
    raw.ReadImage(host, stream, repacker);
  } else {
    raw.ReadImage(host, stream, *image);
  }
  // Runs before the conversion, so the surplus columns of the two medium raws do not take part in
  // it. For a full-size raw the rectangle is the whole frame, and the masked columns stay for
  // SetBlacks.
  image->Trim(placement.trimmed);
  if (layout.smallRaw) {
    wz_canon_small_raw_to_rgb(image, host, layout.kind, layout.blur);
  } else {
    SetBlacks(host, code, shared, *image, placement.active, *negative);
  }
  // For some models this searches the image for its brightest sample, so it must run while image
  // still holds the pixels, before they are handed to the negative.
  negative->SetWhiteLevel(
      wz_canon_cr2_white_level(code, layout, htp, shared, *negative, host, *image, placement.active));
  if (layout.smallRaw) {
    negative->SetStage1Image(std::move(image));
    // A small raw has been converted to RGB by now, so it has no colour filter pattern left to
    // interpolate.
    negative->ClearMosaicInfo();
  } else {
    wz_adopt_bayer_raw_image(*negative, image, 1);
  }
  negative->SetActiveArea(placement.active);
  return negative;
}
