// A written ARW file of block data against LibRaw and dcraw: with a tone
// curve of one straight piece (twice the sample) our reader gives what
// LibRaw unpacks from the same bytes, and dcraw that shifted down by two
// bits, as it stores it; a file read from its own tags, tone curve
// included, gives what LibRaw unpacks below the curve's cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/formats/wz_sony_arw.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// A NEX-5 file of block data: its rows are whole groups of 32, one byte a
// sample, as the peers want them. Written once for the suite: a whole
// frame of random blocks is slow to make.
kestrin_test::SonyArwRecipe Nex5Blocks(std::vector<uint16>& samples) {
  struct Made {
    kestrin_test::SonyArwRecipe recipe;
    std::vector<uint16> samples;
  };
  static const Made made = [] {
    Made m;
    kestrin_test::SonyArwRecipe& r = m.recipe;
    r.model = "NEX-5";
    r.modelID = 278;
    r.width = 4608;
    r.height = 3072;
    r.compression = 32767;
    r.bitsPerSample = 8;
    r.data = kestrin_test::SonyArw2Data(r.width, r.height, m.samples);
    return m;
  }();
  samples = made.samples;
  return made.recipe;
}

TEST(SonyArwPeer, BlockDataMatchesLibRawAndDcraw) {
  kestrin_test::TempFolder dir("kestrin-arw");
  std::vector<uint16> samples;
  const kestrin_test::SonyArwRecipe r = Nex5Blocks(samples);
  const std::string path = dir / "nex5.arw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyArw(r);

  wz_host host;
  dng_file_stream stream(path.c_str());
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  wz_shared& shared = info.Shared();
  shared.fModelCode = 347;
  shared.fSonyPrivateOffset = 8;
  shared.fSonyPrivateVersion = 0x03000000;
  shared.fSonyRawKind = 2;
  for (uint16& c : shared.fSonyCurve) c = 0xFFFF;  // m / 4 throughout
  shared.fMakerCropRect = dng_int_rect(0, 0, 3072, 4608);
  const std::unique_ptr<wz_negative> negative = ReadSonyARWNegative(host, stream, info);
  ASSERT_TRUE(negative);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  std::vector<uint16> twice(samples), quarter(samples);
  for (size_t i = 0, n = samples.size(); i < n; ++i) {
    uint16 *t = twice.data() + i, *q = quarter.data() + i;
    *t = uint16(*t * 2);
    *q = uint16(*q >> 1);
  }
  EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(twice));
  EXPECT_EQ(negative->WhiteLevel(), 16300u);

  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  EXPECT_TRUE(PeerSamples(path + ".pgm") == AsBytes(twice));
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == AsBytes(quarter));
}

TEST(SonyArwPeer, TaggedFileReadsAsLibRawUnpacksIt) {
  // A NEX-5 file with the maker note, private data, crop and a tone curve
  // of four knots, read from its own tags; LibRaw reads the same curve tag.
  kestrin_test::TempFolder dir("kestrin-arw-tagged");
  std::vector<uint16> samples;
  kestrin_test::SonyArwRecipe r = Nex5Blocks(samples);
  r.sony = true;
  const uint16 curve[4] = {8000, 10400, 12896, 14096};
  std::copy_n(curve, 4, r.curve);
  const uint32 crop[4] = {0, 0, 4608, 3072};
  std::copy_n(crop, 4, r.crop);
  const std::string path = dir / "nex5.arw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyArw(r);

  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  // The curve's top piece passes 0x3FFF; our reader holds it there.
  const std::string ours = dng_test::ImageBytes(*negative->Stage1Image()), peer = PeerSamples(path + ".pgm");
  ASSERT_EQ(ours.size(), peer.size());
  std::vector<uint16> mine(ours.size() / 2), theirs(peer.size() / 2);
  std::memcpy(mine.data(), ours.data(), ours.size());
  std::memcpy(theirs.data(), peer.data(), peer.size());
  size_t wrong = 0, capped = 0;
  const uint16 *m = mine.data(), *t = theirs.data();  // unchecked: a whole frame
  for (size_t i = 0; i < mine.size(); ++i) {
    wrong += m[i] != (t[i] < 0x3FFF ? t[i] : 0x3FFF);
    capped += t[i] > 0x3FFF;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(capped, 0u);
}

TEST(SonyArwPeer, PackedFilesMatchThePeers) {
  KESTRIN_NEED_PEERS("unprocessed_raw", "dcraw");
  kestrin_test::TempFolder dir("kestrin-arw-packed");
  // The A700's packed 12 bits as compression 32767 holds them, low nibble
  // first, and as the cameras' uncompressed files (compression 1) hold
  // them, most significant bits first. dcraw keeps 4256 of the columns.
  for (const uint32 compression : {32767u, 1u}) {
    SCOPED_TRACE(compression);
    kestrin_test::SonyArwRecipe r;
    r.sony = true;
    r.model = "DSLR-A700";
    r.modelID = 258;
    r.width = 4288;
    r.height = 2856;
    r.compression = compression;
    r.bitsPerSample = 12;
    std::vector<uint16> mosaic(size_t(r.width) * r.height);
    for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint16((i * 2654435761u) >> 20 & 0xFFF);
    r.data = kestrin_test::SonyPacked12(mosaic, r.width, r.height, compression == 1);
    const std::string path = dir / "a700.arw";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyArw(r);
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative);
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(mosaic)) << "ours";
    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(PeerSamples(path + ".pgm") == AsBytes(mosaic)) << "LibRaw";
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    const std::string theirs = PeerSamples(dir / "dcraw.tiff"), truth = AsBytes(mosaic);
    ASSERT_EQ(theirs.size(), size_t(4256) * r.height * 2);
    size_t wrong = 0;
    for (uint32 row = 0; row < r.height; ++row)
      wrong +=
          std::memcmp(theirs.data() + size_t(row) * 4256 * 2, truth.data() + size_t(row) * r.width * 2, 4256 * 2) != 0;
    EXPECT_EQ(wrong, 0u) << "dcraw's rows";
  }
}

// The A700's blacks as the bodies write them (0x7310, at four times the
// 12-bit data's levels), as written at the data's own scale in 0x7310, and
// in 0x7300, which holds the data's own: ours are LibRaw's (0x7300's by
// colour) and dcraw's one darkness within a few levels.
TEST(SonyArwPeer, A700BlacksAtTheScaleTheirTagHolds) {
  KESTRIN_NEED_PEERS("raw-identify", "dcraw");
  kestrin_test::TempFolder dir("kestrin-arw-blacks");
  struct Case {
    uint16 tag;
    uint16 written[4];
    real64 data;  // the data's black, which the mosaic stands on
  };
  const Case cases[] = {
      {0x7310, {512, 514, 516, 518}, 128}, {0x7310, {128, 130, 132, 134}, 128}, {0x7300, {128, 130, 132, 134}, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " " << c.written[0]);
    // The black, and a step of 1000 above it over the middle columns.
    constexpr uint32 kWidth = 4288, kHeight = 2856;
    std::vector<uint16> mosaic(size_t(kWidth) * kHeight, uint16(c.data));
    for (uint32 row = 0; row < kHeight; ++row)
      for (uint32 col = 1000; col < 3000; ++col) mosaic[size_t(row) * kWidth + col] = uint16(c.data + 1000);
    kestrin_test::SonyArwRecipe r = kestrin_test::SonyA700Recipe(mosaic);
    r.blackTag = c.tag;
    std::copy_n(c.written, 4, r.black);
    const std::string path = dir / "a700.arw";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyArw(r);
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative && negative->GetLinearizationInfo());
    const dng_linearization_info& linear = *negative->GetLinearizationInfo();
    std::vector<real64> ours;
    for (uint32 k = 0; k < 4; ++k) ours.push_back(linear.fBlackLevel[k / 2][k % 2][0]);
    const kestrin_test::LibRawFrame frame = kestrin_test::LibRawIdentify(path, dir / "identify.txt");
    std::vector<real64> theirs = frame.blacks;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    ASSERT_EQ(theirs.size(), 4u) << frame.text;
    // LibRaw keeps 0x7300's levels colour by colour and takes one level of
    // 0x7310's.
    const auto mean = [](const std::vector<real64>& v) { return (v[0] + v[1] + v[2] + v[3]) / 4; };
    if (c.tag == 0x7300) {
      EXPECT_EQ(ours, theirs) << frame.text;
    }
    EXPECT_NEAR(mean(ours), mean(theirs), 4.0) << frame.text;
    ASSERT_EQ(RunProgram({"dcraw", "-v", "-h", "-T", path}, dir / "dcraw.log"), 0);
    std::smatch m;
    const std::string log = Slurp(dir / "dcraw.log");
    ASSERT_TRUE(std::regex_search(log, m, std::regex("darkness (\\d+)"))) << log;
    EXPECT_NEAR(mean(ours), std::stod(m[1]), 4.0);
    EXPECT_NEAR(ours[0], c.data, 0.5);
  }
}

// The enciphered block deciphers for exiftool as for us: the same black
// levels and daylight levels, and no warning about the block.
TEST(SonyArwPeer, ExiftoolDeciphersTheWrittenBlock) {
  kestrin_test::TempFolder dir("kestrin-arw-block");
  kestrin_test::SonyArwRecipe r;
  r.sony = true;
  r.model = "NEX-5";
  r.modelID = 278;
  r.width = 64, r.height = 4;
  r.compression = 32767, r.bitsPerSample = 8;
  r.data = std::string(64 * 4, '\0');
  const uint16 black[4] = {600, 601, 602, 603}, daylight[3] = {2048, 1024, 1536};
  std::copy_n(black, 4, r.black);
  std::copy_n(daylight, 3, r.daylight);
  const std::string path = dir / "block.arw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyArw(r);
  const std::vector<std::string> values =
      kestrin_test::ExiftoolValues(dir, path, {"BlackLevel", "WB_RGBLevelsDaylight", "SR2SubIFDKey", "Warning"});
  EXPECT_EQ(values[0], "600 601 602 603");
  EXPECT_EQ(values[1], "2048 1024 1536");
  EXPECT_EQ(values[2], std::to_string(r.key));
  EXPECT_EQ(values[3], "-");

  wz_host host;
  dng_file_stream stream(path.c_str());
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  wz_parse_sony_private(host, stream, info);
  EXPECT_EQ(info.Shared().fMakerBlackLevel[0], 600);
  EXPECT_EQ(info.Shared().fMakerBlackLevel[3], 603);
  EXPECT_FALSE(info.Shared().fSonyBlockUnread);
}

}  // namespace
