// Every maker reader's default fixture against the peers: the samples our
// reader gives are LibRaw's whole unpacked frame, and dcraw's document-mode
// frame is the window of them it keeps. (The Sony fixtures are checked
// beside the Sony readers' own peer tests, on random and zero rows.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/MakerFixtures.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

TEST(MakerPeer, DefaultFixturesReadAsThePeersReadThem) {
  // dcraw's window: its top, left, width and height in our frame.
  struct Case {
    const char* name;
    uint32 top, left, width, height;
  };
  const Case cases[] = {
      {"CR2", 16, 8, 3684, 2760}, {"CRW", 6, 48, 2176, 1448}, {"Epson", 0, 0, 3024, 2016}, {"3FR", 0, 0, 64, 40},
      {"MRW", 0, 0, 64, 32},      {"Mamiya", 0, 0, 48, 32},   {"SRW", 0, 0, 80, 24},
  };
  kestrin_test::TempFolder dir("kestrin-maker-peer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrin_test::maker::MakerFixture* fixture = nullptr;
    for (const auto& f : kestrin_test::maker::kMakerFixtures)
      if (std::string(f.name) == c.name) fixture = &f;
    ASSERT_TRUE(fixture);
    const std::string path = dir / "file.raw";
    std::ofstream(path, std::ios::binary) << fixture->write();
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative && negative->Stage1Image());
    const dng_image& image = *negative->Stage1Image();
    const uint32 width = image.Bounds().Width();
    const std::vector<uint16> ours = dng_test::ImageSamples16(image);

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(kestrin_test::PeerSampleWords(path + ".pgm") == ours) << "LibRaw";
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    std::vector<uint16> window;
    for (uint32 row = c.top; row < c.top + c.height; ++row)
      window.insert(window.end(), ours.begin() + size_t(row) * width + c.left,
                    ours.begin() + size_t(row) * width + c.left + c.width);
    EXPECT_TRUE(kestrin_test::PeerSampleWords(dir / "dcraw.tiff") == window) << "dcraw";
  }
}

}  // namespace
