// The JPEG adapters: the one-call writer's refusals, the tile sink's
// conversion and half-size levels, the lossy tile decoder's checks and the
// row-wise DCT encoder's error handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/local/wz_read_image.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

using raw_input_test::Interleaved8;

TEST(JpegGlue, WriterRefusesBeforeWritingAnything) {
  dng_host host;
  // Storage behind each case's pixel buffer, so it has to outlive the buffer.
  std::vector<uint8> pixels;
  // A JPEG frame stores its sides in 16 bits, so 70000 columns are over the limit of 65535.
  const struct {
    const char* name;
    uint32 rows, cols, planes;
    std::optional<int32> quality;
  } cases[] = {{"two planes", 8, 8, 2, 8},
               {"no quality", 8, 8, 3, std::nullopt},
               {"wider than a frame", 1, 70000, 1, 8},
               {"empty", 0, 8, 1, 8}};
  for (const auto& c : cases) {
    dng_memory_stream stream(host.Allocator());
    const dng_pixel_buffer b = Interleaved8(pixels, c.rows, c.cols, c.planes);
    EXPECT_EQ(DngErrorOf([&] { wz_write_jpeg(stream, b, c.quality); }), dng_error_program) << c.name;
    // The refusal must come before the first byte, so that the caller's stream is not left with
    // the start of a file.
    EXPECT_EQ(stream.Length(), 0u) << c.name;
  }
}

// A space whose matrices are given outright.
class test_space : public dng_color_space {
 public:
  // The two matrices are set independently and need not be inverses, so a test can choose the
  // scale of a conversion freely.
  test_space(real64 toScale, real64 fromScale) {
    dng_matrix to(3, 3), from(3, 3);
    for (uint32 i = 0; i < 3; ++i) {
      to[i][i] = toScale;
      from[i][i] = fromScale;
    }
    SetMatrices(to, from);
  }
};

TEST(JpegGlue, ConversionShiftFallsUntilTheRowsFit) {
  dng_host host;
  dng_simple_image image(dng_int_rect(0, 0, 4, 4), 3, ttShort, host.Allocator());
  int32 cell = 0;
  // Coefficients are 16-bit, and the shift drops from 14 until they fit with some room: 1.8 *
  // 16384 = 29491 stays at 14, while 1.9 * 16384 = 31130 goes to 13 although it is below 32767.
  // For 29000 even a shift of 1 gives 58000, and it is refused rather than used unshifted, which
  // leaves 0 free to mean refusal.
  const struct {
    real64 scale;
    int32 shift;  // 0: refused
  } cases[] = {{1.0, 14}, {3.0, 13}, {1.9, 13}, {1.8, 14}, {29000.0, 0}, {40000.0, 0}};
  for (const auto& c : cases) {
    wz_TiledContentWriter writer(image, image.Bounds(), 0, 3, cell);
    const test_space source(c.scale, 1.0), destination(1.0, 1.0);
    if (c.shift == 0) {
      EXPECT_EQ(DngErrorOf([&] { writer.SetConversion(source, destination); }), dng_error_program) << c.scale;
      continue;
    }
    writer.SetConversion(source, destination);
    EXPECT_EQ(writer.ConversionShift(), c.shift) << c.scale;
    // For example, 3.0 at shift 13 is stored as 3 * 8192 = 24576.
    EXPECT_EQ(writer.ConversionMatrix()[0], int16(std::lround(c.scale * (1 << c.shift)))) << c.scale;
  }
  wz_TiledContentWriter writer(image, image.Bounds(), 0, 3, cell);
  writer.SetConversion(dng_space_sRGB::Get(), dng_space_sRGB::Get());
  // The table turns 8-bit sRGB codes into linear 16-bit values. The ends must be exact, while code
  // 128, about 14146 by the sRGB formula, may be off by one for rounding.
  EXPECT_EQ(writer.ConversionTable()[0], 0);
  EXPECT_EQ(writer.ConversionTable()[255], 65535);
  EXPECT_NEAR(writer.ConversionTable()[128], 65535 * std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 1.0);
}

// Feeds one tile as the codec would.
bool FeedTile(wz_TiledContentWriter& writer, uint32 top, uint32 left, uint32 rows, uint32 cols,
              const std::function<uint8(uint32, uint32, uint32)>& value) {
  NXJPEGImageContent content;
  const NXJPEGRect rect{uint16_t(top), uint16_t(left), uint16_t(rows), uint16_t(cols)};
  // The writer supplies the planes and their row step, so the samples have to be placed by rowStep
  // and not by the tile's width. The formula gets image coordinates, which makes the picture
  // independent of how it is tiled.
  if (!writer.GetTileBuffer(rect, &content)) return false;
  for (uint32 p = 0; p < content.planeCount; ++p)
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c) content.planes[p][r * content.rowStep + c] = value(top + r, left + c, p);
  return writer.PutTile(rect, content);
}

// Reads one sample through Get as 16 bits. The area is a single pixel, so the buffer's steps do
// not matter.
uint16 At(const dng_image& image, int32 row, int32 col, uint32 plane) {
  uint16 v = 0;
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(row, col, row + 1, col + 1);
  b.fPlane = plane;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = &v;
  image.Get(b);
  return v;
}

TEST(JpegGlue, ConvertedTilesFillTheHalfSizeLevels) {
  dng_host host;
  const uint32 rows = 13, cols = 21;  // odd sides: the last level pixels average what is there
  // Neighboring pixels differ, and the values wrap at 256, so a sample averaged from the wrong
  // place is likely to show.
  auto value = [](uint32 r, uint32 c, uint32 p) { return uint8((r * 37 + c * 11 + p * 50) & 0xFF); };
  for (uint32 tileRows : {8u, 6u}) {
    SCOPED_TRACE(tileRows);
    dng_simple_image image(dng_int_rect(0, 0, rows, cols), 1, ttShort, host.Allocator());
    int32 cell = 0;
    wz_TiledContentWriter writer(image, image.Bounds(), 0, 1, cell);
    const test_space linear(1.0, 1.0);
    writer.SetConversion(linear, linear);
    // Each level is half the one before, rounded up: 13 by 21 gives 7 by 11, and that gives 4 by
    // 6.
    writer.SetLevelImage(1,
                         std::make_unique<dng_simple_image>(dng_int_rect(0, 0, 7, 11), 1, ttShort, host.Allocator()));
    writer.SetLevelImage(2, std::make_unique<dng_simple_image>(dng_int_rect(0, 0, 4, 6), 1, ttShort, host.Allocator()));
    ASSERT_TRUE(writer.PrepareTiles(tileRows, cols));
    // The last tile is cut to what remains: heights 8 and 5, or 6, 6 and 1.
    for (uint32 top = 0; top < rows; top += tileRows) {
      ASSERT_TRUE(FeedTile(writer, top, 0, std::min(tileRows, rows - top), cols, value));
    }
    EXPECT_EQ(cell, 0);
    // 255 * 257 is 65535, so with linear spaces an 8-bit value is simply widened. At (5, 7) the
    // formula gives 262, which wraps to 6 and is stored as 1542.
    EXPECT_EQ(At(image, 5, 7, 0), value(5, 7, 0) * 257);
    // The level images leave the writer here, and a level that was dropped comes back as null.
    std::unique_ptr<dng_image> level1 = writer.TakeLevelImage(1), level2 = writer.TakeLevelImage(2);
    ASSERT_NE(level1, nullptr);
    // The row is clamped to the last one, 12, so it stands in for the absent row 13. Averaging a
    // pair of columns with itself gives the same result as averaging the two pixels that exist.
    auto full = [&](int32 r, int32 c) { return uint32(value(std::min<uint32>(r, rows - 1), c, 0)) * 257; };
    for (int32 r = 0; r < 7; ++r) {
      for (int32 c = 0; c < 11; ++c) {
        const uint32 a = full(2 * r, 2 * c), b = full(2 * r + 1, 2 * c);
        // The last level column, 10, covers only source column 20, so two samples are averaged
        // instead of four. The 2 and the 1 added before the shifts round to nearest.
        const uint32 expected = 2 * c + 1 < int32(cols)
                                    ? (a + b + full(2 * r, 2 * c + 1) + full(2 * r + 1, 2 * c + 1) + 2) >> 2
                                    : (a + b + 1) >> 1;
        ASSERT_EQ(At(*level1, r, c, 0), expected) << r << ", " << c;
      }
    }
    // Tiles of 6 rows end at 6: halved to 3, off the quarter grid, so level
    // 2 is dropped; tiles of 8 keep it.
    ASSERT_EQ(level2 != nullptr, tileRows == 8);
    if (level2) {
      // Level 2 is built from the already rounded level 1 values: its pixel (1, 2) covers level 1
      // rows 2 and 3, columns 4 and 5.
      const uint32 sum = At(*level1, 2, 4, 0) + At(*level1, 2, 5, 0) + At(*level1, 3, 4, 0) + At(*level1, 3, 5, 0);
      EXPECT_EQ(At(*level2, 1, 2, 0), (sum + 2) >> 2);
    }
  }
}

TEST(JpegGlue, TileSinkRefusesTilesOutsideItsArea) {
  dng_host host;
  dng_simple_image image(dng_int_rect(0, 0, 8, 8), 1, ttByte, host.Allocator());
  int32 cell = 0;
  wz_TiledContentWriter writer(image, image.Bounds(), 0, 1, cell);
  ASSERT_TRUE(writer.PrepareTiles(8, 8));
  // Eight rows starting at row 4 would reach row 12 of an image that has 8. The callback answers
  // false, and the error code is left in the cell the caller handed to the writer.
  EXPECT_FALSE(FeedTile(writer, 4, 0, 8, 8, [](uint32, uint32, uint32) { return uint8(1); }));
  EXPECT_EQ(cell, dng_error_bad_format);
  EXPECT_FALSE(writer.PrepareTiles(8, 8)) << "after the first error every callback refuses";
}

// The using declaration makes DecodeLossyJPEG public, so the tests can call it without going
// through a whole read.
class exposed_reader : public wz_read_image {
 public:
  using wz_read_image::DecodeLossyJPEG;
};

TEST(JpegGlue, LossyTileMustMatchItsArea) {
  dng_host host;
  const std::string jpeg = raw_input_test::EncodeTestJPEG(256, 256, 3);
  // Only the first row matches the JPEG, which is 256 by 256 with three components. A narrower
  // area or fewer planes is refused, not cropped. Error 0 means that nothing was thrown.
  const struct {
    dng_int_rect area;
    uint32 planes;
    int32 error;
  } cases[] = {{dng_int_rect(0, 0, 256, 256), 3, 0},
               {dng_int_rect(0, 0, 256, 240), 3, dng_error_bad_format},
               {dng_int_rect(0, 0, 256, 256), 1, dng_error_bad_format},
               {dng_int_rect(0, 0, 256, 256), 2, dng_error_bad_format}};
  for (const auto& c : cases) {
    dng_simple_image image(dng_int_rect(0, 0, 256, 256), 3, ttByte, host.Allocator());
    exposed_reader reader;
    EXPECT_EQ(DngErrorOf([&] {
                reader.DecodeLossyJPEG(host, image, c.area, 0, c.planes, 2, uint32(jpeg.size()),
                                       reinterpret_cast<const uint8*>(jpeg.data()));
              }),
              c.error)
        << c.area.r << " " << c.planes;
  }
  // Cut short.
  dng_simple_image image(dng_int_rect(0, 0, 256, 256), 3, ttByte, host.Allocator());
  exposed_reader reader;
  // Half the bytes must not pass as a decoded tile. Which error is thrown is left open.
  EXPECT_NE(DngErrorOf([&] {
              reader.DecodeLossyJPEG(host, image, image.Bounds(), 0, 3, 2, uint32(jpeg.size() / 2),
                                     reinterpret_cast<const uint8*>(jpeg.data()));
            }),
            0);
}

// A blue-first image takes the decoded tiles in place in its own order, shows
// red, green, blue through Get and Put like any image, and clones to an
// ordinary image of the same pixels.
TEST(JpegGlue, BlueFirstImagesHoldTheDecodedPixelsBlueFirst) {
  dng_host host;
  const uint32 rows = 37, cols = 53;
  const std::string jpeg = raw_input_test::EncodeTestJPEG(rows, cols, 3);
  const dng_int_rect bounds(0, 0, int32(rows), int32(cols));
  dng_simple_image rgb(bounds, 3, ttByte, host.Allocator());
  wz_bgr_image bgr(bounds, host.Allocator());
  exposed_reader reader;
  // The same JPEG is decoded into both images, so the ordinary one serves as the reference for the
  // other. The casts give the list a single element type.
  for (dng_image* image : {static_cast<dng_image*>(&rgb), static_cast<dng_image*>(&bgr)})
    reader.DecodeLossyJPEG(host, *image, bounds, 0, 3, 2, uint32(jpeg.size()),
                           reinterpret_cast<const uint8*>(jpeg.data()));
  const uint8* expected = static_cast<const uint8*>(rgb.Buffer().fData);
  const uint8* memory = bgr.Memory();
  // Pixels lie three bytes apart with no padding between rows. Component c is found at byte 2 - c,
  // so red, component 0, is the last byte of its pixel.
  for (size_t i = 0; i < size_t(rows) * cols; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(memory[3 * i + size_t(2 - c)], expected[3 * i + size_t(c)]) << i;
  std::vector<uint8> got;
  dng_pixel_buffer buffer = raw_input_test::Interleaved8(got, rows, cols, 3);
  std::unique_ptr<dng_image> clone = bgr.Clone();
  for (const dng_image* image : {static_cast<const dng_image*>(&bgr), static_cast<const dng_image*>(clone.get())}) {
    // Cleared in place, since the buffer points into this vector and resizing could move it.
    // Without the clearing, the second image could pass on pixels left by the first.
    std::fill(got.begin(), got.end(), 0);
    image->Get(buffer);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected));
  }
  // Put lands red at byte 2.
  std::fill(got.begin(), got.end(), 0);
  got[0] = 10, got[1] = 20, got[2] = 30;
  bgr.Put(buffer);
  // The fourth byte is the blue of the second pixel, which Put has set to 0.
  EXPECT_EQ(std::vector<uint8>(memory, memory + 4), (std::vector<uint8>{30, 20, 10, 0}));
}

// Rows from a formula; Write may fail with a given code after some calls.
class test_encoder : public RawJPEGEncoder {
 public:
  // Holds one row of interleaved samples, so cols and planes must be those later passed to Encode.
  test_encoder(uint32 cols, uint32 planes) : fRow(size_t(cols) * planes) {}
  void Write(const void* bytes, uint32 count) override {
    // Thrown before the call is counted, so fWrites counts only writes that went through. With
    // fFailAfter at 0 the very first write fails.
    if (fFailWith && fWrites == fFailAfter) dng_throw_exception(fFailWith);
    ++fWrites;
    fLargest = std::max(fLargest, count);
    fBytes.append(static_cast<const char*>(bytes), count);
  }
  const uint8* GetRow(uint32 row) override {
    // The same storage is refilled on every call, so a returned row is good only until the next
    // one is asked for.
    for (size_t i = 0; i < fRow.size(); ++i) fRow[i] = uint8(row * 3 + i);
    return fRow.data();
  }
  std::vector<uint8> fRow;
  std::string fBytes;
  uint32 fWrites = 0, fFailAfter = 0, fLargest = 0;
  int32 fFailWith = 0;
};

// A pixel checkerboard: the largest coefficients a block can hold.
class checkerboard_encoder : public RawJPEGEncoder {
 public:
  explicit checkerboard_encoder(uint32 cols) : fRow(size_t(cols) * 3) {}
  void Write(const void* bytes, uint32 count) override { fBytes.append(static_cast<const char*>(bytes), count); }
  const uint8* GetRow(uint32 row) override {
    // i / 3 is the pixel's column, so its three samples change together and the pattern is black
    // and white.
    for (size_t i = 0; i < fRow.size(); ++i) fRow[i] = ((i / 3 + row) & 1) ? 255 : 0;
    return fRow.data();
  }
  std::vector<uint8> fRow;
  std::string fBytes;
};

TEST(JpegGlue, RowEncoderCodesExtremeDetailAtEveryQuality) {
  // Covers the whole quality range, both ends included.
  for (uint32 quality = 0; quality <= 12; ++quality) {
    checkerboard_encoder e(64);
    EXPECT_EQ(DngErrorOf([&] { e.Encode(64, 64, 3, quality); }), 0) << quality;
    ASSERT_GE(e.fBytes.size(), 2u);
    // D9 is the second byte of the end marker, so the encoder finished its stream instead of
    // stopping partway.
    EXPECT_EQ(uint8(e.fBytes.back()), 0xD9) << quality;
  }
}

TEST(JpegGlue, RowEncoderWritesBlocksAndReportsFailures) {
  {
    test_encoder e(300, 3);
    e.Encode(200, 300, 3, 10);
    // Output arrives in several pieces, none above 8192 bytes, between the start marker FF D8 and
    // the end marker.
    EXPECT_GT(e.fWrites, 1u);
    EXPECT_LE(e.fLargest, 8192u);
    ASSERT_GE(e.fBytes.size(), 4u);
    EXPECT_EQ(uint8(e.fBytes[0]), 0xFF);
    EXPECT_EQ(uint8(e.fBytes[1]), 0xD8);
    EXPECT_EQ(uint8(e.fBytes[e.fBytes.size() - 1]), 0xD9);
  }
  // The first four rows are refused for their arguments. In the last two Write throws, and Encode
  // must hand on that very code, a cancel included, rather than one of its own.
  const struct {
    const char* name;
    uint32 rows, cols, planes;
    std::optional<uint32> quality;
    int32 failWith;
    int32 error;
  } cases[] = {
      {"no quality", 16, 16, 3, std::nullopt, 0, dng_error_program},
      {"quality 13", 16, 16, 3, 13, 0, dng_error_program},
      {"taller than a frame", 100000, 16, 1, 8, 0, dng_error_program},
      {"five planes", 16, 16, 5, 8, 0, dng_error_program},
      {"read failure", 200, 300, 3, 12, dng_error_read_failure, dng_error_read_failure},
      {"cancel", 200, 300, 3, 12, dng_error_user_cancel, dng_error_user_cancel},
  };
  for (const auto& c : cases) {
    test_encoder e(c.cols, c.planes);
    e.fFailWith = c.failWith;
    EXPECT_EQ(DngErrorOf([&] { e.Encode(c.rows, c.cols, c.planes, c.quality); }), c.error) << c.name;
    if (c.failWith) {
      EXPECT_EQ(e.fWrites, 0u) << "no byte reaches Write after the failure";
    }
  }
}

}  // namespace
