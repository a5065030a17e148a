// The neighbourhood filters against direct evaluations of their windows,
// and the edge cases of their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "framework/draw/NeighbourhoodFilters.h"
#include "tests/framework/draw/PixelTestSupport.h"

namespace Tarvo {
namespace {

using test::Planes;
using Bytes = std::vector<std::uint8_t>;

// The samples of the w x h window of destination (x, y), rows following
// the slant.
template <class T>
std::vector<std::uint32_t> Window(Planes<T>& src, int x, int y, int w, int h, int direction, int plane) {
  std::vector<std::uint32_t> out;
  for (int r = 0; r < h; ++r) {
    // The slant moves whole rows to the right: with h = 3 a positive direction starts the rows at
    // x + 2, x + 1 and x, a negative one at x, x + 1 and x + 2. The sign alone counts, so -3 acts
    // like -1.
    const int shift = direction > 0 ? h - 1 - r : direction < 0 ? r : 0;
    for (int i = 0; i < w; ++i) out.push_back(src.At(x + shift + i, y + r, plane));
  }
  return out;
}

// A window size with its slant, where 0 is upright.
struct Box {
  int w, h, direction;
};
// The list has a window of one sample, single rows and columns, odd and even sizes, and both
// slants. The last box has a direction but one row, so its shift is 0.
const Box kBoxes[] = {{1, 1, 0}, {3, 3, 0}, {5, 2, 0}, {1, 4, 0}, {3, 3, 1}, {4, 2, -1}, {2, 5, 1}, {7, 1, -3}};

TEST(NeighbourhoodFiltersTest, SlidingWindowsMatchTheWindows) {
  const int width = 23, height = 9;
  for (const Box& box : kBoxes) {
    SCOPED_TRACE(testing::Message() << box.w << "x" << box.h << " direction " << box.direction);
    // A slanted window reaches h - 1 columns further right than an upright one. For 2 x 5 with
    // direction 1 the source needs 23 + 1 + 4 = 28 columns by 9 + 4 = 13 rows to give 23 x 9
    // results.
    const int extra = box.direction ? box.h - 1 : 0;
    Planes<> src(width + box.w - 1 + extra, height + box.h - 1, 2), dst(width, height, 2);
    src.Random(box.w * 31 + box.h);
    // Clumps of equal values make ties for the mode.
    for (int x = 0; x < src.Width(); x += 3) src.At(x, 1, 1) = src.At(x + 1 < src.Width() ? x + 1 : x, 1, 1);

    // One filter under test: run writes dst from src, and expect works out one sample from its
    // window. The lambdas capture dst, src and box by reference, so they are valid within this
    // pass of the box loop only.
    struct Filter {
      const char* name;
      std::function<void()> run;
      // The window comes by value, so an expectation may sort it in place.
      std::function<std::uint32_t(std::vector<std::uint32_t>)> expect;
      // Set for the filters that take no direction; they are compared with the unslanted window
      // even when the box slants.
      bool upright;
    };
    // Unsigned, like the sums it divides. The nearest mean adds n / 2 first: a sum of 10 over 4
    // samples gives 12 / 4 = 3, where the plain mean gives 2.
    const std::uint32_t n = std::uint32_t(box.w * box.h);
    const Filter filters[] = {
        {"mean", [&] { PixBoxMean8(dst.Buffer(), src.Buffer(), box.w, box.h, box.direction, false); },
         [&](auto v) { return std::accumulate(v.begin(), v.end(), 0u) / n; }, false},
        {"nearest mean", [&] { PixBoxMean8(dst.Buffer(), src.Buffer(), box.w, box.h, box.direction, true); },
         [&](auto v) { return (std::accumulate(v.begin(), v.end(), 0u) + n / 2) / n; }, false},
        {"median", [&] { PixRankFilter8(dst.Buffer(), src.Buffer(), box.w, box.h, int(n + 1) / 2, box.direction); },
         [&](auto v) {
           std::sort(v.begin(), v.end());
           // Ranks count from 1, so rank r is index r - 1 of the sorted window. An even count
           // takes the lower middle sample: 4 x 2 has n = 8, rank 4, index 3.
           return v[(n + 1) / 2 - 1];
         },
         false},
        {"rank 2", [&] { PixRankFilter8(dst.Buffer(), src.Buffer(), box.w, box.h, 2, box.direction); },
         [&](auto v) {
           std::sort(v.begin(), v.end());
           // The 1 x 1 box has no second sample, so the rank is held at 1 and the sample itself
           // comes back.
           return v[std::min<std::size_t>(1, v.size() - 1)];
         },
         false},
        {"mode", [&] { PixModeFilter8(dst.Buffer(), src.Buffer(), box.w, box.h, box.direction); },
         [&](auto v) {
           // The map runs through its values in ascending order and a later value must have a
           // strictly higher count to win, so a tie goes to the smallest value.
           std::map<std::uint32_t, int> counts;
           for (auto s : v) ++counts[s];
           std::uint32_t best = 0;
           int most = 0;
           for (auto [value, count] : counts)
             if (count > most) most = count, best = value;
           return best;
         },
         false},
        {"min", [&] { PixMinFilter8(dst.Buffer(), src.Buffer(), box.w, box.h); },
         [](auto v) { return *std::min_element(v.begin(), v.end()); }, true},
        {"max", [&] { PixMaxFilter8(dst.Buffer(), src.Buffer(), box.w, box.h); },
         [](auto v) { return *std::max_element(v.begin(), v.end()); }, true},
        {"range", [&] { PixRangeFilter8(dst.Buffer(), src.Buffer(), box.w, box.h); },
         [](auto v) { return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()); }, true},
    };
    // The filters share dst. Each run has to write both planes in full, or results of the filter
    // before it would remain and be compared.
    for (const Filter& f : filters) {
      SCOPED_TRACE(f.name);
      f.run();
      for (int p = 0; p < 2; ++p)
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(dst.At(x, y, p), f.expect(Window(src, x, y, box.w, box.h, f.upright ? 0 : box.direction, p)))
                << x << "," << y << " plane " << p;
    }
  }
}

TEST(NeighbourhoodFiltersTest, WideSamples) {
  // 32-bit means keep 64-bit sums; ranks use the caller's histogram.
  const int width = 12, height = 5;
  // The same boxes as for 8-bit samples, here on one plane and with buffers sized by the same
  // rule.
  for (const Box& box : kBoxes) {
    const int extra = box.direction ? box.h - 1 : 0;
    Planes<std::uint32_t> src(width + box.w - 1 + extra, height + box.h - 1), dst(width, height);
    src.Random(5, 999);
    // Added to as little as 16 this passes 32 bits, so a window that holds it beside larger
    // samples would wrap a 32-bit sum.
    src.At(0, 0) = 0xFFFFFFF0u;  // only the means see it
    PixBoxMean32(dst.Buffer(), src.Buffer(), box.w, box.h, box.direction, true);
    // Being 64 bits wide, n keeps the rounding sum + n / 2 in 64 bits too.
    const std::uint64_t n = std::uint64_t(box.w * box.h);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint64_t sum = 0;
        for (auto v : Window(src, x, y, box.w, box.h, box.direction, 0)) sum += v;
        ASSERT_EQ(dst.At(x, y), (sum + n / 2) / n);
      }
    // The large sample has to go before the ranks. In the 1 x 1 box the filter would report it as
    // 999, its last counter, while the sorted window would give the true value.
    src.At(0, 0) = 5;
    // The counters start at 7, not 0, so the filter must clear them itself; leftover counts would
    // reach the rank too early.
    std::vector<std::uint32_t> histogram(1000, 7);
    const int rank = int(n + 1) / 2;
    PixRankFilter32(dst.Buffer(), src.Buffer(), histogram.data(), 1000, box.w, box.h, rank, box.direction);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        auto v = Window(src, x, y, box.w, box.h, box.direction, 0);
        std::sort(v.begin(), v.end());
        ASSERT_EQ(dst.At(x, y), v[std::size_t(rank - 1)]);
      }
  }
  // A sample beyond the histogram counts in its last counter instead of
  // writing past it.
  Planes<std::uint32_t> src(3, 1), dst(1, 1);
  // With four counters, 1 and 2 count in their own and 50000 in counter 3. Rank 3 of the three
  // samples is reached there, so the result is 3 and not the sample's value.
  src.Fill({2, 50000, 1});
  // These are handed over uninitialised, so the result rests on the filter clearing them.
  std::uint32_t counts[4];
  PixRankFilter32(dst.Buffer(), src.Buffer(), counts, 4, 3, 1, 3, 0);
  EXPECT_EQ(dst.At(0, 0), 3u);
}

TEST(NeighbourhoodFiltersTest, DefinitionEdgeCases) {
  Planes<> one(2, 1), out(1, 1);
  one.Fill({1, 2});
  // The sum is 3: 3 / 2 gives 1 when cut off, and (3 + 1) / 2 gives 2 when rounded to nearest.
  PixBoxMean8(out.Buffer(), one.Buffer(), 2, 1, 0, false);
  EXPECT_EQ(out.At(0, 0), 1);
  PixBoxMean8(out.Buffer(), one.Buffer(), 2, 1, 0, true);
  EXPECT_EQ(out.At(0, 0), 2);

  Planes<> tie(4, 1);
  // Both values occur twice, and the smaller one is the mode.
  tie.Fill({3, 5, 5, 3});
  PixModeFilter8(out.Buffer(), tie.Buffer(), 4, 1, 0);
  EXPECT_EQ(out.At(0, 0), 3);

  // Ranks 1 and w x h are the minimum and maximum; ranks beyond are held.
  Planes<> src(12, 8), a(8, 6), b(8, 6);
  // The source is (8 + 5 - 1) x (6 + 3 - 1) = 12 x 8, just what 5 x 3 windows need for 8 x 6
  // results.
  src.Random(44);
  PixRankFilter8(a.Buffer(), src.Buffer(), 5, 3, 1, 0);
  PixMinFilter8(b.Buffer(), src.Buffer(), 5, 3);
  EXPECT_EQ(a.Values(), b.Values());
  PixRankFilter8(a.Buffer(), src.Buffer(), 5, 3, 15, 0);
  PixMaxFilter8(b.Buffer(), src.Buffer(), 5, 3);
  EXPECT_EQ(a.Values(), b.Values());
  // Rank 99 is held at 15, the number of samples in the window, so b still holds the expected
  // maximum.
  PixRankFilter8(a.Buffer(), src.Buffer(), 5, 3, 99, 0);
  EXPECT_EQ(a.Values(), b.Values());

  // Windows smaller than 1 leave the destination alone.
  const Bytes before = a.Values();
  // A zero or negative size in either dimension is enough to make a call do nothing; a still holds
  // the maximum from above.
  PixBoxMean8(a.Buffer(), src.Buffer(), 0, 3, 0, false);
  PixMinFilter8(a.Buffer(), src.Buffer(), 3, 0);
  PixRankFilter8(a.Buffer(), src.Buffer(), -1, 3, 1, 0);
  PixMosaic8(a.Buffer(), src.Buffer(), 0, 2, false);
  EXPECT_EQ(a.Values(), before);
}

TEST(NeighbourhoodFiltersTest, Mosaic) {
  Planes<> src(10, 3), dst(10, 3);
  src.Random(9);
  // 77 marks the samples that the mosaic must not touch.
  dst.Fill(Bytes(30, 77));
  // Cells of 4 x 2 fit twice across 10 columns and once down 3 rows. Each whole cell is filled
  // with the mean of its 8 samples, and rounding to nearest adds 4 before the division.
  PixMosaic8(dst.Buffer(), src.Buffer(), 4, 2, true);
  for (int cell = 0; cell < 2; ++cell) {
    int sum = 0;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) sum += src.At(cell * 4 + x, y);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(cell * 4 + x, y), (sum + 4) / 8);
  }
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(dst.At(8, y), 77);  // columns 8 and 9 are no whole cell
    EXPECT_EQ(dst.At(9, y), 77);
  }
  // Row 2 is left over, since a second row of cells would need a fourth row.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.At(x, 2), 77);
  // Fewer than one whole cell: nothing.
  PixMosaic8(dst.Buffer(), src.Buffer(), 11, 1, false);
  // A cell 11 wide does not fit in 10 columns, so the mark from before is still there.
  EXPECT_EQ(dst.At(0, 2), 77);
}

TEST(NeighbourhoodFiltersTest, SharpenSoftenAndRelief) {
  const int width = 9, height = 6;
  Planes<> src(width + 2, height + 2, 3), dst(width, height, 3), centre(width, height, 3);
  src.Random(17);
  centre.Random(18);
  // The source has a border of one pixel on each side, so destination (0, 0) has its centre at
  // source (1, 1) and its neighbours stay inside the buffer.
  auto n = [&](int x, int y, int p, int dx, int dy) { return int(src.At(x + 1 + dx, y + 1 + dy, p)); };

  // The index is a sum of four samples, 0 to 4 x 255 = 1020, hence 1021 entries.
  std::vector<std::int32_t> sharpen(1021);
  for (int i = 0; i <= 1020; ++i) sharpen[std::size_t(i)] = i / 2;
  PixSharpen8(dst.Buffer(), src.Buffer(), sharpen.data());
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int c = n(x, y, p, 0, 0),
                  ring = n(x, y, p, 0, -1) + n(x, y, p, 0, 1) + n(x, y, p, -1, 0) + n(x, y, p, 1, 0);
        // The table is read at four times the centre and at the sum of the four neighbours. With c
        // = 100 and ring = 300 this is 100 + 200 - 150 = 150, clamped at the end.
        ASSERT_EQ(dst.At(x, y, p), std::clamp(c + 4 * c / 2 - ring / 2, 0, 255));
      }

  for (int k : {0, 1, 4, -7}) {
    PixSoften8(dst.Buffer(), src.Buffer(), k);
    // A negative centre weight counts as 0, which leaves the plain mean of the four neighbours; at
    // 4 the centre weighs as much as the four together.
    const int kk = std::max(k, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int ring = n(x, y, 0, 0, -1) + n(x, y, 0, 0, 1) + n(x, y, 0, -1, 0) + n(x, y, 0, 1, 0);
        ASSERT_EQ(dst.At(x, y, 0), (kk * n(x, y, 0, 0, 0) + ring) / (kk + 4)) << k;
      }
  }

  // Relief sides by direction, as (dx, dy) of the adding and subtracting samples.
  struct Side {
    int a[3][2], b[3][2];
  };
  // Directions 0 to 3 set one edge of the 3 x 3 window against the opposite edge, and 4 to 7 one
  // corner against the opposite corner. Directions two apart within a group, such as 0 and 2, swap
  // the adding and subtracting sides.
  const Side sides[9] = {
      {{{1, -1}, {1, 0}, {1, 1}}, {{-1, -1}, {-1, 0}, {-1, 1}}},
      {{{-1, 1}, {0, 1}, {1, 1}}, {{-1, -1}, {0, -1}, {1, -1}}},
      {{{-1, -1}, {-1, 0}, {-1, 1}}, {{1, -1}, {1, 0}, {1, 1}}},
      {{{-1, -1}, {0, -1}, {1, -1}}, {{-1, 1}, {0, 1}, {1, 1}}},
      {{{0, 1}, {1, 1}, {1, 0}}, {{0, -1}, {-1, -1}, {-1, 0}}},
      {{{-1, 0}, {-1, 1}, {0, 1}}, {{1, 0}, {1, -1}, {0, -1}}},
      {{{0, -1}, {-1, -1}, {-1, 0}}, {{0, 1}, {1, 1}, {1, 0}}},
      {{{1, 0}, {1, -1}, {0, -1}}, {{-1, 0}, {-1, 1}, {0, 1}}},
      {{{0, -1}, {-1, -1}, {-1, 0}}, {{0, 1}, {1, 1}, {1, 0}}},  // 8 acts as 6
  };
  // Here the index is a sum of three samples, at most 765.
  std::vector<std::int32_t> relief(766);
  for (int i = 0; i <= 765; ++i) relief[std::size_t(i)] = i / 3;
  const std::uint8_t value = 100, colour[3] = {0, 128, 255};
  for (int direction = 0; direction <= 8; ++direction) {
    SCOPED_TRACE(direction);
    const Side& s = sides[direction];
    auto diff = [&](int x, int y, int p) {
      int a = 0, b = 0;
      for (int i = 0; i < 3; ++i) {
        a += n(x, y, p, s.a[i][0], s.a[i][1]);
        b += n(x, y, p, s.b[i][0], s.b[i][1]);
      }
      // Each sum goes through the table before the subtraction. Sums of 100 and 98 give 33 - 32 =
      // 1, where (100 - 98) / 3 would give 0.
      return a / 3 - b / 3;
    };
    // These are new for each direction, and the check that plane 1 stays 0 relies on their
    // starting state.
    Planes<> plane(width, height, 3), rgb(width, height, 3), constant(width, height, 3), constantRGB(width, height, 3);
    PixRelief8(dst.Buffer(), src.Buffer(), relief.data(), direction);
    PixReliefPlane8(plane.Buffer(), centre.Buffer(), src.Buffer(), relief.data(), direction);
    PixReliefRGB(rgb.Buffer(), centre.Buffer(), src.Buffer(), relief.data(), direction);
    PixReliefConstant8(constant.Buffer(), src.Buffer(), &value, relief.data(), direction);
    PixReliefConstantRGB(constantRGB.Buffer(), src.Buffer(), colour, relief.data(), direction);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // PixRelief8 takes the relief from the same plane it writes. The RGB forms take it from
        // plane 0 of the source and add that one difference to all three channels.
        for (int p = 0; p < 3; ++p) {
          ASSERT_EQ(dst.At(x, y, p), std::clamp(n(x, y, p, 0, 0) + diff(x, y, p), 0, 255));
          ASSERT_EQ(rgb.At(x, y, p), std::clamp(centre.At(x, y, p) + diff(x, y, 0), 0, 255));
          ASSERT_EQ(constantRGB.At(x, y, p), std::clamp(colour[p] + diff(x, y, 0), 0, 255));
        }
        ASSERT_EQ(plane.At(x, y), std::clamp(centre.At(x, y) + diff(x, y, 0), 0, 255));
        ASSERT_EQ(plane.At(x, y, 1), 0);  // one plane only
        ASSERT_EQ(constant.At(x, y), std::clamp(value + diff(x, y, 0), 0, 255));
      }
  }

  // Flat areas come back unchanged whatever the table.
  Planes<> flat(5, 5), flatOut(3, 3);
  flat.Fill(Bytes(25, 42));
  // The entries run from -150 to 149 in no order. In a flat area both sides sum to 3 x 42 = 126,
  // read the same entry and cancel.
  for (int i = 0; i <= 765; ++i) relief[std::size_t(i)] = (i * 7919) % 300 - 150;
  for (int direction = 0; direction < 8; ++direction) {
    PixRelief8(flatOut.Buffer(), flat.Buffer(), relief.data(), direction);
    EXPECT_EQ(flatOut.Values(), Bytes(9, 42));
  }
}

}  // namespace
}  // namespace Tarvo
