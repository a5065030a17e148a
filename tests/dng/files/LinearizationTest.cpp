// Linearisation: value tables, black patterns and deltas, white scaling,
// rounding of blacks, pixel-type paths and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NegativeTestSupport.h"
#include "dng/files/dng_linearization_info.h"

namespace linearization_test {

namespace {

using namespace dng_test;

// Builds a one-plane image from values listed row by row, converting each to the sample type.
// There must be w * h values, because the staging buffer is sized from the list while Put reads
// the whole image area. That buffer is local, so the image keeps its own copy of the samples.
std::unique_ptr<dng_image> ImageOf(uint32 w, uint32 h, uint32 type, const std::vector<double>& values) {
  auto image =
      std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(h), int32(w)), 1, type, gDefaultDNGAllocator);
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fRowStep = int32(w);
  b.fPixelType = type;
  b.fPixelSize = image->PixelSize();
  std::vector<uint8> raw(values.size() * b.fPixelSize);
  for (size_t i = 0; i < values.size(); ++i) {
    if (type == ttFloat) {
      const float f = float(values[i]);
      std::memcpy(&raw[i * 4], &f, 4);
    } else if (type == ttLong) {
      const uint32 v = uint32(values[i]);
      std::memcpy(&raw[i * 4], &v, 4);
    } else if (type == ttShort) {
      // The cast is direct, so values for 16-bit images have to lie within 0 to 65535.
      const uint16 v = uint16(values[i]);
      std::memcpy(&raw[i * 2], &v, 2);
    } else {
      // Through a wider integer: a double past 255 has no 8-bit value.
      raw[i] = uint8(uint32(values[i]));
    }
  }
  b.fData = raw.data();
  image->Put(b);
  return image;
}

// Runs one linearization and returns the destination samples row by row. The destination has the
// size of the active area and starts at 0, 0 wherever that area lies in the source.
std::vector<double> Linearized(dng_linearization_info& info, uint32 srcType, uint32 dstType, uint32 w, uint32 h,
                               const std::vector<double>& values) {
  dng_host host;
  auto src = ImageOf(w, h, srcType, values);
  // An unset active area becomes the whole image. This writes to the caller's object, so the area
  // stays set for a second call with the same info.
  if (info.fActiveArea.IsEmpty()) info.fActiveArea = src->Bounds();
  dng_simple_image dst(dng_int_rect(0, 0, int32(info.fActiveArea.Height()), int32(info.fActiveArea.Width())), 1,
                       dstType, gDefaultDNGAllocator);
  info.Linearize(host, *src, dst);
  return PlaneValues(dst, 0);
}

TEST(LinearizationTest, ValueTablesBlacksAndDeltas) {
  {
    // Direct path: white 4095, no black.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 4095;
    const auto out = Linearized(info, ttShort, ttShort, 4, 1, {4095, 0, 1024, 5000});
    // 1024 * 65535 / 4095 is 16387.75, which rounds to 16388; 5000 lies above white and is pinned
    // to 65535.
    EXPECT_EQ(out, (std::vector<double>{65535, 0, 16388, 65535}));
  }
  {
    // Black 256 on a 16-bit source: folded into the value table.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 4095;
    info.fBlackLevel[0][0][0] = 256;
    const auto out = Linearized(info, ttShort, ttShort, 4, 1, {0, 256, 257, 4095});
    // A sample below black is pinned to 0 and does not wrap around.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    // One step above black is 65535 / 3839, about 17, since the range is 4095 - 256.
    EXPECT_NEAR(out[2], 65535.0 / 3839, 1.0);
    EXPECT_EQ(out[3], 65535);
  }
  {
    // Black 256 with per-row deltas: the integer path; black + delta gives 0.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 4095;
    info.fBlackLevel[0][0][0] = 256;
    info.fBlackDeltaV = gDefaultDNGAllocator.Allocate(2 * sizeof(real64));
    info.fBlackDeltaV->Buffer_T<real64>()[0] = 10;
    info.fBlackDeltaV->Buffer_T<real64>()[1] = -6;
    info.RoundBlacks();
    // The row blacks are 256 + 10 = 266 and 256 - 6 = 250, so the first sample of each row sits
    // exactly on its black.
    const auto out = Linearized(info, ttShort, ttShort, 2, 2, {266, 1000, 250, 1000});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    // Range is white minus the largest black (266).
    EXPECT_NEAR(out[1], (1000 - 266) * 65535.0 / (4095 - 266), 1.0);
    // Row 1 subtracts its own black of 250 but is scaled by the same range as row 0: 750 * 65535 /
    // 3829, about 12837.
    EXPECT_NEAR(out[3], (1000 - 250) * 65535.0 / (4095 - 266), 1.0);
  }
  {
    // Column deltas and a 2 x 2 pattern, float destination.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 1000;
    info.fBlackLevelRepeatRows = info.fBlackLevelRepeatCols = 2;
    info.fBlackLevel[0][0][0] = 10;
    info.fBlackLevel[0][1][0] = 20;
    info.fBlackLevel[1][0][0] = 30;
    info.fBlackLevel[1][1][0] = 40;
    info.fBlackDeltaH = gDefaultDNGAllocator.Allocate(4 * sizeof(real64));
    for (int i = 0; i < 4; ++i) info.fBlackDeltaH->Buffer_T<real64>()[i] = i;
    info.RoundBlacks();
    const auto out = Linearized(info, ttShort, ttFloat, 4, 2, {500, 500, 500, 500, 500, 500, 500, 500});
    // The largest pattern black plus the largest column delta is 43, so the range is 957.
    const double range = 1000 - (40 + 3);
    // The pattern repeats every two columns while the deltas run on: row 0 is 10+0, 20+1, 10+2,
    // 20+3, and row 1 is the same with 30 and 40.
    const double blacks[8] = {10, 21, 12, 23, 30, 41, 32, 43};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], (500 - blacks[i]) / range, 1e-6) << i;
  }
  {
    // A table of 10 entries: 9 and above map as entry 9.
    dng_linearization_info info;
    // White applies to the table's output, not to the stored sample: the last entry, 900, is
    // exactly white.
    info.fWhiteLevel[0] = 900;
    info.fLinearizationTable = gDefaultDNGAllocator.Allocate(20);
    for (uint16 i = 0; i < 10; ++i) info.fLinearizationTable->Buffer_T<uint16>()[i] = uint16(i * 100);
    const auto out = Linearized(info, ttShort, ttShort, 4, 1, {3, 9, 10, 60000});
    // Sample 3 looks up 300, a third of white, which gives 21845.
    EXPECT_EQ(out, (std::vector<double>{std::floor(65535 * 300.0 / 900 + 0.5), 65535, 65535, 65535}));
  }
  {
    // 8-bit source with a black: the one-row table and the integer path.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 255;
    info.fBlackLevel[0][0][0] = 15;
    const auto out = Linearized(info, ttByte, ttShort, 3, 1, {15, 135, 255});
    EXPECT_EQ(out[0], 0);
    // 135 lies halfway between black 15 and white 255.
    EXPECT_NEAR(out[1], 65535.0 * 120 / 240, 1.0);
    EXPECT_EQ(out[2], 65535);
  }
  {
    // Float source: no clipping either way.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 2.0;
    const auto out = Linearized(info, ttFloat, ttFloat, 3, 1, {1.0, 3.0, -1.0});
    // Each sample is just divided by the white of 2.0, so 3.0 stays above one and -1.0 stays
    // negative.
    EXPECT_NEAR(out[0], 0.5, 1e-7);
    EXPECT_NEAR(out[1], 1.5, 1e-7);
    EXPECT_NEAR(out[2], -0.5, 1e-7);
  }
  {
    // 32-bit integer source: the real path, pinned.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 100000;
    info.fBlackLevel[0][0][0] = 1000;
    const auto out = Linearized(info, ttLong, ttFloat, 3, 1, {500, 50500, 200000});
    // The range is 99000: 500 lies below black and is pinned to 0, 50500 gives 49500 / 99000, and
    // 200000 is pinned to 1.
    EXPECT_NEAR(out[0], 0.0, 1e-7);
    EXPECT_NEAR(out[1], 0.5, 1e-6);
    EXPECT_NEAR(out[2], 1.0, 1e-7);
  }
  {
    // An active area: destination coordinates start at its corner and the
    // black pattern's phase with it.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 65535;
    info.fActiveArea = dng_int_rect(1, 1, 3, 3);
    info.fBlackLevelRepeatRows = 2;
    info.fBlackLevel[0][0][0] = 100;
    info.fBlackLevel[1][0][0] = 0;
    info.RoundBlacks();
    // The area covers rows 1 and 2 and columns 1 and 2, so only 1100, 1200, 1300 and 1400 are
    // used. The zeros around them would show up at once if the corner were ignored.
    const auto out = Linearized(info, ttShort, ttShort, 3, 3, {0, 0, 0, 0, 1100, 1200, 0, 1300, 1400});
    ASSERT_EQ(out.size(), 4u);
    const double range = 65535 - 100;
    // Image row 1 is the area's first row and takes pattern row 0: 1100 - 100. Counting the phase
    // from the image's top would subtract 0 here.
    EXPECT_NEAR(out[0], 1000 * 65535 / range, 1.0);
    EXPECT_NEAR(out[1], 1100 * 65535 / range, 1.0);
    // The second row of the area takes pattern row 1, whose black is 0, but shares the range.
    EXPECT_NEAR(out[2], 1300 * 65535 / range, 1.0);
  }
}

TEST(LinearizationTest, WhatLeavesTheSamplesAsTheyAre) {
  // Only 16-bit samples over the whole range, with nothing to subtract or
  // look up and the active area at the image's origin, are given back
  // as they are (and stage 1 then serves as stage 2).
  struct Case {
    const char* what;
    uint32 type;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*setup)(dng_linearization_info&);
    bool leaves;
  };
  const Case cases[] = {
      {"white 65535", ttShort, [](dng_linearization_info&) {}, true},
      {"white 65534", ttShort, [](dng_linearization_info& i) { i.fWhiteLevel[0] = 65534; }, false},
      {"black 1", ttShort, [](dng_linearization_info& i) { i.fBlackLevel[0][0][0] = 1; }, false},
      {"short value table", ttShort,
       [](dng_linearization_info& i) {
         // The table is the identity for 0 to 3 only. Larger samples map as its last entry, so
         // 65535 would become 3 and the samples do change.
         i.fLinearizationTable = gDefaultDNGAllocator.Allocate(4 * 2);
         for (uint16 v = 0; v < 4; ++v) i.fLinearizationTable->Buffer_T<uint16>()[v] = v;
       },
       false},
      {"8-bit samples", ttByte, [](dng_linearization_info&) {}, false},
      {"active area below the first row", ttShort,
       [](dng_linearization_info& i) { i.fActiveArea = dng_int_rect(1, 0, 2, 4); }, false},
  };
  const std::vector<double> values = {0, 1, 32768, 65535, 7, 8, 9, 10};
  for (const Case& c : cases) {
    dng_host host;
    dng_linearization_info info;
    // Set before the case's setup runs, so that the active-area case can replace it.
    info.fActiveArea = dng_int_rect(0, 0, 2, 4);
    c.setup(info);
    EXPECT_EQ(info.LeavesSamples(host, *ImageOf(4, 2, c.type, values)), c.leaves) << c.what;
    if (c.leaves) {
      // Checks the claim against the real computation: where the samples may be left alone,
      // linearizing them must return the same values, both ends of the range included.
      EXPECT_EQ(Linearized(info, c.type, ttShort, 4, 2, values), values) << c.what;
    }
  }
}

TEST(LinearizationTest, RoundBlacksAndMaxBlack) {
  dng_linearization_info info;
  info.fBlackLevel[0][0][0] = 7679999.3;
  info.RoundBlacks();
  // 7679999.3 * 256 is about 1.97e9, which still fits a signed 32-bit integer.
  EXPECT_EQ(info.fBlackDenom, 256);
  info.fBlackLevel[0][0][0] = 10000000;
  info.RoundBlacks();
  // 10000000 * 256 would be 2.56e9, past the signed 32-bit limit, so the denominator is halved;
  // times 128 it is 1.28e9.
  EXPECT_EQ(info.fBlackDenom, 128);

  info.fBlackLevel[0][0][0] = -5;
  info.fBlackLevel[0][0][1] = 3.001;
  info.fBlackDeltaH = gDefaultDNGAllocator.Allocate(sizeof(real64));
  info.fBlackDeltaH->Buffer_T<real64>()[0] = -0.3;
  info.RoundBlacks();
  // Negative blacks are raised to 0, whereas the negative delta below is kept.
  EXPECT_EQ(info.fBlackLevel[0][0][0], 0.0);
  // 3.001 * 256 is 768.256, which rounds to 768.
  EXPECT_EQ(info.fBlackLevel[0][0][1], 768.0 / 256);
  // -0.3 * 256 is -76.8, rounded to -77. This also shows the denominator back at 256 after the
  // large black is gone: with 128 the result would be -38 / 128.
  EXPECT_NEAR(info.fBlackDeltaH->Buffer_T<real64>()[0], -77.0 / 256, 1e-12);
  // The largest delta is added even when it is negative, so the maximum falls below 3.0 to about
  // 2.7.
  EXPECT_NEAR(info.MaxBlackLevel(1), 3.0 - 77.0 / 256, 1e-12);
}

TEST(LinearizationTest, Failures) {
  dng_host host;
  {
    // White equal to the largest black.
    dng_linearization_info info;
    info.fWhiteLevel[0] = 256;
    info.fBlackLevel[0][0][0] = 256;
    // The range would be 0, so this has to be rejected before anything is divided by it.
    EXPECT_EQ(DngErrorOf([&] { Linearized(info, ttShort, ttShort, 2, 1, {0, 0}); }), dng_error_bad_format);
    // Comparisons with NaN are false, so a test that merely asks whether the range is zero or less
    // would let this through.
    info.fWhiteLevel[0] = std::nan("");
    EXPECT_EQ(DngErrorOf([&] { Linearized(info, ttShort, ttShort, 2, 1, {0, 0}); }), dng_error_bad_format);
  }
  {
    dng_linearization_info info;
    // Float samples cannot go to a 16-bit destination; that is reported as a caller's mistake, not
    // as a bad file.
    EXPECT_EQ(DngErrorOf([&] { Linearized(info, ttFloat, ttShort, 2, 1, {0, 0}); }), dng_error_program);
  }
  // Tables that reach past the stream are end of file, before any
  // allocation of their size.
  DngRecipe s;
  s.samples.assign(s.width * s.height, 100);
  s.linearization = {0, 1000, 2000, 4095};
  s.white = {4095};
  // The file itself is valid. Only the counts in the parsed directory are altered afterwards, so
  // each error below comes from the count alone.
  std::string file = BuildDng(s);
  Parsed p = ParseBytes(file);
  ASSERT_EQ(p.error, 0);
  dng_ifd& m = *p.info->fIFD[p.info->fMainIndex];
  // At two bytes an entry this asks for almost 4 GB from a small file.
  m.fLinearizationTableCount = 0x7FFFFFFF;
  dng_stream stream(file.data(), uint32(file.size()));
  dng_linearization_info info;
  EXPECT_EQ(DngErrorOf([&] { info.Parse(host, stream, *p.info); }), dng_error_end_of_file);
  // Clears the first bad count, so the next error can only come from the delta table.
  m.fLinearizationTableCount = 0;
  // At eight bytes an entry the size no longer fits 32 bits, so the check must not rely on a
  // 32-bit product.
  m.fBlackLevelDeltaHCount = 0xFFFFFFFF;
  m.fBlackLevelDeltaHType = ttDouble;
  EXPECT_EQ(DngErrorOf([&] { info.Parse(host, stream, *p.info); }), dng_error_end_of_file);
}

}  // namespace

}  // namespace linearization_test
