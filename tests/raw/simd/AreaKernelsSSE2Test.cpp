// The SSE2 area conversion and maximum kernels against their references
// through the kernel harness, every slot bit for bit, narrowing at and next
// to exact halves too.
// Nothing outside the area may change, not even the slack of its blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_area_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelCase;
using kestrin_test::KernelPlane;

template <typename T>
uint32_t AsUnsigned(T v) {
  if constexpr (std::is_same_v<T, int16_t>) return uint32_t(int32_t(v) + 32768);
  return uint32_t(v);
}

using kestrin_test::OnlyAreaChanged;

template <typename T>
T RandomSample(std::mt19937& rng) {
  if constexpr (std::is_same_v<T, float>) {
    // One sample in eight is k / 510, which a maximum of 255 scales to k / 2. For k = 255 that is
    // 0.5 times 255 = 127.5, a tie that rounding must settle. Values of k above 510 lie just over
    // 1 and reach the upper pin.
    if (rng() % 8 == 0) return float(rng() % 512) / 510.0f;  // near and at exact halves of 255
    return kestrin_test::RandomFloat(rng, -0.3f, 1.3f, 0.1);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return T(rng());
  } else {
    return T(kestrin_test::RandomInt16(rng, 0.1));
  }
}

// One slot as (source sample, reference result, vector result, maximum).
template <typename S, typename D>
struct ConvertSlot {
  // Both functions take source, destination, rows, columns, planes, the two row steps, the two
  // plane steps and the maximum, with the source's step first in each pair.
  const char* name;
  void (*ref)(const S*, D*, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
  void (*sse)(const S*, D*, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
  uint32_t maximum;
};

// An area of half a megabyte of source and more, which the kernels walk
// fetching ahead, at an odd width.
template <typename S>
std::vector<KernelCase> LargeCases() {
  const uint32_t cols = 1031;
  // One row more than the whole rows that fit in 512 KiB, so the area passes that size for each
  // sample type: 509 rows of bytes, or 128 rows of floats.
  return {{uint32_t((512u << 10) / (cols * sizeof(S))) + 1, cols, 3, false, 1}};
}

// Runs the reference and the vector kernel on the same source, each into its own copy of the same
// random destination. The copies have to match within the area, and the vector copy has to match
// the starting contents outside it.
template <typename S, typename D>
void RunSlot(const ConvertSlot<S, D>& slot, bool large = false) {
  SCOPED_TRACE(slot.name);
  // Samples in one 16-byte register, the period after which a source phase repeats.
  constexpr uint32_t kSrcBlock = 16 / sizeof(S);
  for (const KernelCase& c : large ? LargeCases<S>() : kestrin_test::KernelCases(sizeof(D))) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    // Seeding from the case makes a failure repeat with the same samples when that case is run
    // again.
    std::mt19937 rng(c.seed);
    // Two planes on alternate rows now and then, and a source phase of its own.
    const uint32_t planes = c.rows && c.seed % 3 == 0 ? 2 : 1;
    // An odd seed moves the source one sample away from the destination's phase, so the kernels
    // also meet pairs of rows that cannot both be aligned. The remainder wraps it: with bytes,
    // phase 15 becomes 0.
    const uint32_t srcPhase = (c.phase + c.seed % 2) % kSrcBlock;
    KernelPlane<S> src(c.rows * planes, c.cols, srcPhase, c.pageEnd);
    KernelPlane<D> ref(c.rows * planes, c.cols, c.phase), sse(c.rows * planes, c.cols, c.phase, c.pageEnd),
        before(c.rows * planes, c.cols, c.phase);
    src.Fill([&] { return RandomSample<S>(rng); });
    before.Fill([&] { return RandomSample<D>(rng); });
    // Both outputs start out equal to before. Without that, a stray write outside the area could
    // not be told from the random filling.
    ref.CopyFrom(before);
    sse.CopyFrom(before);
    // The destination step is taken from sse but used for ref as well, so both planes must be laid
    // out with the same row step.
    const int32_t sp = src.RowStep(), dp = sse.RowStep();
    // With two planes the row step doubles and the plane step is a single stored row, so plane 0
    // takes the even rows and plane 1 the odd ones.
    slot.ref(src.Data(), ref.Data(), c.rows, c.cols, planes, sp * int32_t(planes), dp * int32_t(planes), sp, dp,
             slot.maximum);
    // Created after the reference has run, so that only the vector kernel is held to leaving the
    // floating-point control and status register unchanged.
    const kestrin_test::MxcsrWatch watch;
    slot.sse(src.Data(), sse.Data(), c.rows, c.cols, planes, sp * int32_t(planes), dp * int32_t(planes), sp, dp,
             slot.maximum);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(OnlyAreaChanged(sse, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<D>(sse, [&](uint32_t r, uint32_t col, D got) {
      const D expect = ref.At(r, int32_t(col));
      // Comparing bytes tells -0 from 0 and accepts a NaN with the same bits, which == would not
      // do.
      return std::memcmp(&got, &expect, sizeof(D)) == 0;
    }));
    // Stops after the first failing case to keep the output short. The check covers the whole
    // test, so after a failure in one slot later slots end after their first case.
    if (::testing::Test::HasFailure()) return;
  }
}

// The two macros name and forward the nine arguments shared by the integer conversions. Those
// kernels take no maximum, so the lambdas leave the tenth parameter unnamed and drop it, which
// makes them fit ConvertSlot.
#define WZ_ARGS_OF(S, D) \
  const S *s, D *d, uint32_t r, uint32_t c, uint32_t p, int32_t a, int32_t b, int32_t e, int32_t f
#define WZ_PASS s, d, r, c, p, a, b, e, f

TEST(AreaKernelsSSE2, EightAndSixteenBitConversionsPassTheHarness) {
  RunSlot<uint8_t, int16_t>({"ConvertArea8ToS16",
                             [](WZ_ARGS_OF(uint8_t, int16_t), uint32_t) { RefConvertArea8ToS16(WZ_PASS); },
                             [](WZ_ARGS_OF(uint8_t, int16_t), uint32_t) { ConvertArea8ToS16_SSE2(WZ_PASS); }, 0});
  RunSlot<uint8_t, uint16_t>({"ConvertArea8To16",
                              [](WZ_ARGS_OF(uint8_t, uint16_t), uint32_t) { RefConvertArea8To16(WZ_PASS); },
                              [](WZ_ARGS_OF(uint8_t, uint16_t), uint32_t) { ConvertArea8To16_SSE2(WZ_PASS); }, 0});
  RunSlot<int16_t, uint8_t>({"ConvertAreaS16To8",
                             [](WZ_ARGS_OF(int16_t, uint8_t), uint32_t) { RefConvertAreaS16To8(WZ_PASS); },
                             [](WZ_ARGS_OF(int16_t, uint8_t), uint32_t) { ConvertAreaS16To8_SSE2(WZ_PASS); }, 0});
  RunSlot<uint16_t, uint8_t>({"ConvertArea16To8",
                              [](WZ_ARGS_OF(uint16_t, uint8_t), uint32_t) { RefConvertArea16To8(WZ_PASS); },
                              [](WZ_ARGS_OF(uint16_t, uint8_t), uint32_t) { ConvertArea16To8_SSE2(WZ_PASS); }, 0});
}

TEST(AreaKernelsSSE2, WideningToFloatPassesTheHarness) {
  // 1000 is not the full range of either source type, so it shows that the scale follows the
  // argument and not the sample size.
  for (uint32_t maximum : {255u, 65535u, 1000u}) {
    SCOPED_TRACE(maximum);
    RunSlot<uint8_t, float>({"ConvertArea8To32", RefConvertArea8To32, ConvertArea8To32_SSE2, maximum});
    RunSlot<int16_t, float>({"ConvertAreaS16To32", RefConvertAreaS16To32, ConvertAreaS16To32_SSE2, maximum});
    RunSlot<uint16_t, float>({"ConvertArea16To32", RefConvertArea16To32, ConvertArea16To32_SSE2, maximum});
  }
}

TEST(AreaKernelsSSE2, NarrowingFromFloatPassesTheHarness) {
  // A maximum of 2 leaves just the levels 0, 1 and 2, so a mistake in pinning or rounding moves a
  // result by a large share of its range.
  for (uint32_t maximum : {255u, 65535u, 2u}) {
    SCOPED_TRACE(maximum);
    RunSlot<float, uint8_t>({"ConvertArea32To8", RefConvertArea32To8, ConvertArea32To8_SSE2, maximum});
    RunSlot<float, int16_t>({"ConvertArea32ToS16", RefConvertArea32ToS16, ConvertArea32ToS16_SSE2, maximum});
    RunSlot<float, uint16_t>({"ConvertArea32To16", RefConvertArea32To16, ConvertArea32To16_SSE2, maximum});
  }
}

// The in-place slots 41 and 42 through the harness.
template <typename T, typename Fill, typename Ref, typename Sse>
void RunInPlace(Fill fill, Ref ref, Sse sse, bool large = false) {
  // The same scheme as RunSlot for kernels that change their data where it lies. There is one
  // plane, so the plane step of 0 is never applied.
  for (const KernelCase& c : large ? LargeCases<T>() : kestrin_test::KernelCases(sizeof(T))) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    KernelPlane<T> before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase),
        got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return fill(rng); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    ref(want.Data(), c.rows, c.cols, 1, want.RowStep(), 0);
    const kestrin_test::MxcsrWatch watch;
    sse(got.Data(), c.rows, c.cols, 1, got.RowStep(), 0);
    EXPECT_TRUE(watch.Unchanged());
    EXPECT_TRUE(OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<T>(
        got, [&](uint32_t r, uint32_t col, T v) { return std::memcmp(&v, &want.At(r, int32_t(col)), sizeof v) == 0; }));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(AreaKernelsSSE2, FlipAndPinPassTheHarness) {
  RunInPlace<uint16_t>([](std::mt19937& rng) { return uint16_t(kestrin_test::RandomInt16(rng, 0.2)); },
                       RefFlipSignArea16, FlipSignArea16_SSE2);
  // The range reaches half a unit past both ends, so samples below 0 and above 1 occur along with
  // those that must be kept.
  RunInPlace<float>([](std::mt19937& rng) { return kestrin_test::RandomFloat(rng, -0.5f, 1.5f, 0.3); }, RefPinArea32,
                    PinArea32_SSE2);
}

TEST(AreaKernelsSSE2, LargeAreasPassTheHarness) {
  RunSlot<uint8_t, int16_t>(
      {"ConvertArea8ToS16", [](WZ_ARGS_OF(uint8_t, int16_t), uint32_t) { RefConvertArea8ToS16(WZ_PASS); },
       [](WZ_ARGS_OF(uint8_t, int16_t), uint32_t) { ConvertArea8ToS16_SSE2(WZ_PASS); }, 0},
      true);
  RunSlot<uint16_t, uint8_t>(
      {"ConvertArea16To8", [](WZ_ARGS_OF(uint16_t, uint8_t), uint32_t) { RefConvertArea16To8(WZ_PASS); },
       [](WZ_ARGS_OF(uint16_t, uint8_t), uint32_t) { ConvertArea16To8_SSE2(WZ_PASS); }, 0},
      true);
  // Passing true replaces the harness cases by the single large one. The maxima here match the
  // full range of the integer type, except for the signed slot, where 65535 spans its shifted
  // range.
  RunSlot<uint8_t, float>({"ConvertArea8To32", RefConvertArea8To32, ConvertArea8To32_SSE2, 255}, true);
  RunSlot<uint16_t, float>({"ConvertArea16To32", RefConvertArea16To32, ConvertArea16To32_SSE2, 65535}, true);
  RunSlot<float, uint8_t>({"ConvertArea32To8", RefConvertArea32To8, ConvertArea32To8_SSE2, 255}, true);
  RunSlot<float, int16_t>({"ConvertArea32ToS16", RefConvertArea32ToS16, ConvertArea32ToS16_SSE2, 65535}, true);
  RunInPlace<uint16_t>([](std::mt19937& rng) { return uint16_t(kestrin_test::RandomInt16(rng, 0.2)); },
                       RefFlipSignArea16, FlipSignArea16_SSE2, true);
}

#undef WZ_ARGS_OF
#undef WZ_PASS

TEST(AreaKernelsSSE2, CornerValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Slot 42: -0, 0, NaN and -inf to 0, above 1 and +inf to 1, 0.25 and 1 kept.
  float pins[16] = {-0.0f, 0.0f, nan, -inf, 1.5f, inf, 0.25f, 1.0f, 1e-40f, -1.0f, 0.5f, 2.0f, 0.75f, 0.6f, 0.1f, 3.0f};
  const float pinned[16] = {0, 0, 0, 0, 1, 1, 0.25f, 1, 1e-40f, 0, 0.5f, 1, 0.75f, 0.6f, 0.1f, 1};
  alignas(16) float area[16];
  std::memcpy(area, pins, sizeof area);
  PinArea32_SSE2(area, 1, 16, 1, 16, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(area[i], pinned[i]) << i;
    // -0 compares equal to 0, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(area[i])) << i;
  }

  // The ends of the byte range must reach the ends of the signed range: 255 * 257 - 32768 = 32767.
  // Sixteen columns fill one whole register.
  alignas(16) uint8_t bytes[16] = {0, 255, 128, 127};
  alignas(16) int16_t s16[16];
  ConvertArea8ToS16_SSE2(bytes, s16, 1, 16, 1, 16, 16, 0, 0);
  EXPECT_EQ(s16[0], -32768);
  EXPECT_EQ(s16[1], 32767);
  // Slots 2 and 3 held bytes 128 and 127 before. Coming back as 0 and 255 shows that the kernel
  // wrote them.
  s16[2] = -32768;
  s16[3] = 32767;
  ConvertAreaS16To8_SSE2(s16, bytes, 1, 16, 1, 16, 16, 0, 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 255);

  // S16 extremes widen to 0 and 1; 1, -0.25 and 1.5 narrow to the ends.
  alignas(16) float f[8];
  const int16_t ends[8] = {-32768, 32767, -32768, 32767, 0, 0, 0, 0};
  ConvertAreaS16To32_SSE2(ends, f, 1, 8, 1, 8, 8, 0, 0, 65535);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 1.0f);
  const float narrow[8] = {1.0f, -0.25f, 1.5f, nan, inf, -inf, 0.0f, 0.5f};
  alignas(16) uint16_t u16[8];
  alignas(16) int16_t n16[8];
  ConvertArea32To16_SSE2(narrow, u16, 1, 8, 1, 8, 8, 0, 0, 65535);
  ConvertArea32ToS16_SSE2(narrow, n16, 1, 8, 1, 8, 8, 0, 0, 65535);
  // NaN and -inf end at 0 and +inf at 65535. 0.5 scales to 32767.5 and rounds up to 32768.
  const uint16_t wantU[8] = {65535, 0, 65535, 0, 65535, 0, 0, 32768};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(u16[i], wantU[i]) << i;
    // The signed form is the unsigned result less 32768, so 65535 becomes 32767 and 0 becomes
    // -32768.
    EXPECT_EQ(n16[i], int16_t(wantU[i] - 32768)) << i;
  }
  // A maximum of 0 narrows everything to 0; the largest puts the upper pin
  // far below 1.
  const float wide[8] = {1e-10f, 1.5e-10f, 1e-9f, 0.5f, nan, inf, -1e-9f, 3e-10f};
  // With the largest maximum 1e-10 scales to about 0.43 and 1.5e-10 to about 0.64, on either side
  // of a half, while 0.5 is far beyond the pin. The reference supplies the expected values.
  for (uint32_t maximum : {0u, 4294967295u}) {
    alignas(16) uint16_t got[8], want[8];
    alignas(16) int16_t gotS[8], wantS[8];
    alignas(16) uint8_t got8[8], want8[8];
    ConvertArea32To16_SSE2(wide, got, 1, 8, 1, 8, 8, 0, 0, maximum);
    RefConvertArea32To16(wide, want, 1, 8, 1, 8, 8, 0, 0, maximum);
    ConvertArea32ToS16_SSE2(wide, gotS, 1, 8, 1, 8, 8, 0, 0, maximum);
    RefConvertArea32ToS16(wide, wantS, 1, 8, 1, 8, 8, 0, 0, maximum);
    ConvertArea32To8_SSE2(wide, got8, 1, 8, 1, 8, 8, 0, 0, maximum);
    RefConvertArea32To8(wide, want8, 1, 8, 1, 8, 8, 0, 0, maximum);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(got[i], want[i]) << maximum << " " << i;
      EXPECT_EQ(gotS[i], wantS[i]) << maximum << " " << i;
      EXPECT_EQ(got8[i], want8[i]) << maximum << " " << i;
    }
  }
  // Exact halves round up, as in the reference.
  const float halves[2] = {0.25f, 0.75f};  // times 2: 0.5 and 1.5
  alignas(16) uint8_t h8[16], r8[2];
  ConvertArea32To8_SSE2(halves, h8, 1, 2, 1, 2, 2, 0, 0, 2);
  RefConvertArea32To8(halves, r8, 1, 2, 1, 2, 2, 0, 0, 2);
  // This is the telling tie: the processor's default rounding to even would turn 0.5 into 0. For
  // 1.5 both rules give 2.
  EXPECT_EQ(h8[0], 1);
  EXPECT_EQ(r8[0], 1);
  EXPECT_EQ(h8[1], 2);
  EXPECT_EQ(r8[1], 2);
}

// In place as the image stages lay it out: widening reads the narrow row from
// the upper part of the float row's bytes, narrowing writes from its start.
TEST(AreaKernelsSSE2, InPlaceEqualsSeparateBuffers) {
  std::mt19937 rng(5);
  // Widths below one register, whole multiples of 16 and widths with a tail, since the tail must
  // respect the overlap too.
  for (uint32_t cols : {1u, 7u, 16u, 37u, 64u, 101u}) {
    for (uint32_t lead = 0; lead < 4; ++lead) {
      SCOPED_TRACE(testing::Message() << cols << " columns, " << lead << " floats past a boundary");
      // Room for the largest lead of 3 and the widest row of 101 floats, 104 in all.
      alignas(16) float row[4 + 128];
      float* f = row + lead;
      std::vector<uint8_t> bytes(cols);
      std::vector<uint16_t> words(cols);
      for (uint32_t i = 0; i < cols; ++i) {
        bytes[i] = uint8_t(rng());
        words[i] = uint16_t(rng());
      }
      std::vector<float> want8(cols), want16(cols);
      ConvertArea8To32_SSE2(bytes.data(), want8.data(), 1, cols, 1, 0, 0, 0, 0, 255);
      ConvertArea16To32_SSE2(words.data(), want16.data(), 1, cols, 1, 0, 0, 0, 0, 65535);

      // The bytes fill the last quarter of the float row. Working upwards, float i ends at byte 4i
      // + 4, which never passes sample i at 3 * cols + i by more than that sample itself. Going
      // downwards would overwrite samples not yet read.
      uint8_t* b = reinterpret_cast<uint8_t*>(f) + 3 * cols;
      std::memcpy(b, bytes.data(), cols);
      ConvertArea8To32_SSE2(b, f, 1, cols, 1, 0, 0, 0, 0, 255);
      EXPECT_EQ(0, std::memcmp(f, want8.data(), cols * 4));
      // Sixteen-bit samples take the upper half of the float row, so they start 2 * cols bytes in.
      uint16_t* w = reinterpret_cast<uint16_t*>(f) + cols;
      std::memcpy(w, words.data(), cols * 2);
      ConvertArea16To32_SSE2(w, f, 1, cols, 1, 0, 0, 0, 0, 65535);
      EXPECT_EQ(0, std::memcmp(f, want16.data(), cols * 4));

      // Back: from these floats into the row's own first bytes.
      std::vector<uint8_t> back8(cols);
      std::vector<uint16_t> back16(cols);
      ConvertArea32To8_SSE2(f, back8.data(), 1, cols, 1, 0, 0, 0, 0, 255);
      ConvertArea32To16_SSE2(f, back16.data(), 1, cols, 1, 0, 0, 0, 0, 65535);
      // Narrowing in place overwrites the first half of the floats, so they are saved here and put
      // back before the 8-bit run, which needs the same input.
      std::vector<float> keep(f, f + cols);
      ConvertArea32To16_SSE2(f, reinterpret_cast<uint16_t*>(f), 1, cols, 1, 0, 0, 0, 0, 65535);
      EXPECT_EQ(0, std::memcmp(f, back16.data(), cols * 2));
      // Widening by 1 / 65535 and narrowing again must return each 16-bit value exactly.
      EXPECT_EQ(back16, words);
      std::memcpy(f, keep.data(), cols * 4);
      ConvertArea32To8_SSE2(f, reinterpret_cast<uint8_t*>(f), 1, cols, 1, 0, 0, 0, 0, 255);
      EXPECT_EQ(0, std::memcmp(f, back8.data(), cols));
    }
  }
}

TEST(AreaKernelsSSE2, AreaMaximumEqualsTheReference) {
  alignas(16) static uint16_t data[4 * 300];
  // All zero gives 0; one 0xFFFF anywhere gives 0xFFFF, at the start, inside
  // a block and in the tail, and so does a unique largest value.
  std::memset(data, 0, sizeof data);
  EXPECT_EQ(FindAreaMax16_SSE2(data + 3, 4, 200, 1, 300, 1, 0), 0u);
  // The area starts at index 3 with rows 300 apart. 3 and 202 are the first and last samples of
  // row 0, 430 lies inside row 1, and 1102 is the very last sample of row 3.
  for (uint32_t at : {3u, 4u, 50u, 202u, 903u + 199u, 300u + 130u}) {
    data[at] = 0xFFFF;
    EXPECT_EQ(FindAreaMax16_SSE2(data + 3, 4, 200, 1, 300, 1, 0), 0xFFFFu) << at;
    // Cleared again, so that the next position is tested with a single non-zero sample.
    data[at] = 0;
  }
  std::mt19937 rng(9);
  // Values go up to 39999, past 32767. SSE2 has only a signed 16-bit maximum, so a kernel that
  // skipped the sign shift would pick the wrong sample.
  for (uint32_t i = 0; i < 4 * 300; ++i) data[i] = uint16_t(rng() % 40000);
  for (uint32_t start : {0u, 1u, 5u, 7u})
    for (uint32_t cols : {63u, 64u, 65u, 96u, 97u, 200u}) {
      // Two planes lie 17 samples apart, and the widths sit around 64 and 96. The furthest sample
      // read is 7 + 700 + 17 + 199 = 923, inside the 1200 of data.
      const uint32_t want = RefFindAreaMax16(data + start, 3, cols, 2, 350, 1, 17);
      EXPECT_EQ(FindAreaMax16_SSE2(data + start, 3, cols, 2, 350, 1, 17), want) << start << " " << cols;
    }
  // A column step of 2 and short runs go to the reference.
  EXPECT_EQ(FindAreaMax16_SSE2(data, 2, 100, 2, 400, 2, 1), RefFindAreaMax16(data, 2, 100, 2, 400, 2, 1));
  // An area without rows has no samples and gives 0, although the data is no longer zero.
  EXPECT_EQ(FindAreaMax16_SSE2(data, 0, 100, 1, 400, 1, 0), 0u);
}

}  // namespace
