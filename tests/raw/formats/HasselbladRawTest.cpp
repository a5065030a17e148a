// Hasselblad raw files written by the test support, read by the Hasselblad
// reader through the engine's parse: recognition, the repaired raw
// directory, names, colour data, previews and the calibration it hands on.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_hasselblad_raw.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/HasselbladWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::HasselbladRecipe;
using kestrin_test::RunRawReader;
using kestrin_test::WriteHasselblad;

HasselbladRecipe Recipe(uint32 model = 9, uint32 coating = 0) {
  HasselbladRecipe r;
  r.model = model;
  r.coating = coating;
  for (uint32 i = 0; i < r.width * r.height; ++i) r.samples.push_back(uint16(1000 + i));
  return r;
}

TEST(HasselbladRaw, ReadsTheRepairedRawDirectory) {
  const HasselbladRecipe r = Recipe(9);
  kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(r));
  ASSERT_EQ(run.error, 0);
  ASSERT_NE(run.negative, nullptr);
  wz_negative& n = *run.negative;
  EXPECT_EQ(n.SourceKind(), uint32(wz_source_maker_raw));
  EXPECT_TRUE(n.Metadata().SourceMIME().Matches("image/x-hasselblad-raw", true));
  EXPECT_TRUE(n.ModelName().Matches("Hasselblad 39-Uncoated", true)) << n.ModelName().Get();
  EXPECT_TRUE(n.LocalName().Matches("Hasselblad H3D-39", true)) << n.LocalName().Get();
  EXPECT_EQ(n.WhiteLevel(0), 62914u);
  EXPECT_DOUBLE_EQ(n.BaselineExposure(), -0.25);
  EXPECT_EQ(n.GetMosaicInfo()->fBayerGreenSplit, 250u);
  // Crop (4, 4) + (56, 32): the area (0, 0, 40, 64), the crop kept.
  EXPECT_EQ(n.GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, 40, 64));
  EXPECT_EQ(n.DefaultCropOriginH().AsReal64(), 4.0);
  EXPECT_EQ(n.DefaultCropOriginV().AsReal64(), 4.0);
  ASSERT_NE(n.Stage1Image(), nullptr);
  EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), r.samples);
  // The calibration's trim ends the first list.
  ASSERT_GT(n.OpcodeList1().Count(), 0u);
  const auto& trim = dynamic_cast<const dng_opcode_TrimBounds&>(n.OpcodeList1().Entry(n.OpcodeList1().Count() - 1));
  EXPECT_EQ(trim.Bounds(), dng_int_rect(0, 0, 40, 64));
  // The pixel pitch of 6.8 micrometres as the focal-plane resolution.
  const dng_exif& exif = *n.Metadata().GetExif();
  EXPECT_NEAR(exif.fFocalPlaneXResolution.AsReal64(), 1000.0 / 6.8, 1e-3);
  EXPECT_EQ(exif.fFocalPlaneResolutionUnit, 4u);
  // Stage 2 runs the calibration: the image is trimmed to the area.
  wz_host host;
  n.BuildStage2Image(host);
  ASSERT_NE(n.Stage2Image(), nullptr);
  EXPECT_EQ(n.Stage2Image()->Bounds().Size(), dng_int_point(40, 64));
}

TEST(HasselbladRaw, RecognisesOnlyItsFiles) {
  struct Case {
    const char* what;
    HasselbladRecipe recipe;
    bool read;
  };
  std::vector<Case> cases;
  cases.push_back({"model 9", Recipe(9), true});
  HasselbladRecipe v31 = Recipe(9);
  v31.block.version = 31;
  cases.push_back({"version 31", v31, false});
  HasselbladRecipe other = Recipe(9);
  other.uniqueModel = "Kelbo H3D";
  cases.push_back({"another maker", other, false});
  HasselbladRecipe bare = Recipe(0);
  bare.calibration = false;
  cases.push_back({"no calibration or model", bare, false});
  HasselbladRecipe modelOnly = Recipe(6);
  modelOnly.calibration = false;
  cases.push_back({"model only", modelOnly, true});
  HasselbladRecipe lower = Recipe(6);
  lower.uniqueModel = "HASSELBLAD H2";
  cases.push_back({"case", lower, true});
  for (const Case& c : cases) {
    kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(c.recipe), false);
    EXPECT_EQ(run.error, 0) << c.what;
    EXPECT_EQ(run.negative != nullptr, c.read) << c.what;
  }
}

TEST(HasselbladRaw, ADeclinedFileStaysAsParsed) {
  // A crop reaching past the image fails the validity test once repaired.
  HasselbladRecipe r = Recipe(9);
  r.cropOrigin[1] = 10;
  r.cropSize[1] = 32;
  const std::string file = WriteHasselblad(r);
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  EXPECT_EQ(ReadHasselbladNegative(host, stream, info), nullptr);
  EXPECT_EQ(info.fShared->fDNGVersion, 0u);
}

TEST(HasselbladRaw, AreaAndCropOrigins) {
  struct Case {
    uint32 model;
    uint32 origin[2];  // H, V
    uint32 size[2];
    dng_int_rect area;
    uint32 cropH, cropV;
  };
  const Case cases[] = {
      {9, {3, 3}, {52, 24}, dng_int_rect(0, 0, 31, 59), 3, 3},
      {9, {11, 10}, {52, 24}, dng_int_rect(6, 6, 38, 64), 5, 4},
      // Model 12's fixed area, cut to the image; a crop before it starts at it.
      {12, {44, 12}, {16, 16}, dng_int_rect(8, 40, 40, 64), 4, 4},
      {12, {3, 3}, {16, 16}, dng_int_rect(8, 40, 40, 64), 0, 0},
  };
  for (const Case& c : cases) {
    HasselbladRecipe r = Recipe(c.model, 4);
    r.cropOrigin[0] = c.origin[0];
    r.cropOrigin[1] = c.origin[1];
    r.cropSize[0] = c.size[0];
    r.cropSize[1] = c.size[1];
    kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(r), false);
    ASSERT_NE(run.negative, nullptr) << c.model;
    const dng_int_rect a = c.area;
    EXPECT_EQ(run.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, a.b - a.t, a.r - a.l))
        << c.origin[0];
    EXPECT_EQ(run.negative->DefaultCropOriginH().AsReal64(), c.cropH) << c.origin[0];
    EXPECT_EQ(run.negative->DefaultCropOriginV().AsReal64(), c.cropV) << c.origin[0];
    EXPECT_EQ(wz_hasselblad_area(int32(c.model), c.origin[0], c.origin[1], c.size[0], c.size[1], 64, 40), c.area);
  }
  // Model 12 on a sensor of its own size keeps the whole fixed area.
  EXPECT_EQ(wz_hasselblad_area(12, 0, 0, 0, 0, 9100, 6800), dng_int_rect(8, 40, 6724, 9004));
}

TEST(HasselbladRaw, NamesFromTheModelCode) {
  struct Case {
    uint32 model, coating;
    const char* unique;
    const char* name;
    const char* local;
  };
  const Case cases[] = {
      {8, 4, "Hasselblad CF", "Hasselblad 31-Coated", "Hasselblad CF-31"},
      {8, 0, "Hasselblad CF-31", "Hasselblad 31-Uncoated", "Hasselblad CF-31"},
      {8, 0, "Hasselblad cf-31", "Hasselblad 31-Uncoated", "Hasselblad cf-31"},
      {13, 4, "Hasselblad H4D", "Hasselblad 40-Coated", "Hasselblad H4D-40"},
      {77, 0, "Hasselblad X", "Hasselblad X", ""},
  };
  for (const Case& c : cases) {
    HasselbladRecipe r = Recipe(c.model, c.coating);
    r.uniqueModel = c.unique;
    kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(r), false);
    ASSERT_NE(run.negative, nullptr) << c.unique;
    EXPECT_TRUE(run.negative->ModelName().Matches(c.name, true)) << run.negative->ModelName().Get();
    EXPECT_TRUE(run.negative->LocalName().Matches(c.local, true)) << run.negative->LocalName().Get();
  }
}

// Whether the negative holds a profile named "Matrix" with the reader's
// colour matrix for the model (which the profile may scale as a whole).
bool HasReaderMatrix(const wz_negative& n, int32 model, bool coated) {
  const dng_matrix m = wz_hasselblad_color_matrix(model, coated);
  if (m.IsEmpty()) return false;
  for (uint32 i = 0; i < n.CameraProfileCount(); ++i) {
    const dng_camera_profile& p = n.CameraProfileByIndex(i);
    if (!p.Name().Matches("Matrix", true) || p.ColorMatrix1().Rows() != 3) continue;
    const real64 scale = p.ColorMatrix1()[1][1] / m[1][1];
    bool same = true;
    for (uint32 r = 0; r < 3; ++r)
      for (uint32 c = 0; c < 3; ++c) same = same && std::fabs(p.ColorMatrix1()[r][c] - scale * m[r][c]) < 2e-4;
    if (same) return true;
  }
  return false;
}

TEST(HasselbladRaw, MatrixProfileReplacesOnlyAnEmbeddedOne) {
  struct Case {
    uint32 model, coating;
    const char* profile;
    bool matrix;
  };
  const Case cases[] = {
      {9, 4, "Embedded", true}, {9, 0, "Embedded", true},  {9, 4, "embedded", false},
      {9, 4, "Studio", false},  {7, 4, "Embedded", false}, {11, 0, "Embedded", false},
  };
  for (const Case& c : cases) {
    HasselbladRecipe r = Recipe(c.model, c.coating);
    r.profileName = c.profile;
    r.colorMatrix = true;
    kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(r), false);
    ASSERT_NE(run.negative, nullptr);
    EXPECT_EQ(HasReaderMatrix(*run.negative, int32(c.model), c.coating == 4), c.matrix) << c.model << " " << c.profile;
  }
  EXPECT_TRUE(wz_hasselblad_color_matrix(11, false).IsEmpty());
  EXPECT_EQ(wz_hasselblad_color_matrix(12, true)[0][0], 0.9662);
}

TEST(HasselbladRaw, PreviewsAndLevels) {
  // A primary preview is read in place of the raw data; an alternate one is
  // not chosen without the host's settings digest.
  for (uint32 type : {1u, 65537u}) {
    HasselbladRecipe r = Recipe(9);
    r.previewType = type;
    const std::string file = WriteHasselblad(r);
    wz_host host;
    host.SetUseEmbeddedPreview(true);
    host.SetForPreview(true);
    host.SetMinimumSize(1);
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    std::unique_ptr<wz_negative> n = ReadHasselbladNegative(host, stream, info);
    ASSERT_NE(n, nullptr);

    EXPECT_EQ(n->Stage1Image() == nullptr, type == 1) << type;
  }
  // A given baseline exposure and white level are kept (scaled by 0.96).
  HasselbladRecipe r = Recipe(9);
  r.baselineExposure = 50;
  r.white = 16383;
  kestrin_test::RawReaderRun run = RunRawReader(ReadHasselbladNegative, WriteHasselblad(r), false);
  ASSERT_NE(run.negative, nullptr);
  EXPECT_DOUBLE_EQ(run.negative->BaselineExposure(), 0.5);
  EXPECT_EQ(run.negative->WhiteLevel(0), 15728u);
}

TEST(HasselbladRaw, EngineReadAndFailures) {
  // The engine's read takes the file as its ninth reader.
  const std::string file = WriteHasselblad(Recipe(9));
  {
    wz_host host;
    dng_stream stream(file.data(), uint32(file.size()));
    std::unique_ptr<wz_negative> n = ReadNegative(host, stream);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->Metadata().SourceMIME().Matches("image/x-hasselblad-raw", true));
  }
  // A calibration block of another size than the raw image fails the read.
  HasselbladRecipe mismatch = Recipe(9);
  const std::string bad = WriteHasselblad(mismatch);
  std::string edited = bad;
  const size_t at = edited.find(std::string("GAIN", 4));
  ASSERT_NE(at, std::string::npos);
  edited[at + 44] = 65;
  EXPECT_EQ(RunRawReader(ReadHasselbladNegative, edited).error, dng_error_bad_format);
  EXPECT_EQ(RunRawReader(ReadHasselbladNegative, edited, false).error, 0);
  // A raw image over 2^29 pixels is refused before anything is read.
  HasselbladRecipe huge = Recipe(9);
  huge.claimedSize[0] = 30000;
  huge.claimedSize[1] = 20000;
  EXPECT_EQ(RunRawReader(ReadHasselbladNegative, WriteHasselblad(huge), false).error, wz_error_unsupported_size);
  // A raw strip cut short is end of file.
  EXPECT_EQ(RunRawReader(ReadHasselbladNegative, bad.substr(0, bad.size() - 100)).error, dng_error_end_of_file);
}

}  // namespace
