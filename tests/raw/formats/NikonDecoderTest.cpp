// The NEF Huffman decoder, the 12-bit word unpacker and the two-field
// image adapter, on hand-made bit strings and on mosaics coded by the test
// writer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_even_odd_image.h"
#include "raw/formats/wz_nikon_decoder.h"
#include "raw/input/wz_host.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/NefWriter.h"

namespace {

using kestrin_test::NefBitWriter;
using kestrin_test::NefEncoder;

std::vector<uint16> Samples(const dng_image& image) {
  const std::string bytes = dng_test::ImageBytes(image);
  std::vector<uint16> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

// The code of a leaf value in a table's tree: (code, length).
std::pair<uint32, uint32> CodeOf(const wz_nef_huffman_decoder& decoder, uint32 value) {
  for (uint32 len = 1; len <= 16; ++len)
    for (uint32 code = 0; code < (1u << len); ++code)
      if (decoder.LeafFor(code, len) == int32(value)) return {code, len};
  ADD_FAILURE() << "no leaf " << value;
  return {0, 0};
}

TEST(NikonDecoder, TablesAreCompletePrefixCodes) {
  // Kraft's sum is 1 for each table: every bit pattern ends at a leaf, and
  // every leaf is reached by the code the canonical order gives it.
  for (uint32 t = 0; t < kNefTableCount; ++t) {
    double kraft = 0;
    uint32 leaves = 0;
    for (uint32 len = 1; len <= 16; ++len) {
      kraft += kNefCodeTables[t][len - 1] / double(1u << len);
      leaves += kNefCodeTables[t][len - 1];
    }
    EXPECT_EQ(kraft, 1.0) << t;
    wz_nef_huffman_decoder decoder;
    decoder.Init(t, 12);
    uint32 code = 0, i = 0;
    for (uint32 len = 1; len <= 16; ++len, code <<= 1)
      for (uint32 k = 0; k < kNefCodeTables[t][len - 1]; ++k, ++i)
        EXPECT_EQ(decoder.LeafFor(code++, len), kNefCodeTables[t][16 + i]) << t << " leaf " << i;
    EXPECT_EQ(i, leaves);
  }
}

TEST(NikonDecoder, DifferencesOfLeaves) {
  wz_host host;
  // Table 1's leaf 57 (9 bits, 3 dropped) reads 6 bits b:
  // ((2b + 1) << 3) >> 1, less 512 when bit 8 is clear. Leaf 0 reads
  // nothing, so the next code follows at once.
  struct Case {
    uint32 b;
    int32 expected;
  };
  for (const Case& c : {Case{0, 4 - 512}, Case{31, 252 - 512}, Case{32, 260}, Case{63, 508}}) {
    wz_nef_huffman_decoder decoder;
    decoder.Init(1, 12);
    const auto [zero, zeroLength] = CodeOf(decoder, 0);
    const auto [code, length] = CodeOf(decoder, 57);
    NefBitWriter bits;
    bits.Put(zero, zeroLength);
    bits.Put(code, length);
    bits.Put(c.b, 6);
    bits.Put(zero, zeroLength);
    const std::string data = bits.Finish() + std::string(4, '\0');
    dng_stream stream(data.data(), uint32(data.size()));
    decoder.SetSource(stream);
    EXPECT_EQ(decoder.DecodeDifference(), 0);
    EXPECT_EQ(decoder.DecodeDifference(), c.expected) << c.b;
    EXPECT_EQ(decoder.DecodeDifference(), 0);
    // A row's decode looks the code and its bits up together: the same
    // differences on the predictors.
    dng_stream again(data.data(), uint32(data.size()));
    decoder.Init(1, 12);
    decoder.SetVerticalPredictor(0, 0, 2048);
    decoder.SetVerticalPredictor(0, 1, 2048);
    decoder.SetSource(again);
    uint16 row[3];
    decoder.DecodeRow(row, 0, 3);
    EXPECT_EQ(std::vector<uint16>(row, row + 3), (std::vector<uint16>{2048, uint16(2048 + c.expected), 2048})) << c.b;
  }
  // Without a dropped bit: JPEG's sign extension (3 bits 011 is -4, 100 is 4).
  wz_nef_huffman_decoder decoder;
  decoder.Init(2, 12);
  const auto [code, length] = CodeOf(decoder, 3);
  NefBitWriter bits;
  bits.Put(code, length);
  bits.Put(3, 3);
  bits.Put(code, length);
  bits.Put(4, 3);
  const std::string data = bits.Finish();
  dng_stream stream(data.data(), uint32(data.size()));
  decoder.SetSource(stream);
  EXPECT_EQ(decoder.DecodeDifference(), -4);
  EXPECT_EQ(decoder.DecodeDifference(), 4);
  // The bits run out: end of file, not a zero padding taken as codes, in a
  // row's decode too.
  EXPECT_EQ(DngErrorOf([&] { decoder.DecodeDifference(); }), dng_error_end_of_file);
  dng_stream again(data.data(), uint32(data.size()));
  decoder.Init(2, 12);
  decoder.SetSource(again);
  uint16 row[3];
  EXPECT_EQ(DngErrorOf([&] { decoder.DecodeRow(row, 0, 3); }), dng_error_end_of_file);
}

TEST(NikonDecoder, PredictorsClampAndCarryOn) {
  // Row 0 of a 12-bit image: columns 0 and 1 start from the vertical
  // predictors (10 and 4090); -16 and +16 clamp to 0 and 4095, and the next
  // differences of each colour build on the clamped values.
  wz_nef_huffman_decoder decoder;
  decoder.Init(2, 12);
  decoder.SetVerticalPredictor(0, 0, 10);
  decoder.SetVerticalPredictor(0, 1, 4090);
  NefBitWriter bits;
  auto put = [&](int32 d) {
    uint32 category = 0;
    while ((uint32(d < 0 ? -d : d) >> category) != 0) ++category;
    const auto [code, length] = CodeOf(decoder, category);
    bits.Put(code, length);
    if (category) bits.Put(uint32(d > 0 ? d : d + (1 << category) - 1), category);
  };
  for (int32 d : {-16, 16, 3, -5, -1, 0}) put(d);
  // Row 2 shares row 0's predictors: they kept the clamped values.
  for (int32 d : {1, -1}) put(d);
  const std::string data = bits.Finish() + std::string(8, '\0');
  dng_stream stream(data.data(), uint32(data.size()));
  decoder.SetSource(stream);
  uint16 row[6];
  decoder.DecodeRow(row, 0, 6);
  EXPECT_EQ(std::vector<uint16>(row, row + 6), (std::vector<uint16>{0, 4095, 3, 4090, 2, 4090}));
  decoder.DecodeRow(row, 2, 2);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 4094);
}

std::vector<uint16> RandomMosaic(uint32 width, uint32 height, uint32 bits, uint32 seed) {
  // A smooth field with noise, so that small and large differences occur.
  std::mt19937 rng(seed);
  std::vector<uint16> m(size_t(width) * height);
  const uint32 top = (1u << bits) - 1;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const int32 base = int32((r * 37 + c * 11) % top);
      const int32 v = base + int32(rng() % 64) - 32 + ((rng() % 50) == 0 ? int32(rng() % top) - int32(top / 2) : 0);
      m[size_t(r) * width + c] = uint16(std::clamp(v, 0, int32(top)));
    }
  return m;
}

struct Coded {
  std::string file;  // the predictors at 0, the data at 8
  std::vector<uint16> truth;
};

Coded Code(uint32 table, uint32 bits, uint32 split, uint32 width, uint32 height, uint32 seed) {
  const uint16 vpred[4] = {100, 200, 300, 400};
  Coded c;
  c.truth = RandomMosaic(width, height, bits, seed);
  NefEncoder encoder(table, bits, split, vpred);
  const std::string data = encoder.Encode(c.truth, width, height);
  for (uint16 v : vpred) c.file += {char(v >> 8), char(v & 0xFF)};
  c.file += data;
  return c;
}

std::vector<uint16> Decode(const Coded& c, uint32 width, uint32 height, uint32 table, uint32 split, uint32 bits) {
  wz_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  dng_stream stream(c.file.data(), uint32(c.file.size()));
  stream.SetBigEndian(true);
  wz_decode_nef_compressed(*image, host, stream, 0, 8, table, split, bits);
  return Samples(*image);
}

TEST(NikonDecoder, WrittenMosaicsDecodeToTheirTruth) {
  // The lossless tables give the mosaic back; the lossy ones what their
  // codes allow, with the table switched before the split row. Decoding
  // with the table kept from the start gives something else.
  struct Case {
    uint32 table, bits, split;
  };
  const uint32 width = 40, height = 120;
  for (const Case& k : {Case{2, 12, 0}, Case{5, 14, 0}, Case{0, 12, 0}, Case{0, 12, 100}, Case{3, 14, 100}}) {
    const Coded c = Code(k.table, k.bits, k.split, width, height, k.table + 7);
    EXPECT_EQ(Decode(c, width, height, k.table, k.split, k.bits), c.truth) << k.table << " split " << k.split;
    if (k.split) {
      std::vector<uint16> unswitched;
      const int32 error = DngErrorOf([&] { unswitched = Decode(c, width, height, k.table, 0, k.bits); });
      EXPECT_TRUE(error != 0 || unswitched != c.truth) << k.table;
    }
  }
}

TEST(NikonDecoder, RefusesTablesItHasNotAndShortData) {
  const Coded c = Code(2, 12, 0, 16, 16, 3);
  // Index 5 with a split would switch to a seventh table; 6 is none.
  struct Case {
    uint32 table, split, bits;
    int32 error;
  };
  for (const Case& k : {Case{6, 0, 12, dng_error_bad_format}, Case{5, 8, 14, dng_error_bad_format},
                        Case{0xFFFFFFFF, 0, 12, dng_error_bad_format}, Case{2, 0, 0, dng_error_bad_format},
                        Case{2, 0, 17, dng_error_bad_format}}) {
    EXPECT_EQ(DngErrorOf([&] { Decode(c, 16, 16, k.table, k.split, k.bits); }), k.error) << k.table;
  }
  Coded cut = c;
  cut.file.resize(cut.file.size() / 2);
  EXPECT_EQ(DngErrorOf([&] { Decode(cut, 16, 16, 2, 0, 12); }), dng_error_end_of_file);
  cut.file.resize(6);  // not even the predictors
  EXPECT_EQ(DngErrorOf([&] { Decode(cut, 16, 16, 2, 0, 12); }), dng_error_end_of_file);
}

TEST(NikonDecoder, PackedWords) {
  const uint8 group[12] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
  uint16 s[8];
  wz_unpack12_dwords(group, s);
  EXPECT_EQ(s[0], 0x785);
  EXPECT_EQ(s[1], 0x634);
  EXPECT_EQ(s[2], 0x12F);
  EXPECT_EQ(s[7], 0x211);
  // A row of 4221 samples takes 528 groups (6336 bytes); the three padding
  // samples of the last group are dropped.
  wz_host host;
  const uint32 width = 4221, height = 2;
  std::string data(size_t(6336) * height, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131) >> 3);
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
  dng_stream stream(data.data(), uint32(data.size()));
  wz_read_packed12_dwords(host, stream, *image);
  EXPECT_EQ(stream.Position(), data.size());
  const std::vector<uint16> got = Samples(*image);
  ASSERT_EQ(got.size(), size_t(width) * height);
  for (uint32 row = 0; row < height; ++row) {
    wz_unpack12_dwords(reinterpret_cast<const uint8*>(data.data()) + row * 6336 + 527 * 12, s);
    for (uint32 k = 0; k < 5; ++k) EXPECT_EQ(got[size_t(row) * width + 527 * 8 + k], s[k]);
  }
  dng_stream cut(data.data(), uint32(data.size() - 1));
  EXPECT_EQ(DngErrorOf([&] { wz_read_packed12_dwords(host, cut, *image); }), dng_error_end_of_file);
}

TEST(NikonDecoder, EvenAndOddFields) {
  // Five target rows: the even field has rows 0, 2, 4 and the odd one 1, 3.
  wz_host host;
  std::unique_ptr<dng_image> target = host.MakeImage(dng_int_rect(0, 0, 5, 3), 1, ttShort);
  EvenOddImage even(*target, EvenOddImage::kEven), odd(*target, EvenOddImage::kOdd);
  EXPECT_EQ(even.Bounds(), dng_int_rect(0, 0, 3, 3));
  EXPECT_EQ(odd.Bounds(), dng_int_rect(0, 0, 2, 3));
  auto fill = [](dng_image& image, uint16 base) {
    std::vector<uint16> v(image.Width() * image.Height());
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(base + i);
    dng_pixel_buffer buffer;
    buffer.fArea = image.Bounds();
    buffer.fPlanes = 1;
    buffer.fColStep = 1;
    buffer.fRowStep = int32(image.Width());
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = v.data();
    image.Put(buffer);
  };
  fill(even, 100);
  fill(odd, 200);
  EXPECT_EQ(Samples(*target),
            (std::vector<uint16>{100, 101, 102, 200, 201, 202, 103, 104, 105, 203, 204, 205, 106, 107, 108}));
  EXPECT_EQ(DngErrorOf([&] { Samples(even); }), dng_error_program);
  // A one-row target has no odd field.
  std::unique_ptr<dng_image> line = host.MakeImage(dng_int_rect(0, 0, 1, 3), 1, ttShort);
  EXPECT_EQ(DngErrorOf([&] { EvenOddImage(*line, EvenOddImage::kOdd); }), dng_error_bad_format);
}

}  // namespace
