// Every development setting moved off its default alone on a small textured
// colour negative, rendered through the whole set-up into linear ProPhoto
// RGB: each one changes the picture as its stage says, or the table names
// why it cannot under the 2012 process; every kind of local correction acts
// inside its mask alone. And the statistics, headroom and toe of the
// exposure, the grey render, the automatic white balance, grain on reduced
// renders and output clarity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_auto_white.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace render_settings_table_test {

namespace {

constexpr int32 kCell = 16, kRows = 4 * kCell, kCols = 6 * kCell;

// Linear ProPhoto colours of the chart's cells, row by row: greys from near
// black to bright, the eight hues of the colour sliders at two strengths, a
// fine checker (detail, sharpening, noise), a purple- and a green-fringed
// edge and a tinted card.
struct Cell {
  double r, g, b;
  enum Kind { kFlat, kChecker, kFringe, kGreenFringe } kind = kFlat;
};
const Cell kChart[4][6] = {
    {{0.002, 0.002, 0.002},
     {0.01, 0.01, 0.01},
     {0.05, 0.05, 0.05},
     {0.18, 0.18, 0.18},
     {0.30, 0.30, 0.30},
     {0.49, 0.49, 0.49}},
    {{0.30, 0.06, 0.05},
     {0.32, 0.16, 0.04},
     {0.30, 0.28, 0.05},
     {0.07, 0.26, 0.06},
     {0.06, 0.24, 0.26},
     {0.05, 0.07, 0.30}},
    {{0.18, 0.06, 0.28},
     {0.30, 0.06, 0.22},
     {0.14, 0.08, 0.08},
     {0.06, 0.12, 0.07},
     {0.04, 0.04, 0.40},
     {0.22, 0.18, 0.12}},
    {{0.04, 0.04, 0.04, Cell::kChecker},
     {0.25, 0.25, 0.25, Cell::kChecker},
     {0.05, 0.05, 0.05, Cell::kFringe},
     {0.05, 0.05, 0.05, Cell::kGreenFringe},
     {0.24, 0.24, 0.24},
     {0.08, 0.30, 0.14}},
};

// Camera values of a linear ProPhoto colour for the test camera, whose
// channels are XYZ over the D50 white, times the channel's neutral.
std::vector<double> CameraOf(double r, double g, double b, const dng_vector& neutral) {
  const dng_matrix m = dng_space_ProPhoto_Linear::Get().MatrixToPCS();
  const dng_vector_3 d50 = dng_xyz_D50();
  std::vector<double> out(3);
  for (uint32 i = 0; i < 3; ++i) out[i] = (m[i][0] * r + m[i][1] * g + m[i][2] * b) / d50[i] * neutral[i];
  return out;
}

// The chart as a three-channel 16-bit negative of the test camera; a small
// fixed noise rides on everything but the darkest cells.
template <typename Negative = wz_negative>
std::unique_ptr<Negative> Chart(wz_host& host, const dng_vector& neutral = dng_vector_3(1, 1, 1), double scale = 1.0) {
  auto n = raw_stages_test::Camera<Negative>(host, neutral);
  std::vector<uint16> samples(size_t(kRows) * kCols * 3);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      const Cell& cell = kChart[r / kCell][c / kCell];
      double k = scale;
      const int32 lr = r % kCell, lc = c % kCell;
      if (cell.kind == Cell::kChecker && ((lr / 2 + lc / 2) & 1)) k *= 1.8;
      std::vector<double> v = CameraOf(cell.r * k, cell.g * k, cell.b * k, neutral);
      if (cell.kind == Cell::kFringe) {
        // Bright on the right half, a purple band two pixels wide at the edge.
        if (lc >= kCell / 2) v = CameraOf(0.45, 0.45, 0.45, neutral);
        if (lc == kCell / 2 - 1 || lc == kCell / 2 - 2) v = CameraOf(0.35, 0.05, 0.45, neutral);
      }
      if (cell.kind == Cell::kGreenFringe) {
        if (lc >= kCell / 2) v = CameraOf(0.45, 0.45, 0.45, neutral);
        if (lc == kCell / 2 - 1 || lc == kCell / 2 - 2) v = CameraOf(0.08, 0.40, 0.10, neutral);
      }
      const double noise = cell.r > 0.03 ? 0.004 * (((r * 7919 + c * 104729) % 17) / 8.0 - 1.0) : 0.0;
      for (uint32 p = 0; p < 3; ++p)
        samples[(size_t(p) * kRows + r) * kCols + c] = uint16(std::lround(std::clamp(v[p] + noise, 0.0, 1.0) * 65535));
    }
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, samples));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(kCols), 1), dng_unsigned_rational(uint32(kRows), 1));
  return n;
}

// A render in linear ProPhoto RGB, as floats.
struct Linear {
  std::vector<float> s;
  float At(int32 r, int32 c, uint32 p) const { return s[(size_t(p) * kRows + r) * kCols + c]; }
  // The mean of a cell's inner 8 x 8 pixels.
  double Cell(int32 row, int32 col, uint32 p) const {
    double sum = 0.0;
    for (int32 r = 4; r < 12; ++r)
      for (int32 c = 4; c < 12; ++c) sum += At(row * kCell + r, col * kCell + c, p);
    return sum / 64.0;
  }
  double CellLuminance(int32 row, int32 col) const { return 0.288 * Cell(row, col, 0) + 0.712 * Cell(row, col, 1); }
};

wz_params Settings() {
  wz_params s;
  s.fColorSpaceKind = 8;  // linear ProPhoto RGB
  return s;
}

// The exposure alone: without the base and user curves and the black curves.
wz_params PlainExposure() {
  wz_params s = Settings();
  s.fSkipBaseCurve = s.fSkipUserCurves = s.fNoBlackHandling = 1;
  return s;
}

Linear Render(wz_host& host, wz_negative& n, const wz_params& settings) {
  auto image = host.MakeImage(dng_int_rect(0, 0, kRows, kCols), 3, ttFloat);
  {
    wz_stage_put_image put(image.get(), true);
    wz_render_to_stage(host, put, n, settings, dng_int_point(kRows, kCols), image->Bounds(), 0);
  }
  return {raw_stages_test::ReadImage<float>(*image)};
}

}  // namespace

// Under the 2012 process the statistics and headrooms reach the exposure:
// +1 EV doubles values the brightest 0.01 % leaves room for; a camera whose
// red and blue multipliers are 2 renders a neutral at sensor white at 1;
// the default Blacks2012 keeps a toe, so that 0.002 stays above black.
TEST(RenderSettings, ExposureStatisticsAndHeadroom) {
  wz_host host;
  {
    auto n = Chart(host);
    wz_params s = PlainExposure();
    const Linear base = Render(host, *n, s);
    s.fAdjust.Set(wz_Exposure2012, 100);
    const Linear up = Render(host, *n, s);
    for (int32 col : {2, 3, 4, 5}) {
      SCOPED_TRACE(col);
      EXPECT_NEAR(up.Cell(0, col, 1) / base.Cell(0, col, 1), 2.0, 0.01);
    }
    std::shared_ptr<const wz_image_stats> stats = n->ImageStats(host, 0);
    ASSERT_TRUE(stats);
    EXPECT_NEAR(stats->fP9999, std::log2(0.49), 0.1);
    EXPECT_EQ(n->ImageStats(host, 0), stats);  // kept
  }
  {
    // Raw (0.5, 1, 0.5) is a neutral at sensor white for this camera.
    auto n = Chart(host, dng_vector_3(0.5, 1.0, 0.5), 1.0 / 0.49);
    const Linear out = Render(host, *n, PlainExposure());
    for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(out.Cell(0, 5, p), 1.0, 0.01) << p;
    EXPECT_NEAR(out.Cell(0, 3, 1), 0.18 / 0.49, 0.01);
  }
  {
    auto n = Chart(host);
    wz_params s = Settings();
    s.fSkipBaseCurve = s.fSkipUserCurves = 1;
    const Linear out = Render(host, *n, s);
    EXPECT_GT(out.Cell(0, 0, 1), 0.0002);
    EXPECT_LT(out.Cell(0, 0, 1), out.Cell(0, 1, 1));
    EXPECT_NEAR(out.Cell(0, 3, 1), 0.18, 0.01);
  }
}

// A grey render gives R = G = B everywhere, colours mixed by their hue: the
// automatic mix by default, the sliders once the automatic mix is off.
TEST(RenderSettings, GrayscaleRenders) {
  wz_host host;
  auto n = Chart(host);
  wz_params s = Settings();
  s.fColorSpaceKind = 5;   // sRGB: the conversion keeps greys grey
  s.fAdjust.fMode[0] = 1;  // ConvertToGrayscale
  const Linear automatic = Render(host, *n, s);
  for (size_t i = 0; i < size_t(kRows) * kCols; ++i) {
    ASSERT_NEAR(automatic.s[i], automatic.s[i + size_t(kRows) * kCols], 2e-4) << i;
    ASSERT_NEAR(automatic.s[i], automatic.s[i + 2 * size_t(kRows) * kCols], 2e-4) << i;
  }
  s.fAdjust.fMode[1] = 2;  // the sliders' own mix
  const Linear manual = Render(host, *n, s);
  s.fAdjust.Set(wz_GrayMixerRed + 5, 200);  // blue much lighter
  const Linear blue = Render(host, *n, s);
  EXPECT_GT(blue.Cell(1, 5, 0), manual.Cell(1, 5, 0) + 0.05);
  EXPECT_NEAR(blue.Cell(0, 3, 0), manual.Cell(0, 3, 0), 1e-3);  // a grey keeps its value
  double differ = 0.0;
  for (int32 col = 0; col < 6; ++col)
    differ = std::max(differ, std::fabs(manual.Cell(1, col, 0) - automatic.Cell(1, col, 0)));
  EXPECT_GT(differ, 0.005);
}

// "Auto" white balance neutralises a grey card shot under a warm light that
// the camera's as-shot neutral does not know about, up to the automatic
// white's deliberate step of 20 mired toward blue: the render matches a
// custom white balance at the card's light moved by that step, and keeps
// under a third of the as-shot cast. The step is all that is left: the
// card's own light renders it grey. (Here 3800 K becomes 4100 K, which
// leaves red +4.1 %, green +2.0 % and blue -6.1 % of the mean.)
TEST(RenderSettings, AutoWhiteBalanceNeutralisesATintedCard) {
  wz_host host;
  auto n = raw_stages_test::Camera(host, dng_vector_3(1, 1, 1));
  dng_temperature_tint light;
  light.SetTemperature(3800.0);
  light.SetTint(8.0);
  const dng_xy_coordinate xy = light.ToXY();
  const dng_vector_3 d50 = dng_xyz_D50();
  const double xyz[3] = {xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
  std::vector<uint16> samples(size_t(kRows) * kCols * 3);
  for (uint32 p = 0; p < 3; ++p)
    for (int32 i = 0; i < kRows * kCols; ++i) {
      const double texture = 1.0 + 0.2 * (((i * 7919) % 13) / 6.0 - 1.0);
      samples[size_t(p) * kRows * kCols + i] = uint16(std::lround(0.3 * xyz[p] / d50[p] * texture * 65535));
    }
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, samples));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(kCols), 1), dng_unsigned_rational(uint32(kRows), 1));
  wz_params s = Settings();
  const Linear shot = Render(host, *n, s);
  s.fAdjust.fWhiteBalance.fMode = wz_wb_auto;
  const Linear automatic = Render(host, *n, s);
  const dng_temperature_tint expected(wz_auto_white_adjust(3800.0, 8.0, false, false));
  s.fAdjust.fWhiteBalance.fMode = wz_wb_custom;
  s.fAdjust.fWhiteBalance.fTemperature = int32(std::lround(expected.Temperature()));
  s.fAdjust.fWhiteBalance.fTint = int32(std::lround(expected.Tint()));
  const Linear custom = Render(host, *n, s);
  auto spread = [](const Linear& l) {
    double m[3];
    for (uint32 p = 0; p < 3; ++p) m[p] = l.Cell(2, 2, p);
    const double mean = (m[0] + m[1] + m[2]) / 3.0;
    double worst = 0.0;
    for (double v : m) worst = std::max(worst, std::fabs(v / mean - 1.0));
    return worst;
  };
  EXPECT_GT(spread(shot), 0.2);
  EXPECT_LT(spread(automatic), spread(shot) / 3.0);
  for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(automatic.Cell(2, 2, p) / custom.Cell(2, 2, p), 1.0, 0.01) << p;
  EXPECT_LT(spread(automatic), 0.07);
  s.fAdjust.fWhiteBalance.fTemperature = 3800;
  s.fAdjust.fWhiteBalance.fTint = 8;
  EXPECT_LT(spread(Render(host, *n, s)), 0.002);
}

namespace {

// What moving a setting must do to the chart against the render of the
// row's base settings.
enum Effect {
  kChanges,     // the named cells (any pixel when none is named) change
  kOnly,        // the named cells change and the neutral greys keep their values
  kBrighter,    // the named cells' luminance rises
  kDarker,      // ... falls
  kContrast,    // the darkest grey falls and the brightest rises
  kRedLarger,   // the camera's red plane grows by 1 + value / 50000 about
  kBlueLarger,  // the centre (blue likewise); the other planes stay still
  kInert,       // nothing changes: the row says why the Parts make it so
  kPending,     // must act once the named stage is reached; until then a skip
};

struct CellAt {
  int32 row, col;
};

struct Row {
  std::string name;  // a setting's name, or an automatic flag's
  int32 value;
  Effect effect;
  std::vector<CellAt> cells = {};
  const char* why = nullptr;  // kInert: the reason; kPending: the stage
  std::function<void(wz_params&)> base = {};
};

const std::vector<CellAt> kGreys = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {3, 4}};
const std::vector<CellAt> kColours = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 0}, {2, 1}};
const std::vector<CellAt> kTexture = {{3, 0}, {3, 1}};

// Over the named cells, or their inner 8 x 8 pixels (away from what the
// neighbourhood stages carry over from the next cell).
double MaxDifference(const Linear& a, const Linear& b, const std::vector<CellAt>& cells, bool inner = false) {
  double worst = 0.0;
  if (cells.empty()) {
    for (size_t i = 0; i < a.s.size(); ++i) worst = std::max(worst, double(std::fabs(a.s[i] - b.s[i])));
    return worst;
  }
  const int32 from = inner ? 4 : 0, to = inner ? 12 : kCell;
  for (const CellAt& c : cells)
    for (int32 r = from; r < to; ++r)
      for (int32 k = from; k < to; ++k)
        for (uint32 p = 0; p < 3; ++p)
          worst = std::max(worst, double(std::fabs(a.At(c.row * kCell + r, c.col * kCell + k, p) -
                                                   b.At(c.row * kCell + r, c.col * kCell + k, p))));
  return worst;
}

// The camera planes of a render, back through the linear conversion.
std::vector<double> CameraPlanes(const Linear& l, const dng_vector& neutral) {
  const size_t n = size_t(kRows) * kCols;
  std::vector<double> out(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const std::vector<double> c = CameraOf(l.s[i], l.s[i + n], l.s[i + 2 * n], neutral);
    for (uint32 p = 0; p < 3; ++p) out[p * n + i] = c[p];
  }
  return out;
}

// To first order a plane enlarged by e about the centre differs from the
// original by its gradient along the radius times (1 / e - 1): the least
// squares e over the plane, away from its border.
double Enlargement(const std::vector<double>& before, const std::vector<double>& after, uint32 plane) {
  const double* b = before.data() + size_t(plane) * kRows * kCols;
  const double* a = after.data() + size_t(plane) * kRows * kCols;
  const double cv = (kRows - 1) / 2.0, ch = (kCols - 1) / 2.0;
  double dg = 0.0, gg = 0.0;
  for (int32 r = 3; r < kRows - 3; ++r)
    for (int32 c = 3; c < kCols - 3; ++c) {
      const size_t i = size_t(r) * kCols + c;
      const double g = (b[i + kCols] - b[i - kCols]) / 2 * (r - cv) + (b[i + 1] - b[i - 1]) / 2 * (c - ch);
      dg += (a[i] - b[i]) * g;
      gg += g * g;
    }
  return 1.0 / (1.0 + dg / gg);
}

double PlaneDifference(const std::vector<double>& before, const std::vector<double>& after, uint32 plane) {
  double worst = 0.0;
  for (size_t i = size_t(plane) * kRows * kCols; i < size_t(plane + 1) * kRows * kCols; ++i)
    worst = std::max(worst, std::fabs(after[i] - before[i]));
  return worst;
}

void SetRow(wz_params& s, const Row& row) {
  for (int32 f = 0; f < kWZAutoFlagCount; ++f)
    if (row.name == wz_auto_flag_name(f)) {
      s.fAdjust.fAuto[f] = uint8(row.value);
      return;
    }
  const int32 index = wz_adjust_param_index_of(row.name.c_str());
  ASSERT_GE(index, 0) << row.name;
  s.fAdjust.Set(index, row.value);
}

// Renders each row against its base on the chart of a camera with the
// neutral; rows still waiting for their stage are gathered into one skip at
// the end.
void RunTable(const std::vector<Row>& rows, const dng_vector& neutral = dng_vector_3(1, 1, 1)) {
  wz_host host;
  auto n = Chart(host, neutral);
  const Linear plain = Render(host, *n, Settings());
  std::string pending;
  constexpr double kMoved = 0.002, kStill = 2e-4;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " = " << row.value);
    wz_params s = Settings();
    if (row.base) row.base(s);
    const Linear before = row.base ? Render(host, *n, s) : plain;
    SetRow(s, row);
    const Linear after = Render(host, *n, s);
    const double moved = MaxDifference(before, after, row.cells);
    switch (row.effect) {
      case kChanges: EXPECT_GT(moved, kMoved); break;
      case kOnly:
        EXPECT_GT(moved, kMoved);
        // 16-bit camera samples leave greys a trace of colour for the
        // colour stages to see; it stays below a level step of 8 bits.
        EXPECT_LT(MaxDifference(before, after, kGreys, true), 1.5e-3);
        break;
      case kBrighter:
      case kDarker:
        for (const CellAt& c : row.cells) {
          const double d = after.CellLuminance(c.row, c.col) - before.CellLuminance(c.row, c.col);
          EXPECT_GT(row.effect == kBrighter ? d : -d, kMoved) << "cell " << c.row << "," << c.col;
        }
        break;
      case kContrast:
        EXPECT_LT(after.CellLuminance(0, 1), before.CellLuminance(0, 1) - kMoved / 4);
        EXPECT_GT(after.CellLuminance(0, 5), before.CellLuminance(0, 5) + kMoved);
        break;
      case kRedLarger:
      case kBlueLarger: {
        const uint32 plane = row.effect == kRedLarger ? 0 : 2;
        const std::vector<double> b = CameraPlanes(before, neutral), a = CameraPlanes(after, neutral);
        const double expected = row.value / 50000.0;
        EXPECT_NEAR(Enlargement(b, a, plane) - 1.0, expected, 0.2 * std::fabs(expected));
        // The highlight roll-off, which works by a pixel's brightness,
        // carries a trace of a red brightened near white into the other
        // planes, but nothing of its movement.
        for (const uint32 other : {1u, 2 - plane}) {
          EXPECT_NEAR(Enlargement(b, a, other) - 1.0, 0.0, 0.05 * std::fabs(expected)) << other;
          EXPECT_LT(PlaneDifference(b, a, other), 0.1 * PlaneDifference(b, a, plane)) << other;
        }
        break;
      }
      case kInert: EXPECT_LT(moved, kStill) << row.why; break;
      case kPending:
        if (!(moved > kMoved)) pending += std::string(pending.empty() ? "" : "; ") + row.name + ": " + row.why;
        break;
    }
  }
  if (!pending.empty()) GTEST_SKIP() << "waiting for their stage: " << pending;
}

// Eight rows, one per colour of the colour sliders, each moving its own
// colour's cell and leaving the greys alone.
std::vector<Row> HueRows(const char* group, int32 value) {
  static const char* const kNames[8] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
  std::vector<Row> rows;
  for (uint32 i = 0; i < 8; ++i) rows.push_back({std::string(group) + kNames[i], value, kOnly, {kColours[i]}});
  return rows;
}

constexpr const char* kLegacy = "a setting of the older processes; the 2012 process reads its own";

}  // namespace

// Exposure and tone under the 2012 process, and the older processes' tone
// settings, which it leaves alone.
TEST(RenderSettingsTable, Tone) {
  const auto legacy = [](wz_params& s) { s.fAdjust.fProcessVersion = wz_process_version(0x05070000); };
  const auto withParametric = [](wz_params& s) {
    for (const char* name : {"ParametricShadows", "ParametricDarks", "ParametricLights", "ParametricHighlights"})
      s.fAdjust.Set(wz_adjust_param_index_of(name), 50);
  };
  RunTable({
      {"Exposure2012", 100, kBrighter, {{0, 2}, {0, 3}, {0, 4}}},
      {"Contrast2012", 60, kContrast},
      {"Highlights2012", -80, kDarker, {{0, 5}}},
      {"Shadows2012", 80, kBrighter, {{0, 1}, {0, 2}}},
      {"Whites2012", 80, kBrighter, {{0, 5}}},
      {"Blacks2012", -80, kDarker, {{0, 1}}},
      {"Blacks2012", 80, kBrighter, {{0, 1}}},
      {"Clarity2012", 60, kChanges, kTexture},
      {"Clarity2012", -50, kChanges, kTexture},
      {"ParametricShadows", 60, kBrighter, {{0, 1}, {0, 2}}},
      {"ParametricDarks", 60, kBrighter, {{0, 3}}},
      {"ParametricLights", 60, kBrighter, {{0, 4}}},
      {"ParametricHighlights", -60, kDarker, {{0, 5}}},
      {"ParametricShadowSplit", 60, kChanges, kGreys, nullptr, withParametric},
      {"ParametricMidtoneSplit", 30, kChanges, kGreys, nullptr, withParametric},
      {"ParametricHighlightSplit", 40, kChanges, kGreys, nullptr, withParametric},
      {"Exposure", 100, kInert, {}, kLegacy},
      {"Shadows", 40, kInert, {}, kLegacy},
      {"Brightness", 120, kInert, {}, kLegacy},
      {"Contrast", 80, kInert, {}, kLegacy},
      {"FillLight", 60, kInert, {}, kLegacy},
      {"HighlightRecovery", 60, kInert, {}, kLegacy},
      {"Clarity", 60, kInert, {}, kLegacy},
      {"Clarity", 100, kChanges, kTexture, nullptr, legacy},
      {"Clarity", -100, kChanges, kTexture, nullptr, legacy},
      {"FillLight", 100, kBrighter, {{0, 1}, {0, 2}, {0, 3}}, nullptr, legacy},
      {"HighlightRecovery", 100, kDarker, {{0, 5}}, nullptr, legacy},
  });
}

// Saturation, vibrance, the eight-colour sliders, split toning, the grey
// mixer of grey renders and the camera calibration.
TEST(RenderSettingsTable, Colour) {
  std::vector<Row> rows = {
      {"Saturation", 60, kOnly, kColours},
      {"Vibrance", 60, kOnly, kColours},
      {"SplitToningShadowSaturation", 60, kChanges, {{0, 1}, {0, 2}}},
      {"SplitToningHighlightSaturation", 60, kChanges, {{0, 4}, {0, 5}}},
      {"SplitToningShadowHue",
       200,
       kChanges,
       {{0, 1}, {0, 2}},
       nullptr,
       [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("SplitToningShadowSaturation"), 60); }},
      {"SplitToningHighlightHue",
       200,
       kChanges,
       {{0, 4}, {0, 5}},
       nullptr,
       [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("SplitToningHighlightSaturation"), 60); }},
      {"SplitToningBalance", 60, kChanges, kGreys, nullptr,
       [](wz_params& s) {
         s.fAdjust.Set(wz_adjust_param_index_of("SplitToningShadowSaturation"), 60);
         s.fAdjust.Set(wz_adjust_param_index_of("SplitToningHighlightSaturation"), 60);
       }},
  };
  for (const char* name : {"RedHue", "RedSaturation", "GreenHue", "GreenSaturation", "BlueHue", "BlueSaturation"})
    rows.push_back({name, 60, kChanges, kColours});
  for (auto [group, value] :
       {std::pair{"HueAdjustment", 80}, {"SaturationAdjustment", -80}, {"LuminanceAdjustment", -80}})
    for (Row& r : HueRows(group, value)) rows.push_back(r);
  for (Row r : HueRows("GrayMixer", 200)) {
    r.effect = kChanges;
    r.base = [](wz_params& s) {
      s.fAdjust.fMode[0] = 1;  // ConvertToGrayscale
      s.fAdjust.fMode[1] = 2;  // without the automatic mix
    };
    rows.push_back(r);
  }
  RunTable(rows);
  // The shadow tint is laid along equal camera values, which this camera's
  // unit neutral renders as grey; under a daylight neutral, as real cameras
  // have, they are a colour and the tint shows in the dark cells.
  RunTable({{"ShadowTint", 60, kChanges, {{0, 0}, {0, 1}, {0, 2}}}, {"ShadowTint", -60, kChanges, {{0, 0}, {0, 1}}}},
           dng_vector_3(0.5, 1.0, 0.7));
}

// Sharpening, noise reduction, fringes and grain.
TEST(RenderSettingsTable, Detail) {
  const auto withLuminanceNoise = [](wz_params& s) {
    s.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 60);
  };
  const auto withPurple = [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("DefringePurpleAmount"), 10); };
  const auto withGreen = [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("DefringeGreenAmount"), 10); };
  const auto withGrain = [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("GrainAmount"), 60); };
  RunTable({
      {"Sharpness", 120, kChanges, kTexture},
      {"SharpenRadius", 25, kChanges, kTexture},
      {"SharpenDetail", 90, kChanges, kTexture},
      {"SharpenEdgeMasking", 60, kChanges, kTexture},
      {"LuminanceSmoothing", 60, kChanges, kTexture},
      {"LuminanceNoiseReductionDetail", 90, kChanges, kTexture, nullptr, withLuminanceNoise},
      {"LuminanceNoiseReductionContrast", 90, kChanges, {}, nullptr, withLuminanceNoise},
      {"ColorNoiseReduction", 100, kChanges},
      {"ColorNoiseReductionDetail", 90, kChanges},
      {"Defringe", 2, kChanges, {{3, 2}, {3, 3}}},
      {"DefringePurpleAmount", 10, kChanges, {{3, 2}}},
      {"DefringePurpleHueLo", 80, kChanges, {{3, 2}}, nullptr, withPurple},
      {"DefringePurpleHueHi", 10, kChanges, {{3, 2}}, nullptr, withPurple},
      {"DefringeGreenAmount", 10, kChanges, {{3, 3}}},
      {"DefringeGreenHueLo", 80, kChanges, {{3, 3}}, nullptr, withGreen},
      {"DefringeGreenHueHi", 10, kChanges, {{3, 3}}, nullptr, withGreen},
      {"GrainAmount", 60, kChanges},
      {"GrainSize", 80, kChanges, {}, nullptr, withGrain},
      {"GrainFrequency", 10, kChanges, {}, nullptr, withGrain},
  });
}

// The lens corrections, perspective and the vignettes; the manual lateral
// chromatic aberration enlarges red or blue (outward for a positive value).
TEST(RenderSettingsTable, LensAndEffects) {
  const auto withVignette = [](wz_params& s) { s.fAdjust.Set(wz_adjust_param_index_of("VignetteAmount"), -60); };
  const auto withPostCrop = [](wz_params& s) {
    s.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteAmount"), -60);
  };
  // A render linear in the camera's values, without the stages that spread
  // a plane's change over its neighbours or into the other planes.
  const auto linear = [](wz_params& s) {
    s.fSkipBaseCurve = s.fSkipUserCurves = s.fNoBlackHandling = 1;
    s.fAdjust.Set(wz_ColorNoiseReduction, 0);
    s.fAdjust.Set(wz_adjust_param_index_of("Sharpness"), 0);
  };
  RunTable({
      {"VignetteAmount", -60, kDarker, {{0, 5}, {3, 0}}},
      {"VignetteMidpoint", 10, kChanges, {}, nullptr, withVignette},
      {"PostCropVignetteAmount", -60, kDarker, {{0, 5}, {3, 0}}},
      {"PostCropVignetteMidpoint", 10, kChanges, {}, nullptr, withPostCrop},
      {"PostCropVignetteFeather", 5, kChanges, {}, nullptr, withPostCrop},
      {"PostCropVignetteRoundness", 80, kChanges, {}, nullptr, withPostCrop},
      {"PostCropVignetteStyle", 2, kChanges, {}, nullptr, withPostCrop},
      {"PostCropVignetteHighlightContrast", 90, kChanges, {}, nullptr, withPostCrop},
      {"LensManualDistortionAmount", 60, kChanges},
      {"PerspectiveVertical", 60, kChanges},
      {"PerspectiveHorizontal", 60, kChanges},
      {"PerspectiveRotate", 100, kChanges},
      {"PerspectiveScale", 80, kChanges},
      {"ChromaticAberrationR", 100, kRedLarger, {}, nullptr, linear},
      {"ChromaticAberrationR", -60, kRedLarger, {}, nullptr, linear},
      {"ChromaticAberrationB", 60, kBlueLarger, {}, nullptr, linear},
      {"ChromaticAberrationB", -100, kBlueLarger, {}, nullptr, linear},
      {"DiduRavaverEnable",
       1,
       kInert,
       {},
       "no installed lens profile matches the test camera, so the profile correction has nothing to apply"},
      {"AutoLateralCA", 1, kChanges},
  });
}

// The automatic flags: each alone sets the 2012 tone values from the
// image, which moves the picture; in the older processes each sets its own
// value from the histograms.
TEST(RenderSettingsTable, AutomaticFlags) {
  // An exposure set by hand that the automatic one replaces.
  const auto legacy = [](wz_params& s) {
    s.fAdjust.fProcessVersion = wz_process_version(0x05070000);
    s.fAdjust.Set(wz_Exposure, -150);
  };
  RunTable({
      {"AutoExposure", 1, kChanges},
      {"AutoShadows", 1, kChanges},
      {"AutoBrightness", 1, kChanges},
      {"AutoContrast", 1, kChanges},
      {"AutoExposure", 1, kChanges, {}, nullptr, legacy},
      {"AutoContrast", 1, kChanges, {}, nullptr, legacy},
  });
}

// The older processes' fill light reaches the render through the negative's
// auto-levelled grey image, which is kept until the process version crosses
// 5.7; the 2012 process has no fill-light mask.
TEST(RenderSettings, LegacyFillLightAndTheGreyImage) {
  wz_host host;
  auto n = Chart(host);
  wz_params s = Settings();
  s.fAdjust.fProcessVersion = wz_process_version(0x05070000);
  const Linear plain = Render(host, *n, s);
  s.fAdjust.Set(wz_adjust_param_index_of("FillLight"), 80);
  const Linear filled = Render(host, *n, s);
  EXPECT_GT(filled.CellLuminance(0, 2), plain.CellLuminance(0, 2) + 0.005);
  const std::shared_ptr<const dng_image> grey = n->AutoLevelGrayImage(host, 0x05070000);
  EXPECT_EQ(n->AutoLevelGrayImage(host, 0x06070000), grey);
  EXPECT_NE(n->AutoLevelGrayImage(host, 0x05000000), grey);
  EXPECT_NE(n->MakeFillLightMask(host, s, 1), nullptr);
  s.fAdjust.fProcessVersion = wz_process_version(0x06070000);
  EXPECT_EQ(n->MakeFillLightMask(host, s, 0), nullptr);
  EXPECT_TRUE(ProcessVersionChangesGrayImage(0x05000000, 0x05070000));
  EXPECT_FALSE(ProcessVersionChangesGrayImage(0x05070000, 0x06070000));
  EXPECT_FALSE(ProcessVersionChangesGrayImage(0x03000000, 0x05000000));
}

namespace {

// The chart's negative with one local correction's mask: its amount inside
// a box and 0 elsewhere.
class MaskedChart : public wz_negative {
 public:
  explicit MaskedChart(dng_host& host) : wz_negative(host) {}
  struct Object : wz_local_correction_object {
    Object(uint32 channel, const dng_int_rect& box, real32 amount) : fMask(channel, box, amount) {}
    bool IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const override {
      return fMask.IsUniform(channel, area, amount);
    }
    bool RenderMask(uint32 channel, const dng_int_rect& area, dng_pixel_buffer& plane,
                    dng_abort_sniffer* sniffer) const override {
      return fMask.RenderMask(channel, area, plane, sniffer);
    }
    raw_pipe_test::BoxMask fMask;
  };
  std::shared_ptr<wz_local_correction_object> fObject;
  bool MakeLocalCorrections(dng_host&, const wz_params&, std::shared_ptr<wz_local_correction_object>& object, bool,
                            uint32) override {
    object = fObject;
    return object != nullptr;
  }
};

// The box: the lower half of the second colour row and the textured and
// fringed cells below it.
const dng_int_rect kBox(40, 0, kRows, 4 * kCell);
// How far the capture sharpening after the local stages carries a change.
constexpr int32 kReach = 5;
// Tiles the mask meets take the stages' masked forms, whose arithmetic may
// round a sample differently where the mask is 0: a few steps of the 16-bit
// stages, far below a step of an 8-bit output.
constexpr double kUnchanged = 1e-4;

// What a local correction must do inside the box.
enum LocalEffect {
  kLighter,
  kDarker2,
  kSaturates,
  kDesaturates,
  kMoreTexture,
  kLessTexture,
  kMoreContrast,  // the dark checker darkens and the bright one lightens
  kLessContrast,
  kYellower,
  kGreener,
  kLessFringe,
  kMoreFringe,
  kMoves
};

struct LocalRow {
  const char* name;
  uint32 kind;
  float value;
  LocalEffect effect;
  uint32 process = wz_process_version::kCurrent;
  bool kindBit = true;  // false: the value alone says what the correction sets
  int32 purpleDefringe = 0;
};

double Luminance(const Linear& l, int32 r, int32 c) { return 0.288 * l.At(r, c, 0) + 0.712 * l.At(r, c, 1); }

// The mean over the box's pixels of a cell of the chart that it holds.
template <typename F>
double CellMean(int32 row, int32 col, F f) {
  double sum = 0.0;
  int32 n = 0;
  for (int32 r = std::max(row * kCell, kBox.t) + 2; r < std::min((row + 1) * kCell, kBox.b) - 2; ++r)
    for (int32 c = col * kCell + 2; c < (col + 1) * kCell - 2; ++c, ++n) sum += f(r, c);
  return sum / n;
}

// The luminance spread of the checker cell, the colour cells' chroma, the
// blue against red and green, green against magenta, and the purple
// fringe's chroma.
double Texture(const Linear& l) {
  const double mean = CellMean(3, 1, [&](int32 r, int32 c) { return Luminance(l, r, c); });
  return CellMean(3, 1, [&](int32 r, int32 c) { return std::pow(Luminance(l, r, c) - mean, 2); });
}
double Chroma(const Linear& l) {
  double sum = 0.0;
  for (int32 col = 0; col < 4; ++col)
    sum += CellMean(2, col, [&](int32 r, int32 c) {
      const double v[3] = {l.At(r, c, 0), l.At(r, c, 1), l.At(r, c, 2)};
      return *std::max_element(v, v + 3) - *std::min_element(v, v + 3);
    });
  return sum;
}
double Yellowness(const Linear& l) {
  return CellMean(3, 1, [&](int32 r, int32 c) { return (l.At(r, c, 0) + l.At(r, c, 1)) / 2 - l.At(r, c, 2); });
}
double Greenness(const Linear& l) {
  return CellMean(3, 1, [&](int32 r, int32 c) { return l.At(r, c, 1) - (l.At(r, c, 0) + l.At(r, c, 2)) / 2; });
}
double FringeChroma(const Linear& l) {
  double sum = 0.0;
  for (int32 r = kBox.t + 10; r < kBox.b - 2; ++r)
    for (int32 c = 2 * kCell + kCell / 2 - 2; c < 2 * kCell + kCell / 2; ++c)
      sum += std::max({l.At(r, c, 0), l.At(r, c, 1), l.At(r, c, 2)}) -
             std::min({l.At(r, c, 0), l.At(r, c, 1), l.At(r, c, 2)});
  return sum;
}

}  // namespace

// Every kind of local correction over a box mask on the textured chart:
// inside the box the picture changes as the kind says; beyond the capture
// sharpening's reach of it, not one sample changes.
TEST(RenderSettingsTable, LocalCorrections) {
  constexpr uint32 kLegacy57 = 0x05070000;
  const LocalRow rows[] = {
      {"LocalExposure2012", 8, 0.5f, kLighter},
      {"LocalContrast2012", 9, 1.0f, kMoreContrast},
      {"LocalContrast2012", 9, -1.0f, kLessContrast},
      {"LocalHighlights2012", 10, -1.0f, kDarker2},
      {"LocalShadows2012", 11, 1.0f, kLighter},
      {"LocalClarity2012", 12, 1.0f, kMoreTexture},
      {"LocalClarity2012", 12, -1.0f, kLessTexture},
      {"LocalSaturation", 1, 1.0f, kSaturates},
      {"LocalSaturation", 1, -1.0f, kDesaturates},
      {"LocalSharpness", 4, 1.0f, kMoreTexture},
      {"LocalSharpness", 4, -1.0f, kLessTexture},
      {"LocalLuminanceNoise", 13, 1.0f, kLessTexture},
      {"LocalMoire", 14, 1.0f, kMoves},
      {"LocalDefringe", 15, 1.0f, kLessFringe},
      // Below zero it takes back the purple defringing of the settings.
      {"LocalDefringe", 15, -1.0f, kMoreFringe, wz_process_version::kCurrent, true, 10},
      {"LocalTemperature", 16, 40.0f, kYellower},
      {"LocalTint", 17, 40.0f, kMoves},
      {"blue-yellow toning", 18, 0.5f, kYellower},
      {"magenta-green toning", 19, 0.5f, kGreener},
      {"LocalExposure", 0, 0.5f, kLighter, kLegacy57},
      {"LocalContrast", 2, 1.0f, kMoreContrast, kLegacy57},
      {"LocalClarity", 3, 1.0f, kMoreTexture, kLegacy57},
      {"LocalBrightness", 5, 1.0f, kLighter, kLegacy57},
      // A correction that gives values without kind bits sets what it gives,
      // for every stage alike.
      {"LocalExposure2012, no kind bit", 8, 0.5f, kLighter, wz_process_version::kCurrent, false},
      {"LocalLuminanceNoise, no kind bit", 13, 1.0f, kLessTexture, wz_process_version::kCurrent, false},
      {"LocalMoire, no kind bit", 14, 1.0f, kMoves, wz_process_version::kCurrent, false},
  };
  wz_host host;
  auto n = Chart<MaskedChart>(host);
  for (const LocalRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " = " << row.value);
    wz_params s = Settings();
    s.fAdjust.fProcessVersion = wz_process_version(row.process);
    // Colour noise reduction spreads colour over many pixels, so that it
    // would carry a change out of the box.
    s.fAdjust.Set(wz_ColorNoiseReduction, 0);
    s.fAdjust.Set(wz_adjust_param_index_of("DefringePurpleAmount"), row.purpleDefringe);
    wz_local_correction c;
    if (row.kind < 18) c.fValues[row.kind] = row.value;
    c.fKinds = row.kindBit ? 1u << row.kind : 0u;
    s.fAdjust.fLocal.fList[0].push_back(c);
    // Against the same correction with an empty mask: the same stages, so
    // the same arithmetic wherever the mask does not reach.
    n->fObject = std::make_shared<MaskedChart::Object>(row.kind, dng_int_rect(), row.value);
    const Linear before = Render(host, *n, s);
    n->fObject = std::make_shared<MaskedChart::Object>(row.kind, kBox, row.value);
    const Linear after = Render(host, *n, s);
    double outside = 0.0, inside = 0.0;
    for (int32 r = 0; r < kRows; ++r)
      for (int32 col = 0; col < kCols; ++col)
        for (uint32 p = 0; p < 3; ++p) {
          const double d = std::fabs(after.At(r, col, p) - before.At(r, col, p));
          const bool far =
              r < kBox.t - kReach || r >= kBox.b + kReach || col < kBox.l - kReach || col >= kBox.r + kReach;
          if (far) outside = std::max(outside, d);
          if (kBox.t <= r && r < kBox.b && kBox.l <= col && col < kBox.r) inside = std::max(inside, d);
        }
    EXPECT_LT(outside, kUnchanged);
    EXPECT_GT(inside, 0.002);
    const auto luminance = [&](const Linear& l) {
      return CellMean(3, 1, [&](int32 r, int32 c) { return Luminance(l, r, c); }) +
             CellMean(2, 2, [&](int32 r, int32 c) { return Luminance(l, r, c); });
    };
    switch (row.effect) {
      case kLighter: EXPECT_GT(luminance(after), luminance(before) + 0.002); break;
      case kDarker2: EXPECT_LT(luminance(after), luminance(before) - 0.002); break;
      case kSaturates: EXPECT_GT(Chroma(after), Chroma(before) * 1.05); break;
      case kDesaturates: EXPECT_LT(Chroma(after), Chroma(before) * 0.5); break;
      case kMoreTexture: EXPECT_GT(Texture(after), Texture(before) * 1.02); break;
      case kLessTexture: EXPECT_LT(Texture(after), Texture(before) * 0.98); break;
      case kMoreContrast:
      case kLessContrast: {
        const auto cell = [](const Linear& l, int32 col) {
          return CellMean(3, col, [&](int32 r, int32 c) { return Luminance(l, r, c); });
        };
        const double sign = row.effect == kMoreContrast ? 1.0 : -1.0;
        EXPECT_LT(sign * (cell(after, 0) - cell(before, 0)), -0.001);
        EXPECT_GT(sign * (cell(after, 1) - cell(before, 1)), 0.002);
        break;
      }
      case kYellower: EXPECT_GT(Yellowness(after), Yellowness(before) + 0.002); break;
      case kGreener: EXPECT_GT(Greenness(after), Greenness(before) + 0.002); break;
      case kLessFringe: EXPECT_LT(FringeChroma(after), FringeChroma(before) * 0.9); break;
      case kMoreFringe: EXPECT_GT(FringeChroma(after), FringeChroma(before) * 1.1); break;
      case kMoves: break;
    }
  }
}

// A render of a reduced level cannot compute grain at its own scale: it
// lays the negative's grain image of the whole image over itself, and so
// shows grain as the full-size render does; the image is kept for the next
// render with the same grain.
TEST(RenderSettings, GrainReachesReducedRenders) {
  wz_host host;
  auto n = Chart(host);
  wz_params s = Settings();
  s.fOutput.fBitDepth = 16;
  const dng_int_point half(kRows / 2, kCols / 2);
  const auto plain = wz_render_to_new_image_of_size(host, *n, s, half, 1);
  s.fAdjust.Set(wz_adjust_param_index_of("GrainAmount"), 60);
  const auto grained = wz_render_to_new_image_of_size(host, *n, s, half, 1);
  const std::vector<uint16> a = raw_stages_test::ReadImage<uint16>(*plain),
                            b = raw_stages_test::ReadImage<uint16>(*grained);
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += std::abs(int32(a[i]) - int32(b[i])) > 64;
  EXPECT_GT(changed, a.size() / 4);
  const std::unique_ptr<dng_image> grain = n->MakeGrainImage(host, s.fAdjust);
  ASSERT_TRUE(grain);
  EXPECT_EQ(grain->Bounds(), dng_int_rect(0, 0, kRows, kCols));
  EXPECT_EQ(n->MakeGrainImage(host, wz_params().fAdjust), nullptr);
}

// "OutputClarity" compares the finished render with the negative's
// three-plane clarity image: it deepens the checker's texture, and below
// zero flattens it.
TEST(RenderSettings, OutputClarity) {
  wz_host host;
  auto n = Chart(host);
  wz_params s = Settings();
  const auto spread = [](const Linear& l) {
    double sum = 0.0, squares = 0.0;
    for (int32 r = 3 * kCell + 2; r < 4 * kCell - 2; ++r)
      for (int32 c = kCell + 2; c < 2 * kCell - 2; ++c) {
        sum += l.At(r, c, 1);
        squares += double(l.At(r, c, 1)) * l.At(r, c, 1);
      }
    const double count = (kCell - 4) * (kCell - 4);
    return squares / count - (sum / count) * (sum / count);
  };
  const double plain = spread(Render(host, *n, s));
  s.fOutput.fAdjust[2] = 60;
  EXPECT_GT(spread(Render(host, *n, s)), plain * 1.05);
  s.fOutput.fAdjust[2] = -60;
  EXPECT_LT(spread(Render(host, *n, s)), plain * 0.95);
}

}  // namespace render_settings_table_test
