/*
 * Checks dng_simple_image and the dng_image base behaviour: construction limits, Get and Put with
 * edge options, trimming, rotating, cloning, tile buffers and area copies. Most tests fill an
 * image through Pattern, whose samples encode their own position, read it back into an OwnedBuffer
 * and compare with Sample at the coordinates the pixel should have come from. A filter task that
 * copies its source then runs over the same kind of image with several tile sizes and thread
 * counts. The last test repeats reads and writes through an image with small tiles and expects the
 * results of a plain simple image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_simple_image.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

// Columns from -50 to 49 and up to ten planes keep their digits apart: (1, 2, 0) gives 51520. From
// row 16 on the sum passes 65535 and wraps, so (16, 0, 0) gives 66500 - 65536 = 964.
uint16 Sample(int32 r, int32 c, uint32 p) { return uint16((r + 50) * 1000 + (c + 50) * 10 + p); }

// A simple image whose samples encode their own position.
std::unique_ptr<dng_simple_image> Pattern(const dng_int_rect& bounds, uint32 planes, uint32 type = ttShort) {
  auto image = std::make_unique<dng_simple_image>(bounds, planes, type, gDefaultDNGAllocator);
  dng_pixel_buffer b = image->Buffer();
  // The writes go through uint16, so type has to be a 16-bit one such as ttShort or ttSShort; the
  // bits are stored as they are.
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < planes; ++p) *b.DirtyPixel_T<uint16>(r, c, p) = Sample(r, c, p);
  return image;
}

// A caller buffer of the area with its own memory.
struct OwnedBuffer {
  // buf.fData points into this vector, so it must not be resized, and a copied OwnedBuffer would
  // still point at the samples of the one it came from.
  std::vector<uint16> mem;
  dng_pixel_buffer buf;
  // The fill marks samples that a Get leaves alone. Samples are interleaved and steps count
  // samples, not bytes: the area (1, 2, 4, 7) with 2 planes has 3 x 5 x 2 = 30 samples and a row
  // step of 10.
  OwnedBuffer(const dng_int_rect& area, uint32 planes, uint32 type = ttShort, uint16 fill = 0xEEEE)
      : mem(size_t(area.Height()) * area.Width() * planes, fill) {
    buf.fArea = area;
    buf.fPlanes = planes;
    buf.fPixelType = type;
    buf.fPixelSize = 2;
    buf.fColStep = int32(planes);
    buf.fRowStep = int32(area.Width() * planes);
    buf.fPlaneStep = 1;
    buf.fData = mem.data();
  }
  uint16 At(int32 r, int32 c, uint32 p = 0) const { return *buf.ConstPixel_T<uint16>(r, c, p); }
};

// hi is exclusive, so the largest result is hi - 1.
int32 Clamp(int32 v, int32 lo, int32 hi) { return std::min(std::max(v, lo), hi - 1); }

// Where an edge-repeated read with period n along one axis takes its sample.
int32 RepeatSource(int32 x, int32 lo, int32 hi, int32 n) {
  // The % operator keeps the sign of its left operand, hence the added n. With lo 0 and n 2, x =
  // -1 gives 1 and x = -2 gives 0.
  if (x < lo) return lo + (((x - lo) % n) + n) % n;
  // Past the end the last n samples repeat: with hi 8 and n 2, x = 8 reads 6 and x = 9 reads 7.
  if (x >= hi) return hi - n + (((x - (hi - n)) % n) + n) % n;
  return x;
}

}  // namespace

TEST(ImageTest, ConstructionAndBaseOperations) {
  EXPECT_EQ(DngErrorOf([] { dng_simple_image(dng_int_rect(0, 0, 0, 10), 1, ttShort, gDefaultDNGAllocator); }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([] { dng_simple_image(dng_int_rect(0, 0, 1, 1), 0, ttShort, gDefaultDNGAllocator); }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([] { dng_simple_image(dng_int_rect(0, 0, 1, 1), 1, 99, gDefaultDNGAllocator); }),
            dng_error_bad_format);

  dng_simple_image image(dng_int_rect(10, 20, 30, 60), 3, ttShort, gDefaultDNGAllocator);
  const dng_pixel_buffer& b = image.Buffer();
  EXPECT_EQ(b.fRowStep, 120);
  EXPECT_EQ(b.fColStep, 3);
  EXPECT_EQ(b.fPlaneStep, 1);
  EXPECT_EQ(image.PixelRange(), 65535u);
  EXPECT_EQ(image.Size(), dng_int_point(20, 40));
  image.SetPixelType(ttSShort);
  EXPECT_EQ(image.Buffer().fPixelType, ttSShort);
  // Short and signed short share one pixel size, but float samples would not fit the memory
  // already laid out.
  EXPECT_EQ(DngErrorOf([&] { image.SetPixelType(ttFloat); }), dng_error_program);
}

// 64-bit size arithmetic: sizes that wrapped in 32 bits and sizes above the
// budget are refused before any allocation.
TEST(ImageTest, SizeLimits) {
  // Exactly 20 x 40 x 3 samples of 2 bytes; one more column needs 4920 bytes.
  dng_memory_allocator small(4800);
  EXPECT_EQ(DngErrorOf([&] { dng_simple_image(dng_int_rect(10, 20, 30, 60), 3, ttShort, small); }), 0);
  EXPECT_EQ(DngErrorOf([&] { dng_simple_image(dng_int_rect(10, 20, 30, 61), 3, ttShort, small); }),
            dng_error_memory_full);
  // 65536 x 65536 x 4 planes x 4 bytes is 2^36: zero in 32 bits.
  EXPECT_EQ(DngErrorOf([] { dng_simple_image(dng_int_rect(0, 0, 65536, 65536), 4, ttFloat, gDefaultDNGAllocator); }),
            dng_error_memory_full);
  // A row step beyond 32 bits.
  dng_memory_allocator huge(~uint64(0));
  // The budget is the largest uint64, so the refusal has to come from the step of 4 x 0x7FFFFFFF
  // samples and not from the allocator's limit.
  EXPECT_EQ(DngErrorOf([&] { dng_simple_image(dng_int_rect(0, 0, 1, 0x7FFFFFFF), 4, ttByte, huge); }),
            dng_error_memory_full);
  dng_host host;
  EXPECT_EQ(DngErrorOf([&] { host.MakeImage(dng_int_rect(0, 0, 0x10000, 0x10000), 3, ttShort); }),
            dng_error_memory_full);
}

TEST(ImageTest, GetInsideAndPut) {
  auto image = Pattern(dng_int_rect(0, 0, 6, 8), 2);
  // The area lies inside the image, so no option or period may change a sample.
  for (uint32 option = 0; option < 4; ++option) {
    OwnedBuffer o(dng_int_rect(1, 2, 4, 7), 2);
    image->Get(o.buf, dng_edge_option(option), 2, 2);
    for (int32 r = 1; r < 4; ++r)
      for (int32 c = 2; c < 7; ++c)
        for (uint32 p = 0; p < 2; ++p) ASSERT_EQ(o.At(r, c, p), Sample(r, c, p));
  }
  // Put of a larger buffer writes only the overlap; a first plane beyond the image writes nothing.
  OwnedBuffer big(dng_int_rect(-2, -2, 10, 10), 2, ttShort, 7);
  image->Put(big.buf);
  OwnedBuffer check(image->Bounds(), 2);
  image->Get(check.buf);
  for (uint16 v : check.mem) EXPECT_EQ(v, 7);
  OwnedBuffer beyond(image->Bounds(), 1, ttShort, 9);
  // The image has planes 0 and 1 only, so a buffer starting at plane 2 overlaps nothing and no 9
  // may show up.
  beyond.buf.fPlane = 2;
  beyond.buf.fData = beyond.mem.data();
  image->Put(beyond.buf);
  image->Get(check.buf);
  for (uint16 v : check.mem) EXPECT_EQ(v, 7);
}

// Every edge option on buffers that overlap the image and that lie outside it.
TEST(ImageTest, GetEdgeOptions) {
  const dng_int_rect bounds(0, 0, 6, 8);
  auto image = Pattern(bounds, 4);
  // The areas surround the image, straddle its bottom left corner, lie beyond its bottom right
  // corner and lie wholly above it.
  const dng_int_rect areas[] = {dng_int_rect(-2, -2, 8, 10), dng_int_rect(5, -3, 9, 2), dng_int_rect(9, 11, 13, 16),
                                dng_int_rect(-7, 3, -2, 6)};
  for (const dng_int_rect& area : areas) {
    for (int32 period : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "area " << area.t << "," << area.l << " period " << period);
      OwnedBuffer rep(area, 4);
      image->Get(rep.buf, dng_edge_repeat, uint32(period), uint32(period));
      // This option repeats edges like the one before but clears the last plane, here plane 3,
      // outside the image.
      OwnedBuffer last(area, 4);
      image->Get(last.buf, dng_edge_repeat_zero_last, uint32(period), uint32(period));
      for (int32 r = area.t; r < area.b; ++r) {
        for (int32 c = area.l; c < area.r; ++c) {
          const int32 sr = RepeatSource(r, 0, 6, period);
          const int32 sc = RepeatSource(c, 0, 8, period);
          const bool inside = r >= 0 && r < 6 && c >= 0 && c < 8;
          for (uint32 p = 0; p < 4; ++p) {
            ASSERT_EQ(rep.At(r, c, p), Sample(sr, sc, p)) << r << "," << c << "," << p;
            ASSERT_EQ(last.At(r, c, p), (!inside && p == 3) ? 0 : Sample(sr, sc, p));
          }
          // A period of 2 must keep the parity of rows and columns, as a two by two mosaic pattern
          // needs. This checks RepeatSource itself, on which the comparisons above rest.
          if (period == 2) {
            ASSERT_TRUE((sr - r) % 2 == 0 && (sc - c) % 2 == 0);
          }
        }
      }
    }
  }
  // Zero margins: signed 16-bit receives its offset zero; option none leaves them.
  auto s16 = Pattern(bounds, 1, ttSShort);
  OwnedBuffer z(dng_int_rect(-1, 0, 1, 8), 1, ttSShort);
  s16->Get(z.buf, dng_edge_zero);
  OwnedBuffer n(dng_int_rect(-1, 0, 1, 8), 1, ttSShort);
  s16->Get(n.buf, dng_edge_none);
  for (int32 c = 0; c < 8; ++c) {
    EXPECT_EQ(z.At(-1, c), 0x8000);
    EXPECT_EQ(n.At(-1, c), 0xEEEE);
    EXPECT_EQ(z.At(0, c), Sample(0, c, 0));
  }
  EXPECT_EQ(DngErrorOf([&] { s16->Get(z.buf, dng_edge_option(7)); }), dng_error_program);
}

TEST(ImageTest, TrimRotateClone) {
  auto image = Pattern(dng_int_rect(10, 20, 30, 60), 1);
  image->Trim(dng_int_rect(12, 25, 22, 45));
  // Trim moves the kept area to the origin, so (0, 0) is now the old (12, 25).
  EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, 10, 20));
  OwnedBuffer t(image->Bounds(), 1);
  image->Get(t.buf);
  EXPECT_EQ(t.At(0, 0), Sample(12, 25, 0));
  EXPECT_EQ(t.At(9, 19), Sample(21, 44, 0));
  // A trim reaching outside is cut to the bounds.
  image->Trim(dng_int_rect(5, 15, 50, 50));
  // The request is cut to (5, 15, 10, 20). The offsets of both trims add up: 12 + 5 = 17 and 25 +
  // 15 = 40.
  EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, 5, 5));
  // t still holds 10 x 20 samples; dng_edge_none leaves those beyond the 5 x 5 image as they were.
  image->Get(t.buf, dng_edge_none);
  EXPECT_EQ(t.At(0, 0), Sample(17, 40, 0));
  EXPECT_EQ(DngErrorOf([&] { image->Trim(dng_int_rect(8, 8, 9, 9)); }), dng_error_bad_format);

  // Each orientation against its pixel mapping (old (H, W) = (2, 3)).
  const int32 H = 2, W = 3;
  for (uint32 code = 0; code < 8; ++code) {
    auto rot = Pattern(dng_int_rect(0, 0, H, W), 1);
    rot->Rotate(dng_orientation::FromCode(code));
    // Bit 0 of the code swaps rows and columns; rr and rc below say whether old rows and old
    // columns run backwards. Code 2 sets both without a swap, which is a half turn.
    const bool swap = code & 1;
    EXPECT_EQ(rot->Size(), swap ? dng_int_point(W, H) : dng_int_point(H, W)) << code;
    OwnedBuffer o(rot->Bounds(), 1);
    rot->Get(o.buf);
    const bool rr = (code & 1) != ((code >> 1) & 1);
    const bool rc = ((code >> 2) & 1) != ((code >> 1) & 1);
    for (int32 i = 0; i < int32(rot->Height()); ++i) {
      for (int32 j = 0; j < int32(rot->Width()); ++j) {
        int32 a = swap ? j : i, b = swap ? i : j;  // position along old rows, old columns
        const int32 orow = rr ? H - 1 - a : a;
        const int32 ocol = rc ? W - 1 - b : b;
        EXPECT_EQ(o.At(i, j), Sample(orow, ocol, 0)) << code;
      }
    }
    if (code == 1) {
      EXPECT_EQ(o.At(0, 0), Sample(1, 0, 0));  // first row: old first column bottom to top
      EXPECT_EQ(o.At(0, 1), Sample(0, 0, 0));
      // The clone has to be laid out afresh with row step 2 and column step 1, whatever steps the
      // rotated image uses.
      auto clone = rot->Clone();
      auto fresh = Pattern(dng_int_rect(0, 0, H, W), 1);
      const dng_pixel_buffer before = fresh->Buffer();
      // Code 3 undoes code 1. The data pointer and steps must return to their old values, as they
      // do when Rotate readdresses the samples instead of moving them.
      fresh->Rotate(dng_orientation::FromCode(1));
      fresh->Rotate(dng_orientation::FromCode(3));
      EXPECT_EQ(fresh->Buffer().fRowStep, before.fRowStep);
      EXPECT_EQ(fresh->Buffer().fColStep, before.fColStep);
      EXPECT_EQ(fresh->Buffer().fData, before.fData);
      EXPECT_EQ(fresh->Bounds(), before.fArea);
      auto* simple = dynamic_cast<dng_simple_image*>(clone.get());
      ASSERT_NE(simple, nullptr);
      EXPECT_EQ(simple->Buffer().fRowStep, 2);
      EXPECT_EQ(simple->Buffer().fColStep, 1);
      OwnedBuffer c(clone->Bounds(), 1);
      clone->Get(c.buf);
      EXPECT_EQ(c.mem, o.mem);
    }
  }
}

TEST(ImageTest, TileBuffersAndCopyImageArea) {
  auto image = Pattern(dng_int_rect(0, 0, 4, 4), 1);
  {
    dng_dirty_tile_buffer tile(*image, dng_int_rect(1, 1, 2, 2));
    *tile.DirtyPixel_T<uint16>(1, 1) = 4242;
    // Written through before release.
    EXPECT_EQ(*image->Buffer().ConstPixel_T<uint16>(1, 1), 4242);
  }
  auto other = Pattern(dng_int_rect(0, 0, 4, 4), 1);
  other->SetConstant(5, other->Bounds());
  image->CopyImageArea(*other, dng_int_rect(0, 0, 2, 4), 0, 1);
  OwnedBuffer o(image->Bounds(), 1);
  image->Get(o.buf);
  EXPECT_EQ(o.At(1, 3), 5);
  EXPECT_EQ(o.At(2, 0), Sample(2, 0, 0));
  image->CopyImageArea(*image, image->Bounds(), 0, 1);  // same image: nothing
  image->Get(o.buf);
  EXPECT_EQ(o.At(1, 3), 5);

  // The base class refuses what it cannot do.
  struct Bare : dng_image {
    Bare() : dng_image(dng_int_rect(0, 0, 2, 2), 1, ttShort) {}
  } bare;
  EXPECT_EQ(DngErrorOf([&] { bare.Clone(); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { bare.Trim(dng_int_rect(0, 0, 1, 1)); }), dng_error_program);
  // Trimming to the full bounds changes nothing, so it succeeds even without support for trimming.
  EXPECT_EQ(DngErrorOf([&] { bare.Trim(bare.Bounds()); }), 0);
  EXPECT_EQ(DngErrorOf([&] { bare.Rotate(dng_orientation::FromCode(1)); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { dng_const_tile_buffer t(bare, bare.Bounds()); }), dng_error_program);
}

namespace {

// Copies its source buffer; optionally reads a margin around each tile.
class CopyTask : public dng_filter_task {
 public:
  CopyTask(const dng_image& src, dng_image& dst, const dng_int_point& tile, int32 margin)
      : dng_filter_task(src, dst), fMargin(margin) {
    fMaxTileSize = tile;
    fMinTaskArea = 1;
  }
  // With a margin of 2 a 1 x 1 tile reads 5 x 5 pixels; at the image border the area reaches
  // outside, where the edge must be repeated.
  dng_int_rect SrcArea(const dng_int_rect& a) override {
    return dng_int_rect(a.t - fMargin, a.l - fMargin, a.b + fMargin, a.r + fMargin);
  }
  void Start(uint32 threads, const dng_int_point& tile, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override {
    // The base Start has to come first: it sets up the source buffers in fSrcBuffer that are
    // counted next.
    dng_filter_task::Start(threads, tile, allocator, sniffer);
    fStarted = 0;
    for (auto& b : fSrcBuffer) fStarted += b != nullptr;
  }
  void ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) override {
    EXPECT_EQ(src.fRowStep * int32(src.fPixelSize) % 16, 0);
    if (fMargin) {
      // The margins hold the repeated edge of the image.
      const dng_int_rect& b = fSrcImage.Bounds();
      for (int32 r = src.fArea.t; r < src.fArea.b; ++r)
        for (int32 c = src.fArea.l; c < src.fArea.r; ++c)
          for (uint32 p = 0; p < src.fPlanes; ++p)
            if (*src.ConstPixel_T<uint16>(r, c, p) != Sample(Clamp(r, b.t, b.b), Clamp(c, b.l, b.r), p)) ++fBad;
    }
    dst.CopyArea(src, dst.fArea, 0, dst.fPlanes);
  }
  int32 fMargin;
  uint32 fStarted = 0;
  // Atomic because ProcessArea can run on several threads at once.
  std::atomic<int> fBad{0};
};

using ThreadedHost = kestrin_test::ThreadedDngHost;

}  // namespace

TEST(ImageTest, FilterTaskCopiesForAnyTileAndThreads) {
  const dng_int_rect bounds(3, -2, 40, 31);
  auto src = Pattern(bounds, 3);
  for (uint32 threads : {1u, 3u, 8u}) {
    for (dng_int_point tile :
         {dng_int_point(1, 1), dng_int_point(7, 5), dng_int_point(16, 64), dng_int_point(256, 256)}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, tile " << tile.v << "x" << tile.h);
      dng_simple_image dst(bounds, 3, ttShort, gDefaultDNGAllocator);
      // Cleared first, so a tile that is never processed shows up in the comparison.
      dst.SetConstant(0, bounds);
      CopyTask task(*src, dst, tile, 2);
      ThreadedHost host(threads);
      host.PerformAreaTask(task, bounds);
      EXPECT_EQ(task.fBad, 0);
      OwnedBuffer a(bounds, 3), b(bounds, 3);
      src->Get(a.buf);
      dst.Get(b.buf);
      EXPECT_EQ(a.mem, b.mem);
    }
  }
  // A 1x1 image runs as one tile on one thread, with one pair of scratch blocks.
  auto one = Pattern(dng_int_rect(0, 0, 1, 1), 1);
  dng_simple_image dst(dng_int_rect(0, 0, 1, 1), 1, ttShort, gDefaultDNGAllocator);
  CopyTask task(*one, dst, dng_int_point(256, 256), 0);
  dng_host host;
  host.PerformAreaTask(task, dst.Bounds());
  EXPECT_EQ(task.fStarted, 1u);
  EXPECT_EQ(*dst.Buffer().ConstPixel_T<uint16>(0, 0), Sample(0, 0, 0));
}

namespace {

// A simple image reached through a grid of 3 x 5 tiles, so that every copy
// walks several tiles.
class SmallTiles : public dng_simple_image {
 public:
  using dng_simple_image::dng_simple_image;
  dng_int_rect RepeatingTile() const override { return dng_int_rect(0, 0, 3, 5); }
};

}  // namespace

TEST(ImageTest, TiledImagesGiveTheSameResults) {
  const dng_int_rect bounds(0, 0, 11, 13);
  auto simple = Pattern(bounds, 2);
  SmallTiles tiled(bounds, 2, ttShort, gDefaultDNGAllocator);
  tiled.CopyImageArea(*simple, bounds, 0, 2);
  for (uint32 option = 0; option < 4; ++option) {
    for (const dng_int_rect& area :
         {dng_int_rect(-3, -4, 14, 17), dng_int_rect(12, 14, 15, 19), dng_int_rect(2, 3, 9, 8)}) {
      OwnedBuffer a(area, 2), b(area, 2);
      simple->Get(a.buf, dng_edge_option(option), 2, 2);
      tiled.Get(b.buf, dng_edge_option(option), 2, 2);
      // Comparing whole buffers also covers samples that an option leaves at the fill value.
      EXPECT_EQ(a.mem, b.mem) << option;
    }
  }
  OwnedBuffer put(dng_int_rect(1, 1, 10, 12), 2, ttShort, 77);
  tiled.Put(put.buf);
  OwnedBuffer back(bounds, 2);
  tiled.Get(back.buf);
  // The put covers rows 1 to 9 and columns 1 to 11: (9, 11) is its last pixel, while (0, 0) and
  // (10, 12) lie just outside.
  EXPECT_EQ(back.At(0, 0), Sample(0, 0, 0));
  EXPECT_EQ(back.At(9, 11, 1), 77);
  EXPECT_EQ(back.At(10, 12, 1), Sample(10, 12, 1));
}
