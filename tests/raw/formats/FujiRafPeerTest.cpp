// Written RAF files against exiftool and LibRaw: the headers and raw tags
// our writer stores are what exiftool shows, and the frames our reader
// decodes are what LibRaw's unprocessed_raw gives back from the same bytes
// for the layouts it reads the same way (plain 16-bit frames).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/RafWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::RafPacking;
using kestrin_test::RafRecipe;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

std::string Save(const kestrin_test::TempFolder& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir / name;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // another program opens the returned path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<uint16> LibRawSamples(const kestrin_test::TempFolder& dir, const std::string& path) {
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
  // samples are then read from the .pgm beside the input file.
  EXPECT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  return kestrin_test::PeerSampleWords(path + ".pgm");
}

// The rectangle the reader keeps of a whole frame, turned for the rows
// stored on their side.
std::vector<uint16> Kept(const std::vector<uint16>& frame, uint32 w, const dng_int_rect& r, bool transpose) {
  std::vector<uint16> out;
  out.reserve(size_t(r.Width()) * r.Height());
  if (!transpose) {
    for (int32 y = r.t; y < r.b; ++y) out.insert(out.end(), frame.begin() + y * w + r.l, frame.begin() + y * w + r.r);
  } else {
    // Columns on the outside: each kept column becomes an output row, so the result is r.Height()
    // wide and r.Width() high.
    for (int32 x = r.l; x < r.r; ++x)
      for (int32 y = r.t; y < r.b; ++y) out.push_back(frame[size_t(y) * w + size_t(x)]);
  }
  return out;
}

std::vector<uint16> OurPlane(const std::string& bytes, uint32 plane) {
  wz_host host;
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
  const std::vector<uint16> all = dng_test::ImageSamples16(*n->Stage1Image());
  const uint32 planes = n->Stage1Image()->Planes();
  std::vector<uint16> out;
  // Samples of the planes lie side by side for each pixel, so a plane is every planes-th sample
  // from its own index on.
  for (size_t i = plane; i < all.size(); i += planes) out.push_back(all[i]);
  return out;
}

}  // namespace

TEST(FujiRafPeer, HeadersAndRawTagsReadAsExiftoolShowsThem) {
  kestrin_test::TempFolder dir("kestrin-raf");
  RafRecipe r;
  r.model = "FinePix X100";
  r.width = 4448;
  r.height = 2870;
  // Only headers and tags are compared here, so no pixels are written.
  r.omitData = true;
  r.rawBlock = true;
  r.blackLevels = {1020, 1021, 1022, 1023};
  r.asShot[0] = 302, r.asShot[1] = 604, r.asShot[2] = 302, r.asShot[3] = 453;
  r.focalLength = 19;
  r.dynamicRange = 200;
  r.iso = 800;
  r.aberration.reference = 2000;
  r.aberration.radii = {100, 200};
  r.aberration.values = {0.001, 0.002};
  r.aberration.values2 = {-0.001, -0.002};
  const std::string path = Save(dir, "x100.raf", kestrin_test::WriteRaf(r));
  // The values come back in the order of the tags asked for, and the indices below follow it. A
  // tag put in the middle shifts them.
  const std::vector<std::string> v = kestrin_test::ExiftoolValues(
      dir, path,
      {"RAF:RawImageFullSize", "RAF:WB_GRGBLevels", "FujiIFD:RawImageFullWidth", "FujiIFD:RawImageFullHeight",
       "FujiIFD:BlackLevel", "FujiIFD:ChromaticAberrationParams", "Make", "Model", "ISO", "FocalLength",
       "DevelopmentDynamicRange"});
  EXPECT_EQ(v[0], "4448 2870");
  // The as-shot levels are stored green, red, green, blue.
  EXPECT_EQ(v[1], "302 604 302 453");
  EXPECT_EQ(v[2], "4448");
  EXPECT_EQ(v[3], "2870");
  EXPECT_EQ(v[4], "1020 1021 1022 1023");
  // The recipe's reference of 2000 shows as 1000 in front; after it come the radii, then values,
  // then values2.
  EXPECT_EQ(v[5], "1000 100 200 0.001 0.002 -0.001 -0.002");
  EXPECT_EQ(v[6], "FUJIFILM");
  EXPECT_EQ(v[7], "FinePix X100");
  EXPECT_EQ(v[8], "800");
  EXPECT_EQ(v[9], "19");
  EXPECT_EQ(v[10], "200");
}

TEST(FujiRafPeer, PlainFramesDecodeAsLibRawUnpacksThem) {
  kestrin_test::TempFolder dir("kestrin-raf");
  const struct {
    const char* model;
    uint32 w, h;
    bool twoFrames;
    // Top, left, bottom, right in the stored frame, before any turning. For the S5000 that keeps
    // 2152 rows of 1424 columns, which turn into 1424 rows of 2152.
    dng_int_rect trim;
    bool turned;
  } cases[] = {
      {"FinePix S5000", 1472, 2160, false, dng_int_rect(4, 24, 2156, 1448), true},
      {"FinePix S5100", 2304, 1740, false, dng_int_rect(6, 0, 1740, 2304), false},
      {"FinePix S3Pro", 4352, 1444, true, dng_int_rect(2, 32, 1442, 4320), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    RafRecipe r;
    r.model = c.model;
    r.width = c.w;
    r.height = c.h;
    r.frame1 = kestrin_test::RafTestFrame(c.w, c.h, 11, 14);
    if (c.twoFrames) {
      r.frame2 = kestrin_test::RafTestFrame(c.w, c.h, 12, 14);
      // The length counts one frame although two are written: 2 * 4352 * 1444 = 12568576 bytes.
      r.dataLength = int64(2) * c.w * c.h;
    }
    const std::string bytes = kestrin_test::WriteRaf(r);
    const std::vector<uint16> libraw = LibRawSamples(dir, Save(dir, "frame.raf", bytes));
    // Kept indexes the frame by this width and the trim, so a size mismatch has to end the test
    // first.
    ASSERT_EQ(libraw.size(), size_t(c.w) * c.h);
    // Shows that LibRaw gives back the written frame itself, so the next check compares our reader
    // with the recipe as well as with the peer. With two frames, only the first is compared.
    EXPECT_TRUE(libraw == r.frame1);
    EXPECT_TRUE(OurPlane(bytes, 0) == Kept(libraw, c.w, c.trim, c.turned));
  }
}
