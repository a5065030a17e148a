/*
 * Sweeps four unit-range encodings over all 65536 sixteen-bit inputs and demands the exact bits a
 * Python script computed. The script's output goes to a temporary file, is read back whole and cut
 * into four blocks, which are compared index by index. A second test pins end points and one round
 * trip without the script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "raw/simd/wz_encodings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace encodings_test {

namespace {

template <typename T>
std::vector<T> Block(const std::string& bytes, size_t offset) {
  std::vector<T> v(65536);
  std::memcpy(v.data(), bytes.data() + offset, v.size() * sizeof(T));
  return v;
}

// Compares representations, not values: 0.0 and -0.0 differ, while two NaNs with the same bits
// match.
template <typename T, typename U>
bool SameBits(T a, U b) {
  static_assert(sizeof(T) == sizeof(U));
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Encodings, EqualTheNumpyScriptForEverySixteenBitInput) {
  kestrin_test::TempFolder folder("raw-encodings");
  const std::string out = folder / "expected.bin";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/encodings.py"}, out), 0);
  const std::string bytes = kestrin_test::Slurp(out);
  // Two float blocks precede two double blocks, so they start at 0, 4, 8 and 16 times 65536 bytes.
  // Block has no bounds check and relies on this one.
  ASSERT_EQ(bytes.size(), 65536u * (4 + 4 + 8 + 8));
  const auto enc = Block<float>(bytes, 0);
  const auto dec = Block<float>(bytes, 65536 * 4);
  const auto logEnc = Block<double>(bytes, 65536 * 8);
  const auto logDec = Block<double>(bytes, 65536 * 16);
  int mismatches = 0;
  // The limit is tested once per input, so a fifth to eighth failure can still come from the last
  // one.
  for (int i = 0; i < 65536 && mismatches < 5; ++i) {
    const float x32 = static_cast<float>(i / 65535.0);
    const double x64 = i / 65535.0;
    if (!SameBits(sqrt_encode_unit(x32), enc[i])) ADD_FAILURE() << "sqrt_encode " << i, ++mismatches;
    if (!SameBits(sqrt_decode_unit(x32), dec[i])) ADD_FAILURE() << "sqrt_decode " << i, ++mismatches;
    if (!SameBits(log_encode_unit(x64), logEnc[i])) ADD_FAILURE() << "log_encode " << i, ++mismatches;
    if (!SameBits(log_decode_unit(x64), logDec[i])) ADD_FAILURE() << "log_decode " << i, ++mismatches;
  }
}

TEST(Encodings, EndPoints) {
  EXPECT_EQ(sqrt_encode_unit(0.0f), 0.0f);
  EXPECT_EQ(sqrt_decode_unit(0.0f), 0.0f);
  EXPECT_NEAR(sqrt_encode_unit(1.0f), 1.0f, 1e-7f);
  EXPECT_NEAR(log_encode_unit(0.0), 0.0, 1e-15);
  EXPECT_LT(log_encode_unit(0.0), 0.0);
  EXPECT_NEAR(log_encode_unit(1.0), 1.0, 2e-16);
  EXPECT_NEAR(log_decode_unit(log_encode_unit(0.37)), 0.37, 1e-15);
  // No clamping: below the logarithm's domain there is no finite result.
  EXPECT_FALSE(std::isfinite(log_encode_unit(-0.0102)));
}

}  // namespace

}  // namespace encodings_test
