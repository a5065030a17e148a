// Written IIQ files against LibRaw and dcraw: the mosaic our writer stores
// is what the engine's read gives before the opcodes, and the frame its
// first opcodes make is what LibRaw's unprocessed_raw and dcraw's document
// mode give back from the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/formats/wz_phase_one_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/PhaseOneCalibrationWriter.h"
#include "tests/support/PhaseOneFileWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/TempFolder.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// Gradients, a Bayer-like offset between sites and hashed noise that grows
// from 1 to 12 bits across the frame, so that every code length occurs. The
// rows repeat every 64, so that the writer codes each once.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 limit) {
  std::vector<uint16> m(size_t(width) * height);
  // The first 64 rows are worked out, the rest copied (even rows of them
  // to even rows, since 64 is even).
  for (uint32 r = 0; r < height && r < 64; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const uint32 wave = c % 1200 < 600 ? c % 1200 : 1200 - c % 1200;
      const uint32 noiseBits = 1 + 12 * c / width;
      const uint32 noise = (c * 2654435761u + (r % 64) * 40503u) >> (32 - noiseBits);
      const uint32 v = 500 + wave * 9 + (r % 64) * 3 + ((r ^ c) & 1) * 700 + noise;
      m[size_t(r) * width + c] = uint16(v % limit);
    }
  for (uint32 r = 64; r < height; ++r)
    std::copy_n(m.data() + size_t(r % 64) * width, width, m.data() + size_t(r) * width);
  return m;
}

// A binned IQ140 frame, the smallest of any model, read by the engine and
// by both peers: plain and bit-exchanged samples behind either header
// block, and in a big-endian file; coded rows with black tables and
// tone-mapped rows in a little-endian file, as the cameras write them.
void CheckAgainstPeers(uint32 format, bool bigEndianBlock = false, bool bigEndianTiff = false) {
  kestrin_test::TempFolder dir("kestrin-iiq");
  kestrin_test::PhaseOneFileRecipe r;
  r.model = "IQ140";
  r.width = 3712;
  r.height = 2792;
  r.sensorMode = 1;
  r.format = format;
  r.bigEndian = bigEndianBlock;  // the samples still follow the TIFF's order
  r.bigEndianTiff = bigEndianTiff;
  if (format == 2) {
    // The cameras' mask, and keys.
    r.mask = kPhaseOneExchangeMask;
    r.keys[0] = 0x1234, r.keys[1] = 0xF0F0;
  }
  r.mosaic = Mosaic(r.width, r.height, format == 0 || format == 2 ? 65536 : format == 3 ? 16384 : 256);
  if (format == 3) {
    // Black tables: per row left and right of the split column, per column
    // above and below the split row.
    r.black = 1001;
    r.splitColumn = 1800;
    r.splitRow = 1400;
    for (uint32 i = 0; i < r.height; ++i) {
      r.blackTables.leftRight.push_back(int16(990 + i % 17));
      r.blackTables.leftRight.push_back(int16(1000 + i % 23));
    }
    for (uint32 i = 0; i < r.width; ++i) {
      r.blackTables.columns.push_back(int16(i % 11) - 5);
      r.blackTables.columns.push_back(int16(i % 7) - 3);
    }
  }
  // Files carry a calibration block; LibRaw walks the file's tail for a
  // long time without one.
  kestrin_test::PhaseOneCalibrationWriter calibration;
  calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
  r.calibration = calibration.Block();
  const std::string path = dir / "peer.iiq";
  std::ofstream(path, std::ios::binary) << kestrin_test::WritePhaseOneFile(r);

  wz_host host;
  dng_file_stream stream(path.c_str());
  std::unique_ptr<wz_negative> negative;
  try {
    negative = kestrin_test::ReadRawNegative(host, stream);
  } catch (const dng_exception& e) {
    ADD_FAILURE() << "error " << e.ErrorCode();
    return;
  }
  ASSERT_TRUE(negative && negative->Stage1Image());
  EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(r.mosaic));
  // The crop is of the frame the trim leaves, 6 rows and 36 columns in.
  kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative, 6, 36);
  // What the engine makes of the frame with its first opcodes (the coding's
  // tone map and scale, then the trim) is the peers' frame inside the trim.
  std::unique_ptr<dng_image> processed = negative->Stage1Image()->Clone();
  negative->OpcodeList1().Apply(host, *negative, processed);
  const dng_int_rect trim(6, 36, 2746, 3695);
  ASSERT_EQ(processed->Bounds(), dng_int_rect(0, 0, trim.b - trim.t, trim.r - trim.l));
  const std::string ours = dng_test::ImageBytes(*processed);
  auto inTrim = [&](const std::string& frame) {
    std::string kept;
    if (frame.size() != r.mosaic.size() * 2) return kept;
    for (int32 row = trim.t; row < trim.b; ++row)
      kept.append(frame, (size_t(row) * r.width + size_t(trim.l)) * 2, size_t(trim.Width()) * 2);
    return kept;
  };

  // LibRaw keeps the black tables beside its unpacked samples: for it the
  // coded rows are only scaled.
  std::string libraw = ours;
  if (!r.blackTables.leftRight.empty()) {
    std::vector<uint16> scaled = r.mosaic;
    for (uint16& v : scaled) v = uint16(v * 4);
    libraw = inTrim(AsBytes(scaled));
  }
  ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
  EXPECT_TRUE(inTrim(PeerSamples(path + ".pgm")) == libraw);
  ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  EXPECT_TRUE(inTrim(PeerSamples(dir / "dcraw.tiff")) == ours);
}

}  // namespace

TEST(PhaseOneReaderPeer, PlainSamplesBehindABigEndianHeaderAsThePeersReadThem) { CheckAgainstPeers(0, true); }

TEST(PhaseOneReaderPeer, CodedRowsAsThePeersDecodeThem) { CheckAgainstPeers(3); }

TEST(PhaseOneReaderPeer, ToneMappedRowsAsThePeersDecodeThem) { CheckAgainstPeers(5); }

TEST(PhaseOneReaderPeer, BitExchangedSamplesAsThePeersReadThem) { CheckAgainstPeers(2); }

// The keys stand in the data's byte order, not the header block's.
TEST(PhaseOneReaderPeer, BitExchangedSamplesBehindABigEndianHeaderAsThePeersReadThem) { CheckAgainstPeers(2, true); }

TEST(PhaseOneReaderPeer, BitExchangedSamplesOfABigEndianFileAsThePeersReadThem) { CheckAgainstPeers(2, true, true); }

TEST(PhaseOneReaderPeer, EachGroupsPatternIsThePeers) {
  // The header alone, with the trim as the picture's margins, as the backs
  // write them: the peers name the pattern at the trim without reading the
  // data. The P20+'s odd top margin is left out: there dcraw counts the
  // pattern from the picture and LibRaw from the frame.
  struct Case {
    const char* model;
    int32 code;
    uint32 sensorMode;
  };
  const Case cases[] = {{"P25+", 307, 0},  {"P21+", 306, 0},  {"P30+", 308, 0},  {"P45+", 310, 0},
                        {"IQ140", 312, 0}, {"IQ140", 312, 1}, {"IQ160", 313, 0}, {"IQ180", 314, 1}};
  kestrin_test::TempFolder dir("kestrin-iiq-pattern");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.sensorMode == 1 ? " binned" : ""));
    const wz_phase_one_model model = wz_phaseone_model_for(c.code, c.sensorMode);
    ASSERT_NE(model.group, 0u);
    kestrin_test::PhaseOneFileRecipe r;
    r.model = c.model;
    r.width = model.width, r.height = model.height;
    r.sensorMode = int32(c.sensorMode);
    r.left = uint32(model.trim.l), r.top = uint32(model.trim.t);
    r.pictureWidth = model.trim.Width(), r.pictureHeight = model.trim.Height();
    kestrin_test::PhaseOneCalibrationWriter calibration;
    calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
    r.calibration = calibration.Block();
    const std::string path = dir / "header.iiq";
    std::ofstream(path, std::ios::binary) << kestrin_test::WritePhaseOneFile(r);
    // Phases 0..3 from the frame's first cell: GRBG, RGGB, BGGR, GBRG.
    static const char* const kCells[4] = {"GRBG", "RGGB", "BGGR", "GBRG"};
    const uint32 phase = wz_phaseone_bayer_phase(model) ^ (2 * (uint32(model.trim.t) & 1)) ^ (uint32(model.trim.l) & 1);
    const std::string ours = kCells[phase];
    ASSERT_EQ(RunProgram({"dcraw", "-i", "-v", path}, dir / "dcraw.txt"), 0);
    EXPECT_NE(Slurp(dir / "dcraw.txt").find("Filter pattern: " + ours.substr(0, 2) + "/" + ours.substr(2) + "\n"),
              std::string::npos)
        << Slurp(dir / "dcraw.txt");
    ASSERT_EQ(RunProgram({"raw-identify", "-v", path}, dir / "identify.txt"), 0);
    EXPECT_NE(Slurp(dir / "identify.txt").find("Filter pattern: " + ours + ours), std::string::npos)
        << Slurp(dir / "identify.txt");
  }
}
