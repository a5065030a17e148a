// The SSE2 label-map kernels of the noise reduction (slots 176 to 181)
// against their references through the kernel harness, bit for bit, on maps
// of the labels the stage makes and on maps with negative samples too; only
// the destination's area changes. Small scenes check the rules a user's
// image meets.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "raw/kernels/wz_label_kernels.h"
#include "raw/simd/wz_label_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace label_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

// A slot with one source plane read `margin` samples and rows around the area.
using LabelFn = std::function<void(const int16_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, uint32_t rows,
                                   uint32_t cols)>;

// Zeros dominate: picks 0 to 8 give 0, and so do 10 and 15 through % 5, which makes 11 of 16
// draws. Picks 9 and 14 give 4, while 11, 12 and 13 give 1, 2 and 3. With negatives, pick 0 draws
// a random 16-bit value instead.
int16_t RandomLabel(std::mt19937& rng, bool withNegatives) {
  const uint32_t pick = rng() % 16;
  if (withNegatives && pick == 0) return kestrin_test::RandomInt16(rng, 0.5);
  return pick < 9 ? 0 : int16_t(pick % 5);
}

// Runs both forms from one source into destinations with equal contents. `margin` must be at least
// the kernel's reach, since the area is set just that far inside the source plane; `imageSource`
// picks pixel values instead of labels.
void RunLabels(const LabelFn& ref, const LabelFn& sse, int32_t margin, bool imageSource) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const bool withNegatives = c.seed % 4 == 0;
    // The area starts `margin` samples into this plane, so its phase differs from the
    // destination's: phase 6 with margin 3 starts at 9 % 8 = 1. A kernel therefore cannot count on
    // source and destination being aligned together.
    Plane src(c.rows + 2 * margin, c.cols + 2 * margin, c.phase, c.pageEnd);
    // Few image values now and then, so that equal differences are common.
    const bool coarse = c.seed % 3 == 0;
    src.Fill([&] {
      if (!imageSource) return RandomLabel(rng, withNegatives);
      // The coarse values are -32768, -12768, 7232 and 27232. One step apart they differ by 20000;
      // two or three steps (40000, 60000) overflow a 16-bit difference.
      return coarse ? int16_t(int32_t(rng() % 4) * 20000 - 32768) : kestrin_test::RandomInt16(rng, 0.1);
    });
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    // The old contents matter because ClearNearLabels keeps the samples it does not clear. Random
    // ones, the same in both destinations, show a write to a sample that had to stay.
    before.Fill([&] { return RandomLabel(rng, true); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const int16_t* s = &src.At(uint32_t(margin), margin);
    ref(s, src.RowStep(), want.Data(), want.RowStep(), c.rows, c.cols);
    sse(s, src.RowStep(), got.Data(), got.RowStep(), c.rows, c.cols);
    EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
    EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
        got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
    // HasFailure looks at the whole test, so after a mismatch later RunLabels calls in the same
    // test stop after their first case.
    if (::testing::Test::HasFailure()) return;
  }
}

template <typename Fn>
LabelFn Plain(Fn fn) {
  // LabelFn pairs each plane with its step, while these kernels take both planes, then the size,
  // then both steps.
  return [fn](const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t rows, uint32_t cols) {
    fn(s, d, rows, cols, ss, ds);
  };
}

TEST(LabelKernelsSSE2, ClassifyPassesTheHarness) {
  for (const auto& [hi, lo] : {std::pair{3000, 1000}, {1000, 3000}, {0, -1}, {32767, 32767}, {-32768, 20000}}) {
    // Copies, because a lambda cannot capture a structured binding before C++20.
    const int32_t high = hi, low = lo;
    SCOPED_TRACE(testing::Message() << "high " << high << ", low " << low);
    const auto bind = [&](auto fn) {
      return [fn, high, low](const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t rows, uint32_t cols) {
        fn(s, d, rows, cols, ss, ds, high, low);
      };
    };
    RunLabels(bind(RefClassifyNeighborContrast16), bind(ClassifyNeighborContrastS16_SSE2), 3, true);
  }
}

TEST(LabelKernelsSSE2, CleanMeasureAndClearPassTheHarness) {
  // The margins follow each kernel's reach: the direct neighbours for cleaning, rings out to 4 for
  // measuring, distance 3 for clearing.
  RunLabels(Plain(RefCleanLabelMap16), Plain(CleanLabelMapS16_SSE2), 1, false);
  RunLabels(Plain(RefMeasureLabelRadius16), Plain(MeasureLabelRadiusS16_SSE2), 4, false);
  RunLabels(Plain(RefClearNearLabels16), Plain(ClearNearLabelsS16_SSE2), 3, false);
}

TEST(LabelKernelsSSE2, GrowPassesTheHarness) {
  // Key 0 matches the empty samples. 0x10004 is 65540, which no 16-bit sample equals, yet its low
  // 16 bits are 4; the forms must agree on whether such a key matches label 4.
  for (int32_t key : {4, 3, 1, 0, -32768, 0x10004}) {
    SCOPED_TRACE(testing::Message() << "key " << key);
    const auto bind = [key](auto fn) {
      return [fn, key](const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t rows, uint32_t cols) {
        fn(s, d, rows, cols, ss, ds, key);
      };
    };
    RunLabels(bind(RefGrowLabel16), bind(GrowLabelS16_SSE2), 1, false);
  }
}

TEST(LabelKernelsSSE2, DirectionPassesTheHarness) {
  // The map, beside the image, decides which samples are measured: sparse
  // marks leave whole blocks unmarked.
  for (uint32_t share : {0u, 3u, 50u, 100u}) {
    SCOPED_TRACE(testing::Message() << "marked share " << share << "%");
    const auto bind = [&](auto fn) {
      return [fn, share](const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t rows, uint32_t cols) {
        // The map takes the destination's phase, worked out from its address: 14 bytes past a
        // 16-byte boundary gives 14 / 2 = 7.
        Plane map(rows, cols, uint32_t((reinterpret_cast<uintptr_t>(d) / 2) % 8));
        // Each form's run builds its own map, so the seed depends on the size alone; a seed that
        // differed between the runs would compare results for different maps.
        std::mt19937 rng(rows * 100 + cols);
        // Unmarked samples are -5 about once in eight, so even share 0 gives the forms negative
        // entries to agree on.
        map.Fill([&] { return int16_t(rng() % 100 < share ? 1 + rng() % 4 : (rng() % 8 == 0 ? -5 : 0)); });
        fn(s, map.Data(), d, rows, cols, ss, map.RowStep(), ds);
      };
    };
    RunLabels(bind(RefChooseDirection16), bind(ChooseDirectionS16_SSE2), 4, true);
  }
}

// A scene of 2 rows by 16 columns (two vector blocks) inside a zero margin
// of 4; `set` places samples by (row, column) of the area. Both forms must
// agree, and the SSE2 form's values are returned.
struct Scene {
  // kStep is 16 + 2 * 4 = 24 and src holds 10 such rows. At accepts rows -4 to 5 and columns -4 to
  // 19; At(0, 0) is src[4 * 24 + 4] = src[100].
  static constexpr int32_t kMargin = 4, kRows = 2, kCols = 16, kStep = kCols + 2 * kMargin;
  int16_t src[(kRows + 2 * kMargin) * kStep] = {};
  int16_t* At(int32_t r, int32_t c) { return src + (r + kMargin) * kStep + c + kMargin; }
};

TEST(LabelKernelsSSE2, TheRulesOfEachStep) {
  using Fn = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t);
  struct Case {
    const char* what;
    Fn ref, sse;
    std::vector<std::array<int16_t, 3>> marks;  // row, column, value
    // No scene uses 9 as a mark, so a kept sample can be told from one written as 0.
    int16_t initial;                            // of the destination
    // The column checked, in row 0.
    int32_t col;
    int16_t want;
  };
  // In the radius cases (1, 5) counts as ring 3 of column 8, being 3 columns away, and (0, 12) as
  // ring 4. In the clearing cases the label needed grows with distance: three columns away a 4
  // clears but a 3 does not, and beside the sample a 2 clears but a 1 does not.
  const Case cases[] = {
      {"an isolated mark is cleared", RefCleanLabelMap16, CleanLabelMapS16_SSE2, {{0, 5, 4}}, 9, 5, 0},
      {"a mark with one marked neighbour is cleared",
       RefCleanLabelMap16,
       CleanLabelMapS16_SSE2,
       {{0, 5, 4}, {1, 6, 3}},
       9,
       5,
       0},
      {"a mark with two stays", RefCleanLabelMap16, CleanLabelMapS16_SSE2, {{0, 5, 4}, {1, 6, 3}, {1, 4, 1}}, 9, 5, 4},
      {"an empty sample with four marks becomes 3",
       RefCleanLabelMap16,
       CleanLabelMapS16_SSE2,
       {{0, 4, 1}, {0, 6, 1}, {1, 4, 1}, {1, 5, 1}},
       9,
       5,
       3},
      {"an empty sample with three stays empty",
       RefCleanLabelMap16,
       CleanLabelMapS16_SSE2,
       {{0, 4, 1}, {0, 6, 1}, {1, 4, 1}},
       9,
       5,
       0},
      {"an empty map measures 2", RefMeasureLabelRadius16, MeasureLabelRadiusS16_SSE2, {}, 9, 8, 2},
      {"marks on rings 2 and 3 measure 4",
       RefMeasureLabelRadius16,
       MeasureLabelRadiusS16_SSE2,
       {{0, 10, 1}, {1, 5, 2}},
       9,
       8,
       4},
      {"marks on every ring to 4 measure 1",
       RefMeasureLabelRadius16,
       MeasureLabelRadiusS16_SSE2,
       {{0, 10, 1}, {1, 5, 2}, {0, 12, 1}},
       9,
       8,
       1},
      {"a mark at distance 1 alone still measures 2",
       RefMeasureLabelRadius16,
       MeasureLabelRadiusS16_SSE2,
       {{0, 9, 4}},
       9,
       8,
       2},
      {"no large label leaves the destination",
       RefClearNearLabels16,
       ClearNearLabelsS16_SSE2,
       {{0, 11, 3}, {1, 9, 1}},
       9,
       8,
       9},
      {"a 4 at distance 3 clears", RefClearNearLabels16, ClearNearLabelsS16_SSE2, {{0, 11, 4}}, 9, 8, 0},
      {"a 2 beside clears", RefClearNearLabels16, ClearNearLabelsS16_SSE2, {{1, 9, 2}}, 9, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    for (const auto& m : c.marks) *scene.At(m[0], m[1]) = m[2];
    int16_t want[Scene::kRows * Scene::kCols], got[Scene::kRows * Scene::kCols];
    std::fill(std::begin(want), std::end(want), c.initial);
    std::fill(std::begin(got), std::end(got), c.initial);
    // The destination has no margin, so its step is 16, not 24.
    c.ref(scene.At(0, 0), want, Scene::kRows, Scene::kCols, Scene::kStep, Scene::kCols);
    c.sse(scene.At(0, 0), got, Scene::kRows, Scene::kCols, Scene::kStep, Scene::kCols);
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), std::begin(got)));
    EXPECT_EQ(got[c.col], c.want);
  }
}

TEST(LabelKernelsSSE2, ContrastGrowthAndDirection) {
  int16_t out[Scene::kRows * Scene::kCols];
  // Classify: flat gives 0; a difference of exactly high is 3 when above low;
  // centre -32768 against 1 saturates to a magnitude that never counts.
  {
    Scene flat;
    std::fill(std::begin(flat.src), std::end(flat.src), int16_t(1234));
    ClassifyNeighborContrastS16_SSE2(flat.At(0, 0), out, 2, 16, Scene::kStep, 16, 100, 10);
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](int16_t v) { return v == 0; }));
    *flat.At(0, 8) = 1234 + 100;
    ClassifyNeighborContrastS16_SSE2(flat.At(0, 0), out, 2, 16, Scene::kStep, 16, 100, 10);
    EXPECT_EQ(out[8], 3);
    EXPECT_EQ(out[11], 3);  // its neighbour at (-3, 0) sees the same difference
    Scene corner;
    std::fill(std::begin(corner.src), std::end(corner.src), int16_t(1));
    *corner.At(0, 8) = -32768;
    // One pair of samples gives two answers. Seen from column 8, -32768 - 1 saturates to -32768,
    // whose magnitude does not fit in 16 bits; seen from column 5, three to the left, the
    // difference is positive and exceeds high.
    ClassifyNeighborContrastS16_SSE2(corner.At(0, 0), out, 2, 16, Scene::kStep, 16, 100, 10);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[5], 4);  // 1 - (-32768) saturates to 32767
  }
  // Grow with key 4.
  {
    Scene s;
    *s.At(0, 8) = 4;
    *s.At(1, 9) = 2;
    // Column 7 is empty beside the 4 and becomes 3. The 2 at (1, 9) touches the 4 diagonally but
    // keeps its label, and column 5 is too far away to change.
    GrowLabelS16_SSE2(s.At(0, 0), out, 2, 16, Scene::kStep, 16, 4);
    EXPECT_EQ(out[7], 3);
    EXPECT_EQ(out[16 + 9], 2);
    EXPECT_EQ(out[8], 4);
    EXPECT_EQ(out[5], 0);
  }
  // Direction: flat gives 1, unmarked 0, a vertical line gives 2.
  {
    Scene image;
    std::fill(std::begin(image.src), std::end(image.src), int16_t(-500));
    int16_t map[Scene::kRows * Scene::kCols];
    std::fill(std::begin(map), std::end(map), int16_t(1));
    map[3] = 0;
    // The line runs through the margin rows too, so neither row of the area sees it end. Column 2
    // is 10 columns away, beyond the margin of 4, and counts as flat.
    for (int32_t r = -4; r < Scene::kRows + 4; ++r) *image.At(r, 12) = 9000;
    ChooseDirectionS16_SSE2(image.At(0, 0), map, out, 2, 16, Scene::kStep, 16, 16);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[12], 2);
    EXPECT_EQ(out[16 + 12], 2);
  }
}

}  // namespace

}  // namespace label_kernels_sse2_test
