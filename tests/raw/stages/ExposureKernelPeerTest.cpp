/*
 * Runs one set of random pixels through the curve tone-mapping kernel and through a Python script,
 * then bounds the largest difference between them. The two sides exchange raw float32 files, so
 * the order in which values are written is a contract with the script. The input file has to be
 * written before the kernel runs, because the kernel overwrites the pixels in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

class Power : public dng_1d_function {
 public:
  explicit Power(real64 p) : fP(p) {}
  // Negative input is held to 0, since pow of a negative base with a fractional exponent is NaN.
  real64 Evaluate(real64 x) const override { return std::pow(std::max(x, 0.0), fP); }

 private:
  real64 fP;
};

}  // namespace

// The exposure kernel with every step active agrees with an independent
// float32 replica of the per-pixel operation.
TEST(ExposureKernelPeer, MatchesAFloatReplica) {
  constexpr uint32 kCount = 20000;
  const Power curves[6] = {Power(0.5), Power(0.9), Power(1.1), Power(1.2), Power(1.05), Power(0.7)};
  dng_1d_table tables[6];
  for (uint32 i = 0; i < 6; ++i) tables[i].Initialize(gDefaultDNGAllocator, curves[i]);
  wz_exposure_kernel_args args;
  args.gain = 1.3f;
  args.rolloff = 4.0f;
  args.whiteClip = 0.8f;
  args.softGain = 4.0f;
  // The arguments hold pointers into the tables, which must therefore outlive the kernel call.
  args.rolloffTable = tables[0].Table();
  args.whiteTable = tables[1].Table();
  for (uint32 c = 0; c < 3; ++c) args.blackTables[c] = tables[2 + c].Table();
  args.liftTable = tables[5].Table();

  std::mt19937 random(194);
  std::uniform_real_distribution<real32> value(0.0f, 1.5f);
  std::vector<real32> pixels(3 * kCount);
  for (real32& v : pixels) v = value(random);
  // Every fiftieth pixel takes its third channel's value in all three planes, which gives 400
  // pixels with no largest or smallest channel.
  for (uint32 i = 0; i < kCount; i += 50) pixels[i] = pixels[kCount + i] = pixels[2 * kCount + i];  // greys

  // The layout is six scalars, six tables of 4097 entries in index order, then three planes of
  // kCount values: 84588 floats. The count can travel as a float because 20000 is exact in
  // float32.
  std::vector<real32> in = {args.gain, args.rolloff, args.whiteClip, args.softGain, args.epsilon, real32(kCount)};
  for (const dng_1d_table& t : tables) in.insert(in.end(), t.Table(), t.Table() + 4097);
  in.insert(in.end(), pixels.begin(), pixels.end());
  kestrin_test::TempFolder folder("exposure-peer");
  kestrin_test::WriteFile(folder / "in.f32",
                          std::string(reinterpret_cast<const char*>(in.data()), in.size() * sizeof(real32)));
  ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", KESTRIN_TEST_DATA "/raw/exposure_replica.py",
                                      folder / "in.f32", folder / "out.f32"}),
            0);
  std::ifstream file(folder / "out.f32", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // This must hold before the memcpy, which copies as many bytes as the file had into a buffer
  // sized from pixels.
  ASSERT_EQ(bytes.size(), pixels.size() * sizeof(real32));
  std::vector<real32> expected(pixels.size());
  std::memcpy(expected.data(), bytes.data(), bytes.size());

  gWZRawKernelTable.ToneMapRGBCurves32(pixels.data(), pixels.data() + kCount, pixels.data() + 2 * kCount, 1, kCount,
                                       kCount, args);
  real64 worst = 0.0;
  for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::fabs(real64(pixels[i]) - expected[i]));
  EXPECT_LE(worst, 2e-6);
}
