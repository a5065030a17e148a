// A written R-D1 file against LibRaw and dcraw: the samples our reader
// unpacks from the second directory's packed rows are what LibRaw's
// `unprocessed_raw` and `dcraw -D -4 -T` give from the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/EpsonWriter.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// The first index where the two differ, or the length of both when equal.
size_t FirstDifference(const std::vector<uint16>& a, const std::vector<uint16>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST(EpsonPeer, SamplesMatchLibRawAndDcraw) {
  kestrin_test::TempFolder dir("kestrin-erf");
  kestrin_test::EpsonRecipe r;
  r.mosaic = kestrin_test::EpsonMosaic(r.width, r.height);
  const std::string path = dir / "file.erf";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteEpson(r);
  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative);
  const std::vector<uint16> ours = kestrin_test::ImageSamples(*negative->Stage1Image());
  EXPECT_EQ(ours, r.mosaic);

  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  const std::vector<uint16> libraw = kestrin_test::PeerSampleWords(path + ".pgm", dir / "libraw.bin");
  EXPECT_EQ(libraw.size(), ours.size());
  EXPECT_EQ(FirstDifference(libraw, ours), ours.size());

  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", path}, dir / "dcraw.log"), 0) << Slurp(dir / "dcraw.log");
  const std::vector<uint16> dcraw = kestrin_test::PeerSampleWords(dir / "file.tiff", dir / "dcraw.bin");
  EXPECT_EQ(dcraw.size(), ours.size());
  EXPECT_EQ(FirstDifference(dcraw, ours), ours.size());
}

}  // namespace
