// The Leaf reader: written files decode to their ground truth trimmed to
// the back's crop; names by model number, ISO by index, CFA phases and
// crops turned by the back's rotation, white levels by model, the embedded
// two-illuminant profile and the raw orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_image.h"
#include "raw/formats/wz_leaf_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/LeafWriter.h"
#include "tests/support/RawReaderRun.h"

namespace leaf_raw_test {

namespace {

using kestrin_test::LeafRecipe;
using Read = kestrin_test::RawReaderRun;

std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 11) % (maximum + 1));
  return m;
}

void Set(LeafRecipe& r, const std::string& name, const std::string& value) {
  for (auto& [n, v] : r.packets)
    if (n == name) {
      v = value;
      return;
    }
  r.packets.push_back({name, value});
}

// The mosaic's samples within the rectangle.
std::vector<uint16> Part(const LeafRecipe& r, const dng_int_rect& area) {
  std::vector<uint16> out;
  for (int32 row = area.t; row < area.b; ++row)
    for (int32 col = area.l; col < area.r; ++col) out.push_back(r.mosaic[size_t(row) * r.width + col]);
  return out;
}

LeafRecipe Back(uint32 maximum = 16383) {
  LeafRecipe r;
  r.mosaic = Mosaic(r.width, r.height, maximum);
  return r;
}

Read ReadLeaf(const LeafRecipe& r, bool image = true) {
  return kestrin_test::RunRawReader(ReadLeafNegative, kestrin_test::WriteLeaf(r), image);
}

TEST(LeafRaw, DecodesTheCropOfItsData) {
  for (bool bigEndian : {true, false}) {
    LeafRecipe r = Back();
    r.bigEndian = bigEndian;
    Set(r, "CaptProf_crop", "4 6 44 58");  // top, left, bottom, right
    const Read got = ReadLeaf(r);
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    const wz_negative& n = *got.negative;
    // Trimmed: the crop's corner is the image's origin.
    const dng_image& image = *n.Stage1Image();
    EXPECT_EQ(image.Bounds(), dng_int_rect(0, 0, 40, 52));
    EXPECT_EQ(kestrin_test::ImageSamples(image), Part(r, dng_int_rect(4, 6, 44, 58)));
    EXPECT_EQ(n.Metadata().SourceMIME().Get(), std::string("image/x-leaf-raw"));
    EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), 52.0 - 8);
    EXPECT_EQ(n.DefaultCropOriginV().AsReal64(), 4.0);
    // (1, 3, 2, 0) is (1, 2, 2, 0): red first, phase 1.
    EXPECT_EQ(n.GetMosaicInfo()->fCFAPattern[0][0], 0);
  }
}

TEST(LeafRaw, NamesByModelNumber) {
  struct Case {
    const char* number;
    const char* make;  // in the file
    const char* model;
    const char* wantMake;
    const char* wantModel;
    const char* modelName;
  };
  const Case cases[] = {
      {"8", "", "", "Leaf", "", "Leaf"},
      {"12", "", "", "Leaf", "Aptus 22", "Leaf Aptus 22"},
      {"12", "Leaf", "Own name", "Leaf", "Own name", "Leaf Aptus 22"},
      {"35", "Phase", "", "Mamiya", "DM40", "Mamiya DM40"},
      {"29", "", "", "Mamiya", "DM56", "Mamiya DM56"},
      {"29", "Leaf", "", "Leaf", "DM56", "Mamiya DM56"},
      {"36", "Mamiya", "", "Leaf", "Aptus-II 12", "Leaf Aptus-II 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.make);
    LeafRecipe r = Back();
    r.make = c.make, r.model = c.model;
    Set(r, "CaptProf_back_type", c.number);
    const Read got = ReadLeaf(r, false);
    ASSERT_TRUE(got.negative) << got.error;
    const dng_exif& exif = *got.negative->Metadata().GetExif();
    EXPECT_STREQ(exif.fMake.Get(), c.wantMake);
    EXPECT_STREQ(exif.fModel.Get(), c.wantModel);
    EXPECT_STREQ(got.negative->ModelName().Get(), c.modelName);
  }
}

TEST(LeafRaw, ISOByIndex) {
  struct Case {
    const char* number;
    const char* index;
    uint32 iso;
  };
  for (const Case& c : {Case{"12", "3", 100}, Case{"12", "6", 800}, Case{"4", "4", 250}, Case{"5", "3", 125},
                        Case{"4", "5", 400}, Case{"12", "9", 0}}) {
    LeafRecipe r = Back();
    Set(r, "CaptProf_back_type", c.number);
    Set(r, "CaptProf_iso_index", c.index);
    const Read got = ReadLeaf(r, false);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(got.negative->Metadata().GetExif()->fISOSpeedRatings[0], c.iso) << c.number << " " << c.index;
  }
}

TEST(LeafRaw, CFAPhaseByRotation) {
  struct Case {
    uint32 codes[4];
    int32 rotation, phase;
  };
  const Case cases[] = {
      {{1, 3, 2, 0}, 0, 1},   {{2, 1, 0, 3}, 0, 0},   {{0, 2, 2, 1}, 0, 2},   {{2, 0, 1, 2}, 0, 3},
      {{1, 2, 2, 0}, 180, 2}, {{1, 2, 2, 0}, 90, 0},  {{1, 2, 2, 0}, 270, 3}, {{1, 2, 2, 0}, 45, 1},
      {{1, 1, 2, 0}, 0, -1},  {{0, 0, 0, 0}, 90, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wz_leaf_cfa_phase(c.codes, c.rotation), c.phase) << c.rotation << " " << c.codes[0] << c.codes[1];
  // -90 counts as 270 (through a file, where a pattern outside the four
  // declines it).
  LeafRecipe r = Back();
  Set(r, "CaptProf_mosaic_pattern", "1 2 2 0");
  Set(r, "CaptProf_rotation_angle", "-90");
  Read got = ReadLeaf(r);
  ASSERT_TRUE(got.negative) << got.error;
  EXPECT_EQ(got.negative->GetMosaicInfo()->fCFAPattern[0][0], 1);  // phase 3 starts green, then blue
  EXPECT_EQ(got.negative->GetMosaicInfo()->fCFAPattern[0][1], 2);
  Set(r, "CaptProf_mosaic_pattern", "1 1 2 0");
  got = ReadLeaf(r);
  EXPECT_FALSE(got.negative);
  EXPECT_EQ(got.error, 0);
}

TEST(LeafRaw, CropsTurnedAndReplaced) {
  struct Case {
    const char* crop;  // top left bottom right, before the turn
    const char* rotation;
    dng_int_rect expected;
  };
  const Case cases[] = {
      {"4 6 44 58", "0", dng_int_rect(4, 6, 44, 58)},
      {"4 6 44 58", "180", dng_int_rect(48 - 40 - 4, 64 - 52 - 6, 48 - 4, 64 - 6)},
      {"4 6 44 58", "360", dng_int_rect(4, 6, 44, 58)},
      {"0 0 48 70", "0", dng_int_rect(0, 0, 48, 64)},  // past the IFD: all of it
      {"0 0 0 0", "0", dng_int_rect(0, 0, 48, 64)},    // 0 x 0: the IFD's size
      {"4 6 8 58", "0", dng_int_rect(0, 0, 48, 64)},   // too low for its margins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crop) + " " + c.rotation);
    LeafRecipe r = Back();
    Set(r, "CaptProf_crop", c.crop);
    Set(r, "CaptProf_rotation_angle", c.rotation);
    Set(r, "CaptProf_mosaic_pattern", "1 2 2 0");
    const Read got = ReadLeaf(r);
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    EXPECT_EQ(got.negative->Stage1Image()->Bounds().Size(), c.expected.Size());
    EXPECT_EQ(kestrin_test::ImageSamples(*got.negative->Stage1Image()), Part(r, c.expected));
  }
  // Turned a quarter, the sensor's sides swap: 48 x 64 as the back sees it.
  LeafRecipe r = Back();
  Set(r, "CaptProf_sensor_size", "48 64");
  Set(r, "CaptProf_crop", "2 4 58 44");  // 40 wide, 56 high as the back sees it
  Set(r, "CaptProf_rotation_angle", "90");
  Set(r, "CaptProf_mosaic_pattern", "1 2 2 0");
  const Read got = ReadLeaf(r);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  // Swapped: w 56, h 40, left 2, top 4; then left = 64 - 56 - 2.
  EXPECT_EQ(kestrin_test::ImageSamples(*got.negative->Stage1Image()), Part(r, dng_int_rect(4, 6, 44, 62)));
}

TEST(LeafRaw, WhiteLevelsByModel) {
  struct Case {
    const char* number;
    uint32 maximum, white;
  };
  for (const Case& c :
       {Case{"12", 14000, 15000}, Case{"12", 16383, 16383}, Case{"12", 15500, 15500}, Case{"15", 16383, 15000}}) {
    LeafRecipe r = Back(c.maximum);
    r.mosaic[100] = uint16(c.maximum);
    Set(r, "CaptProf_back_type", c.number);
    const Read got = ReadLeaf(r);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(got.negative->WhiteLevel(), c.white) << c.number << " " << c.maximum;
  }
}

TEST(LeafRaw, EmbeddedProfileAndOrientation) {
  // A mosaic file (one plane, as the backs write it) carries the back's
  // colours as much as a three-plane one.
  for (const char* planes : {"1", "3"}) {
    SCOPED_TRACE(planes);
    LeafRecipe r = Back();
    Set(r, "CaptProf_number_of_planes", planes);
    Set(r, "NeutObj_neutrals_1", "0.5 1 0.7");
    Set(r, "NeutObj_neutrals_2", "0.6 1 0.8");
    Set(r, "CaptProf_matrix_1", "0.9 0.1 0 0.1 0.8 0.1 0 0.2 0.8");
    Set(r, "CaptProf_matrix_2", "0.8 0.2 0 0.1 0.9 0 0 0.1 0.9");
    Set(r, "CaptProf_matrix_3", "0.7 0.2 0.1 0.1 0.8 0.1 0 0.1 0.9");
    Set(r, "CaptProf_matrix_4", "0.75 0.15 0.1 0.1 0.85 0.05 0 0.15 0.85");
    Set(r, "ImgProf_rotation_angle", "90");
    const Read got = ReadLeaf(r, false);
    ASSERT_TRUE(got.negative) << got.error;
    const wz_negative& n = *got.negative;
    ASSERT_GE(n.CameraProfileCount(), 1u);
    const dng_camera_profile& p = n.CameraProfileByIndex(0);
    EXPECT_STREQ(p.Name().Get(), "Embedded");
    EXPECT_EQ(p.CalibrationIlluminant1(), 17u);
    EXPECT_EQ(p.CalibrationIlluminant2(), 20u);
    EXPECT_TRUE(p.ForwardMatrix1().NotEmpty());
    EXPECT_EQ(n.RawOrientation(), 1u);
    // A matrix that cannot be inverted gives no embedded profile, and the
    // file still reads.
    Set(r, "CaptProf_matrix_1", "1 1 1 1 1 1 1 1 1");
    const Read singular = ReadLeaf(r, false);
    ASSERT_TRUE(singular.negative) << singular.error;
    for (uint32 i = 0; i < singular.negative->CameraProfileCount(); ++i)
      EXPECT_STRNE(singular.negative->CameraProfileByIndex(i).Name().Get(), "Embedded");
  }
}

TEST(LeafRaw, DeclinesOtherFiles) {
  LeafRecipe noData = Back();
  noData.packets.clear();
  EXPECT_FALSE(ReadLeaf(noData).negative);
  // Files cut short are declined or refused, never read past their end.
  const std::string file = kestrin_test::WriteLeaf(Back());
  for (size_t cut : {size_t(10), size_t(60), file.size() / 2}) {
    const Read got = kestrin_test::RunRawReader(ReadLeafNegative, file.substr(0, cut));
    EXPECT_FALSE(got.negative) << cut;
  }
}

}  // namespace

}  // namespace leaf_raw_test
