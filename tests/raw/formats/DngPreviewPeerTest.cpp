// A DNG with two JPEG preview directories made by cjpeg: the one the host's
// size chooses decodes as djpeg decodes its bytes, its kept bytes are what
// exiftool extracts as the preview, and its colour space gives the
// negative's preview colour code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/DngFilesTestSupport.h"
#include "tests/jpeg/JPEGTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace dng_test;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// A gradient picture of the size, compressed by cjpeg.
std::string Jpeg(const kestrin_test::TempFolder& dir, int width, int height) {
  // P6 is the binary PPM form: after this text header come three bytes for each pixel, row by row,
  // with 255 as the largest value.
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  // Each plane has its own column slope (2, 3, 4) and offset (0, 70, 140), so swapped planes would
  // show. Row 10, column 20, plane 1 gives 50 + 60 + 70 = 180; sums above 255 wrap through the
  // mask.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      for (int p = 0; p < 3; ++p) ppm += char((r * 5 + c * (2 + p) + p * 70) & 0xFF);
  // The names carry only the width, so two pictures in one folder need different widths or the
  // second overwrites the first.
  const std::string in = dir / ("picture" + std::to_string(width) + ".ppm");
  const std::string out = dir / ("preview" + std::to_string(width) + ".jpg");
  kestrin_test::WriteFile(in, ppm);
  // EXPECT is used because the ASSERT macros return without a value and can't stand in a function
  // that returns a string.
  EXPECT_EQ(RunProgram({"cjpeg", "-quality", "90", "-outfile", out, in}), 0);
  return Slurp(out);
}

// Describes one JPEG picture (compression 7, YCbCr) held in a single strip that covers all the
// rows. The entries come back unsorted, and a colour space of 0 leaves its tag out altogether.
std::vector<Entry> PreviewEntries(uint32 width, uint32 height, uint64 at, uint64 size, uint32 colourSpace) {
  std::vector<Entry> e = {Long(tcNewSubFileType, {1}),    Long(tcImageWidth, {width}),
                          Long(tcImageLength, {height}),  Short(tcBitsPerSample, {8, 8, 8}),
                          Short(tcCompression, {7}),      Short(tcPhotometricInterpretation, {6}),
                          Long(tcStripOffsets, {at}),     Short(tcSamplesPerPixel, {3}),
                          Long(tcRowsPerStrip, {height}), Long(tcStripByteCounts, {size})};
  if (colourSpace) e.push_back(Long(tcPreviewColorSpace, {colourSpace}));
  return e;
}

// IFD 0 the small preview and the DNG tags; sub-IFDs the raw image and the
// large preview. The two JPEG streams and the raw samples follow the
// directories.
std::string TwoPreviewDng(const std::string& small, const std::string& large, uint32 colourSpace) {
  // The raw image is 8 x 6 samples of two bytes, 96 bytes in all. Both bytes of a sample are
  // equal, so it reads as 0x1010 in either byte order.
  const std::string raw(8 * 6 * 2, '\x10');
  // The directories hold offsets to data that lies behind them, so build runs twice: once with 0
  // to learn their length, then with that length as the start of the data. This works only while
  // the directories' size does not depend on the offset values.
  auto build = [&](uint64 dataAt) {
    const uint64 smallAt = dataAt, largeAt = smallAt + small.size(), rawAt = largeAt + large.size();
    std::vector<Entry> ifd0 = PreviewEntries(64, 48, smallAt, small.size(), 0);
    // The explicit length of 4 keeps the two zero bytes; without it the string would end at the
    // first of them.
    ifd0.push_back(Bytes(tcDNGVersion, ttByte, std::string("\1\4\0\0", 4)));
    ifd0.push_back(Ascii(tcUniqueCameraModel, "Kestrin Two Previews"));
    // The numbers are pairs of numerator and denominator, which makes this the 3 x 3 identity
    // matrix.
    ifd0.push_back(SRational(tcColorMatrix1, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}));
    ifd0.push_back(Short(tcCalibrationIlluminant1, {21}));
    // The references are places in the list given to Build: 1 is the raw image, 2 the large
    // preview. Reordering that list means changing these too.
    ifd0.push_back(DirRef(tcSubIFDs, {1, 2}));
    std::vector<Entry> rawIfd = {Long(tcNewSubFileType, {0}),
                                 Long(tcImageWidth, {8}),
                                 Long(tcImageLength, {6}),
                                 Short(tcBitsPerSample, {16}),
                                 Short(tcCompression, {1}),
                                 Short(tcPhotometricInterpretation, {32803}),
                                 Long(tcStripOffsets, {rawAt}),
                                 Short(tcSamplesPerPixel, {1}),
                                 Long(tcRowsPerStrip, {6}),
                                 Long(tcStripByteCounts, {raw.size()}),
                                 Short(tcCFARepeatPatternDim, {2, 2}),
                                 Bytes(tcCFAPattern, ttByte, std::string("\0\1\1\2", 4))};
    std::vector<Entry> large2 = PreviewEntries(160, 120, largeAt, large.size(), colourSpace);
    // TIFF wants the entries of a directory in ascending tag order, and the tags pushed on above
    // stand at the end whatever their number.
    for (auto* e : {&ifd0, &rawIfd, &large2}) {
      std::sort(e->begin(), e->end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    return TiffBuilder(false).Build({Dir{ifd0}, Dir{rawIfd}, Dir{large2}});
  };
  const uint64 headerSize = build(0).size();
  // The data must follow in the order the offsets were worked out in: small, large, raw.
  return build(headerSize) + small + large + raw;
}

// A read that throws is recorded as a failure here and gives a null negative.
std::unique_ptr<wz_negative> ReadPreview(wz_host& host, const std::string& bytes) {
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  std::unique_ptr<wz_negative> negative;
  EXPECT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
  return negative;
}

// Asks for the preview in both forms the tests look at: the compressed bytes, found in AuxObjectA,
// and the decoded picture, found in AuxObjectB. The raw image itself is not wanted.
void PreviewHost(wz_host& host, uint32 preferred) {
  host.SetUseEmbeddedPreview(true);
  host.SetForPreview(true);
  host.SetMinimumSize(16);
  host.SetPreferredSize(preferred);
  host.SetKeepCompressedYCbCrPreview(true);
  host.SetWantsDecodedPreview(true);
  host.SetNeedsImage(false);
}

TEST(DngPreviewPeer, ChosenPreviewMatchesDjpegAndExiftool) {
  kestrin_test::TempFolder dir("kestrin-dng-previews");
  const std::string small = Jpeg(dir, 64, 48), large = Jpeg(dir, 160, 120);
  const std::string file = TwoPreviewDng(small, large, 0);
  kestrin_test::WriteFile(dir / "two.dng", file);
  // With -b exiftool writes the bare bytes of the preview to its output, which is caught in the
  // file. The check after it shows that the large stream sits in the DNG unchanged.
  ASSERT_EQ(RunProgram({"exiftool", "-b", "-PreviewImage", dir / "two.dng"}, dir / "exiftool.jpg"), 0);
  ASSERT_EQ(Slurp(dir / "exiftool.jpg"), large);

  const struct {
    uint32 preferred;
    const std::string* chosen;
    int width, height;
  } cases[] = {{150, &large, 160, 120}, {60, &small, 64, 48}};
  // At 150 the small preview, 64 wide, falls short and the large one is expected. At 60 both are
  // big enough and the smaller one wins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred);
    wz_host host;
    PreviewHost(host, c.preferred);
    const std::unique_ptr<wz_negative> negative = ReadPreview(host, file);
    ASSERT_NE(negative->AuxObjectA(), nullptr);
    const dng_memory_block& kept = *negative->AuxObjectA();
    // The length is passed explicitly, because JPEG data contains zero bytes.
    EXPECT_EQ(std::string(kept.Buffer_T<char>(), kept.LogicalSize()), *c.chosen);

    const std::string jpg = dir / "chosen.jpg";
    kestrin_test::WriteFile(jpg, *c.chosen);
    // The options pin down djpeg's choices: the accurate integer DCT, and chroma samples repeated,
    // not interpolated. With smooth upsampling the reference would differ at colour edges.
    ASSERT_EQ(RunProgram({"djpeg", "-dct", "int", "-nosmooth", "-pnm", "-outfile", dir / "chosen.pnm", jpg}), 0);
    const jpeg_test::Image reference = jpeg_test::ReadPNM(dir / "chosen.pnm");
    const dng_image* image = negative->AuxObjectB();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(int(image->Width()), c.width);
    ASSERT_EQ(int(image->Height()), c.height);
    std::vector<uint8> ours(size_t(c.width) * c.height * 3);
    dng_pixel_buffer buffer;
    buffer.fArea = image->Bounds();
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    // Steps count samples, not bytes. For the large preview a row is 160 * 3 = 480 samples of
    // interleaved colour, the same layout as the PNM's pixels.
    buffer.fRowStep = c.width * 3;
    buffer.fPixelType = ttByte;
    buffer.fPixelSize = 1;
    buffer.fData = ours.data();
    image->Get(buffer);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(reference.pixels[i])));
    // Two decoders may round differently in the inverse DCT and the colour conversion, so a few
    // levels of difference are accepted at the worst sample.
    EXPECT_LE(worst, 3);
  }
}

TEST(DngPreviewPeer, PreviewColourSpaceCodes) {
  kestrin_test::TempFolder dir("kestrin-dng-preview-spaces");
  const std::string small = Jpeg(dir, 64, 48), large = Jpeg(dir, 160, 120);
  // the file's PreviewColorSpace (0: no tag, which reads as sRGB),
  // then the negative's code for it
  const struct {
    uint32 space;
    int32 code;
  } cases[] = {{0, 5}, {1, 11}, {2, 5}, {3, 2}, {4, 4}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    wz_host host;
    // A preferred size of 150 picks the large preview, the only one that TwoPreviewDng gives the
    // colour space; the small one is written without the tag.
    PreviewHost(host, 150);
    const std::unique_ptr<wz_negative> negative = ReadPreview(host, TwoPreviewDng(small, large, c.space));
    ASSERT_NE(negative->AuxObjectA(), nullptr);
    EXPECT_EQ(negative->PreviewColorSpaceCode(), c.code);
  }
}

}  // namespace
