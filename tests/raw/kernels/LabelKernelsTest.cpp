#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raw/kernels/wz_label_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// A 9 x 9 plane whose centre sample is the one a single-sample call sees;
// every margin the kernels read fits around it.
struct patch {
  static constexpr int32_t kSize = 9, kStep = 9;
  std::vector<int16_t> v = std::vector<int16_t>(kSize * kSize, 0);
  int16_t& at(int32_t dx, int32_t dy) { return v[size_t((4 + dy) * kStep + 4 + dx)]; }
  const int16_t* centre() const { return v.data() + 4 * kStep + 4; }
};

int16_t Classify(patch& p, int32_t high, int32_t low) {
  int16_t out = -1;
  RefClassifyNeighborContrast16(p.centre(), &out, 1, 1, patch::kStep, 1, high, low);
  return out;
}

int16_t RunOne(void (*k)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t), patch& p,
               int16_t start = -1) {
  int16_t out = start;
  k(p.centre(), &out, 1, 1, patch::kStep, 1);
  return out;
}

}  // namespace

TEST(LabelKernels, Classify) {
  patch flat;
  flat.v.assign(flat.v.size(), 1000);
  EXPECT_EQ(Classify(flat, 100, 10), 0);
  const struct {
    int16_t centre, neighbour;
    int32_t dx, dy, high, low;
    int16_t expected;
  } cases[] = {
      {1000, 900, 3, 0, 100, 10, 3},                                                // exactly high is not above it
      {1000, 899, -2, 2, 100, 10, 4},                                               // above high
      {1000, 990, 0, -3, 100, 10, 0},                                               // exactly low
      {1000, 989, 0, 3, 100, 10, 3},                                                // above low
      {1000, 0, 1, 0, 100, 10, 0},                                                  // not one of the eight neighbours
      {-32768, 1, 2, -2, 100, 10, 0},                                               // saturates to -32768: no magnitude
      {32767, -32768, -3, 0, 100, 10, 4},                                           // saturates to 32767
      {1000, 950, 3, 0, 10, 100, 4},                                                // low above high: 4 or nothing
      {1000, 995, 3, 0, 10, 100, 0},      {1000, 950, 3, 0, 0x10000 + 100, 10, 3},  // only the low 16 bits count
  };
  for (const auto& c : cases) {
    patch p;
    p.v.assign(p.v.size(), c.centre);
    p.at(c.dx, c.dy) = c.neighbour;
    EXPECT_EQ(Classify(p, c.high, c.low), c.expected)
        << c.centre << " " << c.neighbour << " at " << c.dx << "," << c.dy;
  }
}

TEST(LabelKernels, CleanMeasureClearGrow) {
  // Cleaning: marks by their number of marked neighbours.
  const struct {
    int16_t centre;
    int32_t marked;
    int16_t expected;
  } clean[] = {{4, 0, 0}, {4, 1, 0}, {4, 2, 4}, {0, 3, 0}, {0, 4, 3}, {3, 8, 3}};
  static const int32_t kRing[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& c : clean) {
    patch p;
    p.at(0, 0) = c.centre;
    for (int32_t i = 0; i < c.marked; ++i) p.at(kRing[i][0], kRing[i][1]) = 3;
    p.at(2, 2) = 4;  // beyond the 3 x 3 ring
    EXPECT_EQ(RunOne(RefCleanLabelMap16, p), c.expected) << c.centre << " with " << c.marked;
  }

  // Ring distance: an empty map gives 2; marks on every ring up to 4 give 1.
  patch ring;
  EXPECT_EQ(RunOne(RefMeasureLabelRadius16, ring), 2);
  ring.at(1, 1) = 4;  // distance 1 is not examined
  EXPECT_EQ(RunOne(RefMeasureLabelRadius16, ring), 2);
  ring.at(-2, 0) = 1;
  EXPECT_EQ(RunOne(RefMeasureLabelRadius16, ring), 3);
  ring.at(3, -3) = 1;
  EXPECT_EQ(RunOne(RefMeasureLabelRadius16, ring), 4);
  ring.at(0, 4) = 1;
  EXPECT_EQ(RunOne(RefMeasureLabelRadius16, ring), 1);

  // Clearing near large labels: distance r needs a label of r + 1.
  const struct {
    int32_t dx, dy;
    int16_t label, expected;
  } clear[] = {{3, 0, 4, 0}, {3, 3, 3, 7}, {2, -2, 3, 0}, {1, 0, 2, 0}, {1, 1, 1, 7}, {4, 0, 4, 7}};
  for (const auto& c : clear) {
    patch p;
    p.at(c.dx, c.dy) = c.label;
    EXPECT_EQ(RunOne(RefClearNearLabels16, p, 7), c.expected) << c.dx << "," << c.dy << " " << c.label;
  }

  // Growth: an empty sample beside the key takes key - 1.
  patch grow;
  grow.at(1, 1) = 4;
  int16_t out = -1;
  RefGrowLabel16(grow.centre(), &out, 1, 1, patch::kStep, 1, 4);
  EXPECT_EQ(out, 3);
  RefGrowLabel16(grow.centre(), &out, 1, 1, patch::kStep, 1, 3);
  EXPECT_EQ(out, 0);
  grow.at(0, 0) = 2;
  RefGrowLabel16(grow.centre(), &out, 1, 1, patch::kStep, 1, 4);
  EXPECT_EQ(out, 2);
}

TEST(LabelKernels, Direction) {
  patch image, map;
  int16_t out = -1;
  // Unmarked samples get 0 whatever the image; a flat one gets pattern 1.
  RefChooseDirection16(image.centre(), map.centre(), &out, 1, 1, patch::kStep, patch::kStep, 1);
  EXPECT_EQ(out, 0);
  map.at(0, 0) = 4;
  RefChooseDirection16(image.centre(), map.centre(), &out, 1, 1, patch::kStep, patch::kStep, 1);
  EXPECT_EQ(out, 1);
  // Each pattern's own line in a noisy neighbourhood wins.
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> noise(-30000, 30000);
  for (int32_t k = 0; k < 16; ++k) {
    for (int16_t& v : image.v) v = int16_t(noise(rng));
    image.at(0, 0) = 500;
    for (const auto& o : kWZLinePatterns[k]) image.at(o[0], o[1]) = 500;
    RefChooseDirection16(image.centre(), map.centre(), &out, 1, 1, patch::kStep, patch::kStep, 1);
    EXPECT_EQ(out, k + 1);
  }
  // Every pattern is a line of 8 distinct samples through the centre,
  // symmetric about it, reaching distance 4.
  for (const auto& pattern : kWZLinePatterns) {
    int32_t reach = 0;
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(pattern[i][0], -pattern[7 - i][0]);
      EXPECT_EQ(pattern[i][1], -pattern[7 - i][1]);
      reach = std::max({reach, std::abs(pattern[i][0]), std::abs(pattern[i][1])});
    }
    EXPECT_EQ(reach, 4);
  }
}

// The table's slots hold these kernels.
TEST(LabelKernels, InTheTable) {
  EXPECT_EQ(gWZRawKernelTable.ClassifyNeighborContrastS16, &RefClassifyNeighborContrast16);
  EXPECT_EQ(gWZRawKernelTable.ChooseDirectionS16, &RefChooseDirection16);
}

TEST(LabelKernels, DirectionModeNeedsAStrictMajority) {
  const struct {
    int16_t centre;
    std::vector<int16_t> around;  // the 8 neighbours
    int16_t expected;
  } cases[] = {
      {5, {7, 7, 0, 0, 0, 0, 0, 0}, 7},    // 7 twice beats 5 once
      {9, {7, 0, 0, 0, 0, 0, 0, 0}, 9},    // a tie keeps its own
      {5, {9, 9, 3, 3, 0, 0, 0, 0}, 3},    // tied modes: the lower number
      {0, {7, 7, 7, 7, 7, 7, 7, 7}, 0},    // no direction stays none
      {16, {0, 0, 0, 0, 0, 0, 0, 0}, 16},  // zeros are not a direction
  };
  static const int32_t kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& c : cases) {
    patch p;
    p.at(0, 0) = c.centre;
    for (size_t i = 0; i < 8; ++i) p.at(kAround[i][0], kAround[i][1]) = c.around[i];
    EXPECT_EQ(RunOne(RefDirectionMode16, p), c.expected) << c.centre;
  }
}

TEST(LabelKernels, ScaleBlendSteps) {
  // Coarser 100, directional 0: the shares of the coarser value by scale,
  // rounded half up with arithmetic shifts.
  const int16_t expected16[5] = {100, 88, 75, 50, 13};
  const float expected32[5] = {100.0f, 87.5f, 75.0f, 50.0f, 12.5f};
  for (int16_t s = 0; s <= 4; ++s) {
    const int16_t coarser = 100;
    int16_t out16 = 0;
    RefScaleBlend16(&coarser, &s, &out16, 1, 1, 1, 1, 1);
    EXPECT_EQ(out16, expected16[s]) << s;
    const float coarser32 = 100.0f;
    float out32 = 0.0f;
    RefScaleBlend32(&coarser32, &s, &out32, 1, 1, 1, 1, 1);
    EXPECT_EQ(out32, expected32[s]) << s;
  }
  const int16_t low = -32768, four = 4;
  int16_t out = -32768;
  RefScaleBlend16(&low, &four, &out, 1, 1, 1, 1, 1);
  EXPECT_EQ(out, -32768);
}
