// Written Panasonic files against LibRaw and dcraw: the mosaic our writer
// codes is what our reader decodes and, for the bit stream, what LibRaw's
// unprocessed_raw and dcraw's document mode give back from the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/PanasonicWriter.h"
#include "tests/support/Exiftool.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace panasonic_raw_peer_test {

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

std::vector<uint16> Mosaic(uint32 width, uint32 height) {
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const uint32 wave = c % 800 < 400 ? c % 800 : 800 - c % 800;
      m[size_t(r) * width + c] = uint16(300 + wave * 4 + r + ((r ^ c) & 1) * 250 + (c * 2654435761u >> 27));
    }
  return m;
}

}  // namespace

TEST(PanasonicRawPeer, CodedDataMatchesOurReaderAndThePeers) {
  kestrin_test::TempFolder dir("kestrin-rw2");
  for (uint32 format : {4u, 3u}) {
    SCOPED_TRACE(format);
    // A DMC-GF5 frame width, its kept right edge 4016; the sensor border
    // leaves margins inside the kept area, as the cameras' does, so that
    // LibRaw's visible area is placed by it.
    const uint32 width = 4144, height = 64;
    kestrin_test::PanasonicRecipe r;
    r.model = "DMC-GF5";
    r.width = width;
    r.height = height;
    r.format = format;
    r.border[0] = 8, r.border[1] = 8;
    r.border[2] = int32(height) - 8;
    r.border[3] = 4008;
    const std::vector<uint16> truth = Mosaic(width, height);
    r.data = format == 3 ? kestrin_test::PanasonicFormat3(truth, width, height)
                         : kestrin_test::PanasonicFormat4(truth, width, height);
    const std::string path = dir / "peer.rw2";
    std::ofstream(path, std::ios::binary) << kestrin_test::WritePanasonic(r);

    // Our reader, through the engine's read, keeps columns 0..4015.
    wz_host host;
    dng_file_stream stream(path.c_str());
    std::unique_ptr<wz_negative> negative;
    try {
      negative = kestrin_test::ReadRawNegative(host, stream);
    } catch (const dng_exception& e) {
      FAIL() << "error " << e.ErrorCode();
    }
    ASSERT_TRUE(negative && negative->Stage1Image());
    std::vector<uint16> kept;
    for (uint32 row = 0; row < height; ++row)
      kept.insert(kept.end(), truth.begin() + size_t(row) * width, truth.begin() + size_t(row) * width + 4016);
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(kept));

    // Raw format 4 is LibRaw's whole frame and dcraw's kept columns. Both
    // read format-3 bytes as another coding than these 16-byte blocks: that
    // coding is held to the ground truth alone.
    if (format != 4) continue;
    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(PeerSamples(path + ".pgm") == AsBytes(truth));
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == AsBytes(kept));
    kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
  }
}

// exiftool reads the white balance as shot where we read it.
TEST(PanasonicRawPeer, ExiftoolReadsTheWhiteBalanceLevels) {
  kestrin_test::TempFolder dir("kestrin-rw2-wb");
  kestrin_test::PanasonicRecipe r;
  r.width = 4144, r.height = 16;
  r.border[0] = 4, r.border[1] = 8, r.border[2] = 12, r.border[3] = 4008;
  r.data = kestrin_test::PanasonicFormat4(Mosaic(r.width, r.height), r.width, r.height);
  r.wbLevels[0] = 2000, r.wbLevels[1] = 1024, r.wbLevels[2] = 1600;
  const std::string path = dir / "wb.rw2";
  std::ofstream(path, std::ios::binary) << kestrin_test::WritePanasonic(r);
  const std::vector<std::string> values = kestrin_test::ExiftoolValues(
      dir, path, {"WBRedLevel", "WBGreenLevel", "WBBlueLevel", "RedBalance", "BlueBalance", "Warning"});
  EXPECT_EQ(values[0], "2000");
  EXPECT_EQ(values[1], "1024");
  EXPECT_EQ(values[2], "1600");
  // exiftool's balances from those levels: the reciprocals of our neutral.
  EXPECT_EQ(values[3], "1.953125");
  EXPECT_EQ(values[4], "1.5625");
  EXPECT_EQ(values[5], "-");
}

}  // namespace panasonic_raw_peer_test
