// The PNG decoder on small made files: pass geometry, transparency, the
// depths and colour types it refuses, and damaged data of every kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/draw/CPNGDecoder.h"
#include "tests/framework/draw/PngTestSupport.h"

namespace Tarvo {
namespace {

using kestrin::test::Chunk;
using kestrin::test::Deflate;
using kestrin::test::Header;
using kestrin::test::kPngSignature;
using kestrin::test::Png;

std::unique_ptr<CMemoryPixmap> Decode(CPNGDecoder& decoder, const std::string& file) {
  CMemoryContainer stream;
  stream.WriteBytes(file.data(), static_cast<std::uint32_t>(file.size()));
  return std::unique_ptr<CMemoryPixmap>(decoder.DecodeFrom(stream));
}

// The error text's key, or "" when decoding succeeds.
std::string ErrorOf(const std::string& file) {
  CPNGDecoder decoder;
  try {
    Decode(decoder, file);
  } catch (const CException& e) {
    const std::string text = e.GetExplanation().ToUTF8String();
    return text.substr(0, text.find('='));
  }
  return "";
}

std::uint8_t At(const CMemoryPixmap& p, int plane, int x, int y) {
  return p
      .GetBaseAddress()[std::size_t(plane) * p.GetRowBytes() * p.GetHeight() + std::size_t(y) * p.GetRowBytes() + x];
}

TEST(PngDecoderTest, Adam7PassesOfA48SquareImage) {
  CPNGFormat format;
  format.fWidth = format.fHeight = 48;
  format.fBitDepth = 8;
  format.fColorType = 6;
  format.fInterlace = 1;
  format.ComputePasses();
  const std::uint32_t sizes[8][2] = {{48, 48}, {6, 6}, {6, 6}, {12, 6}, {12, 12}, {24, 12}, {24, 24}, {48, 24}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(format.fPasses[i].columns, sizes[i][0]) << i;
    EXPECT_EQ(format.fPasses[i].rows, sizes[i][1]) << i;
    EXPECT_EQ(format.fPasses[i].rowBytes, sizes[i][0] * 4 + 1) << i;
  }
  EXPECT_EQ(format.fTotalBytes, 9306u);
  // A 1 x 1 image has data in the first pass only.
  format.fWidth = format.fHeight = 1;
  format.ComputePasses();
  EXPECT_EQ(format.fTotalBytes, 5u);
  EXPECT_EQ(format.fPasses[2].passBytes, 0u);
}

TEST(PngDecoderTest, TransparencyBecomesAnAlphaPlane) {
  CPNGDecoder decoder;
  // Grey with a transparent grey of 0.
  std::string trns;
  kestrin::test::Put32(trns, 0);
  auto grey = Decode(decoder, Png(3, 1, 8, 0, std::string("\0\0\x05\xff", 4), Chunk("tRNS", trns.substr(2))));
  ASSERT_TRUE(grey);
  ASSERT_EQ(grey->GetPlaneCount(), 2);
  EXPECT_EQ(At(*grey, 1, 0, 0), 0);
  EXPECT_EQ(At(*grey, 1, 1, 0), 255);
  EXPECT_EQ(At(*grey, 0, 2, 0), 255);

  // Indexed: two alphas for entries 0 and 1, 255 for the rest; an index
  // beyond the palette is black.
  const std::string palette("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9);
  auto indexed = Decode(decoder, Png(4, 1, 8, 3, std::string("\0\0\x01\x02\x09", 5),
                                     Chunk("PLTE", palette) + Chunk("tRNS", std::string("\x00\x80", 2))));
  ASSERT_TRUE(indexed);
  ASSERT_EQ(indexed->GetPlaneCount(), 4);
  EXPECT_EQ(At(*indexed, 0, 1, 0), 0x40);
  EXPECT_EQ(At(*indexed, 3, 0, 0), 0x00);
  EXPECT_EQ(At(*indexed, 3, 1, 0), 0x80);
  EXPECT_EQ(At(*indexed, 3, 2, 0), 0xFF);
  EXPECT_EQ(At(*indexed, 0, 3, 0), 0);
  EXPECT_EQ(At(*indexed, 3, 3, 0), 0xFF);

  // Without tRNS, three planes; the decoder is reusable.
  auto plain = Decode(decoder, Png(1, 1, 8, 3, std::string("\0\x02", 2), Chunk("PLTE", palette)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetPlaneCount(), 3);
  EXPECT_EQ(At(*plain, 2, 0, 0), 0x90);
}

TEST(PngDecoderTest, UnsupportedDepthsAndColourTypes) {
  // 16 and 1 bits: the depth error; colour type 5: no pixmap, no error.
  EXPECT_EQ(ErrorOf(Png(1, 1, 16, 0, std::string("\0\0\0", 3))), "$$$/Tarvo/PNGDecoder/Error/InvalidDepth");
  EXPECT_EQ(ErrorOf(Png(8, 1, 1, 0, std::string("\0\0", 2))), "$$$/Tarvo/PNGDecoder/Error/InvalidDepth");
  CPNGDecoder decoder;
  EXPECT_EQ(Decode(decoder, Png(1, 1, 8, 5, std::string("\0\0", 2))), nullptr);
}

TEST(PngDecoderTest, DamagedFilesAreErrors) {
  const std::string good = Png(2, 2, 8, 0, std::string("\0\x01\x02\x02\x01\x01", 6));
  ASSERT_EQ(ErrorOf(good), "");
  const std::string idatAndEnd = good.substr(8 + 25);
  std::string badCrc = good;
  badCrc[8 + 25 - 1] ^= 1;  // the header's CRC
  std::string hugeLength = good;
  hugeLength[8 + 25 + 0] = '\x7f';  // the IDAT length
  std::string badZlib = kPngSignature + Header(2, 2, 8, 0) + Chunk("IDAT", "not zlib at all") + Chunk("IEND", "");
  const std::string shortData =
      kPngSignature + Header(2, 2, 8, 0) + Chunk("IDAT", Deflate(std::string("\0\x01\x02", 3))) + Chunk("IEND", "");
  const std::string longData =
      kPngSignature + Header(2, 2, 8, 0) + Chunk("IDAT", Deflate(std::string(9, '\0'))) + Chunk("IEND", "");
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  };
  const std::string end = "$$$/Tarvo/Container/Error/EndOfData";
  const std::string data = "$$$/Tarvo/PNGDecoder/Error/InvalidData";
  const std::string header = "$$$/Tarvo/PNGDecoder/Error/InvalidHeader";
  const Case cases[] = {
      {"not PNG", "GIF89a and more bytes", "$$$/Tarvo/PNGDecoder/Error/InvalidSig"},
      {"signature only", kPngSignature, end},
      {"truncated in the data", good.substr(0, good.size() - 20), end},
      {"no IEND", good.substr(0, good.size() - 12), end},
      {"first chunk not IHDR", kPngSignature + idatAndEnd, header},
      {"short IHDR", kPngSignature + Chunk("IHDR", std::string(12, '\0')) + idatAndEnd, header},
      {"zero width", kPngSignature + Header(0, 2, 8, 0) + idatAndEnd, header},
      {"width beyond 2^31", kPngSignature + Header(0x80000000u, 1, 8, 0) + idatAndEnd, header},
      {"interlace 2", kPngSignature + Header(2, 2, 8, 0, 2) + idatAndEnd, header},
      {"too large", kPngSignature + Header(100000, 100000, 8, 6) + idatAndEnd, "$$$/Tarvo/PNGDecoder/Error/TooLarge"},
      {"more data than the compressed bytes can hold", kPngSignature + Header(8000, 8000, 8, 6) + idatAndEnd, data},
      {"bad CRC", badCrc, data},
      {"chunk length beyond the data", hugeLength, end},
      {"not a zlib stream", badZlib, data},
      {"fewer bytes than the rows need", shortData, data},
      {"more bytes than the rows need", longData, data},
      {"filter type 7", Png(2, 2, 8, 0, std::string("\x07\x01\x02\x00\x01\x01", 6)), data},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.file), c.error) << c.what;
}

TEST(PngDecoderTest, EveryFilterTypeIsReversed) {
  // One RGB row per filter type over the same pixels; the first row is
  // plain so that Up, Average and Paeth have a row above.
  const std::string pixels("\x10\x20\x30\x40\x50\x60\xf0\xe0\xd0", 9);
  std::string raw;
  for (int type = 0; type <= 4; ++type) {
    raw += static_cast<char>(type);
    std::string row = pixels;
    if (type > 0) {
      for (int i = 8; i >= 0; --i) {
        const int a = i >= 3 ? std::uint8_t(pixels[i - 3]) : 0;
        const int b = std::uint8_t(pixels[i]);  // the row above holds the same pixels
        const int c = i >= 3 ? std::uint8_t(pixels[i - 3]) : 0;
        int predictor = 0;
        switch (type) {
          case 1: predictor = a; break;
          case 2: predictor = b; break;
          case 3: predictor = (a + b) / 2; break;
          case 4: {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            break;
          }
        }
        row[i] = static_cast<char>(std::uint8_t(pixels[i]) - predictor);
      }
    }
    raw += row;
  }
  CPNGDecoder decoder;
  auto image = Decode(decoder, Png(3, 5, 8, 2, raw));
  ASSERT_TRUE(image);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(At(*image, c, x, y), std::uint8_t(pixels[x * 3 + c])) << x << "," << y;
}

// Four-byte pixels take the vector forms of Average and Paeth. Every
// neighbourhood (left, above, above-left) occurs: odd pixels sit over each
// pair of above-left and above values, and the pixel before them takes every
// left value across the rounds (Average needs one round: left equal to
// above-left). Chosen pixels are filtered, then reversed.
TEST(PngDecoderTest, VectorFiltersMatchTheByteFormsForEveryNeighbourhood) {
  constexpr std::size_t kBpp = 4, kBytes = 2 * 65536 * kBpp;
  std::vector<std::uint8_t> above(kBpp + kBytes, 0), target(kBpp + kBytes, 0), row(kBpp + kBytes, 0);
  for (std::size_t k = 0; k < 65536; ++k)
    for (std::size_t lane = 0; lane < kBpp; ++lane) {
      above[kBpp + 8 * k + lane] = std::uint8_t(k >> 8);
      above[kBpp + 8 * k + 4 + lane] = std::uint8_t(k);
      target[kBpp + 8 * k + 4 + lane] = std::uint8_t(k * 7 + lane);
    }
  int mismatches = 0;
  for (int round = 0; round < 65; ++round) {
    const std::uint8_t type = round < 64 ? 4 : 3;
    for (std::size_t k = 0; k < 65536; ++k)
      for (std::size_t lane = 0; lane < kBpp; ++lane)
        target[kBpp + 8 * k + lane] = type == 4 ? std::uint8_t(4 * round + lane) : std::uint8_t(k >> 8);
    for (std::size_t i = kBpp; i < kBpp + kBytes; ++i) {
      const int a = target[i - kBpp], b = above[i], c = above[i - kBpp];
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      row[i] = std::uint8_t(target[i] - (type == 3 ? (a + b) >> 1 : paeth));
    }
    CPNGDecoder::UnfilterRow(type, kBpp, row.data() + kBpp, above.data() + kBpp, kBytes);
    mismatches += row != target;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace Tarvo
