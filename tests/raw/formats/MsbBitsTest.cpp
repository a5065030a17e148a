// The word-at-a-time bit source against a bit-at-a-time reading of the same
// bytes: fields of every width, across its chunks and past the stream's end.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_msb_bits.h"

namespace {

TEST(MsbBits, FieldsMatchTheBitsOneByOneAcrossChunksAndPastTheEnd) {
  std::mt19937 rng(7);
  // Over two chunks, and a length no word divides.
  std::string data(150001, '\0');
  for (char& c : data) c = char(rng());
  const auto bit = [&data](uint64 at) -> uint32 {
    return at / 8 < data.size() ? (uint8(data[at / 8]) >> (7 - at % 8)) & 1 : 0;
  };
  for (const uint64 start : {uint64(0), uint64(3)}) {
    dng_stream stream(data.data(), uint32(data.size()));
    wz_msb_bits bits(stream, start);
    uint64 at = 8 * start;
    std::uniform_int_distribution<uint32> width(0, 33);
    while (at < 8 * data.size() + 200) {
      const uint32 n = width(rng);
      uint64 want = 0;
      for (uint32 i = 0; i < n; ++i) want = want << 1 | bit(at + i);
      bits.Fill();
      if (n == 33) {
        // The bits in hand from the top, the way a prefix is counted.
        ASSERT_EQ(bits.Top() >> 32, want >> 1) << at;
        bits.Skip(1);
        at += 1;
        continue;
      }
      ASSERT_EQ(bits.Peek(n), want) << at;
      ASSERT_EQ(bits.Get(n), want) << at;
      at += n;
      ASSERT_EQ(bits.Position(), (at + 7) / 8) << at;
      ASSERT_EQ(bits.Overran(), bits.Position() > data.size()) << at;
    }
    EXPECT_TRUE(bits.Overran());
  }
}

}  // namespace
