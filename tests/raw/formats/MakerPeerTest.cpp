// Every maker reader's default fixture against the peers: the samples our
// reader gives are LibRaw's whole unpacked frame (or the columns it
// decodes), and dcraw's document-mode frame is the window of them it keeps.
// (The F828 and SR2 fixtures are checked beside the Sony readers' own peer
// tests, on random and zero rows.)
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
  // dcraw's window: its top, left, width and height in our frame; the
  // columns LibRaw decodes (0: all); the bits dcraw drops from the curve's
  // output; a column dcraw mends in document mode (-1: none).
  struct Case {
    const char* name;
    uint32 top, left, width, height;
    uint32 libRawColumns = 0, dcrawShift = 0;
    int32 dcrawMends = -1;
  };
  const Case cases[] = {
      {"CR2", 16, 8, 3684, 2760}, {"CRW", 6, 48, 2176, 1448}, {"Epson", 0, 0, 3024, 2016}, {"3FR", 0, 0, 64, 40},
      {"MRW", 0, 0, 64, 32},      {"Mamiya", 0, 0, 48, 32},   {"SRW", 0, 0, 80, 24},
      // The body's 4056 picture columns: LibRaw leaves the margin's undecoded.
      {"ORF", 0, 0, 4056, 3040, 4056},
      {"PEF", 0, 0, 4309, 24},
      // dcraw keeps the curve's output in 12 bits.
      {"ARW", 0, 0, 4608, 3072, 0, 2},
      // dcraw mends the calibration's bad column its own way as it reads.
      {"IIQ", 0, 0, 3712, 2792, 0, 0, 1000},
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
    const uint32 width = image.Bounds().Width(), height = image.Bounds().Height();
    const std::vector<uint16> ours = dng_test::ImageSamples16(image);

    // The samples of rows [top, top + rows) and columns [left, left + columns)
    // of a frame `frameWidth` wide, but those of column `skip` of the frame.
    const auto window = [](const std::vector<uint16>& frame, uint32 frameWidth, uint32 top, uint32 left,
                           uint32 columns, uint32 rows, int32 skip = -1) {
      std::vector<uint16> kept;
      kept.reserve(size_t(columns) * rows);
      for (uint32 row = top; row < top + rows; ++row) {
        const auto from = frame.begin() + size_t(row) * frameWidth, to = from + left + columns;
        if (skip < int64(left) || skip >= int64(left + columns)) {
          kept.insert(kept.end(), from + left, to);
        } else {
          kept.insert(kept.end(), from + left, from + skip);
          kept.insert(kept.end(), from + skip + 1, to);
        }
      }
      return kept;
    };

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    const std::vector<uint16> libraw = kestrin_test::PeerSampleWords(path + ".pgm");
    ASSERT_EQ(libraw.size(), ours.size()) << "LibRaw";
    const uint32 decoded = c.libRawColumns ? c.libRawColumns : width;
    EXPECT_TRUE(window(libraw, width, 0, 0, decoded, height) == window(ours, width, 0, 0, decoded, height))
        << "LibRaw";

    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    const std::vector<uint16> dcraw = kestrin_test::PeerSampleWords(dir / "dcraw.tiff");
    ASSERT_EQ(dcraw.size(), size_t(c.width) * c.height) << "dcraw";
    std::vector<uint16> shifted = ours;
    for (uint16& v : shifted) v = uint16(v >> c.dcrawShift);
    const int32 mended = c.dcrawMends < 0 ? -1 : c.dcrawMends - int32(c.left);
    EXPECT_TRUE(window(dcraw, c.width, 0, 0, c.width, c.height, mended) ==
                window(shifted, width, c.top, c.left, c.width, c.height, c.dcrawMends))
        << "dcraw";
  }
}

}  // namespace
