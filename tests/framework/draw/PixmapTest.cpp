// Pixmap geometry, descriptions of areas, memory pixmap storage, pooled
// pixmaps and the pool.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPixmapPool.h"
#include "framework/draw/CPooledPixmap.h"

namespace Tarvo {
namespace {

// Checks the sizes, addresses and ownership rules of pixmaps on cases small enough to compute by
// hand. CMemoryPixmap owns the bytes and CPixelBuffer holds addresses into them, so most checks
// compare a description with plane * plane bytes + y * row bytes + x. CPooledPixmap keeps a pixmap
// together with its description, and CPixmapPool lends such pairs through Take and gets them back
// through Give.
TEST(PixmapTest, RowBytesFollowDepthWidthAndAlignment) {
  struct Case {
    std::int32_t depth, width, align, rowBytes;
  };
  // Bits are rounded up to whole bytes, then to the alignment: 10 pixels of 1 bit need 2 bytes and
  // take 4, while 9 pixels at alignment 2 stay at 2.
  const Case cases[] = {
      {1, 10, 4, 4}, {8, 5, 4, 8}, {32, 3, 4, 12}, {8, 0, 4, 0}, {8, 10, 4, 12}, {1, 9, 2, 2}, {8, 7, 1, 7},
  };
  for (const Case& c : cases) {
    CMemoryPixmap p(c.depth, c.width, 1, 1, c.align, 0);
    EXPECT_EQ(p.GetRowBytes(), c.rowBytes) << c.depth << "x" << c.width << "/" << c.align;
  }
  // A row that does not fit 32 bits is the out-of-memory error, not a wrap.
  EXPECT_THROW(CMemoryPixmap(64, 0x7FFFFFFF, 1, 1, 4, 0), CSystemError);
  CMemoryPixmap p(8, 1, 1, 1, 4, 0);
  // A resize that fails must leave the old pixmap whole: still 1 wide, with its one 4-byte row.
  EXPECT_THROW(p.SetSize(0x7FFFFFFF, 0x7FFFFFFF), CSystemError);
  EXPECT_EQ(p.GetWidth(), 1);
  EXPECT_EQ(p.GetStorageLength(), 4u);
}

TEST(PixmapTest, StorageFollowsTheGranule) {
  // Exact storage: 10 x 3, 2 planes of 12-byte rows.
  CMemoryPixmap exact(8, 10, 3, 2, 4, 0);
  EXPECT_EQ(exact.GetStorageLength(), 72u);
  // With granule 0 the storage follows the size down as well: one 4-byte row in each of 2 planes.
  exact.SetSize(1, 1);
  EXPECT_EQ(exact.GetStorageLength(), 8u);

  // With a granule the storage is a multiple of it, so 72 bytes take 4096, and a smaller size
  // keeps what is there.
  CMemoryPixmap granular(8, 10, 3, 2, 4, 4096);
  EXPECT_EQ(granular.GetStorageLength(), 4096u);
  granular.SetSize(1, 1);
  EXPECT_EQ(granular.GetStorageLength(), 4096u);
  // 100 bytes * 30 rows * 2 planes is past one granule and takes two.
  granular.SetSize(100, 30);  // 6000 bytes
  EXPECT_EQ(granular.GetStorageLength(), 8192u);
  // Unlike a smaller size, Reset gives the storage up.
  granular.Reset();
  EXPECT_EQ(granular.GetStorageLength(), 0u);
  EXPECT_EQ(granular.GetBounds(), CRectL(0, 0, 0, 0));

  // Granule 1 rounds nothing up but still does not shrink: 72 bytes stay until 16 * 3 * 2 = 96 are
  // needed.
  CMemoryPixmap growing(8, 10, 3, 2, 4, 1);
  EXPECT_EQ(growing.GetStorageLength(), 72u);
  growing.SetSize(1, 1);
  EXPECT_EQ(growing.GetStorageLength(), 72u);
  growing.SetSize(13, 3);
  EXPECT_EQ(growing.GetStorageLength(), 96u);

  // Copies own their bytes.
  CMemoryPixmap a(8, 4, 2, 1, 4, 0);
  std::memset(a.GetBaseAddress(), 7, 8);
  CMemoryPixmap b(a);
  CMemoryPixmap c(8, 1, 1, 1, 4, 4096);
  // Assignment takes over the geometry and pixels of a, while c keeps its own granule.
  c = a;
  // The two copies are changed at different bytes, so sharing with a would show for either one.
  b.GetBaseAddress()[0] = 1;
  c.GetBaseAddress()[1] = 2;
  EXPECT_EQ(a.GetBaseAddress()[0], 7);
  EXPECT_EQ(a.GetBaseAddress()[1], 7);
  EXPECT_NE(b.GetBaseAddress(), a.GetBaseAddress());
  EXPECT_EQ(c.GetBounds(), a.GetBounds());
  EXPECT_EQ(c.GetGranule(), 4096u);
  const auto& sameC = c;
  // Self-assignment must not lose the pixels: byte 1 is still the 2 written above.
  c = sameC;
  EXPECT_EQ(c.GetBaseAddress()[1], 2);
}

TEST(PixmapTest, DescriptionsAddressPlanesAndRectangles) {
  CMemoryPixmap p(CRectL(100, 50, 110, 53), 8, 4, 4, 0);  // rows of 12, planes of 36
  std::uint8_t* base = p.GetBaseAddress();
  CPixelBuffer d;

  p.Describe(d);
  EXPECT_EQ(d.PlaneCount(), 4);
  EXPECT_EQ(d.GetPlane(2), base + 72);
  CRectL b;
  d.GetBounds(b);
  EXPECT_EQ(b, CRectL(100, 50, 110, 53));

  // x and y count from the pixmap's origin, while the bounds are absolute: x = 2 gives left 102.
  // In the second case plane0 is one plane of 36, one row of 12 and 2 pixels.
  struct Case {
    std::int32_t x, y, w, h, first, count;
    std::int32_t firstPlane, planes;
    CRectL bounds;
    std::ptrdiff_t plane0;
  };
  const Case cases[] = {
      {0, 0, 10, 3, 7, 2, 3, 1, {100, 50, 110, 53}, 108},  // first clamped to the last plane
      {2, 1, 3, 1, 1, -1, 1, 3, {102, 51, 105, 52}, 36 + 12 + 2},
      {4, 2, 0, 0, 0, 1, 0, 1, {104, 52, 110, 53}, 28},  // width and height reach the edges
      {0, 0, 1, 1, -3, 0, 0, 0, {0, 0, 0, 0}, 0},        // no planes left: emptied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " planes " << c.first << "+" << c.count);
    p.DescribeArea(d, c.x, c.y, c.w, c.h, c.first, c.count);
    EXPECT_EQ(d.FirstPlane(), c.firstPlane);
    EXPECT_EQ(d.PlaneCount(), c.planes);
    d.GetBounds(b);
    EXPECT_EQ(b, c.bounds);
    if (c.planes) {
      EXPECT_EQ(d.GetPlane(0), base + c.plane0);
    }
    EXPECT_EQ(d.HasPlanes(), c.planes > 0);
  }

  // A 1-bit pixmap: the rectangle starts inside a byte.
  CMemoryPixmap bits(1, 20, 2, 1, 4, 0);
  // Bit 11 is bit 3 of the second byte, and row 1 starts at byte 4, since 20 bits take 3 bytes
  // padded to 4.
  bits.DescribeArea(d, 11, 1, 3, 1, 0, -1);
  EXPECT_EQ(d.BitOffset(), 3);
  EXPECT_EQ(d.GetPlane(0), bits.GetBaseAddress() + 4 + 1);

  // Clipped to the bounds; a rectangle that misses empties the description.
  p.DescribeRect(d, CRectL(90, 40, 102, 51), 0, -1);
  d.GetBounds(b);
  EXPECT_EQ(b, CRectL(100, 50, 102, 51));
  // DescribeRect takes absolute coordinates. This rectangle only touches the corner at (100, 50),
  // and as right and bottom are exclusive it shares no pixel with the pixmap.
  p.DescribeRect(d, CRectL(0, 0, 100, 50), 0, -1);
  EXPECT_FALSE(d.HasPlanes());
  EXPECT_EQ(d.PlaneCount(), 0);
  EXPECT_EQ(d.RowBytes(), 0);
}

TEST(PixmapTest, EraseZeroesWholeSampleDepthsOnly) {
  CMemoryPixmap planes(8, 5, 3, 4, 4, 0);
  std::memset(planes.GetBaseAddress(), 0xAB, planes.GetStorageLength());
  planes.Erase();
  // Only the 5 sample bytes of each 8-byte row must be zero; the padding may keep 0xAB.
  for (std::uint32_t i = 0; i < planes.GetStorageLength(); ++i)
    if (i % 8 < 5) {
      ASSERT_EQ(planes.GetBaseAddress()[i], 0) << i;
    }

  CMemoryPixmap odd(24, 2, 2, 1, 4, 0);
  std::memset(odd.GetBaseAddress(), 0xAB, odd.GetStorageLength());
  odd.Erase();
  // Erase does nothing at 24 bits, so the old bytes remain.
  EXPECT_EQ(odd.GetBaseAddress()[0], 0xAB);
}

TEST(PixmapTest, PooledPixmapsKeepTheirDescriptionInStep) {
  CPooledPixmap p(8, 4, 3, 2, 4, 0);
  EXPECT_EQ(p.Description().GetPlane(1), p.Pixmap().GetBaseAddress() + 12);
  // A new size changes the plane distance and may move the storage, so the description has to be
  // renewed with it: plane 1 now starts after 2 rows of 12.
  p.SetSize(10, 2);
  EXPECT_EQ(p.Description().GetPlane(1), p.Pixmap().GetBaseAddress() + 24);
  p.SetOrigin(CPointL{5, 6});
  CRectL b;
  p.Description().GetBounds(b);
  EXPECT_EQ(b, CRectL(5, 6, 15, 8));
  // The rectangle is absolute: with the origin at (5, 6), the point (7, 7) is x 2, y 1, in plane
  // 1.
  p.DescribeArea(CRectL(7, 7, 9, 8), 1);
  EXPECT_EQ(p.Description().GetPlane(0), p.Pixmap().GetBaseAddress() + 24 + 12 + 2);

  // A copy describes its own pixels and starts outside any list.
  p.fNext = &p;
  CPooledPixmap copy(p);
  EXPECT_EQ(copy.fNext, nullptr);
  EXPECT_EQ(copy.Description().GetPlane(0), copy.Pixmap().GetBaseAddress());
  p.fNext = nullptr;

  // After a purge the description must not keep addresses into storage that is gone.
  p.Purge();
  EXPECT_FALSE(p.Description().HasPlanes());
  EXPECT_EQ(p.Pixmap().GetWidth(), 0);
}

TEST(PixmapTest, APooledPixmapIsReused) {
  // The pool passes these two values on as the row alignment and granule of the pixmaps it makes.
  CPixmapPool pool(4, 4096);
  CPooledPixmap* first = pool.Take(32, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Pixmap().GetDepth(), 32);
  EXPECT_EQ(first->Pixmap().GetPlaneCount(), 2);
  EXPECT_EQ(first->Pixmap().GetRowAlign(), 4);
  EXPECT_EQ(first->Pixmap().GetGranule(), 4096u);
  // The first is still out, so this one has to be another pixmap.
  CPooledPixmap* second = pool.Take(32, 2);
  pool.Give(first);
  pool.Give(second);
  EXPECT_EQ(pool.CountOf(32, 2), 2);
  // The one given back last comes out first.
  EXPECT_EQ(pool.Take(32, 2), second);
  EXPECT_EQ(pool.Take(32, 2), first);
  EXPECT_EQ(pool.CountOf(32, 2), 0);
  // Another list stays apart; pixmaps outside the lists are not kept.
  pool.Give(first);
  CPooledPixmap* other = pool.Take(8, 2);
  EXPECT_NE(other, first);
  pool.Give(other);
  pool.Give(pool.Take(24, 2));
  pool.Give(pool.Take(8, 9));
  // Giving back null is allowed and changes no count.
  pool.Give(nullptr);
  EXPECT_EQ(pool.CountOf(24, 2), 0);
  EXPECT_EQ(pool.CountOf(8, 2), 1);
  // It was taken again and not given back, so it still belongs to the test, while first went back
  // above.
  delete second;  // the pool deletes the ones it holds
}

}  // namespace
}  // namespace Tarvo
