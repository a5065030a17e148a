// Written CR2 files against LibRaw and dcraw: the raw samples they decode
// from the same bytes are the ground truth our reader gives back, dcraw's
// area inside the masked borders is our active area, and the colour data's
// as-shot levels and blacks are read alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Cr2Writer.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

TEST(CanonCR2Peer, RawSamplesMatchDcrawAndLibRaw) {
  struct Case {
    const char* name;
    kestrin_test::Cr2Recipe (*recipe)();
    dng_int_rect active;
  };
  const Case cases[] = {
      {"G11", kestrin_test::Cr2PowerShotG11, dng_int_rect(16, 8, 2776, 3692)},
      // Their picture's crop comes from the sensor information.
      {"550D", kestrin_test::Cr2Eos550D, dng_int_rect(51, 142, 3516, 5344)},
      {"1100D", kestrin_test::Cr2Eos1100D, dng_int_rect(18, 62, 2874, 4352)},
  };
  kestrin_test::TempFolder dir("kestrin-cr2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrin_test::Cr2Recipe recipe = c.recipe();
    const std::string cr2 = dir / "file.cr2";
    std::ofstream(cr2, std::ios::binary) << kestrin_test::WriteCr2(recipe);
    const std::string truth(reinterpret_cast<const char*>(recipe.mosaic.data()), recipe.mosaic.size() * 2);

    wz_host host;
    dng_file_stream stream(cr2.c_str());
    const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(negative && negative->Stage1Image());
    // The crop; the blacks are the colour data's where LibRaw reads them
    // there (it takes the others from the masked border as it unpacks).
    kestrin_test::ExpectLibRawFrame(cr2, dir / "identify.txt", *negative, 0, 0, false);
    const std::string identify = Slurp(dir / "identify.txt");
    std::smatch m;
    if (std::regex_search(identify, m, std::regex("ChannelBlackLevel: (\\d+) (\\d+) (\\d+) (\\d+)"))) {
      const dng_linearization_info& linear = *negative->GetLinearizationInfo();
      std::vector<real64> ours, theirs;
      for (uint32 k = 0; k < 4; ++k) {
        ours.push_back(linear.fBlackLevel[k / 2][k % 2][0]);
        theirs.push_back(std::stod(m[k + 1]));
      }
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(ours, theirs) << identify;
    } else {
      EXPECT_STREQ(c.name, "G11") << identify;
    }
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == truth);

    ASSERT_EQ(RunProgram({"unprocessed_raw", cr2}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    EXPECT_TRUE(PeerSamples(cr2 + ".pgm") == truth);

    // dcraw gives the area inside the masked borders: our active area.
    const dng_int_rect active = negative->GetLinearizationInfo()->fActiveArea;
    EXPECT_EQ(active, c.active);
    std::string inside;
    for (int32 row = active.t; row < active.b; ++row)
      inside.append(truth, (size_t(row) * recipe.width + size_t(active.l)) * 2, size_t(active.Width()) * 2);
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", cr2}, dir / "dcraw.tiff"), 0);
    EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == inside);
    // dcraw measures its black on the covered columns, the border the
    // bodies keep at the colour data's blacks.
    ASSERT_EQ(RunProgram({"dcraw", "-v", "-h", cr2}, dir / "dcraw.log"), 0);
    const std::string log = Slurp(dir / "dcraw.log");
    ASSERT_TRUE(std::regex_search(log, m, std::regex("darkness (\\d+)"))) << log;
    const dng_linearization_info& linear = *negative->GetLinearizationInfo();
    const real64 darkness = std::stod(m[1]);
    EXPECT_GE(darkness, std::min({linear.fBlackLevel[0][0][0], linear.fBlackLevel[0][1][0], linear.fBlackLevel[1][0][0],
                                  linear.fBlackLevel[1][1][0]}))
        << log;
    EXPECT_LE(darkness, std::max({linear.fBlackLevel[0][0][0], linear.fBlackLevel[0][1][0], linear.fBlackLevel[1][0][0],
                                  linear.fBlackLevel[1][1][0]}))
        << log;

    // The as-shot levels: dcraw's multipliers are the record's, ours their
    // inverses.
    ASSERT_EQ(RunProgram({"dcraw", "-i", "-v", cr2}, dir / "dcraw.txt"), 0);
    const std::string identified = Slurp(dir / "dcraw.txt");
    const uint16* w = recipe.asShot;
    const std::string multipliers = "Camera multipliers: " + std::to_string(w[0]) + ".000000 " + std::to_string(w[1]) +
                                    ".000000 " + std::to_string(w[3]) + ".000000 " + std::to_string(w[2]) + ".000000";
    EXPECT_NE(identified.find(multipliers), std::string::npos) << identified;
    const dng_vector& neutral = negative->CameraNeutral();
    ASSERT_EQ(neutral.Count(), 3u);
    EXPECT_NEAR(neutral[0] / neutral[1], (w[1] + w[2]) / 2.0 / w[0], 1e-6);
    EXPECT_NEAR(neutral[2] / neutral[1], (w[1] + w[2]) / 2.0 / w[3], 1e-6);
  }
}

}  // namespace
