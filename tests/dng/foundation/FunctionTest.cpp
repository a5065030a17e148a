/*
 * Checks one-dimensional functions, the table built from them and the noise profile, using small
 * curves with known answers. The helper curves override only Evaluate, so their inverses come from
 * the base class's numeric search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_noise_profile.h"

namespace {

class Square : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return x * x; }
};

class Constant : public dng_1d_function {
 public:
  real64 Evaluate(real64) const override { return 0.5; }
};

class Doubler : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return 2.0 * x; }
};

// Records where it was evaluated.
class RecordingLine : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override {
    // Turns the position back into a table index, with 1.0 at index 4096. Rounding keeps a tiny
    // floating-point error from shifting the index by one.
    indices.insert(static_cast<uint32>(std::lround(x * 4096.0)));
    return 0.25 + 0.5 * x;
  }
  mutable std::set<uint32> indices;
};

TEST(Dng1dFunction, NumericInverse) {
  EXPECT_NEAR(Square().EvaluateInverse(0.25), 0.5, 1e-9);
  EXPECT_NEAR(Square().EvaluateInverse(0.81), 0.9, 1e-9);
  // A flat curve never reaches 0.3, so there is no true inverse; the search must still finish, and
  // it ends at 1.0.
  EXPECT_EQ(Constant().EvaluateInverse(0.3), 1.0);
  const Square square;
  const dng_1d_inverse inverse(square);
  EXPECT_NEAR(inverse.Evaluate(0.25), 0.5, 1e-9);
  // The inverse of the inverse is a direct call to Square, so this result is exact.
  EXPECT_EQ(inverse.EvaluateInverse(0.5), 0.25);
}

TEST(Dng1dFunction, IdentityAndComposition) {
  const dng_1d_function& identity = dng_1d_identity::Get();
  EXPECT_EQ(&identity, &dng_1d_identity::Get());
  EXPECT_TRUE(dng_1d_concatenate(identity, identity).IsIdentity());
  const Square square;
  EXPECT_FALSE(dng_1d_concatenate(square, identity).IsIdentity());
  EXPECT_TRUE(dng_1d_inverse(identity).IsIdentity());
  // The inner result is pinned to 0..1.
  const Doubler doubler;
  EXPECT_EQ(dng_1d_concatenate(doubler, identity).Evaluate(0.75), 1.0);
  // The first function is applied first: 0.25 doubles to 0.5, which squares to 0.25. The other
  // order would give 0.125.
  EXPECT_EQ(dng_1d_concatenate(doubler, square).Evaluate(0.25), 0.25);
  EXPECT_NEAR(dng_1d_concatenate(square, identity).EvaluateInverse(0.25), 0.5, 1e-9);
}

TEST(DngNoiseProfile, FunctionsAndPlanes) {
  const dng_noise_function f(0.0004, 0.0001);
  // The noise is sqrt(scale * x + offset): 0.0004 * 0.25 + 0.0001 = 0.0002.
  EXPECT_NEAR(f.Evaluate(0.25), std::sqrt(0.0002), 1e-15);
  EXPECT_NEAR(f.Evaluate(0.25), 0.01414, 1e-5);

  const dng_noise_profile one({f});
  // A profile with one function serves every plane with that same object. With several functions,
  // a plane past the last one is a program error, as checked below.
  EXPECT_EQ(&one.NoiseFunction(3), &one.NoiseFunction(0));
  const dng_noise_profile three({f, dng_noise_function(1, 0), dng_noise_function(2, 0)});
  EXPECT_EQ(three.NoiseFunction(2).Scale(), 2.0);
  EXPECT_EQ(DngErrorOf([&] { three.NoiseFunction(3); }), 100000);
  dng_noise_profile copy;
  copy = three;
  EXPECT_TRUE(copy == three);
  EXPECT_EQ(copy.FunctionCount(), 3u);
}

TEST(DngNoiseProfile, Validity) {
  const dng_noise_function good(0.001, 0.0);
  const struct {
    std::vector<dng_noise_function> functions;
    // A valid profile has one to four functions, each with a scale above zero and an offset that
    // is not negative. A NaN in either is refused.
    bool valid;
  } cases[] = {
      {{}, false},
      {{good}, true},
      {{good, good, good, good}, true},
      {{good, good, good, good, good}, false},
      {{dng_noise_function(0.0, 0.1)}, false},
      {{dng_noise_function(0.1, -0.1)}, false},
      {{dng_noise_function(std::nan(""), 0.1)}, false},
      {{dng_noise_function(0.1, std::nan(""))}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(dng_noise_profile(c.functions).IsValid(), c.valid) << c.functions.size();
  const dng_noise_profile two({good, good});
  EXPECT_TRUE(two.IsValid());
  // The number of functions must equal the number of channels, unless there is just one, which
  // fits all.
  EXPECT_FALSE(two.IsValidForColorChannels(3));
  EXPECT_TRUE(two.IsValidForColorChannels(2));
  EXPECT_TRUE(dng_noise_profile({good}).IsValidForColorChannels(3));
}

TEST(Dng1dTable, IdentityTableInterpolatesAndExpands) {
  dng_1d_table table;
  table.Initialize(gDefaultDNGAllocator, dng_1d_identity::Get());
  EXPECT_EQ(table.Interpolate(0.5f), 0.5f);
  EXPECT_EQ(table.Interpolate(1.0f), 1.0f);
  EXPECT_EQ(table.Interpolate(0.0f), 0.0f);
  std::vector<uint16> expanded(65536);
  table.Expand16(expanded.data());
  // Each 16-bit input must map to itself, so neither the table nor the scaling may be off by even
  // one step.
  for (uint32 j = 0; j < 65536; ++j) ASSERT_EQ(expanded[j], j) << j;
}

TEST(Dng1dTable, SubsampledLineIsEvaluatedOnlyAtEverySixteenthIndex) {
  RecordingLine line;
  dng_1d_table table;
  // The last argument turns on subsampling: the curve is evaluated at every sixteenth entry and
  // the entries between are filled in.
  table.Initialize(gDefaultDNGAllocator, line, true);
  for (uint32 index : line.indices) EXPECT_EQ(index % 16, 0u) << index;
  // Both ends must be evaluated, since the entries between depend on them.
  EXPECT_TRUE(line.indices.count(0) && line.indices.count(4096));
  // Filling in between samples loses nothing on a straight line, so only float rounding is allowed
  // for.
  for (real32 x : {0.0f, 0.1f, 0.37f, 0.999f, 1.0f}) EXPECT_NEAR(table.Interpolate(x), 0.25f + 0.5f * x, 1e-6f);
}

}  // namespace
