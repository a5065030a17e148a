// Image records from metadata read through the raw engine, checked against
// exiftool's numbers (-n) on DNG, JPEG and TIFF files made by Debian tools.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>

#include "app/shell/read/ImageMetadata.h"
#include "tests/app/shell/read/ReadEnvironment.h"

namespace {

using kestrin_test::ReadEnvironment;
using kestrin_test::RunProgram;

class ImageMetadataPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sEnv = new ReadEnvironment(); }
  static void TearDownTestSuite() {
    delete sEnv;
    sEnv = nullptr;
  }
  static ReadEnvironment* sEnv;

  // exiftool's value of one tag, as a number (-n), empty when absent.
  static std::string Peer(const std::string& file, const std::string& tag) {
    const std::string out = sEnv->Images() / "peer.txt";
    if (RunProgram({"exiftool", "-n", "-s3", "-" + tag, file}, out) != 0) return "?";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
  }
  static double PeerNumber(const std::string& file, const std::string& tag) { return std::stod(Peer(file, tag)); }
};
ReadEnvironment* ImageMetadataPeer::sEnv = nullptr;

TEST_F(ImageMetadataPeer, RecordsEqualExiftoolOnEveryKind) {
  ASSERT_TRUE(sEnv->Made());
  struct Case {
    const char* name;
    const char* kind;
    int bitDepth;
  };
  // A DNG's depth is its samples', as exiftool reads them: 16 bits here.
  for (const Case& c : {Case{"camera.dng", "DNG", 16}, Case{"photo.jpg", "JPEG", 8}, Case{"photo.tif", "TIFF", 8}}) {
    SCOPED_TRACE(c.name);
    const std::string path = *sEnv / c.name;
    kst::ExifData record;
    kst::ReadImageMetadata(record, path);
    EXPECT_TRUE(record.HasXMP);
    EXPECT_EQ(record.FileKind.ToUTF8String(), c.kind);
    EXPECT_EQ(record.FileName.ToUTF8String(), c.name);
    EXPECT_EQ(record.FilePath.ToUTF8String(), path);
    EXPECT_EQ(record.Make.ToUTF8String(), Peer(path, "Make"));
    EXPECT_EQ(record.Model.ToUTF8String(), Peer(path, "Model"));
    EXPECT_EQ(record.Lens.ToUTF8String(), Peer(path, "LensModel"));
    EXPECT_FLOAT_EQ(record.FNumber, float(PeerNumber(path, "FNumber")));
    EXPECT_FLOAT_EQ(record.FocalLength, float(PeerNumber(path, "FocalLength")));
    EXPECT_EQ(record.ISOSpeedRatings, uint32_t(PeerNumber(path, "ISO")));
    EXPECT_FLOAT_EQ(record.ExposureTime, float(PeerNumber(path, "ExposureTime")));
    EXPECT_EQ(record.ImageWidth, int32_t(PeerNumber(path, "ImageWidth")));
    EXPECT_EQ(record.ImageLength, int32_t(PeerNumber(path, "ImageHeight")));
    // Millimetres per pixel from pixels per inch.
    EXPECT_FLOAT_EQ(record.PixelPitchX, float(25.4 / PeerNumber(path, "FocalPlaneXResolution")));
    EXPECT_FLOAT_EQ(record.PixelPitchY, float(25.4 / 3000));
    // A 4 s exposure is an APEX value of -2, a signed rational.
    EXPECT_FLOAT_EQ(record.ShutterSpeedValue, -2.0f);
    EXPECT_EQ(record.ColorMode, 3);
    EXPECT_EQ(record.BitDepth, c.bitDepth);
    const std::string samples = Peer(path, "BitsPerSample");  // "8 8 8" for an RGB TIFF
    EXPECT_EQ(std::to_string(record.BitDepth), samples.substr(0, samples.find(' ')));
    EXPECT_FALSE(record.NoRawData);
    EXPECT_EQ(record.Status, kst::ExifData::kComplete);
  }
}

TEST_F(ImageMetadataPeer, ResolutionsInPixelsPerCentimetre) {
  ASSERT_TRUE(sEnv->Made());
  kst::ExifData tagged, plain, tiff;
  kst::ReadImageMetadata(tagged, *sEnv / "photo.jpg");
  kst::ReadImageMetadata(plain, *sEnv / "plain.jpg");
  kst::ReadImageMetadata(tiff, *sEnv / "photo.tif");
  EXPECT_NEAR(tagged.ResolutionX, 300 / 2.54, 1e-3);
  EXPECT_NEAR(tiff.ResolutionY, 300 / 2.54, 1e-3);
  // An untagged JPEG gets 72 per inch; it has no camera, so it is incomplete.
  EXPECT_NEAR(plain.ResolutionX, 72 / 2.54, 1e-3);
  EXPECT_EQ(plain.Status, kst::ExifData::kIncomplete);
}

TEST_F(ImageMetadataPeer, ColourModesAndIncompleteRecords) {
  ASSERT_TRUE(sEnv->Made());
  kst::ExifData grey, nolens, missing;
  kst::ReadImageMetadata(grey, *sEnv / "grey.tif");
  EXPECT_EQ(grey.ColorMode, 1);
  // A BigTIFF is read as a classic TIFF is.
  kst::ExifData big;
  kst::ReadImageMetadata(big, *sEnv / "big.tif");
  EXPECT_EQ(std::tie(big.ColorMode, big.BitDepth, big.ImageWidth, big.ImageLength), std::make_tuple(3, 16, 40, 30));
  kst::ReadImageMetadata(nolens, *sEnv / "nolens.dng");
  EXPECT_TRUE(nolens.Lens.IsEmpty());
  EXPECT_EQ(nolens.Model.ToUTF8String(), "KX-120");
  EXPECT_EQ(nolens.Status, kst::ExifData::kIncomplete);
  // A linear 16-bit DNG is a 16-bit image, not the develop's 8 bits.
  kst::ExifData linear;
  kst::ReadImageMetadata(linear, *sEnv / "linear.dng");
  EXPECT_EQ(linear.BitDepth, 16);
  kst::ReadImageMetadata(missing, *sEnv / "gone.dng");
  EXPECT_FALSE(missing.HasXMP);
  EXPECT_EQ(missing.Status, kst::ExifData::kIncomplete);
  EXPECT_EQ(missing.FileKind.ToUTF8String(), "DNG");
}

}  // namespace
