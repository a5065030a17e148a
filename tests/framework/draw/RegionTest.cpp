// Regions as values over native regions, their geometry, and rectangle
// mapping and placement.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/draw/CRegion.h"
#include "framework/draw/CViewRegion.h"

namespace Tarvo {
namespace {

// The region's pixels inside a probe box, as a string of rows ('#' in).
std::string Picture(const CRegion& r, const CRectL& box) {
  std::string out;
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) out += r.Contains(CPointL{x, y}) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(RegionTest, EmptyRectangularAndComplex) {
  CRegion none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.IsRectangular());
  EXPECT_FALSE(none.IsComplex());
  EXPECT_EQ(none.GetBounds(), CRectL(0, 0, 0, 0));
  CRegion r(2, 3, 8, 9);
  EXPECT_TRUE(r.IsNotEmpty());
  EXPECT_TRUE(r.IsRectangular());
  // Left equals right, so the region has no pixels although it is four rows high.
  r.SetRect(5, 5, 5, 9);
  EXPECT_TRUE(r.IsEmpty());

  CRegion l(CRectL(0, 0, 4, 4));
  l.UnionWith(CRegion(0, 4, 2, 6));
  EXPECT_TRUE(l.IsComplex());
  // The region is a 4 x 4 square with a 2 x 2 leg below its left half. The first probe shares
  // pixel (1, 5) with the leg. The second overlaps the bounds at (3, 5) but no pixel of the
  // region, so a test against the bounds alone would answer wrongly.
  EXPECT_TRUE(l.Intersects(CRectL(1, 5, 3, 9)));
  EXPECT_FALSE(l.Intersects(CRectL(3, 5, 9, 9)));

  // Copies are deep, self-assignment harmless, native copies the caller's.
  CRegion copy(l);
  copy.Offset(100, 0);
  EXPECT_EQ(l.GetBounds(), CRectL(0, 0, 4, 6));
  const auto& sameCopy = copy;
  copy = sameCopy;
  EXPECT_EQ(copy.GetBounds(), CRectL(100, 0, 104, 6));
  // With no handle given, `CopyTo` creates a region that the caller must delete; with one given,
  // it overwrites that region and returns the same handle. The temporary built from `native` must
  // not take the handle over, since it is used again afterwards.
  HRGN native = l.CopyTo(nullptr);
  EXPECT_TRUE(CRegion(native) == l);
  EXPECT_EQ(copy.CopyTo(native), native);
  CRegion assigned;
  assigned.Assign(native);
  EXPECT_TRUE(assigned == copy);
  DeleteObject(native);
  CViewRegion pair(nullptr, l);
  const auto& samePair = pair;
  pair = samePair;
  EXPECT_EQ(pair.GetBounds(), CRectL(0, 0, 4, 6));
  // The new pair takes its shape from the region passed in, not from the pair it is built on.
  EXPECT_EQ(CViewRegion(pair, CRegion(1, 1, 2, 2)).GetBounds(), CRectL(1, 1, 2, 2));
}

TEST(RegionTest, CombiningAnswersWhetherTheResultIsNotEmpty) {
  const CRegion a(0, 0, 4, 4), b(2, 2, 6, 6), far(10, 10, 12, 12);
  struct Case {
    const char* what;
    CRegion::Operation op;
    const CRegion& with;
    // The expected return value: whether the result has any pixels.
    bool answer;
    CRectL bounds;
  };
  const Case cases[] = {
      {"union", &CRegion::Union, b, true, {0, 0, 6, 6}},
      {"intersect", &CRegion::Intersect, b, true, {2, 2, 4, 4}},
      {"intersect far", &CRegion::Intersect, far, false, {0, 0, 0, 0}},
      {"subtract", &CRegion::Subtract, b, true, {0, 0, 4, 4}},
      {"subtract all", &CRegion::Subtract, a, false, {0, 0, 0, 0}},
      {"xor", &CRegion::Xor, b, true, {0, 0, 6, 6}},
      {"xor itself", &CRegion::Xor, a, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The result starts as an unrelated rectangle, so an operation that returned false without
    // clearing it would fail the bounds check.
    CRegion result(50, 50, 60, 60);
    EXPECT_EQ(c.op(a, c.with, result), c.answer) << c.what;
    EXPECT_EQ(result.GetBounds(), c.bounds) << c.what;
  }
  // The result may be an operand.
  CRegion r(a);
  // Taking (2, 2, 6, 6) away from (0, 0, 4, 4) removes the lower right 2 x 2 corner and leaves an
  // L, hence complex.
  EXPECT_TRUE(region_subtract_in_place(r, b));
  EXPECT_TRUE(r.IsComplex());
  EXPECT_FALSE(region_intersect_in_place(r, far));
  EXPECT_EQ((a & b).GetBounds(), CRectL(2, 2, 4, 4));
  EXPECT_TRUE((a - a).IsEmpty());
  CRegion frame;
  frame.SetFrame(CRectL(0, 0, 5, 5), CRectL(1, 1, 4, 4));
  EXPECT_EQ(Picture(frame, CRectL(0, 0, 5, 5)), "#####\n#...#\n#...#\n#...#\n#####\n");
}

TEST(RegionTest, GridsAndOutlines) {
  CRegion grid;
  // Origin, number of cells, cell size and gap. Three cells of 4 with two gaps of 1 make 14
  // across, and two cells with one gap make 9 down; no gap follows the last cell.
  grid.SetGrid(CPointL{0, 0}, CPointL{3, 2}, CPointL{4, 4}, CPointL{1, 1});
  EXPECT_EQ(grid.GetBounds(), CRectL(0, 0, 14, 9));
  for (std::int32_t x : {0, 5, 10})
    for (std::int32_t y : {0, 5}) {
      EXPECT_TRUE(grid.Contains(CPointL{x, y}) && grid.Contains(CPointL{x + 3, y + 3})) << x << "," << y;
      // One step past a cell's last pixel lies in the gap, or outside the grid for the last cell.
      EXPECT_FALSE(grid.Contains(CPointL{x + 4, y + 4}));
    }
  grid.SetGrid(CPointL{0, 0}, CPointL{0, 2}, CPointL{4, 4}, CPointL{1, 1});
  EXPECT_TRUE(grid.IsEmpty());

  CRegion inside(1, 1, 5, 4);
  // True keeps the ring within the region: of the 4 x 3 pixels just the inner 2 x 1 go.
  inside.MakeOutline(true);
  EXPECT_EQ(Picture(inside, CRectL(0, 0, 6, 5)), "......\n.####.\n.#..#.\n.####.\n......\n");
  CRegion outside(1, 1, 5, 4);
  // False puts the ring around the region and drops the region itself. Pixels that touch it only
  // diagonally are left out, so the corners stay open.
  outside.MakeOutline(false);
  EXPECT_EQ(Picture(outside, CRectL(0, 0, 6, 5)), ".####.\n#....#\n#....#\n#....#\n.####.\n");
}

TEST(RegionTest, FittingMappingInsettingAndPlacing) {
  CRegion r(0, 0, 10, 10);
  r.Inset(1, 1);
  EXPECT_EQ(r.GetBounds(), CRectL(1, 1, 9, 9));
  EXPECT_TRUE(r.IsRectangular());

  // A complex region keeps its shape while scaled.
  CRegion l(0, 0, 2, 4);
  l.UnionWith(CRegion(2, 2, 4, 4));
  // The 4 x 4 shape goes into an 8 x 8 box, so one source pixel becomes a 2 x 2 block.
  l.FitTo(CRectL(10, 20, 18, 28));
  EXPECT_EQ(Picture(l, CRectL(10, 20, 18, 28)),
            "####....\n####....\n####....\n####....\n########\n########\n########\n########\n");

  // Fitting to a zero-width box loses the shape for good: the next, larger box finds nothing to
  // scale.
  l.FitTo(CRectL(5, 5, 5, 9));
  EXPECT_TRUE(l.IsEmpty());
  l.FitTo(CRectL(0, 0, 4, 4));
  EXPECT_TRUE(l.IsEmpty());

  CRegion m(10, 10, 20, 30);
  // x is scaled by 50/100 and y by 200/100, so 10..20 becomes 5..10 and 10..30 becomes 20..60.
  m.Map(CRectL(0, 0, 100, 100), CRectL(0, 0, 50, 200));
  EXPECT_EQ(m.GetBounds(), CRectL(5, 20, 10, 60));

  CRegion p(0, 0, 11, 11);
  // Half of 11 is 5.5 and counts as 5 pixels, so the left edge is 100 - 5 = 95 and the top 40 - 5
  // = 35.
  p.PlaceAt(CPointL{100, 40}, 0.5, 0.5);
  EXPECT_EQ(p.GetBounds(), CRectL(95, 35, 106, 46));
}

TEST(RectMappingTest, PointsMapsAndPlacement) {
  const CRectL box(10, 20, 30, 60);
  EXPECT_EQ(box.PointAt(0.5, 0.25), (CPointL{20, 30}));
  // The middle is 1.5, which is cut to 1 by default; the rounding function passed next turns it
  // into 2.
  EXPECT_EQ(CRectL(0, 0, 3, 3).PointAt(0.5, 0.5), (CPointL{1, 1}));
  EXPECT_EQ(CRectL(0, 0, 3, 3).PointAt(0.5, 0.5, [](double v) { return std::floor(v + 0.5); }), (CPointL{2, 2}));
  EXPECT_EQ(CRectL(0, 0, -3, -3).PointAt(0.5, 0.5), (CPointL{-1, -1}));  // toward zero

  struct Case {
    CRectL rect, from, to, want;
  };
  // A source rectangle without width or height has no scale to divide by. On that axis both edges
  // collapse onto the target's left or top: 10..20 becomes 7..7 in the second case and 9..9 in the
  // third. The last case shows negative origins: (-5 + 10) * 4 / 20 = 1.
  const Case cases[] = {
      {{10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 200, 50}, {20, 5, 40, 10}},
      {{10, 10, 20, 20}, {10, 0, 10, 100}, {7, 0, 50, 100}, {7, 10, 7, 20}},  // zero width
      {{10, 10, 20, 20}, {0, 5, 100, 5}, {0, 9, 100, 90}, {10, 9, 20, 9}},    // zero height
      {{-5, 0, 5, 3}, {-10, 0, 10, 3}, {0, 0, 4, 3}, {1, 0, 3, 3}},
  };
  for (const Case& c : cases) {
    CRectL r = c.rect;
    EXPECT_EQ(r.Map(c.from, c.to), c.want);
  }

  CRectL placed;
  // 11 * 0.5 is cut to 5, giving 95..106; 7 * 1.0 puts the bottom edge on the anchor, giving
  // 93..100.
  EXPECT_EQ(placed.Place(CPointL{100, 100}, 11, 7, 0.5, 1.0), CRectL(95, 93, 106, 100));
  CRectL keep(0, 0, 4, 6);
  EXPECT_EQ(keep.PlaceKeepSize(CPointL{10, 10}, 1.0, 0.5), CRectL(6, 7, 10, 13));
  EXPECT_EQ(CRectL(1, 2, 3, 4).Offset(10, 20), CRectL(11, 22, 13, 24));
  EXPECT_EQ(CRectL(1, 2, 3, 4).OffsetBack(1, 2), CRectL(0, 0, 2, 2));
  EXPECT_EQ(CRectL().SetAll(7), CRectL(7));
}

}  // namespace
}  // namespace Tarvo
