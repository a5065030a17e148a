// Streams, fixed-point numbers, lightness, 3x4 matrices and device models.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvStream.h"

using namespace zelv_test;

TEST(ZelvStreams, ByteOrderLimitsAndWriting) {
  uint8_t buf[16] = {};
  ZelvPtrStream w = ZelvPtrStream::Writable(buf, 12);
  w.Write16(0x0102);
  w.Write32(0x03040506);
  w.WriteByte(7);
  w.WriteZeros(5);
  EXPECT_EQ(w.position, 12u);
  EXPECT_EQ(StatusOf([&] { w.WriteByte(1); }), F("eof "));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[5], 6);

  ZelvPtrStream r(buf, 12);
  EXPECT_EQ(StatusOf([&] { r.WriteByte(1); }), F("gen "));
  EXPECT_EQ(r.Read16(), 0x0102);
  EXPECT_EQ(r.Read32(), 0x03040506u);
  r.position = 0;
  r.bigEndian = false;
  EXPECT_EQ(r.Read16(), 0x0201);
  r.bigEndian = true;
  uint16_t a[2];
  r.position = 0;
  r.Read16Array(2, a);
  EXPECT_EQ(a[1], 0x0304);
  EXPECT_EQ(StatusOf([&] { r.Read16Array(-1, a); }), F("eof "));
  r.position = 10;
  EXPECT_EQ(StatusOf([&] { r.Read32(); }), F("eof "));
  r.position = 0xFFFFFFFEu;
  EXPECT_EQ(StatusOf([&] { r.Read32(); }), F("eof "));  // the end wraps
  const uint8_t one[4] = {0x3F, 0x80, 0, 0};
  ZelvPtrStream f(one, 4);
  EXPECT_EQ(f.ReadFloat32(), 1.0f);
  ZelvStreamAdvance(f, 7);
  EXPECT_EQ(f.position, 11u);
  EXPECT_EQ(StatusOf([&] { ZelvStreamAdvance(f, 0xFFFFFFFFu); }), F("eof "));
}

TEST(ZelvColorMath, NumbersAndLightness) {
  uint32_t out = 5;
  EXPECT_FALSE(ZelvCheckedAdd(0xFFFFFFFFu, 1, out));
  EXPECT_EQ(out, 5u);
  EXPECT_TRUE(ZelvCheckedAdd(0xFFFFFFFEu, 1, out));
  EXPECT_EQ(out, 0xFFFFFFFFu);

  struct Fixed {
    double v;
    int32_t fixed;
  } fixed[] = {{1.0, 0x10000},     {-1.0, -0x10000},          {0.5 / 65536, 1},     {-0.5 / 65536, 0},
               {-1.5 / 65536, -1}, {32767.99998, 0x7FFFFFFF}, {-32768.0, INT32_MIN}};
  for (const auto& k : fixed) EXPECT_EQ(ZelvToS15Fixed16(k.v), k.fixed) << k.v;
  EXPECT_EQ(ZelvRoundHalfAway(2.5f), 3.0f);
  EXPECT_EQ(ZelvRoundHalfAway(-2.5f), -3.0f);
  EXPECT_EQ(ZelvClamp(0.0, 1.5, 1.0), 1.0);

  const double eps = 0.008856451679035631;
  EXPECT_NEAR(ZelvLightness(eps), 8.0, 1e-12);
  EXPECT_DOUBLE_EQ(ZelvInverseLightness(8.0), 8.0 / 903.2962962962963);
  EXPECT_DOUBLE_EQ(ZelvLightness(-0.5), -ZelvLightness(0.5));
  EXPECT_NEAR(ZelvInverseLightness(ZelvLightness(0.18)), 0.18, 1e-12);
  EXPECT_DOUBLE_EQ(ZelvLightness(1.0), 100.0);

  struct Space {
    const char code[5];
    uint32_t channels;
  } spaces[] = {{"GRAY", 1},  {"2CLR", 2}, {"YCbr", 3}, {"Lab ", 3}, {"CMYK", 4}, {"9CLR", 9},
                {"FCLR", 15}, {"CMY ", 0}, {"HSV ", 0}, {"GCLR", 0}, {"1CLR", 0}};
  for (const auto& s : spaces) {
    EXPECT_EQ(ZelvColorSpaceChannels(ZelvFourCC(s.code)), s.channels) << s.code;
    EXPECT_EQ(StatusOf([&] { ZelvColorSpaceChannelCount(ZelvFourCC(s.code)); }), s.channels ? 0u : F("bPro"));
  }
}

TEST(ZelvColorMath, AffineMatrices) {
  ZelvMatrix34 m{{2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 8, 3}};
  ZelvMatrix34 inv = m;
  ASSERT_TRUE(ZelvMatrixInvert(inv));
  const ZelvMatrix34 id = ZelvMatrixMultiply(inv, m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1.0 : 0.0, 1e-15);
  double p[3] = {1, 1, 1};
  ZelvMatrixApply(m, p);
  EXPECT_EQ(p[2], 11.0);

  ZelvMatrix34 tiny{{1e-7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  EXPECT_FALSE(ZelvMatrixInvert(tiny));
  EXPECT_EQ(tiny.at(0, 0), 1e-7);

  // The f-values matrix and its inverse.
  ZelvMatrix34 lab, toF;
  ZelvMatrixSetFValuesToLab(lab);
  ASSERT_TRUE(ZelvMatrixSetLabToFValues(toF));
  double white[3] = {100.0 / 160.0 * 1.16 - 0.0, 0, 0};  // any point round-trips
  white[1] = 0.7;
  white[2] = 0.3;
  double q[3] = {white[0], white[1], white[2]};
  ZelvMatrixApply(lab, q);
  ZelvMatrixApply(toF, q);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], white[i], 1e-12);

  const double d50[3] = {0.9642, 1.0, 0.8249}, d65[3] = {0.9505, 1.0, 1.089};
  ZelvMatrix34 a;
  ASSERT_TRUE(ZelvBradfordAdaptation(d50, d50, a));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.at(r, c), r == c ? 1.0 : 0.0, 1e-12);
  ASSERT_TRUE(ZelvBradfordAdaptation(d65, d50, a));
  double w[3] = {d65[0], d65[1], d65[2]};
  ZelvMatrixApply(a, w);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], d50[i], 1e-12);
  const double black[3] = {0, 0, 0};
  EXPECT_FALSE(ZelvBradfordAdaptation(black, d50, a));

  // Rounding with carry keeps each row's sum within one step.
  ZelvMatrix34 r{{0.1, 0.2, 0.3, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0.123456789, -0.7, 0.25, 0.45, 0}};
  const ZelvMatrix34 before = r;
  ZelvMatrixRoundWithCarry(r, 65536);
  for (int row = 0; row < 3; ++row) {
    double sb = 0, sa = 0;
    for (int c = 0; c < 4; ++c) {
      sb += before.at(row, c);
      sa += r.at(row, c);
      EXPECT_EQ(std::round(r.at(row, c) * 65536), r.at(row, c) * 65536);
    }
    EXPECT_LE(std::fabs(sa - sb), 1.0 / 65536) << row;
  }

  ZelvMatrix34 fit{{0.5, 0.3, 0.2, 0, 0.2, 0.7, 0.1, 0, 0.0, 0.1, 0.9, 0}};
  EXPECT_TRUE(ZelvMatrixFitToWhite(fit, 1.01, 1.0, 0.99, 0.02));
  EXPECT_NEAR(fit.at(0, 0) + fit.at(0, 1) + fit.at(0, 2), 1.01, 1e-12);
  ZelvMatrix34 far = fit;
  EXPECT_FALSE(ZelvMatrixFitToWhite(far, 1.5, 1.0, 1.0, 0.02));
  EXPECT_EQ(far.v[0], fit.v[0]);  // untouched unless every row passes
}

TEST(ZelvColorMath, CurvesDeviceModelsAndFloatMatrices) {
  ZelvCurveRecord table;
  table.kind = 5;
  for (int i = 0; i < 256; ++i) table.table[i] = i * i;
  EXPECT_EQ(ZelvEvaluateCurve(0, 2, 2, table), 255.0 * 255.0);
  EXPECT_EQ(ZelvEvaluateCurve(0, 2, 9, table), 255.0 * 255.0);  // clamped
  EXPECT_DOUBLE_EQ(ZelvEvaluateCurve(0, 255, 10.5, table), 110.5);
  EXPECT_EQ(ZelvEvaluateCurve(1, 1, 0.3, table), 0.0);
  ZelvCurveRecord identity;
  EXPECT_EQ(ZelvEvaluateCurve(-1, 1, 0.25, identity), 0.25);
  ZelvCurveRecord bad;
  bad.kind = 2;
  EXPECT_EQ(StatusOf([&] { ZelvEvaluateCurve(0, 1, 0.5, bad); }), F("parm"));

  // A 2x2x2 grid whose first output follows the first input: trilinear
  // interpolation is linear along it.
  ZelvDeviceModel grid;
  grid.kind = 3;
  for (int i = 0; i < 3; ++i) grid.gridSize[i] = 2;
  grid.grid.resize(8 * 3);
  for (int n = 0; n < 8; ++n) {
    grid.grid[n * 3] = (n & 4) ? 255 : 0;
    grid.grid[n * 3 + 1] = (n & 2) ? 255 : 0;
    grid.grid[n * 3 + 2] = 51;
  }
  double xyz[3];
  ZelvEvaluateDeviceModel(grid, 0.25, 0.5, 0.9, 0, false, xyz);
  EXPECT_NEAR(xyz[0], 0.25, 1e-12);
  EXPECT_NEAR(xyz[1], 0.5, 1e-12);
  EXPECT_NEAR(xyz[2], 0.2, 1e-12);
  // The 4-D form: slices of the first axis joined linearly.
  ZelvDeviceModel four = grid;
  four.kind = 4;
  four.gridSize[3] = 2;
  four.grid.assign(16 * 3, 0);
  for (int n = 8; n < 16; ++n) four.grid[n * 3 + 2] = 255;
  ZelvEvaluateDeviceModel(four, 0.75, 0, 0, 0, false, xyz);
  EXPECT_NEAR(xyz[2], 0.75, 1e-12);
  four.gridSize[2] = 1;
  EXPECT_EQ(StatusOf([&] { ZelvEvaluateDeviceModel(four, 0, 0, 0, 0, false, xyz); }), F("parm"));

  // One channel mapped to its range, through the matrices (stored by column).
  ZelvDeviceModel gray;
  gray.kind = 1;
  gray.outputRange[0][0] = 0;
  gray.outputRange[0][1] = 2;
  gray.middleRange[0][1] = 2;
  gray.matrix2[1] = 0.5;  // row 1, column 0
  ZelvEvaluateDeviceModel(gray, 0.5, 0, 0, 0, true, xyz);
  EXPECT_NEAR(xyz[0], 1.0, 1e-12);
  EXPECT_NEAR(xyz[1], 0.5, 1e-12);
  ZelvDeviceModel negative;
  negative.kind = 2;
  negative.outputRange[0][0] = -1;
  negative.middleRange[0][0] = -1;
  ZelvEvaluateDeviceModel(negative, -0.5, 0, 0, 0, false, xyz);
  EXPECT_EQ(xyz[0], 0.0);  // clamped at 0 from below

  Context c;
  const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ZelvFloatMatrix m(c, 3, 3, values);
  EXPECT_EQ(m.Values()[11], 12.0f);
  EXPECT_EQ(StatusOf([&] { ZelvFloatMatrix big(c, 5, 3, values); }), F("uPro"));
}
