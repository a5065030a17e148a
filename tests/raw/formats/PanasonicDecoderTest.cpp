// The two Panasonic raw-data codings: hand-made blocks and bit streams for
// the rebuild rules, and mosaics coded by the test writer for whole frames.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_panasonic_decoder.h"
#include "raw/input/wz_host.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/PanasonicWriter.h"

namespace {

using kestrin_test::PanasonicBitWriter;
using kestrin_test::PanasonicBlockEncoder;

std::vector<uint16> Decode3(const std::array<uint8, 16>& block) {
  std::vector<uint16> out(14);
  wz_decode_panasonic_block(out.data(), block.data());
  return out;
}

std::vector<uint16> Decode4(const std::string& data, uint32 blocks = 1) {
  dng_stream stream(data.data(), uint32(data.size()));
  wz_panasonic_bit_reader bits(stream);
  std::vector<uint16> out(14 * blocks);
  for (uint32 b = 0; b < blocks; ++b) wz_decode_panasonic_bitstream_block(bits, out.data() + 14 * b);
  return out;
}

// A smooth mosaic with noise: same-parity neighbours stay close, as the
// codings need, and some samples are 0.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 seed, bool zeros) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-40, 40);
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const int wave = int(c % 1400 < 700 ? c % 1400 : 1400 - c % 1400);
      const int base = 400 + wave * 4 + int(r) * 3 + ((r & 1) ^ (c & 1)) * 300;
      m[size_t(r) * width + c] = uint16(base + noise(rng));
      if (zeros && (c * 7 + r) % 53 == 0 && c >= 2) m[size_t(r) * width + c] = 0;
    }
  return m;
}

TEST(PanasonicDecoder, Format3Rules) {
  // 16 zero bytes: every code is 0, every sample a zero sample.
  EXPECT_EQ(Decode3({}), std::vector<uint16>(14, 0));

  struct Case {
    const char* name;
    uint32 first;           // value 0, 12 bits
    uint32 selector, code;  // sample 2's group and 8-bit code
    uint16 sample0, sample2;
  };
  const Case cases[] = {
      // Value 0 alone: 100 less the bias of 15.
      {"wide value", 100, 0, 0, 85, 85},
      // Selector 3: d = (2060 - 2048) mod 16 = 12, 5 << 4 + 12 = 92.
      {"selector 3", 2060, 3, 5, 2045, 77},
      // Selector 0: 100 - 128 < 0 keeps nothing of the modulus 1: 7.
      {"selector 0", 100, 0, 7, 85, uint16(7 - 15)},
  };
  for (const Case& c : cases) {
    PanasonicBlockEncoder e;
    e.Put(c.first, 12);  // value 0
    e.Put(0, 8);         // value 1: zero sample
    e.Put(c.selector, 2);
    e.Put(c.code, 8);  // sample 2, relative to sample 0
    const std::vector<uint16> out = Decode3(e.Bytes());
    EXPECT_EQ(out[0], c.sample0) << c.name;
    EXPECT_EQ(out[1], 0) << c.name;
    // A zero code repeats the previous same-parity sample, which the final
    // step then sets to 0.
    EXPECT_EQ(out[2], c.code == 0 ? 0 : c.sample2) << c.name;
    EXPECT_EQ(out[4], 0) << c.name;
  }

  // A later non-zero value of a parity that already had a 12-bit value is an
  // 8-bit code, one with only zeros before it is 12 bits.
  PanasonicBlockEncoder e;
  e.Put(0, 8);     // value 0: zero
  e.Put(300, 12);  // value 1: 12 bits
  e.Put(0, 2);
  e.Put(500, 12);  // sample 2: the first non-zero even one, 12 bits
  e.Put(200, 8);   // sample 3: code 200 over 300 with selector 0: 200 + 172
  const std::vector<uint16> out = Decode3(e.Bytes());
  EXPECT_EQ(out[1], 285);
  EXPECT_EQ(out[2], 485);
  EXPECT_EQ(out[3], 200 + 172 - 15);
}

TEST(PanasonicDecoder, Format4Rules) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32, uint32>> fields;  // (value, bits) in order
    std::vector<std::pair<uint32, uint16>> expect;  // (index, sample)
  };
  const Case cases[] = {
      // Codes 0 at samples 0 and 1: no extension read, the predictors stay 0;
      // the first 8 bits after them are sample 2's selector and code.
      {"zero first codes", {{0, 8}, {0, 8}, {0, 2}, {7, 8}, {3, 4}}, {{0, 0}, {1, 0}, {2, 7 << 4 | 3}}},
      // sh 0: 100 - 128 < 0 keeps no bits, + 50.
      {"sh 0 from 100", {{6, 8}, {4, 4}, {0, 8}, {0, 2}, {50, 8}}, {{0, 100}, {2, 50}}},
      // sh 0: 300 - 128 + 50.
      {"sh 0 from 300", {{18, 8}, {12, 4}, {0, 8}, {0, 2}, {50, 8}}, {{0, 300}, {2, 222}}},
      // Selector 3 gives sh 4: the low 4 bits of 300 - 2048 + (5 << 4).
      {"sh 4", {{18, 8}, {12, 4}, {0, 8}, {3, 2}, {5, 8}}, {{2, uint16(((300 - 2048) & 15) + 80)}}},
  };
  for (const Case& c : cases) {
    PanasonicBitWriter w;
    uint32 used = 0;
    for (auto [value, n] : c.fields) {
      w.Put(value, n);
      used += n;
    }
    for (; used < 128; used += 8) w.Put(0, 8);
    const std::vector<uint16> out = Decode4(w.Finish());
    for (auto [i, v] : c.expect) EXPECT_EQ(out[i], v) << c.name << " sample " << i;
  }

  // All codes 0 up to the end: samples 12 and 13 are still first codes and
  // read their extension (4 and 9), the others stay 0.
  PanasonicBitWriter w;
  for (uint32 i = 0; i < 14; ++i) {
    if (i % 3 == 2) w.Put(0, 2);
    w.Put(0, 8);
    if (i == 12) w.Put(4, 4);
    if (i == 13) w.Put(9, 4);
  }
  const std::vector<uint16> out = Decode4(w.Finish());
  for (uint32 i = 0; i < 12; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[12], 4);
  EXPECT_EQ(out[13], 9);
}

TEST(PanasonicDecoder, Format4ReadsWholeChunksWithGuard) {
  // All ones: every field is all ones, also the ones taken at the buffer's
  // last byte (where the fetch reaches the guard), through two chunks.
  const std::string data(2 * 16384, '\xFF');
  dng_stream stream(data.data(), uint32(data.size()));
  wz_panasonic_bit_reader bits(stream);
  for (uint32 i = 0; i < 2 * 131072 / 2; ++i) ASSERT_EQ(bits.GetBits(2), 3u) << i;
  // A third chunk is past the end.
  EXPECT_EQ(DngErrorOf([&] { bits.GetBits(2); }), dng_error_end_of_file);
}

TEST(PanasonicDecoder, FramesDecodeToGroundTruth) {
  wz_host host;
  struct Case {
    uint32 format, width, height;
  };
  // The padding of the last block is dropped, and the rows run on without a
  // gap: 4000 columns are 286 blocks of which 4004 samples, 4000 kept; 40 rows make
  // three bands, and format 4 runs over several chunks.
  for (const Case& c : {Case{3, 4000, 40}, Case{4, 4000, 40}, Case{3, 30, 17}, Case{4, 14, 1}}) {
    const std::vector<uint16> truth = Mosaic(c.width, c.height, c.width + c.format, c.format == 3);
    const std::string data = c.format == 3 ? kestrin_test::PanasonicFormat3(truth, c.width, c.height)
                                           : kestrin_test::PanasonicFormat4(truth, c.width, c.height);
    if (c.format == 3) {
      EXPECT_EQ(data.size(), size_t((c.width + 13) / 14) * 16 * c.height);
    }
    dng_stream stream(data.data(), uint32(data.size()));
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(c.height), int32(c.width)), 1, ttShort);
    if (c.format == 3)
      wz_decode_panasonic_blocks(host, *image, stream);
    else
      wz_decode_panasonic_bitstream(host, stream, *image);
    EXPECT_EQ(dng_test::ImageSamples16(*image), truth) << c.format << " " << c.width;
  }
}

// The bit stream's last chunk holds its second half first: a cut there
// costs samples unless it falls in what the blocks leave unused. 4000 x 40
// takes 2816 bytes of the twelfth chunk, which lie after its first 8184.
TEST(PanasonicDecoder, Format4ToldWhenItsLastChunkIsCutWhereItsBlocksLie) {
  wz_host host;
  const std::vector<uint16> truth = Mosaic(4000, 40, 7, false);
  const std::string whole = kestrin_test::PanasonicFormat4(truth, 4000, 40);
  ASSERT_EQ(whole.size(), 12u * 16384);
  for (const auto& [cut, missing] :
       {std::pair{0u, false}, {256u, false}, {5384u, false}, {5385u, true}, {8192u, true}}) {
    const std::string data = whole.substr(0, whole.size() - cut);
    dng_stream stream(data.data(), uint32(data.size()));
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 40, 4000), 1, ttShort);
    EXPECT_EQ(wz_decode_panasonic_bitstream(host, stream, *image), missing) << cut;
    if (!missing) {
      EXPECT_EQ(dng_test::ImageSamples16(*image), truth) << cut;
    }
  }
}

TEST(PanasonicDecoder, ShortDataIsEndOfFile) {
  wz_host host;
  const std::vector<uint16> truth = Mosaic(28, 4, 1, false);
  for (uint32 format : {3u, 4u}) {
    std::string data =
        format == 3 ? kestrin_test::PanasonicFormat3(truth, 28, 4) : kestrin_test::PanasonicFormat4(truth, 28, 4);
    data.resize(8 * 16 - 1);
    dng_stream stream(data.data(), uint32(data.size()));
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 4, 28), 1, ttShort);
    const int32 error = DngErrorOf([&] {
      if (format == 3)
        wz_decode_panasonic_blocks(host, *image, stream);
      else
        wz_decode_panasonic_bitstream(host, stream, *image);
    });
    EXPECT_EQ(error, dng_error_end_of_file) << format;
  }
}

}  // namespace
