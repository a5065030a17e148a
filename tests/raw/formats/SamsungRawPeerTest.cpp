// A written Samsung maker note against exiftool: the levels, blacks and
// lens data stored under the note's key read back as we read them, with
// no warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/SrwWriter.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(SamsungRawPeer, ExiftoolDeciphersTheWrittenNote) {
  kestrin_test::TempFolder dir("kestrin-srw-peer");
  kestrin_test::SrwRecipe r;
  r.data = kestrin_test::TiffPlain12(std::vector<uint16>(size_t(r.width) * r.height, 300));
  r.wbLevels[0] = 900, r.wbLevels[1] = r.wbLevels[2] = 512, r.wbLevels[3] = 700;
  r.blacks[0] = 128, r.blacks[1] = 129, r.blacks[2] = 130, r.blacks[3] = 131;
  const int32 distortion[8] = {-3, 2, 7, -9, 1, 0, -5, 4};
  std::copy_n(distortion, 8, r.distortion);
  r.caRadius = {10, 20}, r.caRed = {10001, 65535}, r.caBlue = {0, 9999};
  const std::string path = dir / "file.srw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSrw(r);
  const std::vector<std::string> tags = {"WB_RGGBLevelsUncorrected", "WB_RGGBLevelsBlack", "Distortion",
                                         "ChromaticAberration", "Warning"};
  std::vector<std::string> args{"exiftool", "-u", "-n", "-s3", "-f"};
  for (const std::string& t : tags) args.push_back("-" + t);
  args.push_back(path);
  ASSERT_EQ(kestrin_test::RunProgram(args, dir / "exiftool.txt"), 0);
  std::ifstream in(dir / "exiftool.txt");
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  ASSERT_EQ(values.size(), tags.size());
  EXPECT_EQ(values[0], "900 512 512 700");
  EXPECT_EQ(values[1], "128 129 130 131");
  EXPECT_EQ(values[2], "-3 2 7 -9 1 0 -5 4");
  EXPECT_EQ(values[3], "2 10 20 10001 65535 0 9999");
  EXPECT_EQ(values[4], "-");
}

}  // namespace
