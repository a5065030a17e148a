/*
 * Checks region arithmetic against hand-worked cases first, then against cairo's regions over a
 * long random run. Regions are read back as rectangle lists and compared in order, so the tests
 * fix the banded layout as well as the area covered. Return codes, bounding boxes, hit tests and
 * rebuilding from region data are checked on the same regions, together with refused arguments and
 * coordinate overflow.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "platform/WinGdi.h"

namespace {

// Reads a region's rectangles with two calls: the first, with no buffer, gives the byte count, the
// second fills a buffer of that size. The rectangles follow the header directly. An empty region
// has a header only, and the copy is skipped.
std::vector<RECT> Rects(HRGN region) {
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  EXPECT_EQ(GetRegionData(region, size, data), size);
  std::vector<RECT> rects(data->rdh.nCount);
  if (!rects.empty()) std::memcpy(rects.data(), buffer.data() + sizeof(RGNDATAHEADER), rects.size() * sizeof(RECT));
  return rects;
}

// Compares position by position, so the same area cut up or ordered differently counts as
// different.
bool Same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RECT& x, const RECT& y) {
           return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
         });
}

// The expected rectangles are listed in bands from top to bottom, and from left to right within a
// band.
struct CombineCase {
  RECT a, b;
  int mode;
  int result;
  std::vector<RECT> rects;
};

TEST(WinGdiRegion, CombineAnswersTheResultingComplexity) {
  // Bands split wherever the horizontal extent changes. OR of the squares at 0..10 and 5..15 gives
  // rows 0 to 5 with x 0..10, rows 5 to 10 with x 0..15, and rows 10 to 15 with x 5..15. Stacked
  // bands with equal extents merge, so two squares on top of each other become one rectangle and a
  // SIMPLEREGION.
  const std::vector<CombineCase> cases = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION, {{5, 5, 10, 10}}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, RGN_AND, NULLREGION, {}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, RGN_OR, SIMPLEREGION, {{0, 0, 20, 10}}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, RGN_OR, SIMPLEREGION, {{0, 0, 10, 20}}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, RGN_XOR, NULLREGION, {}},
      {{0, 0, 10, 10}, {0, 0, 5, 10}, RGN_XOR, SIMPLEREGION, {{5, 0, 10, 10}}},
      {{0, 0, 10, 10},
       {2, 2, 8, 8},
       RGN_DIFF,
       COMPLEXREGION,
       {{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}},
      {{0, 0, 10, 10}, {-5, -5, 20, 20}, RGN_DIFF, NULLREGION, {}},
      {{0, 0, 10, 10}, {0, 0, 0, 0}, RGN_COPY, SIMPLEREGION, {{0, 0, 10, 10}}},
      // Reversed corners are put in order; empty rectangles are null regions.
      {{10, 10, 0, 0}, {3, 3, 3, 9}, RGN_OR, SIMPLEREGION, {{0, 0, 10, 10}}},
  };
  for (const CombineCase& c : cases) {
    HRGN a = CreateRectRgnIndirect(&c.a);
    HRGN b = CreateRectRgnIndirect(&c.b);
    // CombineRgn writes into an existing region and replaces its contents, so an empty one serves
    // as the destination.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.result) << c.mode;
    EXPECT_TRUE(Same(Rects(out), c.rects)) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
  }
}

TEST(WinGdiRegion, BadArgumentsAnswerError) {
  HRGN a = CreateRectRgn(0, 0, 4, 4);
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_AND), ERROR);
  // Modes run from RGN_AND (1) to RGN_COPY (5), so 0 and 6 are the nearest values outside.
  EXPECT_EQ(CombineRgn(out, a, a, 0), ERROR);
  EXPECT_EQ(CombineRgn(out, a, a, 6), ERROR);
  // This also leaves a's square in out, which the XOR further down needs in order to cancel to
  // nothing.
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_COPY), SIMPLEREGION);  // the second is unused
  EXPECT_EQ(CombineRgn(out, reinterpret_cast<HRGN>(GetStockObject(BLACK_PEN)), a, RGN_OR), ERROR);
  // The destination may be a source.
  EXPECT_EQ(CombineRgn(a, a, out, RGN_XOR), NULLREGION);
  EXPECT_EQ(OffsetRgn(nullptr, 1, 1), ERROR);
  // Moving past the coordinate range fails and leaves the region as it was.
  HRGN far = CreateRectRgn(-10, -10, 10, 10);
  // The right edge would be 10 + INT_MAX; in the next call the top would be -10 + INT_MIN.
  EXPECT_EQ(OffsetRgn(far, INT_MAX, 0), ERROR);
  EXPECT_EQ(OffsetRgn(far, 0, INT_MIN), ERROR);
  RECT box{};
  EXPECT_EQ(GetRgnBox(far, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, -10);
  EXPECT_EQ(box.top, -10);
  // The largest shift that still fits: the right edge lands exactly on INT_MAX.
  EXPECT_EQ(OffsetRgn(far, INT_MAX - 10, 0), SIMPLEREGION);
  DeleteObject(far);
  DeleteObject(a);
  DeleteObject(out);
}

TEST(WinGdiRegion, OffsetBoxAndHitTests) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(20, 0, 30, 10);
  CombineRgn(a, a, b, RGN_OR);
  // The squares now cover x 5..15 and 25..35, both with y -3..7.
  EXPECT_EQ(OffsetRgn(a, 5, -3), COMPLEXREGION);
  RECT box{};
  EXPECT_EQ(GetRgnBox(a, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, -3);
  EXPECT_EQ(box.right, 35);
  EXPECT_EQ(box.bottom, 7);
  EXPECT_TRUE(PtInRegion(a, 5, -3));
  EXPECT_FALSE(PtInRegion(a, 15, -3));  // the gap
  EXPECT_FALSE(PtInRegion(a, 35, 0));   // right edge excluded
  EXPECT_FALSE(PtInRegion(a, 5, 7));    // bottom edge excluded
  // Fills the space between the squares exactly. It lies within the bounding box, so RectInRegion
  // has to look at the rectangles themselves.
  const RECT gap{15, 0, 25, 5};
  const RECT touching{25, 0, 26, 1};
  EXPECT_FALSE(RectInRegion(a, &gap));
  EXPECT_TRUE(RectInRegion(a, &touching));
  // Builds the same area the other way round, as the full box less the gap; EqualRgn must not
  // depend on how a region was made.
  HRGN c = CreateRectRgn(5, -3, 35, 7);
  EXPECT_FALSE(EqualRgn(a, c));
  HRGN gapRgn = CreateRectRgn(15, -3, 25, 7);
  CombineRgn(c, c, gapRgn, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(a, c));
  for (HRGN r : {a, b, c, gapRgn}) DeleteObject(r);
}

TEST(WinGdiRegion, RegionDataRoundTripsAndScales) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN hole = CreateRectRgn(3, 3, 5, 5);
  CombineRgn(a, a, hole, RGN_DIFF);
  const DWORD size = GetRegionData(a, 0, nullptr);
  std::vector<char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  // One byte too few gives 0 instead of a partial copy.
  EXPECT_EQ(GetRegionData(a, size - 1, data), 0u);
  ASSERT_EQ(GetRegionData(a, size, data), size);
  EXPECT_EQ(data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
  // The hole cuts the square into a full band, a band of two pieces and another full band: 1 + 2 +
  // 1 = 4.
  EXPECT_EQ(data->rdh.nCount, 4u);
  EXPECT_EQ(data->rdh.rcBound.right, 10);

  HRGN copy = ExtCreateRegion(nullptr, size, data);
  EXPECT_TRUE(EqualRgn(a, copy));

  // A 10x10 square scaled by 0.8 is 8x8.
  HRGN square = CreateRectRgn(0, 0, 10, 10);
  std::vector<char> squareData(GetRegionData(square, 0, nullptr));
  GetRegionData(square, static_cast<DWORD>(squareData.size()), reinterpret_cast<RGNDATA*>(squareData.data()));
  // As a float 0.8 is slightly more than 0.8, so an edge at 10 maps to a hair above 8; rounding up
  // would give 9.
  const XFORM scale{0.8f, 0, 0, 0.8f, 0, 0};
  HRGN scaled =
      ExtCreateRegion(&scale, static_cast<DWORD>(squareData.size()), reinterpret_cast<RGNDATA*>(squareData.data()));
  RECT box{};
  EXPECT_EQ(GetRgnBox(scaled, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 8);
  const XFORM moved{1, 0, 0, 1, 4, -2};
  HRGN offset =
      ExtCreateRegion(&moved, static_cast<DWORD>(squareData.size()), reinterpret_cast<RGNDATA*>(squareData.data()));
  GetRgnBox(offset, &box);
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.top, -2);

  // A count larger than the data, or a rotation, is refused.
  data->rdh.nCount = 1000;
  // A thousand 16-byte rectangles would need 16000 bytes, while the data holds four.
  EXPECT_EQ(ExtCreateRegion(nullptr, size, data), nullptr);
  // The off-diagonal terms would turn the axes, which a list of upright rectangles cannot follow
  // in general.
  const XFORM rotate{0, 1, -1, 0, 0, 0};
  EXPECT_EQ(
      ExtCreateRegion(&rotate, static_cast<DWORD>(squareData.size()), reinterpret_cast<RGNDATA*>(squareData.data())),
      nullptr);
  for (HRGN r : {a, hole, copy, square, scaled, offset}) DeleteObject(r);
}

// Long random chains of every operation, each step checked against cairo's
// regions, which keep the same canonical y-x banded rectangle list.
TEST(WinGdiRegion, RandomOperationsMatchCairo) {
  // The fixed seed makes a failing step repeat on the next run with the same standard library.
  std::mt19937 random(58);
  // The small range makes shared edges, overlaps and empty rectangles frequent.
  std::uniform_int_distribution<int> coordinate(-4, 36);
  auto randomRect = [&] {
    return RECT{coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
  };
  // Puts the corners in order as the region calls do, because cairo takes a corner with a width
  // and height: {10, 8, 4, 2} becomes x 4, y 2, 6 by 6.
  auto ordered = [](RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  const int modes[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY};
  HRGN acc = CreateRectRgn(0, 0, 0, 0);
  HRGN other = CreateRectRgn(0, 0, 0, 0);
  HRGN one = CreateRectRgn(0, 0, 0, 0);
  cairo_region_t* peer = cairo_region_create();
  for (int step = 0; step < 3000; ++step) {
    // The other operand: a few rectangles, some of them reversed or empty.
    SetRectRgn(other, 0, 0, 0, 0);
    cairo_region_t* peerOther = cairo_region_create();
    for (int n = std::uniform_int_distribution<int>(1, 4)(random); n > 0; --n) {
      const RECT r = randomRect();
      SetRectRgn(one, r.left, r.top, r.right, r.bottom);
      CombineRgn(other, other, one, RGN_OR);
      const cairo_rectangle_int_t c = ordered(r);
      cairo_region_union_rectangle(peerOther, &c);
    }
    const int mode = modes[std::uniform_int_distribution<int>(0, 4)(random)];
    // Order matters for RGN_DIFF and RGN_COPY. It also makes acc, the destination, the second
    // source in some steps and the first in others.
    const bool reversed = random() % 4 == 0;  // other op acc
    const int result = reversed ? CombineRgn(acc, other, acc, mode) : CombineRgn(acc, acc, other, mode);
    // cairo stores the result in its first argument, so first must be the left operand of the
    // matching CombineRgn call.
    cairo_region_t* first = reversed ? peerOther : peer;
    cairo_region_t* second = reversed ? peer : peerOther;
    switch (mode) {
      case RGN_AND: cairo_region_intersect(first, second); break;
      case RGN_OR: cairo_region_union(first, second); break;
      case RGN_XOR: cairo_region_xor(first, second); break;
      case RGN_DIFF: cairo_region_subtract(first, second); break;
      // For RGN_COPY first already holds the result.
      default: break;
    }
    // After a reversed step the result sits in peerOther. The swap moves it to peer, so the
    // destroy below frees the old accumulator and not the result.
    if (reversed) std::swap(peer, peerOther);
    cairo_region_destroy(peerOther);
    SCOPED_TRACE(testing::Message() << "step " << step << " mode " << mode << (reversed ? " reversed" : ""));

    std::vector<RECT> expected(static_cast<std::size_t>(cairo_region_num_rectangles(peer)));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      cairo_rectangle_int_t c;
      cairo_region_get_rectangle(peer, static_cast<int>(i), &c);
      expected[i] = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    }
    const std::vector<RECT> rects = Rects(acc);
    // Stops at the first mismatch, since later steps build on acc and would fail as well.
    ASSERT_TRUE(Same(rects, expected)) << rects.size() << " rectangles, cairo " << expected.size();
    EXPECT_EQ(result, expected.empty() ? NULLREGION : expected.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
    RECT box{};
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(peer, &extents);
    GetRgnBox(acc, &box);
    if (!expected.empty()) {  // cairo's empty regions keep a stale corner
      EXPECT_TRUE(Same({box}, {RECT{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height}}));
    }
    // The grid reaches one pixel past the range of the drawn coordinates on both sides, so points
    // just outside an edge there are tested too.
    for (int y = -5; y <= 37; ++y) {
      for (int x = -5; x <= 37; ++x) {
        ASSERT_EQ(PtInRegion(acc, x, y) != FALSE, cairo_region_contains_point(peer, x, y) != 0) << x << "," << y;
      }
    }
    for (int n = 0; n < 8; ++n) {
      const RECT probe = randomRect();
      const cairo_rectangle_int_t c = ordered(probe);
      // A probe without area overlaps nothing, so that is settled before cairo is asked.
      const bool overlaps =
          c.width > 0 && c.height > 0 && cairo_region_contains_rectangle(peer, &c) != CAIRO_REGION_OVERLAP_OUT;
      EXPECT_EQ(RectInRegion(acc, &probe) != FALSE, overlaps);
    }
    // The same rectangles handed over in any order make the same region.
    std::shuffle(expected.begin(), expected.end(), random);
    std::vector<char> data(sizeof(RGNDATAHEADER) + expected.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    // The size and bounds fields stay zero, so the region has to come from the rectangles alone.
    header->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(expected.size()), 0, {}};
    if (!expected.empty())
      std::memcpy(data.data() + sizeof(RGNDATAHEADER), expected.data(), expected.size() * sizeof(RECT));
    HRGN rebuilt = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), header);
    EXPECT_TRUE(EqualRgn(acc, rebuilt));
    DeleteObject(rebuilt);
    if (step % 10 == 0) {
      // Division truncates toward zero, so -4..36 becomes shifts of -1 to 9. Both sides get the
      // same shift to stay in step.
      const int dx = coordinate(random) / 4, dy = coordinate(random) / 4;
      OffsetRgn(acc, dx, dy);
      cairo_region_translate(peer, dx, dy);
    }
  }
  cairo_region_destroy(peer);
  for (HRGN r : {acc, other, one}) DeleteObject(r);
}

}  // namespace
