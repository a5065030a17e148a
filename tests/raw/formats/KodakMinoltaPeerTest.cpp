// Written Kodak DCS Pro, Minolta MRW and Mamiya ZD files against LibRaw and
// dcraw: the mosaic our writers code is what the engine's read decodes and
// what LibRaw's unprocessed_raw and dcraw's document mode give back from the
// same bytes. The peers read the DCS Pro's compressed blocks back to back
// and tell a packed block by a length nibble above 12, not by the table;
// they read a packed block's words in the file's byte order and find no
// filler after the lengths of a block of 4k + 3 samples. So little-endian
// files are checked with coded blocks only and rows of 4k + 3 samples past
// the last whole block against the ground truth alone (KodakDecoderTest,
// KodakRawTest). MRW data in 16-bit words is held to the ground truth alone
// too: the peers read those words otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/KodakWriter.h"
#include "tests/support/MrwWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

std::vector<uint16> Mosaic(uint32 width, uint32 height) {
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c)
      m[size_t(r) * width + c] =
          uint16((300 + c * 37 + r * 11 + ((r ^ c) & 1) * 900 + (c * 2654435761u >> 25)) & 0xFFF);
  return m;
}

// Our read of the file and both peers' give the mosaic.
// `frame`: LibRaw's blacks and visible area are ours too (it takes no black
// from the MRW and ZD files, where we take the file's).
void ExpectAllRead(const std::string& name, const std::string& file, const std::vector<uint16>& truth,
                   bool frame = true) {
  SCOPED_TRACE(name);
  kestrin_test::TempFolder dir("kestrin-kodak-peer");
  const std::string path = dir / name;
  std::ofstream(path, std::ios::binary) << file;
  {
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    if (negative && frame) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
    ASSERT_TRUE(negative && negative->Stage1Image());
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(truth));
  }
  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  EXPECT_TRUE(PeerSamples(path + ".pgm") == AsBytes(truth));
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == AsBytes(truth));
}

TEST(KodakMinoltaPeer, DCSProCompressedDataMatchesThePeers) {
  struct Case {
    const char* name;
    const char* model;
    uint32 width;
    bool bigEndian, smooth;
    std::vector<uint32> packed;  // blocks in decode order
  };
  // Widths of one block a row, and of two or three with a last block of
  // 4k, 4k + 1 and 4k + 2 samples, packed ones among them with a last group
  // short of eight; smooth rows give short lengths.
  const Case cases[] = {
      {"14n.dcr", "DCS Pro 14n", 64, true, false, {0, 5, 9}},
      {"720x.dcr", "DCS720X", 64, true, false, {0, 5, 9}},
      {"coded-first.dcr", "DCS Pro 14n", 300, true, true, {2, 3, 4}},
      {"three-blocks.dcr", "DCS Pro 14n", 558, true, false, {1, 2, 7}},
      {"little-endian.dcr", "DCS Pro 14n", 297, false, false, {}},
      {"little-smooth.dcr", "DCS Pro 14n", 514, false, true, {}},
  };
  const uint32 height = 24;
  for (const Case& c : cases) {
    std::vector<uint16> truth(size_t(c.width) * height);
    for (size_t i = 0; i < truth.size(); ++i) {
      const uint32 row = uint32(i / c.width), col = uint32(i % c.width);
      truth[i] = c.smooth ? uint16(1000 + col * 3 + row * 2 + ((row ^ col) & 1) * 50 + (uint32(i) * 2654435761u >> 30))
                          : uint16((i * 2654435761u >> 13) % 4096);
    }
    kestrin_test::KodakFileRecipe r;
    r.model = c.model;
    r.bigEndian = c.bigEndian;
    const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncode65000(truth, c.width, height, c.packed);
    kestrin_test::KodakFileRecipe::Raw raw;
    raw.width = c.width, raw.height = height, raw.compression = 65000;
    raw.data = coded.data;
    raw.table = coded.table;
    r.raws.push_back(raw);
    ExpectAllRead(c.name, kestrin_test::WriteKodakFile(r), truth);
  }
}

TEST(KodakMinoltaPeer, MrwAndZdDataMatchThePeers) {
  kestrin_test::MrwRecipe mrw;
  mrw.rawWidth = 64, mrw.rawHeight = 32, mrw.width = 56, mrw.height = 28;
  mrw.mosaic = Mosaic(mrw.rawWidth, mrw.rawHeight);
  for (const char* model : {"DiMAGE A2", "MAXXUM 7D"}) {
    mrw.model = model;
    ExpectAllRead(std::string(model).substr(7) + ".mrw", kestrin_test::WriteMrw(mrw), mrw.mosaic, false);
  }
  kestrin_test::MamiyaRecipe zd;
  zd.mosaic = Mosaic(zd.width, zd.height);
  zd.wbLevels = {291, 256, 256, 347};
  zd.black = 64;
  ExpectAllRead("zd.mos", kestrin_test::WriteMamiya(zd), zd.mosaic, false);
}

}  // namespace
