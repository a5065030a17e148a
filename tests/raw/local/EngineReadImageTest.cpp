/*
 * Cuts a generated three-plane 16-bit picture into the tiles of an in-memory TIFF, reads it back
 * with wz_read_image and expects the same bytes. The host counts as much as the reader, since its
 * MakeImage decides which image type the decoded tiles land in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "raw/local/wz_read_image.h"
#include "raw/pipe/wz_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"

namespace {

// A host whose images are the engine's tiled images, read on four threads.
class TiledHost : public kestrin_test::ThreadedDngHost {
 public:
  TiledHost() : ThreadedDngHost(4) {}
  std::unique_ptr<dng_image> MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType) override {
    return std::make_unique<wz_image>(bounds, planes, pixelType, Allocator());
  }
};

TEST(EngineReadImageTest, TiledFileIntoTiledImage) {
  // Neither side is a multiple of the tile: 300 x 200 takes 5 x 4 = 20 tiles, with 44 picture
  // columns in the last column of tiles and 8 rows in the last row.
  constexpr uint32 kW = 300, kH = 200, kSpp = 3, kTile = 64;
  std::vector<uint16> values(size_t(kW) * kH * kSpp);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16>(i * 40503u);
  dng_test::TiffLayout s;
  s.width = kW;
  s.height = kH;
  s.spp = kSpp;
  s.tiles = true;
  s.tileWidth = s.tileLength = kTile;
  for (uint32 top = 0; top < kH; top += kTile) {
    for (uint32 left = 0; left < kW; left += kTile) {
      // Edge tiles keep the full size; what lies past the picture stays zero.
      std::vector<uint16> tile(size_t(kTile) * kTile * kSpp);
      for (uint32 r = 0; r < kTile && top + r < kH; ++r)
        for (uint32 c = 0; c < kTile && left + c < kW; ++c)
          for (uint32 p = 0; p < kSpp; ++p)
            tile[(size_t(r) * kTile + c) * kSpp + p] = values[((size_t(top) + r) * kW + left + c) * kSpp + p];
      s.chunks.push_back(dng_test::AsBytes(tile));
    }
  }
  TiledHost host;
  wz_read_image reader;
  dng_test::ReadResult r = dng_test::ReadTiff(dng_test::MakeTiff(s), host, ttShort, &reader);
  ASSERT_EQ(r.error, 0);
  ASSERT_NE(dynamic_cast<wz_image*>(r.image.get()), nullptr);
  EXPECT_TRUE(dng_test::SameBytes(dng_test::ImageBytes(*r.image), dng_test::AsBytes(values)));
}

}  // namespace
