// Tags and directories as they go into a file: value bytes in both byte
// orders, entry order, sizes and even offsets, the image-structure tag set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/files/dng_tag_values.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_noise_profile.h"

namespace tag_write_test {

namespace {

std::string Bytes(dng_memory_stream& s) {
  std::string out(static_cast<size_t>(s.Length()), '\0');
  s.Flush();
  s.SeekForRead(0);
  s.ReadBytes(out.data(), static_cast<uint32>(out.size()));
  return out;
}

template <typename F>
std::string Written(bool bigEndian, F&& f) {
  dng_memory_stream s(gDefaultDNGAllocator);
  // The order has to be set before f runs, because numbers are put into the stream's order as they
  // are written.
  s.SetBigEndian(bigEndian);
  f(s);
  return Bytes(s);
}

std::string Put(const tiff_tag& tag, bool bigEndian = false) {
  return Written(bigEndian, [&](dng_stream& s) { tag.Put(s); });
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte such as 0xC3 in a signed char would be negative and give an
  // index below the digit table.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Gives 0 when nothing is thrown. Exceptions of other types aren't caught here and reach the test
// framework.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(TagWriteTest, NumbersFollowTheStreamByteOrder) {
  const uint16 shorts[3] = {0x0102, 0x0304, 0x0506};
  tag_uint16_ptr s(300, shorts, 3);
  EXPECT_EQ(Hex(Put(s, false)), "02 01 04 03 06 05");
  EXPECT_EQ(Hex(Put(s, true)), "01 02 03 04 05 06");

  tag_real64 d(400, 1.0);
  // 1.0 is 0x3FF0000000000000 as an IEEE double, so swapping shows at once which end came first.
  EXPECT_EQ(Hex(Put(d, false)), "00 00 00 00 00 00 F0 3F");
  EXPECT_EQ(Hex(Put(d, true)), "3F F0 00 00 00 00 00 00");

  tag_urational r(500, dng_unsigned_rational(1, 0x01020304));
  EXPECT_EQ(Hex(Put(r, true)), "00 00 00 01 01 02 03 04");

  // Bytes and undefined data are never swapped.
  const uint8 raw[3] = {1, 2, 3};
  tag_data_ptr u(600, ttUndefined, 3, raw);
  EXPECT_EQ(Hex(Put(u, true)), "01 02 03");
}

TEST(TagWriteTest, Strings) {
  struct Case {
    const char* text;
    bool forceASCII;
    uint16 type;
    uint32 count;
  } cases[] = {
      {"hello", false, ttAscii, 6},
      {"", false, ttAscii, 1},
      {"caf\xC3\xA9", false, ttByte, 6},
      {"caf\xC3\xA9", true, ttAscii, 6},
  };
  // Text outside ASCII is written as BYTE unless ASCII is forced, and the bytes are the same
  // either way. The accented letter takes two bytes in UTF-8, so that word has five bytes and,
  // with its terminator, a count of 6.
  for (const Case& c : cases) {
    tag_string t(270, dng_utf8_string(c.text), c.forceASCII);
    EXPECT_EQ(t.Type(), c.type) << c.text;
    EXPECT_EQ(t.Count(), c.count) << c.text;
    EXPECT_EQ(Put(t), std::string(c.text) + std::string(1, '\0'));
  }
}

TEST(TagWriteTest, EncodedText) {
  tag_encoded_text empty(37510, dng_utf8_string(""));
  // Empty text still has the eight-byte character code in front, and no terminator is added.
  EXPECT_EQ(empty.Count(), 8u);
  EXPECT_EQ(Put(empty), std::string("ASCII\0\0\0", 8));

  tag_encoded_text ascii(37510, dng_utf8_string("hi"));
  EXPECT_EQ(Put(ascii), std::string("ASCII\0\0\0hi", 10));

  // U+00E9 and U+1F600 (a surrogate pair): three UTF-16 units.
  tag_encoded_text wide(37510, dng_utf8_string("\xC3\xA9\xF0\x9F\x98\x80"));
  // The eight-byte code is followed by three units of two bytes. The code keeps its order in both
  // streams while the units are swapped; substr(24) skips it, as eight bytes take 24 characters in
  // Hex.
  EXPECT_EQ(wide.Count(), 8u + 6u);
  EXPECT_EQ(Hex(Put(wide, true)), "55 4E 49 43 4F 44 45 00 00 E9 D8 3D DE 00");
  EXPECT_EQ(Hex(Put(wide, false)).substr(24), "E9 00 3D D8 00 DE");
}

TEST(TagWriteTest, DateTimeMatrixAndPatterns) {
  dng_calendar_time dt;
  dt.fYear = 2009;
  dt.fMonth = 7;
  dt.fDay = 4;
  dt.fHour = 13;
  dt.fMinute = 5;
  dt.fSecond = 9;
  tag_exif_date_time when(306, dt);
  // Nineteen characters and the terminator make 20. Single digits are padded with a zero to keep
  // that length.
  EXPECT_EQ(when.Count(), 20u);
  EXPECT_EQ(Put(when), std::string("2009:07:04 13:05:09\0", 20));

  dng_matrix m(2, 2);
  m[0][0] = 1.0;
  // Entries are rounded to ten-thousandths: -1234.56 becomes -1235, and the 0.4 that 0.00004 gives
  // below becomes 0.
  m[0][1] = -0.123456;
  m[1][0] = 0.00004;
  m[1][1] = 2.5;
  tag_matrix mt(50721, m);
  EXPECT_EQ(mt.Count(), 4u);
  const auto* e = static_cast<const dng_signed_rational*>(mt.Data());
  EXPECT_EQ(e[0], dng_signed_rational(10000, 10000));
  EXPECT_EQ(e[1], dng_signed_rational(-1235, 10000));
  EXPECT_EQ(e[2], dng_signed_rational(0, 10000));
  EXPECT_EQ(e[3], dng_signed_rational(25000, 10000));

  // G R / B G goes out column by column after the column and row counts.
  uint8 pattern[8][8] = {};
  pattern[0][0] = 1;
  pattern[0][1] = 0;
  pattern[1][0] = 2;
  pattern[1][1] = 1;
  tag_cfa_pattern cfa(tcCFAPatternExif, 2, 2, pattern);
  EXPECT_EQ(cfa.Count(), 8u);
  EXPECT_EQ(Hex(Put(cfa, true)), "00 02 00 02 01 02 00 01");

  const uint8 iptc[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  tag_iptc block(iptc, 10);
  // The count is in units of four bytes, so 10 bytes need 3 units and two zeros are added to fill
  // 12.
  EXPECT_EQ(block.Count(), 3u);
  EXPECT_EQ(Hex(Put(block, true)), "01 02 03 04 05 06 07 08 09 0A 00 00");
}

TEST(TagWriteTest, NoiseProfileAndProfileBytes) {
  std::vector<dng_noise_function> f(4, dng_noise_function(2e-5, 1e-7));
  tag_dng_noise_profile four(dng_noise_profile{f});
  // Two doubles for each function make 8 values. Four functions are the most the tag takes, and a
  // fifth throws.
  EXPECT_EQ(four.Count(), 8u);
  EXPECT_EQ(four.Code(), 51041);
  f.push_back(dng_noise_function(1, 0));
  EXPECT_EQ(ErrorOf([&] { tag_dng_noise_profile five(dng_noise_profile{f}); }), dng_error_program);

  // The null pointer decides: the length of 100 is ignored and the tag counts as empty.
  tag_icc_profile none(nullptr, 100);
  EXPECT_EQ(none.Count(), 0u);
  tag_xmp noXmp;
  EXPECT_EQ(noXmp.Count(), 0u);
  EXPECT_EQ(noXmp.Code(), 700);
}

TEST(TagWriteTest, DirectoryOrderAndLayout) {
  // Equal codes keep their adding order.
  tag_uint16 a(259, 1), b(256, 10), c(50975, 2), d(256, 20);
  dng_tiff_directory dir;
  for (const tiff_tag* t : {static_cast<const tiff_tag*>(&a), static_cast<const tiff_tag*>(&b),
                            static_cast<const tiff_tag*>(&c), static_cast<const tiff_tag*>(&d)})
    dir.AddTag(t);
  ASSERT_EQ(dir.EntryCount(), 4u);
  // Entries are sorted by code, whatever the order of adding: 256 twice, then 259, then 50975.
  EXPECT_EQ(dir.Entry(0), &b);
  EXPECT_EQ(dir.Entry(1), &d);
  EXPECT_EQ(dir.Entry(2), &a);
  EXPECT_EQ(dir.Entry(3), &c);

  dng_tiff_directory one;
  tag_uint16 v(274, 0x0A0B);
  one.AddTag(&v);
  // Two bytes for the entry count, 12 for the entry and 4 for the offset of the next directory.
  // The SHORT sits at the start of its four-byte value field, with zeros after it.
  EXPECT_EQ(one.Size(), 18u);
  EXPECT_EQ(Hex(Written(false, [&](dng_stream& s) { one.Put(s); })),
            "01 00 12 01 03 00 01 00 00 00 0B 0A 00 00 00 00 00 00");

  dng_tiff_directory empty;
  // A directory without entries has no size and writes nothing, not even a count of 0.
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(Written(false, [&](dng_stream& s) { empty.Put(s); }), "");
}

TEST(TagWriteTest, OutOfLineValuesStartEven) {
  tag_string text(271, dng_utf8_string("abcd"));
  tag_urational rate(282, dng_unsigned_rational(300, 1));
  dng_tiff_directory dir;
  dir.AddTag(&rate);
  dir.AddTag(&text);
  // The directory takes 2 + 2 * 12 + 4 = 30 bytes. The text has five bytes with its terminator,
  // too many for the value field, so it follows and is padded to 6; the rational adds 8.
  EXPECT_EQ(dir.Size(), 44u);

  struct Case {
    dng_tag_offset_mode mode;
    uint64 base;
    uint32 first;  // where the text's value is said to lie
  } cases[] = {
      {dng_tag_offset_absolute, 0, 10 + 30},
      {dng_tag_offset_explicit_base, 8, 8 + 30},
      {dng_tag_offset_relative, 0, 30},
  };
  // Ten zeros come before the directory, so the three modes give different offsets for the same
  // bytes. Absolute counts from the start of the stream, 10 + 30 = 40. An explicit base of 8 takes
  // the place of the 10, giving 38. Relative counts from the directory itself.
  for (const Case& c : cases) {
    const std::string out = Written(true, [&](dng_stream& s) {
      s.WriteZeros(10);
      dir.Put(s, c.mode, c.base);
    });
    ASSERT_EQ(out.size(), 10u + 44u);
    auto u32 = [&](size_t at) {
      // The casts to uint8 keep a byte of 0x80 or more from being sign-extended into the higher
      // bytes.
      return uint32(uint8(out[at])) << 24 | uint32(uint8(out[at + 1])) << 16 | uint32(uint8(out[at + 2])) << 8 |
             uint32(uint8(out[at + 3]));
    };
    // The value field lies 8 bytes into an entry, and the entries start at 2 and 14. The text,
    // code 271, comes first although it was added last.
    EXPECT_EQ(u32(10 + 2 + 8), c.first);
    EXPECT_EQ(u32(10 + 14 + 8), c.first + 6);
    EXPECT_EQ(u32(10 + 26), 0u);  // the chain ends here
    EXPECT_EQ(out.substr(10 + 30, 6), std::string("abcd\0\0", 6));
    EXPECT_EQ(Hex(out.substr(10 + 36, 8)), "00 00 01 2C 00 00 00 01");
  }
}

TEST(TagWriteTest, TooManyTags) {
  // The directory stores plain pointers. Holding the tags through unique_ptr keeps their addresses
  // fixed while the vector grows.
  std::vector<std::unique_ptr<tag_uint16>> tags;
  dng_tiff_directory dir;
  for (uint16 i = 0; i < 100; ++i) {
    tags.push_back(std::make_unique<tag_uint16>(i, i));
    dir.AddTag(tags.back().get());
  }
  tag_uint16 extra(1000, 0);
  // A directory takes 100 tags, and the next one throws.
  EXPECT_EQ(ErrorOf([&] { dir.AddTag(&extra); }), dng_error_program);
}

TEST(TagWriteTest, BasicTagSet) {
  dng_ifd info;
  info.fImageWidth = 1000;
  info.fImageLength = 600;
  info.fBitsPerSample[0] = 16;
  info.fSamplesPerPixel = 1;
  info.fPhotometricInterpretation = piCFA;
  info.fCompression = ccUncompressed;
  info.fUsesTiles = true;
  info.fTileWidth = 256;
  info.fTileLength = 256;

  auto codes = [](const dng_tiff_directory& dir) {
    std::vector<uint32> out;
    for (uint32 i = 0; i < dir.EntryCount(); ++i) out.push_back(dir.Entry(i)->Code());
    return out;
  };
  auto find = [](const dng_tiff_directory& dir, uint32 code) -> const tiff_tag* {
    for (uint32 i = 0; i < dir.EntryCount(); ++i)
      if (dir.Entry(i)->Code() == code) return dir.Entry(i);
    return nullptr;
  };

  {
    dng_tiff_directory dir;
    dng_basic_tag_set set(dir, info);
    // Partial tiles count: 1000 / 256 needs 4 across and 600 / 256 needs 3 down, which makes 12.
    EXPECT_EQ(set.TileCount(), 12u);
    EXPECT_EQ(codes(dir), (std::vector<uint32>{254, 256, 257, 258, 259, 262, 277, 284, 322, 323, 324, 325}));
    EXPECT_EQ(find(dir, 324)->Count(), 12u);
    // Offsets and byte counts are filled in after the tags have joined the directory. The tags'
    // data shows the change, so a directory can be laid out before the position of its tiles is
    // known.
    set.SetTileOffset(11, 1234);
    set.SetTileByteCount(11, 77);
    EXPECT_EQ(static_cast<const uint32*>(find(dir, 324)->Data())[11], 1234u);
    EXPECT_EQ(static_cast<const uint32*>(find(dir, 325)->Data())[11], 77u);
  }

  // 12 bits, strips, three float samples with a predictor, interleaved rows.
  info.fBitsPerSample[0] = 12;
  info.fSamplesPerPixel = 3;
  info.fPhotometricInterpretation = piLinearRaw;
  info.fUsesTiles = false;
  info.fUsesStrips = true;
  info.fTileWidth = 1000;
  info.fTileLength = 100;
  info.fPredictor = 3;
  info.fSampleFormat[0] = info.fSampleFormat[1] = info.fSampleFormat[2] = 3;
  info.fRowInterleaveFactor = 2;
  info.fSubTileBlockRows = 2;
  info.fSubTileBlockCols = 2;
  info.fExtraSamplesCount = 1;
  info.fExtraSamples[0] = 2;
  {
    dng_tiff_directory dir;
    dng_basic_tag_set set(dir, info);
    // 600 rows in strips of 100 make 6.
    EXPECT_EQ(set.TileCount(), 6u);
    EXPECT_EQ(codes(dir), (std::vector<uint32>{254, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284, 317, 338,
                                               339, 50974, 50975}));
    EXPECT_EQ(find(dir, 258)->Count(), 3u);
    EXPECT_EQ(find(dir, 339)->Count(), 3u);
  }
}

}  // namespace

}  // namespace tag_write_test
