// Every maker reader's default fixture against the peers: LibRaw's
// unpacked frame is the file's whole stored frame (or the columns of it it
// decodes), and the samples our reader gives and dcraw's document-mode frame
// are the windows of it each keeps (most of our readers keep all of it).
// (The F828 and SR2 fixtures are also checked beside the Sony readers' own
// peer tests, on random and zero rows.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/MakerFixtures.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/Peers.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace maker_peer_test {

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// The window of a frame `frameWidth` samples wide, without column `skip`
// of the frame; empty where the frame does not hold all of it.
std::vector<uint16> Window(const std::vector<uint16>& frame, uint32 frameWidth, uint32 top, uint32 left, uint32 width,
                           uint32 height, int32 skip = -1) {
  if (frameWidth == 0 || left + width > frameWidth || size_t(top + height) * frameWidth > frame.size()) return {};
  std::vector<uint16> out;
  out.reserve(size_t(width) * height);
  // Whole row pieces at a time: a sample at a time is most of the suite's
  // time in the sanitizer build.
  const bool skips = skip >= int64(left) && skip < int64(left) + width;
  for (uint32 row = top; row < top + height; ++row) {
    const uint16* first = frame.data() + size_t(row) * frameWidth + left;
    const uint16* last = first + width;
    if (!skips) {
      out.insert(out.end(), first, last);
      continue;
    }
    out.insert(out.end(), first, first + (skip - left));
    out.insert(out.end(), first + (skip - left) + 1, last);
  }
  return out;
}

TEST(MakerPeer, DefaultFixturesReadAsThePeersReadThem) {
  // dcraw's window: its top, left, width and height in the stored frame.
  // Where our reader keeps a part of the frame, as the body's kept area
  // says, its top and left there and the frame's width (0: ours is the whole
  // frame). The columns LibRaw decodes (0: all); the bits dcraw drops from
  // the curve's output; a column of the frame dcraw mends in document mode
  // (-1: none). The bits the peers' samples stand above ours, where the read
  // leaves the coding's scale to the first opcode list.
  struct Case {
    const char* name;
    uint32 top, left, width, height;
    uint32 oursTop = 0, oursLeft = 0, frameWidth = 0;
    uint32 libRawColumns = 0, dcrawShift = 0;
    int32 dcrawMends = -1;
    uint32 scaleBits = 0;
  };
  const Case cases[] = {
      {"CR2", 16, 8, 3684, 2760},
      {"CRW", 6, 48, 2176, 1448},
      {"Epson", 0, 0, 3024, 2016},
      {"3FR", 0, 0, 64, 40},
      {"MRW", 0, 0, 64, 32},
      {"MRW_7D", 0, 0, 64, 32},
      {"Mamiya", 0, 0, 48, 32},
      {"SRW", 0, 0, 80, 24},
      // dcraw keeps the EX1's rows 2 to 45 and 3682 columns.
      {"SRW_EX1", 2, 0, 3682, 44},
      // The D300S keeps 4320 of its 4352 columns, as dcraw does; LibRaw
      // unpacks all of them.
      {"NEF", 0, 0, 4320, 128, 0, 0, 4352},
      // The GF5 keeps 4016 of its 4144 columns (the sensor border lies
      // inside them), as dcraw does; LibRaw unpacks all of them.
      {"RW2", 0, 0, 4016, 64, 0, 0, 4144},
      {"RW2_LX5", 0, 0, 2968, 64},
      {"RW2_GH2", 0, 0, 3472, 64, 0, 0, 3640},
      // The S5100 drops its top 6 rows, as LibRaw's visible area does;
      // both peers unpack all 1740.
      {"RAF", 0, 0, 2304, 1740, 6, 0, 2304},
      // The body's 4056 picture columns: LibRaw leaves the margin's undecoded.
      {"ORF", 0, 0, 4056, 3040, 0, 0, 0, 4056},
      {"PEF", 0, 0, 4309, 24},
      // dcraw keeps the curve's output in 12 bits.
      {"ARW", 0, 0, 4608, 3072, 0, 0, 0, 0, 2},
      // dcraw mends the calibration's bad column its own way as it reads.
      {"IIQ", 0, 0, 3712, 2792, 0, 0, 0, 0, 0, 1000},
      // dcraw keeps the picture the header's margins give; IIQ L samples
      // are scaled by 4.
      {"IIQ_P45+", 22, 40, 7248, 5441, 0, 0, 0, 0, 0, -1, 2},
      // Olympus plain, RAF packed, Contax, Kodak
      // The E-30 keeps 4096 of its 4100 columns, as dcraw does.
      {"ORF_plain", 0, 0, 4096, 3084},
      {"RAF_packed", 0, 0, 4448, 2870},
      {"KodakDcsPro", 0, 0, 64, 32},
      // The peers keep the A100's leading differences as a column at the
      // right and the differences after each run as rows below; dcraw
      // drops the last of them.
      {"A100", 0, 0, 3881, 2607, 0, 0, 3881},
      {"Leaf", 0, 0, 64, 48},
      {"CanonRawTiff", 0, 0, 2496, 1662},
      {"SR2", 0, 0, 3925, 2608},
      {"SR2_untagged", 0, 0, 3925, 2608},
      {"MRW_depth16", 0, 0, 64, 32},
      {"ORF_lead_in", 0, 0, 4056, 3040, 0, 0, 0, 4056},
      {"A100_2181", 0, 0, 3881, 2607, 0, 0, 3881},
      // dcraw keeps the GH2's columns up to its border and 8 past it; ours
      // the body's 3472.
      {"RW2_GH2_border", 0, 0, 3608, 64, 0, 0, 3640},
      {"CRW_heap_id", 6, 48, 2176, 1448},
      {"ORF_no_cfa", 0, 0, 4096, 3084},
      {"ORF_E5_no_cfa", 0, 0, 4096, 3084},
  };
  kestrin_test::TempFolder dir("kestrin-maker-peer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrin_test::maker::MakerFixture* fixture = nullptr;
    for (const auto& f : kestrin_test::maker::kMakerFixtures)
      if (std::string(f.name) == c.name) fixture = &f;
    for (const auto& f : kestrin_test::maker::kMakerPeerVariants)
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
    std::vector<uint16> ours = dng_test::ImageSamples16(image);
    for (uint16& v : ours) v = uint16(v << c.scaleBits);
    const uint32 frameWidth = c.frameWidth ? c.frameWidth : width;

    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    const std::vector<uint16> frame = kestrin_test::PeerSampleWords(path + ".pgm");
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(frame.size() % frameWidth, 0u) << "LibRaw's frame is not " << frameWidth << " wide";
    const uint32 decoded = c.libRawColumns ? c.libRawColumns : width;
    EXPECT_TRUE(Window(frame, frameWidth, c.oursTop, c.oursLeft, decoded, height) ==
                Window(ours, width, 0, 0, decoded, height))
        << "LibRaw";

    // As stored: dcraw turns even a document-mode frame as a Leaf back's
    // image rotation says (a mirror for 0 degrees), unless told not to.
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-t", "0", "-c", path}, dir / "dcraw.tiff"), 0);
    std::vector<uint16> shifted = frame;
    for (uint16& v : shifted) v = uint16(v >> c.dcrawShift);
    const std::vector<uint16> expected = Window(shifted, frameWidth, c.top, c.left, c.width, c.height, c.dcrawMends);
    ASSERT_FALSE(expected.empty());
    const int32 mended = c.dcrawMends < 0 ? -1 : c.dcrawMends - int32(c.left);
    EXPECT_TRUE(Window(kestrin_test::PeerSampleWords(dir / "dcraw.tiff"), c.width, 0, 0, c.width, c.height, mended) ==
                expected)
        << "dcraw";

    // The colours of the cells: dcraw's pattern starts at its window, ours
    // at the active area of our part of the frame.
    ASSERT_EQ(RunProgram({"dcraw", "-i", "-v", path}, dir / "dcraw.txt"), 0);
    std::smatch m;
    const std::string identified = Slurp(dir / "dcraw.txt");
    const dng_mosaic_info* mosaic = negative->GetMosaicInfo();
    if (!std::regex_search(identified, m, std::regex("Filter pattern: ([RGB]{2})/([RGB]{2})\n")) || !mosaic ||
        mosaic->fCFAPatternSize != dng_int_point(2, 2))
      continue;
    const dng_linearization_info* linear = negative->GetLinearizationInfo();
    const dng_int_rect active = linear ? linear->fActiveArea : dng_int_rect();
    const std::string theirs = m[1].str() + m[2].str();
    std::string pattern;
    for (uint32 k = 0; k < 4; ++k) {
      const uint32 row = c.top + k / 2 - c.oursTop - uint32(active.t),
                   col = c.left + k % 2 - c.oursLeft - uint32(active.l);
      const uint8 colour = mosaic->fCFAPattern[row & 1][col & 1];
      pattern += colour == mosaic->fCFAPlaneColor[0] ? 'R' : colour == mosaic->fCFAPlaneColor[2] ? 'B' : 'G';
    }
    EXPECT_EQ(pattern, theirs) << "the pattern";
    // LibRaw's first two rows of its pattern, from the same corner.
    ASSERT_EQ(RunProgram({"raw-identify", "-v", path}, dir / "identify.txt"), 0);
    const std::string libRaw = Slurp(dir / "identify.txt");
    if (std::regex_search(libRaw, m, std::regex("Filter pattern: ([RGB]{4})"))) {
      EXPECT_EQ(pattern, m[1].str()) << "LibRaw's pattern";
    }
  }
}

TEST(MakerPeer, PerColourBlacksStandOnTheirColours) {
  KESTRIN_NEED_PEERS("raw-identify");
  // Blacks the maker note gives red, green, green, blue, on bodies whose
  // first cell is another colour: LibRaw keeps them by colour.
  struct Case {
    const char* name;
    std::function<std::string()> write;
  };
  const Case cases[] = {
      {"ORF, blue first",
       [] {
         kestrin_test::OrfRecipe r;
         r.rawKind = 3;
         r.cfa = std::string("\2\1\1\0", 4);
         r.blacks[0] = 60, r.blacks[1] = 62, r.blacks[2] = 64, r.blacks[3] = 66;
         const kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
         r.codec = codec.Values();
         r.data =
             kestrin_test::OrfEncode(kestrin_test::maker::Scene(r.width, r.height, 4000), r.width, r.height, codec);
         return kestrin_test::WriteOrf(r);
       }},
  };
  kestrin_test::TempFolder dir("kestrin-maker-blacks");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "file.raw";
    std::ofstream(path, std::ios::binary) << c.write();
    wz_host host;
    dng_file_stream stream(path.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative && negative->GetMosaicInfo() && negative->GetLinearizationInfo());
    const dng_mosaic_info& mosaic = *negative->GetMosaicInfo();
    const dng_linearization_info& linear = *negative->GetLinearizationInfo();
    ASSERT_EQ(linear.fBlackLevelRepeatRows, 2u);
    ASSERT_EQ(linear.fBlackLevelRepeatCols, 2u);
    // By colour: red, green, blue, the other green, as LibRaw names them.
    std::vector<real64> ours(4, -1.0);
    for (uint32 r = 0; r < 2; ++r)
      for (uint32 col = 0; col < 2; ++col) {
        const uint8 colour = mosaic.fCFAPattern[r][col];
        const uint32 k = colour == mosaic.fCFAPlaneColor[0]   ? 0
                         : colour == mosaic.fCFAPlaneColor[2] ? 2
                         : ours[1] < 0                        ? 1
                                                              : 3;
        ours[k] = linear.fBlackLevel[r][col][0];
      }
    const kestrin_test::LibRawFrame frame = kestrin_test::LibRawIdentify(path, dir / "identify.txt");
    ASSERT_EQ(frame.blacks.size(), 4u);
    EXPECT_EQ(ours[0], frame.blacks[0]) << frame.text;
    EXPECT_EQ(ours[2], frame.blacks[2]) << frame.text;
    EXPECT_EQ(std::min(ours[1], ours[3]), std::min(frame.blacks[1], frame.blacks[3])) << frame.text;
    EXPECT_EQ(std::max(ours[1], ours[3]), std::max(frame.blacks[1], frame.blacks[3])) << frame.text;
  }
}

TEST(MakerPeer, DarktableDevelopsTheWrittenFiles) {
  KESTRIN_NEED_PEERS("darktable-cli");
  // The tags the cameras write beside the data (the NEF's contrast curve,
  // the ORF's EXIF CFAPattern, the CR2's sensor size in its sensor
  // information) are what its decoder looks for first.
  kestrin_test::TempFolder dir("kestrin-maker-darktable");
  for (const auto& [name, extension] : {std::pair{"NEF", ".nef"}, std::pair{"ORF", ".orf"}, std::pair{"CR2", ".cr2"}}) {
    SCOPED_TRACE(name);
    const kestrin_test::maker::MakerFixture* fixture = nullptr;
    for (const auto& f : kestrin_test::maker::kMakerFixtures)
      if (std::string(f.name) == name) fixture = &f;
    ASSERT_TRUE(fixture);
    const std::string path = dir / (std::string("file") + extension), out = dir / (std::string(name) + ".jpg");
    std::ofstream(path, std::ios::binary) << fixture->write();
    EXPECT_EQ(RunProgram({"darktable-cli", path, out, "--core", "--configdir", dir / "dtconfig", "--cachedir",
                          dir / "dtcache", "--library", ":memory:"},
                         dir / "dt.log"),
              0)
        << Slurp(dir / "dt.log");
    EXPECT_GT(Slurp(out).size(), 1000u) << Slurp(dir / "dt.log");
  }
}

}  // namespace

}  // namespace maker_peer_test
