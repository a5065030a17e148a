// Written Hasselblad files against exiftool: the maker-note tags and raw
// directory it reads are the values the engine's parse takes from them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/support/HasselbladWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// exiftool's numeric values, unknown maker tags included, "-" for none.
std::vector<std::string> Exiftool(const kestrin_test::TempFolder& dir, const std::string& path,
                                  const std::vector<std::string>& tags) {
  std::vector<std::string> args{"exiftool", "-U", "-n", "-s3", "-f"};
  for (const std::string& tag : tags) args.push_back("-" + tag);
  args.push_back(path);
  EXPECT_EQ(kestrin_test::RunProgram(args, dir / "exiftool.txt"), 0);
  std::ifstream in(dir / "exiftool.txt");
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  values.resize(tags.size());
  return values;
}

TEST(HasselbladPeer, ExiftoolSeesTheTagsTheParseTakes) {
  kestrin_test::TempFolder dir("kestrin-3fr");
  kestrin_test::HasselbladRecipe r;
  r.model = 9;
  r.coating = 4;
  r.flags = (uint64(1) << 32) | 2;
  r.darkRows = 7;
  r.darkCols = 64;
  r.dark.assign(7 * 64, 5);
  r.seam = {2, 0, 4};
  r.cropOrigin[0] = 6;
  r.cropOrigin[1] = 2;
  const std::string file = kestrin_test::WriteHasselblad(r);
  const std::string path = dir / "file.3fr";
  std::ofstream(path, std::ios::binary) << file;

  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  const wz_shared& s = info.Shared();
  const std::vector<std::string> v =
      Exiftool(dir, path,
               {"Make", "UniqueCameraModel", "SubIFD:DefaultCropOrigin", "SubIFD:ImageWidth", "Unknown_0x0011",
                "Unknown_0x0013", "Unknown_0x0016", "Unknown_0x001b", "Unknown_0x0029"});
  EXPECT_EQ(v[0], "Hasselblad");
  EXPECT_EQ(v[1], s.fUniqueCameraModel.Get());
  EXPECT_EQ(v[2], "6 2");
  EXPECT_EQ(v[3], "64");
  EXPECT_EQ(v[4], std::to_string(s.fHasselbladModel));
  EXPECT_EQ(v[5], std::to_string(s.fHasselbladFlags & 0xFFFFFFFF) + " " + std::to_string(s.fHasselbladFlags >> 32));
  EXPECT_EQ(v[6], std::to_string(s.fHasselbladCoating));
  EXPECT_EQ(v[7], std::to_string(s.fHasselbladDarkRows) + " " + std::to_string(s.fHasselbladDarkColumns));
  EXPECT_EQ(v[8], "2 0 4");
  EXPECT_EQ(s.fHasselbladSeamCount, 3u);
  // The calibration block exiftool shows begins with the signature the
  // parse looked for.
  ASSERT_NE(s.fHasselbladCalibration, 0u);
  EXPECT_EQ(file.substr(s.fHasselbladCalibration, 4), "GAIN");
  EXPECT_EQ(s.fHasselbladCalibrationSize, 512u);
  EXPECT_EQ(s.fHasselbladCalibrationVersion, 30u);
}

}  // namespace
