/*
 * Checks that vignette samples survive a save and a load, and that a damaged file is refused as a
 * whole. The tests write a temporary file, either through save_vignette_samples or as raw text,
 * and read it back. The loader fills two vectors and reports failure by throwing, while the saver
 * returns false.
 */
#include "calibration/profiles/VignetteSampleFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calibration/models/CalibrationException.h"

namespace {

class VignetteSampleFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs from sharing a file.
    path_ = (std::filesystem::temp_directory_path() /
             ("vignette_samples_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
                .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // The temporary stream closes at the end of the statement, so the text is complete before the
  // loader opens the path.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string path_;
};

TEST_F(VignetteSampleFileTest, RoundTrip) {
  std::vector<Vignetting::ImageRecord> images = {{0, 4000.0f, 3000.0f}, {1, 3000.0f, 4000.0f}};
  std::vector<Vignetting::SampleGroup> samples = {
      {{0, 5, 0.125f, -0.25f, 0.8123456f}, {1, -2, 0.5f, 0.5f, 0.7f}, {0, 0, -1.0f, 0.0f, 0.3333333f}}};
  ASSERT_TRUE(save_vignette_samples(path_.c_str(), images, samples));
  std::vector<Vignetting::ImageRecord> li;
  std::vector<Vignetting::SampleGroup> ls;
  load_vignette_samples(path_.c_str(), li, ls);
  ASSERT_EQ(li.size(), 2u);
  ASSERT_EQ(ls.size(), 1u);
  ASSERT_EQ(ls[0].size(), 3u);
  EXPECT_EQ(li[1].position, 1);
  EXPECT_EQ(li[1].height, 4000.0f);
  EXPECT_EQ(ls[0][1].tag, -2);
  EXPECT_NEAR(ls[0][0].value, 0.812346f, 1e-7) << "six significant digits";
  EXPECT_NEAR(ls[0][2].value, 0.333333f, 1e-7);

  write("0\n0\n");
  // li and ls still hold the first load, so empty results show that loading replaces old contents.
  load_vignette_samples(path_.c_str(), li, ls);
  EXPECT_TRUE(li.empty());
  EXPECT_TRUE(ls.empty());
}

TEST_F(VignetteSampleFileTest, MalformedFilesFailWithCode7AndLeaveNothing) {
  // A file holds the image count, one line of position, width and height per image, the group
  // count, then for each group its size and lines of image, tag, x, y and value.
  const char* cases[] = {
      "",                             // no count
      "2\n0 1 1\n",                   // one image record missing
      "1\n0 1 x\n0\n",                // not a number
      "0\n1\n3\n0 0 0.1 0.2 0.5\n",   // list shorter than its count
      "0\n1\n1\n-1 0 0.1 0.2 0.5\n",  // image index below zero
      "4000000000\n",                 // more records than the file holds
      "0\n4294967295\n",              // likewise for the lists
      "0\n1\n99999999999\n",          // count beyond 32 bits
      "1\n0 inf 1\n0\n",              // non-finite size
  };
  for (const char* text : cases) {
    write(text);
    // Starting with non-empty vectors makes the later checks prove that a failed load clears them.
    std::vector<Vignetting::ImageRecord> images(3);
    std::vector<Vignetting::SampleGroup> samples(2);
    try {
      load_vignette_samples(path_.c_str(), images, samples);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const CalibrationException& e) {
      EXPECT_EQ(e.GetCode(), 7);
    }
    EXPECT_TRUE(images.empty()) << text;
    EXPECT_TRUE(samples.empty()) << text;
  }
  std::vector<Vignetting::ImageRecord> images;
  std::vector<Vignetting::SampleGroup> samples;
  EXPECT_THROW(load_vignette_samples((path_ + ".absent").c_str(), images, samples), CalibrationException);
  EXPECT_FALSE(save_vignette_samples("/nonexistent-folder/x.txt", images, samples));
}

}  // namespace
