// Phase One raw data: hand-made length codes, written rows decoded back to
// their mosaic, and the opcodes the black tables become.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/PhaseOneFileWriter.h"
#include "tests/support/PhaseOneWriter.h"

namespace phase_one_decoder_test {

namespace {

using kestrin_test::PhaseOneBitWriter;

// Decodes the words as one row of count samples. A row starts with both column parities raw and
// both predictors at 0, so a test that wants another state has to code its way there.
std::vector<uint16> DecodeBits(const std::string& words, uint32 count) {
  dng_stream stream(words.data(), uint32(words.size()));
  stream.SetLittleEndian();
  std::vector<uint16> out(count);
  wz_phaseone_bit_decoder::DecodeRow(stream, out.data(), count);
  return out;
}

// Smooth same-parity neighbours with now and then a jump that needs raw
// samples or the longest codes.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 seed) {
  // The seed alone fixes the samples: mt19937 gives the same sequence everywhere, so a failing
  // mosaic can be reproduced.
  std::mt19937 rng(seed);
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) {
    const uint32 kind = rng() % 16;
    // The neighbour is taken on the flat index, so the first two samples of a later row follow the
    // end of the row above. Only the first two samples of the mosaic start from 2000.
    const int32 base = i >= 2 ? m[i - 2] : 2000;
    // Kind 0 cancels base and leaves a random 16-bit value; kinds 1 to 3 step by -4000 to 3999;
    // the other twelve by -30 to 29.
    const int32 step = kind == 0  ? int32(rng() % 65536) - base
                       : kind < 4 ? int32(rng() % 8000) - 4000
                                  : int32(rng() % 60) - 30;
    // The sum may leave the 16-bit range and wraps there: 10 - 30 becomes 65516.
    m[i] = uint16(base + step);
  }
  return m;
}

TEST(PhaseOneDecoder, LengthCodesSelectTheirTableEntry) {
  // Every table entry by its code; the odd columns keep 14 with one 1 bit
  // and so stay raw. Even differences of +1 make the samples 1, 2, 3, 4.
  const uint32 lengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};
  for (uint32 index = 0; index < 10; ++index) {
    // An entry's code is a run of zeros for its pair and one bit for its place in the pair. Index
    // 7 (length 12) is 0000, a closing 1, then 1; index 9 (length 13) is 00000 and 1, with no
    // closing bit because five zeros is the longest run.
    const uint32 zeros = index / 2 + 1, n = lengths[index];
    PhaseOneBitWriter bits;
    bits.Put(0, zeros);
    if (zeros < 5) bits.Put(1, 1);  // after five zeros the next bit is the index bit
    bits.Put(index % 2, 1);
    bits.Put(1, 1);
    // One pair of codes, even columns first, serves the next eight samples. An n-bit value v means
    // the difference v + 1 - 2^(n-1), so 1 << (n - 1) is +1: with 8 bits, 128 + 1 - 128. Length 14
    // is the exception: it marks 16-bit samples stored as they are, which is why that entry writes
    // 1 to 4 directly.
    for (uint32 j = 0; j < 8; ++j) {
      if (j % 2 == 1)
        bits.Put(1000 + j, 16);
      else if (n == 14)
        bits.Put(j / 2 + 1, 16);
      else
        bits.Put(1u << (n - 1), n);
    }
    EXPECT_EQ(DecodeBits(bits.Finish(), 8), (std::vector<uint16>{1, 1001, 2, 1003, 3, 1005, 4, 1007})) << index;
  }
}

TEST(PhaseOneDecoder, LengthsCarryOverAndTheTailIsRaw) {
  PhaseOneBitWriter bits;
  // Two one bits: both parities stay raw.
  bits.PutText("1 1");
  for (uint32 j = 0; j < 8; ++j) bits.Put(100 * j + 7, 16);
  // Even to length 5 (entry 6), odd kept raw: predictors carry on from the
  // raw samples, and a difference below zero wraps at 16 bits.
  bits.PutText("0000 1 0  1");
  // With 5 bits the difference is v + 1 - 16. The even predictor is the last even raw sample, 607,
  // which gives 607, 608, 593, 593.
  const std::vector<uint32> even = {15, 16, 0, 15};  // +0, +1, -15, +0
  for (uint32 j = 0; j < 4; ++j) {
    bits.Put(even[j], 5);
    bits.Put(60000 + j, 16);
  }
  // Two tail samples raw.
  bits.Put(0xFFFF, 16);
  // Eighteen samples are two groups of eight and two left over. The leftovers have no length codes
  // and take 16 bits each, even though the even length is still 5.
  bits.Put(42, 16);
  const std::vector<uint16> out = DecodeBits(bits.Finish(), 18);
  const std::vector<uint16> expect = {7,     107, 207,   307, 407,   507, 607,   707,    607,
                                      60000, 608, 60001, 593, 60002, 593, 60003, 0xFFFF, 42};
  EXPECT_EQ(out, expect);
  // Starting at 0 a difference of -1 wraps to 65535.
  PhaseOneBitWriter wrap;
  wrap.PutText("000001 1");  // even length 13
  for (uint32 j = 0; j < 4; ++j) {
    // 4094 + 1 - 4096 = -1 for each even column, so the samples count down from 65535.
    wrap.Put(4094, 13);
    wrap.Put(0, 16);
  }
  EXPECT_EQ(DecodeBits(wrap.Finish(), 8), (std::vector<uint16>{65535, 0, 65534, 0, 65533, 0, 65532, 0}));
}

TEST(PhaseOneDecoder, PlainFormatsCopyOrExchangeAndOtherFormatsAreRefused) {
  wz_host host;
  // Eight filler bytes put the samples at a non-zero offset, so a decoder that ignored fDataOffset
  // would return zeros first.
  std::string data(8, '\0');
  std::vector<uint16> truth;
  for (uint32 i = 0; i < 6 * 3; ++i) {
    // The largest value is 17 * 3001 + 5 = 51022, so no sample is cut by the 16-bit cast.
    truth.push_back(uint16(i * 3001 + 5));
    kestrin_test::PhaseOnePut16(data, truth.back());
  }
  wz_phase_one_raw_layout layout;
  layout.fDataOffset = 8;
  dng_stream stream(data.data(), uint32(data.size()));
  stream.SetLittleEndian();
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 3, 6), 1, ttShort);
  wz_decode_phaseone_plain(host, layout, stream, *image);
  EXPECT_EQ(dng_test::ImageSamples16(*image), truth);

  // Format 2: the writer's exchange under the cameras' mask and two keys
  // comes back as the truth; format 1 is refused.
  const uint16 keys[2] = {0x1234, 0xF0F0};
  std::string exchanged(8, '\0');
  for (uint16 v : kestrin_test::PhaseOneExchanged(truth, kPhaseOneExchangeMask, keys))
    kestrin_test::PhaseOnePut16(exchanged, v);
  dng_stream exchangedStream(exchanged.data(), uint32(exchanged.size()));
  exchangedStream.SetLittleEndian();
  layout.fFormat = 2;
  // The layout must carry the same two keys the samples were exchanged with, in the same order.
  layout.fKeys[0] = keys[0], layout.fKeys[1] = keys[1];
  wz_decode_phaseone_plain(host, layout, exchangedStream, *image);
  EXPECT_EQ(dng_test::ImageSamples16(*image), truth);
  layout.fFormat = 1;
  EXPECT_EQ(DngErrorOf([&] { wz_decode_phaseone_plain(host, layout, stream, *image); }), dng_error_bad_format);
  layout.fFormat = 0;
  // One byte less leaves 17 whole samples and half of the last one.
  data.resize(data.size() - 1);
  dng_stream shorter(data.data(), uint32(data.size()));
  EXPECT_EQ(DngErrorOf([&] { wz_decode_phaseone_plain(host, layout, shorter, *image); }), dng_error_end_of_file);
}

TEST(PhaseOneDecoder, WrittenRowsDecodeToTheirMosaic) {
  wz_host host;
  struct Case {
    uint32 format, width, height;
  };
  // The widths cover whole groups of eight (64), groups with a three-sample tail (67 = 8 * 8 + 3),
  // and a row shorter than one group (7), which is raw throughout.
  for (const Case& c : {Case{3, 64, 10}, Case{5, 67, 5}, Case{3, 7, 3}}) {
    const std::vector<uint16> truth = Mosaic(c.width, c.height, c.width);
    wz_phase_one_raw_layout layout;
    // The writer fills in the layout as it builds the data, so the layout is only valid for
    // decoding after this call.
    const std::string data = kestrin_test::PhaseOneBlob(truth, c.width, c.height, c.format, {}, layout);
    dng_stream stream(data.data(), uint32(data.size()));
    stream.SetLittleEndian();
    wz_negative negative(host);
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(c.height), int32(c.width)), 1, ttShort);
    wz_decode_phaseone_compressed(*image, host, negative, stream, layout);
    // The samples are compared before any curve or scale: the decoder leaves both to the opcodes
    // checked below.
    EXPECT_EQ(dng_test::ImageSamples16(*image), truth) << c.width;

    dng_opcode_sequence& list = negative.OpcodeList1();
    // Format 5 puts its table ahead of the scale that both formats get; the order matters because
    // the table's output is what gets scaled.
    ASSERT_EQ(list.Count(), c.format == 5 ? 2u : 1u);
    if (c.format == 5) {
      const auto* map = dynamic_cast<const dng_opcode_MapTable*>(&list.Entry(0));
      ASSERT_NE(map, nullptr);
      // The table is a curve, not a line: 2 gives 1, where a straight line to 16383 at 255 would
      // give about 128.
      EXPECT_EQ(map->Table()[0], 0);
      EXPECT_EQ(map->Table()[1], 0);
      EXPECT_EQ(map->Table()[2], 1);
      EXPECT_EQ(map->Table()[255], 16383);
    }
    const auto* poly = dynamic_cast<const dng_opcode_MapPolynomial*>(&list.Entry(list.Count() - 1));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Degree(), 1u);
    EXPECT_EQ(poly->Coefficient(0), 0.0);
    // Times 4 brings the 14-bit range up to 16 bits: 16383 becomes 65532.
    EXPECT_EQ(poly->Coefficient(1), 4.0);
    EXPECT_EQ(poly->AreaSpec().Area(), dng_int_rect(0, 0, int32(c.height), int32(c.width)));
  }
}

struct BlackResult {
  uint32 black;
  std::vector<dng_int_rect> areas;
  std::vector<std::vector<real32>> tables;
};

// Decodes a small format 3 image with the given black tables and collects what they became: the
// black level left in the layout, and the area and values of each delta opcode, in list order.
BlackResult DecodeBlack(const kestrin_test::PhaseOneBlackTables& tables, uint32 splitRow, uint32 splitColumn) {
  wz_host host;
  const uint32 width = 16, height = 6;
  const std::vector<uint16> truth = Mosaic(width, height, 3);
  wz_phase_one_raw_layout layout;
  const std::string data = kestrin_test::PhaseOneBlob(truth, width, height, 3, tables, layout);
  // Set after the writer has filled the layout. The level is odd so that halving it shows which
  // part receives the remainder.
  layout.fBlackLevel = 1001;
  layout.fSplitRow = splitRow;
  layout.fSplitColumn = splitColumn;
  dng_stream stream(data.data(), uint32(data.size()));
  stream.SetLittleEndian();
  wz_negative negative(host);
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
  wz_decode_phaseone_compressed(*image, host, negative, stream, layout);
  EXPECT_EQ(dng_test::ImageSamples16(*image), truth);
  // The decoder changes the layout it is given, so the black level is read only after decoding.
  BlackResult result{layout.fBlackLevel, {}, {}};
  dng_opcode_sequence& list = negative.OpcodeList1();
  // Entry 0 is the scale polynomial, which is no row or column table; the reference cast would
  // throw on it.
  for (uint32 i = 1; i < list.Count(); ++i) {
    const auto& op = dynamic_cast<const dng_opcode_RowColTable&>(list.Entry(i));
    const bool perRow = dynamic_cast<const dng_opcode_DeltaPerRow*>(&op) != nullptr;
    // With 16 columns and 6 rows the entry count alone tells the two kinds apart, even when the
    // opcode's area is narrower or empty.
    EXPECT_EQ(perRow, op.Count() == height) << i;
    result.areas.push_back(op.AreaSpec().Area());
    result.tables.emplace_back(op.Table(), op.Table() + op.Count());
  }
  return result;
}

TEST(PhaseOneDecoder, BlackTablesBecomeDeltaOpcodes) {
  kestrin_test::PhaseOneBlackTables t;
  for (int16 c = 0; c < 16; ++c) {
    // Column entries alternate top and bottom for each column. Less the half level of 500 they
    // become 10 + c and -10 - c.
    t.columns.push_back(int16(510 + c));  // top
    t.columns.push_back(int16(490 - c));  // bottom
  }
  t.rows = {501, 502, 503, 504, 505, 400};
  std::vector<real32> top, bottom;
  for (int32 c = 0; c < 16; ++c) {
    top.push_back(real32(10 + c));
    bottom.push_back(real32(-10 - c));
  }
  // Column tables halve the black level: 1001 gives half 500 and leaves 501
  // for the row table.
  BlackResult r = DecodeBlack(t, 4, 0);
  EXPECT_EQ(r.black, 501u);
  ASSERT_EQ(r.areas.size(), 3u);
  EXPECT_EQ(r.areas[0], dng_int_rect(0, 0, 4, 16));
  EXPECT_EQ(r.areas[1], dng_int_rect(4, 0, 6, 16));
  EXPECT_EQ(r.areas[2], dng_int_rect(0, 0, 6, 16));
  EXPECT_EQ(r.tables[0], top);
  EXPECT_EQ(r.tables[1], bottom);
  // Row entries less the remaining 501: 501 gives 0 and 400 gives -101.
  EXPECT_EQ(r.tables[2], (std::vector<real32>{0, 1, 2, 3, 4, -101}));

  // A split row past the image leaves the bottom table no rows.
  r = DecodeBlack(t, 100, 0);
  ASSERT_EQ(r.areas.size(), 3u);
  // The split is limited to the six rows. The bottom opcode is still added, with an empty area, so
  // the count stays at three.
  EXPECT_EQ(r.areas[0], dng_int_rect(0, 0, 6, 16));
  EXPECT_EQ(r.areas[1], dng_int_rect(6, 0, 6, 16));

  // No split row: the column tables are ignored and the whole black level
  // goes to the left and right row tables, split at the split column.
  kestrin_test::PhaseOneBlackTables lr;
  lr.columns = t.columns;
  for (int16 r0 = 0; r0 < 6; ++r0) {
    // Entries alternate left and right for each row. Less the full level of 1001 they become r0
    // and -1 - r0.
    lr.leftRight.push_back(int16(1001 + r0));
    lr.leftRight.push_back(int16(1000 - r0));
  }
  r = DecodeBlack(lr, 0, 5);
  EXPECT_EQ(r.black, 1001u);
  ASSERT_EQ(r.areas.size(), 2u);
  EXPECT_EQ(r.areas[0], dng_int_rect(0, 0, 6, 5));
  EXPECT_EQ(r.areas[1], dng_int_rect(0, 5, 6, 16));
  EXPECT_EQ(r.tables[0], (std::vector<real32>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(r.tables[1], (std::vector<real32>{-1, -2, -3, -4, -5, -6}));
  // A split column past the image gives the right table no columns.
  r = DecodeBlack(lr, 0, 40);
  ASSERT_EQ(r.areas.size(), 2u);
  // Column 40 is limited to the width of 16, and the empty right-hand opcode stays in the list.
  EXPECT_EQ(r.areas[0], dng_int_rect(0, 0, 6, 16));
  EXPECT_EQ(r.areas[1], dng_int_rect(0, 16, 6, 16));
}

TEST(PhaseOneDecoder, DamagedTablesAreErrors) {
  wz_host host;
  const std::vector<uint16> truth = Mosaic(16, 4, 9);
  struct Case {
    const char* what;
    int32 error;
  };
  for (const Case& c :
       {Case{"no row offsets", dng_error_bad_format}, Case{"row offsets past end", dng_error_end_of_file},
        Case{"row past end", dng_error_end_of_file}, Case{"row cut short", dng_error_end_of_file},
        Case{"black table past end", dng_error_end_of_file}}) {
    // Layout and data are rebuilt for each case, so each decode meets exactly one kind of damage.
    wz_phase_one_raw_layout layout;
    std::string data = kestrin_test::PhaseOneBlob(truth, 16, 4, 3, {}, layout);
    // A std::string makes the comparisons below compare text, not pointers.
    const std::string what = c.what;
    // An offset of 0 means there is no table, which is a format error; the other cases run off the
    // end of the stream.
    if (what == "no row offsets") layout.fRowOffsetTable = 0;
    // Eight bytes hold two of the four 32-bit row offsets.
    if (what == "row offsets past end") layout.fRowOffsetTable = data.size() - 8;
    // Replaces the second row's offset with 0x7FFFFFFF, stored little-endian.
    if (what == "row past end") data.replace(layout.fRowOffsetTable + 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    if (what == "row cut short") {
      // The last row starts two bytes before the end.
      const uint32 at = uint32(data.size() - layout.fDataOffset - 2);
      // Row offsets count from fDataOffset, so that is subtracted above. Two bytes cannot hold a
      // group of eight samples, whose shortest form already needs 42 bits.
      data.replace(layout.fRowOffsetTable + 12, 4,
                   std::string{char(at), char(at >> 8), char(at >> 16), char(at >> 24)});
    }
    // Four bytes are too few for one 16-bit entry per row.
    if (what == "black table past end") layout.fRowBlackTable = data.size() - 4;
    dng_stream stream(data.data(), uint32(data.size()));
    stream.SetLittleEndian();
    wz_negative negative(host);
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 4, 16), 1, ttShort);
    EXPECT_EQ(DngErrorOf([&] { wz_decode_phaseone_compressed(*image, host, negative, stream, layout); }), c.error)
        << what;
  }
}

}  // namespace

}  // namespace phase_one_decoder_test
