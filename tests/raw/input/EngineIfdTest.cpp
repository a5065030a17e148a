// The engine's directory record: its own tags, what counts as baseline
// JPEG, and turning an old-style JPEG description into a plain strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_ifd.h"

namespace {

// Packs each value as four bytes, lowest first, so 1000 becomes E8 03 00 00. Data for ttShort tags
// is packed in pairs: 0x00020001 reads back as the shorts 1 and 2.
std::string Le(std::initializer_list<uint32> longs) {
  std::string b;
  for (uint32 v : longs)
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  return b;
}

// The value sits at the start of a stream of its own, and 0 is passed as its offset. A field that
// records where a tag lies therefore gets 0 through this helper.
bool ParseTag(wz_ifd& ifd, uint32 parent, uint32 tag, uint32 type, uint32 count, const std::string& data) {
  dng_stream stream(data.data(), uint32(data.size()));
  return ifd.ParseTag(stream, parent, tag, type, count, 0);
}

TEST(EngineIfd, ExtraTagsTakenOnlyInTheirForm) {
  wz_ifd ifd;
  // Refusal has two halves: the call returns false, and the field keeps its initial zero
  // denominator.
  EXPECT_FALSE(ParseTag(ifd, 0, 318, ttRational, 3, Le({1, 3, 1, 3, 1, 3})));
  EXPECT_EQ(ifd.fWhitePointXY[0].d, 0u) << "three values are neither stored nor passed on";
  EXPECT_TRUE(ParseTag(ifd, 0, 318, ttRational, 2, Le({3127, 10000, 3290, 10000})));
  EXPECT_EQ(ifd.fWhitePointXY[1], dng_unsigned_rational(3290, 10000));
  EXPECT_TRUE(ParseTag(ifd, 0, 319, ttRational, 6, Le({64, 100, 33, 100, 30, 100, 60, 100, 15, 100, 6, 100})));
  EXPECT_EQ(ifd.fPrimaryChromaticities[5], dng_unsigned_rational(6, 100));
  // Five shorts are one more than the tag takes. The data does hold them, so the count alone
  // causes the refusal, and even the first entry stays 0.
  EXPECT_FALSE(ParseTag(ifd, 0, 50752, ttShort, 5, Le({0x00020001, 0x00040003, 5})));
  EXPECT_EQ(ifd.fSliceInfo[0], 0u);
  EXPECT_TRUE(ParseTag(ifd, 0, 50752, ttShort, 4, Le({0x00020001, 0x00040003})));
  EXPECT_EQ(ifd.fSliceInfo[3], 4u);
  // 768 shorts fill 1536 bytes, which is 256 entries for each of three colors.
  EXPECT_TRUE(ParseTag(ifd, 0, 320, ttShort, 768, std::string(1536, '\0')));
  EXPECT_EQ(ifd.fColorMapCount, 768u);
  EXPECT_FALSE(ParseTag(ifd, 0, 320, ttLong, 3, Le({1, 2, 3})));
  // The size is kept in bytes, not in values: 25 longs of 4 bytes give 100.
  EXPECT_TRUE(ParseTag(ifd, 0, 34675, ttLong, 25, std::string(100, '\0')));
  EXPECT_EQ(ifd.fICCProfileSize, 100u);
  EXPECT_TRUE(ParseTag(ifd, 0, 291, ttShort, 256, std::string(512, '\0')));
  EXPECT_EQ(ifd.fGrayResponseCount, 256u);

  // 65001 is stored and passed on: the base's handling stays whatever it is.
  ParseTag(ifd, 0, 65001, ttLong, 1, Le({7}));
  // Offset 0 looks the same as a field that was never set, so the tag is parsed again from offset
  // 4 to show that the offset is really recorded.
  EXPECT_EQ(ifd.fTag65001Offset, 0u);
  std::string data = Le({0}) + Le({1});
  dng_stream stream(data.data(), uint32(data.size()));
  ifd.ParseTag(stream, 0, 65001, ttLong, 1, 4);
  EXPECT_EQ(ifd.fTag65001Offset, 4u);

  // Twenty longs of zeros, except the one at byte 64 (index 16), which holds 1000. The position
  // expected below is 1064, that is 1000 + 64.
  std::string values(20 * 4, '\0');
  values.replace(64, 4, Le({1000}));
  wz_ifd other;
  // Both calls return false, whether or not the position was taken, so only the field tells the
  // two parents apart.
  EXPECT_FALSE(ParseTag(other, 0, 64772, ttLong, 20, values));
  EXPECT_EQ(other.fTag64772Position, 0u) << "only in the first sub-directory";
  EXPECT_FALSE(ParseTag(other, 0x10000, 64772, ttLong, 20, values));
  EXPECT_EQ(other.fTag64772Position, 1064u);
}

TEST(EngineIfd, JPEGCompressedLabAndCMYKAreBaseline) {
  // The sample count must suit the photometric value: 5 passes with four samples and fails with
  // three, and 8 passes with three and fails with one.
  const struct {
    uint32 photometric, samples;
    bool baseline;
  } cases[] = {{8, 3, true}, {9, 3, true}, {5, 4, true}, {5, 3, false}, {8, 1, false}, {6, 3, true}, {2, 3, false}};
  for (const auto& c : cases) {
    wz_ifd ifd;
    ifd.fCompression = ccJPEG;
    ifd.fBitsPerSample[0] = 8;
    ifd.fPhotometricInterpretation = c.photometric;
    ifd.fSamplesPerPixel = c.samples;
    EXPECT_EQ(ifd.IsBaselineJPEG(), c.baseline) << c.photometric << " / " << c.samples;
  }
}

// Builds a baseline frame header (marker FF C0). Its length is fixed at 17: 8 bytes for length,
// precision, height, width and component count, plus 9 for three component entries, whatever count
// is passed in.
std::string Frame(uint32 precision, uint32 width, uint32 height, uint32 components) {
  std::string f = "\xFF\xC0";
  // The length argument is needed because the text starts with a zero byte, which would otherwise
  // end it at once.
  f += std::string("\x00\x11", 2);
  f += char(precision);
  // Height goes before width, high byte first: 3000 is written as 0B B8.
  f += char(height >> 8);
  f += char(height & 0xFF);
  f += char(width >> 8);
  f += char(width & 0xFF);
  f += char(components);
  f += std::string(9, '\x01');
  return f;
}

TEST(EngineIfd, AdoptJPEGFrame) {
  const std::string soi = "\xFF\xD8";
  // The segment length 6 counts its own two bytes and the four letters after it, so a parser that
  // skips by it lands exactly on the next marker.
  const std::string app = std::string("\xFF\xE1\x00\x06", 4) + "abcd";
  const struct {
    const char* name;
    std::string data;
    bool lenient, adopted;
    uint32 width, height, samples, bits;
  } cases[] = {
      {"SOF0 3 x 8 bits", soi + Frame(8, 4000, 3000, 3), false, true, 4000, 3000, 3, 8},
      {"after an APP segment", soi + app + Frame(12, 64, 48, 1), false, true, 64, 48, 1, 12},
      {"17 bits", soi + Frame(17, 4000, 3000, 3), false, false, 0, 0, 0, 0},
      {"no components", soi + Frame(8, 40, 30, 0), false, false, 0, 0, 0, 0},
      {"zero width", soi + Frame(8, 0, 30, 1), false, false, 0, 0, 0, 0},
      {"scan first", soi + "\xFF\xDA" + Frame(8, 40, 30, 1), false, false, 0, 0, 0, 0},
      {"damaged first byte", std::string("\x00\xD8", 2) + Frame(8, 40, 30, 1), false, false, 0, 0, 0, 0},
      {"damaged first byte, lenient", std::string("\x00\xD8", 2) + Frame(8, 40, 30, 1), true, true, 40, 30, 1, 8},
      {"segment length past the end", soi + std::string("\xFF\xE1\xFF\xFF", 4), false, false, 0, 0, 0, 0},
      {"cut inside the frame", soi + Frame(8, 40, 30, 1).substr(0, 6), false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three bytes in front put the JPEG at offset 3, so reading from the start of the file instead
    // of from the recorded offset would fail.
    const std::string file = "pad" + c.data;
    dng_stream stream(file.data(), uint32(file.size()));
    wz_ifd ifd;
    ifd.fJPEGInterchangeFormat = 3;
    ifd.fJPEGInterchangeFormatLength = uint32(c.data.size());
    // A width no case contains. If it is still 7 after a refusal, the record was left alone.
    ifd.fImageWidth = 7;
    EXPECT_EQ(ifd.AdoptJPEGFrame(stream, c.lenient), c.adopted);
    if (!c.adopted) {
      EXPECT_EQ(ifd.fImageWidth, 7u);
      EXPECT_EQ(ifd.fJPEGInterchangeFormat, 3u);
      continue;
    }
    EXPECT_EQ(ifd.fCompression, ccJPEG);
    EXPECT_EQ(ifd.fImageWidth, c.width);
    EXPECT_EQ(ifd.fImageLength, c.height);
    EXPECT_EQ(ifd.fSamplesPerPixel, c.samples);
    EXPECT_EQ(ifd.fBitsPerSample[0], c.bits);
    // The whole JPEG, from its first marker, becomes a single strip: offset 3, with the full byte
    // count. The interchange length is cleared, so the data is described in one place only.
    EXPECT_TRUE(ifd.fUsesStrips);
    EXPECT_EQ(ifd.fTileOffsetsCount, 1u);
    EXPECT_EQ(ifd.fTileOffset[0], 3u);
    EXPECT_EQ(ifd.fTileByteCount[0], c.data.size());
    EXPECT_EQ(ifd.fJPEGInterchangeFormatLength, 0u);
  }
}

// Here no interchange offset is given, and the JPEG is found through the only strip of a directory
// with compression 6. The same record goes through two refusals before it is adopted, so a refusal
// must leave it usable.
TEST(EngineIfd, AdoptJPEGFrameOfAnOldStyleStrip) {
  const std::string file = std::string("\xFF\xD8", 2) + Frame(8, 16, 8, 3);
  dng_stream stream(file.data(), uint32(file.size()));
  wz_ifd ifd;
  EXPECT_FALSE(ifd.AdoptJPEGFrame(stream, false)) << "compression 1 has no JPEG strip";
  ifd.fCompression = 6;
  ifd.fTileOffsetsCount = ifd.fTileByteCountsCount = 1;
  // One byte more than the file holds is enough to be refused; the exact size is accepted below.
  ifd.fTileByteCount[0] = uint32(file.size()) + 1;
  EXPECT_FALSE(ifd.AdoptJPEGFrame(stream, false)) << "a strip past the end of the file";
  ifd.fTileByteCount[0] = uint32(file.size());
  EXPECT_TRUE(ifd.AdoptJPEGFrame(stream, false));
  EXPECT_EQ(ifd.fImageWidth, 16u);
}

}  // namespace
