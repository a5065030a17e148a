/*
 * Compares the colour table stage with the DNG library's own hue/saturation map evaluation and
 * checks the table it builds and the maps it refuses. Random maps go both to the stage, which
 * takes ownership, and to a reference copy for the library; the same random samples then run
 * through both and the largest difference is held to a small bound. The profile test repeats this
 * for stages appended to a pipe, where the library must evaluate the maps in stage order. Each
 * test seeds its own generator, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/pipe/wz_stage_color_table.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

// Draws a hue shift within 30 degrees either way and two scales from 0.6 to 1.4 for each entry.
// The braced list evaluates its draws from left to right, so a seed gives the same map each time.
// The generator is taken by reference, so two calls in a row give different maps.
std::unique_ptr<dng_hue_sat_map> RandomMap(uint32 hues, uint32 sats, uint32 vals, std::mt19937& rng) {
  std::uniform_real_distribution<float> shift(-30.0f, 30.0f), scale(0.6f, 1.4f);
  auto map = std::make_unique<dng_hue_sat_map>();
  map->SetDimensions(hues, sats, vals);
  for (uint32 v = 0; v < vals; ++v)
    for (uint32 h = 0; h < hues; ++h)
      for (uint32 s = 0; s < sats; ++s) map->SetEntry(h, s, v, {shift(rng), scale(rng), scale(rng)});
  return map;
}

// Samples the function into a table on the heap, so that ownership can pass to a stage. Callers
// may pass a temporary function, which lives only until the call ends.
std::unique_ptr<dng_1d_table> TableOf(const dng_1d_function& f) {
  auto t = std::make_unique<dng_1d_table>();
  t->Initialize(gDefaultDNGAllocator, f);
  return t;
}

// Runs the stage in place over three float planes of the area.
void RunFloat(wz_pipe_stage& stage, const dng_int_rect& area, std::vector<float> (&planes)[3]) {
  const size_t n = size_t(area.Width()) * area.Height();
  // The planes lie one after another in a single block: the next row is one width further on and
  // the next plane n samples further. For 37 rows of 53 columns the steps are 53 and 1961.
  wz_pipe_buffer_32 buffer;
  buffer.fBuffer.fArea = area;
  buffer.fBuffer.fPlanes = 3;
  buffer.fBuffer.fRowStep = int32(area.Width());
  buffer.fBuffer.fPlaneStep = int32(n);
  std::vector<float> data(3 * n);
  for (size_t p = 0; p < 3; ++p) std::copy(planes[p].begin(), planes[p].end(), data.begin() + p * n);
  // The buffer only points into data, so data must stay alive and keep its size until the results
  // are copied back.
  buffer.fBuffer.fData = data.data();
  wz_pipe pipe;
  stage.Process_32(pipe, 0, buffer, area);
  for (size_t p = 0; p < 3; ++p) std::copy(data.begin() + p * n, data.begin() + (p + 1) * n, planes[p].begin());
}

// Returns the largest absolute difference over the three planes. Sizes are taken from the first
// argument, so the second must hold at least as many samples; empty planes give 0.
float Worst(const std::vector<float> (&a)[3], const std::vector<float> (&b)[3]) {
  float worst = 0.0f;
  for (size_t p = 0; p < 3; ++p)
    for (size_t i = 0; i < a[p].size(); ++i) worst = std::max(worst, std::abs(a[p][i] - b[p][i]));
  return worst;
}

}  // namespace

// The stage in a float pipe against the DNG library's own evaluation of the
// same map, for flat maps, maps with value divisions, with and without a
// value encoding, and with a single hue division.
TEST(ColorTableStage, AgreesWithTheLibrarysEvaluation) {
  struct Case {
    uint32 hues, sats, vals;
    bool encoded;
  };
  const Case cases[] = {{6, 6, 1, false},   {90, 30, 1, false}, {1, 2, 1, false},
                        {36, 8, 16, false}, {36, 8, 16, true},  {4, 3, 2, true}};
  std::mt19937 rng(65);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Rows have 53 samples, an odd count, so a kernel working in groups of 4 or 8 also has to handle
  // leftovers at the end of each row.
  const dng_int_rect area(0, 0, 37, 53);
  const size_t n = size_t(area.Width()) * area.Height();
  for (const Case& c : cases) {
    // The index of the case is the distance from the array start, which works only because the
    // loop binds c by reference.
    SCOPED_TRACE(&c - cases);
    auto map = RandomMap(c.hues, c.sats, c.vals, rng);
    // The copy has to be made before the map is moved into the stage, which leaves map null.
    const dng_hue_sat_map reference = *map;
    const dng_function_GammaEncode_sRGB gamma;
    const dng_1d_inverse inverse(gamma);
    std::unique_ptr<dng_1d_table> encode = c.encoded ? TableOf(gamma) : nullptr;
    std::unique_ptr<dng_1d_table> decode = c.encoded ? TableOf(inverse) : nullptr;
    // These pointers are read before the moves, since get() on a moved-from pointer returns null.
    // The tables then belong to the stage, so the stage must outlive the library call that uses
    // them. Without an encoding both are null.
    const dng_1d_table* e = encode.get();
    const dng_1d_table* d = decode.get();
    wz_host host;
    wz_stage_color_table stage(host, std::move(map), std::move(encode), std::move(decode), 1.0);

    std::vector<float> planes[3];
    for (auto& p : planes) {
      p.resize(n);
      for (float& x : p) x = unit(rng);
    }
    for (size_t i = 0; i < 3; ++i) planes[i][i] = 0.5f;  // a few greys and primaries
    // Three equal values have no chroma and so no hue of their own; this sample covers that branch
    // of the conversion.
    planes[0][5] = planes[1][5] = planes[2][5] = 0.25f;
    // The copies mainly give the outputs their size. The library writes here while planes stays
    // untouched as input for the stage.
    std::vector<float> expected[3] = {planes[0], planes[1], planes[2]};
    gDNGKernelTable.BaselineHueSatMap(planes[0].data(), planes[1].data(), planes[2].data(), expected[0].data(),
                                      expected[1].data(), expected[2].data(), uint32(n), reference, e, d);

    RunFloat(stage, area, planes);
    const float worst = Worst(planes, expected);
    EXPECT_LE(worst, 2e-6f);
  }
}

// The expanded table wraps hue 0 after the last hue, and maps whose counts
// the kernels cannot index are refused when the stage is built.
TEST(ColorTableStage, TableLayoutAndDivisionChecks) {
  std::mt19937 rng(1);
  auto map = RandomMap(3, 2, 2, rng);
  const dng_hue_sat_map copy = *map;
  wz_host host;
  const wz_stage_color_table stage(host, std::move(map), nullptr, nullptr, 1.0);
  const std::vector<real32>& t = stage.Table();
  // Three hues plus the wrapped one, two saturations, two values and four floats per entry make 64
  // floats.
  ASSERT_EQ(t.size(), size_t(4 * 2 * 2 * 4));
  for (uint32 v = 0; v < 2; ++v)
    for (uint32 h = 0; h <= 3; ++h)
      for (uint32 s = 0; s < 2; ++s) {
        // Value is the outermost index, then hue, then saturation. For v = 1, h = 3, s = 1 the
        // offset is ((4 + 3) * 2 + 1) * 4 = 60, the last entry of the 64 floats; h % 3 makes it
        // equal to hue 0.
        const real32* e = &t[((v * 4 + h) * 2 + s) * 4];
        const dng_hue_sat_map::HSBModify m = copy.EntryAt(h % 3, s, v);
        // The map holds degrees and the table holds sixths of the hue circle, so a shift of 30
        // becomes 0.5. The division may round, hence the tolerant comparison, while the two scales
        // must be copied exactly.
        EXPECT_FLOAT_EQ(e[0], m.fHueShift / 60.0f);
        EXPECT_EQ(e[1], m.fSatScale);
        EXPECT_EQ(e[2], m.fValScale);
      }

  // Samples outside 0..1 and NaN index inside the table (the sanitizer
  // build would report a read outside it).
  wz_stage_color_table flat(host, RandomMap(5, 4, 1, rng), nullptr, nullptr, 1.0);
  wz_stage_color_table deep(host, RandomMap(5, 4, 3, rng), nullptr, nullptr, 3.0);
  for (wz_stage_color_table* st : {&flat, &deep}) {
    // Each inner array is one plane of four samples, so the row and plane steps are both 4. The
    // results are not compared: the loop passes if both stages finish without a bad read.
    float px[3][4] = {{NAN, -1.0f, 2.0f, INFINITY}, {0.5f, -0.5f, 3.0f, 0.0f}, {NAN, 0.25f, -2.0f, 1.0f}};
    wz_pipe_buffer_32 buffer;
    buffer.fBuffer.fArea = dng_int_rect(0, 0, 1, 4);
    buffer.fBuffer.fPlanes = 3;
    buffer.fBuffer.fRowStep = 4;
    buffer.fBuffer.fPlaneStep = 4;
    buffer.fBuffer.fData = px;
    wz_pipe pipe;
    st->Process_32(pipe, 0, buffer, buffer.fBuffer.fArea);
  }

  // Two saturation divisions are the fewest accepted, whereas a single hue division is allowed, as
  // the 1 x 2 x 1 case above shows.
  for (uint32 sats : {0u, 1u}) {
    auto bad = std::make_unique<dng_hue_sat_map>();
    bad->SetDimensions(6, sats, 3);
    try {
      // The constructor has to throw here; reaching the next statement means that the map was
      // accepted.
      wz_stage_color_table refused(host, std::move(bad), nullptr, nullptr, 1.0);
      ADD_FAILURE() << sats << " saturation divisions accepted";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), 100006);
    }
  }
  try {
    wz_stage_color_table refused(host, std::make_unique<dng_hue_sat_map>(), nullptr, nullptr, 1.0);
    ADD_FAILURE() << "empty map accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100006);
  }
}

// A profile's two maps blended for the white point (with the sRGB value
// encoding it names) and its look table (linear), appended from the profile
// and run against the library's evaluation of the same maps; nothing is
// appended without a profile or a map.
TEST(ColorTableStage, AppendedFromACameraProfile) {
  std::mt19937 rng(651);
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(17);
  profile.SetCalibrationIlluminant2(21);
  profile.SetHueSatDeltas1(*RandomMap(36, 8, 4, rng));
  profile.SetHueSatDeltas2(*RandomMap(36, 8, 4, rng));
  profile.SetHueSatMapEncoding(1);
  profile.SetLookTable(*RandomMap(12, 6, 3, rng));
  // The white point must fall between the illuminants for both maps to contribute to the blend.
  const dng_xy_coordinate white(0.40, 0.39);  // between the two illuminants

  wz_host host;
  wz_pipe pipe;
  // The order matters: the look table works on the output of the blended map, and the library
  // calls below follow the same sequence.
  AppendStage_HueSatMap(host, pipe, &profile, white, 1.0);
  AppendStage_LookTable(host, pipe, &profile, 1.0);
  ASSERT_EQ(pipe.StageCount(), 2u);

  const dng_int_rect area(0, 0, 29, 41);
  const size_t n = size_t(area.Width()) * area.Height();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> planes[3];
  for (auto& p : planes) {
    p.resize(n);
    for (float& x : p) x = unit(rng);
  }
  std::vector<float> expected[3] = {planes[0], planes[1], planes[2]};
  const dng_function_GammaEncode_sRGB gamma;
  const auto encode = TableOf(gamma);
  const auto decode = TableOf(dng_1d_inverse(gamma));
  const auto blended = profile.BlendedHueSatMap(white);
  // Source and destination are the same planes, so the second call reads what the first one wrote.
  gDNGKernelTable.BaselineHueSatMap(expected[0].data(), expected[1].data(), expected[2].data(), expected[0].data(),
                                    expected[1].data(), expected[2].data(), uint32(n), *blended, encode.get(),
                                    decode.get());
  gDNGKernelTable.BaselineHueSatMap(expected[0].data(), expected[1].data(), expected[2].data(), expected[0].data(),
                                    expected[1].data(), expected[2].data(), uint32(n), profile.LookTable(), nullptr,
                                    nullptr);
  for (uint32 i = 0; i < 2; ++i) RunFloat(*pipe.Stage(i), area, planes);
  // The bound is twice that of a single stage, because the rounding differences of two stages add
  // up.
  EXPECT_LE(Worst(planes, expected), 4e-6f);

  dng_camera_profile bare;
  wz_pipe empty;
  AppendStage_HueSatMap(host, empty, nullptr, white, 1.0);
  AppendStage_LookTable(host, empty, nullptr, 1.0);
  AppendStage_HueSatMap(host, empty, &bare, white, 1.0);
  AppendStage_LookTable(host, empty, &bare, 1.0);
  EXPECT_EQ(empty.StageCount(), 0u);
}
