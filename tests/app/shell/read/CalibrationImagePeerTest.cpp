// Calibration images of files read through the raw engine, against numpy's
// conversion of the same stage-3 samples, through their cache files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/shell/cache/CalibrationImageCache.h"
#include "tests/app/shell/read/ReadEnvironment.h"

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
  // The TIFF's pixels as tiffcp stored them; OpenCV reads the same file.
  kst::CalibrationImageRecord record;
  record.Path = env / "photo.tif";
  cv::Mat image;
  ASSERT_TRUE(kst::MakeCalibrationImage(record, image));
  EXPECT_EQ(cv::norm(image, cv::imread(record.Path, cv::IMREAD_COLOR), cv::NORM_INF), 0);
}

}  // namespace
