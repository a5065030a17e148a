// DNG files written with tifffile through the engine's read: raw samples
// against dcraw and LibRaw's unprocessed_raw on the same bytes, and the
// preview the host's wishes choose.
#include <gtest/gtest.h>

#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// The macro must expand to a string literal, since the path is made by joining adjacent literals.
const std::string kWriter = KESTRIN_SOURCE_DIR "/tests/support/write_dng.py";

// The writer script runs once for the whole suite and leaves its DNG files, with the expected
// samples as .bin files, in one shared folder. The peers' output lands there as well, so each
// output name must be distinct.
class DngReaderPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the folder is made when the suite starts and given up when it ends,
    // not during the program's static construction and destruction.
    sDir = new kestrin_test::TempFolder("kestrin-dng-reader");
    ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kWriter, sDir->Path().string()}), 0);
  }
  static void TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
  }
  static std::string At(const std::string& name) { return *sDir / name; }
  static kestrin_test::TempFolder* sDir;
};
kestrin_test::TempFolder* DngReaderPeer::sDir = nullptr;

// What the DNG reader makes of the file: stage 1 is what it reads.
std::unique_ptr<wz_negative> Read(wz_host& host, const std::string& path) {
  // Calls the DNG reader directly instead of the general ReadNegative. The order matters: Parse
  // fills the info from the stream, PostParse works on what was parsed, and the reader takes the
  // finished info. A throw is recorded as a failure and yields null.
  dng_file_stream stream(path.c_str());
  std::unique_ptr<wz_negative> negative;
  EXPECT_EQ(DngErrorOf([&] {
              wz_info info;
              info.Parse(host, stream);
              info.PostParse(host);
              negative = ReadDNGNegative(host, stream, info);
            }),
            0);
  return negative;
}

TEST_F(DngReaderPeer, RawSamplesInEveryPhaseMatchDcrawAndLibRaw) {
  // The files cfa0 to cfa3 cover the four phases, so a reader that handles only one arrangement
  // can't pass.
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    const std::string name = "cfa" + std::to_string(phase);
    const std::string dng = At(name + ".dng");
    wz_host host;
    const std::unique_ptr<wz_negative> negative = Read(host, dng);
    ASSERT_NE(negative, nullptr);
    ASSERT_NE(negative->Stage1Image(), nullptr);
    const std::string ours = dng_test::ImageBytes(*negative->Stage1Image());
    // The samples are first checked against what the writer stored. A later mismatch then points
    // at the peer's reading or at how its output is unpacked.
    EXPECT_EQ(ours, Slurp(At(name + ".bin")));

    // The options ask dcraw for the untouched sensor values: -D without scaling or demosaicing, -4
    // as 16-bit linear, -T as TIFF and -c to standard output, which is caught in the file.
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", dng}, At(name + ".dcraw.tiff")), 0);
    EXPECT_EQ(ours, kestrin_test::PeerSamples(At(name + ".dcraw.tiff")));
    ASSERT_EQ(RunProgram({"unprocessed_raw", dng}), 0);  // writes <file>.pgm beside it
    EXPECT_EQ(ours, kestrin_test::PeerSamples(dng + ".pgm"));
  }
}

TEST_F(DngReaderPeer, LinearRawMaskAndTheSourceRecord) {
  wz_host host;
  const std::unique_ptr<wz_negative> linear = Read(host, At("linear.dng"));
  ASSERT_NE(linear->Stage1Image(), nullptr);
  EXPECT_EQ(linear->Stage1Image()->Planes(), 3u);
  EXPECT_EQ(dng_test::ImageBytes(*linear->Stage1Image()), Slurp(At("linear.bin")));

  const std::unique_ptr<wz_negative> full = Read(host, At("full.dng"));
  ASSERT_NE(full->Stage1Image(), nullptr);
  // Rectangles name the rows first, so this is 62 wide and 44 high; the source record below lists
  // the width first.
  EXPECT_EQ(full->Stage1Image()->Bounds(), dng_int_rect(0, 0, 44, 62));
  EXPECT_TRUE(full->HasTransparencyMask());
  EXPECT_TRUE(full->HasCachedRendition());  // its linear rendition carries no cache version
  EXPECT_FALSE(linear->HasCachedRendition());

  // version, backward version, CFA, linear, mask, bits, final size, largest primary preview
  const struct {
    const char* file;
    // Filled by position, so the values must keep the order in which the struct declares its
    // fields. The versions hold one byte for each part: 0x01040000 is 1.4.0.0.
    wz_dng_source_info expected;
  } cases[] = {
      {"full.dng", {0x01040000, 0x01010000, true, false, false, true, 16, 62, 44, 40}},
      {"linear.dng", {0x01040000, 0x01010000, false, true, false, false, 16, 30, 20, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::unique_ptr<wz_negative> negative = Read(host, At(c.file));
    const wz_dng_source_info* got = negative->DNGSourceInfo();
    ASSERT_NE(got, nullptr);
    const wz_dng_source_info& e = c.expected;
    EXPECT_EQ(got->fDNGVersion, e.fDNGVersion);
    EXPECT_EQ(got->fBackwardVersion, e.fBackwardVersion);
    EXPECT_EQ(got->fCFA, e.fCFA);
    EXPECT_EQ(got->fLinear, e.fLinear);
    EXPECT_EQ(got->fLossyCompressed, e.fLossyCompressed);
    EXPECT_EQ(got->fHasMask, e.fHasMask);
    EXPECT_EQ(got->fBitDepth, e.fBitDepth);
    // The negative's own bit depth must agree with the one in its source record.
    EXPECT_EQ(negative->SourceBitDepth(), e.fBitDepth);
    EXPECT_EQ(got->fFinalWidth, e.fFinalWidth);
    EXPECT_EQ(got->fFinalHeight, e.fFinalHeight);
    EXPECT_EQ(got->fLargestPreview, e.fLargestPreview);
  }
}

TEST_F(DngReaderPeer, PreviewSizedReadTakesTheReducedRendition) {
  // preferred size, then whether the 31 x 22 rendition stands in for the raw image
  const struct {
    uint32 preferred;
    bool forPreview, reduced;
  } cases[] = {{31, true, true}, {60, true, true}, {31, false, false}, {0, true, false}};
  // A preferred size of 60 takes the rendition although it is only 31 wide. The full raw image is
  // kept when the read is not for a preview, or when the preferred size is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preferred << (c.forPreview ? " for a preview" : ""));
    wz_host host;
    host.SetForPreview(c.forPreview);
    host.SetPreferredSize(c.preferred);
    const std::unique_ptr<wz_negative> negative = Read(host, At("full.dng"));
    ASSERT_NE(negative, nullptr);
    ASSERT_NE(negative->Stage1Image(), nullptr);
    // the final size stays that of the raw image
    EXPECT_EQ(negative->FinalWidth(), 62u);
    EXPECT_EQ(negative->FinalHeight(), 44u);
    if (!c.reduced) {
      EXPECT_EQ(negative->Stage1Image()->Bounds(), dng_int_rect(0, 0, 44, 62));
      continue;
    }
    EXPECT_EQ(negative->Stage1Image()->Bounds(), dng_int_rect(0, 0, 22, 31));
    EXPECT_EQ(dng_test::ImageBytes(*negative->Stage1Image()), Slurp(At("reduced.bin")));
    // The full raw image is a colour filter mosaic but the rendition is not, so a mosaic
    // description left on the negative would not fit its pixels.
    EXPECT_EQ(negative->GetMosaicInfo(), nullptr);
    ASSERT_TRUE(negative->HasTransparencyMask());
    // The mask has to shrink along with the image, from 62 x 44 to 31 x 22, or the two would no
    // longer line up pixel by pixel.
    EXPECT_EQ(negative->TransparencyMask()->Bounds(), dng_int_rect(0, 0, 22, 31));
  }
}

TEST_F(DngReaderPeer, PreviewByTheHostsWishes) {
  dng_digest16 alternate;
  // The bytes 0 to 15 must equal the digest of the alternate preview in the written file, or its
  // case below finds no match.
  for (uint8 i = 0; i < 16; ++i) alternate.data[i] = i;
  dng_digest16 other = alternate;
  // Only the last byte differs, so a comparison that stops short of all 16 bytes would wrongly
  // accept the alternate preview.
  other.data[15] = 99;
  const struct {
    const char* what;
    dng_digest16 digest;
    bool needsImage;
    const char* preview;  // null: none
    bool raw;
  } cases[] = {
      {"no digest: the primary", dng_digest16(), true, "primary.bin", false},
      {"the alternate's digest", alternate, true, "alternate.bin", false},
      {"no preview has the digest: the raw image", other, true, nullptr, true},
      {"no preview and no image wanted", other, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wz_host host;
    host.SetUseEmbeddedPreview(true);
    host.SetForPreview(true);
    host.SetMinimumSize(10);
    host.SetPreferredSize(40);
    // A default-made digest is all zeros and counts as no digest, which is how the first case
    // reaches the primary preview.
    host.SetPreviewSettingsDigest(c.digest);
    host.SetNeedsImage(c.needsImage);
    const std::unique_ptr<wz_negative> negative = Read(host, At("full.dng"));
    ASSERT_NE(negative, nullptr);
    // A found preview takes the place of the raw image even when the host needs an image. Stage 1
    // is expected only where no preview matches and pixels are wanted.
    EXPECT_EQ(negative->Stage1Image() != nullptr, c.raw);
    if (!c.preview) {
      EXPECT_EQ(negative->AuxObjectB(), nullptr);
      continue;
    }
    ASSERT_NE(negative->AuxObjectB(), nullptr);
    EXPECT_EQ(dng_test::ImageBytes(*negative->AuxObjectB()), Slurp(At(c.preview)));
  }
}

}  // namespace
