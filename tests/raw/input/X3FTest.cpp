// X3F sections made by hand for the bit-level cases, damaged sections
// refused, and the choice of the raw and preview sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_x3f.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

// Low byte first, so 1000 (0x03E8) is stored as E8 03. The hand-made sections are built with this
// and Put32, which writes the low half first for the same reason.
void Put16(std::string& s, uint16 v) { s.append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string& s, uint32 v) {
  Put16(s, uint16(v));
  Put16(s, uint16(v >> 16));
}

std::unique_ptr<dng_image> Decode(dng_host& host, const std::string& data, uint32 type, uint32 width, uint32 height,
                                  uint32 pitch = 0) {
  // The section covers the whole string from its start. Its size is the real byte count, so a
  // shortened string becomes a section whose data ends too early.
  dng_stream stream(data.data(), uint32(data.size()));
  wz_x3f_section section;
  section.kind = kWZX3FRawKind;
  section.type = type;
  section.width = width;
  section.height = height;
  section.pitch = pitch;
  section.size = data.size();
  return wz_x3f_decode_section(host, stream, section);
}

// A type 30 section of one pixel whose planes hold one code for `symbol`
// (the one-bit code 0) followed by `bits`.
std::string Type30Pixel(uint32 symbol, uint8 plane) {
  // Layout in bytes: three start values at 0, a zero word at 6, thirteen code words at 8, a zero
  // word at 34, three plane sizes at 36, then three planes of 16 bytes from 48, 96 in all.
  // Shifting any field changes what the damaged cases cut off.
  std::string data;
  for (int p = 0; p < 3; ++p) Put16(data, 1000);
  Put16(data, 0);
  // A code word holds the length in its low bits and the code left-aligned from its top bit, so
  // 0x0001 is the one-bit code 0. Zero means no code. With symbol 13 no entry matches and the
  // table stays empty, which a case below relies on.
  for (uint32 j = 0; j < 13; ++j) Put16(data, j == symbol ? 0x0001 : 0);
  Put16(data, 0);
  for (int p = 0; p < 3; ++p) Put32(data, 1);
  // Each plane declares one byte but takes up 16, the rest zeros.
  for (int p = 0; p < 3; ++p) data += std::string(1, char(plane)) + std::string(15, '\0');
  return data;
}

TEST(X3F, Type30DifferenceFromItsTopBit) {
  wz_host host;
  // symbol 3 then three bits: the one-bit code 0 leads each byte
  const struct {
    // The bits after the leading code 0 are the difference when their top bit is 1, and that value
    // less 7 when it is 0: 100 gives 4, while 011 is 3 and gives 3 - 7 = -4.
    uint8 byte;
    int32 difference;
  } cases[] = {{0b00110000, -4}, {0b01000000, 4}, {0b00000000, -7}, {0b01110000, 7}};
  for (const auto& c : cases) {
    const std::unique_ptr<dng_image> image = Decode(host, Type30Pixel(3, c.byte), 30, 1, 1);
    const std::string samples = dng_test::ImageBytes(*image);
    // One 16-bit sample per plane. All three planes carry the same byte and start value, so all
    // must give the same result, for example 1000 - 4 = 996.
    for (int p = 0; p < 3; ++p) {
      uint16 value;
      std::memcpy(&value, samples.data() + 2 * p, 2);
      EXPECT_EQ(int32(value), 1000 + c.difference) << int(c.byte);
    }
  }
}

TEST(X3F, DamagedSectionsAreBadFormat) {
  wz_host host;
  std::string type6(2048, '\0');
  // A type 6 table entry keeps the code length in its top five bits and the code in the 27 below,
  // so 1 << 27 is length 1 with code 0. These 1024 entries follow 2048 bytes of zeros.
  for (int s = 0; s < 1024; ++s) Put32(type6, s == 0 ? (1u << 27) : 0);  // symbol 0: code "0"
  // Four bytes of row data, then one 32-bit offset per row. The offsets come last, and the second
  // points to 100 where only four bytes of rows exist.
  std::string rowPastEnd = type6 + std::string(4, '\0');
  Put32(rowPastEnd, 0);
  Put32(rowPastEnd, 100);  // the second row starts past the rows
  std::string longCode = type6;
  // Little-endian 0xE0000000 in the second entry: 28 << 27, one more than the 27 bits left for the
  // code.
  std::memcpy(longCode.data() + 2048 + 4, "\x00\x00\x00\xE0", 4);  // length 28
  longCode += std::string(4, '\0');
  Put32(longCode, 0);
  std::string type11(1024, '\0');
  std::string offsetWrap = type11;
  // Added to a position in 32 bits, this offset would wrap to a small number and seem to lie
  // inside the section.
  Put32(offsetWrap, 0xFFFFFFF0u);
  std::string tree(48, '\0');
  // thirteen 12-bit codes that part at their first bits need more than 65 nodes
  for (uint32 j = 0; j < 13; ++j) {
    // The top four bits are j and the length is 12, so the codes share few prefixes. The levels
    // hold 1, 2, 4, 7 and 13 nodes, then 13 on each of eight more: 131 in all.
    const uint16 word = uint16(j << 12 | 12);
    std::memcpy(tree.data() + 8 + 2 * j, &word, 2);
  }
  // The sizes miss by little where they can: two type 3 rows of pitch 6 need 12 bytes and get 10,
  // a row of two pixels needs a pitch of 6 and gets 5, and four type 5 pixels need 16 bytes after
  // the 2048-byte table and get 12.
  const struct {
    const char* name;
    std::string data;
    uint32 type, width, height, pitch;
  } cases[] = {
      {"type 3 rows past the section", std::string(10, '\0'), 3, 2, 2, 6},
      {"type 3 pitch below a row", std::string(100, '\0'), 3, 2, 2, 5},
      {"type 5 pixels past the section", std::string(2048 + 4 * 3, '\0'), 5, 2, 2, 0},
      {"type 5 without its table", std::string(100, '\0'), 5, 1, 1, 0},
      {"type 6 row offset past the rows", rowPastEnd, 6, 1, 2, 0},
      {"type 6 code longer than 27 bits", longCode, 6, 1, 1, 0},
      {"type 11 offset wrapping round", offsetWrap, 11, 1, 1, 0},
      {"type 11 without its table", std::string(1000, '\0'), 11, 1, 1, 0},
      {"type 30 tree above 65 nodes", tree, 30, 1, 1, 0},
      {"type 30 planes past the section", Type30Pixel(3, 0).substr(0, 50), 30, 1, 1, 0},
      {"type 30 code without symbol", Type30Pixel(13, 0), 30, 1, 1, 0},
      {"unknown type", std::string(100, '\0'), 7, 1, 1, 0},
      {"wider than 9999", std::string(100, '\0'), 3, 10000, 1, 30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DngErrorOf([&] { Decode(host, c.data, c.type, c.width, c.height, c.pitch); }), dng_error_bad_format)
        << c.name;
  }
}

TEST(X3F, RawSectionChoice) {
  // The section under test is at index 1, behind a preview. The raw section after it is large
  // enough for most of the refused areas, so a result of -1 also shows that the choice does not
  // move on to a later raw section.
  auto file = [](uint32 type, uint32 width, uint32 height) {
    wz_x3f_file f;
    f.sections.push_back({kWZX3FPreviewKind, 3, 100, 100, 300, 0, 0});
    f.sections.push_back({kWZX3FRawKind, type, width, height, 0, 0, 0});
    f.sections.push_back({kWZX3FRawKind, 5, 2000, 2000, 0, 0, 0});
    return f;
  };
  const struct {
    const char* name;
    wz_x3f_file file;
    // Bottom and right belong to the area, unlike in the usual dng_int_rect: 0 to 1499 is 1500
    // rows, and a bottom of 1500 is already one row too many.
    dng_int_rect area;  // inclusive
    // Subtracted from the area before it is compared with the section: rows 10 to 1509 less 10
    // become 0 to 1499. An origin of 1 puts top row 0 at -1, outside.
    dng_int_point origin;
    int32 index;
  } cases[] = {
      {"whole section", file(5, 2000, 1500), dng_int_rect(0, 0, 1499, 1999), {}, 1},
      {"origin subtracted", file(30, 2000, 1500), dng_int_rect(10, 20, 1509, 2019), {10, 20}, 1},
      {"10000 pixels wide", file(5, 10000, 1500), dng_int_rect(0, 0, 1499, 1999), {}, -1},
      {"area 63 x 2000", file(6, 2000, 2000), dng_int_rect(0, 0, 62, 1999), {}, -1},
      {"area 2000 x 63", file(6, 2000, 2000), dng_int_rect(0, 0, 1999, 62), {}, -1},
      {"area past the section", file(5, 2000, 1500), dng_int_rect(0, 0, 1500, 1999), {}, -1},
      {"area above the origin", file(5, 2000, 1500), dng_int_rect(0, 0, 1499, 1999), {1, 0}, -1},
      {"type 11 serves previews only", file(11, 2000, 1500), dng_int_rect(0, 0, 1499, 1999), {}, -1},
      {"no raw section", wz_x3f_file{}, dng_int_rect(0, 0, 99, 99), {}, -1},
  };
  for (const auto& c : cases) {
    dng_int_rect area;
    EXPECT_EQ(wz_x3f_raw_section(c.file, c.area, c.origin, area), c.index) << c.name;
  }
}

TEST(X3F, PreviewChoiceSkipsRawAndOversizedSections) {
  wz_x3f_file file;
  file.width = 2640;
  file.height = 1760;
  file.sections = {
      {kWZX3FRawKind, 5, 2640, 1760, 0, 0, 0},    {kWZX3FPreviewKind, 3, 10000, 600, 0, 0, 0},
      {kWZX3FPreviewKind, 5, 640, 480, 0, 0, 0},  {kWZX3FPreviewKind, 18, 1320, 880, 0, 0, 0},
      {kWZX3FPreviewKind, 11, 640, 427, 0, 0, 0},
  };
  wz_host host;
  // At 1320 pixels wide the type 18 section reaches the preferred 1300, so it wins over the
  // 640-pixel one.
  host.SetMinimumSize(100);
  host.SetPreferredSize(1300);
  EXPECT_EQ(wz_x3f_choose_preview(host, file), 3);
  // without the JPEG the Huffman preview remains: the wider and the type 5
  // sections never count
  file.sections[3].kind = kWZX3FRawKind;
  EXPECT_EQ(wz_x3f_choose_preview(host, file), 4);
  // The remaining 640 x 427 preview is below this minimum, so nothing is left to choose.
  host.SetMinimumSize(2000);
  EXPECT_EQ(wz_x3f_choose_preview(host, file), -1);
}

TEST(X3F, ColourFromKitResultsStaysFinite) {
  // identity matrices and unit gains: what the stand-in kit reports
  auto results = [](real64 m1Scale, real64 m2Entry, real64 k2) {
    // The 27 numbers are two 3 x 3 matrices by rows, then three triples. The diagonals sit at 0,
    // 4, 8 and 9, 13, 17; k2 fills the second triple.
    std::array<real64, 27> r{};
    for (int i = 0; i < 3; ++i) {
      r[i * 4] = m1Scale;
      r[9 + i * 4] = 1.0;
      r[18 + i] = 1.0;
      r[21 + i] = k2;
      r[24 + i] = 1.0;
    }
    // Row 0, column 1 of the second matrix, off its diagonal, so a NaN here leaves the unit
    // entries in place.
    r[10] = m2Entry;
    return r;
  };
  const real64 nan = std::numeric_limits<real64>::quiet_NaN();
  // The matrix that stays when the results cannot be used. It is compared exactly, since a default
  // is left unchanged rather than computed again.
  const dng_matrix_3by3 p(dng_space_ProPhoto::Get().MatrixFromPCS());
  const struct {
    const char* name;
    const char* model;
    std::array<real64, 27> results;
    // Matrix and neutral are expected separately: with k2 = 0 the matrix is still derived while
    // the neutral stays at ones.
    bool keepsProPhoto;
    bool unitNeutral;
  } cases[] = {
      {"stand-in results adapt to the kit's white", "SIGMA SD14", results(1, 0, 1), false, true},
      {"singular M1 is matrix math: defaults", "SIGMA SD14", results(0, 0, 1), true, true},
      {"NaN in M2 leaves the defaults", "SIGMA SD14", results(1, nan, 1), true, true},
      {"compact model, unit gains", "SIGMA DP2", results(1, 0, 1), false, false},
      {"compact model, neutral with Y = 0", "SIGMA DP1", results(1, 0, 0), false, true},
      {"compact model, NaN in M2", "SIGMA DP1S", results(1, nan, 1), true, true},
  };
  for (const auto& c : cases) {
    real64 raw[27];
    std::copy(c.results.begin(), c.results.end(), raw);
    const wz_x3f_colour colour = wz_x3f_derive_colour(c.model, raw);
    bool same = true;
    for (uint32 r = 0; r < 3; ++r) {
      for (uint32 col = 0; col < 3; ++col) {
        EXPECT_TRUE(std::isfinite(colour.matrix[r][col])) << c.name;
        same = same && colour.matrix[r][col] == p[r][col];
      }
      EXPECT_TRUE(std::isfinite(colour.neutral[r])) << c.name;
    }
    EXPECT_EQ(same, c.keepsProPhoto) << c.name;
    const bool unit = colour.neutral[0] == 1.0 && colour.neutral[1] == 1.0 && colour.neutral[2] == 1.0;
    EXPECT_EQ(unit, c.unitNeutral) << c.name;
  }
}

TEST(X3F, StandInKitNeedsUncalibratedColour) {
  std::vector<int16> pixels{-5, 7, 9, 100, 200, 300};
  real64 results[27];
  // Two pixels in one row, three interleaved samples each. A refusal shows as a nonzero result,
  // which wz_foveon_kit_check turns into an exception.
  EXPECT_NE(wz_foveon_kit_process(false, pixels, 2, 1, results), 0);
  EXPECT_EQ(DngErrorOf([&] { wz_foveon_kit_check(wz_foveon_kit_process(false, pixels, 2, 1, results)); }),
            dng_error_bad_format);
  // ASSERT, because results is filled only by a successful call and is read below.
  ASSERT_EQ(wz_foveon_kit_process(true, pixels, 2, 1, results), 0);
  EXPECT_EQ(pixels, (std::vector<int16>{-5, 7, 9, 100, 200, 300}));
  const real64 expected[27] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_TRUE(std::equal(std::begin(results), std::end(results), std::begin(expected)));
  // Zero throws nothing, and a code outside the known ones, such as -1, counts as bad format.
  const struct {
    int32 result, error;
  } codes[] = {{0, 0},
               {1, dng_error_user_cancel},
               {2, dng_error_memory_full},
               {3, dng_error_bad_format},
               {-1, dng_error_bad_format}};
  for (const auto& c : codes) EXPECT_EQ(DngErrorOf([&] { wz_foveon_kit_check(c.result); }), c.error) << c.result;
}

TEST(X3F, BlackOffsetFromTheDarkestPixels) {
  // a million pixels allow 100 below the offset: 150 at -3 exceed them
  std::vector<int16> pixels(3'000'000, 500);
  // A pixel counts by its largest sample, and only if all three are negative, so these count at -3
  // despite the -300. From the dark end, the 90 pixels at -256 are within 100 and these bring the
  // total to 240, so the offset is 3.
  for (int i = 0; i < 150; ++i) {
    pixels[3 * i] = -3;
    pixels[3 * i + 1] = -10;
    pixels[3 * i + 2] = -300;
  }
  for (int i = 150; i < 240; ++i) pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = -400;  // counted at -256
  pixels[3000] = 16383;
  pixels[3001] = 16385;
  // The white level rises with the offset: 16383 + 3. Sample 3001 would reach 16388 and is held at
  // 16386.
  EXPECT_EQ(wz_x3f_remove_black_offset(pixels), 16386u);
  EXPECT_EQ(pixels[0], 0);  // -3 + 3 is below 1
  EXPECT_EQ(pixels[1000], 503);
  EXPECT_EQ(pixels[3000], 16386);
  EXPECT_EQ(pixels[3001], 16386);  // clipped to the white level

  // 90 pixels at -256 stay within the allowance: no offset
  std::vector<int16> few(3'000'000, 500);
  for (int i = 0; i < 90; ++i) few[3 * i] = few[3 * i + 1] = few[3 * i + 2] = -400;
  // Its pixel also holds two samples of 500, so it adds nothing to the count, yet the negative
  // sample itself still becomes 0 without an offset.
  few[1000] = -7;  // not all samples negative
  EXPECT_EQ(wz_x3f_remove_black_offset(few), 16383u);
  EXPECT_EQ(few[0], 0);
  EXPECT_EQ(few[1000], 0);
  EXPECT_EQ(few[1001], 500);
}

}  // namespace
