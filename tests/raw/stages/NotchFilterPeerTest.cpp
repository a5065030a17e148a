#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_notch_filter.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace raw_stages_test;

namespace {

void WriteSamples(const std::string& path, const std::vector<uint16>& v) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 2));
}

}  // namespace

// A 12-bit scene (a gradient down the rows, noise) carrying a period-7
// column pattern whose phase drifts from row to row; numpy's FFT measures
// how much of the pattern is left.
TEST(NotchFilterPeer, RemovesThePeriodSevenPattern) {
  const int32 rows = 96, cols = 14 * 30;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 3.0);
  std::vector<uint16> samples(size_t(rows) * cols);
  for (int32 r = 0; r < rows; ++r) {
    const double phase = 0.05 * r;
    for (int32 c = 0; c < cols; ++c) {
      double x = 600.0 + 20.0 * r + noise(rng);
      x += 25.0 * std::cos(2.0 * M_PI * c / 7.0 + phase);
      samples[size_t(r) * cols + size_t(c)] = uint16(std::lround(std::clamp(x, 0.0, 4095.0)));
    }
  }
  auto src = MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 1, ttShort, samples);
  wz_image dst(src->Bounds(), 1, ttShort, gDefaultDNGAllocator);
  wz_host host;
  ASSERT_TRUE(NotchFilterA2(host, *src, dst, 4095));
  const std::vector<uint16> out = ReadImage<uint16>(dst);
  // Apart from the pattern the data are only scaled to 16 bits.
  EXPECT_NEAR(out[size_t(50) * cols + 150] * (4095.0 / 65535.0), samples[size_t(50) * cols + 150], 30.0);

  kestrin_test::TempFolder folder("notch-peer");
  WriteSamples(folder / "before.u16", samples);
  WriteSamples(folder / "after.u16", out);
  ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", KESTRIN_TEST_DATA "/raw/row_pattern_db.py",
                                      folder / "before.u16", folder / "after.u16", std::to_string(rows),
                                      std::to_string(cols), "7", std::to_string(65535.0 / 4095.0)},
                                     folder / "db.txt"),
            0);
  std::ifstream result(folder / "db.txt");
  double db = 0.0;
  ASSERT_TRUE(result >> db);
  EXPECT_GE(db, 20.0);
}

TEST(NotchFilterPeer, LeavesImagesItCannotMeasureAlone) {
  wz_host host;
  struct Case {
    int32 rows, cols;
    uint16 value;
  } cases[] = {
      {8, 13, 100},   // narrower than one group of 14
      {40, 28, 0},    // black: nothing to measure
      {2457, 14, 0},  // taller than the row arrays
  };
  for (const Case& c : cases) {
    std::vector<uint16> samples(size_t(c.rows) * c.cols, c.value);
    if (c.rows > 100)
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16(i % 7 * 50);
    auto src = MakeImage<uint16>(dng_int_rect(0, 0, c.rows, c.cols), 1, ttShort, samples);
    wz_image dst(src->Bounds(), 1, ttShort, gDefaultDNGAllocator);
    dst.SetConstant(777, dst.Bounds());
    EXPECT_FALSE(NotchFilterA2(host, *src, dst, 4095)) << c.rows << " x " << c.cols;
    EXPECT_EQ(ReadImage<uint16>(dst)[0], 777);
  }
  // A constant image has no pattern: it is only scaled.
  auto flat = MakeImage<uint16>(dng_int_rect(0, 0, 40, 28), 1, ttShort, std::vector<uint16>(40 * 28, 1234));
  wz_image scaled(flat->Bounds(), 1, ttShort, gDefaultDNGAllocator);
  ASSERT_TRUE(NotchFilterA2(host, *flat, scaled, 4095));
  const uint32 q = uint32(std::floor(65535.0 / 4095.0 * 2048.0 + 0.5));
  for (uint16 x : ReadImage<uint16>(scaled)) ASSERT_EQ(x, (1234u * q + 1024u) >> 11);

  const real32 one = 1.0f, two = 2.0f;
  EXPECT_EQ(CompareFloatAscending(&one, &two), -1);
  EXPECT_EQ(CompareFloatAscending(&two, &one), 1);
  EXPECT_EQ(CompareFloatAscending(&two, &two), 0);
}
