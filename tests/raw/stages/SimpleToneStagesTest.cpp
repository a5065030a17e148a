/*
 * Checks four grey and tone stages by running small synthetic images through a pipe and comparing
 * the samples that come back with values worked out independently. Inputs come from a repeatable
 * 16-bit ramp or from a camera profile built to have a chosen neutral. Stages are configured
 * first, from arrays or from a negative, then handed to a pipe inside the callback given to
 * RunPipe, and the resulting image is read back plane after plane. Thread count and constant input
 * are varied where they could change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace simple_tone_stages_test {

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 97, 211);
// This must stay equal to the area of kArea, 20467 samples, because it also serves as the distance
// between planes in the sample vectors.
const size_t kCount = 97 * 211;

std::vector<uint16> Ramp(uint32 planes) {
  std::vector<uint16> v(kCount * planes);
  // The step 37 is odd, so values repeat only after 65536 samples. Three planes hold 61401, so no
  // value occurs twice, which lets the tests below treat the darkest and brightest samples as
  // unique. Sample 1772 wraps: 65564 becomes 28.
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16((i * 37) % 65536);
  return v;
}

// A camera whose neutral at D50 is k (largest entry 1).
std::unique_ptr<wz_negative> Tinted(wz_host& host, const dng_vector_3& k) {
  const dng_vector_3 d50 = dng_xyz_D50();
  auto p = std::make_unique<dng_camera_profile>();
  // The diagonal divides out D50 and multiplies by k, so the matrix sends the D50 white exactly to
  // k.
  p->SetColorMatrix1(dng_matrix_3by3(k[0] / d50[0], 0, 0, 0, k[1] / d50[1], 0, 0, 0, k[2] / d50[2]));
  p->SetCalibrationIlluminant1(21);
  auto fresh = wz_negative::Make(host);
  fresh->SetColorChannels(3);
  fresh->AddCameraProfile(std::move(p));
  return fresh;
}

}  // namespace

// No stage for a neutral ramp; equal planes share one ramp; samples follow
// the DNG exposure ramp's table within rounding.
TEST(SimpleToneStages, Ramp) {
  wz_host host;
  wz_pipe pipe;
  const real64 zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
  AppendStage_Ramp(host, pipe, zero, one);
  EXPECT_EQ(pipe.StageCount(), 0u);

  const real64 black[3] = {0.02, 0.05, 0.0}, white[3] = {0.9, 0.8, 1.0};
  const auto src = MakeImage(kArea, 3, ttShort, Ramp(3));
  const auto out = ReadImage<uint16>(
      *RunPipe(*src, 3, wz_buffer_16, [&](dng_host& h, wz_pipe& p) { AppendStage_Ramp(h, p, black, white); }));
  const std::vector<uint16> in = Ramp(3);
  int32 worst = 0;
  for (uint32 c = 0; c < 3; ++c) {
    // The reference function takes white before black, the reverse of AppendStage_Ramp. Each plane
    // has its own pair, hence a table per plane.
    const dng_function_exposure_ramp ramp(white[c], black[c], 0.0);
    dng_1d_table table;
    table.Initialize(gDefaultDNGAllocator, ramp);
    for (size_t i = c * kCount; i < (c + 1) * kCount; ++i) {
      const real64 expected = 65535.0 * table.Interpolate(real32(in[i] / 65535.0));
      // Adding 0.5 before truncating rounds the difference, so a limit of 1 accepts deviations
      // below 1.5 levels.
      worst = std::max(worst, int32(std::fabs(out[i] - expected) + 0.5));
    }
  }
  EXPECT_LE(worst, 1);

  wz_stage_ramp equal;
  const real64 same[3] = {0.1, 0.1, 0.1};
  equal.SetParams(host, same, one);
  EXPECT_TRUE(equal.AllPlanesEqual());
}

// A neutral colour of the camera becomes its level in grey, with the planes
// taken largest scale first.
TEST(SimpleToneStages, CameraToGray) {
  wz_host host;
  const auto n = Tinted(host, dng_vector_3(0.5, 1.0, 0.8));
  wz_stage_CameraToGray stage;
  stage.SetupFromNegative(*n);
  EXPECT_EQ(stage.Order()[0], 0u);
  EXPECT_EQ(stage.Order()[1], 2u);
  EXPECT_EQ(stage.Order()[2], 1u);
  EXPECT_EQ(stage.Scales()[0], 8192);
  // Scales follow the positions in Order, not the plane numbers. Position 2 is plane 1, whose
  // neutral of 1.0 gives 4096, while plane 0 at 0.5 needs twice that, 8192.
  EXPECT_EQ(stage.Scales()[2], 4096);

  std::vector<uint16> pixels;
  for (const real64 level : {0.0, 0.1, 0.5, 1.0}) {
    pixels.push_back(uint16(std::lround(0.5 * level * 65535)));
  }
  const size_t count = pixels.size();
  // The vector grows while it is read, so the index stops at the count taken beforehand. Level 0.5
  // gives 16384 in the first block, then 32768 and 26214.
  for (const real64 k : {1.0, 0.8})
    for (size_t i = 0; i < count; ++i) pixels.push_back(uint16(std::lround(k * (pixels[i] / 0.5))));
  // Planes: 0.5 v, v, 0.8 v.
  std::vector<uint16> planar(3 * count);
  for (size_t i = 0; i < count; ++i) {
    planar[i] = pixels[i];
    planar[count + i] = pixels[count + i];
    planar[2 * count + i] = pixels[2 * count + i];
  }
  const auto src = MakeImage(dng_int_rect(0, 0, 1, int32(count)), 3, ttShort, planar);
  const auto out = ReadImage<uint16>(*RunPipe(*src, 1, wz_buffer_16, [&](dng_host&, wz_pipe& p) {
    auto s = std::make_unique<wz_stage_CameraToGray>();
    s->SetupFromNegative(*n);
    p.AppendStage(s.release(), true);
  }));
  for (size_t i = 0; i < count; ++i) EXPECT_NEAR(out[i], pixels[count + i], 3.0) << i;
}

// Every sample counted once, on one thread or eight.
TEST(SimpleToneStages, GrayHistogram) {
  const auto src = MakeImage(kArea, 1, ttShort, Ramp(1));
  std::vector<uint32> first(65536);
  for (const uint32 threads : {1u, 8u}) {
    // The counts start at 7 rather than 0, so a stage that added to old contents would give a
    // total 458752 too high.
    std::vector<uint32> counts(65536, 7);
    {
      ThreadLimit limit(threads);
      RunPipe(*src, 1, wz_buffer_16,
              [&](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_gray_histogram(counts.data()), true); });
    }
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), uint64(0)), kCount);
    // The single-threaded run becomes the reference, and the eight-threaded run has to match it
    // bin by bin, not just in total.
    if (threads == 1) first = counts;
    EXPECT_EQ(counts, first);
  }
}

// The darkest and brightest levels stretch to black and white; a constant
// image becomes white at its level instead of 0 / 0.
TEST(SimpleToneStages, AutoLevelGrayImage) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetColorChannels(1);
  n->SetStage3Image(MakeImage(kArea, 1, ttShort, Ramp(1)));
  const auto levelled = ReadImage<uint16>(*MakeAutoLevelGrayImage(host, *n, 0x06070000));
  const std::vector<uint16> in = Ramp(1);
  const size_t darkest = std::min_element(in.begin(), in.end()) - in.begin();
  const size_t brightest = std::max_element(in.begin(), in.end()) - in.begin();
  EXPECT_EQ(levelled[darkest], 0);
  EXPECT_EQ(levelled[brightest], 65535);
  // Brighter input, brighter output.
  std::vector<size_t> byLevel(in.size());
  std::iota(byLevel.begin(), byLevel.end(), size_t(0));
  std::sort(byLevel.begin(), byLevel.end(), [&](size_t a, size_t b) { return in[a] < in[b]; });
  // Equal outputs are allowed, since rounding may merge neighbouring inputs, but the order may not
  // reverse.
  for (size_t k = 1; k < byLevel.size(); ++k) ASSERT_LE(levelled[byLevel[k - 1]], levelled[byLevel[k]]);

  for (const uint16 level : {0, 1234, 65535}) {
    n->SetStage3Image(MakeImage(kArea, 1, ttShort, std::vector<uint16>(kCount, level)));
    const auto flat = ReadImage<uint16>(*MakeAutoLevelGrayImage(host, *n, 0x05000000));
    for (const uint16 v : flat) ASSERT_EQ(v, 65535) << level;
  }

  auto colour = Camera(host, dng_vector_3(1, 1, 1));
  colour->SetStage3Image(MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * kCount, 30000)));
  const auto grey = ReadImage<uint16>(*MakeAutoLevelGrayImage(host, *colour, 0x06070000));
  // Three planes go in and one comes out, so the size is that of a single plane.
  EXPECT_EQ(grey.size(), kCount);
}

}  // namespace simple_tone_stages_test
