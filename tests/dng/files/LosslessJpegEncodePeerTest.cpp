// Tiles from our lossless JPEG encoder inside a DNG must decode to the same
// samples in LibRaw and dcraw as in our reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "ReadImageTestSupport.h"
#include "dng/files/dng_lossless_jpeg_encode.h"
#include "dng/foundation/dng_memory_stream.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace lossless_jpeg_encode_peer_test {

using namespace dng_test;

namespace {

// Encodes one tile in place from a larger sample array; rowStep counts samples, not bytes. The
// sample columns are split among the channels, so a 64-sample row with 2 channels becomes 32 JPEG
// columns of two components, and columns must be a multiple of channels. The stream is flushed
// before its length is taken, then read back from the start into the string.
std::string EncodeTile(const uint16* origin, uint32 rows, uint32 columns, uint32 channels, uint32 bits, int32 rowStep) {
  dng_memory_allocator allocator;
  dng_memory_stream stream(allocator);
  encode_lossless_jpeg(origin, rows, columns / channels, channels, bits, rowStep, int32(channels), stream);
  stream.Flush();
  std::string out(size_t(stream.Length()), '\0');
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(out.data(), uint32(out.size()));
  return out;
}

// Samples of a 16-bit binary PGM.
std::vector<uint16> ReadPgm(const std::string& path, uint32& width, uint32& height) {
  const std::string bytes = kestrin_test::Slurp(path);
  std::vector<uint16> samples;
  uint32 maxValue = 0;
  char magic[3] = {};
  int consumed = 0;
  // %n does not count as a conversion, so a full header yields 4. A failure here or below returns
  // an empty list, which then differs from the expected image in the caller.
  if (std::sscanf(bytes.c_str(), "%2s %u %u %u%n", magic, &width, &height, &maxValue, &consumed) != 4) return samples;
  // Exactly one whitespace byte separates the header from the samples. Skipping more could swallow
  // sample bytes that happen to look like whitespace.
  const size_t at = size_t(consumed) + 1;
  if (std::string(magic) != "P5" || bytes.size() < at + size_t(width) * height * 2) return samples;
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    // PGM stores the high byte first: 0x12 0x34 becomes 0x1234. The casts to uint8 stop a negative
    // char from filling the upper bits.
    samples.push_back(uint16(uint8(bytes[at + 2 * i]) << 8 | uint8(bytes[at + 2 * i + 1])));
  }
  return samples;
}

TEST(LosslessJpegEncodePeerTest, EncodedCfaTilesMatchLibRawAndDcraw) {
  kestrin_test::TempFolder dir("dng_ljpeg_encode_peer");
  // Neither size is a multiple of the tile size, so the edges are tested too: 4 by 3 tiles, of
  // which the last column holds 8 image columns and the last row 36 image rows.
  const uint32 width = 200, height = 132, tileW = 64, tileH = 48;
  struct Case {
    uint32 channels, bits;
  };
  for (const Case c : {Case{1, 16}, Case{2, 14}, Case{2, 12}}) {
    // Smooth content, noise and a strong green/red offset, as a sensor gives.
    std::mt19937 rng(c.bits);
    const uint32 top = (1u << c.bits) - 1;
    const uint32 across = (width + tileW - 1) / tileW, down = (height + tileH - 1) / tileH;
    // Holds whole tiles, 256 by 144 samples, with zeros past the image edge. The zeros are encoded
    // like any other samples, while image keeps only the part a reader should return.
    std::vector<uint16> padded(size_t(across) * tileW * down * tileH, 0);
    std::vector<uint16> image;
    for (uint32 r = 0; r < height; ++r) {
      for (uint32 col = 0; col < width; ++col) {
        const double v = top * (0.3 + 0.25 * std::sin(col / 23.0) * std::cos(r / 17.0)) + double(rng() % 80);
        // Even rows and columns are the red places of the 2 x 2 pattern given in the tags, so the
        // step of an eighth of the range falls between neighbouring samples.
        const uint32 s = std::min<uint32>(top, uint32(v) + ((r % 2 == 0 && col % 2 == 0) ? top / 8 : 0));
        padded[size_t(r) * across * tileW + col] = uint16(s);
        image.push_back(uint16(s));
      }
    }
    std::vector<std::string> tiles;
    for (uint32 ty = 0; ty < down; ++ty) {
      for (uint32 tx = 0; tx < across; ++tx) {
        // Points at the tile's corner in the shared array and steps by the full 256-sample row.
        // Tile 3 of tile row 2 starts at 2 * 48 * 256 + 3 * 64 = 24768.
        tiles.push_back(EncodeTile(padded.data() + size_t(ty) * tileH * across * tileW + tx * tileW, tileH, tileW,
                                   c.channels, c.bits, int32(across * tileW)));
      }
    }
    // Builds the file up to the tile data, with the tiles laid end to end from dataAt. The offsets
    // follow the order of the tiles list, so the data has to be appended in that same order.
    auto build = [&](uint64 dataAt) {
      std::vector<uint64> offsets, counts;
      for (const std::string& tile : tiles) {
        offsets.push_back(dataAt);
        counts.push_back(tile.size());
        dataAt += tile.size();
      }
      // The tags describe the mosaic, not the JPEG layout: one sample per pixel and a tile width
      // of 64, even when the JPEG inside has 32 columns of two components. Byte strings with zeros
      // are given explicit lengths.
      std::vector<Entry> e = {Long(tcNewSubFileType, {0}),
                              Long(tcImageWidth, {width}),
                              Long(tcImageLength, {height}),
                              Short(tcBitsPerSample, {c.bits}),
                              Short(tcCompression, {7}),
                              Short(tcPhotometricInterpretation, {32803}),
                              Ascii(tcMake, "Kestrin"),
                              Ascii(tcModel, "Chart Camera"),
                              Short(tcSamplesPerPixel, {1}),
                              Short(tcPlanarConfiguration, {1}),
                              Long(tcTileWidth, {tileW}),
                              Long(tcTileLength, {tileH}),
                              Long(tcTileOffsets, offsets),
                              Long(tcTileByteCounts, counts),
                              Short(tcCFARepeatPatternDim, {2, 2}),
                              Bytes(tcCFAPattern, ttByte, std::string("\0\1\1\2", 4)),
                              Bytes(tcDNGVersion, ttByte, std::string("\1\4\0\0", 4)),
                              Bytes(tcDNGBackwardVersion, ttByte, std::string("\1\1\0\0", 4)),
                              Ascii(tcUniqueCameraModel, "Kestrin Chart Camera"),
                              Long(tcWhiteLevel, {top}),
                              SRational(tcColorMatrix1, {8000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 11000,
                                                         10000, 2000, 10000, -500, 10000, 1500, 10000, 6000, 10000}),
                              Rational(tcAsShotNeutral, {5, 10, 1, 1, 7, 10}),
                              Short(tcCalibrationIlluminant1, {21})};
      // TIFF requires directory entries in ascending tag order, whereas the list above is not
      // sorted by tag number.
      std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
      return TiffBuilder(false).Build({Dir{e, -1}});
    };
    // The first build only measures the header. Its size does not depend on the offset values, so
    // the second build can use it as the start of the tile data.
    std::string file = build(build(0).size());
    for (const std::string& tile : tiles) file += tile;
    const std::string dng = dir / ("encoded" + std::to_string(c.channels) + "_" + std::to_string(c.bits) + ".dng");
    kestrin_test::WriteFile(dng, file);

    dng_host host;
    // Our own reader goes first, and a failure ends the test before the other programs are run.
    const ReadResult ours = ReadTiff(file, host, ttShort);
    ASSERT_EQ(ours.error, 0);
    EXPECT_TRUE(SameBytes(ImageBytes(*ours.image), AsBytes(image)));

    // LibRaw's unprocessed_raw writes its result next to the input, with .pgm added to the name.
    ASSERT_EQ(kestrin_test::RunProgram({"unprocessed_raw", dng}), 0);
    uint32 w = 0, h = 0;
    EXPECT_EQ(ReadPgm(dng + ".pgm", w, h), image) << c.channels << " " << c.bits;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // -D gives the raw samples without scaling or interpolation, -4 makes them linear 16-bit, and
    // -c sends them to standard output, which is captured in the given file.
    ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-D", "-4", "-c", dng}, dir / "dcraw.pgm"), 0);
    EXPECT_EQ(ReadPgm(dir / "dcraw.pgm", w, h), image) << c.channels << " " << c.bits;
  }
}

}  // namespace

}  // namespace lossless_jpeg_encode_peer_test
