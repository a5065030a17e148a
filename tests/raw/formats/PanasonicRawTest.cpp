// The Panasonic raw reader: its per-model tables, and written files of both
// codings read through the engine's parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_panasonic_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/PanasonicWriter.h"
#include "tests/support/RawReaderRun.h"

namespace panasonic_raw_test {

namespace {

using kestrin_test::PanasonicRecipe;

using Read = kestrin_test::RawReaderRun;

Read ReadFile(const std::string& file, bool image = true) {
  return kestrin_test::RunRawReader(ReadPanasonicNegative, file, image);
}

std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-30, 30);
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c)
      m[size_t(r) * width + c] =
          uint16(600 + (c % 400 < 200 ? c % 400 : 400 - c % 400) * 3 + r * 2 + ((r ^ c) & 1) * 200 + noise(rng));
  return m;
}

// A file of a model with a border inside the frame and the mosaic coded in
// raw format 3 or 4.
PanasonicRecipe Coded(const std::string& model, uint32 width, uint32 height, uint32 format,
                      std::vector<uint16>& truth) {
  PanasonicRecipe r;
  r.model = model;
  r.width = width;
  r.height = height;
  r.format = format;
  r.border[0] = 4;
  r.border[1] = 6;
  r.border[2] = int32(height) - 2;
  r.border[3] = int32(width) - 4;
  r.black[0] = 140;
  r.black[1] = 141;
  r.black[2] = 142;
  truth = Mosaic(width, height, width + format);
  r.data = format == 3 ? kestrin_test::PanasonicFormat3(truth, width, height)
                       : kestrin_test::PanasonicFormat4(truth, width, height);
  return r;
}

const real64* Blacks(const wz_negative& n) {
  const dng_linearization_info* linear = n.GetLinearizationInfo();
  return linear ? &linear->fBlackLevel[0][0][0] : nullptr;
}

}  // namespace

TEST(PanasonicRaw, FrameSizesAndKeptAreas) {
  struct Case {
    int32 code;
    uint32 width, height;
    bool accepted, refused;
    dng_int_rect kept;
    uint32 phase;
  };
  const Case cases[] = {
      {253, 3304, 1845, false, false, {}, 0},  // DMC-FZ30 too short
      {253, 3304, 1846, true, false, {0, 0, 1846, 3288}, 1},
      {253, 3304, 2458, true, false, {0, 0, 2458, 3288}, 1},
      {254, 3690, 2750, true, false, {0, 9, 2748, 3680}, 3},  // DMC-FZ50: rows 0..2747
      {254, 3690, 2100, true, false, {0, 9, 2100, 3680}, 3},
      {254, 3770, 2799, true, false, {21, 27, 2779, 3699}, 1},
      {254, 3600, 2100, false, false, {}, 0},  // neither row's width
      {265, 4000, 3000, true, true, {}, 3},    // DMC-G1: a width it does not list
      {265, 4060, 3016, true, false, {0, 0, 3004, 4008}, 3},
      {265, 3052, 2000, true, false, {0, 0, 2000, 3010}, 3},
      {260, 3600, 2700, true, false, {0, 0, 2700, 3600}, 3},  // DMC-L10 keeps all columns
      {260, 3700, 2700, true, false, {0, 0, 2700, 3679}, 3},
      {261, 4500, 3330, true, true, {}, 2},
      {261, 4508, 3330, true, false, {0, 0, 3324, 4429}, 2},
      {264, 3864, 2754, true, false, {0, 0, 2751, 3664}, 0},
      {274, 4088, 3016, true, false, {0, 0, 3016, 4018}, 3},
      {276, 4396, 2454, true, false, {0, 0, 2454, 4334}, 3},
      {259, 3370, 2511, true, false, {10, 15, 2511, 3303}, 3},
      {251, 3000, 2000, false, false, {}, 0},  // no Panasonic code
      {270, 0, 2000, false, false, {}, 0},
      // A frame smaller than the table's edges: the kept area is held to it.
      {260, 100, 50, true, false, {0, 0, 50, 100}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.width << " x " << c.height);
    ASSERT_EQ(wz_panasonic_accepts(c.code, c.width, c.height), c.accepted);
    if (!c.accepted) continue;
    const wz_panasonic_layout l = wz_panasonic_layout_for(c.code, c.width, c.height);
    EXPECT_EQ(l.refused, c.refused);
    if (c.refused) continue;
    EXPECT_EQ(l.kept, c.kept);
    EXPECT_EQ(l.phase, c.phase);
  }
  // The kept area of a DMC-FX150 frame too short for it is held to the frame.
  EXPECT_EQ(wz_panasonic_layout_for(261, 4508, 10).kept, dng_int_rect(0, 0, 10, 4429));
}

TEST(PanasonicRaw, BayerColoursAndWhiteLevels) {
  // The top-left 2 x 2 cell of each phase, row by row (0 red, 1 green, 2 blue).
  const uint32 cells[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 2, 0, 1}};
  for (uint32 phase = 0; phase < 4; ++phase)
    for (uint32 i = 0; i < 4; ++i)
      EXPECT_EQ(wz_bayer_color_at(i >> 1, i & 1, phase), cells[phase][i]) << phase << " " << i;
  EXPECT_EQ(wz_bayer_color_at(2, 3, 1), wz_bayer_color_at(0, 1, 1));

  struct Case {
    int32 code;
    uint32 iso;
    std::vector<real64> neutral;
    uint32 white;
  };
  const Case cases[] = {
      {274, 200, {0.5, 1.0, 0.7}, 4095},
      {274, 200, {0.5, 0.75, 0.6}, 3071},
      {274, 200, {0.5, 0.75}, 4095},
      {274, 200, {0.2, 0.4, 0.3}, 4095},
      {266, 800, {}, 3900},
      {268, 1600, {}, 4095},
      {270, 200, {0.5, 0.75, 0.6}, 3800},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wz_panasonic_white_level(c.code, c.iso, c.neutral.data(), uint32(c.neutral.size())), c.white)
        << c.code << " " << c.neutral.size();
}

TEST(PanasonicRaw, TheFilesOwnPatternComesFirst) {
  // Counted from the stored frame's first sample and turned by the kept
  // area's margin; a code outside 1..4 leaves the table's phase.
  struct Phase {
    uint32 code;
    dng_int_rect kept;
    uint32 phase;
  };
  const Phase phases[] = {
      {1, {0, 0, 8, 8}, 1}, {2, {0, 0, 8, 8}, 0}, {3, {0, 0, 8, 8}, 3}, {4, {0, 0, 8, 8}, 2},  {4, {0, 9, 8, 20}, 3},
      {1, {1, 0, 8, 8}, 3}, {1, {1, 1, 8, 8}, 2}, {0, {0, 0, 8, 8}, 3}, {5, {0, 9, 8, 20}, 0},
  };
  for (const Phase& p : phases)
    EXPECT_EQ(wz_panasonic_cfa_phase(p.code, p.kept, p.code == 5 ? 0 : 3), p.phase) << p.code << " " << p.kept.l;

  // Through a written DMC-GF5 file, whose table says GBRG; the per-colour
  // blacks follow the pattern read.
  struct Case {
    uint32 cfa;
    bool tag;
    const char* cells;
  };
  for (const Case& c : {Case{1, true, "RGGB"}, Case{4, true, "BGGR"}, Case{0, false, "GBRG"}, Case{7, true, "GBRG"}}) {
    SCOPED_TRACE(c.cells);
    std::vector<uint16> truth;
    PanasonicRecipe recipe = Coded("DMC-GF5", 4144, 8, 4, truth);
    recipe.border[3] = 4000;
    recipe.cfa = c.cfa;
    recipe.cfaTag = c.tag;
    const Read got = ReadFile(kestrin_test::WritePanasonic(recipe));
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(kestrin_test::BayerCells(*got.negative), c.cells);
    const dng_linearization_info* li = got.negative->GetLinearizationInfo();
    ASSERT_TRUE(li);
    const uint32 red = std::string(c.cells).find('R');
    EXPECT_EQ(li->fBlackLevel[red >> 1][red & 1][0], 140 + 15);
  }
}

// The DMC-FZ8's and DMC-FZ18's packed rows (low nibble first, whole groups
// of ten samples in 16 bytes); their widths are all multiples of ten.
TEST(PanasonicRaw, PackedRowsDecodeToGroundTruth) {
  const uint32 width = 3170, height = 1728;  // DMC-FZ8
  std::vector<uint16> truth(size_t(width) * height);
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16((uint32(i) * 2654435761u >> 13) % 4096);
  PanasonicRecipe recipe;
  recipe.model = "DMC-FZ8";
  recipe.width = width, recipe.height = height;
  recipe.format = 0;
  recipe.border[0] = 4, recipe.border[1] = 24, recipe.border[2] = 1720, recipe.border[3] = 3100;
  recipe.data = kestrin_test::OrfPacked12(truth, width, height);
  const Read got = ReadFile(kestrin_test::WritePanasonic(recipe));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image());
  const dng_image& image = *got.negative->Stage1Image();
  ASSERT_EQ(image.Height(), height);
  ASSERT_EQ(image.Width(), 3096u);  // the kept columns 18..3113
  std::vector<uint16> expect;
  for (uint32 r = 0; r < height; ++r) {
    const auto row = truth.begin() + size_t(r) * width + 18;
    expect.insert(expect.end(), row, row + image.Width());
  }
  EXPECT_TRUE(dng_test::ImageSamples16(image) == expect);
  // A strip cut short is the end of the file before anything is decoded.
  recipe.data.resize(recipe.data.size() - 16);
  EXPECT_EQ(ReadFile(kestrin_test::WritePanasonic(recipe)).error, dng_error_end_of_file);
}

TEST(PanasonicRaw, WrittenFilesDecodeToGroundTruth) {
  struct Case {
    std::string model;
    uint32 width, height, format;
    bool quadBlack;
  };
  // A DMC-GF5 frame of the camera's width (4016 of its 4144 columns kept)
  // in both codings, and a DMC-G1 frame of a listed width (3010 of 3052
  // kept) whose format-4 black is 15 alone; each border's right edge lies
  // inside the kept columns, as the cameras' does.
  for (const Case& c :
       {Case{"DMC-GF5", 4144, 16, 3, false}, Case{"DMC-GF5", 4144, 16, 4, true}, Case{"DMC-G1", 3052, 8, 4, false}}) {
    SCOPED_TRACE(c.model + " format " + std::to_string(c.format));
    std::vector<uint16> truth;
    PanasonicRecipe recipe = Coded(c.model, c.width, c.height, c.format, truth);
    const uint32 kept = c.model == "DMC-G1" ? 3010 : 4016;
    recipe.border[3] = int32(kept) - 10;
    const Read got = ReadFile(kestrin_test::WritePanasonic(recipe));
    ASSERT_EQ(got.error, 0);
    ASSERT_TRUE(got.negative);
    const wz_negative& n = *got.negative;
    EXPECT_STREQ(n.Metadata().SourceMIME().Get(), "image/x-panasonic-raw");
    ASSERT_TRUE(n.Stage1Image());
    std::vector<uint16> expect;
    for (uint32 r = 0; r < c.height; ++r)
      expect.insert(expect.end(), truth.begin() + size_t(r) * c.width, truth.begin() + size_t(r) * c.width + kept);
    EXPECT_TRUE(dng_test::ImageSamples16(*n.Stage1Image()) == expect);
    // The border (4, 6, H - 2, kept - 10) in the kept area.
    EXPECT_EQ(n.DefaultCropOriginH().AsReal64(), 6);
    EXPECT_EQ(n.DefaultCropOriginV().AsReal64(), 4);
    EXPECT_EQ(n.DefaultCropSizeV().AsReal64(), c.height - 6);
    EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), kept - 16);
    EXPECT_EQ(n.WhiteLevel(), 4095u);
    EXPECT_EQ(got.negative->OpcodeList1().Count(), 1u);
    const real64* black = Blacks(n);
    ASSERT_TRUE(black);
    if (c.format == 3) {
      EXPECT_EQ(black[0], 0);
    } else if (c.quadBlack) {
      // Phase 3: green, blue / red, green, each plus 15.
      const dng_linearization_info& li = *n.GetLinearizationInfo();
      EXPECT_EQ(li.fBlackLevel[0][0][0], 141 + 15);
      EXPECT_EQ(li.fBlackLevel[0][1][0], 142 + 15);
      EXPECT_EQ(li.fBlackLevel[1][0][0], 140 + 15);
      EXPECT_EQ(li.fBlackLevel[1][1][0], 141 + 15);
    } else {
      EXPECT_EQ(black[0], 15);
    }
  }
}

TEST(PanasonicRaw, CropsShiftsAndRefusals) {
  struct Case {
    const char* name;
    std::string model;
    uint32 width, height, format;
    int32 border[4];
    bool read;
    uint32 originH, originV, sizeH, sizeV;
  };
  const Case cases[] = {
      // DMC-GF3: the border in K = (0, 0, H, 4018), four rows lower.
      {"GF3", "DMC-GF3", 4088, 3016, 4, {8, 10, 3008, 4010}, true, 10, 12, 4000, 3000},
      // DMC-LX5: the border moved up 3 rows and left 1 column first.
      {"LX5", "DMC-LX5", 3000, 2000, 4, {10, 10, 1990, 2990}, true, 9, 7, 2980, 1980},
      // A border moved out of K, or past it, is held to K.
      {"LX5 moved out of K", "DMC-LX5", 3000, 2000, 4, {2, 10, 1990, 2990}, true, 9, 0, 2980, 1987},
      {"border past K", "DMC-GF3", 4088, 3016, 4, {8, 10, 3008, 4030}, true, 10, 12, 4008, 3000},
      {"empty border", "DMC-GF3", 4088, 3016, 4, {8, 10, 8, 4010}, false, 0, 0, 0, 0},
      {"G1 of an unlisted width", "DMC-G1", 4000, 3000, 4, {0, 0, 3000, 4000}, false, 0, 0, 0, 0},
      {"raw format 2", "DMC-GF3", 4088, 3016, 2, {8, 10, 3008, 4010}, true, 10, 12, 4000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanasonicRecipe r;
    r.model = c.model;
    r.width = c.width;
    r.height = c.height;
    r.format = c.format;
    std::copy(c.border, c.border + 4, r.border);
    const Read got = ReadFile(kestrin_test::WritePanasonic(r), false);
    ASSERT_EQ(got.error, 0);
    ASSERT_EQ(got.negative != nullptr, c.read);
    if (!c.read) continue;
    const wz_negative& n = *got.negative;
    EXPECT_EQ(n.DefaultCropOriginH().AsReal64(), c.originH);
    EXPECT_EQ(n.DefaultCropOriginV().AsReal64(), c.originV);
    EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), c.sizeH);
    EXPECT_EQ(n.DefaultCropSizeV().AsReal64(), c.sizeV);
  }
  // Raw format 2 is refused where the pixels are read.
  PanasonicRecipe r;
  r.model = "DMC-GF5";
  r.width = 28;
  r.height = 2;
  r.format = 2;
  r.border[2] = 2;
  r.border[3] = 28;
  r.data = std::string(4 * 16, '\0');
  const Read two = ReadFile(kestrin_test::WritePanasonic(r));
  EXPECT_EQ(two.error, 0);
  EXPECT_FALSE(two.negative);
}

TEST(PanasonicRaw, LensDataAndBadSizes) {
  // A DMC-LX3 without a block of its own takes the built-in table: three
  // planes in the third list.
  PanasonicRecipe r;
  r.model = "DMC-LX3";
  r.width = 2828;
  r.height = 100;
  r.border[0] = 10;
  r.border[1] = 10;
  r.border[2] = 90;
  r.border[3] = 2700;
  r.focal35 = 25;
  Read got = ReadFile(kestrin_test::WritePanasonic(r), false);
  ASSERT_TRUE(got.negative);
  ASSERT_EQ(got.negative->OpcodeList3().Count(), 1u);
  EXPECT_EQ(dynamic_cast<const wz_opcode_WarpRectilinear&>(got.negative->OpcodeList3().Entry(0)).Params().fPlanes, 3u);

  // Distortion the opcode cannot take (an infinite scale) is left out and the
  // file reads on; a distortion block alone gives one plane.
  r.model = "DMC-GF5";
  r.focal35 = 0;
  r.distortion = kestrin_test::PanasonicDistortionBlock(1200, -32768, 0, 0, 0);
  got = ReadFile(kestrin_test::WritePanasonic(r), false);
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->OpcodeList3().Count(), 0u);
  r.distortion = kestrin_test::PanasonicDistortionBlock(1200, 1000, -2000, 0, 0);
  got = ReadFile(kestrin_test::WritePanasonic(r), false);
  ASSERT_TRUE(got.negative);
  ASSERT_EQ(got.negative->OpcodeList3().Count(), 1u);
  EXPECT_EQ(dynamic_cast<const wz_opcode_WarpRectilinear&>(got.negative->OpcodeList3().Entry(0)).Params().fPlanes, 1u);
  // An aberration block that marks itself not present: nothing of it.
  const uint16 radii[4] = {200, 400, 600, 800};
  const int16 red[4] = {10, 20, 30, 40}, blue[4] = {-10, -20, -30, -40};
  r.distortion.clear();
  r.aberration = kestrin_test::PanasonicAberrationBlock(false, radii, red, blue);
  got = ReadFile(kestrin_test::WritePanasonic(r), false);
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->OpcodeList3().Count(), 0u);

  // A frame far larger than its data: end of file before the frame is
  // allocated, for both codings.
  for (uint32 format : {3u, 4u}) {
    PanasonicRecipe big;
    big.width = 60000;
    big.height = 60000;
    big.format = format;
    big.border[2] = 100;
    big.border[3] = 100;
    big.data = std::string(1024, '\x5A');
    EXPECT_EQ(ReadFile(kestrin_test::WritePanasonic(big)).error, dng_error_end_of_file) << format;
  }
}

TEST(PanasonicRaw, DmcLc1WhiteFromItsLargestSample) {
  // 16-bit samples with 12 bits in the upper ones; the crop is the frame's
  // own, 8 columns and 4 rows in; the white level the largest sample held
  // to 4000..4095.
  const uint32 width = 2568, height = 1928;
  for (const auto& [largest, white] : {std::pair<uint16, uint32>{3990, 4000}, {4050, 4050}}) {
    PanasonicRecipe r;
    r.model = "DMC-LC1";
    r.width = width;
    r.height = height;
    r.format = 0;
    std::string data(size_t(width) * height * 2, '\0');
    for (size_t i = 0; i < size_t(width) * height; ++i) {
      const uint32 v = (i == 777777 ? largest : 1000 + i % 7) << 4;
      data[2 * i] = char(v & 0xFF);
      data[2 * i + 1] = char(v >> 8);
    }
    r.data = std::move(data);
    const Read got = ReadFile(kestrin_test::WritePanasonic(r));
    ASSERT_EQ(got.error, 0);
    ASSERT_TRUE(got.negative && got.negative->Stage1Image());
    EXPECT_EQ(got.negative->WhiteLevel(), white) << largest;
    EXPECT_EQ(got.negative->DefaultCropOriginH().AsReal64(), 8);
    EXPECT_EQ(got.negative->DefaultCropSizeV().AsReal64(), height - 8);
    EXPECT_EQ(dng_test::ImageSamples16(*got.negative->Stage1Image())[7], 1000);
  }
}

TEST(PanasonicRaw, WhiteBalanceAsShotBecomesTheCameraNeutral) {
  // The levels R, G, B when all three are given, else the two balances in
  // 1/256; neither leaves the neutral empty.
  struct Case {
    uint32 levels[3], balance[2];
    std::vector<real64> neutral;
  };
  const Case cases[] = {
      {{2000, 1024, 1600}, {0, 0}, {1024.0 / 2000, 1.0, 1024.0 / 1600}},
      {{0, 0, 0}, {512, 384}, {0.5, 1.0, 256.0 / 384}},
      {{2000, 1024, 1600}, {512, 384}, {1024.0 / 2000, 1.0, 1024.0 / 1600}},
      {{0, 0, 0}, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels[0] << " " << c.balance[0]);
    PanasonicRecipe r;
    r.model = "DMC-GF3";
    r.width = 4088, r.height = 3016;
    r.border[0] = 8, r.border[1] = 10, r.border[2] = 3008, r.border[3] = 4010;
    std::copy_n(c.levels, 3, r.wbLevels);
    std::copy_n(c.balance, 2, r.balance);
    const Read got = ReadFile(kestrin_test::WritePanasonic(r), false);
    ASSERT_TRUE(got.negative) << got.error;
    const dng_vector& n = got.negative->CameraNeutral();
    ASSERT_EQ(n.Count(), c.neutral.size());
    // The negative keeps its neutral to 1e-6.
    for (uint32 i = 0; i < n.Count(); ++i) EXPECT_NEAR(n[i], c.neutral[i], 1e-6) << i;
  }
}

}  // namespace panasonic_raw_test
