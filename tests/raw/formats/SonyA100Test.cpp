// Sony column-coded differences and the DSLR-A100 reader, on bit strings
// and on written files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_a100.h"
#include "raw/formats/wz_sony_bit_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/SonyA100Writer.h"
#include "tests/support/RawReaderRun.h"

namespace sony_a100_test {

namespace {

// Bits written as text, '0' and '1', padded with zeros to whole bytes.
std::string Bits(const std::string& text) {
  // Digits go in most significant bit first and any other character is skipped, so the spaces only
  // group the codes for the reader.
  std::string out;
  uint32 byte = 0, count = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    byte = (byte << 1) | uint32(c == '1');
    if (++count == 8) {
      out += char(byte);
      byte = count = 0;
    }
  }
  // Digits left over move up to the top of a last byte: 101 leaves byte at 5 and count at 3, and 5
  // << 5 writes 0xA0. With a multiple of eight digits nothing is added.
  if (count) out += char(byte << (8 - count));
  return out;
}

TEST(SonyBitReader, TheCodeTable) {
  // 0, +1, -1; 10 with 01 and 11; 010 with 101; 0001 with 00000; the
  // longest prefix with sixteen value bits.
  const std::string bytes = Bits("011 111 110  10 01  10 11  010 101  0001 00000  000000000000001 1000000000000000");
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_sony_bit_reader reader(stream);
  // Value bits that start with 1 stand as they are; those that start with 0 have 2^n - 1 taken
  // off. So 11 gives 3 and 01 gives 1 - 3 = -2, while five zeros give 0 - 31 = -31.
  for (int32 expected : {0, 1, -1, -2, 3, 5, -31, 32768}) EXPECT_EQ(reader.DecodeDifference(), expected);

  // Fifteen zero bits start no code: bad data. A code cut by the stream's
  // end: end of file.
  const std::string none = Bits("011 000000000000000 1");
  // These ten digits are padded to sixteen, so only six bits follow the prefix where eight are
  // needed.
  const std::string cut = Bits("011 0000001");  // eight value bits, none there
  for (const auto& [text, error] : {std::pair{none, dng_error_bad_format}, std::pair{cut, dng_error_end_of_file}}) {
    dng_stream s(text.data(), uint32(text.size()));
    wz_sony_bit_reader r(s);
    // The leading 011 must decode first, which shows that the error belongs to the second code and
    // not to the start of the stream.
    EXPECT_EQ(r.DecodeDifference(), 0);
    EXPECT_EQ(DngErrorOf([&] { r.DecodeDifference(); }), error);
  }

  // The column decoders take only their own image sizes.
  wz_host host;
  // With no bytes to read, a decoder that started before checking the image's size would report
  // end of file instead of the program error.
  dng_stream empty(bytes.data(), 0);
  const std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 2600, 3880), 1, ttShort);
  EXPECT_EQ(DngErrorOf([&] { wz_decode_sony_columns_4600(host, empty, *image); }), dng_error_program);
}

// Copies a one-plane 16-bit image into a vector, row after row without padding. The buffer only
// points at the vector's memory, so Get writes straight into it; fRowStep counts samples, not
// bytes.
std::vector<uint16> Samples(const dng_image& image) {
  std::vector<uint16> samples(size_t(image.Bounds().Width()) * image.Bounds().Height());
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fRowStep = int32(image.Bounds().Width());
  buffer.fData = samples.data();
  image.Get(buffer);
  return samples;
}

TEST(SonyA100Reader, WrittenFileReadsToItsMosaic) {
  // The leading differences move the start; the first one written 7 higher
  // than the image's differences assume shifts every sample by 7.
  kestrin_test::SonyA100Recipe r;
  r.mosaic = kestrin_test::SonyA100SampleMosaic();
  r.leading[0] = 100;
  r.leading[1] = -40;
  r.leadingShift = 7;
  const std::string bytes = kestrin_test::WriteSonyA100(r);
  wz_host host;
  {
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    const std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
    ASSERT_TRUE(n);
    EXPECT_STREQ(n->ModelName().Get(), "SONY DSLR-A100");
    ASSERT_TRUE(n->Stage1Image());
    // The loop below walks the mosaic by the image's sample count through bare pointers, so an
    // image of another size has to end the test here.
    ASSERT_EQ(n->Stage1Image()->Bounds(), dng_int_rect(0, 0, 2600, 3880));
    const std::vector<uint16> got = Samples(*n->Stage1Image());
    size_t wrong = 0;
    const uint16 *g = got.data(), *m = r.mosaic.data();  // unchecked: a whole frame
    for (size_t i = 0; i < got.size(); ++i) wrong += g[i] != m[i] + 7;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(n->WhiteLevel(), 4095u);
    // The crop leaves 3880 - 3872 = 8 columns, four on each side.
    EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(4, 1));
    EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3872, 1));
    EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(2592, 1));
    ASSERT_EQ(n->CameraNeutral().Count(), 3u);
    // Only ratios to green are compared, so the scale the neutral is stored at does not matter.
    EXPECT_NEAR(n->CameraNeutral()[0] / n->CameraNeutral()[1], 0.5, 1e-6);  // 256 / 512 against 512 / 512
    EXPECT_NEAR(n->CameraNeutral()[2] / n->CameraNeutral()[1], 2.0 / 3.0, 1e-6);
  }
  // Cut inside the data: end of file.
  const std::string cut = bytes.substr(0, bytes.size() / 8);
  dng_stream stream(cut.data(), uint32(cut.size()));
  EXPECT_EQ(DngErrorOf([&] { ReadNegative(host, stream); }), dng_error_end_of_file);
}

TEST(SonyA100Reader, AUsersCancelStopsTheDecodeWithinTheFirstBands) {
  kestrin_test::SonyA100Recipe r;
  r.mosaic = kestrin_test::SonyA100SampleMosaic();
  // The bare sample data without a file around it, so the stream's position at the end counts data
  // bytes alone.
  const std::string data = kestrin_test::SonyA100RawData(r);
  struct CancelAtThirdPoll : dng_abort_sniffer {
    uint32 polls = 0;
    void Sniff() override {
      // Throws at the third poll only. The exception has to travel out through the decoder; one
      // that swallowed it would run on to the end of the frame.
      if (++polls == 3) dng_throw_exception(dng_error_user_cancel);
    }
  } sniffer;
  wz_host host(nullptr, &sniffer);
  const std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 2600, 3880), 1, ttShort);
  dng_stream stream(data.data(), uint32(data.size()));
  EXPECT_EQ(DngErrorOf([&] { wz_decode_sony_a100(host, stream, *image); }), dng_error_user_cancel);
  // Two bands of 97 read, not the frame.
  EXPECT_LT(stream.Position(), data.size() / 16);
}

TEST(SonyA100Reader, FilesItDoesNotTake) {
  kestrin_test::SonyA100Recipe r;
  r.headerOnly = true;
  wz_host host;
  // The recipe writes headers only, so the reader must not go on to decode samples.
  host.SetNeedsImage(false);
  const std::string good = kestrin_test::WriteSonyA100(r);
  r.prdVersion = "21860002";
  const std::string otherVersion = kestrin_test::WriteSonyA100(r);
  for (const std::string* bytes : {&good, &otherVersion}) {
    dng_stream stream(bytes->data(), uint32(bytes->size()));
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    // The two files differ only in the version text. The other version gives a null pointer, not
    // an exception.
    EXPECT_EQ(ReadSonyA100Negative(host, stream, info) != nullptr, bytes == &good);
  }
  // A container that claims more than the file holds.
  std::string longer = good;
  // The length 4 is given because the text starts with a NUL, which would otherwise end it at
  // once.
  const size_t mrm = longer.find(std::string("\0MRM", 4));
  // This is the top byte of the big-endian length, so the container now claims at least 0x7F000000
  // bytes.
  longer[mrm + 4] = char(0x7F);
  wz_sony_a100_private parsed;
  dng_stream stream(longer.data(), uint32(longer.size()));
  EXPECT_FALSE(wz_parse_sony_a100_private(stream, mrm, parsed));
}

// The private-data tag's four bytes lead to the container and IFD 0's
// strip to the data, wherever they lie; damage to either is refused as the
// file's own error, never read from elsewhere.
TEST(SonyA100Reader, PointerAndStripLeadToContainerAndData) {
  kestrin_test::SonyA100Recipe r;
  r.mosaic = kestrin_test::SonyA100SampleMosaic();
  r.dataGap = 1000;
  const std::string file = kestrin_test::WriteSonyA100(r);
  r.noStrip = true;
  const std::string noStrip = kestrin_test::WriteSonyA100(r);
  // The recipe is reused, so this goes back before jpegFirst is set; otherwise the third file
  // would lack its strip too.
  r.noStrip = false;
  r.jpegFirst = true;
  const std::string tagged = kestrin_test::WriteSonyA100(r);
  // The eight bytes are a little-endian directory entry's tag 0x14A, type 4 (long) and count 1;
  // adding 8 lands on its value field, which the cases overwrite.
  const size_t offsetTag = tagged.find(std::string("\x4A\x01\x04\x00\x01\x00\x00\x00", 8)) + 8;
  // A failed find gives npos, and adding 8 wraps it round to 7, so the check has to compare with
  // npos + 8.
  ASSERT_NE(offsetTag, std::string::npos + 8);
  const size_t tag = file.find(std::string("\x34\xC6\x01\x00\x04\x00\x00\x00", 8)) + 8;
  const size_t mrm = file.find(std::string("\0MRM", 4));
  const size_t strip = file.find(std::string("\x11\x01\x04\x00\x01\x00\x00\x00", 8)) + 8;
  ASSERT_NE(tag, std::string::npos + 8);
  ASSERT_NE(strip, std::string::npos + 8);
  // Takes the bytes by value, so each case damages its own copy. The value is written low byte
  // first: 0x7F at the container's big-endian length becomes 7F 00 00 00, read there as
  // 0x7F000000.
  const auto at = [](std::string bytes, size_t where, uint32 value) {
    for (uint32 i = 0; i < 4; ++i) bytes[where + i] = char(value >> (8 * i) & 0xFF);
    return bytes;
  };
  // From the value field, the count lies 4 bytes back and the type 6 back. Four single bytes
  // become one long, while the pointer itself stays the same.
  std::string asLong = at(file, tag - 4, 1);
  asLong[tag - 6] = 4;
  struct Case {
    const char* name;
    std::string bytes;
    int32 error;  // 0: reads to the mosaic
  };
  // The expected error depends on the route: a strip past the end is bad format, but tag 0x14A
  // past the end is end of file.
  const Case cases[] = {
      {"data apart from the container", file, 0},
      {"the pointer as one long", asLong, 0},
      {"no strip: the data after the container", noStrip, 0},
      {"pointer past the end", at(file, tag, uint32(file.size()) + 16), dng_error_bad_format},
      {"pointer at its own tag", at(file, tag, uint32(tag)), dng_error_bad_format},
      {"pointer to the last bytes", at(file, tag, uint32(file.size()) - 4), dng_error_bad_format},
      // (The container's length is big-endian.)
      {"container longer than the file", at(file, mrm + 4, 0x7F), dng_error_bad_format},
      {"strip past the end", at(file, strip, uint32(file.size()) + 1), dng_error_bad_format},
      {"strip at the container", at(file, strip, uint32(mrm)), dng_error_bad_format},
      {"IFD 0 of the JPEG, the data at its tag 0x14A", tagged, 0},
      {"tag 0x14A past the end", at(tagged, offsetTag, uint32(tagged.size()) + 1), dng_error_end_of_file},
      {"tag 0x14A at IFD 0", at(tagged, offsetTag, 8), dng_error_bad_format},
      {"tag 0x14A at its own entry", at(tagged, offsetTag, uint32(offsetTag - 8)), dng_error_bad_format},
      {"the JPEG-first file's data cut", tagged.substr(0, tagged.size() - 4096), dng_error_bad_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wz_host host;
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    // Declared outside the lambda so that the negative outlives the call and its samples can be
    // compared.
    std::unique_ptr<wz_negative> n;
    EXPECT_EQ(DngErrorOf([&] { n = kestrin_test::ReadRawNegative(host, stream); }), c.error);
    if (c.error != 0) continue;
    ASSERT_TRUE(n && n->Stage1Image());
    // The three layouts share one mosaic, and with no leadingShift set here the samples must equal
    // it exactly.
    EXPECT_TRUE(Samples(*n->Stage1Image()) == r.mosaic);
  }
}

}  // namespace

}  // namespace sony_a100_test
