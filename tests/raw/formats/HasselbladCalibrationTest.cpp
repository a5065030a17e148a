// Hasselblad calibration blocks written in the maker's layout, read through
// the engine's parse of a written file, and the opcodes they become.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_hasselblad_calibration.h"
#include "raw/formats/wz_hasselblad_diffusion.h"
#include "raw/formats/wz_hasselblad_special_range.h"
#include "raw/formats/wz_hasselblad_stitch.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/HasselbladImages.h"
#include "tests/support/HasselbladWriter.h"

namespace {

using kestrin_test::HasselbladRecipe;
using kestrin_test::WriteHasselblad;

struct Calibrated {
  // The host is declared before the negative, which is constructed from it and must be destroyed
  // first.
  wz_host host;
  wz_negative negative{host};
  wz_info info;
  int32 error = 0;
  // An imageWidth of 0 means the recipe's own width; another value gives a stage-1 image that
  // disagrees with the file. The area is the one to trim to, and an empty area adds no trim.
  Calibrated(const HasselbladRecipe& r, const dng_int_rect& area, uint32 imageWidth = 0, bool bigStream = false) {
    const std::string file = WriteHasselblad(r);
    // Runs the whole chain and keeps the code of a thrown error, 0 if none was thrown, so that a
    // test can check refusals and successes alike. After an error the lists may be incomplete,
    // hence the checks of error before the lists are read.
    error = DngErrorOf([&] {
      dng_stream stream(file.data(), uint32(file.size()));
      info.Parse(host, stream);
      info.PostParse(host);
      const uint32 w = imageWidth ? imageWidth : r.width;
      negative.SetStage1Image(kestrin_test::HasselbladImage(host, w, r.height, std::vector<uint16>(w * r.height)));
      // Set after parsing, so the flag affects the calibration step alone.
      stream.SetBigEndian(bigStream);
      wz_add_hasselblad_opcodes(host, negative, stream, info, area);
      // The calibration step may switch the byte order while it reads, but has to leave the stream
      // as it found it.
      EXPECT_EQ(stream.IsBigEndian(), bigStream);
    });
  }
  // The cast to a reference throws if the parse made another kind of shared data, so a wrong type
  // cannot pass unnoticed.
  const wz_shared& Shared() const { return dynamic_cast<const wz_shared&>(*info.fShared); }
  // Turns a list into short names in the order of application, so that one comparison covers
  // kinds, count and order. Any number but 1 selects list 2.
  std::vector<std::string> Kinds(uint32 list) {
    dng_opcode_sequence& l = list == 1 ? negative.OpcodeList1() : negative.OpcodeList2();
    std::vector<std::string> out;
    for (uint32 i = 0; i < l.Count(); ++i) {
      const dng_opcode& o = l.Entry(i);
      if (dynamic_cast<const dng_opcode_HasselbladSignedSpecialRange*>(&o))
        out.push_back("range");
      else if (dynamic_cast<const dng_opcode_HasselbladDiffusion*>(&o))
        out.push_back("diffusion");
      else if (dynamic_cast<const dng_opcode_HasselbladStitch*>(&o))
        out.push_back("stitch");
      else if (dynamic_cast<const dng_opcode_GainMap*>(&o))
        out.push_back("gain");
      else if (dynamic_cast<const dng_opcode_FixBadPixelsList*>(&o))
        out.push_back("column");
      else if (dynamic_cast<const dng_opcode_MapPolynomial*>(&o))
        out.push_back("poly");
      else if (dynamic_cast<const dng_opcode_MapTable*>(&o))
        out.push_back("table");
      else if (dynamic_cast<const dng_opcode_DeltaPerRow*>(&o))
        out.push_back("rows");
      else if (dynamic_cast<const dng_opcode_TrimBounds*>(&o))
        out.push_back("trim");
      else
        out.push_back(o.OpcodeID() == 0 ? "private" : "other");
    }
    return out;
  }
};

using Kinds = std::vector<std::string>;
// Top, left, bottom, right: 36 rows by 60 columns inside the 40 by 64 image.
const dng_int_rect kArea(2, 2, 38, 62);

std::vector<int16> DiffusionRows(uint32 rows, uint32 perRow) {
  std::vector<int16> v;
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 k = 0; k < perRow; ++k) v.push_back(int16(100 * (k + 1) + r));
  return v;
}

TEST(HasselbladCalibration, BlockEntriesBecomeOpcodes) {
  HasselbladRecipe r;
  r.model = 6;
  r.block.diffusion = DiffusionRows(40, 10);
  r.block.hasColumns = true;
  // Type 4, a column at the width and a row at the height are ignored.
  r.block.columns = {5, 1, 0, 6, 4, 0, 64, 1, 0, 7, 2, 10, 8, 1, 40};
  struct Case {
    uint64 flags;
    Kinds list1;
  };
  // Without flags there are diffusion, the two usable columns and the trim. Bit 32 puts the range
  // repair in front, bit 13 removes diffusion, and bits 14 and 29 together remove the columns,
  // while bit 14 alone changes nothing.
  const Case cases[] = {
      {0, {"diffusion", "column", "column", "trim"}},
      {uint64(1) << 32, {"range", "diffusion", "column", "column", "trim"}},
      {uint64(1) << 13, {"column", "column", "trim"}},
      {(uint64(1) << 14) | (uint64(1) << 29), {"diffusion", "trim"}},
      {uint64(1) << 14, {"diffusion", "column", "column", "trim"}},
  };
  for (const Case& c : cases) {
    r.flags = c.flags;
    Calibrated cal(r, kArea);
    ASSERT_EQ(cal.error, 0);
    EXPECT_EQ(cal.Kinds(1), c.list1) << std::hex << c.flags;
    EXPECT_TRUE(cal.Kinds(2).empty());
  }
  Calibrated cal(r, kArea);
  // The recipe still has the flags of the last case, so the columns are entries 1 and 2 and the
  // trim is entry 3. The cast is the check here: it throws if entry 1 is of another type.
  const auto& column = dynamic_cast<const dng_opcode_FixBadPixelsList&>(cal.negative.OpcodeList1().Entry(1));
  (void)column;
  EXPECT_EQ(dynamic_cast<const dng_opcode_TrimBounds&>(cal.negative.OpcodeList1().Entry(3)).Bounds(), kArea);
  // The block's signature sets its byte order, whatever the stream's.
  r.flags = 0;
  EXPECT_EQ(Calibrated(r, kArea, 0, true).Kinds(1), cases[0].list1);
  // Nothing at all without a block or flags, but the trim.
  r.calibration = false;
  r.flags = 0;
  EXPECT_EQ(Calibrated(r, kArea).Kinds(1), Kinds{"trim"});
  // An empty area drops the trim as well, which leaves the list empty. Other tests use this to see
  // just the opcodes they are about.
  EXPECT_TRUE(Calibrated(r, dng_int_rect()).Kinds(1).empty());
}

TEST(HasselbladCalibration, RefusedBlocks) {
  HasselbladRecipe r;
  // The image is 66 columns wide and the file says 64.
  EXPECT_EQ(Calibrated(r, kArea, 66).error, dng_error_bad_format);
  r.block.diffusion = DiffusionRows(40, 10);
  r.block.diffusionKind = 9;
  EXPECT_EQ(Calibrated(r, kArea).error, dng_error_bad_format);
  // Version 31 does not check the header's kind.
  r.block.version = 31;
  EXPECT_EQ(Calibrated(r, kArea).error, 0);
  // A table cut short by the block's end.
  r.block.version = 30;
  // The kind is set back to an accepted one, so that the short table alone can cause the error: 30
  // rows of 10 values for an image of 40 rows.
  r.block.diffusionKind = 10;
  r.block.diffusion.resize(30 * 10);
  EXPECT_EQ(Calibrated(r, kArea).error, dng_error_end_of_file);
}

TEST(HasselbladCalibration, DiffusionRecordsAreDerived) {
  for (uint32 version : {30u, 20u, 10u}) {
    HasselbladRecipe r;
    // Four rows keep the table small enough to check by hand, and each image row gets one record.
    r.height = 4;
    r.cropSize[1] = 0;
    r.block.version = version;
    r.block.diffusionExponent = 2;  // s = 1/4
    // Record 1 is an odd row and takes the last two of these: 12 / 4 = 3 for even columns and 16 /
    // 4 = 4 for odd ones.
    r.block.northSouth[0] = 4;
    r.block.northSouth[1] = 8;
    r.block.northSouth[2] = 12;
    r.block.northSouth[3] = 16;
    // Versions 20 and 30 store ten values per row, version 10 stores fifteen in another order,
    // which is why the checks below part ways.
    r.block.diffusion = DiffusionRows(4, version >= 20 ? 10 : 15);
    Calibrated cal(r, dng_int_rect());
    ASSERT_EQ(cal.error, 0) << version;
    const auto& d = dynamic_cast<const dng_opcode_HasselbladDiffusion&>(cal.negative.OpcodeList1().Entry(0));
    ASSERT_EQ(d.RecordCount(), 4u);
    // The first half serves the even columns, the second the odd ones.
    const real32* e = d.Record(1).fHalf[0];
    const real32* o = d.Record(1).fHalf[1];
    // The stored value of field k after scaling by s: v(0, 1) is 101 / 4 = 25.25.
    const auto v = [](uint32 k, uint32 row) { return (100.0 * (k + 1) + row) / 4.0; };
    // Slopes are scaled by a further 2^-17: field 4 of row 1 is 125.25 after s and about 0.00096
    // as a slope.
    const real64 slope = 1.0 / 131072.0;
    EXPECT_FLOAT_EQ(e[0], 3.0f);  // odd row: P2 s
    EXPECT_FLOAT_EQ(o[0], 4.0f);
    if (version >= 20) {
      EXPECT_FLOAT_EQ(e[1], v(0, 1));
      EXPECT_FLOAT_EQ(e[5], v(1, 1));
      EXPECT_FLOAT_EQ(e[2], v(6, 1));
      EXPECT_FLOAT_EQ(e[4], e[2]);
      EXPECT_FLOAT_EQ(e[6], real32(v(4, 1) * slope));
      EXPECT_FLOAT_EQ(e[9], e[6]);
      EXPECT_FLOAT_EQ(e[7], real32(v(8, 1) * slope));
      EXPECT_FLOAT_EQ(e[8], e[7]);
      EXPECT_FLOAT_EQ(e[3], 1.0f);
      EXPECT_FLOAT_EQ(o[3], 1.0f);
      // The odd half's intercepts moved by one column of their slopes.
      EXPECT_FLOAT_EQ(o[1], real32(v(2, 1) - real32(v(5, 1) * slope)));
      EXPECT_FLOAT_EQ(o[2], real32(v(7, 1) - real32(v(9, 1) * slope)));
    } else {
      // h1, skip, c_even, h4, h5, h1', skip, c_odd, h4', h5', h6, h6'.
      EXPECT_FLOAT_EQ(e[1], v(0, 1));
      EXPECT_FLOAT_EQ(e[4], v(3, 1));
      EXPECT_FLOAT_EQ(e[2], e[4]);
      EXPECT_FLOAT_EQ(o[2], e[4]);
      EXPECT_FLOAT_EQ(o[3], v(7, 1));                  // odd row: c_odd[r]
      // In numbers: (75.5 + 200.25) / 2 = 137.875. The even columns of an odd row mix the
      // following row with their own.
      EXPECT_FLOAT_EQ(e[3], (v(2, 2) + v(7, 1)) / 2);  // (c_even[r + 1] + c_odd[r]) / 2
      EXPECT_FLOAT_EQ(e[7], 0.0f);
      // The last row repeats itself for the centre columns.
      EXPECT_FLOAT_EQ(d.Record(3).fHalf[0][3], (v(2, 3) + v(7, 3)) / 2);
    }
  }
}

TEST(HasselbladCalibration, GainMapsAreCentredRatios) {
  HasselbladRecipe r;
  r.block.gridCols = 3;
  r.block.gridRows = 3;
  // Equal samples but at (0, 1) all zero, (2, 0) red twice the rest and
  // (2, 2) red zero. The centre point is the reference.
  r.block.gainSamples.clear();
  // Point i lies at row i / 3, column i % 3, with four samples, one for each position in the 2 x 2
  // mosaic cell.
  for (uint32 i = 0; i < 9; ++i) {
    std::vector<uint16> p = {100, 100, 100, 100};
    if (i == 1) p = {0, 0, 0, 0};
    if (i == 6) p[0] = 200;
    if (i == 8) p[0] = 0;
    r.block.gainSamples.insert(r.block.gainSamples.end(), p.begin(), p.end());
  }
  Calibrated cal(r, dng_int_rect());
  ASSERT_EQ(cal.error, 0);
  ASSERT_EQ(cal.Kinds(1), (Kinds{"gain", "gain", "gain", "gain"}));
  for (uint32 k = 0; k < 4; ++k) {
    const auto& map = dynamic_cast<const dng_opcode_GainMap&>(cal.negative.OpcodeList1().Entry(k));
    // The maps cover the four mosaic positions in the order (0, 0), (0, 1), (1, 0), (1, 1), each
    // with a pitch of 2, so together they touch every pixel once.
    EXPECT_EQ(map.AreaSpec().Area(), dng_int_rect(int32(k >> 1), int32(k & 1), 40, 64));
    EXPECT_EQ(map.AreaSpec().RowPitch(), 2u);
    const dng_gain_grid& g = map.Grid();
    EXPECT_NEAR(g.Spacing().v, 20.0 / 40, 1e-12);
    // Three points half an image apart span the whole height: (1 - 2 * 0.5) / 2 = 0. A coarser or
    // finer step would move the origin so that the grid stays centred.
    EXPECT_NEAR(g.Origin().v, (1 - 2 * 20.0 / 40) / 2, 1e-12);
    EXPECT_NEAR(g.Origin().h, (1 - 2 * 32.0 / 64) / 2, 1e-12);
    EXPECT_FLOAT_EQ(g.Entry(1, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(g.Entry(0, 1, 0), 1.0f);  // no samples
    // A gain is the sample's share at the centre over its share at the point. The centre share is
    // 100 / 400 = 0.25; here red has 200 / 500 = 0.4, giving 0.625, and the others 0.2, giving
    // 1.25.
    EXPECT_FLOAT_EQ(g.Entry(2, 0, 0), k == 0 ? 0.25f / 0.4f : 0.25f / 0.2f);
    EXPECT_FLOAT_EQ(g.Entry(2, 2, 0), k == 0 ? 1.0f : 0.25f / (1.0f / 3));  // a zero sample: gain 1
  }
  // Headers that are not usable skip the maps.
  for (int bad = 0; bad < 4; ++bad) {
    // Each pass starts from a fresh copy of the good recipe, so a single field is wrong at a time.
    HasselbladRecipe b = r;
    if (bad == 0) b.block.gainVersion = 2;
    if (bad == 1) b.block.stepH = 0;
    if (bad == 2) b.block.gridRows = 1;
    if (bad == 3) b.block.gridCols = 1;
    EXPECT_TRUE(Calibrated(b, dng_int_rect()).Kinds(1).empty()) << bad;
  }
}

TEST(HasselbladCalibration, SeamsOfTwoHalfSensors) {
  const uint32 width = 3700;
  const dng_int_rect area(0, 0, 8, int32(width));
  struct Case {
    uint32 model;
    // The first number selects the correction: 1 gives polynomials, 2 tables, 3 row offsets. With
    // no seam data the stitch is used instead; an unknown number or data without effect leaves
    // only the trim.
    std::vector<int32> seam;
    dng_int_rect area;
    Kinds list1;
  };
  // The seam is at column 3271 for model 8 and 3631 for model 9. An area from 3256 or up to 3646
  // keeps just 15 columns on one side, too few for a stitch.
  const Case cases[] = {
      {9, {}, area, {"stitch", "trim"}},
      {8, {}, area, {"stitch", "trim"}},
      {8, {}, dng_int_rect(0, 3256, 8, 3400), {"trim"}},  // 15 columns left of the seam
      {9, {}, dng_int_rect(0, 0, 8, 3646), {"trim"}},     // 15 right of it
      {9, {1, 3, -3, -3, 3}, area, {"poly", "poly", "poly", "poly", "poly", "poly", "poly", "poly", "trim"}},
      {9, {1, 0, 0, 0, 0}, area, {"trim"}},
      {9, {2, 0, 4}, area, {"table", "table", "trim"}},
      {9, {3, 1, 4, 0}, area, {"rows", "rows", "trim"}},
      {9, {3, 3, 4, 0, 0, 0}, area, {"trim"}},
      {9, {7}, area, {"trim"}},
      {13, {}, area, {"trim"}},
  };
  for (const Case& c : cases) {
    HasselbladRecipe r;
    r.width = width;
    r.height = 8;
    r.cropSize[0] = 3600;
    r.cropSize[1] = 0;
    r.model = c.model;
    r.seam = c.seam;
    Calibrated cal(r, c.area);
    ASSERT_EQ(cal.error, 0);
    EXPECT_EQ(cal.Kinds(1), c.list1) << c.model << " " << c.seam.size();
    // Every case ends in a trim, so list1 has at least one entry to look at.
    if (c.list1[0] == "stitch") {
      const auto& s = dynamic_cast<const dng_opcode_HasselbladStitch&>(cal.negative.OpcodeList1().Entry(0));
      const int32 seam = c.model == 8 ? 3271 : 3631;
      EXPECT_EQ(s.LeftArea(), dng_int_rect(0, 0, 8, seam));
      EXPECT_EQ(s.RightArea(), dng_int_rect(0, seam, 8, int32(width)));
      // Without dark rows there is nothing to measure, and sigma stays at 1.
      EXPECT_EQ(s.Sigma(), 1.0);
      EXPECT_EQ(s.MakerModel(), int32(c.model));
    }
  }
}

TEST(HasselbladCalibration, DarkRowsGiveTheNoiseLevel) {
  HasselbladRecipe r;
  r.width = 3700;
  r.height = 4;
  r.cropSize[0] = 3600;
  r.cropSize[1] = 0;
  r.model = 9;
  r.darkRows = 7;
  r.darkCols = 3700;
  // Row 4 (the first one read) alternates 10 and 14: sigma 2 and a bit.
  r.dark.assign(7 * 3700, 500);
  for (uint32 x = 0; x < 3700; ++x) r.dark[4 * 3700 + x] = x % 2 ? 14 : 10;
  Calibrated cal(r, dng_int_rect(0, 0, 4, 3700));
  ASSERT_EQ(cal.error, 0);
  const auto& s = dynamic_cast<const dng_opcode_HasselbladStitch&>(cal.negative.OpcodeList1().Entry(0));
  // The mean is 12 and each sample is 2 away from it, so the squares add up to 4 * 3700; dividing
  // by n - 1 = 3699 gives a sigma of about 2.0003.
  EXPECT_NEAR(s.Sigma(), std::sqrt(4.0 * 3700 / 3699), 1e-9);
  EXPECT_EQ(s.Threshold(), 64.0);
  EXPECT_EQ(wz_median3_u16(3, 1, 2), 2);
  EXPECT_EQ(wz_median3_u16(7, 7, 1), 7);
}

TEST(HasselbladCalibration, ChannelGainsAndTileStitch) {
  struct Case {
    uint32 model;
    uint32 version;
    uint32 gains[3];
    Kinds list2;
  };
  // A gain of 4096 stands for 1 and adds nothing. The outer gains cost one polynomial each, the
  // middle one two. Version 20 ignores the gains, and a zero among them disables all three. Models
  // 11 and 12 append a private opcode, after any polynomial.
  const Case cases[] = {
      {6, 30, {4096, 4096, 4096}, {}},
      {6, 30, {8192, 4096, 2048}, {"poly", "poly"}},
      {6, 30, {4096, 6144, 4096}, {"poly", "poly"}},
      {6, 20, {8192, 6144, 2048}, {}},
      {6, 30, {0, 4096, 4096}, {}},
      {11, 30, {4096, 4096, 4096}, {"private"}},
      {12, 30, {4096, 4096, 8192}, {"poly", "private"}},
      {13, 30, {4096, 4096, 4096}, {}},
  };
  for (const Case& c : cases) {
    HasselbladRecipe r;
    r.model = c.model;
    r.block.version = c.version;
    for (uint32 i = 0; i < 3; ++i) r.block.gains[i] = c.gains[i];
    Calibrated cal(r, kArea);
    ASSERT_EQ(cal.error, 0);
    EXPECT_EQ(cal.Kinds(2), c.list2) << c.model << " " << c.gains[0] << " " << c.gains[1];
  }
  HasselbladRecipe r;
  r.block.gains[1] = 6144;
  Calibrated cal(r, kArea);
  const auto& first = dynamic_cast<const dng_opcode_MapPolynomial&>(cal.negative.OpcodeList2().Entry(0));
  const auto& second = dynamic_cast<const dng_opcode_MapPolynomial&>(cal.negative.OpcodeList2().Entry(1));
  // The second list works in the coordinates left by the trim, so kArea has become 36 by 60 with
  // its origin at 0. The two maps take the two mosaic positions that share the middle gain.
  EXPECT_EQ(first.AreaSpec().Area(), dng_int_rect(0, 1, 36, 60));
  EXPECT_EQ(second.AreaSpec().Area(), dng_int_rect(1, 0, 36, 60));
  EXPECT_EQ(first.Coefficient(0), 0.0);
  // 6144 / 4096 = 1.5 as the linear term; with a zero constant, black stays where it is.
  EXPECT_EQ(first.Coefficient(1), 1.5);
  EXPECT_EQ(first.AreaSpec().ColPitch(), 2u);
  EXPECT_NEAR(cal.Shared().fHasselbladGains[1], 1.5, 1e-12);
  const auto settings = wz_hasselblad_stitch_settings(12);
  // Models without a tile layout give null, so the pointer is checked before its fields are read.
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->fColBoundaries, std::vector<int32>{4482});
  EXPECT_EQ(settings->fRowBoundaries, std::vector<int32>{3358});
  EXPECT_EQ(settings->fBrightLimit, 0.125);
  EXPECT_EQ(wz_hasselblad_stitch_settings(11)->fBrightLimit, 0.03125);
  EXPECT_EQ(wz_hasselblad_stitch_settings(13), nullptr);
}

}  // namespace
