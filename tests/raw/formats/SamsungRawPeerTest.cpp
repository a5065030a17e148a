// A written Samsung maker note against exiftool: the levels, blacks and
// lens data stored under the note's key read back as we read them, with
// no warning, and the as-shot neutral is the levels above the blacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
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

  // The as-shot neutral: the levels above the blacks, as the tags' names
  // say (LibRaw takes the uncorrected levels as they are).
  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative);
  const dng_vector& neutral = negative->CameraNeutral();
  ASSERT_EQ(neutral.Count(), 3u);
  EXPECT_NEAR(neutral[0], (512 - 129.5) / (900 - 128), 1e-6);
  EXPECT_NEAR(neutral[1], 1.0, 1e-9);
  EXPECT_NEAR(neutral[2], (512 - 129.5) / (700 - 131), 1e-6);
}

// An NX10 file of plain 12-bit rows: our reader, LibRaw's unprocessed_raw
// and dcraw's document mode give the same samples.
TEST(SamsungRawPeer, PlainRowsMatchLibRawAndDcraw) {
  kestrin_test::TempFolder dir("kestrin-srw-samples");
  kestrin_test::SrwRecipe r;
  r.width = 4664, r.height = 64;  // the peers take no frame under 22 rows
  r.sensorArea[0] = 8, r.sensorArea[1] = 2, r.sensorArea[2] = 4640, r.sensorArea[3] = 64;
  std::vector<uint16> truth(size_t(r.width) * r.height);
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16((uint32(i) * 2654435761u >> 20) & 0xFFF);
  r.data = kestrin_test::TiffPlain12(truth);
  const std::string path = dir / "nx10.srw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSrw(r);

  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == dng_test::AsBytes(truth));
  ASSERT_EQ(kestrin_test::RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0)
      << kestrin_test::Slurp(dir / "libraw.log");
  EXPECT_TRUE(kestrin_test::PeerSamples(path + ".pgm") == dng_test::AsBytes(truth)) << "LibRaw";
  ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(kestrin_test::PeerSamples(dir / "dcraw.tiff") == dng_test::AsBytes(truth)) << "dcraw";
  kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
}

}  // namespace
