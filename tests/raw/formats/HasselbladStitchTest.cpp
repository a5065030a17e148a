// The Hasselblad seam stitcher on small synthetic two-half raw images: which
// model it keeps, how it scores, and what its correction does to the seam.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/formats/wz_hasselblad_stitch.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/HasselbladImages.h"

namespace hasselblad_stitch_test {

namespace {

using kestrin_test::HasselbladImage;
using kestrin_test::HasselbladSamples;

constexpr uint32 kWidth = 64, kSeam = 32;

// Gaussian-like noise of unit spread from a fixed generator.
struct Noise {
  uint32 state = 12345;
  real64 Next() {
    real64 sum = 0;
    for (int i = 0; i < 12; ++i) {
      state = state * 1664525u + 1013904223u;
      sum += (state >> 8) / 16777216.0;
    }
    return sum - 6.0;
  }
};

// A scene whose level runs from 150 to 450 down the rows; the left half
// reads `offset(row, col)` higher than the right.
template <typename Offset>
std::vector<uint16> Scene(uint32 rows, real64 noise, Offset offset) {
  Noise n;
  std::vector<uint16> samples(size_t(rows) * kWidth);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < kWidth; ++c) {
      const real64 base = 150.0 + 300.0 * r / rows;
      const real64 v = base + (c < kSeam ? offset(r, c) : 0.0) + noise * n.Next();
      samples[size_t(r) * kWidth + c] = uint16(std::lround(v));
    }
  return samples;
}

// The mean left-minus-right difference of the four columns at the seam.
real64 SeamStep(const std::vector<uint16>& s, uint32 rows) {
  real64 sum = 0;
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 k = 1; k <= 4; ++k) sum += real64(s[r * kWidth + kSeam - k]) - s[r * kWidth + kSeam + k - 1];
  return sum / (4.0 * rows);
}

struct Stitched {
  wz_host host;
  wz_negative negative{host};
  dng_opcode_HasselbladStitch* opcode = nullptr;
  std::vector<uint16> samples;
  Stitched(uint32 rows, const std::vector<uint16>& in, int32 leftStart = 0, int32 model = 9, real64 sigma = 1.0) {
    auto stitch = std::make_unique<dng_opcode_HasselbladStitch>(
        dng_int_rect(0, leftStart, int32(rows), kSeam), dng_int_rect(0, kSeam, int32(rows), kWidth), sigma, 0.0, model);
    opcode = stitch.get();
    negative.OpcodeList1().Append(std::move(stitch));
    std::unique_ptr<dng_image> image = HasselbladImage(host, kWidth, rows, in);
    host.ApplyOpcodeList(negative.OpcodeList1(), negative, image);
    samples = HasselbladSamples(*image);
  }
};

TEST(HasselbladStitch, FadeAndThreshold) {
  EXPECT_DOUBLE_EQ(wz_hasselblad_fade_below(3000, 10, 2048), 3000);
  EXPECT_DOUBLE_EQ(wz_hasselblad_fade_below(2048, 10, 2048), 2048);
  EXPECT_DOUBLE_EQ(wz_hasselblad_fade_below(0, -2.5, 2048), -2.5);
  EXPECT_DOUBLE_EQ(wz_hasselblad_fade_below(1024, 1000, 2048), 0.75 * 1000 + 0.25 * 1024);
  const dng_opcode_HasselbladStitch a(dng_int_rect(), dng_int_rect(), 1.0, 0, 8),
      b(dng_int_rect(), dng_int_rect(), 40, 0, 8);
  EXPECT_EQ(a.Threshold(), 64.0);
  EXPECT_EQ(b.Threshold(), 80.0);
  EXPECT_EQ(a.OpcodeID(), 0u);
}

TEST(HasselbladStitch, TooFewMeasurementsLeaveTheImage) {
  // Six rows give twelve records: fewer than 16.
  const std::vector<uint16> in = Scene(6, 0.0, [](uint32, uint32) { return 5.0; });
  Stitched s(6, in);
  EXPECT_EQ(s.samples, in);
  EXPECT_EQ(s.opcode->Model().fKind, 0);
}

TEST(HasselbladStitch, ConstantSeamBecomesFadingLevelTables) {
  const uint32 rows = 96;
  const std::vector<uint16> in = Scene(rows, 0.0, [](uint32, uint32) { return 5.0; });
  Stitched s(rows, in);
  EXPECT_EQ(s.opcode->Model().fKind, 2);
  EXPECT_EQ(s.opcode->Model().fDegree, 0);
  EXPECT_NEAR(s.opcode->Model().fC[0], 5.0, 1e-9);
  EXPECT_GT(s.opcode->BestScore(), 1.0);
  // Whole-level tables move each side by a whole level: an odd seam keeps
  // the one level the two roundings leave.
  EXPECT_LE(std::fabs(SeamStep(s.samples, rows)), 1.0);

  // The tables the model gives: each side moved by 2.5 at level 0, less
  // as the level rises, not at all from 2048; held in 0..65535.
  wz_host host;
  dng_opcode_sequence list(1);
  const real64 c[3] = {5, 0, 0};
  wz_hasselblad_append_level_tables(host, list, dng_int_rect(0, 0, 4, 2), dng_int_rect(0, 2, 4, 4), c);
  ASSERT_EQ(list.Count(), 2u);
  const uint16* left = dynamic_cast<const dng_opcode_MapTable&>(list.Entry(0)).Table();
  const uint16* right = dynamic_cast<const dng_opcode_MapTable&>(list.Entry(1)).Table();
  struct Case {
    uint32 x;
    uint16 left, right;
  };
  for (const Case& k : {Case{0, 0, 3}, Case{10, 8, 12}, Case{1000, 998, 1002}, Case{2047, 2047, 2047},
                        Case{2048, 2048, 2048}, Case{65535, 65535, 65535}}) {
    EXPECT_EQ(left[k.x], k.left) << k.x;
    EXPECT_EQ(right[k.x], k.right) << k.x;
  }
  const real64 big[3] = {-200000, 0, 0};
  dng_opcode_sequence clamped(1);
  wz_hasselblad_append_level_tables(host, clamped, dng_int_rect(0, 0, 4, 2), dng_int_rect(0, 2, 4, 4), big);
  EXPECT_EQ(dynamic_cast<const dng_opcode_MapTable&>(clamped.Entry(0)).Table()[100], 65535);
  EXPECT_EQ(dynamic_cast<const dng_opcode_MapTable&>(clamped.Entry(1)).Table()[100], 0);
}

TEST(HasselbladStitch, NoisySeamIsReducedBelowHalfALevel) {
  const uint32 rows = 200;
  const std::vector<uint16> in = Scene(rows, 3.0, [](uint32, uint32) { return 5.0; });
  EXPECT_GT(SeamStep(in, rows), 4.0);
  Stitched s(rows, in);
  ASSERT_EQ(s.opcode->Model().fKind, 2);
  // The fitted offset is within half a level of the seam; the image keeps
  // at most the level that whole-level tables cannot split.
  EXPECT_NEAR(s.opcode->Model().fC[0] + 32 * s.opcode->Model().fC[1] + 1024 * s.opcode->Model().fC[2], 5.0, 0.5);
  EXPECT_LE(std::fabs(SeamStep(s.samples, rows)), 1.1);
}

TEST(HasselbladStitch, PerPhaseOffsetsAreCorrectedOnlyWhenLarge) {
  struct Case {
    real64 v;  // +v on phases 0 and 3, -v on 1 and 2
    int32 kind;
  };
  const uint32 rows = 96;
  for (const Case& c : {Case{1.2, 0}, Case{6.0, 1}}) {
    const auto offset = [&](uint32 r, uint32 col) { return ((r ^ col) & 1) ? -c.v : c.v; };
    const std::vector<uint16> in = Scene(rows, 0.0, offset);
    // The left half starts on an odd column, the seam on an even one.
    Stitched s(rows, in, 1);
    EXPECT_EQ(s.opcode->Model().fKind, c.kind) << c.v;
    if (c.kind == 0) {
      EXPECT_EQ(s.samples, in);
      continue;
    }
    // Each pixel's own phase is corrected, on both halves.
    for (uint32 k = 0; k < 4; ++k) EXPECT_NEAR(s.opcode->Model().fC[k], (k == 0 || k == 3) ? c.v : -c.v, 1.0) << k;
    for (uint32 r = 10; r < 14; ++r)
      for (uint32 col : {1u, 2u, kSeam - 2, kSeam - 1, kSeam, kSeam + 1}) {
        const real64 want = 150.0 + 300.0 * r / rows + offset(r, col) / 2;
        EXPECT_NEAR(s.samples[r * kWidth + col], want, 1.5) << r << " " << col;
      }
  }
}

TEST(HasselbladStitch, AWorseningModelScoresMinusOne) {
  const uint32 rows = 96;
  const std::vector<uint16> in = Scene(rows, 0.0, [](uint32, uint32) { return 5.0; });
  Stitched s(rows, in);
  wz_host host;
  std::unique_ptr<dng_image> image = HasselbladImage(host, kWidth, rows, in);
  std::vector<uint16> strip(rows * 32);
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(0, kSeam - 16, int32(rows), kSeam + 16);
  b.fPlanes = 1;
  b.fRowStep = 32;
  b.fPixelType = 3;
  b.fPixelSize = 2;
  b.fData = strip.data();
  image->Get(b);
  std::vector<wz_hasselblad_seam_level> first, second;
  ASSERT_TRUE(s.opcode->Measure(b, 2048, first, second));
  wz_hasselblad_seam_model wrong;
  wrong.fKind = 1;
  wrong.fDegree = 3;
  for (real64& v : wrong.fC) v = -5.0;
  EXPECT_EQ(s.opcode->Score(wrong, b, first), -1.0);
  wz_hasselblad_seam_model right = wrong;
  for (real64& v : right.fC) v = 5.0;
  EXPECT_GT(s.opcode->Score(right, b, first), 1.0);
  // A row polynomial of the same constant is kept out by its own checks.
  wz_hasselblad_seam_model none;
  EXPECT_EQ(s.opcode->Score(none, b, first), 1.0);
}

}  // namespace

}  // namespace hasselblad_stitch_test
