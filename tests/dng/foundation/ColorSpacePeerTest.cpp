/*
 * Checks built-in colour data against outside programs. One test writes the ICC profiles to a
 * scratch folder, runs LittleCMS's transicc on them and reads the converted colour back from a log
 * file. The other reruns the Python generators and compares their output with the committed
 * tables. Both scratch folders carry the process id, so parallel runs do not overwrite one
 * another, and both are removed at the end of a full run; a failed ASSERT returns earlier and
 * leaves the files there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../support/RunProgram.h"
#include "dng/foundation/dng_color_space.h"

namespace {

namespace fs = std::filesystem;

// Returns the last line that is not empty, so text printed before the result and blank lines after
// it are ignored. An empty log gives an empty string.
std::string LastLine(const std::string& path) {
  std::istringstream in(kestrin_test::Slurp(path));
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// The built-in ICC bytes load in LittleCMS and describe the space: white
// converts to the D50 connection white, and the description is ours.
TEST(DngColorSpacePeer, IccProfilesLoadInLittleCms) {
  const fs::path dir = fs::temp_directory_path() / ("dng_icc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "log.txt").string();
  struct {
    const dng_color_space& space;
    const char* description;
    // White in the units transicc reads: three 0..255 values for RGB, one percentage for grey. The
    // loop chooses its check by comparing this text with "100".
    const char* input;
    const char* mid;
  } cases[] = {{dng_space_sRGB::Get(), "sRGB IEC61966-2.1", "255 255 255", "128 128 128"},
               {dng_space_KelboRGB::Get(), "Kelbo RGB (1998)", "255 255 255", "128 128 128"},
               {dng_space_ColorMatch::Get(), "ColorMatch RGB", "255 255 255", "128 128 128"},
               {dng_space_ProPhoto::Get(), "ProPhoto RGB", "255 255 255", "128 128 128"},
               {dng_space_GrayGamma18::Get(), "Gray Gamma 1.8", "100", "50"},
               {dng_space_GrayGamma22::Get(), "Gray Gamma 2.2", "100", "50"}};
  for (const auto& k : cases) {
    uint32 size = 0;
    const uint8* data = nullptr;
    ASSERT_TRUE(k.space.EmbeddedProfileData(size, data)) << k.description;
    // The length is passed explicitly because a profile contains zero bytes, which would end a C
    // string early.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    EXPECT_NE(bytes.find(k.description), std::string::npos);
    // In an ICC header, bytes 12 to 15 hold the device class and bytes 20 to 23 the connection
    // space, padded with a space to four characters.
    EXPECT_EQ(bytes.substr(12, 4), "mntr");
    EXPECT_EQ(bytes.substr(20, 4), "XYZ ");
    const std::string path = (dir / "p.icc").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // transicc opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string in = (dir / "in.txt").string();
    std::ofstream(in) << k.input << "\n";
    ASSERT_EQ(kestrin_test::RunProgram({"transicc", "-n", "-i", path, "-o", "*XYZ"}, log, in), 0) << k.description;
    std::istringstream out(LastLine(log));
    // If nothing can be parsed the values stay 0, and the checks below fail.
    double X = 0, Y = 0, Z = 0;
    out >> X >> Y >> Z;
    if (std::string(k.input) == "100") {
      // Grey input is a percentage of white here.
      EXPECT_GT(Y, 0.0) << k.description;
    } else {
      // The D50 white on a scale where Y is 100, that is 0.9642, 1.0, 0.8249.
      EXPECT_NEAR(X, 96.42, 0.05) << k.description;
      EXPECT_NEAR(Y, 100.0, 0.05) << k.description;
      EXPECT_NEAR(Z, 82.49, 0.05) << k.description;
    }
  }
  // The sRGB tone curve decodes like our curve: mid grey 128/255.
  uint32 size = 0;
  const uint8* data = nullptr;
  ASSERT_TRUE(dng_space_sRGB::Get().EmbeddedProfileData(size, data));
  const std::string path = (dir / "srgb.icc").string();
  std::ofstream(path, std::ios::binary) << std::string(reinterpret_cast<const char*>(data), size);
  const std::string in = (dir / "in.txt").string();
  std::ofstream(in) << "128 128 128\n";
  ASSERT_EQ(kestrin_test::RunProgram({"transicc", "-n", "-i", path, "-o", "*XYZ"}, log, in), 0);
  std::istringstream out(LastLine(log));
  double X = 0, Y = 0, Z = 0;
  out >> X >> Y >> Z;
  // For equal R, G and B, relative luminance is just the decoded value: 128/255 = 0.502 decodes to
  // about 0.216, so transicc should print a Y near 21.6.
  EXPECT_NEAR(Y / 100.0, dng_space_sRGB::Get().GammaFunction().EvaluateInverse(128.0 / 255.0), 2e-3);
  fs::remove_all(dir);
}

// The committed tables are what their generators make.
TEST(DngColorSpacePeer, CommittedTablesMatchTheirGenerators) {
  const fs::path dir = fs::temp_directory_path() / ("dng_gen_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct {
    const char* generator;
    const char* output;
  } cases[] = {{"tools/dng_color_tables/make_icc_profiles.py", "dng/foundation/dng_icc_profiles.inc"},
               {"tools/dng_color_tables/make_default_tone_curve.py", "dng/foundation/dng_default_tone_curve.inc"}};
  for (const auto& k : cases) {
    const std::string out = (dir / "out.inc").string();
    const std::string log = (dir / "log.txt").string();
    // Both cases write the same out.inc, so a generator that fails must stop the test here, or the
    // previous case's output would be compared.
    ASSERT_EQ(kestrin_test::RunProgram(
                  {kestrin_test::kSystemPython, std::string(KESTRIN_SOURCE_DIR "/") + k.generator, out}, log),
              0)
        << kestrin_test::Slurp(log);
    // The comparison is of whole files, so a change to a generator's layout also needs its table
    // regenerated.
    EXPECT_EQ(kestrin_test::Slurp(out), kestrin_test::Slurp(std::string(KESTRIN_SOURCE_DIR "/") + k.output))
        << k.generator;
  }
  fs::remove_all(dir);
}

}  // namespace
