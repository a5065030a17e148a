// Written DSC-R1 and DSLR-A100 SR2 files against LibRaw: the 16-bit
// samples our reader takes from IFD 1 are what LibRaw unpacks from the same
// bytes (for the A100, which LibRaw stores two bits down, that shifted).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// Ours shifted down by `shift` bits against LibRaw's unpacked samples.
void ExpectLibRawSamples(const char* model, uint32 width, uint32 bits, uint32 shift) {
  kestrin_test::TempFolder dir("kestrin-sr2");
  kestrin_test::SonySr2Recipe r;
  r.model = model;
  r.width = width;
  r.bitsPerSample = bits;
  r.mosaic = kestrin_test::SonyRandomMosaic(r.width, r.height, 5);
  for (uint16& v : r.mosaic) v &= uint16((1u << bits) - 1);
  const std::string path = dir / "file.sr2";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteSonySr2(r);
  wz_host host;
  dng_file_stream stream(path.c_str());
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  // The R1's blacks are in its linearisation table's units, LibRaw's in the
  // file's: compared for the A100 only.
  if (negative && shift != 0) kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
  ASSERT_TRUE(negative);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  std::vector<uint16> ours(r.mosaic.size());
  std::memcpy(ours.data(), dng_test::ImageBytes(*negative->Stage1Image()).data(), ours.size() * 2);
  EXPECT_TRUE(ours == r.mosaic);
  for (uint16& v : ours) v = uint16(v >> shift);

  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  const std::string peer = kestrin_test::PeerSamples(path + ".pgm");
  ASSERT_EQ(peer.size(), ours.size() * 2);
  EXPECT_EQ(std::memcmp(peer.data(), ours.data(), peer.size()), 0);
}

TEST(SonyRawPeer, R1SamplesMatchLibRaw) { ExpectLibRawSamples("DSC-R1", 3984, 14, 0); }

TEST(SonyRawPeer, A100SamplesMatchLibRaw) { ExpectLibRawSamples("DSLR-A100", 3888, 12, 2); }

}  // namespace
