// Calibration text files mean the same whatever the process locale: under a
// locale whose decimal symbol is a comma, point files and vignette sample
// lists still read "1.5" as one and a half, and numbers are still written
// with a point.

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/profiles/PointFileFit.h"
#include "calibration/profiles/TDiduRavaver.h"
#include "calibration/profiles/VignetteSampleFile.h"
#include "tests/support/RunProgram.h"
#include "xmp/XMP.hpp"

namespace {

// Builds a throwaway locale with localedef once for the suite, then makes it the process's
// LC_NUMERIC around each test, so the parsers and writers under test run with a comma as decimal
// symbol. The tests share one temporary folder, which holds both the locale and the files they
// read or write. Where the locale cannot be loaded, the tests are skipped, not failed.
class DecimalCommaLocaleTest : public testing::Test {
 protected:
  // One locale, built once: only its numbers differ from "C".
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time out of each other's folder.
    folder_ = new std::string(
        (std::filesystem::temp_directory_path() / ("kestrin-comma-locale-" + std::to_string(::getpid()))).string());
    std::filesystem::create_directories(*folder_);
    const std::string source = *folder_ + "/comma.src";
    // The unnamed stream closes at the end of this statement, so the source is on disk before
    // localedef reads it.
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    // Warnings about the categories left out make the exit status 1.
    kestrin_test::RunProgram({"localedef", "-c", "-i", source, "-f", "UTF-8", *folder_ + "/comma.UTF-8"});
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(*folder_, ec);
    delete folder_;
  }

  void SetUp() override {
    // Must come before setlocale, which searches LOCPATH for the directory named "comma.UTF-8".
    setenv("LOCPATH", folder_->c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "comma.UTF-8") == nullptr) GTEST_SKIP() << "localedef could not build a test locale";
    // Without a comma really in force, the tests would pass without proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override {
    // The locale belongs to the whole process, so later tests would inherit the comma.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }

  // With no text it creates nothing and only gives the path, for a file the code under test writes
  // itself.
  std::string File(const std::string& name, const std::string& text = "") {
    const std::string path = *folder_ + "/" + name;
    if (!text.empty()) std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string* folder_;
};

std::string* DecimalCommaLocaleTest::folder_ = nullptr;

TEST_F(DecimalCommaLocaleTest, PointFilesReadDecimalPoints) {
  // A number parser that follows the locale would stop at the point and take 24.5 as 24.
  PointFileFit fit(File("lens.txt", "h\nlens\n0\n24.5 2.8 1.5\n1.25 -0.5 -0.4 -0.6 0.95\n"));
  ASSERT_TRUE(fit.ReadPointFile());
  EXPECT_EQ(fit.fFocalLength, 24.5);
  EXPECT_EQ(fit.fFNumber, 2.8);
  ASSERT_EQ(fit.fHeights.size(), 1u);
  EXPECT_EQ(fit.fHeights[0], 1.25);
  EXPECT_EQ(fit.fIllumination[0], 0.95);
}

TEST_F(DecimalCommaLocaleTest, VignetteSamplesAreWrittenAndReadWithPoints) {
  const std::vector<Vignetting::ImageRecord> images{{3, 4000.5f, 3000.25f}};
  // These fractions are exact in binary, so both the text and the values read back can be compared
  // for equality.
  const std::vector<Vignetting::SampleGroup> samples{{{0, 7, 0.5f, -0.25f, 0.75f}}};
  const std::string path = File("samples.txt");
  ASSERT_TRUE(save_vignette_samples(path.c_str(), images, samples));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "1\n3 4000.5 3000.25\n1\n1\n0 7 0.5 -0.25 0.75\n");

  std::vector<Vignetting::ImageRecord> readImages;
  std::vector<Vignetting::SampleGroup> readSamples;
  load_vignette_samples(path.c_str(), readImages, readSamples);
  ASSERT_EQ(readImages.size(), 1u);
  EXPECT_EQ(readImages[0].width, 4000.5f);
  ASSERT_EQ(readSamples.size(), 1u);
  ASSERT_EQ(readSamples[0].size(), 1u);
  EXPECT_EQ(readSamples[0][0].y, -0.25f);
}

TEST_F(DecimalCommaLocaleTest, ProfilesWritePiecewisePointsWithPoints) {
  ASSERT_TRUE(SXMPMeta::Initialize());
  TDiduRavaver profile;
  profile.SetMake("Kelbo");
  profile.SetImageSize(4000, 3000);
  profile.SetGeometricModel(new TRadialDistortCameraModel);
  auto* vignette = new TVignetteModel;
  vignette->fParam1 = -0.3;
  profile.SetVignetteModel(vignette);
  auto* piecewise = new TPiecewiseLinearVignetteModel;
  // A flat list of pairs: 0.5 and 0.8 form the second, looked for in the packet below.
  piecewise->fPoints = {0.0, 1.0, 0.5, 0.8, 1.0, 0.5};
  profile.SetPiecewiseVignetteModel(piecewise);
  std::string packet;
  ASSERT_TRUE(profile.WriteToPacket(packet));
  // The comma here separates the two numbers; written by the locale, the pair would begin
  // "0,500000".
  EXPECT_NE(packet.find("0.500000, 0.800000"), std::string::npos) << packet;
  EXPECT_EQ(packet.find("0,500000"), std::string::npos);
  SXMPMeta::Terminate();
}

}  // namespace
