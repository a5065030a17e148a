// Written NEF files against LibRaw and dcraw: the compressed data our
// writer codes from a ground-truth mosaic (lossless, and lossy with its
// split), and the D100's packed rows, are what our reader decodes and what
// LibRaw's unprocessed_raw and dcraw's document mode give back from the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/formats/wz_nikon_nef.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/NefWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

struct PeerCase {
  const char* model;
  uint32 width, height, bits;
  uint32 first;  // the first column the body keeps
  bool lossy;    // the lossy tables, switched at `split` when not 0
  uint32 split;
  uint32 blockSize = 0;  // the compression block's bytes, when not the body's 46 or 624
};

std::vector<uint16> Columns(const std::vector<uint16>& m, uint32 width, uint32 height, uint32 first, uint32 count) {
  std::vector<uint16> out;
  for (uint32 row = 0; row < height; ++row)
    out.insert(out.end(), m.begin() + size_t(row) * width + first, m.begin() + size_t(row) * width + first + count);
  return out;
}

TEST(NikonNefPeer, CompressedDataMatchesLibRawAndDcraw) {
  kestrin_test::TempFolder dir("kestrin-nef");
  // Each body in a coding it writes: the D90 stores only the lossy one.
  for (const PeerCase& c :
       {PeerCase{"NIKON D300S", 4352, 128, 12, 0, false, 0}, PeerCase{"NIKON D3", 4352, 128, 14, 2, false, 0},
        PeerCase{"NIKON D90", 4352, 32, 12, 0, true, 0}, PeerCase{"NIKON D300S", 4352, 32, 12, 0, true, 12},
        // Blocks of other sizes: their first byte names the kind.
        PeerCase{"NIKON D300S", 4352, 32, 12, 0, false, 0, 58}, PeerCase{"NIKON D90", 4352, 32, 12, 0, true, 0, 600}}) {
    SCOPED_TRACE(testing::Message() << c.model << (c.lossy ? " lossy" : "") << " " << c.blockSize);
    kestrin_test::NefRecipe r;
    r.model = c.model;
    r.width = c.width;
    r.height = c.height;
    r.bits = c.bits;
    const uint16 vpred[4] = {600, 700, 800, 900};
    std::vector<uint16> truth(size_t(c.width) * c.height);
    for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16((i * 2654435761u >> 18) % 3000 + 100);
    const uint32 table = c.lossy ? (c.bits == 14 ? 3 : 0) : (c.bits == 14 ? 5 : 2);
    kestrin_test::NefEncoder encoder(table, c.bits, c.split, vpred);
    r.data = encoder.Encode(truth, c.width, c.height);
    // The peers apply a lossy file's curve as they unpack; one whose 257
    // points stand 2^bits / 256 codes apart is the identity to them, so
    // that they give the coded samples, which our stage 1 keeps (our table
    // from the curve is the linearization's).
    std::vector<uint16> curve(257);
    for (uint32 k = 0; k < 257; ++k) curve[k] = uint16(k << (c.bits - 8));
    r.compressionData = c.lossy ? kestrin_test::NefLossyCompressionData(vpred, curve, c.split)
                                : kestrin_test::NefLosslessCompressionData(vpred);
    if (c.blockSize) r.compressionData.resize(c.blockSize, '\0');
    const std::string path = dir / "peer.nef";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteNef(r);

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    const std::string libraw = PeerSamples(path + ".pgm");
    EXPECT_EQ(libraw.size(), truth.size() * 2);
    EXPECT_TRUE(libraw == AsBytes(truth));
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    // dcraw keeps fewer columns of some bodies (the D300S's 4320, as we
    // do): its rows are the truth's from some first column.
    const std::string dcraw = PeerSamples(dir / "dcraw.tiff");
    const uint32 dcrawWidth = uint32(dcraw.size() / 2 / c.height);
    ASSERT_EQ(size_t(dcrawWidth) * c.height * 2, dcraw.size());
    ASSERT_LE(dcrawWidth, c.width);
    bool matched = false;
    for (uint32 first = 0; first <= c.width - dcrawWidth && !matched; ++first)
      matched = dcraw == AsBytes(Columns(truth, c.width, c.height, first, dcrawWidth));
    EXPECT_TRUE(matched) << dcrawWidth;

    // Our reader, through the engine's read, keeps the body's columns.
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    if (negative) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
    ASSERT_TRUE(negative && negative->Stage1Image());
    const dng_image& image = *negative->Stage1Image();
    EXPECT_TRUE(dng_test::ImageBytes(image) == AsBytes(Columns(truth, c.width, c.height, c.first, image.Width())));
  }
}

// The D100's rows of 3034 samples take 304 whole groups of 16 bytes (the
// strip byte count 9844736 marks them), as both peers read them; its own
// byte count makes the frame full size.
TEST(NikonNefPeer, D100PackedRowsOfWholeGroupsMatchThePeers) {
  kestrin_test::TempFolder dir("kestrin-nef");
  const uint32 width = 3034, height = 2024;
  std::vector<uint16> truth(size_t(width) * height);
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16((uint32(i) * 2654435761u >> 13) % 4096);
  kestrin_test::NefRecipe r;
  r.model = "NIKON D100";
  r.width = width, r.height = height, r.bits = 12;
  r.data = kestrin_test::NefPacked12Groups(truth, width, height);
  ASSERT_EQ(r.data.size(), 9844736u);
  const std::string path = dir / "d100.nef";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteNef(r);

  // The peers keep 3037 (dcraw) or 3040 (LibRaw) columns: the first 3034
  // are the truth's.
  const auto expectPeer = [&](const std::string& image, const char* peer) {
    const std::string samples = PeerSamples(image);
    const uint32 peerWidth = uint32(samples.size() / 2 / height);
    ASSERT_EQ(size_t(peerWidth) * height * 2, samples.size()) << peer;
    ASSERT_GE(peerWidth, width) << peer;
    std::vector<uint16> all(samples.size() / 2);
    std::memcpy(all.data(), samples.data(), samples.size());
    EXPECT_TRUE(Columns(all, peerWidth, height, 0, width) == truth) << peer;
  };
  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  expectPeer(path + ".pgm", "LibRaw");
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  expectPeer(dir / "dcraw.tiff", "dcraw");

  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  if (negative) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
  ASSERT_TRUE(negative && negative->Stage1Image());
  const dng_image& image = *negative->Stage1Image();
  EXPECT_TRUE(dng_test::ImageBytes(image) == AsBytes(Columns(truth, width, height, 2, image.Width())));
}

TEST(NikonNefPeer, ExiftoolReadsTheCoolpixLevelRecord) {
  kestrin_test::TempFolder dir("kestrin-nrw");
  kestrin_test::NefRecipe r;
  r.make = "NIKON";
  r.model = "COOLPIX P7100";
  r.width = 16, r.height = 2;
  r.compression = 1;
  r.data = std::string(48, '\0');
  r.nrwBlack = 200;
  const uint32 levels[4] = {850, 1000, 1000, 1080};
  std::copy_n(levels, 4, r.nrwLevels);
  const std::string path = dir / "p7100.nrw";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteNef(r);
  const std::vector<std::string> values =
      kestrin_test::ExiftoolValues(dir, path, {"ColorBalanceVersion", "BlackLevel", "WB_RGGBLevels", "Warning"});
  EXPECT_EQ(values[0], "0102");
  EXPECT_EQ(values[1], "200");
  // Red and blue as exiftool gives them: doubled.
  EXPECT_EQ(values[2], "1700 1000 1000 2160");
  EXPECT_EQ(values[3], "-");
}

TEST(NikonNefPeer, ExiftoolDeciphersTheWrittenColourBalance) {
  kestrin_test::TempFolder dir("kestrin-nef-balance");
  kestrin_test::NefRecipe r;
  r.model = "NIKON D7000";
  r.width = 16, r.height = 2;
  r.compression = 1;
  r.data = std::string(64, '\0');
  r.serial = "3012345", r.serialKey = 3012345;
  r.shutterCount = 0x01020384;
  const uint16 levels[4] = {512, 1024, 768, 513};
  std::copy_n(levels, 4, r.balance);
  const std::string path = dir / "d7000.nef";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteNef(r);
  const std::vector<std::string> values = kestrin_test::ExiftoolValues(dir, path, {"WB_GRBGLevels", "Warning"});
  EXPECT_EQ(values[0], "512 1024 768 513");
  EXPECT_EQ(values[1], "-");
}

}  // namespace
