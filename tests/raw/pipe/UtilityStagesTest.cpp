/*
 * Runs small rows of pixels through the pipe's utility stages and compares the samples that come
 * out: threshold, clip warnings, matting on white, inversion, palette lookup, Lab sign changes and
 * float pinning, scaling and maximum. RunRow is the common path: it copies the row into an image,
 * builds a pipe that reads that image, lets the test append its stages, writes a second image and
 * reads that back. Samples are planar, so expected lists hold the whole first plane, then the
 * second. Some checks need no run and look at a stage's constructor, a threshold level or the
 * number of stages appended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_utility.h"
#include "tests/raw/pipe/PipeTestStages.h"
#include "tests/support/ErrorCode.h"

namespace utility_stages_test {

using namespace raw_pipe_test;

namespace {

// A row of pixels, planar, of one sample type.
template <typename T>
struct Row {
  // The buffer describes memory owned by samples, so samples must not be reallocated while the
  // buffer is in use. Moving a Row keeps the vector's storage and therefore the pointer.
  Row(uint32 width, uint32 planes, uint32 type) : samples(size_t(width) * planes) {
    buffer.fArea = dng_int_rect(0, 0, 1, int32(width));
    buffer.fPlanes = planes;
    buffer.fColStep = 1;
    buffer.fRowStep = int32(width);
    buffer.fPlaneStep = int32(width);
    buffer.fPixelType = type;
    buffer.fPixelSize = sizeof(T);
    buffer.fData = samples.data();
  }
  T& At(uint32 col, uint32 plane) { return samples[size_t(plane) * buffer.fPlaneStep + col]; }
  std::vector<T> samples;
  dng_pixel_buffer buffer;
};

// image -> stages -> image of outPlanes, on the kind given.
template <typename T>
Row<T> RunRow(Row<T>& in, uint32 outPlanes, uint32 kind, const std::function<void(dng_host&, wz_pipe&)>& append) {
  const dng_int_rect bounds = in.buffer.fArea;
  wz_image src(bounds, in.buffer.fPlanes, in.buffer.fPixelType, gDefaultDNGAllocator);
  src.Put(in.buffer);
  wz_image dst(bounds, outPlanes, in.buffer.fPixelType, gDefaultDNGAllocator);
  ThreadLimit limit(2);
  wz_host host;
  wz_pipe pipe;
  // The order of appending is the order of processing: the reader comes first, the stages under
  // test next and the writer last.
  AppendStage_GetImage(pipe, src);
  append(host, pipe);
  // The flag says whether the pipe takes over the stage. Stages made with new pass true; a stage
  // living on the caller's stack passes false.
  pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
  pipe.PrepareAndRun(host, bounds, kind);
  Row<T> out(uint32(bounds.Width()), outPlanes, in.buffer.fPixelType);
  dst.Get(out.buffer);
  return out;
}

// Pixels are given with three values each; with fewer planes the remaining values are ignored.
Row<uint16> Pixels(std::initializer_list<std::array<uint16, 3>> pixels, uint32 planes = 3) {
  Row<uint16> row(uint32(pixels.size()), planes, ttShort);
  uint32 c = 0;
  for (const auto& p : pixels) {
    for (uint32 k = 0; k < planes; ++k) row.At(c, k) = p[k];
    ++c;
  }
  return row;
}

}  // namespace

// Threshold 0.5 is stored as the signed value 0: samples up to 32768 become
// black, from 32769 white.
TEST(UtilityStages, ThresholdAtHalf) {
  // Levels are samples shifted down by 32768. The comparison is strict: 32768 is stored as 0 and
  // stays black, 32769 is stored as 1 and turns white. Zero and NaN both map to the lowest level.
  EXPECT_EQ(wz_stage_threshold(0.5, 1).Threshold(), 0);
  EXPECT_EQ(wz_threshold_level(0.0), -32768);
  EXPECT_EQ(wz_threshold_level(std::nan("")), -32768);
  Row<uint16> in = Pixels({{0, 0, 0}, {32768, 0, 0}, {32769, 0, 0}, {65535, 0, 0}}, 1);
  Row<uint16> out =
      RunRow(in, 1, wz_buffer_16, [](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_threshold(0.5, 1), true); });
  EXPECT_EQ(out.samples, (std::vector<uint16>{0, 0, 65535, 65535}));
}

// The warnings colour only what is asked for: a pixel with one plane above
// the high threshold turns red, a pixel dark in every plane blue.
TEST(UtilityStages, ClipWarningColours) {
  struct Case {
    bool shadows, highlights;
    std::array<uint16, 3> bright, dark;
  };
  const std::array<uint16, 3> red{65535, 0, 0}, blue{0, 0, 65535}, brightIn{65535, 100, 100}, darkIn{0, 0, 0};
  // The bright pixel's two planes of 100 lie below the low threshold, yet it never counts as a
  // shadow because its first plane is not dark. With both flags false the highlight is still
  // painted, as in the first case.
  for (const Case& k : {Case{false, true, red, darkIn}, Case{true, true, red, blue}, Case{true, false, brightIn, blue},
                        Case{false, false, red, darkIn}}) {
    Row<uint16> in = Pixels({brightIn, darkIn, {30000, 30000, 30000}});
    Row<uint16> out = RunRow(in, 3, wz_buffer_16, [&](dng_host&, wz_pipe& p) {
      // In 16-bit terms the thresholds are 128.5 and 65406.5. The last six numbers are two
      // colours, blue for shadows and then red for highlights.
      p.AppendStage(new wz_stage_clip_warning(k.shadows, k.highlights, 0.5 / 255, 254.5 / 255, 0, 0, 1, 1, 0, 0), true);
    });
    for (uint32 plane = 0; plane < 3; ++plane) {
      EXPECT_EQ(out.At(0, plane), k.bright[plane]) << k.shadows << k.highlights;
      EXPECT_EQ(out.At(1, plane), k.dark[plane]) << k.shadows << k.highlights;
      EXPECT_EQ(out.At(2, plane), 30000);
    }
  }
}

// On an sRGB output the warnings keep their colours; a grey output becomes
// colour first; a highlight mask is black and white.
TEST(UtilityStages, AppendClipWarningByOutputSpace) {
  wz_host host;
  {
    wz_pipe pipe;
    uint32 kind = 11;  // grey gamma 2.2
    wz_clip_warning_options options;
    options.fHighlightWarning = true;
    AppendStage_ClipWarning(host, pipe, options, kind);
    // The kind is updated in place to the space the pipe now delivers. Two stages are expected,
    // the change to colour and the warning itself.
    EXPECT_EQ(kind, 5u);
    EXPECT_EQ(pipe.StageCount(), 2u);
  }
  {
    wz_pipe pipe;
    uint32 kind = 5;
    // With default options nothing is asked for, so the pipe stays empty.
    AppendStage_ClipWarning(host, pipe, wz_clip_warning_options{}, kind);
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
  Row<uint16> in = Pixels({{65535, 10, 10}, {100, 100, 100}});
  Row<uint16> out = RunRow(in, 3, wz_buffer_16, [](dng_host& h, wz_pipe& p) {
    uint32 kind = 5;
    wz_clip_warning_options options;
    options.fHighlightMask = true;
    AppendStage_ClipWarning(h, p, options, kind);
  });
  // In planar order this is (65535, 0, 0) for the first pixel and black for the second, so the
  // mask is decided plane by plane.
  EXPECT_EQ(out.samples, (std::vector<uint16>{65535, 0, 0, 0, 0, 0}));
  Row<uint16> warned = RunRow(in, 3, wz_buffer_16, [](dng_host& h, wz_pipe& p) {
    uint32 kind = 5;
    wz_clip_warning_options options;
    options.fHighlightWarning = true;
    AppendStage_ClipWarning(h, p, options, kind);
  });
  EXPECT_EQ(warned.At(0, 0), 65535);
  EXPECT_LE(warned.At(0, 1), 1);
  EXPECT_EQ(warned.At(1, 0), 100);
}

TEST(UtilityStages, MatteWhite) {
  // Grey with alpha: transparent turns white, opaque stays.
  Row<uint16> grey = Pixels({{1000, 0, 0}, {1000, 65535, 0}, {1000, 60000, 0}}, 2);
  Row<uint16> out =
      RunRow(grey, 1, wz_buffer_16, [](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_MatteWhite(1), true); });
  // The gap 65535 - alpha is added and the sum pinned: alpha 0 gives 66535 and so 65535, alpha
  // 60000 gives 1000 + 5535 = 6535.
  EXPECT_EQ(out.samples, (std::vector<uint16>{65535, 1000, 6535}));
  // Lab with alpha: lightness gets the whole gap, a and b half of it.
  Row<uint16> lab(1, 4, ttShort);
  lab.At(0, 0) = 100;
  lab.At(0, 1) = 32768;
  lab.At(0, 2) = 40000;
  // The gap is 1001. Lightness becomes 100 + 1001 = 1101, while a and b rise by 500, the half
  // rounded down.
  lab.At(0, 3) = 65535 - 1001;
  Row<uint16> labOut =
      RunRow(lab, 3, wz_buffer_16, [](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_MatteWhite(9), true); });
  EXPECT_EQ(labOut.samples, (std::vector<uint16>{1101, 32768 + 500, 40500}));
  // The constructor itself must refuse the value 3; no pipe is involved.
  EXPECT_EQ(DngErrorOf([] { wz_stage_MatteWhite(3); }), dng_error_program);
}

TEST(UtilityStages, InvertPaletteAndLabSigns) {
  Row<uint16> grey = Pixels({{0, 0, 0}, {1234, 0, 0}}, 1);
  EXPECT_EQ(RunRow(grey, 1, wz_buffer_16, [](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_InvertGray, true); })
                .samples,
            (std::vector<uint16>{65535, 65535 - 1234}));

  // Three tables of 256 entries, one for each output plane. The high byte of a sample is the
  // index, so 0x05FF reads entries 5, 261 and 517, giving 50, 2610 and 5170.
  std::vector<uint16> map(768);
  for (uint32 i = 0; i < 768; ++i) map[i] = uint16(i * 10);
  Row<uint16> indices = Pixels({{0x0300, 0, 0}, {0x05FF, 0, 0}}, 1);
  Row<uint16> rgb = RunRow(indices, 3, wz_buffer_16,
                           [&](dng_host&, wz_pipe& p) { p.AppendStage(new wz_stage_ColorMap(map.data()), true); });
  EXPECT_EQ(rgb.samples, (std::vector<uint16>{30, 50, 2590, 2610, 5150, 5170}));

  struct Case {
    bool byteForm;
    uint16 in, out;
  };
  // Both forms flip the top bit. The byte form also clears the low byte, so 0x7F80 becomes 0xFF80
  // and then 0xFF00.
  for (const Case& k : {Case{true, 0x8000, 0x0000}, Case{true, 0x7F80, 0xFF00}, Case{false, 0x0000, 0x8000},
                        Case{false, 0xFFFF, 0x7FFF}}) {
    Row<uint16> lab = Pixels({{0x1234, k.in, k.in}});
    Row<uint16> fixed = RunRow(lab, 3, wz_buffer_16, [&](dng_host&, wz_pipe& p) {
      p.AppendStage(new wz_stage_FixLabSigns(k.byteForm, 3), true);
    });
    EXPECT_EQ(fixed.samples, (std::vector<uint16>{0x1234, k.out, k.out})) << k.in;
  }
}

// Float data over range is pinned before the pin stage; the maximum of a run
// never goes below 0; scaling multiplies every sample.
TEST(UtilityStages, FloatPinMaximumAndScale) {
  Row<real32> in(4, 1, ttFloat);
  // Exactly as many values as the row was made for; a longer list could move the storage that
  // buffer.fData points to.
  in.samples = {-0.5f, 0.25f, 0.5f, -1.0f};
  // These stages stay on the stack and are lent to the pipe, because their maxima are read after
  // the run has ended.
  wz_stage_MaxValueReal32 overRange(1), pinned(1), negative(1);
  RunRow(in, 1, wz_buffer_32, [&](dng_host&, wz_pipe& p) {
    p.AppendStage(new GainStage(4.0f, 0.0f, wz_range_any_in_unbounded_out, 1), true);
    p.AppendStage(&overRange, false);
    AppendStage_PinOverrange(p, 1);
    p.AppendStage(&pinned, false);
    p.AppendStage(new wz_stage_ScaleReal32(-1.0f, 1), true);
    p.AppendStage(&negative, false);
  });
  // The gain turns the row into -2, 1, 2, -4, so the first maximum is 2. Pinning leaves 0, 1, 1,
  // 0, and scaling by -1 leaves nothing above 0. A negative sample surviving the pin would show up
  // as a positive last maximum.
  EXPECT_EQ(overRange.MaxValue(), 2.0f);
  EXPECT_EQ(pinned.MaxValue(), 1.0f);
  EXPECT_EQ(negative.MaxValue(), 0.0f);
}

}  // namespace utility_stages_test
