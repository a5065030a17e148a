/*
 * Builds wz_image_stats from seeded random log2 samples and checks the record against figures a
 * Python script computes from the same floats. Each case writes its samples to a temporary file,
 * runs the script on it and parses the numbers it prints. The two sides are matched by position
 * alone, so the script's print order and the order of ours[] must change together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// Normal log2 luminances with a clipped highlight run and a black run, so
// that both the kept-sample rule and the floor act.
std::vector<real32> RandomLog2(uint32 seed, size_t count) {
  std::mt19937 random(seed);
  std::normal_distribution<real32> normal(-3.0f, 2.0f);
  std::vector<real32> v(count);
  for (size_t i = 0; i < count; ++i) {
    // About one sample in fifty takes each fixed value; -13 lies below the test's floor of
    // log2(1/4096) = -12.
    const uint32 kind = random() % 50;
    v[i] = kind == 0 ? 0.5f : (kind == 1 ? -13.0f : normal(random));
  }
  return v;
}

}  // namespace

// The statistics of random log2 images through a real image read agree with
// numpy's percentiles at the same positions and scipy's biased moments.
TEST(ImageStatsPeer, MatchesNumpyAndScipy) {
  kestrin_test::TempFolder folder("stats-peer");
  const real64 floor = 1.0 / 4096.0;
  struct Case {
    uint32 seed, rows, cols;
  };
  for (const Case c : {Case{1, 211, 307}, Case{7, 1, 4099}, Case{11, 97, 5}}) {
    const std::vector<real32> samples = RandomLog2(c.seed, size_t(c.rows) * c.cols);
    const std::string path = folder / "samples.f32";
    kestrin_test::WriteFile(
        path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(real32)));
    // The last argument is 1/4096 written out exactly, so it must change whenever floor does.
    const std::string text = kestrin_test::ProgramOutput(
        {"/usr/bin/python3", KESTRIN_TEST_DATA "/raw/image_stats_peer.py", path, "0.000244140625"});
    ASSERT_FALSE(text.empty()) << "the peer did not run";
    std::istringstream in(text);
    std::vector<real64> peer;
    for (real64 x; in >> x;) peer.push_back(x);
    // ours[] holds 26 entries and the loop below runs to peer.size(), so a longer output would
    // read past its end.
    ASSERT_EQ(peer.size(), 26u);

    const auto image =
        raw_stages_test::MakeImage(dng_int_rect(0, 0, int32(c.rows), int32(c.cols)), 1, ttFloat, samples);
    wz_host host;
    wz_image_stats s;
    s.Build(host, *image, floor);

    const real64 ours[] = {
        s.fMean,      s.fMeanNonPositive, s.fMin,     s.fAll0001,  s.fAll005,     s.fAll01,    s.fMedian,   s.fAll99,
        s.fAll995,    s.fAll9999,         s.fMax,     s.fKeptMin,  s.fP0001,      s.fP005,     s.fP01,      s.fP99,
        s.fP995,      s.fP9999,           s.fKeptMax, s.fKeptMean, s.fKeptMedian, s.fVariance, s.fSkewness, s.fKurtosis,
        s.fGammaMean, s.fSpread};
    // The tolerance is relative above magnitude 1 and absolute below: 1.2e-8 for -12, 1e-9 for
    // 0.01.
    for (size_t i = 0; i < peer.size(); ++i)
      EXPECT_NEAR(ours[i], peer[i], 1e-9 * std::max(1.0, std::fabs(peer[i]))) << "value " << i << ", seed " << c.seed;
    // Entry 21 is the variance, so the deviation is checked through its root.
    EXPECT_NEAR(s.fStdDev, std::sqrt(peer[21]), 1e-9);
  }
}
