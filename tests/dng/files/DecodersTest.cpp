// The byte-level decoders (PackBits, LZW, Deflate, the predictors) and the lossless
// JPEG decoder on streams built bit by bit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LosslessJpegTestEncoder.h"
#include "dng/files/dng_decompress.h"
#include "dng/files/dng_lossless_jpeg.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "tests/support/ErrorCode.h"

namespace {

std::vector<uint8> Bytes(std::initializer_list<int> v) {
  std::vector<uint8> out;
  for (int b : v) out.push_back(static_cast<uint8>(b));
  return out;
}

// Exactly-sized heap copies, so that a read past the data is caught.
std::unique_ptr<uint8[]> HeapCopy(const std::vector<uint8>& v) {
  auto p = std::make_unique<uint8[]>(v.size());
  std::memcpy(p.get(), v.data(), v.size());
  return p;
}

TEST(PackBitsTest, Cases) {
  struct Case {
    std::vector<uint8> in;
    uint32 wanted;
    bool ok;
    std::vector<uint8> out;
  };
  const Case cases[] = {
      {Bytes({2, 'a', 'b', 'c', 0xFE, 'x'}), 6, true, Bytes({'a', 'b', 'c', 'x', 'x', 'x'})},
      {Bytes({0x80, 0x00, 'a'}), 1, true, Bytes({'a'})},
      {Bytes({3, 'a', 'b', 'c', 'd'}), 3, false, {}},
      {Bytes({0xFD, 'z'}), 2, false, {}},
  };
  for (const Case& c : cases) {
    dng_stream stream(c.in.data(), uint32(c.in.size()));
    std::vector<uint8> out(c.wanted);
    EXPECT_EQ(dng_unpack_packbits(c.wanted, stream, out.data()), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
  // Data that end before the bytes wanted are an end of file.
  const std::vector<uint8> shortRun = Bytes({5, 'a'});
  dng_stream stream(shortRun.data(), 2);
  std::vector<uint8> out(6);
  EXPECT_EQ(DngErrorOf([&] { dng_unpack_packbits(6, stream, out.data()); }), dng_error_end_of_file);
}

// Codes packed most significant bit first at the widths the decoder uses.
std::vector<uint8> PackCodes(const std::vector<int>& codes) {
  std::vector<uint8> out;
  uint64 acc = 0;
  int bits = 0;
  int width = 9;
  int next = 258;
  bool first = true;
  for (int code : codes) {
    acc = (acc << width) | uint32(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8(acc >> (bits - 8)));
      bits -= 8;
    }
    if (code == 256) {
      width = 9;
      next = 258;
      first = true;
      continue;
    }
    if (code == 257) continue;
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << width) - 1 && width != 12) ++width;
    }
    first = false;
  }
  if (bits) out.push_back(uint8(acc << (8 - bits)));
  return out;
}

TEST(LzwTest, Cases) {
  struct Case {
    std::vector<int> codes;
    uint32 outputCount;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      // Code 258 right after the first code: first byte three times.
      {{256, 'a', 258, 257}, 3, true, "aaa"},
      {{256, 'a', 'b', 258, 257}, 4, true, "abab"},
      // No end code, but the output is exactly full.
      {{256, 'x', 'y', 'z'}, 3, true, "xyz"},
      // The end code before the output is full: the rest stays zero.
      {{256, 'a', 'b', 257}, 6, true, std::string("ab\0\0\0\0", 6)},
      // A string cut short by the end of the output.
      {{256, 'a', 'b', 258, 257}, 3, true, "aba"},
      // A clear in the middle starts a fresh table.
      {{256, 'a', 'b', 256, 'c', 258}, 3, true, "abc"},
      // A code past the next free entry.
      {{256, 'a', 300, 257}, 8, false, ""},
      // Data end before the output is full.
      {{256, 'a', 'b'}, 8, false, ""},
      // A first code above the end code.
      {{256, 260}, 4, false, ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8> packed = PackCodes(c.codes);
    auto heap = HeapCopy(packed);
    std::vector<uint8> out(c.outputCount, 0xEE);
    dng_lzw_decoder decoder;
    EXPECT_EQ(decoder.Decode(heap.get(), uint32(packed.size()), out.data(), c.outputCount), c.ok) << c.expected;
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + c.expected.size()), c.expected);
    }
  }
}

TEST(LzwTest, LongRandomStreamNeverReadsPastItsData) {
  // Random codes below the next free entry: whatever they decode to, the
  // decoder must stay inside the exactly-sized source.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> codes{256};
    int next = 258;
    for (int i = 0; i < 600; ++i) {
      int code = int(rng() % uint32(next + 1));
      if (code == 256 || code == 257) code = 'q';
      codes.push_back(code);
      if (codes.size() > 2 && next < 4095) ++next;
    }
    const std::vector<uint8> packed = PackCodes(codes);
    for (size_t cut : {packed.size(), packed.size() - 1, packed.size() / 2}) {
      auto heap = HeapCopy(std::vector<uint8>(packed.begin(), packed.begin() + cut));
      std::vector<uint8> out(100000);
      dng_lzw_decoder decoder;
      decoder.Decode(heap.get(), uint32(cut), out.data(), uint32(out.size()));
    }
  }
}

// The decoder against a plain one keeping each code's string, on random
// streams over a few letters (long strings, codes naming the string being
// built), some past a full table, with clears at every width and outputs
// cut anywhere; one decoder serves every other stream, so that a table
// left from the stream before must not show through. Nothing is written
// past the output.
TEST(LzwTest, MatchesAPlainDecoder) {
  const auto plain = [](const std::vector<int>& codes, uint32 outputCount, std::vector<uint8>& out) {
    out.assign(outputCount, 0);
    uint32 at = 0;
    std::vector<std::string> table;
    std::string previous;
    bool first = true;
    for (int code : codes) {
      if (at == outputCount) return true;
      if (code == 256) {
        table.assign(258, "");
        for (int c = 0; c < 256; ++c) table[c] = std::string(1, char(c));
        first = true;
        continue;
      }
      if (code == 257) return true;
      std::string string;
      if (first) {
        if (code > 257) return false;
        string = table[code];
      } else if (code < int(table.size())) {
        string = table[code];
      } else if (code == int(table.size())) {
        string = previous + previous[0];
      } else {
        return false;
      }
      for (char c : string)
        if (at < outputCount) out[at++] = uint8(c);
      if (!first && table.size() < 4096) table.push_back(previous + string[0]);
      previous = string;
      first = false;
    }
    return at == outputCount;
  };
  std::mt19937 rng(11);
  dng_lzw_decoder shared;
  for (int round = 0; round < 300; ++round) {
    std::vector<int> codes{256};
    int next = 258;
    bool first = true;
    const int count = int(rng() % 9000);
    for (int i = 0; i < count; ++i) {
      const uint32 pick = rng() % 1000;
      int code;
      if (pick < 2 && round % 3 != 0) {
        code = 256;
      } else if (first || pick < 300) {
        code = 'a' + int(rng() % 4);
      } else if (pick < 320) {
        code = std::min(next, 4095);
      } else if (pick == 999 && round % 10 == 0 && next < 4095) {
        code = next + 1;
      } else {
        // Mostly the strings just built.
        const int built = std::min(next, 4096) - 258;
        code =
            built <= 0 ? 'a' : std::min(next, 4096) - 1 - int(rng() % uint32(pick < 600 ? std::min(built, 8) : built));
      }
      codes.push_back(code);
      if (code == 256) {
        next = 258;
        first = true;
      } else if (!first && next < 4096) {
        ++next;
      } else {
        first = false;
      }
    }
    codes.push_back(257);
    std::vector<uint8> whole;
    plain(codes, 1u << 22, whole);
    // Every decoded byte is a letter, so the first zero ends the output (a
    // count of the 4 MB through iterators was most of the test's time).
    const auto* end = static_cast<const uint8*>(std::memchr(whole.data(), 0, whole.size()));
    const uint32 decoded = end ? uint32(end - whole.data()) : uint32(whole.size());
    for (uint32 outputCount : {decoded, decoded + 9, uint32(rng() % (decoded + 1)), uint32(rng() % 20)}) {
      std::vector<uint8> expected;
      const bool ok = plain(codes, outputCount, expected);
      const std::vector<uint8> packed = PackCodes(codes);
      auto heap = HeapCopy(packed);
      std::vector<uint8> out(outputCount + 32, 0xEE);
      dng_lzw_decoder fresh;
      dng_lzw_decoder& decoder = round % 2 ? shared : fresh;
      ASSERT_EQ(decoder.Decode(heap.get(), uint32(packed.size()), out.data(), outputCount), ok) << round;
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << round << " " << outputCount;
      ASSERT_TRUE(std::all_of(out.begin() + outputCount, out.end(), [](uint8 b) { return b == 0xEE; })) << round;
    }
  }
}

// Streams the fast decoder takes and those left to zlib give zlib's verdict:
// a bad checksum after complete data passes, a missing one does not, and a
// window smaller than the stream's distances is not enforced on one buffer.
TEST(InflateTest, TakesWhatZlibTakes) {
  std::vector<uint8> data(3000);
  std::mt19937 random(8);
  for (size_t i = 0; i < 1000; ++i) data[i] = uint8(random());
  for (size_t i = 1000; i < data.size(); ++i) data[i] = data[i - 1000];  // distance 1000
  std::vector<uint8> stream(compressBound(uLong(data.size())));
  uLongf streamLength = uLongf(stream.size());
  ASSERT_EQ(compress2(stream.data(), &streamLength, data.data(), uLong(data.size()), 6), Z_OK);
  stream.resize(streamLength);
  ASSERT_EQ(stream[0], 0x78);

  auto withHeader = [&](uint8 cmf, uint8 flagBits) {
    std::vector<uint8> s = stream;
    s[0] = cmf;
    s[1] = uint8(flagBits + (31 - (cmf * 256 + flagBits) % 31) % 31);
    return s;
  };
  std::vector<uint8> badSum = stream, noSum(stream.begin(), stream.end() - 4);
  badSum.back() ^= 1;
  struct Case {
    const char* what;
    std::vector<uint8> stream;
    size_t expected;
    bool taken;
  };
  const Case cases[] = {
      {"whole stream", stream, data.size(), true},
      {"bad checksum", badSum, data.size(), true},
      {"no checksum", noSum, data.size(), false},
      {"one byte more expected", stream, data.size() + 1, false},
      {"one byte fewer expected", stream, data.size() - 1, false},
      {"512-byte window", withHeader(0x18, 0x80), data.size(), true},
      {"preset dictionary", withHeader(0x78, 0xA0), data.size(), false},
      {"window beyond 32 KiB", withHeader(0x88, 0x80), data.size(), false},
      {"cut in half", std::vector<uint8>(stream.begin(), stream.begin() + stream.size() / 2), data.size(), false},
  };
  for (const Case& c : cases) {
    auto heap = HeapCopy(c.stream);
    std::vector<uint8> out(c.expected), viaZlib(c.expected);
    uLongf length = uLongf(c.expected);
    const int rc = uncompress(viaZlib.data(), &length, heap.get(), uLong(c.stream.size()));
    EXPECT_EQ((rc == Z_OK || rc == Z_DATA_ERROR) && length == c.expected, c.taken) << c.what;
    EXPECT_EQ(dng_inflate(heap.get(), uint32(c.stream.size()), out.data(), uint32(out.size())), c.taken) << c.what;
    if (c.taken) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << c.what;
    }
  }
}

// Packed samples against reading the rows bit by bit: every width and short
// row lengths, then large random images of the usual raw widths, rows
// padded past their last sample.
TEST(UnpackBitsTest, MatchesReadingBitByBit) {
  std::mt19937 random(1012);
  auto check = [&](uint32 bits, uint64 rows, uint64 perRow, uint64 padding) {
    const uint64 rowBytes = (perRow * bits + 7) / 8 + padding;
    std::vector<uint8> packed(rows * rowBytes + 8);
    for (size_t i = 0; i < rows * rowBytes; ++i) packed[i] = uint8(random());
    std::vector<uint32> expected;
    for (uint64 r = 0; r < rows; ++r)
      for (uint64 s = 0, at = 0; s < perRow; ++s) {
        uint32 v = 0;
        for (uint32 b = 0; b < bits; ++b, ++at) v = v << 1 | ((packed[r * rowBytes + at / 8] >> (7 - at % 8)) & 1);
        expected.push_back(v);
      }
    std::vector<uint32> wide(rows * perRow);
    dng_unpack_bits(packed.data(), rows, perRow, bits, rowBytes, wide.data());
    EXPECT_EQ(wide, expected) << bits << " bits, " << perRow << " samples a row";
    if (bits <= 16) {
      std::vector<uint16> narrow(rows * perRow);
      dng_unpack_bits(packed.data(), rows, perRow, bits, rowBytes, narrow.data());
      EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), expected.begin())) << bits << " bits";
    }
  };
  for (uint32 bits = 9; bits <= 32; ++bits)
    for (uint64 perRow = 1; perRow <= 17; ++perRow) check(bits, 3, perRow, perRow % 3);
  for (uint32 bits : {10u, 12u, 14u}) check(bits, 40, 6001, 1);
}

TEST(PredictorTest, HorizontalDifferencing) {
  std::vector<uint8> row8 = Bytes({10, 20, 1, 1, 1, 1});
  dng_undo_differencing_8(1, row8.data(), 2, 3);
  EXPECT_EQ(row8, Bytes({10, 20, 11, 21, 12, 22}));

  // Two rows are independent; 16 and 32 bits wrap in their own width.
  std::vector<uint16> row16 = {65535, 2, 1, 5, 7, 7};
  dng_undo_differencing_16(2, row16.data(), 3, 1);
  EXPECT_EQ(row16, (std::vector<uint16>{65535, 1, 2, 5, 12, 19}));
  std::vector<uint32> row32 = {0xFFFFFFFF, 1, 3};
  dng_undo_differencing_32(1, row32.data(), 3, 1);
  EXPECT_EQ(row32, (std::vector<uint32>{0xFFFFFFFF, 0, 3}));
}

// The sums kept per channel agree with summing through the row itself, for
// every channel count and width, over random rows that wrap (three
// channels also rows of whole vectors and of vectors and a rest).
TEST(PredictorTest, DifferencingMatchesThePlainSums) {
  std::mt19937 random(60);
  auto check = [&](auto sample, auto undo) {
    using T = decltype(sample);
    for (uint32 channels = 1; channels <= 6; ++channels)
      for (uint32 columns : {1u, 2u, 7u, 16u, 1000u}) {
        const uint32 rows = 3, n = columns * channels;
        std::vector<T> data(size_t(rows) * n), plain;
        for (T& v : data) v = static_cast<T>(random());
        plain = data;
        for (uint32 r = 0; r < rows; ++r)
          for (uint32 k = channels; k < n; ++k)
            plain[r * n + k] = static_cast<T>(plain[r * n + k] + plain[r * n + k - channels]);
        undo(rows, data.data(), columns, channels);
        EXPECT_EQ(data, plain) << sizeof(T) << " bytes, " << channels << " channels, " << columns << " columns";
      }
  };
  check(uint8(0), [](uint32 rows, uint8* d, uint32 columns, uint32 channels) {
    dng_undo_differencing_8(rows, d, channels, columns);
  });
  check(uint16(0), dng_undo_differencing_16);
  check(uint32(0), dng_undo_differencing_32);
}

TEST(PredictorTest, FloatingPointRows) {
  // One 16-bit sample stored as 0x3C, 0xC4: planes 0x3C, 0x00 after the
  // byte differencing, output little-endian 0x00, 0x3C (1.0 as a half).
  std::vector<uint8> in = Bytes({0x3C, 0xC4});
  std::vector<uint8> out(2);
  dng_undo_fp_predictor_row(1, in.data(), out.data(), 1, 2);
  EXPECT_EQ(in, Bytes({0x3C, 0x00}));
  EXPECT_EQ(out, Bytes({0x00, 0x3C}));

  // Two 32-bit samples 1.0f and 2.0f (0x3F800000, 0x40000000) encoded the
  // way a writer does: byte planes, then differences over the whole row.
  std::vector<uint8> planes = Bytes({0x3F, 0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00});
  std::vector<uint8> coded(planes);
  for (size_t k = coded.size() - 1; k >= 1; --k) coded[k] = uint8(planes[k] - planes[k - 1]);
  std::vector<uint8> floats(8);
  dng_undo_fp_predictor_row(1, coded.data(), floats.data(), 2, 4);
  float f[2];
  std::memcpy(f, floats.data(), 8);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 2.0f);

  // 24-bit samples keep the most significant byte first.
  std::vector<uint8> in24 = Bytes({0x3F, 0x00, 0x00});
  std::vector<uint8> out24(3);
  dng_undo_fp_predictor_row(1, in24.data(), out24.data(), 1, 3);
  EXPECT_EQ(out24, Bytes({0x3F, 0x3F, 0x3F}));
}

// ---------------------------------------------------------------------------

class CollectingSpooler : public dng_spooler {
 public:
  void Spool(const void* data, uint32 count) override {
    const uint16* p = static_cast<const uint16*>(data);
    samples.insert(samples.end(), p, p + count / 2);
    ++rows;
  }
  std::vector<uint16> samples;
  uint32 rows = 0;
};

struct Decoded {
  int32 code = 0;
  bool complete = true;
  std::vector<uint16> samples;
};

Decoded DecodeBytes(const std::string& jpeg, bool bug16 = false, uint64 minBytes = 0, uint64 maxBytes = ~uint64(0)) {
  Decoded d;
  CollectingSpooler spooler;
  auto heap = HeapCopy(std::vector<uint8>(jpeg.begin(), jpeg.end()));
  dng_stream stream(heap.get(), uint32(jpeg.size()));
  try {
    d.complete = decode_lossless_jpeg(stream, spooler, bug16, minBytes, maxBytes);
  } catch (const dng_exception& e) {
    d.code = e.ErrorCode();
  }
  d.samples = spooler.samples;
  return d;
}

std::vector<uint16> RandomSamples(size_t n, uint32 bits, uint32 seed) {
  std::mt19937 rng(seed);
  std::vector<uint16> v(n);
  for (uint16& s : v) s = uint16(rng() & ((1u << bits) - 1));
  return v;
}

TEST(LosslessJpegTest, RoundTripsOverPredictorsLayoutsAndOptions) {
  struct Case {
    uint32 width, height, components, precision, predictor, restartRows;
    bool longCodes, dqt, app;
  };
  const Case cases[] = {
      {17, 9, 1, 16, 1, 0, false, false, false},
      {8, 8, 2, 14, 2, 0, true, false, false},
      {9, 7, 3, 12, 3, 0, false, true, true},
      {6, 5, 4, 16, 4, 0, true, false, false},
      {11, 6, 1, 15, 5, 0, false, false, false},
      {11, 6, 2, 16, 6, 0, false, false, false},
      {11, 6, 1, 10, 7, 0, true, false, false},
      {10, 37, 2, 16, 1, 4, false, false, false},
      {5, 20, 1, 8, 4, 1, true, false, false},
      // Data many times the decoder's read-ahead, stuffed bytes at its edges.
      {300, 120, 2, 16, 1, 0, false, false, false},
      {257, 90, 1, 16, 6, 7, true, false, false},
  };
  uint32 seed = 1;
  for (const Case& c : cases) {
    const auto samples = RandomSamples(size_t(c.width) * c.height * c.components, c.precision, seed++);
    lj_test::Options o;
    o.precision = c.precision;
    o.predictor = c.predictor;
    o.restartRows = c.restartRows;
    o.longCodes = c.longCodes;
    o.dqt = c.dqt;
    o.app = c.app;
    const Decoded d = DecodeBytes(lj_test::Encode(samples, c.width, c.height, c.components, o));
    EXPECT_EQ(d.code, 0) << c.width << "x" << c.height << " predictor " << c.predictor;
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.samples, samples) << c.width << "x" << c.height << " predictor " << c.predictor;
  }
}

TEST(LosslessJpegTest, StreamIsLeftAtTheEndMarkerWhenMoreDataFollow) {
  // A tile's data followed by the next tile's: the decoder reads ahead, but
  // must leave the stream within its own data, at or before its end marker.
  const auto samples = RandomSamples(size_t(200) * 100, 16, 9);
  const std::string first = lj_test::Encode(samples, 200, 100, 1);
  const std::string both = first + lj_test::Encode(RandomSamples(size_t(200) * 100, 16, 10), 200, 100, 1);
  auto heap = HeapCopy(std::vector<uint8>(both.begin(), both.end()));
  dng_stream stream(heap.get(), uint32(both.size()));
  CollectingSpooler spooler;
  ASSERT_TRUE(decode_lossless_jpeg(stream, spooler, false, 0, ~uint64(0)));
  EXPECT_EQ(spooler.samples, samples);
  EXPECT_LE(stream.Position(), first.size() - 2);
  EXPECT_GE(stream.Position() + 10, first.size());
}

TEST(LosslessJpegTest, CategorySixteenAndTheLegacyFlag) {
  // 0 then 32768: a difference of 32768 is category 16.
  const std::vector<uint16> samples = {0, 32768, 32768, 0};
  const std::string modern = lj_test::Encode(samples, 4, 1, 1);
  EXPECT_EQ(DecodeBytes(modern).samples, samples);
  lj_test::Options legacy;
  legacy.legacy16 = true;
  const std::string old = lj_test::Encode(samples, 4, 1, 1, legacy);
  EXPECT_EQ(DecodeBytes(old, true).samples, samples);
  // Read the other way, the 16 extra bits become codes.
  EXPECT_NE(DecodeBytes(old, false).samples, samples);
}

TEST(LosslessJpegTest, FirstSampleAndPointTransform) {
  // A constant 12-bit image: every difference after the first sample is 0,
  // and the first sample is difference + 2048.
  const std::vector<uint16> samples(12, 2048 + 5);
  lj_test::Options o;
  o.precision = 12;
  EXPECT_EQ(DecodeBytes(lj_test::Encode(samples, 4, 3, 1, o)).samples, samples);
  o.pointTransform = 2;
  EXPECT_EQ(DecodeBytes(lj_test::Encode(std::vector<uint16>(12, 512), 4, 3, 1, o)).samples,
            std::vector<uint16>(12, 512));
}

std::string WithByte(std::string s, size_t at, uint8 value) {
  s[at] = static_cast<char>(value);
  return s;
}

TEST(LosslessJpegTest, FormatErrors) {
  const std::vector<uint16> samples = RandomSamples(4 * 8, 12, 3);
  lj_test::Options o;
  o.precision = 12;
  o.restartRows = 2;
  const std::string good = lj_test::Encode(samples, 4, 8, 1, o);
  ASSERT_EQ(DecodeBytes(good).samples, samples);
  const size_t sof = good.find("\xFF\xC3", 0, 2);
  const size_t dht = good.find("\xFF\xC4", 0, 2);
  const size_t sos = good.find("\xFF\xDA", 0, 2);
  const size_t rst = good.find("\xFF\xD0", sos, 2);
  ASSERT_NE(rst, std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"no SOI", WithByte(good, 1, 0xD9)},
      {"baseline frame", WithByte(good, sof + 1, 0xC2)},
      {"precision 1", WithByte(good, sof + 4, 1)},
      {"precision 17", WithByte(good, sof + 4, 17)},
      {"zero width", WithByte(WithByte(good, sof + 7, 0), sof + 8, 0)},
      {"SOF length", WithByte(good, sof + 3, 12)},
      {"sampling 2x1 on one component", WithByte(good, sof + 11, 0x21)},
      {"table id 4", WithByte(good, dht + 4, 4)},
      {"undefined table", WithByte(good, sos + 6, 0x10)},
      {"scan component unknown", WithByte(good, sos + 5, 9)},
      {"five scan components", WithByte(good, sos + 4, 5)},
      {"predictor 9", WithByte(good, sos + 7, 9)},
      {"point transform at precision", WithByte(good, sos + 9, 12)},
      {"wrong restart number", WithByte(good, rst + 1, 0xD3)},
      {"SOS missing", good.substr(0, sos) + std::string("\xFF\xD8", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBytes(c.bytes).code, dng_error_bad_format) << c.what;
  // A one-row tile never predicts from the row above; an unknown predictor
  // is refused all the same.
  lj_test::Options plain;
  plain.precision = 12;
  const std::string oneRow = lj_test::Encode(RandomSamples(4, 12, 5), 4, 1, 1, plain);
  const size_t rowSos = oneRow.find("\xFF\xDA", 0, 2);
  EXPECT_EQ(DecodeBytes(oneRow).code, 0);
  for (int predictor : {9, 255})
    EXPECT_EQ(DecodeBytes(WithByte(oneRow, rowSos + 7, predictor)).code, dng_error_bad_format) << predictor;
  // A skipped segment longer than the stream.
  std::string app = std::string("\xFF\xD8\xFF\xE5\x7F\xFF", 6) + good.substr(2);
  EXPECT_EQ(DecodeBytes(app).code, dng_error_end_of_file);
  // Over-subscribed code lengths: three codes of one bit.
  std::string bad = good;
  bad[dht + 5] = 3;
  bad[dht + 9] = 14;  // keep the total at 17
  EXPECT_EQ(DecodeBytes(bad).code, dng_error_bad_format);
}

TEST(LosslessJpegTest, DecodedSizeIsCheckedBeforeAnyRow) {
  const std::vector<uint16> samples = RandomSamples(16, 16, 4);
  const std::string jpeg = lj_test::Encode(samples, 4, 4, 1);
  EXPECT_EQ(DecodeBytes(jpeg, false, 32, 32).code, 0);
  for (uint64 bound : {30, 34}) {
    const Decoded d = DecodeBytes(jpeg, false, bound, bound);
    EXPECT_EQ(d.code, dng_error_bad_format);
    EXPECT_TRUE(d.samples.empty());
  }
  // 65535 x 65535 x 4 x 2 bytes: the product needs more than 32 bits and
  // must not wrap into the caller's bound.
  std::string huge = jpeg;
  const size_t sof = huge.find("\xFF\xC3", 0, 2);
  for (size_t i = 5; i <= 8; ++i) huge[sof + i] = '\xFF';
  EXPECT_EQ(DecodeBytes(huge, false, 0, 0xFFFFFFFFull).code, dng_error_bad_format);
}

TEST(LosslessJpegTest, CategoriesPastSixteenAndLongCodes) {
  // A table with 18 values, the last (category 17) in 5 bits.
  std::string s = lj_test::Header(16, 1, 2, 1, std::vector<int>(17, 5), 1, 0, 0, lj_test::Options());
  const size_t dht = s.find("\xFF\xC4", 0, 2);
  s[dht + 3] = char(s[dht + 3] + 1);
  s[dht + 9] = 18;
  s.insert(s.begin() + long(dht + 21 + 17), char(17));
  lj_test::BitWriter w;
  w.Put(17, 5);
  w.Put(0, 17);
  w.Flush();
  EXPECT_EQ(DecodeBytes(s + w.Bytes() + "\xFF\xD9").code, dng_error_bad_format);

  // With codes of 1 and 9 bits, 16 one bits match no code: category 0.
  lj_test::Options o;
  o.longCodes = true;
  std::string t = lj_test::Header(16, 1, 2, 1, lj_test::CodeLengths(true), 1, 0, 0, o);
  lj_test::BitWriter v;
  v.Put(0xFFFF, 16);
  v.Put(0, 1);
  v.Flush();
  const Decoded d = DecodeBytes(t + v.Bytes() + "\xFF\xD9");
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.samples, (std::vector<uint16>{32768, 32768}));
}

TEST(LosslessJpegTest, TruncatedDataAreCompletedAndReported) {
  const std::vector<uint16> samples = RandomSamples(16 * 16, 16, 5);
  const std::string jpeg = lj_test::Encode(samples, 16, 16, 1);
  // Cut the entropy-coded data in half and end with EOI, then without it.
  const size_t sos = jpeg.find("\xFF\xDA", 0, 2);
  const size_t dataStart = sos + 10;
  const size_t cut = dataStart + (jpeg.size() - dataStart) / 2;
  for (const std::string& damaged : {jpeg.substr(0, cut) + "\xFF\xD9", jpeg.substr(0, cut)}) {
    const Decoded d = DecodeBytes(damaged);
    EXPECT_EQ(d.code, 0);
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.samples.size(), samples.size());
  }
  const Decoded whole = DecodeBytes(jpeg);
  EXPECT_TRUE(whole.complete);
}

TEST(LosslessJpegTest, PredictorEightAndSubsampledLayouts) {
  const std::vector<int> lengths = lj_test::CodeLengths(false);
  const std::vector<uint32_t> codes = lj_test::Codes(lengths);
  std::mt19937 rng(11);

  // Predictor 8: bits without stuffing, running even and odd values that
  // start at 32768 on every row.
  {
    const uint32 w = 7, h = 3;
    std::vector<uint16> samples(w * h);
    for (uint16& s : samples) s = uint16(rng() | 0xFF00);  // many 0xFF bytes in the data
    std::string jpeg = lj_test::Header(16, h, w, 1, lengths, 8, 0, 0, lj_test::Options());
    lj_test::BitWriter bits(false);
    for (uint32 y = 0; y < h; ++y) {
      int32 run[2] = {32768, 32768};
      for (uint32 x = 0; x < w; ++x) {
        const uint16 v = samples[y * w + x];
        lj_test::PutDifference(bits, int32(v) - run[x & 1], lengths, codes, false);
        run[x & 1] = v;
      }
    }
    bits.Flush();
    const Decoded d = DecodeBytes(jpeg + bits.Bytes() + "\xFF\xD9");
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.samples, samples);
  }

  // 2 x 1 and 2 x 2: Y differences for each pixel of the block, then Cb and
  // Cr once; the running values restart from the previous block row's
  // first pixel.
  for (const uint8 sampling : {uint8(0x21), uint8(0x22)}) {
    const uint32 w = 6, h = 4, rowsPerMcu = sampling == 0x22 ? 2 : 1;
    std::vector<uint16> y(w * h), cb(w / 2 * (h / rowsPerMcu)), cr(cb.size());
    for (uint16& v : y) v = uint16(rng() & 0x7FFF);
    for (uint16& v : cb) v = uint16(rng() & 0x7FFF);
    for (uint16& v : cr) v = uint16(rng() & 0x7FFF);
    std::string jpeg = lj_test::Header(15, h, w, 3, lengths, 1, 0, 0, lj_test::Options(), sampling);
    lj_test::BitWriter bits;
    std::vector<uint16> expected(w * h * 3);
    int32 ry = 16384, rb = 16384, rr = 16384;
    for (uint32 my = 0; my < h / rowsPerMcu; ++my) {
      if (my) {
        const uint32 top = (my - 1) * rowsPerMcu;
        ry = expected[top * w * 3];
        rb = expected[top * w * 3 + 1];
        rr = expected[top * w * 3 + 2];
      }
      for (uint32 mx = 0; mx < w / 2; ++mx) {
        const uint32 k = my * (w / 2) + mx;
        for (uint32 sub = 0; sub < 2 * rowsPerMcu; ++sub) {
          const uint32 row = my * rowsPerMcu + sub / 2, col = mx * 2 + sub % 2;
          const uint16 v = y[row * w + col];
          lj_test::PutDifference(bits, int32(v) - ry, lengths, codes, false);
          ry = v;
        }
        lj_test::PutDifference(bits, int32(cb[k]) - rb, lengths, codes, false);
        rb = cb[k];
        lj_test::PutDifference(bits, int32(cr[k]) - rr, lengths, codes, false);
        rr = cr[k];
        for (uint32 sub = 0; sub < 2 * rowsPerMcu; ++sub) {
          const uint32 row = my * rowsPerMcu + sub / 2, col = mx * 2 + sub % 2;
          uint16* p = &expected[(row * w + col) * 3];
          p[0] = y[row * w + col];
          p[1] = cb[k];
          p[2] = cr[k];
        }
      }
    }
    bits.Flush();
    const Decoded d = DecodeBytes(jpeg + bits.Bytes() + "\xFF\xD9");
    EXPECT_EQ(d.code, 0) << int(sampling);
    EXPECT_EQ(d.samples, expected) << int(sampling);
    // The layouts need precision 15 and predictor 1.
    std::string other = lj_test::Header(16, h, w, 3, lengths, 1, 0, 0, lj_test::Options(), sampling);
    EXPECT_EQ(DecodeBytes(other + bits.Bytes() + "\xFF\xD9").code, dng_error_bad_format);
  }
}

}  // namespace
