// Written PEF files against the peers: a K-r frame coded with the maker
// note's own code table (tag 0x0220) is what our reader, LibRaw's
// unprocessed_raw and dcraw's document mode decode, whatever the table's
// validity word holds, and exiftool reads the note's documented tags
// without a warning.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/PefWriter.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

TEST(PentaxRawPeer, TheNotesCodeTableDecodesAsThePeersDecodeIt) {
  kestrin_test::TempFolder dir("kestrin-pef");
  // The table's validity word set, and 0: the peers use its codes either way.
  for (const uint32 validity : {1u, 0u}) {
    SCOPED_TRACE(validity);
    kestrin_test::PefRecipe r;
    r.height = 64;
    r.sensorArea[3] = 64;
    std::vector<uint16> truth(size_t(r.width) * r.height);
    for (size_t i = 0; i < truth.size(); ++i) {
      const uint32 row = uint32(i / r.width), col = uint32(i % r.width);
      truth[i] = uint16((700 + col / 3 + row * 5 + ((row ^ col) & 1) * 300 + (uint32(i) * 2654435761u >> 27)) & 0xFFF);
    }
    // The peers start the predictors from 0: so does the table.
    kestrin_test::PefCamerasData(r, truth);
    r.huffmanTable = kestrin_test::PefHuffmanTable(kestrin_test::PefFileCode(), 3, 0, validity);
    r.blacks[0] = r.blacks[1] = r.blacks[2] = r.blacks[3] = 64;
    r.wbLevels[0] = 9000, r.wbLevels[1] = r.wbLevels[2] = 8192, r.wbLevels[3] = 11000;
    r.whiteLevel = 4000;
    const std::string path = dir / "kr.pef";
    std::ofstream(path, std::ios::binary) << kestrin_test::WritePef(r);

    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative && negative->Stage1Image());
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(truth));

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(PeerSamples(path + ".pgm") == AsBytes(truth)) << "LibRaw";
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == AsBytes(truth)) << "dcraw";
    kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);

    const std::vector<std::string> values = kestrin_test::ExiftoolValues(
        dir, path, {"ImageAreaOffset", "RawImageSize", "WhiteLevel", "BlackPoint", "Warning"});
    EXPECT_EQ(values[0], "0 0");
    EXPECT_EQ(values[1], "4309 64");
    EXPECT_EQ(values[2], "4000");
    EXPECT_EQ(values[3], "64 64 64 64");
    EXPECT_EQ(values[4], "-");
  }
}

}  // namespace
