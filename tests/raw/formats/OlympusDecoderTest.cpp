// The Olympus compressed-data decoder: written mosaics decode to their
// ground truth under each interleave, carry and run setting, and broken
// markers, parameters out of range and samples out of range are refused
// before anything reaches the image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_olympus_decoder.h"
#include "raw/input/wz_host.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/OrfWriter.h"

namespace olympus_decoder_test {

namespace {

using kestrin_test::OrfCodec;

wz_olympus_codec CodecOf(const OrfCodec& c) {
  wz_olympus_codec out;
  const std::vector<uint32> v = c.Values();
  std::copy(v.begin(), v.end(), out.values);
  return out;
}

// A mosaic with smooth gradients, flat runs (for the run mode), edges and
// noise; each row ends bright and the next starts dark, so that a decoder
// carrying context across rows goes wrong.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  uint32 seed = 12345;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      seed = seed * 1103515245u + 12345u;
      uint32 v = 200 + (r * 37 + c * 11) % 900 + (seed >> 24) % 40;
      if (c > width / 3 && c < width / 2) v = 512;  // flat
      if (c + 2 >= width) v = maximum - (seed >> 20) % 64;
      if ((c / 7 + r / 5) % 9 == 0) v = maximum / 2 + (seed >> 16) % 300;
      m[size_t(r) * width + c] = uint16(std::min(v, maximum));
    }
  return m;
}

struct Decoded {
  int32 error = 0;
  std::string samples;
  uint64 end = 0;
};

Decoded Decode(const std::string& data, const wz_olympus_codec& codec, uint32 width, uint32 height) {
  Decoded out;
  wz_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  image->SetConstant(7777, image->Bounds());
  dng_stream stream(data.data(), uint32(data.size()));
  out.error = DngErrorOf([&] { wz_decode_olympus_compressed(host, stream, codec, *image); });
  out.samples = dng_test::ImageBytes(*image);
  out.end = stream.Position();
  return out;
}

std::string Filled(uint32 count, uint16 value) { return dng_test::AsBytes(std::vector<uint16>(count, value)); }

TEST(OlympusDecoder, WrittenMosaicsDecodeToTheirGroundTruth) {
  struct Case {
    const char* what;
    OrfCodec codec;
    uint32 maximum;
  };
  const auto with = [](auto change) {
    OrfCodec c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"plain, no carry", OrfCodec(), 4095},
      {"low bits kept", with([](OrfCodec& c) { c.L = 2; }), 16383},
      {"one-bit sub-field with carry", with([](OrfCodec& c) { c.B = 1, c.P = 2; }), 4095},
      {"two-bit sub-field with carry", with([](OrfCodec& c) { c.B = 2, c.P = 1; }), 16383},
      {"wide sub-field, carry off", with([](OrfCodec& c) { c.B = 3, c.P = 15, c.L = 1; }), 16383},
      {"B 0 ignores the carry shift", with([](OrfCodec& c) { c.P = 0; }), 4095},
      {"short prefixes take the escape", with([](OrfCodec& c) { c.Z = 2, c.kn = 0, c.kmax = 4; }), 16383},
      {"run mode from the first sample on", with([](OrfCodec& c) { c.R = 0, c.m = 31, c.kr = 0, c.ur = 20; }), 4095},
      {"border value and a wide threshold", with([](OrfCodec& c) { c.D = 2000, c.t = 12, c.Nb = 4; }), 4095},
      // Five marker bytes and the row number: the seven-byte lead-in.
      {"a five-byte marker", with([](OrfCodec& c) { c.Nb = 5; }), 4095},
  };
  const uint32 width = 67, height = 23;
  for (const Case& c : cases) {
    const std::vector<uint16> truth = Mosaic(width, height, c.maximum);
    const std::string data = kestrin_test::OrfEncode(truth, width, height, c.codec);
    const Decoded got = Decode(data + "tail", CodecOf(c.codec), width, height);
    ASSERT_EQ(got.error, 0) << c.what;
    EXPECT_TRUE(dng_test::SameBytes(got.samples, dng_test::AsBytes(truth))) << c.what;
    // The stream is left right after the last byte the codes took.
    EXPECT_EQ(got.end, data.size()) << c.what;
  }
}

TEST(OlympusDecoder, HandCodedSamples) {
  // Marker 0x01 0x00 0x00, then one code: with Z = 3 and k = 2, three zero
  // bits take the escape: 13 bits of high part (5), a skipped bit, 2 bits
  // of low part (3): 3 | 5 << 2 = 23 over the border value 100.
  OrfCodec c;
  c.Z = 3, c.kn = 2, c.D = 100;
  kestrin_test::NefBitWriter bits;
  bits.Put(0, 1);
  bits.Put(0, 3);
  bits.Put(5, 13);
  bits.Put(1, 1);
  bits.Put(3, 2);
  const std::string data = std::string("\x01\0\0", 3) + bits.Finish();
  Decoded got = Decode(data, CodecOf(c), 1, 1);
  ASSERT_EQ(got.error, 0);
  EXPECT_EQ(got.samples, Filled(1, 123));

  // A negative value over a border of 0, and one reaching 16384 over 16383.
  struct Bad {
    uint32 border, sign;
  };
  for (const Bad& b : {Bad{0, 1}, Bad{16383, 0}}) {
    OrfCodec d;
    d.D = b.border;
    kestrin_test::NefBitWriter w;
    w.Put(b.sign, 1);
    w.Put(1, 1);               // no prefix: high part 0
    w.Put(b.sign ? 0 : 1, 2);  // k = 2 low bits: magnitude 0 (value -1) or 1
    got = Decode(std::string("\x01\0\0", 3) + w.Finish(), CodecOf(d), 1, 1);
    EXPECT_EQ(got.error, dng_error_bad_format) << b.border;
    EXPECT_EQ(got.samples, Filled(1, 7777)) << b.border;
    // Without its bits the sample is the data's end, not a sample refused.
    got = Decode(std::string("\x01\0\0", 3), CodecOf(d), 1, 1);
    EXPECT_EQ(got.error, dng_error_end_of_file) << b.border;
    EXPECT_EQ(got.samples, Filled(1, 7777)) << b.border;
  }
}

TEST(OlympusDecoder, PassesOverTheMarkerAndRefusesBrokenParametersBeforeAnySample) {
  const uint32 width = 16, height = 6;
  const std::vector<uint16> truth = Mosaic(width, height, 4095);
  const std::string good = kestrin_test::OrfEncode(truth, width, height, OrfCodec());
  ASSERT_EQ(Decode(good, CodecOf(OrfCodec()), width, height).error, 0);
  struct Case {
    const char* what;
    std::string data;
    uint32 index, value;  // a parameter changed; index 14: none
  };
  // The marker's bytes are passed over whatever they hold, as the other
  // readers of these files pass over them.
  std::string notOne = good, notZero = good, two = good;
  notOne[0] = 0x03;
  notZero[2] = 0x01;
  two[0] = 0x02;
  const std::string decoded = Decode(good, CodecOf(OrfCodec()), width, height).samples;
  for (const std::string& marked : {notOne, notZero, two}) {
    const Decoded got = Decode(marked, CodecOf(OrfCodec()), width, height);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.samples, decoded);
  }
  const Case cases[] = {
      {"Nb 0", good, wz_olympus_codec::kNb, 0},       {"Nb 5 on Nb 1's marker", good, wz_olympus_codec::kNb, 5},
      {"L 15", good, wz_olympus_codec::kL, 15},       {"t 31", good, wz_olympus_codec::kT, 31},
      {"B 16", good, wz_olympus_codec::kB, 16},       {"P 16", good, wz_olympus_codec::kP, 16},
      {"kn 16", good, wz_olympus_codec::kNormK, 16},  {"kr 40", good, wz_olympus_codec::kRunK, 40},
      {"kmax 16", good, wz_olympus_codec::kMaxK, 16}, {"Z 0", good, wz_olympus_codec::kZ, 0},
      {"Z 33", good, wz_olympus_codec::kZ, 33},
  };
  for (const Case& c : cases) {
    wz_olympus_codec codec = CodecOf(OrfCodec());
    if (c.index < 14) codec.values[c.index] = c.value;
    const Decoded got = Decode(c.data, codec, width, height);
    EXPECT_EQ(got.error, dng_error_bad_format) << c.what;
    EXPECT_EQ(got.samples, Filled(width * height, 7777)) << c.what;
  }
  // Data that ends early is the stream's end of file, also when only the
  // last byte a sample takes is missing.
  const uint64 end = Decode(good, CodecOf(OrfCodec()), width, height).end;
  ASSERT_GT(end, 3u);
  EXPECT_EQ(Decode(good.substr(0, end), CodecOf(OrfCodec()), width, height).samples, decoded);
  EXPECT_EQ(Decode(good.substr(0, end - 1), CodecOf(OrfCodec()), width, height).error, dng_error_end_of_file);
  EXPECT_EQ(Decode(good.substr(0, good.size() / 2), CodecOf(OrfCodec()), width, height).error, dng_error_end_of_file);
  EXPECT_EQ(Decode(std::string(), CodecOf(OrfCodec()), width, height).error, dng_error_end_of_file);
}

TEST(OlympusDecoder, BitLength) {
  for (const auto& [v, n] : std::vector<std::pair<uint32, uint32>>{
           {0, 0}, {1, 1}, {2, 2}, {255, 8}, {0xFFFF, 16}, {0x10000, 0}, {0x18001, 16}})
    EXPECT_EQ(wz_olympus_bit_length(v), n) << v;
}

}  // namespace

}  // namespace olympus_decoder_test
