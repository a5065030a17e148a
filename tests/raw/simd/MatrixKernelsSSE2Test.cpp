// The SSE2 colour-matrix kernels (slots 35 and 37) against their references
// through the kernel harness: the 16-bit form bit for bit in every form, the
// float form within one ulp of the reference or of a model of its
// single-precision lane; only the area changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "raw/kernels/wz_color_area_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_matrix_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace matrix_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using kestrin_test::KernelPlane;

// Three harness planes of one shape and phase, so that a single row step fits all of them, as the
// matrix kernels expect. They can be indexed, so a test fills and checks them in a loop.
template <typename T>
struct Planes {
  Planes(const KernelCase& c, bool pageEnd)
      : p0(c.rows, c.cols, c.phase, pageEnd),
        p1(c.rows, c.cols, c.phase, pageEnd),
        p2(c.rows, c.cols, c.phase, pageEnd) {}
  // An index other than 0 or 1 yields p2, so callers keep to 0..2.
  KernelPlane<T>& operator[](int i) { return i == 0 ? p0 : (i == 1 ? p1 : p2); }
  KernelPlane<T> p0, p1, p2;
};

using kestrin_test::OnlyAreaChanged;

// Coefficients as the matrix stage scales them (each row's positive and
// negative sums within 30000), or now and then beyond what the vector sums
// hold, which must go to the reference.
void PickMatrix(std::mt19937& rng, uint32_t seed, int32_t* k, uint32_t& shift) {
  // The shift runs from 10 to 14, so a coefficient of 1 << shift is unit gain.
  shift = 10 + rng() % 5;
  for (int r = 0; r < 3; ++r) {
    int32_t pos = 0, neg = 0;
    for (int j = 0; j < 3; ++j) {
      // Draws lie in -7000..13000. Three draws of 13000 would sum to 39000, so the last is cut to
      // 4000 and the row's positive sum stops at 30000.
      int32_t v = int32_t(rng() % 20001) - 7000;
      if (v > 0 && pos + v > 30000) v = 30000 - pos;
      if (v < 0 && neg - v > 30000) v = -(30000 - neg);
      (v > 0 ? pos : neg) += std::abs(v);
      k[3 * r + j] = v;
    }
  }
  // Set after the loop so that the row limit cannot trim it; 50000 does not fit a signed 16-bit
  // lane either.
  if (seed % 7 == 0) k[4] = 50000;
  // This comes last and replaces the whole matrix, even the 50000 above. Indices 0, 4 and 8 are
  // the diagonal, and 16384 >> 14 is 1, so these cases are an exact identity.
  if (seed % 11 == 0) {
    for (int i = 0; i < 9; ++i) k[i] = i % 4 == 0 ? 16384 : 0;
    shift = 14;
  }
}

TEST(MatrixKernelsSSE2, SixteenBitMatrixPassesTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    int32_t k[9];
    uint32_t shift;
    PickMatrix(rng, c.seed, k, shift);
    // The form cycles with the seed. Since 3, 7 and 11 share no factor, each form can meet both
    // special matrices.
    const uint32_t form = c.seed % 3;
    // Only the planes handed to the SSE2 kernel take the case's page-end placement; the input copy
    // and the reference's planes do not need it.
    Planes<int16_t> before(c, false), want(c, false), got(c, c.pageEnd);
    for (int i = 0; i < 3; ++i) {
      before[i].Fill([&] { return kestrin_test::RandomInt16(rng, 0.2); });
      // The kernel works in place, with the same three pointers as input and output. Both versions
      // therefore start from copies, and before keeps the input for the area check.
      want[i].CopyFrom(before[i]);
      got[i].CopyFrom(before[i]);
    }
    // The reference gets this step for its own planes too, which relies on RowStep being the same
    // with and without page-end placement.
    const int32_t step = got[0].RowStep();
    RefApplyColorMatrixS16(want[0].Data(), want[1].Data(), want[2].Data(), c.rows, c.cols, step, k, shift, form);
    // Constructed after the reference has run, so that the watch spans the SSE2 call alone.
    const kestrin_test::MxcsrWatch watch;
    ApplyColorMatrixS16_SSE2(got[0].Data(), got[1].Data(), got[2].Data(), c.rows, c.cols, step, k, shift, form);
    EXPECT_TRUE(watch.Unchanged());
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(OnlyAreaChanged(got[i], before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
          got[i], [&](uint32_t r, uint32_t col, int16_t v) { return v == want[i].At(r, int32_t(col)); }));
    }
    // The first failing case ends the test, so one defect does not repeat its report for the
    // remaining cases.
    if (HasFailure()) return;
  }
}

TEST(MatrixKernelsSSE2, SixteenBitIdentityAndSaturation) {
  alignas(16) int16_t a[16], b[16], d[16];
  const int16_t values[16] = {-32768, 32767, 0, -1, 1, 12345, -20000, 30000, -32767, 32766, 7, -7, 100, -100, 2, -2};
  std::memcpy(a, values, sizeof a);
  std::memcpy(b, values, sizeof b);
  std::memcpy(d, values, sizeof d);
  const int32_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  ApplyColorMatrixS16_SSE2(a, b, d, 1, 16, 16, identity, 14, 0);
  EXPECT_EQ(0, std::memcmp(a, values, sizeof a));
  EXPECT_EQ(0, std::memcmp(d, values, sizeof d));
  // Twice plane 0 in plane 0 saturates up; minus plane 0 saturates down.
  const int32_t stretch[9] = {32767, 0, 0, -16384, 0, 0, 0, 0, 16384};
  ApplyColorMatrixS16_SSE2(a, b, d, 1, 16, 16, stretch, 14, 0);
  EXPECT_EQ(a[1], 32767);   // 65535 x 2
  EXPECT_EQ(a[0], -32768);  // 0 x 2
  EXPECT_EQ(b[1], -32768);  // -65535
  EXPECT_EQ(b[0], -32768);  // -0
}

TEST(MatrixKernelsSSE2, FloatMatrixPassesTheHarness) {
  // The argument follows the sample size in bytes: 4 for float here, 2 in the 16-bit tests.
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    float m[9];
    for (float& v : m) v = kestrin_test::RandomFloat(rng, -0.8f, 1.6f, 0.0);
    Planes<float> before(c, false), want(c, false), got(c, c.pageEnd);
    for (int i = 0; i < 3; ++i) {
      before[i].Fill([&] { return kestrin_test::RandomFloat(rng, -0.2f, 1.2f, 0.1); });
      want[i].CopyFrom(before[i]);
      got[i].CopyFrom(before[i]);
    }
    const int32_t step = got[0].RowStep();
    RefApplyColorMatrix32(want[0].Data(), want[1].Data(), want[2].Data(), c.rows, c.cols, step, m);
    const kestrin_test::MxcsrWatch watch;
    ApplyColorMatrix32_SSE2(got[0].Data(), got[1].Data(), got[2].Data(), c.rows, c.cols, step, m);
    EXPECT_TRUE(watch.Unchanged());
    using kestrin_test::SseAdd;
    using kestrin_test::SseMul;
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(OnlyAreaChanged(got[i], before[i]));
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(got[i], [&](uint32_t r, uint32_t col, float v) {
        const int32_t j = int32_t(col);
        const float x = before[0].At(r, j), y = before[1].At(r, j), z = before[2].At(r, j);
        // The products are added in this fixed order because each single-precision addition
        // rounds, and another order can give another result. The inputs come from before, since
        // got has been overwritten.
        float lane = SseAdd(SseAdd(SseMul(m[3 * i], x), SseMul(m[3 * i + 1], y)), SseMul(m[3 * i + 2], z));
        // Written so that a NaN fails the first comparison and becomes 0.
        lane = lane > 0.0f ? (lane < 1.0f ? lane : 1.0f) : 0.0f;
        // Either yardstick is enough. When large products nearly cancel, a small rounding
        // difference spans many ulps of the tiny result, so the distance to the reference alone
        // would be too strict.
        return kestrin_test::UlpDistance(v, want[i].At(r, j)) <= 1 || kestrin_test::UlpDistance(v, lane) <= 1;
      }));
    }
    if (HasFailure()) return;
  }
}

TEST(MatrixKernelsSSE2, FloatResultsArePinned) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers values above 1, below 0, NaN, both exact ends and the inside of the range, over two
  // vectors of four.
  alignas(16) float a[8] = {1.5f, -0.2f, nan, 0.5f, 1.0f, 0.0f, 0.25f, 2.0f};
  alignas(16) float b[8] = {}, d[8] = {};
  const float m[9] = {1, 0, 0, 1, 0, 0, -1, 0, 0};
  ApplyColorMatrix32_SSE2(a, b, d, 1, 8, 8, m);
  const float want0[8] = {1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a[i], want0[i]) << i;
    EXPECT_EQ(b[i], want0[i]) << i;
    EXPECT_EQ(d[i], i == 1 ? 0.2f : 0.0f) << i;
    // EXPECT_EQ takes -0.0f and 0.0f as equal, so the sign is checked separately: negated positive
    // inputs must clamp to plus zero.
    EXPECT_FALSE(std::signbit(d[i])) << i;
  }
}

// Slot 36: the three planes of each buffer lie on successive harness rows.
TEST(MatrixKernelsSSE2, TableAndMatrixFromEightBitPassesTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    uint16_t table[256];
    // Every fourth seed uses the straight ramp, where 255 * 257 = 65535; the others use arbitrary
    // entries, so nothing may depend on a monotonic table.
    for (uint32_t i = 0; i < 256; ++i) table[i] = c.seed % 4 ? uint16_t(rng()) : uint16_t(i * 257);
    int16_t m[9];
    for (int16_t& v : m) v = int16_t(int32_t(rng() % 24001) - 8000);
    uint32_t shift = 13 + rng() % 3;
    if (c.seed % 5 == 0) {  // past what 32-bit sums hold: the reference's
      // Even with samples of magnitude 32768, three such products reach 3221127168, beyond the
      // signed 32-bit limit of 2147483647.
      for (int16_t& v : m) v = 32767;
      shift = 0;
    }
    // Adding the seed lets the byte source start at odd offsets and keeps its alignment from
    // simply following the destination's.
    KernelPlane<uint8_t> src(c.rows * 3, c.cols, (c.phase * 2 + c.seed) % 16, c.pageEnd);
    src.Fill([&] { return uint8_t(rng()); });
    KernelPlane<uint16_t> before(c.rows * 3, c.cols, c.phase), want(c.rows * 3, c.cols, c.phase),
        got(c.rows * 3, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return uint16_t(rng()); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const int32_t ss = src.RowStep(), ds = got.RowStep();
    // Row r of plane p lies on harness row 3r + p, so the row step is three harness rows and the
    // plane step one. Row 2 of plane 1, for example, is harness row 7.
    RefConvertColorArea8To16(src.Data(), want.Data(), c.rows, c.cols, 3 * ss, 3 * ds, ss, ds, table, m, shift);
    const kestrin_test::MxcsrWatch watch;
    ConvertColorArea8To16_SSE2(src.Data(), got.Data(), c.rows, c.cols, 3 * ss, 3 * ds, ss, ds, table, m, shift);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<uint16_t>(
        got, [&](uint32_t r, uint32_t col, uint16_t v) { return v == want.At(r, int32_t(col)); }));
    if (HasFailure()) return;
  }
}

TEST(MatrixKernelsSSE2, EightBitIdentityReachesTheSixteenBitEnds) {
  uint16_t table[256];
  for (uint32_t i = 0; i < 256; ++i) table[i] = uint16_t(i * 257);
  // Unit gain at shift 14, so each output must be the table entry itself.
  const int16_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  uint8_t src[3][9];
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 9; ++i) src[p][i] = uint8_t(i == 0 ? 255 : i * 20 + p);
  alignas(16) uint16_t dst[3][16];
  // Nine columns are one block of eight and a single sample left over. With one row the row steps
  // can be 0; the planes are 9 and 16 samples apart.
  ConvertColorArea8To16_SSE2(src[0], dst[0], 1, 9, 0, 0, 9, 16, table, identity, 14);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dst[p][i], src[p][i] * 257) << p << " " << i;
  // The top of the unsigned range must survive and not stop at the signed limit of 32767.
  EXPECT_EQ(dst[0][0], 65535);
}

}  // namespace

}  // namespace matrix_kernels_sse2_test
