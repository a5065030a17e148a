/*
 * Tests when the clarity and local-detail stages are appended to a pipe and what they do to 16-bit
 * samples of a 40 by 80 render area. The helpers build flat, hard-edged or soft-edged renders and
 * a small clarity image that plays the part of the blur. Pixel tests send a render through RunPipe
 * and read it back plane by plane, so sample (p, r, c) sits at (p * 40 + r) * 80 + c, counted from
 * the corner of the area. Clarity images are handed over by unique_ptr, so each append or run
 * needs a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_sharpen_setup.h"
#include "raw/stages/wz_stage_local_contrast.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace local_contrast_stage_test {

using namespace raw_stages_test;

namespace {

// A render area away from the origin, and the small clarity image of a
// quarter of its size that covers it.
const dng_int_rect kArea(8, 16, 48, 96);
// One clarity pixel stands for 4 by 4 render pixels. The rectangle starts at the origin while
// kArea starts at row 8, column 16, so positions must be taken relative to the covered area.
const dng_int_rect kSmall(0, 0, 10, 20);

// Clarity image samples: a ramp across its columns, or one value.
std::unique_ptr<dng_image> ClarityImage(uint32 planes, uint16 base, int32 step) {
  // Samples are narrowed to 16 bits: the steepest ramp used, base 20000 with step 1000, ends at
  // 39000 in column 19.
  std::vector<uint16> s;
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = 0; r < kSmall.b; ++r)
      for (int32 c = 0; c < kSmall.r; ++c) s.push_back(uint16(base + step * c));
  return MakeImage(kSmall, planes, ttShort, s);
}

constexpr uint32 kLegacy = 0x05070000, kLater = 0x06070000;
// These index fValues in Masks and are also passed to the box mask as its kind.
constexpr uint32 kClarity = 3, kSharpness = 4, kClarity2012 = 12;
// Where the local corrections act, in render coordinates.
const dng_int_rect kBox(20, 40, 36, 76);

// The same amount goes into the correction list and the mask, so the two agree on which kind is
// active and how strong it is.
wz_local_correction_masks Masks(uint32 kind, real32 amount) {
  wz_local_corrections lists;
  wz_local_correction c;
  c.fValues[kind] = amount;
  lists.fList[0].push_back(c);
  return wz_local_correction_masks(lists, std::make_shared<raw_pipe_test::BoxMask>(kind, kBox, amount));
}

// A vertical edge blurred over a few pixels, around the middle column.
std::vector<uint16> SoftEdge() {
  // The 300-code pattern adds fine texture for local sharpness to act on, even away from the edge.
  // The largest possible sum, 26000 + 14000 + 4000 + 1200 = 45200, fits in 16 bits.
  std::vector<uint16> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = kArea.t; r < kArea.b; ++r)
      for (int32 c = kArea.l; c < kArea.r; ++c)
        s.push_back(uint16(26000 + 14000 * std::tanh((c - 55.5) / 2.5) + 2000 * p + 300 * ((r * 7 + c * 3) % 5)));
  return s;
}

// Runs the contrast stage directly, without the append functions and their checks on amount and
// version. The thread limit is a local object, so it holds until the result has been read.
std::vector<uint16> Apply(const dng_image& src, real64 amount, bool threePlanes, std::unique_ptr<dng_image> clarity,
                          uint32 tile = 32, uint32 threads = 0) {
  ThreadLimit limit(threads);
  return ReadImage<uint16>(*RunPipe(
      src, 3, wz_buffer_16,
      [&](dng_host& host, wz_pipe& pipe) {
        // The clarity image is moved out of the parameter here, so this lambda can build only one
        // pipe.
        pipe.AppendStage(new wz_stage_local_contrast(host, amount, std::move(clarity), kArea, threePlanes), true);
      },
      tile));
}

// The step at column 56 is column 40 of the area. The planes hold 12000, 15000 and 18000 on the
// dark side and 40000, 43000 and 46000 on the bright side, leaving room to move either way without
// clipping.
std::vector<uint16> Edge() {
  std::vector<uint16> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = kArea.t; r < kArea.b; ++r)
      for (int32 c = kArea.l; c < kArea.r; ++c) s.push_back(uint16((c < 56 ? 12000 : 40000) + 3000 * p));
  return s;
}

}  // namespace

TEST(LocalContrastStage, AppendsOnlyWhenTheAmountApplies) {
  // A positive amount counts only for the legacy version, a negative one for both. The rectangle
  // (8, 16, 8, 96) has width but no height, and must count as empty.
  const struct {
    real64 amount;
    bool legacy;
    dng_int_rect covered;
    uint32 stages;  // localized, output
  } cases[] = {
      {0.0, false, kArea, 0},         {0.3, false, kArea, 0}, {-0.3, false, kArea, 1},
      {0.3, true, kArea, 1},          {0.0, true, kArea, 0},  {-0.3, false, dng_int_rect(8, 16, 8, 96), 0},
      {0.3, true, dng_int_rect(), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.amount << " " << k.legacy << " " << k.covered.Height());
    wz_host host;
    wz_pipe localized, output;
    EXPECT_EQ(AppendStage_LocalizedDetail(host, localized, k.amount, k.legacy ? kLegacy : kLater, 0,
                                          ClarityImage(1, 30000, 0), k.covered),
              k.stages == 1);
    EXPECT_EQ(localized.StageCount(), k.stages);
    if (k.stages) {
      EXPECT_NE(dynamic_cast<wz_stage_local_contrast*>(localized.Stage(0)), nullptr);
    }
    // Output clarity applies at any amount but 0, as encoding, stage, decoding.
    const bool out = k.amount != 0.0 && !k.covered.IsEmpty();
    EXPECT_EQ(AppendStage_LocalContrast(host, output, k.amount, ClarityImage(3, 30000, 0), k.covered), out);
    ASSERT_EQ(output.StageCount(), out ? 3u : 0u);
    if (out) {
      EXPECT_NE(dynamic_cast<wz_stage_1d_table*>(output.Stage(0)), nullptr);
      EXPECT_NE(dynamic_cast<wz_stage_local_contrast*>(output.Stage(1)), nullptr);
      EXPECT_NE(dynamic_cast<wz_stage_1d_table*>(output.Stage(2)), nullptr);
    }
  }
}

TEST(LocalizedDetailStage, LocalCorrectionsChooseTheStage) {
  const struct {
    uint32 version;
    uint32 kind;
    bool detail, sharpness;
  } cases[] = {
      {kLegacy, kClarity, true, false},    {kLater, kClarity2012, true, false}, {kLater, kClarity, false, false},
      {kLater, kSharpness, true, true},    {kLegacy, kSharpness, true, true},   {0x05060000, kSharpness, false, false},
      {0x05060000, kClarity, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.version << std::dec << " kind " << k.kind);
    wz_host host;
    wz_pipe pipe;
    // The global amount passed below is 0, so only the masks can call for a stage.
    const wz_local_correction_masks masks = Masks(k.kind, -50.0f);
    EXPECT_EQ(AppendStage_LocalizedDetail(host, pipe, 0.0, k.version, 0, ClarityImage(1, 30000, 0), kArea, &masks),
              k.detail);
    // Where nothing is appended, the assertion below needs Stage(0) of the empty pipe to give
    // null.
    auto* stage = dynamic_cast<wz_stage_localized_detail*>(pipe.Stage(0));
    ASSERT_EQ(stage != nullptr, k.detail);
    if (stage) {
      EXPECT_EQ(stage->LocalSharpness(), k.sharpness);
    }
  }
}

TEST(LocalizedDetailStage, ChangesOnlyWhereACorrectionActs) {
  // A soft edge; corrections inside a box. Negative local clarity pulls the
  // luminance towards the blur, positive local clarity of the later process
  // does nothing, local sharpness either way changes the detail, and pixels
  // where every mask is 0 keep their values.
  const auto edge = MakeImage(kArea, 3, ttShort, SoftEdge());
  const std::vector<uint16> before = SoftEdge();
  const struct {
    uint32 version, kind;
    real32 amount;
    bool changes;
  } cases[] = {
      {kLegacy, kClarity, -1.0f, true},    {kLegacy, kClarity, 1.0f, true},  {kLater, kClarity2012, -1.0f, true},
      {kLater, kClarity2012, 1.0f, false}, {kLater, kSharpness, 1.0f, true}, {kLater, kSharpness, -1.0f, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.version << std::dec << " kind " << k.kind << " " << k.amount);
    const wz_local_correction_masks masks = Masks(k.kind, k.amount);
    const auto detail = [&](uint32 tile, uint32 threads) {
      ThreadLimit limit(threads);
      return ReadImage<uint16>(*RunPipe(
          *edge, 3, wz_buffer_16,
          [&](dng_host& host, wz_pipe& pipe) {
            // ASSERT_TRUE needs a function returning void, so it can stand in this inner lambda
            // but not in detail, which returns the samples.
            ASSERT_TRUE(
                AppendStage_LocalizedDetail(host, pipe, 0.0, k.version, 0, ClarityImage(1, 26000, 0), kArea, &masks));
          },
          tile));
    };
    const std::vector<uint16> d = detail(32, 1);
    uint32 changedInside = 0;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < 40; ++r)
        for (int32 c = 0; c < 80; ++c) {
          const size_t i = (size_t(p) * 40 + r) * 80 + c;
          const int32 v = r + kArea.t, h = c + kArea.l;
          const bool inside = v >= kBox.t && v < kBox.b && h >= kBox.l && h < kBox.r;
          if (!inside) {
            ASSERT_EQ(d[i], before[i]) << r << " " << c;
          }
          if (inside && d[i] != before[i]) ++changedInside;
        }
    // The box holds 16 x 36 x 3 = 1728 samples. More than 100 must differ to count as a change, so
    // a case marked false still tolerates up to 100.
    EXPECT_EQ(changedInside > 100, k.changes) << changedInside;
    // Tiles of 32 split the area, while one of 512 can hold it whole; a seam or a thread-dependent
    // result would show as a difference.
    EXPECT_EQ(detail(512, 8), d);
    // Black stays black.
    const auto black = MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * 40 * 80, 0));
    const auto dark = RunPipe(*black, 3, wz_buffer_16, [&](dng_host& host, wz_pipe& pipe) {
      // A global amount of -0.5 applies under both versions, so black is tested with global and
      // local correction together.
      AppendStage_LocalizedDetail(host, pipe, -0.5, k.version, 0, ClarityImage(1, 26000, 0), kArea, &masks);
    });
    EXPECT_EQ(ReadImage<uint16>(*dark), std::vector<uint16>(3 * 40 * 80, 0));
  }
}

TEST(LocalContrastStage, ThreePlanesMoveAwayFromTheEnlargedBlur) {
  // A flat render and a clarity ramp of 1000 codes per small pixel: the
  // enlarged blur at a render column is the ramp at that column's centre
  // scaled down by 4 (the cubic keeps ramps), so every sample is known.
  const auto src = MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * 40 * 80, 30000));
  for (const real64 amount : {0.6, -0.8}) {
    const std::vector<uint16> d = Apply(*src, amount, true, ClarityImage(3, 20000, 1000));
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = 0; r < 40; ++r)
        for (int32 c = 8; c < 72; ++c) {
          // At c = 8 the position is 8.5 / 4 - 0.5 = 1.625, so b = 21625. An amount of 0.6 then
          // gives 30000 + 0.3 * 8375 = 32512.5, and -0.8 gives 26650.
          const real64 b = 20000 + 1000 * ((c + 0.5) * 0.25 - 0.5);
          const real64 expected = 30000 + amount * 0.5 * (30000 - b);
          ASSERT_NEAR(d[(size_t(p) * 40 + r) * 80 + c], expected, 2.0) << amount << " " << r << " " << c;
        }
  }
}

TEST(LocalContrastStage, LuminanceClarityKeepsBlackAndFollowsTheSign) {
  const auto edge = MakeImage(kArea, 3, ttShort, Edge());
  const auto black = MakeImage(kArea, 3, ttShort, std::vector<uint16>(3 * 40 * 80, 0));
  // A blur halfway between the two sides of the edge.
  for (const real64 amount : {1.0, -1.0, 0.4}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(Apply(*black, amount, false, ClarityImage(1, 26000, 0)), std::vector<uint16>(3 * 40 * 80, 0));
    const std::vector<uint16> d = Apply(*edge, amount, false, ClarityImage(1, 26000, 0));
    const std::vector<uint16> s = Edge();
    for (size_t i = 0; i < d.size(); ++i) {
      // Column 40 of the area is render column 56, where Edge steps up.
      const bool dark = (i % 80) < 40;
      // Positive amounts push each side away from the blur, negative pull.
      if ((amount > 0) == dark) {
        ASSERT_LT(d[i], s[i]) << i;
      } else {
        ASSERT_GT(d[i], s[i]) << i;
      }
    }
  }
  // Tiles and threads do not change the result.
  const std::vector<uint16> one = Apply(*edge, 0.7, false, ClarityImage(1, 20000, 800), 32, 1);
  EXPECT_EQ(Apply(*edge, 0.7, false, ClarityImage(1, 20000, 800), 512, 8), one);
}

TEST(LocalContrastStage, LuminancePlaneForTheClarityImage) {
  // The samples are planar, four per plane. The second pixel gives (100 + 400 + 300 + 2) / 4 = 200
  // after truncation; the third sums to 196607, beyond 16 bits, and gives 49151.
  const dng_int_rect area(0, 0, 2, 2);
  const auto src = MakeImage(area, 3, ttShort, std::vector<uint16>{0, 100, 65535, 7, 0, 200, 65535, 9, 0, 300, 0, 11});
  const auto d = RunPipe(*src, 1, wz_buffer_16, [](dng_host&, wz_pipe& pipe) { AppendStage_LocalContrastY(pipe); });
  // (R + 2 G + B + 2) / 4 on the values.
  EXPECT_EQ(ReadImage<uint16>(*d), (std::vector<uint16>{0, 200, 49151, 9}));
}

TEST(LocalContrastStage, ClarityImagesOfTheWrongShapeAreBadFormat) {
  // The first case has a wrong plane count, the other two a wrong sample type. The amounts and
  // area would append a stage with a good image, so the shape alone causes the refusal.
  const struct {
    uint32 planes, type;
    bool output;
  } cases[] = {{2, ttShort, true}, {1, ttFloat, false}, {3, ttByte, true}};
  for (const auto& k : cases) {
    wz_host host;
    wz_pipe pipe;
    auto image = std::make_unique<wz_image>(kSmall, k.planes, k.type, gDefaultDNGAllocator);
    EXPECT_EQ(DngErrorOf([&] {
                if (k.output) {
                  AppendStage_LocalContrast(host, pipe, 0.5, std::move(image), kArea);
                } else {
                  AppendStage_LocalizedDetail(host, pipe, -0.5, kLater, 0, std::move(image), kArea);
                }
              }),
              dng_error_bad_format);
    // Output clarity starts with an encoding table, and a refusal must not leave even that behind.
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
}

}  // namespace local_contrast_stage_test
