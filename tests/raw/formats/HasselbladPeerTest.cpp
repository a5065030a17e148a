// Written Hasselblad files against exiftool and LibRaw: the maker-note tags
// and raw directory exiftool reads are the values the engine's parse takes
// from them, and the samples LibRaw unpacks are those of our stage-1 image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/HasselbladWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

// exiftool's numeric values, unknown maker tags included, "-" for none.
std::vector<std::string> Exiftool(const kestrin_test::TempFolder& dir, const std::string& path,
                                  const std::vector<std::string>& tags) {
  // The -s3 option prints bare values without tag names, so a value is matched to its tag by line
  // position alone. That works because -f still prints a line for a tag the file lacks.
  std::vector<std::string> args{"exiftool", "-U", "-n", "-s3", "-f"};
  for (const std::string& tag : tags) args.push_back("-" + tag);
  args.push_back(path);
  // This stays an EXPECT because the fatal ASSERT macros need a function that returns void.
  EXPECT_EQ(kestrin_test::RunProgram(args, dir / "exiftool.txt"), 0);
  std::ifstream in(dir / "exiftool.txt");
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  // If exiftool fails or prints too little, the missing values become empty strings, so a caller
  // can index up to its last tag and gets a mismatch, not a read past the end.
  values.resize(tags.size());
  return values;
}

TEST(HasselbladPeer, ExiftoolSeesTheTagsTheParseTakes) {
  kestrin_test::TempFolder dir("kestrin-3fr");
  kestrin_test::HasselbladRecipe r;
  r.model = 9;
  r.coating = 4;
  // The two halves differ, so swapped words would show: the low word is 2 and the high word 1,
  // which exiftool must print as "2 1".
  r.flags = (uint64(1) << 32) | 2;
  r.darkRows = 7;
  r.darkCols = 64;
  r.dark.assign(7 * 64, 5);
  r.seam = {2, 0, 4};
  r.cropOrigin[0] = 6;
  r.cropOrigin[1] = 2;
  const std::string file = kestrin_test::WriteHasselblad(r);
  const std::string path = dir / "file.3fr";
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before
  // exiftool opens the file.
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
  // Horizontal origin first, in the order of cropOrigin.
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
  // The offset counts from the start of the file, so it indexes the written string directly.
  EXPECT_EQ(file.substr(s.fHasselbladCalibration, 4), "GAIN");
  EXPECT_EQ(s.fHasselbladCalibrationSize, 512u);
  EXPECT_EQ(s.fHasselbladCalibrationVersion, 30u);
}

TEST(HasselbladPeer, SamplesMatchLibRaw) {
  kestrin_test::TempFolder dir("kestrin-3fr");
  kestrin_test::HasselbladRecipe r;
  r.model = 9;
  r.samples.clear();
  uint32 seed = 3;
  for (uint32 i = 0; i < r.width * r.height; ++i) {
    // The product wraps modulo 2^32, and the sample is the upper half of the state, whose low bits
    // repeat soonest. From seed 3 the first state is 1018897798 and the first sample 15547, the
    // same on every run.
    seed = seed * 1664525u + 1013904223u;
    r.samples.push_back(uint16(seed >> 16));
  }
  const std::string path = dir / "file.3fr";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteHasselblad(r);
  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  // The guard avoids dereferencing a null negative; the assertion below then ends the test.
  if (negative) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
  ASSERT_TRUE(negative);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  std::vector<uint16> ours(r.samples.size());
  // The byte count comes from the recipe, so the stage-1 image must hold at least that many 16-bit
  // samples.
  std::memcpy(ours.data(), dng_test::ImageBytes(*negative->Stage1Image()).data(), ours.size() * 2);
  // This ties our samples to the written ones, so a later mismatch points at the LibRaw side.
  EXPECT_TRUE(ours == r.samples);

  ASSERT_EQ(kestrin_test::RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0)
      << kestrin_test::Slurp(dir / "libraw.log");
  const std::string out = path + ".bin";
  const std::string peers = KESTRIN_SOURCE_DIR "/tests/data/raw/formats/reader_peers.py";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, peers, "samples", path + ".pgm", out}), 0);
  const std::string peer = kestrin_test::Slurp(out);
  // The sizes must agree first, since memcmp below reads peer.size() bytes from both buffers.
  ASSERT_EQ(peer.size(), ours.size() * 2);
  // Our side is uint16 values as they lie in memory, so the script's output has to use this
  // machine's byte order.
  EXPECT_EQ(std::memcmp(peer.data(), ours.data(), peer.size()), 0);
}

}  // namespace
