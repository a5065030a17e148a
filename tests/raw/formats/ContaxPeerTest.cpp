// A written Contax N Digital file against the peers: both take the rows of
// the stored frame below its first, the rows our active area keeps, and
// their samples are ours there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ContaxWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

TEST(ContaxPeer, ActiveRowsReadAsThePeersReadThem) {
  kestrin_test::TempFolder dir("kestrin-contax-peer");
  const std::string bytes = kestrin_test::WriteContax(kestrin_test::ContaxMosaic(4000));
  const std::string path = dir / "file.raw";
  std::ofstream(path, std::ios::binary) << bytes;
  wz_host host;
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  const std::vector<uint16> ours = dng_test::ImageSamples16(*negative->Stage1Image());
  const size_t w = kestrin_test::kContaxWidth;
  ASSERT_EQ(ours.size(), w * kestrin_test::kContaxHeight);
  // The active area is every row below the first, the last one too.
  ASSERT_TRUE(negative->GetLinearizationInfo());
  const dng_int_rect area = negative->GetLinearizationInfo()->fActiveArea;
  EXPECT_EQ(area, dng_int_rect(1, 0, int32(kestrin_test::kContaxHeight), int32(w)));
  const std::vector<uint16> active(ours.begin() + std::ptrdiff_t(w) * area.t,
                                   ours.begin() + std::ptrdiff_t(w) * area.b);

  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  EXPECT_TRUE(kestrin_test::PeerSampleWords(path + ".pgm") == active) << "LibRaw";
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(kestrin_test::PeerSampleWords(dir / "dcraw.tiff") == active) << "dcraw";
}

}  // namespace
