// Weight tables, row kernels and drivers of the resampler; the cell grid,
// the step counting of processes and the pixmap scaler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPixScaler.h"
#include "framework/draw/Resampling.h"

namespace Tarvo {
namespace {

// Checks the resampler from single rows up to the stepwise scaler. `ScaleRow` builds a weight
// table and runs the kernel for its sample type, taking the shrinking path for a smaller output
// and the enlarging path otherwise. The two-axis test then uses it as the reference for the pixmap
// driver. Further tests cover the cell grid and its counters, and the last one compares scaling in
// many small steps with one pass over the whole area.
template <class T>
std::vector<T> ScaleRow(const std::vector<T>& in, std::int32_t outSize) {
  CMemoryBlock table;
  std::vector<T> out(static_cast<std::size_t>(outSize));
  // Reads the pointer at the time of use, because the table has its contents only after one of the
  // build calls below.
  const auto w = [&] { return reinterpret_cast<const PixWeight*>(table.GetData()); };
  if (outSize < std::int32_t(in.size())) {
    // Building the shrinking table also yields a factor that the kernel needs beside the weights;
    // the enlarging kernels take none.
    const float scale = PixBuildDownWeights(table, outSize, std::int32_t(in.size()), 0);
    if constexpr (std::is_same_v<T, std::uint8_t>) PixResampleRowDown8(out.data(), in.data(), w(), scale, outSize);
    if constexpr (std::is_same_v<T, std::uint16_t>) PixResampleRowDown16(out.data(), in.data(), w(), scale, outSize);
    if constexpr (std::is_same_v<T, float>) PixResampleRowDownFloat(out.data(), in.data(), w(), scale, outSize);
  } else {
    PixBuildUpWeights(table, outSize, std::int32_t(in.size()), 0);
    if constexpr (std::is_same_v<T, std::uint8_t>) PixResampleRowUp8(out.data(), in.data(), w(), outSize);
    if constexpr (std::is_same_v<T, std::uint16_t>) PixResampleRowUp16(out.data(), in.data(), w(), outSize);
    if constexpr (std::is_same_v<T, float>) PixResampleRowUpFloat(out.data(), in.data(), w(), outSize);
  }
  return out;
}

TEST(ResamplingTest, RowKernels) {
  // Pairs are averaged and rounded to nearest: (30 + 41) / 2 = 35.5 gives 36.
  EXPECT_EQ(ScaleRow<std::uint8_t>({10, 20, 30, 41}, 2), (std::vector<std::uint8_t>{15, 36}));
  EXPECT_EQ(ScaleRow<std::uint8_t>({255, 255, 255}, 1), (std::vector<std::uint8_t>{255}));
  // When enlarging, the first and last outputs sit on the first and last samples. Four outputs
  // over two samples are thus 1/3 apart: 30, 50, 70, 90.
  EXPECT_EQ(ScaleRow<std::uint8_t>({30, 90}, 4), (std::vector<std::uint8_t>{30, 50, 70, 90}));
  EXPECT_EQ(ScaleRow<float>({0.25f, 0.5f}, 1), (std::vector<float>{0.375f}));
  const std::vector<float> up = ScaleRow<float>({1.0f, 4.0f}, 4);
  EXPECT_EQ(up.front(), 1.0f);
  EXPECT_EQ(up.back(), 4.0f);
  EXPECT_NEAR(up[1], 2.0f, 1e-6);
  // Rows at the maximum value expose errors in the weights: a sum slightly below one would give
  // less than 65535, and one above it could wrap round to a small number. The output sizes do not
  // divide evenly, so fractional weights take part.
  for (std::int32_t n : {1, 3, 5, 7}) {
    for (std::uint16_t v : ScaleRow<std::uint16_t>(std::vector<std::uint16_t>(8, 65535), n)) EXPECT_EQ(v, 65535) << n;
    for (std::uint16_t v : ScaleRow<std::uint16_t>(std::vector<std::uint16_t>(3, 65535), n + 9))
      EXPECT_EQ(v, 65535) << n;
  }
  // An integer ratio: every output averages exactly three whole samples.
  CMemoryBlock table;
  // The last argument shifts the source indices. Output 1 covers samples 103 to 105, and both its
  // end weights are a full 1.0 because no sample is shared with a neighbour.
  PixBuildDownWeights(table, 4, 12, 100);
  const auto* w = reinterpret_cast<const PixWeight*>(table.GetData());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(w[k].firstIndex, 100 + 3 * k);
    EXPECT_EQ(w[k].lastIndex, 102 + 3 * k);
    EXPECT_EQ(w[k].firstWeight, 1.0f);
    EXPECT_EQ(w[k].lastWeight, 1.0f);
  }
}

TEST(ResamplingTest, TwoAxisDriversAgreeWithSeparablePasses) {
  // 6 x 4 source of distinct samples; every mode pair against two passes
  // of the row kernels (horizontal, then vertical on the columns).
  CMemoryPixmap src(8, 6, 4, 1, 4, 0);
  // Rows of 6 bytes are padded to a multiple of 4, hence the stride of 8. The largest sample is 5
  // * 40 + 3 * 9 = 227, so no value wraps.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) src.GetBaseAddress()[y * 8 + x] = static_cast<std::uint8_t>(x * 40 + y * 9);
  // Against the 6 x 4 source, these sizes shrink, keep and enlarge each axis, which gives nine
  // combinations.
  for (std::int32_t w : {3, 6, 9})
    for (std::int32_t h : {2, 4, 7}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h);
      CMemoryPixmap dst(8, w, h, 1, 4, 0);
      PixmapScale(dst, src, CPixScaler::kSamples8, 0, -1, 0, -1);
      // Reference: rows first (rounded), then columns.
      std::vector<std::vector<std::uint8_t>> rows;
      for (int y = 0; y < 4; ++y) {
        std::vector<std::uint8_t> row(src.GetBaseAddress() + y * 8, src.GetBaseAddress() + y * 8 + 6);
        // An axis of unchanged size bypasses the kernels. Rows are rounded to bytes before the
        // columns are formed, so the order of the two passes can show in the result.
        rows.push_back(w == 6 ? row : ScaleRow(row, w));
      }
      for (int x = 0; x < w; ++x) {
        std::vector<std::uint8_t> column;
        for (int y = 0; y < 4; ++y) column.push_back(rows[std::size_t(y)][std::size_t(x)]);
        const std::vector<std::uint8_t> want = h == 4 ? column : ScaleRow(column, h);
        for (int y = 0; y < h; ++y)
          EXPECT_EQ(dst.GetBaseAddress()[y * dst.GetRowBytes() + x], want[std::size_t(y)]) << x << "," << y;
      }
    }
}

TEST(ResamplingTest, GridsAndCounters) {
  // Cell borders lie at multiples of 128 from the second rectangle's origin, not from the area's
  // left edge. The area 10..310 therefore splits into 10..128, 128..256 and 256..310, with widths
  // 118, 128 and 54.
  CPixGrid grid(CRectL(10, 0, 310, 50), CRectL(0, 0, 128, 64));
  EXPECT_EQ(grid.GetColumns(), 3);
  EXPECT_EQ(grid.GetFirstColumnWidth(), 118);
  EXPECT_EQ(grid.GetCellRect(1, 0), CRectL(128, 0, 256, 50));
  EXPECT_EQ(grid.GetLastColumnWidth(), 54);
  std::int32_t c, r;
  // The right edge is exclusive: 310 is outside and sets the column to -1, while 309 is in the
  // last cell.
  EXPECT_FALSE(grid.GetCellAt(310, 0, c, r));
  EXPECT_EQ(c, -1);
  EXPECT_TRUE(grid.GetCellAt(309, 49, c, r));
  EXPECT_EQ(c, 2);
  // The rectangle crosses the border at 128, so the answer joins the whole of the first two cells,
  // cut to the area.
  EXPECT_EQ(grid.GetCellsBounds(CRectL(120, 10, 130, 20)), CRectL(10, 0, 256, 50));

  CPixState state(CRectL(0, 0, 30, 20), 10, 10, 5, true);
  // Arguments are the first column and row, the numbers of columns and rows, and the value.
  // Counters start at 5. Cell (0, 0) is raised to 7; cell (1, 0) is raised to 7, then lowered to
  // 6. Cell (2, 1) keeps 5 through the lowering, and its complement 4 - 5 stops at 0 instead of
  // wrapping.
  state.RaiseCounters(0, 0, 2, 1, 7);
  state.LowerCounters(1, 0, 2, 2, 6);
  state.ComplementCounters(2, 1, 1, 1, 4);
  EXPECT_EQ(state.GetCounter(0, 0), 7u);
  EXPECT_EQ(state.GetCounter(1, 0), 6u);
  EXPECT_EQ(state.GetCounter(2, 1), 0u);
  state.AddMarkedArea(1, 1, CRectL(12, 12, 15, 15));
  // Cell (1, 1) is (10, 10, 20, 20), so this area is cut to (18, 10, 20, 13) before it joins the
  // first one. The result is the box around both.
  state.AddMarkedArea(1, 1, CRectL(18, 5, 40, 13));
  EXPECT_EQ(state.GetMarkedArea(1, 1), CRectL(12, 10, 20, 15));
  state.ClipMarkedArea(1, 1, CRectL(0, 0, 14, 100));
  EXPECT_EQ(state.GetMarkedArea(1, 1), CRectL(12, 10, 14, 15));
}

TEST(ResamplingTest, ThePixmapScalerWorksInBoundedSteps) {
  CMemoryPixmap src(8, 256, 256, 1, 4, 0), stepwise(8, 70, 70, 1, 4, 0), whole(8, 70, 70, 1, 4, 0);
  for (int i = 0; i < 256 * 256; ++i) src.GetBaseAddress()[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 8));
  // Row padding is compared too, so both start from the same bytes.
  std::memset(stepwise.GetBaseAddress(), 0, stepwise.GetStorageLength());
  std::memset(whole.GetBaseAddress(), 0, whole.GetStorageLength());
  CPixmapScaler scaler(&stepwise, &src, CPixScaler::kSamples8, 0, -1, 0, -1);
  EXPECT_TRUE(scaler.IsSingleCell());
  EXPECT_EQ(scaler.GetHDivisions(), 4);
  EXPECT_EQ(scaler.GetVDivisions(), 4);
  EXPECT_EQ(scaler.SumStepCounts(), 16);
  int steps = 0;
  while (scaler.StepAny()) ++steps;
  // The steps really taken must match the sum announced beforehand, 4 x 4 = 16; progress based on
  // these counts would otherwise end early or late.
  EXPECT_EQ(steps, 16);
  EXPECT_EQ(scaler.SumRemaining(), 0);
  // The same pixels as one pass over the whole area.
  CPixScaler once(CPixScaler::kSamples8);
  once.SetRects(whole.GetBounds(), src.GetBounds());
  once.Scale(whole, src, whole.GetBounds(), src.GetBounds(), 0, -1, 0, -1);
  // Step borders must leave no trace: pixels beside a border need the same weights and rounding as
  // in a single pass.
  EXPECT_EQ(std::memcmp(whole.GetBaseAddress(), stepwise.GetBaseAddress(), whole.GetStorageLength()), 0);

  CMemoryPixmap wide(8, 1000, 10, 1, 4, 0), narrow(8, 10, 10, 1, 4, 0);
  // Just the width changes here, so the rows need no division and the total is 128 * 1 steps.
  CPixmapScaler columns(&narrow, &wide, CPixScaler::kSamples8, 0, -1, 0, -1);
  EXPECT_EQ(columns.GetHDivisions(), 128);
  EXPECT_EQ(columns.GetVDivisions(), 1);
  EXPECT_EQ(columns.SumStepCounts(), 128);

  // Equal sizes copy; a rectangle beyond the destination changes nothing.
  CMemoryPixmap copy(8, 256, 256, 1, 4, 0);
  CPixmapScaler same(&copy, &src, CPixScaler::kSamples8, 0, -1, 0, -1);
  EXPECT_EQ(same.GetHMode(), 0);
  EXPECT_EQ(same.SumStepCounts(), 4);  // 2 x 2 cells, one step each
  same.CompleteAll();
  EXPECT_EQ(std::memcmp(copy.GetBaseAddress(), src.GetBaseAddress(), src.GetStorageLength()), 0);
  // The fill value shows whether anything was written. The right edge 11 exceeds the width of 10,
  // and the call is dropped as a whole instead of being cut to fit, so the first pixel keeps its
  // 9.
  std::memset(narrow.GetBaseAddress(), 9, narrow.GetStorageLength());
  PixmapScaleArea(narrow, src, CRectL(0, 0, 11, 10), src.GetBounds(), CPixScaler::kSamples8, 0, -1, 0, -1);
  EXPECT_EQ(narrow.GetBaseAddress()[0], 9);
}

}  // namespace
}  // namespace Tarvo
