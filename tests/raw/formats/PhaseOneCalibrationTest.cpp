// Phase One calibration blocks written entry by entry, and the opcodes they
// become: which entry acts in which readout mode, the tables' levels and
// areas, and damaged blocks that must change nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_phase_one_calibration.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/PhaseOneCalibrationWriter.h"

namespace phase_one_calibration_test {

namespace {

using kestrin_test::PhaseOneCalibrationData;
using kestrin_test::PhaseOneCalibrationWriter;

const dng_int_rect kImage(0, 0, 40, 60);
const dng_int_rect kQuadrants[4] = {dng_int_rect(0, 0, 16, 30), dng_int_rect(0, 30, 16, 60),
                                    dng_int_rect(16, 0, 40, 30), dng_int_rect(16, 30, 40, 60)};
const dng_int_rect kLeft(0, 0, 40, 30), kRight(0, 30, 40, 60);

struct Calibrated {
  wz_host host;
  wz_negative negative{host};
  uint32 Count() { return negative.OpcodeList1().Count(); }
  template <typename T>
  const T& Op(uint32 i) {
    return dynamic_cast<const T&>(negative.OpcodeList1().Entry(i));
  }
  const dng_opcode_MapTable& Map(uint32 i) { return Op<dng_opcode_MapTable>(i); }
};

wz_phase_one_calibration_inputs Inputs(uint32 mode, uint64 length, real64 temperature = 0.0, uint32 scale = 1) {
  wz_phase_one_calibration_inputs in;
  in.fOffset = 3;  // the block need not start the stream
  in.fLength = length;
  in.fReadoutMode = mode;
  in.fTemperature = temperature;
  in.fCurveScale = scale;
  in.fSplitColumn = 30;
  in.fSplitRow = 16;
  return in;
}

void Apply(Calibrated& c, const std::string& block, wz_phase_one_calibration_inputs in, bool bigStream = false) {
  const std::string bytes = "xyz" + block;
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  stream.SetBigEndian(bigStream);
  wz_apply_phaseone_calibration(c.host, c.negative, stream, in, kImage, 1);
  EXPECT_EQ(stream.IsBigEndian(), bigStream);
}

void Apply(Calibrated& c, const PhaseOneCalibrationWriter& w, uint32 mode, real64 temperature = 0.0, uint32 scale = 1) {
  const std::string block = w.Block();
  Apply(c, block, Inputs(mode, block.size(), temperature, scale));
}

PhaseOneCalibrationData FourOutput(const PhaseOneCalibrationWriter& w, bool bigEntry, real32 linear,
                                   uint32 version = 1) {
  PhaseOneCalibrationData d = w.Data();
  d.Order(bigEntry).U16(version);
  // Linear terms at 2/3, 8/9, 12/13, 16/17 (other modes / mode 0); no
  // quadratic terms; slope 0.001 per degree from 20 degrees.
  for (uint32 k = 0; k < 20; ++k) {
    real32 v = 0.0f;
    if (k == 3 || k == 9 || k == 13 || k == 17) v = linear * real32(k);
    if (k == 2 || k == 8 || k == 12 || k == 16) v = -0.5f;
    if (k == 6) v = 0.001f;
    if (k == 7) v = 20.0f;
    d.F32(v);
  }
  return d;
}

TEST(PhaseOneCalibration, FourOutputUsesTheLastEntryOnly) {
  for (bool bigBlock : {false, true}) {
    PhaseOneCalibrationWriter w(bigBlock);
    w.Add(1054, FourOutput(w, false, 0.5f)).Add(1054, FourOutput(w, true, 0.01f));
    Calibrated c;
    Apply(c, w, 0, 30.0);
    ASSERT_EQ(c.Count(), 4u) << bigBlock;
    const uint32 slot[4] = {3, 9, 13, 17};
    for (uint32 q = 0; q < 4; ++q) {
      EXPECT_EQ(c.Map(q).AreaSpec().Area(), kQuadrants[q]);
      // a' = 0.01 k + (30 - 20) 0.001
      const real64 a = real64(0.01f * real32(slot[q])) + 10.0 * real64(0.001f);
      EXPECT_EQ(c.Map(q).Table()[1000], uint16(1000 + a * 1000 + 0.5)) << q;
      EXPECT_EQ(c.Map(q).Table()[0], 0);
      EXPECT_EQ(c.Map(q).Table()[65535], 65535);
    }
  }
  // Other modes take the other column; a version other than 1 adds nothing.
  PhaseOneCalibrationWriter w;
  w.Add(1054, FourOutput(w, false, 0.01f));
  Calibrated other;
  Apply(other, w, 2, 20.0);
  ASSERT_EQ(other.Count(), 4u);
  EXPECT_EQ(other.Map(0).Table()[1000], 500);
  PhaseOneCalibrationWriter v;
  v.Add(1054, FourOutput(v, false, 0.01f, 2));
  Calibrated none;
  Apply(none, v, 0);
  EXPECT_EQ(none.Count(), 0u);
}

// Quadrants at every knot: top-left 1000 (k + 1), top-right the same but
// 500 at knot 0, so that its table rises from twice toward once.
PhaseOneCalibrationData Curves(const PhaseOneCalibrationWriter& w, bool flatTopRight = false) {
  PhaseOneCalibrationData d = w.Data();
  for (uint32 q = 0; q < 4; ++q)
    for (uint32 k = 0; k < 16; ++k) d.U32(q == 1 && flatTopRight ? 800 : q == 1 && k == 0 ? 500 : 1000 * (k + 1));
  return d.U32(0);
}

TEST(PhaseOneCalibration, ResponseCurveFollowsTheReadoutMode) {
  struct Case {
    uint32 mode;
    std::vector<uint32> tags;  // the curve entries present, the middle one marked
    uint32 tables;
    uint16 topRightAt1000;  // 1667 with the scale, 2000 with twice the scale
  } cases[] = {
      {0, {1055}, 4, 1667},
      {1, {1055}, 4, 2000},
      {2, {1055}, 0, 0},
      {3, {1055, 1058}, 0, 0},
      {2, {1055, 1058}, 4, 1667},
      {1, {1057, 1055}, 4, 1667},
      {0, {1056, 1055, 1056}, 4, 1667},
  };
  for (const Case& k : cases) {
    PhaseOneCalibrationWriter w;
    for (const uint32& tag : k.tags) w.Add(tag, Curves(w, tag == 1056 && &tag == &k.tags.front()));
    Calibrated c;
    Apply(c, w, k.mode);
    ASSERT_EQ(c.Count(), k.tables) << k.mode << " " << k.tags.size();
    if (k.tables == 0) continue;
    for (uint32 q = 0; q < 4; ++q) EXPECT_EQ(c.Map(q).AreaSpec().Area(), kQuadrants[q]);
    EXPECT_EQ(c.Map(0).Table()[1000], 1000);
    EXPECT_EQ(c.Map(1).Table()[1000], k.topRightAt1000) << k.mode;
    EXPECT_EQ(c.Map(1).Table()[200], 400);
  }
  // Measured levels that stay flat or are 0 divide by zero: nothing.
  PhaseOneCalibrationWriter flat;
  flat.Add(1055, Curves(flat, true));
  Calibrated c;
  Apply(c, flat, 0);
  EXPECT_EQ(c.Count(), 0u);
  PhaseOneCalibrationWriter zero;
  PhaseOneCalibrationData d = zero.Data();
  for (uint32 i = 0; i < 65; ++i) d.U32(i == 16 ? 0 : 1000 * (i % 16 + 1));
  zero.Add(1055, d);
  Calibrated z;
  Apply(z, zero, 0);
  EXPECT_EQ(z.Count(), 0u);
}

PhaseOneCalibrationData HalfQuadratic(const PhaseOneCalibrationWriter& w, real32 b, uint32 version = 1) {
  PhaseOneCalibrationData d = w.Data();
  d.Order(true).U16(version);
  // Mode 1 reads c0, c2, c4; the others c1, c3, c5. b' = b + (T - 20) 0.05.
  const real32 c[8] = {3.0f, 3.0f, b, b, 0.0f, 0.0f, 0.05f, 20.0f};
  for (real32 v : c) d.F32(v);
  return d;
}

TEST(PhaseOneCalibration, HalfImageCurvesPickTheirHalf) {
  // b' exactly 0 gives the forward table over the right half.
  PhaseOneCalibrationWriter w;
  w.Add(1049, HalfQuadratic(w, -0.5f));
  for (uint32 mode : {0u, 1u}) {
    Calibrated c;
    Apply(c, w, mode, 30.0);
    ASSERT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Map(0).AreaSpec().Area(), kRight);
    EXPECT_EQ(c.Map(0).Table()[100], 103);
  }
  // Below 0: the inverse form over the left half, i - i d / (i + d).
  Calibrated left;
  Apply(left, w, 0, 20.0);
  ASSERT_EQ(left.Count(), 1u);
  EXPECT_EQ(left.Map(0).AreaSpec().Area(), kLeft);
  EXPECT_EQ(left.Map(0).Table()[100], 189);  // d = 3 - 50 = -47: 100 + 4700 / 53
  PhaseOneCalibrationWriter v;
  v.Add(1049, HalfQuadratic(v, 0.0f, 0));
  Calibrated none;
  Apply(none, v, 0);
  EXPECT_EQ(none.Count(), 0u);

  // Offsets: mode 0 takes the second set, F = 1 the right half.
  PhaseOneCalibrationWriter o;
  PhaseOneCalibrationData d = o.Data();
  const int32 ya[5] = {1, 1, 1, 1, 1}, yb[5] = {10, 20, 20, -30, 5};
  const int32 xa[5] = {100, 200, 300, 400, 500}, xb[5] = {100, 200, 300, 400, 65535};
  for (int32 v5 : ya) d.U32(uint32(v5));
  for (int32 v5 : yb) d.U32(uint32(v5));
  for (int32 v5 : xa) d.U32(uint32(v5));
  for (int32 v5 : xb) d.U32(uint32(v5));
  for (uint32 i = 0; i < 8; ++i) d.U32(0);
  d.U32(1);
  o.Add(1051, d);
  Calibrated off;
  Apply(off, o, 0);
  ASSERT_EQ(off.Count(), 1u);
  EXPECT_EQ(off.Map(0).AreaSpec().Area(), kRight);
  const uint16* t = off.Map(0).Table();
  EXPECT_EQ(t[50], 55);
  EXPECT_EQ(t[150], 150 + 10 + 5);
  EXPECT_EQ(t[350], 350 + 20 - 25);
  EXPECT_EQ(t[65535], 65535);
  EXPECT_EQ(t[0], 0);
}

TEST(PhaseOneCalibration, PolynomialOnlyInModeZero) {
  PhaseOneCalibrationWriter w;
  w.Add(1050, w.Data().F32(2.0f).F32(0.25f).F32(0.0f).F32(0.5f));
  Calibrated zero, one;
  Apply(zero, w, 0);
  Apply(one, w, 1);
  EXPECT_EQ(one.Count(), 0u);
  ASSERT_EQ(zero.Count(), 1u);
  const auto& p = zero.Op<dng_opcode_MapPolynomial>(0);
  EXPECT_EQ(p.AreaSpec().Area(), kImage);
  ASSERT_EQ(p.Degree(), 3u);
  EXPECT_EQ(p.Coefficient(0), 2.0);
  EXPECT_EQ(p.Coefficient(1), 1.25);
  EXPECT_EQ(p.Coefficient(3), 0.5);
}

TEST(PhaseOneCalibration, GainCurvesSkipNeutralQuadrants) {
  auto gains = [](const PhaseOneCalibrationWriter& w, const int32(&knots)[7]) {
    PhaseOneCalibrationData d = w.Data();
    for (int32 k : knots) d.U32(uint32(k));
    for (uint32 q = 0; q < 4; ++q)
      for (uint32 i = 0; i < 7; ++i) d.U32(q == 0 ? 10000 : q == 1 ? 12000 : 10000 + 1000 * i);
    return d.U32(1);
  };
  PhaseOneCalibrationWriter w;
  w.Add(1073, gains(w, {1000, 2000, 3000, 4000, 5000, 6000, 7000}));
  Calibrated c;
  Apply(c, w, 0);
  ASSERT_EQ(c.Count(), 3u);
  for (uint32 q = 0; q < 3; ++q) EXPECT_EQ(c.Map(q).AreaSpec().Area(), kQuadrants[q + 1]);
  EXPECT_EQ(c.Map(0).Table()[500], 600);      // gain of the first knot held below it
  EXPECT_EQ(c.Map(1).Table()[500], 500);      // 1.0 up to K1
  EXPECT_EQ(c.Map(1).Table()[1500], 1575);    // halfway from 1.0 to 1.1
  EXPECT_EQ(c.Map(1).Table()[60000], 65535);  // 1.6 held, clamped
  PhaseOneCalibrationWriter bad;
  bad.Add(1073, gains(bad, {1000, 2000, 2000, 4000, 5000, 6000, 7000}));
  Calibrated none;
  Apply(none, bad, 0);
  EXPECT_EQ(none.Count(), 0u);
}

TEST(PhaseOneCalibration, DefectsAndGainGrids) {
  PhaseOneCalibrationWriter w;
  PhaseOneCalibrationData defects = w.Data();
  defects.U16(5).U16(7).U16(129).U16(0);   // pixel at row 7, column 5
  defects.U16(9).U16(0).U16(131).U16(0);   // column 9
  defects.U16(11).U16(0).U16(137).U16(0);  // column 11
  defects.U16(13).U16(3).U16(130).U16(0);  // ignored
  w.Add(1024, defects);
  // Grid over (2, 4) to (2 + 30 - 10, 4 + 40 - 10) with 10-pixel spacing.
  PhaseOneCalibrationData grid = w.Data();
  grid.U16(4).U16(2).U16(40).U16(30).U16(10).U16(10).U32(0);
  for (uint32 i = 0; i < 12; ++i) grid.U16(32768 + 100 * i);
  w.Add(1040, grid);
  PhaseOneCalibrationData colour = w.Data();
  colour.U16(4).U16(2).U16(40).U16(30).U16(10).U16(10).U32(0);
  for (uint32 i = 0; i < 24; ++i) colour.U16(i % 2 ? 16384 : 65535);
  w.Add(1035, colour);
  // One point per row.
  PhaseOneCalibrationData thin = w.Data();
  thin.U16(0).U16(0).U16(10).U16(30).U16(10).U16(10).U32(0);
  for (uint32 i = 0; i < 6; ++i) thin.U16(40000);
  w.Add(1040, thin).Add(1046, thin);
  Calibrated c;
  Apply(c, w, 0);
  ASSERT_EQ(c.Count(), 4u);
  const auto& bad = c.Op<dng_opcode_FixBadPixelsList>(0);
  EXPECT_EQ(bad.BayerPhase(), 1u);
  ASSERT_EQ(bad.BadPixels().PointCount(), 1u);
  EXPECT_EQ(bad.BadPixels().Point(0), dng_int_point(7, 5));
  ASSERT_EQ(bad.BadPixels().RectCount(), 2u);
  EXPECT_EQ(bad.BadPixels().Rect(0), dng_int_rect(0, 9, 40, 10));

  const auto& all = c.Op<dng_opcode_GainMap>(1);
  EXPECT_EQ(all.AreaSpec().Area(), dng_int_rect(2, 4, 22, 34));
  EXPECT_EQ(all.Grid().Points(), dng_int_point(3, 4));
  EXPECT_DOUBLE_EQ(all.Grid().Origin().v, 2.5 / 40);
  EXPECT_DOUBLE_EQ(all.Grid().Spacing().h, 10.0 / 60);
  EXPECT_FLOAT_EQ(all.Grid().Entry(1, 2, 0), (32768 + 600) / 32768.0f);
  // Phase 1: red and blue sites at (even row, even column) and (odd, odd).
  const auto& red = c.Op<dng_opcode_GainMap>(2);
  const auto& blue = c.Op<dng_opcode_GainMap>(3);
  EXPECT_EQ(red.AreaSpec().Area(), dng_int_rect(2, 4, 22, 34));
  EXPECT_EQ(blue.AreaSpec().Area(), dng_int_rect(3, 5, 22, 34));
  EXPECT_EQ(red.AreaSpec().RowPitch(), 2u);
  EXPECT_FLOAT_EQ(red.Grid().Entry(0, 0, 0), 65535 / 32768.0f);
  EXPECT_FLOAT_EQ(blue.Grid().Entry(0, 0, 0), 0.5f);
}

TEST(PhaseOneCalibration, DamagedBlocksChangeNothing) {
  PhaseOneCalibrationWriter w;
  w.Add(1050, w.Data().F32(1).F32(0).F32(0).F32(0)).Add(1054, FourOutput(w, false, 0.01f));
  const std::string good = w.Block();
  auto count = [](std::string block, uint64 length) {
    Calibrated c;
    Apply(c, block, Inputs(0, length));
    return c.Count();
  };
  EXPECT_EQ(count(good, good.size()), 5u);
  std::string mark = good;
  mark[1] = 'M';
  EXPECT_EQ(count(mark, good.size()), 0u);
  EXPECT_EQ(count(good, 11), 0u);
  for (uint32 directory : {8u, uint32(good.size()) - 3}) {
    std::string moved = good;
    moved[8] = char(directory & 0xFF);
    moved[9] = char(directory >> 8);
    EXPECT_EQ(count(moved, good.size()), 0u) << directory;
  }
  // A block cut short keeps the entries that still fit in it.
  for (uint64 cut = 12; cut < good.size(); cut += 7) EXPECT_LT(count(good.substr(0, cut), cut), 5u) << cut;
  EXPECT_EQ(count(good.substr(0, good.size() - 1), good.size() - 1), 1u);
  // A damaged last 1054 is not replaced by the one before it.
  PhaseOneCalibrationWriter two;
  two.Add(1054, FourOutput(two, false, 0.01f)).Add(1054, FourOutput(two, false, 0.02f));
  const std::string pair = two.Block();
  EXPECT_EQ(count(pair, pair.size()), 4u);
  EXPECT_EQ(count(pair.substr(0, pair.size() - 1), pair.size() - 1), 0u);
  // A block claimed longer than the stream is end of file.
  Calibrated c;
  EXPECT_EQ(DngErrorOf([&] { Apply(c, good, Inputs(0, good.size() + 1)); }), dng_error_end_of_file);
  EXPECT_EQ(c.Count(), 0u);
}

}  // namespace

}  // namespace phase_one_calibration_test
