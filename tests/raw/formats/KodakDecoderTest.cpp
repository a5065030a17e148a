// Kodak's 65000 and 262 decoders: written data decodes to its ground truth;
// the block layout (lengths, filler), the separate accumulators and their
// 12-bit wrap, the YCbCr conversion, the 262 predictions of a strip's first
// row and its 8-bit wrap; damaged and unsupported data is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_kodak_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/KodakWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::Kodak65000Data;

enum class Kind { kCFA, kYCC, k262 };

struct Decoded {
  int32 error = 0;
  std::vector<uint16> samples;
};

// The data at offset 64 of a stream (after 64 bytes of 0xEE), the block
// table right after it in the stream's byte order.
Decoded DecodeWith(Kind kind, const std::string& data, const std::vector<uint32>& table, uint32 width, uint32 height,
                   bool bigEndian = true) {
  std::string file(64, '\xEE');
  file += data;
  wz_ifd ifd;
  ifd.fImageWidth = width;
  ifd.fImageLength = height;
  ifd.fTileOffset[0] = 64;
  ifd.fTag65001Offset = file.size();
  for (uint32 v : table) {
    const uint8 b[4] = {uint8(v >> 24), uint8(v >> 16), uint8(v >> 8), uint8(v)};
    for (int i = 0; i < 4; ++i) file += char(bigEndian ? b[i] : b[3 - i]);
  }
  Decoded out;
  wz_host host;
  const uint32 planes = kind == Kind::kYCC ? 3 : 1;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), planes, ttShort);
  dng_stream stream(file.data(), uint32(file.size()));
  stream.SetBigEndian(bigEndian);
  out.error = DngErrorOf([&] {
    if (kind == Kind::kCFA) wz_decode_kodak_65000(ifd, *image, host, stream);
    if (kind == Kind::kYCC) wz_decode_kodak_ycbcr_65000(ifd, host, stream, *image);
    if (kind == Kind::k262) wz_decode_kodak_262(ifd, host, stream, *image);
  });
  if (kind == Kind::k262) {
    EXPECT_EQ(stream.IsBigEndian(), bigEndian);
  }
  out.samples = kestrin_test::ImageSamples(*image);
  return out;
}

std::vector<uint16> Mosaic12(uint32 width, uint32 height) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 13) % 4096);
  return m;
}

TEST(KodakDecoder, CFABlocksDecodeToTheirGroundTruth) {
  struct Case {
    uint32 width, height;
    std::vector<uint32> packed;
    bool bigEndian;
  };
  // 300 wide: blocks of 256 and 44 a row; 512 wide: two whole blocks.
  for (const Case& c : {Case{300, 3, {}, true}, Case{300, 3, {0, 4}, false}, Case{512, 2, {0, 3}, true},
                        Case{16, 4, {0, 1, 2, 3}, true}}) {
    SCOPED_TRACE(c.width);
    const std::vector<uint16> mosaic = Mosaic12(c.width, c.height);
    const Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, c.width, c.height, c.packed);
    EXPECT_EQ(coded.table.size(), c.height * ((c.width + 255) / 256));
    const Decoded d = DecodeWith(Kind::kCFA, coded.data, coded.table, c.width, c.height, c.bigEndian);
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(d.samples, mosaic);
  }
}

TEST(KodakDecoder, CodedBlockLayoutAndAccumulators) {
  // One block of n one-bit differences: (n + 1) / 2 length bytes, then the
  // filler as zero bytes, then all-one bits (+1 each). Misplaced filler
  // would read zero bits (-1 each).
  struct Case {
    uint32 n, lengthBytes, filler;
  };
  for (const Case& c : {Case{44, 22, 0}, Case{45, 23, 1}, Case{46, 23, 1}, Case{47, 24, 2}}) {
    SCOPED_TRACE(c.n);
    std::string block(c.lengthBytes, '\x11');
    block += std::string(c.filler, '\0') + std::string(8, '\xFF');
    const Decoded d = DecodeWith(Kind::kCFA, block, {uint32(block.size())}, c.n, 1);
    ASSERT_EQ(d.error, 0);
    // Even and odd positions accumulate apart.
    for (uint32 i = 0; i < c.n; ++i) EXPECT_EQ(d.samples[i], i / 2 + 1) << i;
  }
  // All lengths 0: zeros, however the difference bytes look.
  std::string zeros(8, '\0');
  zeros += std::string(16, '\x5A');
  EXPECT_EQ(DecodeWith(Kind::kCFA, zeros, {uint32(zeros.size())}, 16, 1).samples, std::vector<uint16>(16, 0));
  // -1 each: the accumulators below 0 wrap to 12 bits.
  std::string down(8, '\x11');
  down += std::string(2, '\0');
  const Decoded d = DecodeWith(Kind::kCFA, down, {uint32(down.size())}, 16, 1);
  for (uint32 i = 0; i < 16; ++i) EXPECT_EQ(d.samples[i], (4096 - (i / 2 + 1)) & 0x0FFF) << i;
  // Past 4095: two 12-bit differences of 4095 on one accumulator.
  const std::string up = kestrin_test::KodakCodedBlock({4095, 0, 4095, 0});
  EXPECT_EQ(DecodeWith(Kind::kCFA, up, {uint32(up.size())}, 4, 1).samples,
            (std::vector<uint16>{4095, 0, (4095 + 4095) & 0x0FFF, 0}));
}

TEST(KodakDecoder, PackedBlockEndsWithThePartOfItsLastGroup) {
  // 12 samples: a group of eight, then the first four of a second group.
  std::vector<uint16> first = {0xABC, 0x123, 1, 2, 3, 4, 5, 0xFFF}, second = {0xFED, 7, 0x800, 9, 10, 11, 12, 13};
  const std::string data = kestrin_test::KodakPackedGroup(first.data()) + kestrin_test::KodakPackedGroup(second.data());
  const Decoded d = DecodeWith(Kind::kCFA, data, {0x80000000u | uint32(data.size())}, 12, 1);
  EXPECT_EQ(d.error, 0);
  first.insert(first.end(), second.begin(), second.begin() + 4);
  EXPECT_EQ(d.samples, first);
  // The second group cut short is the end of the file.
  EXPECT_EQ(DecodeWith(Kind::kCFA, data.substr(0, 18), {0x80000000u | 18u}, 12, 1).error, dng_error_end_of_file);
}

TEST(KodakDecoder, YccToRgb) {
  struct Case {
    int32 y, cb, cr;
    uint16 r, g, b;
  };
  for (const Case& c : {Case{100, 8, 4, 101, 97, 105}, Case{0, 0, 0, 0, 0, 0}, Case{5000, 0, 0, 4095, 4095, 4095},
                        Case{10, -7, 0, 12, 12, 5},  // (-7 + 2) >> 2 = -2
                        Case{0, -100, -100, 0, 50, 0}}) {
    const wz_kodak_rgb rgb = wz_kodak_ycc_to_rgb(c.y, c.cb, c.cr);
    EXPECT_EQ(rgb.r, c.r) << c.y << " " << c.cb << " " << c.cr;
    EXPECT_EQ(rgb.g, c.g);
    EXPECT_EQ(rgb.b, c.b);
  }
}

TEST(KodakDecoder, YccBlocksDecodeToTheirGroundTruth) {
  const uint32 width = 260, height = 4;  // blocks of 128, 128 and 4 columns
  std::vector<int32> y(width * height), cb(width * height / 4), cr(cb.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = int32((i * 2654435761u >> 15) % 3000) + 300;
  for (size_t i = 0; i < cb.size(); ++i) {
    cb[i] = int32((i * 40503u) % 900) - 450;
    cr[i] = int32((i * 7919u) % 1200) - 600;
  }
  std::vector<uint16> rgb;
  const Kodak65000Data coded = kestrin_test::KodakEncodeYcc(y, cb, cr, width, height, rgb);
  EXPECT_EQ(coded.table.size(), 3u * 2u);
  const Decoded d = DecodeWith(Kind::kYCC, coded.data, coded.table, width, height);
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.samples, rgb);
}

TEST(KodakDecoder, UnusableDataIsRefused) {
  const std::vector<uint16> mosaic = Mosaic12(32, 2);
  const Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, 32, 2);
  std::vector<uint16> rgb;
  const Kodak65000Data ycc = kestrin_test::KodakEncodeYcc(std::vector<int32>(64, 5), std::vector<int32>(16, 1),
                                                          std::vector<int32>(16, 2), 32, 2, rgb);
  std::vector<uint32> packed = ycc.table;
  packed[0] |= 0x80000000u;
  struct Case {
    const char* what;
    Kind kind;
    std::string data;
    std::vector<uint32> table;
    uint32 width, height;
    int32 error;
  };
  const std::vector<Case> cases = {
      {"odd YCbCr width", Kind::kYCC, ycc.data, ycc.table, 31, 2, dng_error_bad_format},
      {"odd YCbCr length", Kind::kYCC, ycc.data, ycc.table, 32, 3, dng_error_bad_format},
      {"packed YCbCr block", Kind::kYCC, ycc.data, packed, 32, 2, dng_error_bad_format},
      {"block table cut short", Kind::kCFA, coded.data, {coded.table[0]}, 32, 2, dng_error_end_of_file},
      {"blocks cut short", Kind::kCFA, coded.data.substr(0, 10), coded.table, 32, 2, dng_error_end_of_file},
      {"block end past the stream", Kind::kCFA, coded.data, {0x07FFFFFF, 0x07FFFFFF}, 32, 2, dng_error_end_of_file},
      {"262 strip table cut short", Kind::k262, std::string(5, '\0'), {}, 16, 40, dng_error_end_of_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeWith(c.kind, c.data, c.table, c.width, c.height).error, c.error);
  }
}

TEST(Kodak262Decoder, FirstRowPredictionsAndWrap) {
  // Row 0 of a strip, 5 wide: columns 0 and 1 from 0, 2 and 3 from two to
  // the left, the last (parity 0) from the row's first pixel.
  std::string bits = kestrin_test::Kodak262Bits({{0, 10}, {1, 20}, {0, 20}, {1, 20}, {0, 40}});
  auto file = [](const std::string& strip, uint32 strips) {
    std::string head;
    for (uint32 k = 0; k < strips; ++k) head += std::string{'\0', '\0', '\0', char(64 + 4 * strips)};
    return head + strip;
  };
  Decoded d = DecodeWith(Kind::k262, file(bits, 2), {}, 5, 1);
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.samples, (std::vector<uint16>{10, 20, 30, 40, 50}));
  // 0 + 260 is kept as 4; 4 - 9 wraps to 251.
  bits = kestrin_test::Kodak262Bits({{0, 260}, {1, 0}, {0, -9}, {1, 0}});
  d = DecodeWith(Kind::k262, file(bits, 2), {}, 4, 1, false);
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.samples, (std::vector<uint16>{4, 0, 251, 0}));
  // The data runs out.
  EXPECT_EQ(DecodeWith(Kind::k262, file(bits.substr(0, 1), 2), {}, 4, 1).error, dng_error_end_of_file);
}

TEST(Kodak262Decoder, StripsDecodeToTheirGroundTruth) {
  for (const auto& [width, height] : {std::pair<uint32, uint32>{20, 70}, {2, 33}, {17, 32}}) {
    SCOPED_TRACE(height);
    std::vector<uint8> image(size_t(width) * height);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8((i * 2654435761u) >> 24);
    const std::string data = kestrin_test::KodakEncode262(image, width, height, 64);
    const Decoded d = DecodeWith(Kind::k262, data, {}, width, height);
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(d.samples, std::vector<uint16>(image.begin(), image.end()));
  }
}

TEST(Kodak262Decoder, BitsAndCodes) {
  const std::string bytes = "\xA5\x0F\xFF";
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_kodak_262_decoder decoder;
  EXPECT_EQ(decoder.GetBits(stream, 0), 0u);
  EXPECT_EQ(decoder.GetBits(stream, 3), 0b101u);
  EXPECT_EQ(decoder.GetBits(stream, 9), 0b001010000u);
  EXPECT_EQ(decoder.GetBits(stream, 12), 0xFFFu);
  EXPECT_EQ(DngErrorOf([&] { decoder.GetBits(stream, 1); }), dng_error_end_of_file);
  // Every code of both trees names its bit count; the bits sign-extend.
  for (uint32 tree = 0; tree < 2; ++tree)
    for (uint32 s = 0; s < 10; ++s) {
      const int32 d = s == 0 ? 0 : -((1 << s) - 1);
      const std::string coded = kestrin_test::Kodak262Bits({{tree, d}, {tree, s == 0 ? 0 : 1 << (s - 1)}});
      dng_stream in(coded.data(), uint32(coded.size()));
      decoder.Reset();
      EXPECT_EQ(decoder.DecodeDifference(in, tree), d) << tree << " " << s;
      EXPECT_EQ(decoder.DecodeDifference(in, tree), s == 0 ? 0 : 1 << (s - 1)) << tree << " " << s;
    }
}

}  // namespace
