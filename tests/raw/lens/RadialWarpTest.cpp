/*
 * Tests the radial warp at two levels: the pipe stage that maps output pixels to source positions,
 * and the opcode that applies it to a whole image. The stage takes over its parameters when
 * constructed, builds a ratio table per squared radius in Initialize, and only then can map points
 * or run in a pipe. Ratios are taken from the centre of the image, with the farthest corner as
 * radius 1. The opcode hands models with tangential terms to the DNG library's warp, and on
 * failure leaves the caller's image untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/lens/wz_stage_radial_warp.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/lens/RadialWarpImages.h"
#include "tests/support/ErrorCode.h"

using kestrin_test::MakePlanarImage;
using kestrin_test::RadialParams;
using kestrin_test::ReadImage;
using kestrin_test::SmoothSamples16;

namespace {

// The stage's constructor takes a unique_ptr by reference and empties it, so each stage needs a
// heap copy of its own.
std::unique_ptr<dng_warp_params> Owned(const dng_warp_params_rectilinear& params) { return params.Clone(); }

// The host is declared before the negative because the negative is made from it. Three colour
// channels set the limit that the four-plane case runs into.
struct Scene {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  Scene() { negative->SetColorChannels(3); }
};

}  // namespace

TEST(RadialWarpStage, ConstructionRefusesPlanesParametersAndTangentialTerms) {
  Scene scene;
  dng_warp_params_rectilinear tangential = RadialParams(3, 1.0, 0.01);
  // A single term in the last plane is enough to make the whole set unusable for the stage.
  tangential.fTanParams[2][1] = 0.001;
  const struct {
    const char* name;
    uint32 planes;
    dng_warp_params_rectilinear params;
  } cases[] = {
      {"no planes", 0, RadialParams(1, 1.0, 0.01)},
      {"five planes", 5, RadialParams(1, 1.0, 0.01)},
      {"four planes on a three-channel negative", 4, RadialParams(4, 1.0, 0.01)},
      {"tangential", 3, tangential},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh copy for each case, as the constructor may take it over.
    std::unique_ptr<dng_warp_params> params = Owned(k.params);
    EXPECT_EQ(DngErrorOf([&] { wz_stage_radial_warp(dng_int_rect(0, 0, 64, 64), k.planes, *scene.negative, params); }),
              dng_error_program);
  }
}

TEST(RadialWarpStage, ADecreasingMappingFailsInitialize) {
  Scene scene;
  // r (1 - 2 r^2) turns down beyond r = 0.41.
  std::unique_ptr<dng_warp_params> params = Owned(RadialParams(1, 1.0, -2.0));
  wz_stage_radial_warp stage(dng_int_rect(0, 0, 64, 64), 3, *scene.negative, params);
  // Construction succeeds and takes the parameters even though the mapping cannot be used. The
  // caller can ask IsMonotonic first; the error comes from Initialize, which leaves no table
  // behind.
  EXPECT_FALSE(params);
  EXPECT_FALSE(stage.IsMonotonic());
  EXPECT_EQ(DngErrorOf([&] { stage.Initialize(scene.host); }), dng_error_not_implemented);
  EXPECT_EQ(stage.Table(0), nullptr);
}

TEST(RadialWarpStage, IdentityTablesAndAreas) {
  Scene scene;
  std::unique_ptr<dng_warp_params> params = Owned(RadialParams(1, 1.0, 0.0));
  // Half sizes 150 and 200 give a corner radius of 250, which is checked below.
  wz_stage_radial_warp stage(dng_int_rect(0, 0, 300, 400), 3, *scene.negative, params);
  stage.Initialize(scene.host);
  EXPECT_EQ(stage.TableMin(), 1.0);
  EXPECT_EQ(stage.TableMax(), 1.0);
  const int32 k = int32(stage.WeightsRadius());
  EXPECT_EQ(k, 2);
  // With a weights radius of 2, a 128 by 96 tile needs 133 by 101 source pixels: two more on each
  // side and one for a fractional position.
  EXPECT_EQ(stage.SrcTileSize(dng_int_point(128, 96), dng_int_rect(0, 0, 300, 400)),
            dng_int_point(128 + 2 * k + 1, 96 + 2 * k + 1));
  const dng_int_rect tile(40, 64, 168, 160);
  // The area for one given tile has only the two extra pixels on each side, so it is 132 by 100,
  // one less each way than the size reserved above.
  EXPECT_EQ(stage.SrcArea(tile), dng_int_rect(40 - k, 64 - k, 168 + k, 160 + k));
  EXPECT_EQ(stage.Center(), dng_int_point(150, 200));
  EXPECT_DOUBLE_EQ(stage.MaxRadius(), 250.0);
}

TEST(RadialWarpStage, APixelAtTheLargestRadiusReadsTheLastEntry) {
  Scene scene;
  std::unique_ptr<dng_warp_params> params = Owned(RadialParams(1, 1.0, 0.1));
  wz_stage_radial_warp stage(dng_int_rect(0, 0, 100, 100), 1, *scene.negative, params);
  stage.Initialize(scene.host);
  ASSERT_DOUBLE_EQ(stage.MaxRadius(), 50.0 * std::sqrt(2.0));
  const real32 last = stage.Table(0)[kRadialTableSize - 1];
  // The corner has squared radius 1, so the ratio is 1 + 0.1 * 1 = 1.1, and pixel (0, 0) reads
  // from about 50 - 1.1 * 50 = -5 in both directions.
  EXPECT_FLOAT_EQ(last, 1.1f);
  const wz_radial_warp_point corner = stage.MapPoint(0, 0, 0);
  EXPECT_EQ(corner.fColumn, 50.0f + last * -50.0f);
  EXPECT_EQ(corner.fRow, 50.0f + last * -50.0f);
  // Half the squared radius: index 4096, the table's scale being 8192.
  const wz_radial_warp_point edge = stage.MapPoint(0, 50, 0);
  // The point is 50 rows above the centre: 2500 / 5000 = 0.5 of the squared corner radius, with a
  // ratio near 1.05. It falls exactly on a table entry, so the result can be compared without a
  // tolerance.
  EXPECT_EQ(edge.fRow, 50.0f + stage.Table(0)[4096] * -50.0f);
  EXPECT_EQ(edge.fColumn, 50.0f);
}

TEST(RadialWarpStage, WithPixelAspectTwoVerticalOffsetsCountHalf) {
  Scene scene;
  // The horizontal scale over the vertical one is the pixel aspect, here 2 / 1.
  scene.negative->SetDefaultScale(dng_unsigned_rational(2, 1), dng_unsigned_rational(1, 1));
  ASSERT_DOUBLE_EQ(scene.negative->PixelAspect(), 2.0);
  std::unique_ptr<dng_warp_params> params = Owned(RadialParams(1, 1.0, 0.2));
  wz_stage_radial_warp stage(dng_int_rect(0, 0, 100, 100), 1, *scene.negative, params);
  stage.Initialize(scene.host);
  EXPECT_EQ(stage.Center(), dng_int_point(50, 50));
  // 50 rows up and 25 columns left have one radius, so one ratio.
  const wz_radial_warp_point up = stage.MapPoint(0, 50, 0);
  const wz_radial_warp_point left = stage.MapPoint(50, 25, 0);
  // The ratio is worked back from the column moved by the left point: the offset after mapping
  // over the 25 columns before it.
  const real32 ratio = (50.0f - left.fColumn) / 25.0f;
  EXPECT_GT(ratio, 1.0f);
  // The radius counts 50 rows as 50 / 2 = 25, but the ratio is still applied to the full 50 rows.
  // An error in either step would make the two ratios differ.
  EXPECT_FLOAT_EQ((50.0f - up.fRow) / 50.0f, ratio);
  EXPECT_EQ(up.fColumn, 50.0f);
  EXPECT_EQ(left.fRow, 50.0f);
}

TEST(WarpRectilinearOpcode, IdentityReproducesTheImageBitForBit) {
  // Both sample types are run, since whole source positions must give back the exact sample in
  // integers and in floats alike.
  for (const uint32 type : {uint32(ttShort), uint32(ttFloat)}) {
    SCOPED_TRACE(type);
    Scene scene;
    const dng_int_rect bounds(0, 0, 150, 210);
    std::unique_ptr<dng_image> image;
    if (type == ttShort) {
      image = MakePlanarImage(bounds, 3, ttShort, SmoothSamples16(150, 210, 3));
    } else {
      std::vector<real32> data(150 * 210 * 3);
      // Values run from 0 to 1 inclusive.
      for (size_t i = 0; i < data.size(); ++i) data[i] = real32(i % 997) / 996.0f;
      image = MakePlanarImage(bounds, 3, ttFloat, data);
    }
    const std::unique_ptr<dng_image> before = image->Clone();
    // One parameter plane serves all three image planes.
    wz_opcode_WarpRectilinear opcode(RadialParams(1, 1.0, 0.0), 1);
    opcode.Apply(scene.host, *scene.negative, image);
    EXPECT_NE(image.get(), before.get());
    EXPECT_EQ(image->Bounds(), bounds);
    EXPECT_EQ(image->Planes(), 3u);
    EXPECT_EQ(image->PixelType(), type);
    if (type == ttShort) {
      EXPECT_EQ(ReadImage<uint16>(*image), ReadImage<uint16>(*before));
    } else {
      EXPECT_EQ(ReadImage<real32>(*image), ReadImage<real32>(*before));
    }
  }
}

TEST(WarpRectilinearOpcode, TangentialTermsTakeTheLibraryWarp) {
  Scene scene;
  const dng_int_rect bounds(0, 0, 120, 160);
  dng_warp_params_rectilinear params = RadialParams(3, 1.0, 0.02);
  // One tangential term in plane 1 sends all planes to the library, so the result must equal the
  // library's exactly, not just closely.
  params.fTanParams[1][0] = 0.002;
  std::unique_ptr<dng_image> ours = MakePlanarImage(bounds, 3, ttShort, SmoothSamples16(120, 160, 3));
  std::unique_ptr<dng_image> library = ours->Clone();
  wz_opcode_WarpRectilinear(params, 1).Apply(scene.host, *scene.negative, ours);
  dng_opcode_WarpRectilinear(params, 1).Apply(scene.host, *scene.negative, library);
  EXPECT_EQ(ReadImage<uint16>(*ours), ReadImage<uint16>(*library));
}

TEST(WarpRectilinearOpcode, ADecreasingMappingFailsAndKeepsTheImage) {
  Scene scene;
  std::unique_ptr<dng_image> image =
      MakePlanarImage(dng_int_rect(0, 0, 64, 64), 3, ttShort, SmoothSamples16(64, 64, 3));
  const dng_image* kept = image.get();
  const std::vector<uint16> before = ReadImage<uint16>(*image);
  wz_opcode_WarpRectilinear opcode(RadialParams(1, 1.0, -2.0), 1);
  // The error must come before the image is replaced, so the caller still holds the same object
  // with the same samples.
  EXPECT_EQ(DngErrorOf([&] { opcode.Apply(scene.host, *scene.negative, image); }), dng_error_not_implemented);
  EXPECT_EQ(image.get(), kept);
  EXPECT_EQ(ReadImage<uint16>(*image), before);
}

TEST(WarpRectilinearOpcode, OnePlaneSpreadsToEveryPlane) {
  Scene scene;
  const dng_int_rect bounds(0, 0, 90, 130);
  const std::vector<uint16> samples = SmoothSamples16(90, 130, 3);
  std::unique_ptr<dng_image> one = MakePlanarImage(bounds, 3, ttShort, samples);
  std::unique_ptr<dng_image> three = MakePlanarImage(bounds, 3, ttShort, samples);
  wz_opcode_WarpRectilinear(RadialParams(1, 0.98, 0.03, -0.01), 1).Apply(scene.host, *scene.negative, one);
  wz_opcode_WarpRectilinear(RadialParams(3, 0.98, 0.03, -0.01), 1).Apply(scene.host, *scene.negative, three);
  const std::vector<uint16> result = ReadImage<uint16>(*one);
  EXPECT_EQ(result, ReadImage<uint16>(*three));
  // Guards against both opcodes having done nothing, which would also make them equal.
  EXPECT_NE(result, samples);
}

TEST(WarpRectilinearOpcode, OneAndEightWorkersGiveTheSameImage) {
  std::vector<uint16> results[2];
  const uint32 workers[2] = {1, 8};
  for (uint32 i = 0; i < 2; ++i) {
    // Declared inside the loop, so each limit ends with its round and the second round does not
    // inherit the first.
    const raw_stages_test::ThreadLimit limit(workers[i]);
    Scene scene;
    // The image is large enough to be cut into tiles, and the planes differ. The result must not
    // depend on how tiles are cut or in which order they finish, so the comparison is exact.
    dng_warp_params_rectilinear params = RadialParams(3, 1.0, 0.04, -0.01);
    params.fRadParams[0][1] = 0.045;  // red a little further than green and blue
    std::unique_ptr<dng_image> image =
        MakePlanarImage(dng_int_rect(0, 0, 600, 700), 3, ttShort, SmoothSamples16(600, 700, 3));
    wz_opcode_WarpRectilinear(params, 1).Apply(scene.host, *scene.negative, image);
    results[i] = ReadImage<uint16>(*image);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(WarpRectilinearOpcode, AnExtremeRatioStaysInsideTheImageLimits) {
  // Ratios up to 1001 at the corners: positions far outside the image read
  // its repeated edges, and no tile grows past the image's limits.
  Scene scene;
  const dng_int_rect bounds(0, 0, 80, 120);
  std::unique_ptr<dng_warp_params> owned = Owned(RadialParams(1, 1.0, 1000.0));
  wz_stage_radial_warp stage(bounds, 3, *scene.negative, owned);
  stage.Initialize(scene.host);
  const dng_int_point tile = stage.SrcTileSize(dng_int_point(64, 64), bounds);
  // The source tile is held to about twice the image size plus a small margin, here 170 rows.
  // Scaling 64 rows by 1001 alone would ask for more than 64000.
  EXPECT_LE(tile.v, 80 + 80 + 10);
  EXPECT_LE(tile.h, 120 + 120 + 10);

  std::vector<uint16> samples(80 * 120 * 3, 1000);
  // Samples are stored plane after plane, so the first 120 are row 0 of plane 0.
  for (int32 c = 0; c < 120; ++c) samples[c] = 5000;  // the top row of plane 0
  std::unique_ptr<dng_image> image = MakePlanarImage(bounds, 3, ttShort, samples);
  wz_opcode_WarpRectilinear(RadialParams(1, 1.0, 1000.0), 1).Apply(scene.host, *scene.negative, image);
  const std::vector<uint16> result = ReadImage<uint16>(*image);
  // The centre stays; the top-left corner reads the top-left corner.
  EXPECT_EQ(result[40 * 120 + 60], 1000);
  // Row 0 is 40 above the centre and reads from 40 - 1001 * 40 = -40000, which is held to row 0
  // and its 5000. The bottom-right corner is held to the last row and gives 1000.
  EXPECT_EQ(result[0], 5000);
  EXPECT_EQ(result[79 * 120 + 119], 1000);
}

TEST(WarpRectilinearOpcode, TheEngineReadsWarpRectilinearAsItsOwn) {
  Scene scene;
  dng_opcode_sequence written(3);
  written.Append(std::make_unique<dng_opcode_WarpRectilinear>(RadialParams(3, 1.0, 0.02, -0.004), 1));
  const std::unique_ptr<dng_memory_block> spooled = written.Spool(scene.host);
  ASSERT_TRUE(spooled);
  const uint32 bytes = uint32(spooled->LogicalSize());
  dng_stream stream(spooled->Buffer(), bytes);
  // Opcode lists are stored big-endian whatever the machine, so the order must be set before Parse
  // reads the count.
  stream.SetBigEndian();
  dng_opcode_sequence read(3);
  read.Parse(scene.host, stream, bytes, 0);
  ASSERT_EQ(read.Count(), 1u);
  // The list was written with the library's class; Parse must create the engine's class, or
  // opcodes read from a file would bypass the engine's warp.
  const auto* opcode = dynamic_cast<const wz_opcode_WarpRectilinear*>(&read.Entry(0));
  ASSERT_NE(opcode, nullptr);
  EXPECT_EQ(opcode->Params().fPlanes, 3u);
  EXPECT_DOUBLE_EQ(opcode->Params().fRadParams[2][2], -0.004);
  EXPECT_EQ(opcode->Flags(), 1u);
}

TEST(RadialWarpStage, AgreesWithTheLibraryWarpForFisheyesAndWidePixels) {
  // The library's general warp computes the same models in double precision
  // with its own bicubic: on a smooth image both agree closely.
  constexpr int32 kRows = 160, kCols = 240;
  const dng_int_rect bounds(0, 0, kRows, kCols);
  const std::vector<uint16> samples = SmoothSamples16(kRows, kCols, 3);
  dng_vector fisheye[1] = {dng_vector(4)};
  fisheye[0][0] = 1.1;
  fisheye[0][1] = 0.05;
  const struct {
    const char* name;
    real64 aspect;
    std::unique_ptr<dng_warp_params> params;
  } cases[] = {
      {"fisheye", 1.0, std::make_unique<dng_warp_params_fisheye>(1, fisheye, dng_point_real64(0.45, 0.55))},
      {"pixel aspect 2", 2.0, Owned(RadialParams(1, 0.98, 0.05, -0.01))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Scene scene;
    // The aspect is cut to a whole number here, so cases must use whole aspects to match the value
    // passed to dng_apply_warp.
    scene.negative->SetDefaultScale(dng_unsigned_rational(uint32(k.aspect), 1), dng_unsigned_rational(1, 1));
    std::unique_ptr<dng_image> library = MakePlanarImage(bounds, 3, ttShort, samples);
    dng_apply_warp(scene.host, *k.params, k.aspect, 3, library);

    const std::unique_ptr<dng_image> src = MakePlanarImage(bounds, 3, ttShort, samples);
    const std::unique_ptr<dng_image> ours = scene.host.MakeImage(bounds, 3, ttShort);
    // The stage keeps what it is given, while the case table is const and still owns its
    // parameters.
    std::unique_ptr<dng_warp_params> params = k.params->Clone();
    wz_stage_radial_warp warp(bounds, 3, *scene.negative, params);
    // The tables must exist before the pipe runs.
    warp.Initialize(scene.host);
    wz_stage_get_image source(*src);
    wz_stage_put_image sink(ours.get(), true);
    wz_pipe pipe;
    // Pixels flow in the order of appending: read, warp, write. The stages are locals declared
    // before the pipe, so they outlive it.
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&warp, false);
    pipe.AppendStage(&sink, false);
    pipe.PrepareAndRun(scene.host, bounds, wz_buffer_16, wz_buffer_none);

    const std::vector<uint16> result = ReadImage<uint16>(*ours);
    EXPECT_NE(result, samples);
    // Eight pixels at each edge are left out of the score.
    EXPECT_GE(kestrin_test::PSNR16(result, ReadImage<uint16>(*library), kRows, kCols, 3, 8), 45.0);
  }
}

TEST(WarpRectilinearOpcode, ModelsOfAnyScaleRunOrFailCleanly) {
  // Whether a model runs depends on the slope of r times its ratio, for r from 0 to 1. With 1 -
  // 0.3 r^2 the slope is 1 - 0.9 r^2, still 0.1 at the corner. With 1 - r^4 it is 1 - 5 r^4,
  // negative beyond about r = 0.67, so that model is refused.
  const struct {
    real64 k0, k1, k2;
    int32 error;
  } cases[] = {
      {0.01, 0.0, 0.0, 0},   // everything from near the centre
      {100.0, 0.0, 0.0, 0},  // everything from far outside
      {1.0, 1e6, 0.0, 0},    // corners from very far out
      {1.0, -0.3, 0.0, 0},   // strong barrel, still rising
      {0.5, 3.0, -1.0, 0},   // mixed terms
      {1.0, 0.0, -1.0, dng_error_not_implemented},
      {-1.0, 0.0, 0.0, dng_error_not_implemented},
      {1.0, 1e300, 1e300, dng_error_not_implemented},  // ratios beyond single precision
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.k0 << " " << k.k1 << " " << k.k2);
    Scene scene;
    // The bounds start at row 10 and column -20, giving 60 by 81 pixels, so code that assumes an
    // origin of (0, 0) shows up here.
    std::unique_ptr<dng_image> image =
        MakePlanarImage(dng_int_rect(10, -20, 70, 61), 3, ttShort, SmoothSamples16(60, 81, 3));
    const std::vector<uint16> before = ReadImage<uint16>(*image);
    wz_opcode_WarpRectilinear opcode(RadialParams(1, k.k0, k.k1, k.k2), 1);
    // An error of 0 means that nothing was thrown.
    EXPECT_EQ(DngErrorOf([&] { opcode.Apply(scene.host, *scene.negative, image); }), k.error);
    EXPECT_EQ(image->Bounds(), dng_int_rect(10, -20, 70, 61));
    if (k.error != 0) {
      EXPECT_EQ(ReadImage<uint16>(*image), before);
    }
  }
}
