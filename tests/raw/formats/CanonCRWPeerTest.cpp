// Written CRW files against dcraw and LibRaw: the samples our reader
// decodes from the compressed blocks (with their low-bit plane) are what
// `dcraw -D -4 -T` gives over its visible area, which is our active area,
// and LibRaw's `unprocessed_raw` over the whole sensor.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/CrwWriter.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

struct PeerImage {
  std::vector<uint16> samples;
  uint32 width = 0, height = 0;
};

PeerImage Samples(const std::string& image, const std::string& out, uint32 width) {
  PeerImage p;
  p.samples = kestrin_test::PeerSampleWords(image, out);
  p.width = width;
  p.height = width ? uint32(p.samples.size() / width) : 0;
  return p;
}

// Whether the peer's image is our raw image's area from (top, left).
bool SameArea(const std::vector<uint16>& ours, uint32 ourWidth, const PeerImage& peer, uint32 top, uint32 left) {
  for (uint32 y = 0; y < peer.height; ++y)
    for (uint32 x = 0; x < peer.width; ++x)
      if (ours[size_t(top + y) * ourWidth + left + x] != peer.samples[size_t(y) * peer.width + x]) return false;
  return true;
}

TEST(CanonCRWPeer, SamplesAndActiveAreaMatchDcrawAndLibRaw) {
  // dcraw's visible area is our active area: its top and left margins, and
  // the rows it keeps below them (the 10D and 300D keep all of theirs).
  struct Case {
    const char* model;
    uint32 modelID, rawWidth, rawHeight, width, height;
    dng_int_rect active;
  };
  const Case cases[] = {
      {"Canon EOS D30", 0x01140000, 2224, 1456, 2160, 1440, dng_int_rect(6, 48, 1454, 2224)},
      {"Canon EOS 10D", 0x80000168, 3152, 2068, 3072, 2048, dng_int_rect(12, 64, 2068, 3152)},
      {"Canon EOS 300D DIGITAL", 0x80000170, 3152, 2068, 3072, 2048, dng_int_rect(12, 64, 2068, 3152)},
  };
  kestrin_test::TempFolder dir("kestrin-crw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    kestrin_test::CrwRecipe r;
    r.model = c.model;
    r.modelID = c.modelID;
    r.rawWidth = c.rawWidth, r.rawHeight = c.rawHeight, r.width = c.width, r.height = c.height;
    kestrin_test::FillCrwSamples(r);
    const std::string path = dir / "file.crw";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteCrw(r);
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative);
    const std::vector<uint16> ours = kestrin_test::ImageSamples(*negative->Stage1Image());
    EXPECT_EQ(ours, kestrin_test::CrwDecodedTruth(r));
    ASSERT_TRUE(negative->GetLinearizationInfo());
    const dng_int_rect active = negative->GetLinearizationInfo()->fActiveArea;
    EXPECT_EQ(active, c.active);

    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", path}, dir / "dcraw.log"), 0) << Slurp(dir / "dcraw.log");
    const PeerImage dcraw = Samples(dir / "file.tiff", dir / "dcraw.bin", uint32(active.Width()));
    EXPECT_EQ(dcraw.height, uint32(active.Height()));
    EXPECT_TRUE(SameArea(ours, r.rawWidth, dcraw, uint32(active.t), uint32(active.l))) << dcraw.samples.size();

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    // LibRaw puts out the whole sensor.
    const PeerImage libraw = Samples(path + ".pgm", dir / "libraw.bin", r.rawWidth);
    EXPECT_EQ(libraw.samples, ours);
  }
}

}  // namespace
