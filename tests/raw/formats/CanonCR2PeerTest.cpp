// Written CR2 files against LibRaw and dcraw: the raw samples they decode
// from the same bytes are the ground truth our reader gives back, and
// dcraw's area inside the masked borders is our active area.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
  kestrin_test::TempFolder dir("kestrin-cr2");
  const kestrin_test::Cr2Recipe recipe = kestrin_test::Cr2PowerShotG11();
  const std::string cr2 = dir / "g11.cr2";
  std::ofstream(cr2, std::ios::binary) << kestrin_test::WriteCr2(recipe);
  const std::string truth(reinterpret_cast<const char*>(recipe.mosaic.data()), recipe.mosaic.size() * 2);

  wz_host host;
  dng_file_stream stream(cr2.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  if (negative) kestrin_test::ExpectLibRawFrame(cr2, dir / "identify.txt", *negative);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == truth);

  ASSERT_EQ(RunProgram({"unprocessed_raw", cr2}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  EXPECT_TRUE(PeerSamples(cr2 + ".pgm") == truth);

  // dcraw gives the area inside the masked borders: our active area.
  const dng_int_rect active = negative->GetLinearizationInfo()->fActiveArea;
  EXPECT_EQ(active, dng_int_rect(16, 8, 2776, 3692));
  std::string inside;
  for (int32 row = active.t; row < active.b; ++row)
    inside.append(truth, (size_t(row) * recipe.width + size_t(active.l)) * 2, size_t(active.Width()) * 2);
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", cr2}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(PeerSamples(dir / "dcraw.tiff") == inside);
}

}  // namespace
