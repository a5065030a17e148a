// Written DSC-R1, DSLR-A100, DSC-F828 and DSC-V3 files against LibRaw and
// dcraw: the samples our reader gives are what the peers unpack from the
// same bytes (for the A100, which they store two bits down, shifted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// Ours shifted down by `shift` bits against LibRaw's unpacked samples, and
// their top-left `dcrawWidth` x `dcrawHeight` against dcraw's; random rows
// and zero rows.
void ExpectPeerSamples(const char* model, uint32 width, uint32 bits, uint32 shift, uint32 dcrawWidth,
                       uint32 dcrawHeight) {
  kestrin_test::TempFolder dir("kestrin-sr2");
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "zero rows" : "random rows");
    kestrin_test::SonySr2Recipe r;
    r.model = model;
    r.width = width;
    r.bitsPerSample = bits;
    r.mosaic =
        zero ? std::vector<uint16>(size_t(r.width) * r.height) : kestrin_test::SonyRandomMosaic(r.width, r.height, 5);
    for (uint16& v : r.mosaic) v &= uint16((1u << bits) - 1);
    const std::string path = dir / "file.sr2";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonySr2(r);
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    // The R1's blacks are in its linearisation table's units, LibRaw's in the
    // file's: compared for the A100 only.
    if (negative && shift != 0) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
    ASSERT_TRUE(negative);
    ASSERT_NE(negative->Stage1Image(), nullptr);
    std::vector<uint16> ours = dng_test::ImageSamples16(*negative->Stage1Image());
    EXPECT_TRUE(ours == r.mosaic);
    for (uint16& v : ours) v = uint16(v >> shift);

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(kestrin_test::PeerSampleWords(path + ".pgm") == ours);
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    std::vector<uint16> kept;
    for (uint32 row = 0; row < dcrawHeight; ++row)
      kept.insert(kept.end(), ours.begin() + size_t(row) * width, ours.begin() + size_t(row) * width + dcrawWidth);
    EXPECT_TRUE(kestrin_test::PeerSampleWords(dir / "dcraw.tiff") == kept);
  }
}

TEST(SonyRawPeer, R1SamplesMatchLibRawAndDcraw) { ExpectPeerSamples("DSC-R1", 3984, 14, 0, 3925, 2608); }

TEST(SonyRawPeer, A100SamplesMatchLibRawAndDcraw) { ExpectPeerSamples("DSLR-A100", 3888, 12, 2, 3884, 2604); }

// DSC-F828 and DSC-V3 files of random and of zero rows: the rows we
// decipher are LibRaw's whole frame and, over the active columns it keeps,
// dcraw's.
TEST(SonyRawPeer, F828AndV3RowsDecipherAsBothPeersDoThem) {
  struct Case {
    const char* model;
    uint32 width, height, left, right;
    bool zero;
  };
  kestrin_test::TempFolder dir("kestrin-f828");
  for (const Case& c : {Case{"DSC-F828", 3360, 2460, 5, 3293, false}, Case{"DSC-F828", 3360, 2460, 5, 3293, true},
                        Case{"DSC-V3", 3168, 2324, 59, 3168, false}, Case{"DSC-V3", 3168, 2324, 59, 3168, true}}) {
    SCOPED_TRACE(testing::Message() << c.model << (c.zero ? " zero" : " random"));
    kestrin_test::SonyF828Recipe r;
    r.model = c.model;
    r.width = c.width;
    r.height = c.height;
    r.mosaic =
        c.zero ? std::vector<uint16>(size_t(c.width) * c.height) : kestrin_test::SonyRandomMosaic(c.width, c.height, 9);
    const std::string path = dir / "file.srf";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonyF828(r);
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative);
    ASSERT_NE(negative->Stage1Image(), nullptr);
    const std::vector<uint16> ours = dng_test::ImageSamples16(*negative->Stage1Image());
    EXPECT_TRUE(ours == r.mosaic);

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(kestrin_test::PeerSampleWords(path + ".pgm") == ours);
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    std::vector<uint16> active;
    for (uint32 row = 0; row < c.height; ++row)
      active.insert(active.end(), ours.begin() + size_t(row) * c.width + c.left,
                    ours.begin() + size_t(row) * c.width + c.right);
    EXPECT_TRUE(kestrin_test::PeerSampleWords(dir / "dcraw.tiff") == active);
  }
}

// exiftool reads every written file without a warning, under validation
// too. The R1's 14 bits and the A100's 12 bits in 16-bit containers leave
// the one minor note a real file of them gets: the strip is larger than its
// bits per sample say.
TEST(SonyRawPeer, ExiftoolReadsTheWrittenFilesWithoutWarning) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* validation;
  };
  kestrin_test::SonySr2Recipe r1;
  r1.mosaic.assign(size_t(r1.width) * r1.height, 0);
  const uint16 black[4] = {600, 601, 602, 603}, daylight[3] = {2048, 1024, 1536};
  std::copy_n(black, 4, r1.black);
  std::copy_n(daylight, 3, r1.daylight);
  kestrin_test::SonySr2Recipe a100 = r1;
  a100.model = "DSLR-A100";
  a100.width = 3888;
  a100.bitsPerSample = 12;
  a100.mosaic.assign(size_t(a100.width) * a100.height, 0);
  kestrin_test::SonyF828Recipe f828;
  f828.mosaic.assign(size_t(f828.width) * f828.height, 0);
  kestrin_test::SonyF828Recipe v3;
  v3.model = "DSC-V3";
  v3.width = 3168;
  v3.height = 2324;
  v3.mosaic.assign(size_t(v3.width) * v3.height, 0);
  const Case cases[] = {
      {"r1.sr2", kestrin_test::WriteSonySr2(r1), "0 1 1"},
      {"a100.sr2", kestrin_test::WriteSonySr2(a100), "0 1 1"},
      {"f828.srf", kestrin_test::WriteSonyF828(f828), "0 0 0"},
      {"v3.srf", kestrin_test::WriteSonyF828(v3), "0 0 0"},
  };
  kestrin_test::TempFolder dir("kestrin-sony-exiftool");
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    const std::vector<std::string> values = kestrin_test::ExiftoolValues(dir, path, {"Warning", "Validate"});
    if (std::string(c.validation) == "0 0 0") {
      EXPECT_EQ(values[0], "-") << c.name;
    } else {
      EXPECT_EQ(values[0].rfind("[minor] Oversized SubIFD StripByteCounts", 0), 0u) << c.name << ": " << values[0];
    }
    EXPECT_EQ(values[1], c.validation) << c.name << ": " << values[0];
  }
  // The SRF directories decipher for exiftool's own decoder as the cameras
  // lay them out: SRF2 under SRF1's stream and its own gives the rows'
  // offset. The layout of SRF2 under its own stream alone, which no camera
  // writes, it takes for damage.
  for (const auto& [name, offset] : {std::pair{"f828.srf", "862144"}, std::pair{"v3.srf", "787392"}}) {
    const std::vector<std::string> srf = kestrin_test::ExiftoolValues(dir, dir / name, {"RawDataOffset", "SRF2Key"});
    EXPECT_EQ(srf[0], offset) << name;
    EXPECT_EQ(srf[1], std::to_string(f828.srf2Key)) << name;
  }
  kestrin_test::SonyF828Recipe own = f828;
  own.srf2UnderSrf1Stream = false;
  std::ofstream(dir / "own.srf", std::ios::binary) << kestrin_test::WriteSonyF828(own);
  EXPECT_EQ(kestrin_test::ExiftoolValues(dir, dir / "own.srf", {"Warning"})[0].rfind("[minor] Bad format", 0), 0u);
  // The SR2 block still deciphers for exiftool.
  const std::vector<std::string> values =
      kestrin_test::ExiftoolValues(dir, dir / "r1.sr2", {"BlackLevel", "WB_RGBLevelsDaylight"});
  EXPECT_EQ(values[0], "600 601 602 603");
  EXPECT_EQ(values[1], "2048 1024 1536");
}

}  // namespace
