// Proxies: the encoding curve, the black and white search, the size and crop
// of the proxy, and linear values restored from the 8-bit data by the
// opcodes the proxy carries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_negative_proxy.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_float_depth.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

template <typename T>
std::unique_ptr<dng_image> Image(dng_host& host, uint32 width, uint32 height, uint32 pixelType,
                                 T (*value)(uint32 row, uint32 col)) {
  auto image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, pixelType);
  std::vector<T> row(width);
  for (uint32 r = 0; r < height; ++r) {
    for (uint32 c = 0; c < width; ++c) row[c] = value(r, c);
    dng_pixel_buffer b;
    b.fArea = dng_int_rect(int32(r), 0, int32(r) + 1, int32(width));
    b.fRowStep = int32(width);
    b.fPixelType = pixelType;
    b.fPixelSize = sizeof(T);
    b.fData = row.data();
    image->Put(b);
  }
  return image;
}

template <typename T>
std::vector<T> Samples(const dng_image& image) {
  std::vector<T> out(size_t(image.Width()) * image.Height() * image.Planes());
  dng_pixel_buffer b;
  b.fArea = image.Bounds();
  b.fPlanes = image.Planes();
  b.fColStep = int32(image.Planes());
  b.fRowStep = int32(image.Width() * image.Planes());
  b.fPixelType = image.PixelType();
  b.fPixelSize = sizeof(T);
  b.fData = out.data();
  image.Get(b);
  return out;
}

std::unique_ptr<dng_negative> NegativeWithStage3(dng_host& host, std::unique_ptr<dng_image> stage3) {
  auto n = dng_negative::Make(host);
  n->SetDefaultCropSize(dng_unsigned_rational(stage3->Width(), 1), dng_unsigned_rational(stage3->Height(), 1));
  n->SetStage3Image(std::move(stage3));
  auto note = gDefaultDNGAllocator.Allocate(4);
  n->Metadata().SetMakerNoteSafety(true);
  n->Metadata().SetMakerNote(std::move(note));
  n->SetPrivateData(gDefaultDNGAllocator.Allocate(8));
  dng_digest16 d;
  d.data[0] = 1;
  n->SetRawImageDigest(d);
  n->SetNewRawImageDigest(d);
  return n;
}

TEST(ProxyTest, EncodingCurve) {
  struct Case {
    bool cubic;
    real64 x, y;
  };
  // Between black 0.1 and white 0.9: a = (x - 0.1) / 0.8.
  for (const Case& c : {Case{false, 0.05, 0.0}, Case{false, 0.1, 0.0}, Case{false, 0.9, 1.0}, Case{false, 1.0, 1.0},
                        Case{false, 0.1 + 0.8 * 0.265625, 0.5}, Case{true, 0.0, 0.0}, Case{true, 0.95, 1.0},
                        Case{true, 0.1 + 0.8 * 0.1484375, 0.5}}) {
    const dng_gamma_encode_proxy f(0.1, 0.9, c.cubic);
    EXPECT_NEAR(f.Evaluate(c.x), c.y, 1e-9) << c.cubic << " " << c.x;
  }
  // Each curve inverts its polynomial everywhere.
  for (bool cubic : {false, true}) {
    const dng_gamma_encode_proxy f(0.0, 1.0, cubic);
    for (real64 y = 0; y <= 1.0; y += 0.0625) {
      const real64 a = y / 16 + 15 * (cubic ? y * y * y : y * y) / 16;
      EXPECT_NEAR(f.Evaluate(a), y, 1e-9) << cubic << " " << y;
    }
  }
}

TEST(ProxyTest, BlackAndWhiteSearch) {
  dng_host host;
  auto n = dng_negative::Make(host);
  // 10000 samples of 1000: limit 0, white 1000, black stops at 745.
  auto flat = Image<uint16>(host, 100, 100, ttShort, [](uint32, uint32) -> uint16 { return 1000; });
  dng_opcode_sequence list(2);
  auto encoded = n->EncodeRawProxy(host, *flat, list);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->PixelType(), uint32(ttByte));
  ASSERT_EQ(list.Count(), 1u);
  const auto& poly = dynamic_cast<const dng_opcode_MapPolynomial&>(list.Entry(0));
  ASSERT_EQ(poly.Degree(), 3u);  // colorimetric reference 0: cubic
  const real64 black = 745 / 65535.0, d = 255 / 65535.0;
  EXPECT_NEAR(poly.Coefficient(0), black, 1e-12);
  EXPECT_NEAR(poly.Coefficient(1), d / 16, 1e-12);
  EXPECT_NEAR(poly.Coefficient(2), 0.0, 1e-12);
  EXPECT_NEAR(poly.Coefficient(3), d * 15 / 16, 1e-12);
  // A constant input dithers between two neighbouring codes near the top.
  const std::vector<uint8> codes = Samples<uint8>(*encoded);
  const auto [lowest, highest] = std::minmax_element(codes.begin(), codes.end());
  EXPECT_LE(*highest - *lowest, 1);
  EXPECT_GE(*lowest, 250);

  // A few outliers above the limit move white; below it they do not.
  // 1,000,000 pixels: limit 10.
  for (uint32 outliers : {10u, 11u}) {
    static uint32 count;
    count = outliers;
    auto spikes = Image<uint16>(host, 1000, 1000, ttShort, [](uint32 r, uint32 c) -> uint16 {
      return r == 0 && c < count ? 60000 : uint16(20000 + (c % 100));
    });
    dng_opcode_sequence l(2);
    n->SetColorimetricReference(1);
    n->EncodeRawProxy(host, *spikes, l);
    const auto& q = dynamic_cast<const dng_opcode_MapPolynomial&>(l.Entry(0));
    EXPECT_EQ(q.Degree(), 2u);
    const real64 white = q.Coefficient(0) + q.Coefficient(1) + q.Coefficient(2);
    EXPECT_NEAR(white * 65535, outliers == 11 ? 60000 : 20099, 1e-6) << outliers;
    // Black stops at white - 255 when the data are narrower than that.
    EXPECT_NEAR(q.Coefficient(0) * 65535, outliers == 11 ? 20000 : 20099 - 255, 1e-6) << outliers;
  }

  // Only 16-bit images are encoded.
  auto bytes = Image<uint8>(host, 8, 8, ttByte, [](uint32, uint32) -> uint8 { return 9; });
  dng_opcode_sequence none(2);
  EXPECT_FALSE(n->EncodeRawProxy(host, *bytes, none));
  EXPECT_EQ(none.Count(), 0u);
}

TEST(ProxyTest, ConvertToProxyRestoresLinearValuesWithinOneStep) {
  kestrin_test::ThreadedDngHost host(4);
  auto stage3 = Image<uint16>(host, 4000, 3000, ttShort, [](uint32 r, uint32 c) -> uint16 {
    return uint16(3000 + 50000.0 * (0.5 + 0.5 * std::sin(c / 300.0) * std::cos(r / 200.0)));
  });
  auto n = NegativeWithStage3(host, std::move(stage3));
  dng_image_writer writer;
  n->ConvertToProxy(host, writer, 1024);

  ASSERT_NE(n->RawImagePointer(), nullptr);
  const dng_image& raw = n->RawImage();
  EXPECT_EQ(raw.Bounds(), dng_int_rect(0, 0, 768, 1024));
  EXPECT_EQ(raw.PixelType(), uint32(ttByte));
  EXPECT_EQ(n->WhiteLevel(0), 255u);
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(1024, 1));
  EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(768, 1));
  EXPECT_EQ(n->Metadata().MakerNoteLength(), 0u);
  EXPECT_FALSE(n->Metadata().IsMakerNoteSafe());
  EXPECT_EQ(n->PrivateData(), nullptr);
  EXPECT_TRUE(n->RawImageDigest().IsNull());
  EXPECT_NE(n->NewRawImageDigest().data[0], 1);  // recomputed for the new data
  EXPECT_FALSE(n->RawDataUniqueID().IsNull());
  ASSERT_EQ(n->OpcodeList2().Count(), 1u);

  // Decode as a reader does: 8-bit values over white 255, then opcode list 2;
  // the values one code either side bracket the linear value.
  const std::vector<uint8> coded = Samples<uint8>(raw);
  const std::vector<uint16> linear = Samples<uint16>(*n->Stage3Image());
  std::vector<std::unique_ptr<dng_image>> decoded;
  for (int32 offset : {-1, 0, 1}) {
    auto f = host.MakeImage(raw.Bounds(), 1, ttFloat);
    std::vector<float> values(coded.size());
    for (size_t i = 0; i < coded.size(); ++i) values[i] = float(std::clamp<int32>(coded[i] + offset, 0, 255) / 255.0);
    dng_pixel_buffer b;
    b.fArea = raw.Bounds();
    b.fRowStep = int32(raw.Width());
    b.fPixelType = ttFloat;
    b.fPixelSize = 4;
    b.fData = values.data();
    f->Put(b);
    host.ApplyOpcodeList(n->OpcodeList2(), *n, f);
    decoded.push_back(std::move(f));
  }
  const std::vector<float> lo = Samples<float>(*decoded[0]), mid = Samples<float>(*decoded[1]),
                           hi = Samples<float>(*decoded[2]);
  const auto& poly = dynamic_cast<const dng_opcode_MapPolynomial&>(n->OpcodeList2().Entry(0));
  const real64 black = poly.Coefficient(0);
  const real64 white = black + poly.Coefficient(1) + poly.Coefficient(3);
  uint32 outside = 0;
  real64 worst = 0;
  for (size_t i = 0; i < linear.size(); ++i) {
    const real64 v = std::clamp(linear[i] / 65535.0, black, white);
    // One 16-bit code of slack for the single-precision decode.
    if (v < lo[i] - 1 / 65535.0 || v > hi[i] + 1 / 65535.0) ++outside;
    worst = std::max(worst, std::abs(v - mid[i]));
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_LT(worst, 0.01);
}

TEST(ProxyTest, CropFloatsAndLimits) {
  dng_host host;
  // A crop that fits: the stage is trimmed, not resampled, and the origin
  // reset; with S = 65000 the maker note and private data stay.
  auto stage3 =
      Image<uint16>(host, 300, 200, ttShort, [](uint32 r, uint32 c) -> uint16 { return uint16(r * 300 + c); });
  auto n = NegativeWithStage3(host, std::move(stage3));
  n->SetDefaultCropOrigin(dng_unsigned_rational(20, 1), dng_unsigned_rational(10, 1));
  n->SetDefaultCropSize(dng_unsigned_rational(100, 1), dng_unsigned_rational(50, 1));
  dng_image_writer writer;
  n->ConvertToProxy(host, writer, 65000);
  EXPECT_EQ(n->Stage3Image()->Bounds(), dng_int_rect(0, 0, 50, 100));
  EXPECT_EQ(Samples<uint16>(*n->Stage3Image())[0], 10 * 300 + 20);
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(0, 1));
  EXPECT_EQ(n->RawImage().Bounds(), dng_int_rect(0, 0, 50, 100));
  EXPECT_EQ(n->Metadata().MakerNoteLength(), 4u);
  EXPECT_NE(n->PrivateData(), nullptr);
  EXPECT_FALSE(n->RawDataUniqueID().IsNull());

  // A pixel count limit under the square: 1000 x 500 at S 600, N 60000 ->
  // width trunc(sqrt(2 x 60000)) = 346, height 173.
  auto wide = Image<uint16>(host, 1000, 500, ttShort, [](uint32, uint32 c) -> uint16 { return uint16(c * 60); });
  auto w = NegativeWithStage3(host, std::move(wide));
  w->ConvertToProxy(host, writer, 600, 60000);
  EXPECT_EQ(w->RawImage().Bounds(), dng_int_rect(0, 0, 173, 346));

  // Floats are limited to 16-bit precision, scaled to a white of 32768.
  auto floats = Image<float>(host, 64, 32, ttFloat, [](uint32 r, uint32 c) -> float { return 0.0002f * (r * 64 + c); });
  auto f = NegativeWithStage3(host, std::move(floats));
  const std::vector<float> before = Samples<float>(*f->Stage3Image());
  f->ConvertToProxy(host, writer, 1024);
  EXPECT_EQ(f->RawImage().PixelType(), uint32(ttFloat));
  EXPECT_EQ(f->RawFloatBitDepth(), 16u);
  EXPECT_EQ(f->WhiteLevel(0), 32768u);
  EXPECT_EQ(f->OpcodeList2().Count(), 0u);
  const std::vector<float> after = Samples<float>(f->RawImage());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i] * 32768, before[i] * 32768 / 1000) << i;
  // Already such a proxy: a second call keeps the same raw image.
  const dng_image* kept = f->RawImagePointer();
  f->ConvertToProxy(host, writer, 1024);
  EXPECT_EQ(f->RawImagePointer(), kept);
}

}  // namespace

namespace {

// Stands in for a writer with a lossy encoder: each lossy tile is its
// quality, its area and a sum of its samples.
class LossyStandIn : public dng_image_writer {
 public:
  void WriteTile(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_pixel_buffer& buffer,
                 dng_memory_block* compressed) override {
    if (ifd.fCompression != 34892) {
      dng_image_writer::WriteTile(host, ifd, stream, buffer, compressed);
      return;
    }
    uint64 sum = 0;
    const uint8* p = static_cast<const uint8*>(buffer.fData);
    for (uint64 i = 0; i < uint64(buffer.fArea.Height()) * buffer.fRowStep; ++i) sum += p[i];
    const std::string text = "Q" + std::to_string(ifd.fCompressionQuality) + " " + std::to_string(buffer.fArea.t) +
                             "," + std::to_string(buffer.fArea.l) + " " + std::to_string(sum);
    stream.WriteBytes(text.data(), uint32(text.size()));
  }
};

std::string Tile(const dng_jpeg_image& jpeg, uint32 i) {
  const dng_memory_block& b = *(*jpeg.fJPEGData)[i];
  return std::string(b.Buffer_T<char>(), size_t(b.LogicalSize()));
}

TEST(ProxyTest, LossyTilesThroughTheWriter) {
  // A 3-plane image above 5 megapixels: tiles from a 786432-byte budget,
  // quality 11 at colorimetric reference 0.
  dng_host host;
  auto n = dng_negative::Make(host);
  LossyStandIn writer;
  {
    auto big = host.MakeImage(dng_int_rect(0, 0, 2000, 2504), 3, ttByte);
    big->SetZero(big->Bounds());
    dng_jpeg_image jpeg;
    jpeg.Encode(host, *n, writer, *big);
    EXPECT_EQ(jpeg.fTileSize.v % 16, 0);
    EXPECT_EQ(jpeg.fTileSize.h % 16, 0);
    EXPECT_LE(uint64(jpeg.fTileSize.v) * jpeg.fTileSize.h * 3, 786432u * 11 / 10);
    EXPECT_EQ(Tile(jpeg, 0).substr(0, 4), "Q11 ");
  }
  // A small image of a few tiles: full size when it is the original size.
  auto small = Image<uint8>(host, 800, 500, ttByte, [](uint32 r, uint32 c) -> uint8 { return uint8(r + c); });
  struct Case {
    uint32 reference;
    bool original;
    const char* quality;
  };
  for (const Case& c : {Case{0, true, "Q11"}, Case{0, false, "Q10"}, Case{1, true, "Q10"}, Case{1, false, "Q8"}}) {
    n->SetColorimetricReference(c.reference);
    n->SetOriginalDefaultFinalSize(c.original ? dng_int_point(500, 800) : dng_int_point(0, 0));
    std::string first;
    for (uint32 threads : {1u, 8u}) {
      kestrin_test::ThreadedDngHost th(threads);
      dng_jpeg_image jpeg;
      jpeg.Encode(th, *n, writer, *small);
      ASSERT_GE(jpeg.TileCount(), 2u);
      std::string all;
      for (uint32 i = 0; i < jpeg.TileCount(); ++i) all += Tile(jpeg, i) + "|";
      EXPECT_EQ(all.substr(0, all.find(' ')), c.quality);
      if (threads == 1) first = all;
      EXPECT_EQ(all, first) << threads;  // the same blocks on any thread count
    }
  }
  // The base writer has no lossy encoder.
  dng_image_writer plain;
  dng_jpeg_image jpeg;
  int32 code = 0;
  try {
    jpeg.Encode(host, *n, plain, *small);
  } catch (const dng_exception& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, dng_error_program);
}

TEST(ProxyTest, NewerTargetsKeepLossyRawData) {
  // With a target of 1.4 the proxy also holds lossy tiles; a second call
  // with the same arguments then changes nothing.
  dng_host host;
  host.SetTargetDNGVersion(0x01040000);
  auto stage3 = Image<uint16>(host, 800, 600, ttShort, [](uint32 r, uint32 c) -> uint16 { return uint16(r * 50 + c); });
  auto n = NegativeWithStage3(host, std::move(stage3));
  LossyStandIn writer;
  n->ConvertToProxy(host, writer, 256);
  ASSERT_NE(n->RawJPEGImage(), nullptr);
  EXPECT_EQ(n->RawImage().Bounds(), dng_int_rect(0, 0, 192, 256));
  EXPECT_EQ(n->RawJPEGImage()->fImageSize, dng_int_point(192, 256));
  const dng_image* raw = n->RawImagePointer();
  const dng_jpeg_image* jpeg = n->RawJPEGImage();
  const dng_digest16 id = n->RawDataUniqueID();
  n->ConvertToProxy(host, writer, 256);
  EXPECT_EQ(n->RawImagePointer(), raw);
  EXPECT_EQ(n->RawJPEGImage(), jpeg);
  EXPECT_EQ(n->RawDataUniqueID(), id);
  EXPECT_EQ(n->OpcodeList2().Count(), 1u);
}

}  // namespace
