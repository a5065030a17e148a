/*
 * Exercises pipe stages without running a pipe: the tests call the stage methods directly on
 * buffers they set up. They cover how a range mode decides whether output may leave 0..1, what the
 * base class does when a form is not overridden, and how the simple float stage serves 16-bit
 * buffers. That last path converts a strip to float, calls Process_32 on it and narrows the result
 * back into the same buffer. Prepare has to come before Process_16 there.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "PipeTestStages.h"
#include "tests/dng/foundation/DngTestSupport.h"
#include "dng/foundation/dng_host.h"

namespace {

using namespace raw_pipe_test;

// Modes 0 and 1 bound the output whatever comes in, 2 and 4 may exceed the range even from bounded
// input, and 3 hands on the state of its input. A mode outside the known ones, here 7, counts as
// bounded.
TEST(PipeStage, RangeModesDecideOverRange) {
  struct Case {
    int32 mode;
    bool fromInRange, fromOverRange;
  } cases[] = {{0, false, false}, {1, false, false}, {2, true, true},
               {3, false, true},  {4, true, true},   {7, false, false}};
  for (const Case& c : cases) {
    wz_pipe_stage stage;
    stage.fRangeMode = c.mode;
    EXPECT_EQ(stage.OutputMayBeOverRange(false), c.fromInRange) << c.mode;
    EXPECT_EQ(stage.OutputMayBeOverRange(true), c.fromOverRange) << c.mode;
  }
}

TEST(PipeStage, BaseFormsAreProgramErrorsAndBaseAreasAreIdentity) {
  wz_pipe pipe;
  wz_pipe_stage stage;
  // A new stage claims neither sample kind, so a derived stage has to switch on what it
  // implements.
  EXPECT_FALSE(stage.fSupports16 || stage.fSupports32 || stage.fSupportsSigned16);
  EXPECT_TRUE(stage.fSupportsUnsigned16 && stage.fInPlace);
  wz_pipe_buffer_16 b16;
  wz_pipe_buffer_32 b32;
  const dng_int_rect area(0, 0, 4, 4);
  // The calls must fail before touching their arguments: these buffers have never been bound to a
  // block.
  EXPECT_EQ(DngErrorOf([&] { stage.Process_16(pipe, 0, b16, area); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { stage.Process_16_SrcDst(pipe, 0, b16, b16); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { stage.Process_32(pipe, 0, b32, area); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { stage.Process_32_SrcDst(pipe, 0, b32, b32); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { stage.Process_Other(pipe, b16, area, nullptr); }), 100000);

  std::vector<dng_int_rect> areas = {area, dng_int_rect(5, 5, 9, 9)};
  stage.DstAreas(areas, nullptr);
  EXPECT_EQ(areas[1], dng_int_rect(5, 5, 9, 9));
  // The first tile of an area, mapped through the stage's source area.
  BoxStage box;
  // The area is 1000 rows by 30 columns, so the first 64 x 64 tile is clipped to 64 x 30. The box
  // needs one more pixel on each side, which makes 66 x 32. An empty area gives an empty size in
  // the next check instead of an error.
  EXPECT_EQ(box.SrcTileSize(dng_int_point(64, 64), dng_int_rect(0, 0, 1000, 30)), dng_int_point(66, 32));
  EXPECT_EQ(stage.SrcTileSize(dng_int_point(64, 64), dng_int_rect(0, 0, 0, 30)), dng_int_point(0, 30));
}

// Rows per strip follow from the 16 KB block, not from the tile height.
TEST(PipeStage, SimpleFloatStageWorksInCacheSizedStrips) {
  // A float row of 1000 columns in three planes takes 1004 x 3 x 4 = 12,048 bytes, so a second one
  // would pass 16,384. At 100 columns a row takes 104 x 3 x 4 = 1,248 bytes, and 13 of them fit.
  struct Case {
    int32 cols;
    int32 stripRows;
  } cases[] = {{1000, 1}, {100, 13}};
  for (const Case& c : cases) {
    struct Strips : SquareStage {
      std::vector<int32> heights;
      void Process_32(wz_pipe& pipe, uint32 t, wz_pipe_buffer_32& b, const dng_int_rect& a) override {
        // The height is noted before the real work is passed on, so the strips can be counted
        // without changing the result.
        heights.push_back(int32(a.Height()));
        SquareStage::Process_32(pipe, t, b, a);
      }
    } stage;
    const dng_int_rect area(0, 0, 40, c.cols);
    wz_pipe pipe;
    stage.Prepare(pipe, 1, wz_buffer_16, area.Size(), area, gDefaultDNGAllocator, nullptr);
    auto block = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(area.Size(), 3));
    wz_pipe_buffer_16 buffer;
    buffer.Initialize(area, 3, *block, false);
    stage.Process_16(pipe, 0, buffer, area);
    ASSERT_FALSE(stage.heights.empty());
    EXPECT_EQ(stage.heights.front(), c.stripRows) << c.cols;
    int32 total = 0;
    for (int32 h : stage.heights) total += h;
    // The strips must add up to the area's 40 rows: 40 is no multiple of 13, so a shorter strip
    // has to finish the job.
    EXPECT_EQ(total, 40);
  }
}

// Output over range in mode 4 comes back as 65535; NaN and negatives as 0.
TEST(PipeStage, SimpleFloatStagePinsOverRangeOutputBeforeNarrowing) {
  struct Wild : wz_stage_simple_32 {
    Wild() {
      fDstPlanes = 1;
      fRangeMode = wz_range_any_in_unbounded_out;
    }
    void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& b, const dng_int_rect& a) override {
      const float out[] = {2.0f, std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.5f};
      // The column indexes the four outputs directly, which holds because the area below is one
      // row with columns 0 to 3.
      for (int32 c = a.l; c < a.r; ++c) *b.fBuffer.DirtyPixel_T<float>(a.t, c) = out[c];
    }
  } stage;
  for (bool isSigned : {false, true}) {
    const dng_int_rect area(0, 0, 1, 4);
    wz_pipe pipe;
    stage.Prepare(pipe, 1, wz_buffer_16, area.Size(), area, gDefaultDNGAllocator, nullptr);
    auto block = gDefaultDNGAllocator.Allocate(wz_pipe_buffer_16::BytesNeeded(area.Size(), 1));
    wz_pipe_buffer_16 buffer;
    buffer.Initialize(area, 1, *block, isSigned);
    stage.Process_16(pipe, 0, buffer, area);
    // Adding 32768 to a signed sample brings it back to the unsigned code, so one table serves
    // both codings. For example 0.5 is stored as 32768 unsigned and as 0 signed.
    const int32 offset = isSigned ? 32768 : 0;
    const uint16_t expected[] = {65535, 0, 0, 32768};
    for (int32 c = 0; c < 4; ++c) {
      const int32 v =
          isSigned ? *buffer.fBuffer.ConstPixel_T<int16_t>(0, c) : *buffer.fBuffer.ConstPixel_T<uint16_t>(0, c);
      EXPECT_EQ(v + offset, expected[c]) << c << (isSigned ? " signed" : " unsigned");
    }
  }
}

}  // namespace
