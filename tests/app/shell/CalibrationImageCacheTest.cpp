// Calibration images from image files, and their cache files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const std::string& name) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "calibration-image-cache" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(CalibrationImageCacheTest, ImageFilesBecomeEightBitBlueGreenRed) {
  const fs::path dir = Folder("make");
  struct Case {
    const char* file;
    cv::Mat pixels;  // as written (blue, green, red order for three planes)
    int bits;
    cv::Vec3b expected;  // blue, green, red of the calibration image
  };
  const Case cases[] = {
      // 16-bit: 65535 -> 255, 32768 -> 128; the red plane lands in channel 2.
      {"rgb16.tif", cv::Mat(2, 3, CV_16UC3, cv::Scalar(0, 32768, 65535)), 16, {0, 128, 255}},
      {"rgb8.tif", cv::Mat(2, 3, CV_8UC3, cv::Scalar(10, 128, 254)), 8, {10, 128, 254}},
      {"grey8.tiff", cv::Mat(2, 3, CV_8UC1, cv::Scalar(77)), 8, {77, 77, 77}},
      {"grey16.tif", cv::Mat(2, 3, CV_16UC1, cv::Scalar(65535)), 16, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    kst::CalibrationImageRecord record;
    record.Path = (dir / c.file).string();
    ASSERT_TRUE(cv::imwrite(record.Path, c.pixels)) << c.file;
    cv::Mat image;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image)) << c.file;
    ASSERT_EQ(image.type(), CV_8UC3) << c.file;
    EXPECT_EQ(image.size(), cv::Size(3, 2)) << c.file;
    EXPECT_EQ(image.at<cv::Vec3b>(1, 2), c.expected) << c.file;
    EXPECT_EQ(record.BitsPerSample, c.bits) << c.file;
  }
  kst::CalibrationImageRecord broken;
  broken.Path = (dir / "broken.tif").string();
  WriteBytes(broken.Path, "II*\0 truncated");
  cv::Mat image;
  EXPECT_FALSE(kst::MakeCalibrationImage(broken, image));
  broken.Path = (dir / "missing.png").string();
  EXPECT_FALSE(kst::MakeCalibrationImage(broken, image));
  EXPECT_EQ(broken.BitsPerSample, 0);
}

// Every sample of a 16-bit colour image is OpenCV's one-product conversion,
// on widths that end inside a block of eight, across the narrowing's tiles
// and the engine image's own, and with values around every rounding tie.
TEST(CalibrationImageCacheTest, SixteenBitColourNarrowsAsOpenCVConverts) {
  const fs::path dir = Folder("narrow16");
  for (const cv::Size size : {cv::Size(37, 5), cv::Size(1100, 40), cv::Size(701, 433)}) {
    SCOPED_TRACE(size.width);
    cv::Mat wide(size, CV_16UC3);
    cv::theRNG().state = uint64_t(size.width);
    cv::randu(wide, 0, 65536);
    // The first row: values beside the half-way points between 8-bit levels.
    for (int x = 0; x < size.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int level = (x * 3 + c) % 256;
        const int v = int(std::lround((2 * level + 1) * 65535.0 / 512.0)) + x % 3 - 1;
        wide.at<cv::Vec3w>(0, x)[c] = uint16_t(std::clamp(v, 0, 65535));
      }
    }
    wide.at<cv::Vec3w>(1, 0) = cv::Vec3w(65535, 65535, 0);
    // The largest one's other rows run through every 16-bit value.
    if (size.height > 65536 / (3 * size.width) + 2)
      for (int i = 0; i < 65536; ++i) wide.ptr<uint16_t>(2)[i] = uint16_t(i);
    kst::CalibrationImageRecord record;
    record.Path = (dir / ("wide" + std::to_string(size.width) + ".tif")).string();
    ASSERT_TRUE(cv::imwrite(record.Path, wide));
    cv::Mat image, expected;
    ASSERT_TRUE(kst::MakeCalibrationImage(record, image));
    wide.convertTo(expected, CV_8U, 256.0 / 65535.0);
    EXPECT_TRUE(Same(image, expected));
    EXPECT_EQ(record.BitsPerSample, 16);
  }
}

TEST(CalibrationImageCacheTest, OnlyDngJpegAndTiffFilesAreDecoded) {
  const fs::path dir = Folder("formats");
  const cv::Mat pixels(2, 3, CV_8UC3, cv::Scalar(10, 128, 254));
  // Formats OpenCV itself would decode, whatever the file is called; the
  // raw engine reads none of them, nor float TIFF.
  ASSERT_TRUE(cv::imwrite((dir / "float.tif").string(), cv::Mat(2, 3, CV_32FC1, cv::Scalar(0.5))));
  for (const char* file : {"picture.bmp", "picture.ppm", "picture.png"}) {
    ASSERT_TRUE(cv::imwrite((dir / file).string(), pixels)) << file;
    ASSERT_FALSE(cv::imread((dir / file).string()).empty()) << file;
  }
  fs::copy_file(dir / "picture.bmp", dir / "bitmap.jpg");
  // A medical-image header claiming 65535 x 65535 pixels of three 16-bit
  // samples: never handed to a reader that would size a buffer from it.
  std::string dicom(128, '\0');
  dicom += "DICM";
  for (const uint16_t element : {0x0002, 0x0010, 0x0011, 0x0100}) {
    const uint16_t value = element == 0x0002 ? 3 : element == 0x0100 ? 16 : 0xFFFF;
    const char bytes[] = {0x28, 0, char(element & 0xFF), char(element >> 8), 'U', 'S',
                          2,    0, char(value & 0xFF),   char(value >> 8)};
    dicom.append(bytes, sizeof bytes);
  }
  WriteBytes(dir / "scan.dcm", dicom);
  // Signatures cut short.
  WriteBytes(dir / "short.tif", std::string("II*", 3));
  WriteBytes(dir / "short.jpg", std::string("\xff\xd8", 2));

  kst::CalibrationImageCache cache((dir / "cache").string(), 1.0);
  fs::create_directories(dir / "cache");
  for (const char* file :
       {"picture.bmp", "picture.ppm", "picture.png", "float.tif", "bitmap.jpg", "scan.dcm", "short.tif", "short.jpg"}) {
    kst::CalibrationImageRecord record;
    record.Path = (dir / file).string();
    cv::Mat image;
    EXPECT_FALSE(kst::MakeCalibrationImage(record, image)) << file;
    EXPECT_TRUE(image.empty()) << file;
    EXPECT_EQ(record.BitsPerSample, 0) << file;
    EXPECT_EQ(cache.GetCalibrationImage(cache.AddImage(record.Path), image), kst::kCalibrationImageUnreadable) << file;
  }
  EXPECT_TRUE(fs::is_empty(dir / "cache"));
}

TEST(CalibrationImageCacheTest, CacheFileRoundTripAndBrokenFiles) {
  const fs::path dir = Folder("format");
  // Odd width: rows of 15 bytes padded to 16.
  cv::Mat image(3, 5, CV_8UC3);
  cv::randu(image, 0, 256);
  const std::string path = (dir / "odd").string();
  ASSERT_TRUE(kst::WriteCalibrationImageCacheFile(image, path));
  EXPECT_EQ(fs::file_size(path), 8u + 16u * 3u);
  EXPECT_EQ(kst::CalibrationImageCacheBytes(5, 3), 48u);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x05\0\0\0\x03\0\0\0", 8));
  cv::Mat back;
  ASSERT_TRUE(kst::ReadCalibrationImageCache(path, back));
  EXPECT_TRUE(Same(image, back));
  EXPECT_FALSE(fs::exists(path + ".part"));

  const std::string bad[] = {
      bytes.substr(0, bytes.size() - 1),                       // short
      bytes + "x",                                             // too long
      std::string("\0\0\0\0\x03\0\0\0", 8) + bytes.substr(8),  // width 0
      std::string("\x05\0\0\0\xff\xff\xff\xff", 8),            // negative height
      std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8),      // absurd size, no pixels
      std::string("\x05\0\0", 3),                              // no header
  };
  for (size_t k = 0; k < std::size(bad); ++k) {
    WriteBytes(dir / "bad", bad[k]);
    EXPECT_FALSE(kst::ReadCalibrationImageCache((dir / "bad").string(), back)) << k;
    EXPECT_TRUE(back.empty()) << k;
  }
  EXPECT_FALSE(kst::ReadCalibrationImageCache((dir / "missing").string(), back));
  EXPECT_FALSE(kst::WriteCalibrationImageCacheFile(cv::Mat(2, 2, CV_8UC1), (dir / "grey").string()));
  EXPECT_FALSE(kst::WriteCalibrationImageCacheFile(image, (dir / "no-such-folder" / "x").string()));
}

TEST(CalibrationImageCacheTest, ImagesAreDecodedOnceAndDecodedAgainWhenTheirFileIsLost) {
  const fs::path dir = Folder("cache");
  const fs::path cacheDir = dir / "cache";
  fs::create_directories(cacheDir);
  cv::Mat pixels(4, 7, CV_8UC3);
  cv::randu(pixels, 0, 256);
  const std::string source = (dir / "chart.tif").string();
  ASSERT_TRUE(cv::imwrite(source, pixels));
  std::string first;
  {
    kst::CalibrationImageCache cache(cacheDir.string(), 1.0);
    const size_t index = cache.AddImage(source);
    EXPECT_EQ(cache.Record(index).Name, "chart.tif");
    // What a read takes for the memory bound: the decoder's, then the cache
    // file's pixels alone.
    EXPECT_EQ(cache.ReadBytesPerPixel(index), kst::CalibrationImageReadBytesPerPixel(source));
    EXPECT_GT(cache.ReadBytesPerPixel(index), 3.0);
    cv::Mat image;
    ASSERT_EQ(cache.GetCalibrationImage(index, image), 0);
    EXPECT_TRUE(Same(image, pixels));
    EXPECT_EQ(cache.ReadBytesPerPixel(index), 3.0);
    EXPECT_EQ(cache.ReadBytesPerPixel(99), 0.0);
    first = cache.Record(index).CacheFileName;
    EXPECT_EQ(first.rfind("Kstlib-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    EXPECT_EQ(cache.Record(index).CacheFolder, cacheDir.string());
    EXPECT_TRUE(cache.CacheFileExists(cache.Record(index)));
    EXPECT_EQ(cache.CacheBytesInUse(), 8u + 24u * 4u);

    // The second read comes from the cache: the image file is not needed.
    fs::rename(source, source + ".away");
    ASSERT_EQ(cache.LoadCalibrationImage(index, image), 0);
    EXPECT_TRUE(Same(image, pixels));
    EXPECT_EQ(cache.Record(index).CacheFileName, first);

    // A cache file deleted on disk or broken: decoded again, new file.
    fs::rename(source + ".away", source);
    std::string previous = first;
    for (int lost = 0; lost < 2; ++lost) {
      const fs::path file = cacheDir / previous;
      if (lost == 0)
        fs::remove(file);
      else
        fs::resize_file(file, 20);
      ASSERT_EQ(cache.GetCalibrationImage(index, image), 0) << lost;
      EXPECT_TRUE(Same(image, pixels)) << lost;
      const std::string now = cache.Record(index).CacheFileName;
      EXPECT_NE(now, previous) << lost;
      EXPECT_FALSE(fs::exists(file)) << lost;
      EXPECT_TRUE(fs::exists(cacheDir / now)) << lost;
      previous = now;
    }
    // Neither the cache nor the image: unreadable.
    fs::remove(cacheDir / previous);
    fs::remove(source);
    EXPECT_EQ(cache.GetCalibrationImage(index, image), kst::kCalibrationImageUnreadable);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(cache.GetCalibrationImage(99, image), kst::kCalibrationImageUnreadable);
  }
  // The cache's files go with it.
  EXPECT_TRUE(fs::is_empty(cacheDir));

  // A folder that cannot take the file: the cache write fails.
  ASSERT_TRUE(cv::imwrite(source, pixels));
  kst::CalibrationImageCache nowhere((dir / "no-such-folder").string(), 1.0);
  cv::Mat image;
  EXPECT_EQ(nowhere.GetCalibrationImage(nowhere.AddImage(source), image), kst::kCalibrationImageCacheWriteFailed);
}

TEST(CalibrationImageCacheTest, AReadCanLeaveItsCacheWriteToTheCaller) {
  const fs::path dir = Folder("split");
  const fs::path cacheDir = dir / "cache";
  fs::create_directories(cacheDir);
  cv::Mat pixels(5, 6, CV_8UC3);
  cv::randu(pixels, 0, 256);
  const std::string source = (dir / "chart.tif").string();
  ASSERT_TRUE(cv::imwrite(source, pixels));
  {
    kst::CalibrationImageCache cache(cacheDir.string(), 1.0);
    const size_t index = cache.AddImage(source);
    cv::Mat image;
    std::function<int32_t()> write;
    ASSERT_EQ(cache.GetCalibrationImage(index, image, write), 0);
    EXPECT_TRUE(Same(image, pixels));
    ASSERT_TRUE(write);
    // Nothing on disk until the write runs, and it needs no image of the
    // caller's.
    EXPECT_TRUE(cache.Record(index).CacheFileName.empty());
    EXPECT_TRUE(fs::is_empty(cacheDir));
    image.release();
    EXPECT_EQ(write(), 0);
    ASSERT_TRUE(cache.CacheFileExists(cache.Record(index)));
    // A cached image leaves nothing to write.
    ASSERT_EQ(cache.GetCalibrationImage(index, image, write), 0);
    EXPECT_TRUE(Same(image, pixels));
    EXPECT_FALSE(write);
    // Unreadable: nothing to write either.
    EXPECT_EQ(cache.GetCalibrationImage(99, image, write), kst::kCalibrationImageUnreadable);
    EXPECT_FALSE(write);
  }
  // A folder that cannot take the file: the read succeeds, its write fails
  // with the code the whole read gives.
  kst::CalibrationImageCache nowhere((dir / "no-such-folder").string(), 1.0);
  const size_t index = nowhere.AddImage(source);
  cv::Mat image;
  std::function<int32_t()> write;
  ASSERT_EQ(nowhere.GetCalibrationImage(index, image, write), 0);
  ASSERT_TRUE(write);
  EXPECT_EQ(write(), kst::kCalibrationImageCacheWriteFailed);
  EXPECT_TRUE(nowhere.Record(index).CacheFileName.empty());
}

// The memory bound counts a read at what its decode holds: 8-bit colour
// JPEGs and TIFFs and 16-bit colour TIFFs decode into the image itself,
// others beside it, a progressive JPEG with its coefficients too. A bound a
// sixteenth under that need refuses the file unread, naming it; one a
// sixteenth over lets it be read.
TEST(CalibrationImageCacheTest, ReadsAreCountedAtWhatTheirDecodeHolds) {
  const fs::path dir = Folder("rates");
  struct Case {
    const char* file;
    int type;
    std::vector<int> parameters;
    bool progressive;
    int samples;
    double bytesPerPixel;
  };
  const Case cases[] = {
      {"colour.jpg", CV_8UC3, {}, false, 3, 4},
      {"progressive.jpg", CV_8UC3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, true, 3, 9},
      {"grey.jpg", CV_8UC1, {}, false, 1, 9},
      {"colour.tif", CV_8UC3, {}, false, 3, 4},
      {"grey.tif", CV_8UC1, {}, false, 1, 10},
      {"deep.tif", CV_16UC3, {}, false, 3, 4},
      {"deep-grey.tif", CV_16UC1, {}, false, 1, 10},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(16, 24, c.type, cv::Scalar::all(90)), c.parameters)) << c.file;
    kst::ImageHeader header;
    ASSERT_TRUE(kst::ImageFileHeader(path, header)) << c.file;
    EXPECT_EQ(header.progressive, c.progressive) << c.file;
    EXPECT_EQ(header.samplesPerPixel, c.samples) << c.file;
    EXPECT_EQ(kst::CalibrationImageReadBytesPerPixel(path), c.bytesPerPixel) << c.file;
    const uint64_t need = uint64_t(16 * 24 * c.bytesPerPixel);
    EXPECT_EQ(kst::CalibrationImageReadBytes(path), need) << c.file;
    for (const uint64_t bound : {need - need / 16, need + need / 16}) {
      kst::CalibrationImageRecord record;
      record.Path = path;
      record.ReadBound = bound;
      record.ReadBoundName = "--memory 1";
      cv::Mat image;
      const bool held = bound >= need;
      EXPECT_EQ(kst::MakeCalibrationImage(record, image), held)
          << c.file << " needs " << need << " bytes, under a bound of " << bound << ": " << record.Failure;
      EXPECT_EQ(record.Failure, held ? "" : "it needs 1 MB, more than --memory 1") << c.file << " under " << bound;
      EXPECT_EQ(image.empty(), !held) << c.file << " under " << bound;
    }
  }
  // Colour JPEGs store brightness and colour differences; a grey one, a
  // TIFF among them or no image at all do not make such a group.
  const auto at = [&](std::initializer_list<const char*> files) {
    std::vector<std::string> paths;
    for (const char* file : files) paths.push_back((dir / file).string());
    return kst::ColourCodingOfImages(paths).colourDifferences;
  };
  EXPECT_TRUE(at({"colour.jpg", "progressive.jpg"}));
  EXPECT_FALSE(at({"grey.jpg"}));
  EXPECT_FALSE(at({"colour.jpg", "colour.tif"}));
  EXPECT_FALSE(at({}));
}

// A step that looks at a few pixels sees the cache file's pixels in place
// (rows padded to four bytes, as the file holds them); without a sound
// cache file it is told so and loads the image instead.
TEST(CalibrationImageCacheTest, ACachedImageIsViewedInPlace) {
  const fs::path dir = Folder("view");
  cv::Mat pixels(5, 7, CV_8UC3);
  cv::randu(pixels, 0, 256);
  const std::string source = (dir / "chart.tif").string();
  ASSERT_TRUE(cv::imwrite(source, pixels));
  kst::CalibrationImageCache cache(dir.string(), 1.0);
  const size_t index = cache.AddImage(source);
  int calls = 0;
  cv::Mat seen;
  const auto use = [&](const kst::ImageRows& rows) {
    ++calls;
    seen.create(rows.height, rows.width, CV_8UC3);
    // Rows come as asked for, one or several at a time, and none past the end.
    ASSERT_TRUE(rows.read(0, 1, seen.ptr(0)));
    ASSERT_TRUE(rows.read(1, rows.height - 1, seen.ptr(1)));
    EXPECT_FALSE(rows.read(rows.height - 1, 2, seen.ptr(0)));
    EXPECT_FALSE(rows.read(-1, 1, seen.ptr(0)));
  };
  EXPECT_FALSE(cache.ViewCachedImage(index, use));  // not decoded yet
  EXPECT_FALSE(cache.ViewCachedImage(99, use));
  EXPECT_EQ(calls, 0);
  cv::Mat image;
  ASSERT_EQ(cache.GetCalibrationImage(index, image), 0);
  ASSERT_TRUE(cache.ViewCachedImage(index, use));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Same(seen, pixels));
  // A cache file cut short or grown is not viewed, and the next load mends it.
  for (const uintmax_t size : {uintmax_t(8 + 24 * 4), uintmax_t(8 + 24 * 5 + 1), uintmax_t(3)}) {
    fs::resize_file(dir / cache.Record(index).CacheFileName, size);
    EXPECT_FALSE(cache.ViewCachedImage(index, use)) << size;
    ASSERT_EQ(cache.GetCalibrationImage(index, image), 0) << size;
    ASSERT_TRUE(cache.ViewCachedImage(index, use)) << size;
    EXPECT_TRUE(Same(seen, pixels)) << size;
  }
}

// A part of an image kept for a step that samples no more of it: its
// view holds each row's kept columns as the image has them and says which
// those are; a load never takes the part for the image, and the part goes
// with the cache's files.
TEST(CalibrationImageCacheTest, APartOfAnImageIsViewedButNeverLoaded) {
  const fs::path dir = Folder("part");
  cv::Mat pixels(4, 9, CV_8UC3);
  cv::randu(pixels, 0, 256);
  const std::string source = (dir / "chart.tif").string();
  ASSERT_TRUE(cv::imwrite(source, pixels));
  kst::CalibrationImageCache cache(dir.string(), 1.0);
  const size_t index = cache.AddImage(source);
  cv::Mat image;
  std::function<int32_t()> write;
  ASSERT_EQ(cache.GetCalibrationImage(index, image, write), 0);
  ASSERT_TRUE(write);  // not run: no whole cache file
  const std::vector<std::array<int32_t, 2>> held{{2, 5}, {0, 0}, {0, 9}, {8, 9}};
  // A table that is not one span per row within the image keeps nothing.
  EXPECT_EQ(cache.KeepImagePart(index, image, {{0, 9}}), kst::kCalibrationImageCacheWriteFailed);
  EXPECT_EQ(cache.KeepImagePart(index, image, {{0, 9}, {0, 9}, {3, 2}, {0, 9}}),
            kst::kCalibrationImageCacheWriteFailed);
  EXPECT_EQ(cache.KeepImagePart(index, image, {{0, 9}, {0, 9}, {0, 10}, {0, 9}}),
            kst::kCalibrationImageCacheWriteFailed);
  EXPECT_TRUE(cache.Record(index).PartFileName.empty());
  ASSERT_EQ(cache.KeepImagePart(index, image, held), 0);
  const std::string part = cache.Record(index).PartFileName;
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(fs::file_size(dir / part), 12u + 8 * 4 + 3 * (3 + 0 + 9 + 1));
  cv::Mat seen;
  const auto use = [&](const kst::ImageRows& rows) {
    EXPECT_EQ(rows.held, held);
    seen = cv::Mat(rows.height, rows.width, CV_8UC3, cv::Scalar::all(7));
    ASSERT_TRUE(rows.read(0, 2, seen.ptr(0)));
    ASSERT_TRUE(rows.read(2, 2, seen.ptr(2)));
    EXPECT_FALSE(rows.read(3, 2, seen.ptr(0)));
  };
  ASSERT_TRUE(cache.ViewCachedImage(index, use));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool kept = x >= held[size_t(y)][0] && x < held[size_t(y)][1];
      EXPECT_EQ(seen.at<cv::Vec3b>(y, x), kept ? pixels.at<cv::Vec3b>(y, x) : cv::Vec3b(7, 7, 7)) << x << "," << y;
    }
  // A part cut short or grown is not viewed.
  const uintmax_t size = fs::file_size(dir / part);
  fs::resize_file(dir / part, size - 1);
  EXPECT_FALSE(cache.ViewCachedImage(index, use));
  fs::resize_file(dir / part, size + 1);
  EXPECT_FALSE(cache.ViewCachedImage(index, use));
  // The load decodes the file again (a part is no image) ...
  const uint64_t decodes = kst::CalibrationImageDecodes();
  ASSERT_EQ(cache.GetCalibrationImage(index, image), 0);
  EXPECT_EQ(kst::CalibrationImageDecodes(), decodes + 1);
  EXPECT_TRUE(Same(image, pixels));
  // ... and the whole image it writes is what a view then shows.
  ASSERT_TRUE(cache.ViewCachedImage(index, [&](const kst::ImageRows& rows) { EXPECT_TRUE(rows.held.empty()); }));
  cache.PurgeCacheFiles();
  EXPECT_FALSE(fs::exists(dir / part));
  EXPECT_TRUE(cache.Record(index).PartFileName.empty());
}

TEST(CalibrationImageCacheTest, ImageSizeComesFromTheHeaderAlone) {
  const fs::path dir = Folder("size");
  // Files written by OpenCV's encoders: the header tells their size.
  // The depth decides whether the pixels are taken as linear in light.
  struct Written {
    const char* file;
    int type;
    int bits;
  };
  const Written written[] = {{"a.png", CV_8UC3, 8},  {"b.png", CV_16UC1, 16}, {"c.jpg", CV_8UC3, 8},
                             {"d.jpg", CV_8UC1, 8},  {"e.tiff", CV_8UC3, 8},  {"f.tiff", CV_32FC1, 32},
                             {"g.tif", CV_16UC3, 16}};
  for (const Written& w : written) {
    const cv::Mat pixels(23, 37, w.type, cv::Scalar::all(1));
    const std::string path = (dir / w.file).string();
    ASSERT_TRUE(cv::imwrite(path, pixels)) << w.file;
    int width = 0, height = 0;
    ASSERT_TRUE(kst::ImageFileSize(path, width, height)) << w.file;
    EXPECT_EQ(width, 37) << w.file;
    EXPECT_EQ(height, 23) << w.file;
    kst::ImageHeader header;
    ASSERT_TRUE(kst::ImageFileHeader(path, header)) << w.file;
    EXPECT_EQ(header.bitsPerSample, w.bits) << w.file;
  }
  // Headers made by hand: the layouts OpenCV does not write, and broken
  // or foreign ones (refused: 0 x 0).
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  const std::string jfif = std::string(
      "\xff\xd8\xff\xe0\0\x04"
      "ab",
      8);
  struct Made {
    const char* what;
    std::string bytes;
    int width, height;
  };
  const Made made[] = {
      {"png", png + std::string("\0\0\x17\x70\0\0\x0f\xa0\x10", 9), 6000, 4000},
      {"png without IHDR first", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT\0\0\0\1\0\0\0\1", 24), 0, 0},
      {"png of width 0", png + std::string("\0\0\0\0\0\0\0\1", 8), 0, 0},
      {"png beyond 2^18", png + std::string("\0\x10\0\0\0\0\0\1", 8), 0, 0},
      {"png cut short", png + std::string("\0\0\x17", 3), 0, 0},
      // Progressive frame after an application segment and fill bytes.
      {"jpeg", jfif + std::string("\xff\xff\xc2\0\x0b\x08\x01\x02\x03\x04\x03", 11), 0x0304, 0x0102},
      {"jpeg with a huffman table first", jfif + std::string("\xff\xc4\0\x02\xff\xc0\0\x08\x08\0\x05\0\x07", 13), 7, 5},
      {"jpeg with scan before frame", jfif + std::string("\xff\xda\0\x08", 4), 0, 0},
      {"jpeg with a short length", jfif + std::string("\xff\xc0\0\x01", 4), 0, 0},
      {"jpeg of height 0 (set later)", jfif + std::string("\xff\xc0\0\x08\x08\0\0\0\x07", 9), 0, 0},
      {"jpeg without a frame", jfif, 0, 0},
      // Big-endian TIFF, width as LONG and length as SHORT.
      {"tiff, big-endian",
       std::string("MM\0\x2a\0\0\0\x08\0\x02"
                   "\x01\x00\0\x04\0\0\0\x01\0\0\x01\x2c"
                   "\x01\x01\0\x03\0\0\0\x01\0\xc8\0\0",
                   34),
       300, 200},
      {"tiff whose directory lies past the end", std::string("II\x2a\0\xff\0\0\0", 8), 0, 0},
      {"tiff without a length", std::string("II\x2a\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x10\0\0\0", 22), 0, 0},
      {"gif", "GIF89a\x10\0\x10\0", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Made& m : made) {
    int width = 0, height = 0;
    const bool known =
        kst::ImageSizeFromHeader(reinterpret_cast<const uint8_t*>(m.bytes.data()), m.bytes.size(), width, height);
    EXPECT_EQ(known, m.width != 0) << m.what;
    if (known) {
      EXPECT_EQ(width, m.width) << m.what;
      EXPECT_EQ(height, m.height) << m.what;
    }
  }
  int width = 0, height = 0;
  EXPECT_FALSE(kst::ImageFileSize((dir / "missing.png").string(), width, height));

  // The cache answers from its own file once it has one, with no image
  // file left to read.
  const fs::path cacheDir = dir / "cache";
  fs::create_directories(cacheDir);
  const std::string source = (dir / "e.tiff").string();
  kst::CalibrationImageCache cache(cacheDir.string(), 1.0);
  const size_t index = cache.AddImage(source);
  ASSERT_TRUE(cache.ImageSize(index, width, height));
  EXPECT_EQ(cv::Size(width, height), cv::Size(37, 23));
  cv::Mat image;
  ASSERT_EQ(cache.GetCalibrationImage(index, image), 0);
  fs::remove(source);
  width = height = 0;
  ASSERT_TRUE(cache.ImageSize(index, width, height));
  EXPECT_EQ(cv::Size(width, height), cv::Size(37, 23));
  EXPECT_FALSE(cache.ImageSize(99, width, height));
}

// A header reader over `bytes`, which must outlive it.
kst::HeaderReader ReaderOf(const std::string& bytes) {
  return [&bytes](uint64_t offset, size_t size, uint8_t* out) -> size_t {
    if (offset >= bytes.size()) return 0;
    const size_t n = std::min<size_t>(size, bytes.size() - size_t(offset));
    std::copy_n(bytes.data() + offset, n, out);
    return n;
  };
}

// A JPEG frame's sampling factors tell whether its colour is kept coarser
// than its light, which the colours' scale fit must know; a group is so
// only when every image is.
TEST(CalibrationImageCacheTest, AJpegHeaderTellsWhetherItsColourIsSubsampled) {
  // Start of image, then a baseline frame of 16 x 24 and its components
  // (id, horizontal and vertical factors, table).
  const std::string start = std::string("\xff\xd8", 2);
  const auto frame = [&](const std::string& components, int count) {
    const char length = static_cast<char>(8 + 3 * count);
    return start + std::string("\xff\xc0\0", 3) + length + std::string("\x08\0\x10\0\x18", 5) +
           static_cast<char>(count) + components;
  };
  struct Made {
    const char* what;
    std::string bytes;
    bool subsampled;
    // Pixels across and down one colour sample covers.
    int columns, rows;
  };
  const Made made[] = {
      {"4:2:0", frame(std::string("\x01\x22\0\x02\x11\x01\x03\x11\x01", 9), 3), true, 2, 2},
      {"4:2:2", frame(std::string("\x01\x21\0\x02\x11\x01\x03\x11\x01", 9), 3), true, 2, 1},
      {"4:4:4", frame(std::string("\x01\x11\0\x02\x11\x01\x03\x11\x01", 9), 3), false, 1, 1},
      {"4:4:4 at factors of 2", frame(std::string("\x01\x22\0\x02\x22\x01\x03\x22\x01", 9), 3), false, 1, 1},
      // Light at 3 x 1, colour at 2 x 1: no whole block of pixels a sample.
      {"colour at two thirds across", frame(std::string("\x01\x31\0\x02\x21\x01\x03\x21\x01", 9), 3), true, 1, 1},
      {"grey", frame(std::string("\x01\x22\0", 3), 1), false, 1, 1},
      {"cut before its components", frame(std::string("\x01\x22", 2), 3), false, 1, 1},
  };
  for (const Made& m : made) {
    const kst::HeaderReader read = ReaderOf(m.bytes);
    kst::ImageHeader header;
    ASSERT_TRUE(kst::ImageHeaderFrom(read, header)) << m.what;
    EXPECT_EQ(header.width, 24) << m.what;
    EXPECT_EQ(header.chromaSubsampled, m.subsampled) << m.what;
    EXPECT_EQ(header.colourColumns, m.columns) << m.what;
    EXPECT_EQ(header.colourRows, m.rows) << m.what;
  }

  // OpenCV's encoder keeps colour at half the sampling both ways.
  const fs::path dir = Folder("chroma");
  const std::string colour = (dir / "colour.jpg").string(), grey = (dir / "grey.jpg").string(),
                    tiff = (dir / "colour.tif").string();
  ASSERT_TRUE(cv::imwrite(colour, cv::Mat(16, 24, CV_8UC3, cv::Scalar(20, 90, 200))));
  ASSERT_TRUE(cv::imwrite(grey, cv::Mat(16, 24, CV_8UC1, cv::Scalar::all(90))));
  ASSERT_TRUE(cv::imwrite(tiff, cv::Mat(16, 24, CV_8UC3, cv::Scalar(20, 90, 200))));
  EXPECT_TRUE(kst::ColourCodingOfImages({colour, colour}).chromaSubsampled);
  EXPECT_FALSE(kst::ColourCodingOfImages({colour, grey}).chromaSubsampled);
  EXPECT_FALSE(kst::ColourCodingOfImages({colour, tiff}).chromaSubsampled);
  EXPECT_FALSE(kst::ColourCodingOfImages({colour, (dir / "missing.jpg").string()}).chromaSubsampled);
  EXPECT_FALSE(kst::ColourCodingOfImages({}).chromaSubsampled);
  // The block a group's colour samples cover: only where every image has it.
  const kst::ImagesColourCoding both = kst::ColourCodingOfImages({colour, colour});
  EXPECT_EQ(both.colourColumns, 2);
  EXPECT_EQ(both.colourRows, 2);
  for (const std::vector<std::string>& group : {std::vector<std::string>{colour, tiff}, std::vector<std::string>{}}) {
    const kst::ImagesColourCoding coding = kst::ColourCodingOfImages(group);
    EXPECT_EQ(coding.colourColumns, 1) << group.size();
    EXPECT_EQ(coding.colourRows, 1) << group.size();
  }
}

// The colour differences' quantiser steps, in their blocks' natural order,
// are what the colours' scales of a 4:2:0 JPEG are measured against; a
// group has them only where every image shares them.
TEST(CalibrationImageCacheTest, AJpegHeaderGivesItsColourDifferencesQuantiserSteps) {
  const fs::path dir = Folder("steps");
  const cv::Mat pixels(16, 24, CV_8UC3, cv::Scalar(20, 90, 200));
  const std::string q85 = (dir / "q85.jpg").string(), q95 = (dir / "q95.jpg").string();
  ASSERT_TRUE(cv::imwrite(q85, pixels, {cv::IMWRITE_JPEG_QUALITY, 85}));
  ASSERT_TRUE(cv::imwrite(q95, pixels, {cv::IMWRITE_JPEG_QUALITY, 95}));
  // The encoder's colour table scaled by its quality: (step * scale + 50) / 100.
  struct Step {
    const std::string* file;
    size_t at;  // natural order: row * 8 + column
    uint16_t step;
  };
  const Step steps[] = {{&q85, 0, 5},   {&q85, 1, 5}, {&q85, 8, 5},  {&q85, 3, 14},
                        {&q85, 63, 30}, {&q95, 0, 2}, {&q95, 24, 5}, {&q95, 63, 10}};
  for (const Step& s : steps) {
    const kst::ImagesColourCoding coding = kst::ColourCodingOfImages({*s.file});
    ASSERT_TRUE(coding.colourStepsKnown) << *s.file;
    EXPECT_EQ(coding.colourSteps[0][s.at], s.step) << *s.file << " at " << s.at;
    EXPECT_EQ(coding.colourSteps[1][s.at], s.step) << *s.file << " at " << s.at;
  }
  EXPECT_TRUE(kst::ColourCodingOfImages({q85, q85}).colourStepsKnown);
  EXPECT_FALSE(kst::ColourCodingOfImages({q85, q95}).colourStepsKnown);

  // A frame whose tables did not come before it, or came cut short, names none.
  const std::string start = std::string("\xff\xd8", 2);
  const std::string frame =
      std::string("\xff\xc0\0\x11\x08\0\x10\0\x18\x03", 10) + std::string("\x01\x22\0\x02\x11\x01\x03\x11\x01", 9);
  const std::string table = std::string("\xff\xdb\0\x43\x01", 5) + std::string(64, '\x07');
  const struct {
    const char* what;
    std::string bytes;
    bool known;
  } made[] = {
      {"the colour table before the frame", start + table + frame, true},
      {"no tables", start + frame, false},
      {"the table cut short", start + std::string("\xff\xdb\0\x23\x01", 5) + std::string(32, '\x07') + frame, false},
  };
  for (const auto& m : made) {
    const kst::HeaderReader read = ReaderOf(m.bytes);
    kst::ImageHeader header;
    ASSERT_TRUE(kst::ImageHeaderFrom(read, header)) << m.what;
    EXPECT_EQ(header.colourStepsKnown, m.known) << m.what;
    if (m.known) {
      EXPECT_EQ(header.colourSteps[1][63], 7) << m.what;
    }
  }
}

// A JPEG's coded colour differences, once read, serve the runs after as
// the file coded them while it is unchanged; a file that changed, or one
// the runs no longer hold, is read again. A file of no 4:2:0 coding stays
// refused without a second read. A read ahead (Fill) reads a file only
// where the keep does not hold it, and the read after takes it kept.
TEST(CalibrationImageCacheTest, CodedColourDifferencesAreKeptWhileTheirFileIsUnchanged) {
  const fs::path dir = Folder("coded-colour");
  const fs::path data = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/jpeg";
  const std::string jpeg = (dir / "view.jpg").string(), other = (dir / "other.jpg").string();
  fs::copy_file(data / "baseline_420.jpg", jpeg);
  fs::copy_file(data / "baseline_444.jpg", other);
  CodedChromaBlocks baseline, progressive;
  ASSERT_TRUE(kst::ReadCodedColourDifferences(jpeg, baseline));
  ASSERT_TRUE(kst::ReadCodedColourDifferences((data / "progressive_420.jpg").string(), progressive));
  // Indices other than zero and of both signs, which the kept copy packs.
  ASSERT_TRUE(std::any_of(baseline.indices[0].begin(), baseline.indices[0].end(), [](int16_t v) { return v < 0; }));
  ASSERT_TRUE(std::any_of(baseline.indices[1].begin(), baseline.indices[1].end(), [](int16_t v) { return v > 1; }));
  const auto same = [](const CodedChromaBlocks& a, const CodedChromaBlocks& b) {
    return a.across == b.across && a.down == b.down && a.indices == b.indices && a.steps == b.steps;
  };

  kst::CodedColourDifferencesKeep keep;
  struct Step {
    const char* what;
    std::function<void()> before;
    const std::string* file;
    const CodedChromaBlocks* expected;  // null: refused
    uint64_t reads;
    bool ahead = false;  // filled before it is read
  };
  const Step steps[] = {
      {"the first read", {}, &jpeg, &baseline, 1},
      {"the next run", {}, &jpeg, &baseline, 0},
      {"a 4:4:4 file", {}, &other, nullptr, 1},
      {"the 4:4:4 file again", {}, &other, nullptr, 0},
      {"the file rewritten",
       [&] { fs::copy_file(data / "progressive_420.jpg", jpeg, fs::copy_options::overwrite_existing); }, &jpeg,
       &progressive, 1},
      {"the rewritten file again", {}, &jpeg, &progressive, 0},
      {"a run of the other file only", [&] { keep.KeepOnly({other}); }, &jpeg, &progressive, 1},
      {"the other file, still kept", {}, &other, nullptr, 0},
      {"a file read ahead", [&] { keep.KeepOnly({}); }, &jpeg, &progressive, 1, true},
      {"a refused file read ahead", {}, &other, nullptr, 1, true},
      {"a kept file read ahead", {}, &jpeg, &progressive, 0, true},
  };
  for (const Step& step : steps) {
    if (step.before) step.before();
    const uint64_t reads = kst::CodedColourDifferenceReads();
    if (step.ahead) {
      keep.Fill(*step.file);
      EXPECT_EQ(kst::CodedColourDifferenceReads() - reads, step.reads) << step.what << ": read ahead";
    }
    CodedChromaBlocks coded;
    coded.across = 99;
    const bool read = keep.Read(*step.file, coded);
    EXPECT_EQ(kst::CodedColourDifferenceReads() - reads, step.reads) << step.what;
    ASSERT_EQ(read, step.expected != nullptr) << step.what;
    if (step.expected) {
      EXPECT_TRUE(same(coded, *step.expected)) << step.what;
    } else {
      EXPECT_EQ(coded.across, 0u) << step.what;
    }
  }
}

TEST(CalibrationImageCacheTest, ALimitOfZeroPurgesEveryOtherFileFirst) {
  const fs::path dir = Folder("limit");
  cv::Mat pixels(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  kst::CalibrationImageCache cache(dir.string(), 0.0);
  for (int i = 0; i < 3; ++i) {
    const std::string path = (dir / ("image" + std::to_string(i) + ".tif")).string();
    ASSERT_TRUE(cv::imwrite(path, pixels));
    cache.AddImage(path);
  }
  cv::Mat image;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(cache.GetCalibrationImage(i, image), 0);
    for (size_t j = 0; j < i; ++j) EXPECT_TRUE(cache.Record(j).CacheFileName.empty()) << i << j;
    EXPECT_TRUE(cache.CacheFileExists(cache.Record(i)));
    EXPECT_EQ(cache.CacheBytesInUse(), 8u + 12u * 4u);
  }
  cache.PurgeCacheFiles();
  EXPECT_EQ(cache.CacheBytesInUse(), 0u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().extension() == ".tmp";
  EXPECT_EQ(files, 0u);
}

// The images of one run of a remembering cache, decoded or read back; the
// number of image files it had to decode.
uint64_t RememberingRun(const fs::path& cacheDir, const std::vector<std::string>& paths, double limit,
                        std::vector<cv::Mat>* images = nullptr) {
  const uint64_t before = kst::CalibrationImageDecodes();
  kst::CalibrationImageCache cache(cacheDir.string(), limit);
  cache.RememberAcrossRuns();
  for (const std::string& path : paths) cache.AddImage(path);
  for (size_t i = 0; i < paths.size(); ++i) {
    cv::Mat image;
    if (cache.GetCalibrationImage(i, image) != 0) return ~uint64_t(0);
    if (images) images->push_back(image);
  }
  return kst::CalibrationImageDecodes() - before;
}

size_t CacheFiles(const fs::path& dir) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    n += entry.path().filename().string().rfind("Kstlib-", 0) == 0 && entry.path().extension() == ".tmp";
  return n;
}

// A later process over the same cache folder (a restarted program) decodes
// nothing while the image files are unchanged, and decodes again the one
// that changed.
TEST(CalibrationImageCacheTest, ARememberingCacheServesALaterProcessUntilTheImageChanges) {
  const fs::path dir = Folder("remember");
  const fs::path cacheDir = dir / "cache";
  fs::create_directories(cacheDir);
  std::vector<std::string> paths;
  std::vector<cv::Mat> pixels;
  for (int i = 0; i < 3; ++i) {
    pixels.emplace_back(5, 6 + i, CV_8UC3);
    cv::randu(pixels.back(), 0, 256);
    paths.push_back((dir / ("chart " + std::to_string(i) + "\t%.tif")).string());
    ASSERT_TRUE(cv::imwrite(paths.back(), pixels.back()));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RememberingRun(cacheDir, paths, 1.0) == 3 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CacheFiles(cacheDir), 3u);

  std::vector<cv::Mat> images;
  EXPECT_EQ(RememberingRun(cacheDir, paths, 1.0, &images), 0u);
  ASSERT_EQ(images.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Same(images[i], pixels[i])) << i;
  {
    // The decode's depth is remembered with the pixels.
    kst::CalibrationImageCache cache(cacheDir.string(), 1.0);
    cache.RememberAcrossRuns();
    EXPECT_EQ(cache.Record(cache.AddImage(paths[0])).BitsPerSample, 8);
  }

  // The changed image alone is decoded again; its old file goes.
  cv::randu(pixels[1], 0, 256);
  ASSERT_TRUE(cv::imwrite(paths[1], pixels[1]));
  fs::last_write_time(paths[1], fs::last_write_time(paths[1]) + std::chrono::seconds(2));
  images.clear();
  EXPECT_EQ(RememberingRun(cacheDir, paths, 1.0, &images), 1u);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_TRUE(Same(images[1], pixels[1]));
  EXPECT_EQ(CacheFiles(cacheDir), 3u);
  EXPECT_EQ(RememberingRun(cacheDir, paths, 1.0), 0u);

  // The limit counts every file the index holds: a run over other images
  // lets the least recently used go first.
  const double two = double(2 * (8 + 24 * 5) + 16) / 1020477440.0;
  EXPECT_EQ(RememberingRun(cacheDir, {paths[2]}, two), 0u);
  EXPECT_EQ(RememberingRun(cacheDir, {paths[0]}, two), 0u);
  EXPECT_EQ(RememberingRun(cacheDir, {paths[1]}, two), 0u);
  cv::Mat other(5, 8, CV_8UC3, cv::Scalar(9, 8, 7));
  const std::string otherPath = (dir / "other.tif").string();
  ASSERT_TRUE(cv::imwrite(otherPath, other));
  // A file a killed run wrote but never remembered goes too, once it is
  // old enough not to be another run's file of the moment.
  WriteBytes(cacheDir / "Kstlib-77-killed.tmp", std::string(64, 'k'));
  fs::last_write_time(cacheDir / "Kstlib-77-killed.tmp", fs::file_time_type::clock::now() - std::chrono::hours(1));
  WriteBytes(cacheDir / "Kstlib-78-moment.tmp", std::string(64, 'm'));
  EXPECT_EQ(RememberingRun(cacheDir, {otherPath}, two), 1u);
  EXPECT_FALSE(fs::exists(cacheDir / "Kstlib-77-killed.tmp"));
  ASSERT_TRUE(fs::exists(cacheDir / "Kstlib-78-moment.tmp"));
  fs::remove(cacheDir / "Kstlib-78-moment.tmp");
  EXPECT_LE(CacheFiles(cacheDir), 2u);
  EXPECT_EQ(RememberingRun(cacheDir, {paths[1], otherPath}, two), 0u);

  // Purge empties the folder, index and all, and leaves what is not ours.
  WriteBytes(cacheDir / "notes.txt", "mine");
  kst::PurgeCacheFolder(cacheDir.string());
  EXPECT_EQ(CacheFiles(cacheDir), 0u);
  EXPECT_FALSE(fs::exists(cacheDir / kst::kCacheIndexName));
  EXPECT_TRUE(fs::exists(cacheDir / "notes.txt"));
  EXPECT_EQ(RememberingRun(cacheDir, paths, 1.0), 3u);
}

// The index is outside input: a damaged one is ignored line by line, and
// no name in it reaches a file outside the folder or behind a link.
TEST(CalibrationImageCacheTest, ADamagedIndexIsIgnoredAndNeverLeavesTheFolder) {
  const fs::path dir = Folder("index");
  const fs::path cacheDir = dir / "cache";
  fs::create_directories(cacheDir);
  cv::Mat pixels(4, 5, CV_8UC3);
  cv::randu(pixels, 0, 256);
  const std::string source = (dir / "chart.tif").string();
  ASSERT_TRUE(cv::imwrite(source, pixels));
  ASSERT_EQ(RememberingRun(cacheDir, {source}, 1.0), 1u);
  std::ifstream in(cacheDir / kst::kCacheIndexName);
  std::string header, line;
  ASSERT_TRUE(std::getline(in, header) && std::getline(in, line));
  in.close();
  const std::string name = line.substr(0, line.find('\t'));
  const std::string rest = line.substr(line.find('\t'));
  // A file outside that reads as another image, and a link to it.
  fs::create_directories(dir / "outside");
  cv::Mat decoy(4, 5, CV_8UC3, cv::Scalar(1, 1, 1));
  ASSERT_TRUE(kst::WriteCalibrationImageCacheFile(decoy, (dir / "outside" / name).string()));
  fs::create_symlink(dir / "outside" / name, cacheDir / "Kstlib-9-linked.tmp");
  const std::string cases[] = {
      "",
      "garbage\n" + line + "\n",
      header + "\n../outside/" + name + rest + "\n",
      header + "\n" + (dir / "outside" / name).string() + rest + "\n",
      header + "\nKstlib-9-linked.tmp" + rest + "\n",
      header + "\n" + name + "\t99999999999999999999999" + rest.substr(rest.find('\t', 1)) + "\n",
      header + "\n" + name + "\t-8" + rest.substr(rest.find('\t', 1)) + "\n",
      header + "\n" + name + rest.substr(0, rest.rfind('\t')) + "\t%zz\n",
      header + "\n" + name + "\t8\n",
      header + "\n" + std::string(5000, 'x') + "\n\n\t\t\t\n",
  };
  for (const std::string& index : cases) {
    WriteBytes(cacheDir / kst::kCacheIndexName, index);
    std::vector<cv::Mat> images;
    EXPECT_EQ(RememberingRun(cacheDir, {source}, 1.0, &images), 1u) << index;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(Same(images[0], pixels)) << index;
    cv::Mat outside;
    EXPECT_TRUE(kst::ReadCalibrationImageCache((dir / "outside" / name).string(), outside)) << index;
    EXPECT_TRUE(Same(outside, decoy)) << index;
  }
  // The last run's index serves again.
  EXPECT_EQ(RememberingRun(cacheDir, {source}, 1.0), 0u);
}

TEST(CalibrationImageCacheTest, MemoryManagerAlignsAndFrees) {
  for (const size_t n : {size_t(1), size_t(4095), size_t(4096), size_t(1) << 20}) {
    for (const bool large : {false, true}) {
      void* p = kst::OpenCVAllocate(n, large);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << n;
      static_cast<uint8_t*>(p)[n - 1] = 1;
      EXPECT_FALSE(kst::OpenCVFree(static_cast<uint8_t*>(p) + 1));
      EXPECT_TRUE(kst::OpenCVFree(p)) << n;
    }
  }
  // Images made after it is installed use it, large three-channel ones too.
  kst::InstallOpenCVMemoryManager();
  for (const int side : {16, 2000}) {
    cv::Mat image(side, side, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 32, 0u);
    EXPECT_EQ(cv::sum(image)[2], 3.0 * side * side);
  }
  kst::ReleaseKeptOpenCVBlocks();
}

TEST(CalibrationImageCacheTest, FreedLargeBlocksServeTheNextRequestOfTheirLength) {
  kst::ReleaseKeptOpenCVBlocks();
  const size_t n = size_t(9) << 20;
  void* a = kst::OpenCVAllocate(n, true);
  static_cast<uint8_t*>(a)[n - 1] = 7;
  ASSERT_TRUE(kst::OpenCVFree(a));
  EXPECT_EQ(kst::KeptOpenCVBytes(), n);
  // Another length maps a block of its own; the same length gets the kept one.
  void* other = kst::OpenCVAllocate(n + 32, true);
  EXPECT_NE(other, a);
  void* b = kst::OpenCVAllocate(n, true);
  EXPECT_EQ(b, a);
  EXPECT_EQ(kst::KeptOpenCVBytes(), 0u);
  static_cast<uint8_t*>(b)[n - 1] = 8;
  // Small blocks are never kept, and only the two latest large ones are.
  void* c = kst::OpenCVAllocate(n, true);
  kst::OpenCVFree(kst::OpenCVAllocate(4096, false));
  for (void* p : {other, b, c}) ASSERT_TRUE(kst::OpenCVFree(p));
  EXPECT_EQ(kst::KeptOpenCVBytes(), 2 * n);
  kst::ReleaseKeptOpenCVBlocks();
  EXPECT_EQ(kst::KeptOpenCVBytes(), 0u);
  // A smaller large block is returned at once.
  kst::OpenCVFree(kst::OpenCVAllocate(size_t(3) << 20, true));
  EXPECT_EQ(kst::KeptOpenCVBytes(), 0u);

  // Which image blocks are mapped on their own: from 2 MB on, byte planes
  // only below 8 MB.
  using M = kst::OpenCVMemoryManager;
  struct Case {
    int type;
    size_t bytes;
    bool large;
  };
  const Case cases[] = {{CV_8UC3, M::kLargeBlock, true},        {CV_8UC3, M::kMappedBlock, true},
                        {CV_8UC3, M::kMappedBlock - 3, false},  {CV_32SC1, M::kMappedBlock, true},
                        {CV_64FC1, M::kMappedBlock - 8, false}, {CV_8UC1, M::kMappedBlock, true},
                        {CV_8UC1, M::kLargeBlock - 1, true},    {CV_8UC1, M::kLargeBlock, false},
                        {CV_16UC1, size_t(64) << 20, true}};
  for (const Case& c : cases) EXPECT_EQ(M::IsLargeBlock(c.type, c.bytes), c.large) << c.type << " " << c.bytes;
}

// Images that must start zero (the calibration read's, where a damaged file
// leaves pixels unread) do so from a fresh block, a kept one that held an
// image and a small one the C runtime hands out again.
TEST(CalibrationImageCacheTest, ZeroedImagesStartZeroFromEveryKindOfBlock) {
  kst::ReleaseKeptOpenCVBlocks();
  kst::InstallOpenCVMemoryManager();
  for (const int side : {1800, 1800, 40, 40}) {
    cv::Mat dirty(side, side, CV_8UC3, cv::Scalar(9, 9, 9));
    dirty.release();
    cv::Mat image;
    image.allocator = kst::ZeroedOpenCVAllocator();
    image.create(side, side, CV_8UC3);
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0) << side;
  }
  EXPECT_GT(kst::KeptOpenCVBytes(), 0u);
  kst::ReleaseKeptOpenCVBlocks();
}

// A run's own folder goes with it, and with the next run when the run was
// killed; a live run's folder, another prefix's and a lockless folder
// younger than an hour stay.
TEST(CalibrationImageCacheTest, AKilledRunsFolderGoesWithTheNextRun) {
  const fs::path temp = Folder("runs");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", temp.c_str(), 1);
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // A run killed while its folder holds a decoded image.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kst::RunCacheFolder own("kestrin-cache-");
    std::ofstream(own.Path() + "/Kstlib-1-abcdef.tmp") << "pixels";
    const char done = 1;
    if (write(pipeEnds[1], &done, 1) != 1) _exit(2);
    pause();  // killed here
    _exit(0);
  }
  char done = 0;
  ASSERT_EQ(read(pipeEnds[0], &done, 1), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  ASSERT_EQ(folders().size(), 1u);
  const std::string killed = folders()[0];

  fs::create_directories(temp / "kestrin-cache-oldone");  // before runs locked their folders
  fs::last_write_time(temp / "kestrin-cache-oldone", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::create_directories(temp / "kestrin-cache-newone");  // just made, not yet locked
  fs::create_directories(temp / "kestrin-run-ABCDEF");    // the window's, another prefix
  {
    const kst::RunCacheFolder live("kestrin-cache-");
    ASSERT_FALSE(live.Path().empty());
    EXPECT_EQ(fs::status(live.Path()).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string liveName = fs::path(live.Path()).filename().string();
    std::vector<std::string> expected = {"kestrin-cache-newone", liveName, "kestrin-run-ABCDEF"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders(), expected) << killed;
    // The live run's folder is not a dead one to a run beside it.
    const kst::RunCacheFolder beside("kestrin-cache-");
    EXPECT_TRUE(fs::exists(live.Path()));
    EXPECT_EQ(folders().size(), 4u);
  }
  EXPECT_EQ(folders(), (std::vector<std::string>{"kestrin-cache-newone", "kestrin-run-ABCDEF"}));
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Runs started side by side each sweep the others' folders: none may take
// a live run's folder for a dead one, even while that run is still making it.
TEST(CalibrationImageCacheTest, RunsStartedTogetherKeepTheirFolders) {
  const fs::path temp = Folder("together");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", temp.c_str(), 1);
  constexpr int kRuns = 12, kRounds = 150;
  std::vector<pid_t> children;
  for (int n = 0; n < kRuns; ++n) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int round = 0; round < kRounds; ++round) {
        const kst::RunCacheFolder own("kestrin-cache-");
        if (own.Path().empty()) _exit(2);
        std::ofstream(own.Path() + "/Kstlib-1-abcdef.tmp") << "pixels";
        if (!fs::exists(own.Path() + "/Kstlib-1-abcdef.tmp")) _exit(3);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run lost its folder (" << status << ")";
  }
  EXPECT_TRUE(fs::is_empty(temp));
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
