// Calibration images of files read through the raw engine, against numpy's
// conversion of the same stage-3 samples, through their cache files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/app/shell/read/ReadEnvironment.h"
#include "tests/support/MakerFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SonyRawWriter.h"

namespace {

using kestrin_test::ReadEnvironment;

TEST(CalibrationImagePeer, LinearDngEqualsNumpysConversionThroughTheCache) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  std::ifstream in(env / "linear.bgr", std::ios::binary);
  const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(expected.size(), 33u * 20u * 3u);

  kst::CalibrationImageRecord record;
  record.Path = env / "linear.dng";
  cv::Mat image;
  ASSERT_TRUE(kst::MakeCalibrationImage(record, image));
  ASSERT_EQ(image.type(), CV_8UC3);
  ASSERT_EQ(image.size(), cv::Size(33, 20));
  EXPECT_EQ(record.BitsPerSample, 16);
  const cv::Mat numpy(20, 33, CV_8UC3, const_cast<uint8_t*>(expected.data()));
  EXPECT_EQ(cv::norm(image, numpy, cv::NORM_INF), 0);
  // 65535 -> 255, 32768 -> 128, red in channel 2.
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 128, 255));

  // The odd width survives the cache file, which only its owner may read.
  const std::string folder = env / "cache";
  std::filesystem::create_directories(folder);
  kst::CalibrationImageCache cache(folder, 1.0);
  const size_t index = cache.AddImage(record.Path);
  cv::Mat first, second;
  ASSERT_EQ(cache.GetCalibrationImage(index, first), 0);
  const std::string file = cache.CacheFilePath(cache.Record(index).CacheFileName);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(uint64_t(st.st_size), 8u + 100u * 20u);  // rows of 99 bytes padded to 100
  ASSERT_EQ(cache.GetCalibrationImage(index, second), 0);
  EXPECT_EQ(cv::norm(second, numpy, cv::NORM_INF), 0);
}

TEST(CalibrationImagePeer, CameraFilesOfEveryKindBecomeCalibrationImages) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  for (const char* name : {"camera.dng", "photo.jpg", "photo.tif", "grey.tif"}) {
    kst::CalibrationImageRecord record;
    record.Path = env / name;
    cv::Mat image;
    EXPECT_TRUE(kst::MakeCalibrationImage(record, image)) << name;
    EXPECT_EQ(image.type(), CV_8UC3) << name;
  }
  // The TIFFs' pixels as tiffcp stored them (a grey one's value in every
  // channel); OpenCV reads the same files.
  for (const char* name : {"photo.tif", "grey.tif"}) {
    kst::CalibrationImageRecord record;
    record.Path = env / name;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << name;
    EXPECT_EQ(cv::norm(image, cv::imread(record.Path, cv::IMREAD_COLOR), cv::NORM_INF), 0) << name;
  }
}

// The makers' raw files are calibration images by their names, those with
// heads of their own (Panasonic's "IIU", Minolta's "\0MRM") as well as
// TIFF-like ones, each the size of the engine's stage-3 image; cut short,
// each is refused with why.
TEST(CalibrationImagePeer, MakerRawFilesBecomeCalibrationImagesByTheirNames) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  const struct {
    const char* name;
    std::string (*write)();
  } files[] = {{"nikon.nef", kestrin_test::maker::Nef},
               {"panasonic.RW2", kestrin_test::maker::Rw2},
               {"minolta.mrw", kestrin_test::maker::Minolta}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = env / file.name, bytes = file.write();
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(kst::CalibrationImageRefusal(path), "");
    kst::CalibrationImageRecord record;
    record.Path = path;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << record.Failure;
    wz_host host;
    std::unique_ptr<wz_negative> negative;
    const dng_image* read = nullptr;
    ASSERT_TRUE(kst::ReadImageForProject(path, read, host, negative, kst::kImageTypeDNG));
    EXPECT_EQ(image.cols, int(read->Bounds().Width()));
    EXPECT_EQ(image.rows, int(read->Bounds().Height()));
    EXPECT_EQ(record.BitsPerSample, 16);
    EXPECT_EQ(kst::DecodeDamageNotice(record), "");

    const std::string cut = env / (std::string("cut-") + file.name);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    kst::CalibrationImageRecord damaged;
    damaged.Path = cut;
    EXPECT_FALSE(kst::MakeCalibrationImage(damaged, image));
    EXPECT_EQ(damaged.Failure, "it is cut short: its data end before its image does");
  }
}

// Most raw files open with an 8-bit thumbnail, the raw samples a SubIFD
// below it: the header gives the photograph's size and depth, and a group
// of raw files is linear in light and makes a raw profile whatever its
// first directory says. A group with another image in it is no raw group;
// its linearity comes from the first file that tells.
TEST(CalibrationImagePeer, RawFilesAreLinearRawSamplesWhateverTheirThumbnailSays) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  kestrin_test::NefRecipe r;
  r.model = "NIKON D300S";
  r.width = 4352, r.height = 64;
  r.thumbnailWidth = 160, r.thumbnailHeight = 120;
  const uint16 vpred[4] = {600, 700, 800, 900};
  kestrin_test::NefEncoder encoder(2, 12, 0, vpred);
  std::vector<uint16> scene(size_t(r.width) * r.height, 900);
  r.data = encoder.Encode(scene, r.width, r.height);
  r.compressionData = kestrin_test::NefLosslessCompressionData(vpred);
  const std::string nef = env / "thumbnail.nef";
  std::ofstream(nef, std::ios::binary) << kestrin_test::WriteNef(r);
  kst::ImageHeader header;
  ASSERT_TRUE(kst::ImageFileHeader(nef, header));
  EXPECT_EQ(header.width, 4352);
  EXPECT_EQ(header.height, 64);
  EXPECT_EQ(header.bitsPerSample, 12);
  kst::CalibrationImageRecord record;
  record.Path = nef;
  cv::Mat image;
  ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << record.Failure;
  EXPECT_EQ(record.BitsPerSample, 16);

  const std::string dng = env / "camera.dng", jpeg = env / "photo.jpg", tiff = env / "photo.tif";
  const struct {
    std::vector<std::string> images;
    bool raw;
    std::optional<bool> linear;
  } groups[] = {
      {{nef}, true, true},
      {{dng, nef}, true, true},
      {{jpeg, nef}, false, false},
      {{nef, jpeg}, false, true},
      {{tiff}, false, false},
      {{env / "none.txt", jpeg}, false, false},
      {{env / "none.txt"}, false, std::nullopt},
      {{}, false, std::nullopt},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(testing::Message() << g.images.size() << " images, first " << (g.images.empty() ? "" : g.images[0]));
    EXPECT_EQ(kst::ImagesAreRaw(g.images), g.raw);
    EXPECT_EQ(kst::ImagesLinearInLight(g.images), g.linear);
  }
}

// A four-colour mosaic (the DSC-F828's red, green, blue and emerald) is
// refused with that reason, not as a damaged file.
TEST(CalibrationImagePeer, AFourColourMosaicIsRefusedWithItsReason) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  kestrin_test::SonyF828Recipe r;
  r.mosaic.assign(size_t(r.width) * r.height, 2000);
  const std::string path = env / "four-colours.arw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyF828(r);
  kst::CalibrationImageRecord record;
  record.Path = path;
  cv::Mat image;
  EXPECT_FALSE(kst::MakeCalibrationImage(record, image));
  EXPECT_EQ(record.Failure, kst::kFourColourRefusal);
}

// What a raw reader could not read as the file meant it reaches the
// record's notice: a bit stream whose last chunk was cut off (the reader
// decodes on from zeros) and an enciphered block whose key is wrong (the
// reader measures the black level instead). The image is still used.
TEST(CalibrationImagePeer, ReadersWarningsOnRawFilesAreTold) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  const std::string rw2 = kestrin_test::maker::Rw2();
  kestrin_test::SonySr2Recipe key;
  key.mosaic = kestrin_test::maker::Scene(key.width, key.height, 16000);
  key.storedKey = key.key ^ 0x00010000;
  const struct {
    const char* name;
    std::string bytes;
    const char* told;
  } files[] = {
      {"cut256.rw2", rw2.substr(0, rw2.size() - 256), "the last rows are decoded from bytes the file lacks"},
      {"cut4096.rw2", rw2.substr(0, rw2.size() - 4096), "the last rows are decoded from bytes the file lacks"},
      {"miskeyed.sr2", kestrin_test::WriteSonySr2(key), "enciphered black levels could not be read"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    kst::CalibrationImageRecord record;
    record.Path = env / file.name;
    std::ofstream(record.Path, std::ios::binary) << file.bytes;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << record.Failure;
    const std::string notice = kst::DecodeDamageNotice(record);
    EXPECT_EQ(notice.rfind("has damaged data: ", 0), 0u) << notice;
    EXPECT_NE(notice.find(file.told), std::string::npos) << notice;
    EXPECT_EQ(notice.substr(notice.size() - 17), "; used as decoded") << notice;
  }
}

// The engine's own stage-3 image of a file, 8-bit colour or grey, as BGR.
cv::Mat EngineImage(const std::string& path, int32_t type) {
  wz_host host;
  kst::SetupFullReadHost(host, path);
  std::unique_ptr<wz_negative> negative;
  const dng_image* read = nullptr;
  if (!kst::ReadImageForProject(path, read, host, negative, type) || read->PixelType() != ttByte ||
      (read->Planes() != 3 && read->Planes() != 1))
    return cv::Mat();
  const int planes = int(read->Planes());
  const dng_int_rect bounds = read->Bounds();
  cv::Mat samples(int(bounds.Height()), int(bounds.Width()), CV_8UC(planes));
  dng_pixel_buffer buffer;
  buffer.fArea = bounds;
  buffer.fPlanes = uint32(planes);
  buffer.fColStep = planes;
  buffer.fRowStep = int32(samples.step[0]);
  buffer.fPixelType = ttByte;
  buffer.fPixelSize = 1;
  buffer.fData = samples.data;
  read->Get(buffer);
  cv::Mat bgr;
  cv::cvtColor(samples, bgr, planes == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
  return bgr;
}

// 8-bit colour and grey TIFFs and JPEGs are read straight into the
// calibration image: on awkward sizes (odd widths, a last band of a few
// rows, a last MCU row and column cut short) it holds what the engine's own
// image holds, and for the TIFF what libtiff decodes through OpenCV.
TEST(CalibrationImagePeer, EightBitColourReadsEqualTheEnginesImageOnAwkwardSizes) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  struct Case {
    int width, height;
    const char* name;
    bool grey;
  } cases[] = {{1, 1, "one.tif", false},     {37, 21, "odd.tif", false},     {203, 131, "wide.tif", false},
               {1, 1, "one.jpg", false},     {37, 21, "odd.jpg", false},     {203, 131, "wide.jpg", false},
               {1, 1, "one-grey.tif", true}, {6, 17, "six-grey.tif", true},  {203, 131, "wide-grey.tif", true},
               {1, 1, "one-grey.jpg", true}, {37, 21, "odd-grey.jpg", true}, {203, 131, "wide-grey.jpg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat picture(c.height, c.width, CV_8UC3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 7 + y), uint8_t((x / 5 + y / 3) % 2 * 200), uint8_t(y * 5));
    if (c.grey) cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
    const std::string path = env / c.name;
    // OpenCV's TIFFs are LZW with horizontal differencing in strips of a
    // row or so; its JPEGs 4:2:0.
    ASSERT_TRUE(cv::imwrite(path, picture));
    const bool jpeg = std::string(c.name).find(".jpg") != std::string::npos;
    const cv::Mat engine = EngineImage(path, jpeg ? kst::kImageTypeJPEG : kst::kImageTypeTIFF);
    ASSERT_EQ(engine.size(), cv::Size(c.width, c.height));
    kst::CalibrationImageRecord record;
    record.Path = path;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image));
    EXPECT_EQ(record.BitsPerSample, 8);
    ASSERT_EQ(image.size(), engine.size());
    EXPECT_EQ(cv::norm(image, engine, cv::NORM_INF), 0);
    if (!jpeg) {
      EXPECT_EQ(cv::norm(image, cv::imread(path, cv::IMREAD_COLOR), cv::NORM_INF), 0);
    }
  }
}

// 16-bit colour TIFFs are narrowed strip by strip as they are decoded, with
// no 16-bit image between: in every layout tiffcp stores them (LZW or
// Deflate with horizontal differencing, uncompressed, strips and tiles,
// big-endian) the calibration image is libtiff's samples, read through
// OpenCV, narrowed as OpenCV narrows them, on noise that LZW cannot shrink
// and values beside every rounding tie.
TEST(CalibrationImagePeer, SixteenBitColourTiffsOfEveryLayoutNarrowAsLibtiffDecodesThem) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  cv::Mat wide(67, 203, CV_16UC3);
  cv::theRNG().state = 16;
  cv::randu(wide, 0, 65536);
  for (int x = 0; x < wide.cols; ++x)
    for (int c = 0; c < 3; ++c) {
      const int level = (x * 3 + c) % 256;
      const int v = int(std::lround((2 * level + 1) * 65535.0 / 512.0)) + x % 3 - 1;
      wide.at<cv::Vec3w>(0, x)[c] = uint16_t(std::clamp(v, 0, 65535));
    }
  // A smooth band, whose strings LZW makes long.
  for (int y = 40; y < wide.rows; ++y)
    for (int x = 0; x < wide.cols; ++x) wide.at<cv::Vec3w>(y, x) = cv::Vec3w(uint16_t(300 * x), 5000, 65535);
  const std::string source = env / "wide16.tif";
  ASSERT_TRUE(cv::imwrite(source, wide));
  const std::vector<std::vector<std::string>> layouts = {{},
                                                         {"-c", "none"},
                                                         {"-c", "zip:2"},
                                                         {"-c", "lzw:2", "-t", "-w", "48", "-l", "32"},
                                                         {"-c", "none", "-B"},
                                                         {"-c", "lzw:2", "-B", "-r", "7"},
                                                         {"-c", "zip:2", "-B", "-t", "-w", "16", "-l", "16"}};
  for (size_t n = 0; n < layouts.size(); ++n) {
    std::string path = source;
    if (!layouts[n].empty()) {
      path = env / ("wide16-" + std::to_string(n) + ".tif");
      std::vector<std::string> args{"tiffcp"};
      args.insert(args.end(), layouts[n].begin(), layouts[n].end());
      args.insert(args.end(), {source, path});
      ASSERT_EQ(kestrin_test::RunProgram(args), 0) << n;
    }
    SCOPED_TRACE(path);
    const cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.type(), CV_16UC3);
    cv::Mat expected;
    decoded.convertTo(expected, CV_8U, 256.0 / 65535.0);
    kst::CalibrationImageRecord record;
    record.Path = path;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << record.Failure;
    EXPECT_EQ(record.BitsPerSample, 16);
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0);
  }
}

}  // namespace
