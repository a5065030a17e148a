// The lossless JPEG encoder: streams must decode back exactly through our
// decoder, with the segment layout and table choices the format fixes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/files/dng_lossless_jpeg.h"
#include "dng/files/dng_lossless_jpeg_encode.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"

namespace {

std::string Encode(const std::vector<uint16>& samples, uint32 rows, uint32 columns, uint32 channels, uint32 bits,
                   int32 rowStep = -1, int32 colStep = -1, bool bigEndianStream = false) {
  dng_memory_allocator allocator;
  dng_memory_stream stream(allocator);
  stream.SetBigEndian(bigEndianStream);
  encode_lossless_jpeg(samples.data(), rows, columns, channels, bits, rowStep < 0 ? int32(columns * channels) : rowStep,
                       colStep < 0 ? int32(channels) : colStep, stream);
  EXPECT_EQ(stream.IsBigEndian(), bigEndianStream);
  stream.Flush();
  std::string out(size_t(stream.Length()), '\0');
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(out.data(), uint32(out.size()));
  return out;
}

class Collect : public dng_spooler {
 public:
  void Spool(const void* data, uint32 count) override {
    const uint16* p = static_cast<const uint16*>(data);
    samples.insert(samples.end(), p, p + count / 2);
  }
  std::vector<uint16> samples;
};

std::vector<uint16> Decode(const std::string& jpeg, bool& complete) {
  dng_stream stream(jpeg.data(), uint32(jpeg.size()));
  Collect spooler;
  complete = decode_lossless_jpeg(stream, spooler, false, 0, ~uint64(0));
  return spooler.samples;
}

uint32 U16(const std::string& s, size_t at) { return uint32(uint8(s[at])) << 8 | uint8(s[at + 1]); }

// Segment markers in order, with the offset of each.
std::vector<std::pair<uint32, size_t>> Segments(const std::string& s) {
  std::vector<std::pair<uint32, size_t>> out;
  size_t at = 2;
  out.push_back({U16(s, 0), 0});
  while (at + 4 <= s.size()) {
    const uint32 marker = U16(s, at);
    out.push_back({marker, at});
    if (marker == 0xFFDA) break;
    at += 2 + U16(s, at + 2);
  }
  out.push_back({U16(s, s.size() - 2), s.size() - 2});
  return out;
}

// Code lengths of a DHT segment at the offset, by value.
std::vector<std::pair<uint32, uint32>> Table(const std::string& s, size_t at) {
  std::vector<std::pair<uint32, uint32>> out;
  size_t v = at + 5 + 16;
  for (uint32 l = 1; l <= 16; ++l) {
    for (uint32 i = 0; i < uint8(s[at + 4 + l]); ++i) out.push_back({uint8(s[v++]), l});
  }
  return out;
}

TEST(LosslessJpegEncodeTest, RoundTripsThroughOurDecoder) {
  struct Case {
    const char* name;
    uint32 rows, columns, channels, bits;
    int kind;  // 0 random, 1 constant at the start value, 2 extremes, 3 gradient, 4 sparse
  };
  const Case cases[] = {
      {"16-bit noise, 1 channel", 37, 53, 1, 16, 0},
      {"14-bit noise, 2 channels", 16, 40, 2, 14, 0},
      {"12-bit noise, 3 channels", 9, 21, 3, 12, 0},
      {"8-bit noise, 4 channels", 5, 7, 4, 8, 0},
      {"2-bit, 1x1", 1, 1, 1, 2, 0},
      {"constant", 8, 8, 1, 16, 1},
      {"0 and 65535 alternate", 6, 31, 2, 16, 2},
      {"gradient, 10-bit", 64, 64, 1, 10, 3},
      {"one row, 4 channels", 1, 300, 4, 16, 0},
      {"one column", 200, 1, 1, 16, 0},
      {"mostly flat with spikes", 40, 40, 1, 16, 4},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.rows * 131 + c.columns);
    const uint32 n = c.rows * c.columns * c.channels;
    const uint32 top = (1u << c.bits) - 1;
    std::vector<uint16> s(n);
    for (uint32 i = 0; i < n; ++i) {
      switch (c.kind) {
        case 0: s[i] = uint16(rng() & top); break;
        case 1: s[i] = uint16(1u << (c.bits - 1)); break;
        case 2: s[i] = (i / c.channels + i % c.channels) % 2 ? 65535 : 0; break;
        case 3: s[i] = uint16((i % c.columns + i / c.columns * 3) & top); break;
        default: s[i] = rng() % 97 == 0 ? uint16(rng() & top) : 500; break;
      }
    }
    const std::string jpeg = Encode(s, c.rows, c.columns, c.channels, c.bits);
    bool complete = false;
    EXPECT_EQ(Decode(jpeg, complete), s) << c.name;
    EXPECT_TRUE(complete) << c.name;
    // Every DHT keeps to 16-bit codes.
    for (auto [marker, at] : Segments(jpeg)) {
      if (marker == 0xFFC4) {
        for (auto [value, length] : Table(jpeg, at)) EXPECT_LE(value, 16u) << c.name;
      }
    }
  }
}

TEST(LosslessJpegEncodeTest, StepsSelectASubViewAndTheStreamOrderIsKept) {
  // A 3 x 4 pixel window of 2 channels inside rows of 10 pixels of 3
  // samples: the third sample of every pixel is skipped.
  std::vector<uint16> big(5 * 30);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint16(i * 977);
  const uint16* origin = big.data() + 30 + 3;
  std::vector<uint16> expect;
  for (uint32 r = 0; r < 3; ++r) {
    for (uint32 c = 0; c < 4; ++c) {
      expect.push_back(origin[r * 30 + c * 3]);
      expect.push_back(origin[r * 30 + c * 3 + 1]);
    }
  }
  for (bool big_endian : {false, true}) {
    dng_memory_allocator allocator;
    dng_memory_stream stream(allocator);
    stream.SetBigEndian(big_endian);
    stream.WriteUInt16(0x1234);  // the stream's own order outside the tile
    encode_lossless_jpeg(origin, 3, 4, 2, 16, 30, 3, stream);
    EXPECT_EQ(stream.IsBigEndian(), big_endian);
    stream.Flush();
    std::string out(size_t(stream.Length()), '\0');
    stream.SetPositionUnchecked(0);
    stream.ReadBytes(out.data(), uint32(out.size()));
    EXPECT_EQ(out.substr(0, 2), big_endian ? "\x12\x34" : "\x34\x12");
    bool complete = false;
    EXPECT_EQ(Decode(out.substr(2), complete), expect);
    EXPECT_EQ(out.substr(2), Encode(expect, 3, 4, 2, 16));
  }
}

TEST(LosslessJpegEncodeTest, SegmentLayout) {
  // A constant 16-bit tile at the start value: every difference is
  // category 0, coded as the single 1-bit code 0.
  const std::vector<uint16> flat(6 * 5 * 2, 0x8000);
  const std::string jpeg = Encode(flat, 6, 5, 2, 16);
  const auto seg = Segments(jpeg);
  ASSERT_EQ(seg.size(), 6u);
  const uint32 order[] = {0xFFD8, 0xFFC3, 0xFFC4, 0xFFC4, 0xFFDA, 0xFFD9};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(seg[i].first, order[i]) << i;
  EXPECT_EQ(jpeg.substr(seg[1].second, 16), std::string("\xFF\xC3\x00\x0E\x10\x00\x06\x00\x05\x02"
                                                        "\x00\x11\x00\x01\x11\x00",
                                                        16));
  for (uint32 ch = 0; ch < 2; ++ch) {
    const size_t at = seg[2 + ch].second;
    EXPECT_EQ(U16(jpeg, at + 2), 20u);  // 19 + one value
    EXPECT_EQ(uint8(jpeg[at + 4]), ch);
    EXPECT_EQ(Table(jpeg, at), (std::vector<std::pair<uint32, uint32>>{{0, 1}}));
  }
  EXPECT_EQ(jpeg.substr(seg[4].second, 12), std::string("\xFF\xDA\x00\x0A\x02\x00\x00\x01\x10\x01\x00\x00", 12));
  // 60 one-bit codes of 0 and the 1-bit padding: 7 zero bytes then 0x0F.
  EXPECT_EQ(jpeg.substr(seg[4].second + 12, 8), std::string(7, '\0') + "\x0F");
  EXPECT_EQ(jpeg.size(), seg[4].second + 12 + 8 + 2);
}

TEST(LosslessJpegEncodeTest, ExtremeDifferencesAndStuffing) {
  // 0 after the start value 32768 is a difference of -32768 (category 16,
  // no extra bits); 65535 after 0 wraps to -1. Steps of +32767 write 15
  // one bits each, so 0xFF bytes must be stuffed.
  std::vector<uint16> s;
  for (uint32 i = 0; i < 32; ++i) s.push_back(i % 2 ? 65535 : 0);
  for (uint32 i = 0; i < 32; ++i) s.push_back(uint16(s.back() + 0x7FFF));
  const std::string jpeg = Encode(s, 4, 16, 1, 16);
  bool complete = false;
  EXPECT_EQ(Decode(jpeg, complete), s);
  const auto seg = Segments(jpeg);
  const auto table = Table(jpeg, seg[2].second);
  bool has16 = false;
  for (auto [value, length] : table) has16 |= value == 16;
  EXPECT_TRUE(has16);
  const size_t data = seg[3].second + 2 + U16(jpeg, seg[3].second + 2);
  uint32 stuffed = 0;
  for (size_t i = data; i + 2 < jpeg.size(); ++i) {
    if (uint8(jpeg[i]) != 0xFF) continue;
    EXPECT_EQ(uint8(jpeg[i + 1]), 0) << i;
    ++stuffed;
    ++i;
  }
  EXPECT_GT(stuffed, 0u);
}

TEST(LosslessJpegEncodeTest, TablesAboveSixteenBitsFallBackToEqualCounts) {
  // Fibonacci counts over categories 0..16 (with the reserved entry) give a
  // code of 17 bits or more.
  uint32 freq[257] = {};
  uint32 a = 1, b = 1;
  for (uint32 c = 0; c <= 16; ++c) {
    freq[16 - c] = a;
    const uint32 t = a + b;
    a = b;
    b = t;
  }
  dng_huff_table table;
  EXPECT_FALSE(dng_lossless_encoder::GenHuffCoding(table, freq));

  // The same distribution as a tile: differences of every category with
  // those counts, in one channel of 1 row.
  std::vector<uint16> s;
  uint32 prev = 0x8000;
  for (uint32 c = 0; c <= 16; ++c) {
    for (uint32 k = 0; k < freq[c]; ++k) {
      const uint32 d = c == 0 ? 0 : c == 16 ? 0x8000 : (1u << (c - 1));
      prev = (prev + d) & 0xFFFF;
      s.push_back(uint16(prev));
    }
  }
  const std::string jpeg = Encode(s, 1, uint32(s.size()), 1, 16);
  bool complete = false;
  EXPECT_EQ(Decode(jpeg, complete), s);
  const auto table2 = Table(jpeg, Segments(jpeg)[2].second);
  ASSERT_EQ(table2.size(), 17u);
  uint32 values = 0;
  for (auto [value, length] : table2) {
    values |= 1u << value;
    EXPECT_LE(length, 5u);
  }
  EXPECT_EQ(values, 0x1FFFFu);

  // Equal counts: 17 values plus the reserved entry give fourteen 4-bit and
  // four 5-bit codes, one of which (the reserved entry's) is dropped.
  uint32 flat[257] = {};
  for (uint32 c = 0; c <= 16; ++c) flat[c] = 1;
  ASSERT_TRUE(dng_lossless_encoder::GenHuffCoding(table, flat));
  EXPECT_EQ(table.bits[4], 14);
  EXPECT_EQ(table.bits[5], 3);
  EXPECT_EQ(table.huffval[16], 16);
}

TEST(LosslessJpegEncodeTest, TieBreaksPickTheLargestSymbol) {
  // Three counts of one: the reserved entry and category 2 are joined first,
  // so the largest values get the longest codes.
  uint32 freq[257] = {};
  freq[0] = 4;
  freq[1] = 1;
  freq[2] = 1;
  dng_huff_table table;
  ASSERT_TRUE(dng_lossless_encoder::GenHuffCoding(table, freq));
  EXPECT_EQ(table.bits[1], 1);
  EXPECT_EQ(table.bits[2], 1);
  EXPECT_EQ(table.bits[3], 1);
  EXPECT_EQ(table.huffval[0], 0);
  EXPECT_EQ(table.huffval[1], 1);
  EXPECT_EQ(table.huffval[2], 2);
}

TEST(LosslessJpegEncodeTest, RefusesTilesItCannotDescribe) {
  const std::vector<uint16> s(16, 0);
  struct Bad {
    uint32 rows, columns, channels, bits;
  };
  for (const Bad& b : {Bad{0, 4, 1, 16}, Bad{4, 0, 1, 16}, Bad{65536, 1, 1, 16}, Bad{1, 65536, 1, 16}, Bad{2, 2, 0, 16},
                       Bad{2, 2, 5, 16}, Bad{2, 2, 1, 1}, Bad{2, 2, 1, 17}}) {
    dng_memory_allocator allocator;
    dng_memory_stream stream(allocator);
    int32 code = 0;
    try {
      encode_lossless_jpeg(s.data(), b.rows, b.columns, b.channels, b.bits, 4, 1, stream);
    } catch (const dng_exception& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, dng_error_program) << b.rows << " " << b.columns << " " << b.channels << " " << b.bits;
    EXPECT_EQ(stream.Length(), 0u);
  }
}

}  // namespace
