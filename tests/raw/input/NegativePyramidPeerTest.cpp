// The negative's pyramid against numpy's 2 x 2 box means of a script-made
// image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/raw/pipe/PipeTestStages.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// A Python script writes the source image and its expected smaller levels as raw sample bytes; the
// test loads level 0 as the stage-3 image, asks the negative for each level and compares the
// bytes. Each case runs with a limit of one thread and then of eight, and the two runs must agree
// as well. A file that can't be opened reads as an empty string, which the test takes to mean that
// the level does not exist.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Steps count samples, not bytes: 150 columns of 3 planes give a column step of 3 and a row step
// of 450. The string must hold the whole image, since Put reads as far as the area says.
void SetSamples(dng_image& image, std::string bytes) {
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fPlanes = image.Planes();
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = image.PixelSize();
  buffer.fColStep = static_cast<int32>(image.Planes());
  buffer.fRowStep = static_cast<int32>(image.Width() * image.Planes());
  buffer.fData = bytes.data();
  image.Put(buffer);
}

TEST(NegativePyramid, LevelsAreNumpysBoxMeansOnOneAndEightThreads) {
  const struct {
    const char* kind;
    uint32 pixelType, rows, cols, planes;
  } cases[] = {
      {"u16", ttShort, 203, 150, 3},  // odd sides: the last row is repeated into its block
      {"u8", ttByte, 64, 97, 1},     {"f32", ttFloat, 91, 67, 4},
      {"u16", ttShort, 3, 40, 1},     // level 2 is one row high and the last
      {"u16", ttShort, 701, 905, 3},  // large enough to be shared among threads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + std::to_string(c.rows) + "x" + std::to_string(c.cols));
    kestrin_test::TempFolder folder("kestrin-pyramid");
    ASSERT_EQ(
        kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/raw/input/pyramid_levels.py",
                                  "71", folder.Path().string(), std::to_string(c.rows), std::to_string(c.cols),
                                  std::to_string(c.planes), c.kind}),
        0);
    std::string made[2][kWZPyramidLevels];
    // Each run makes a new negative, so the second one computes its levels afresh under its own
    // thread limit.
    for (int run = 0; run < 2; ++run) {
      raw_pipe_test::ThreadLimit limit(run == 0 ? 1 : 8);
      wz_host host;
      const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
      EXPECT_EQ(negative->PyramidImage(0), nullptr);
      std::unique_ptr<dng_image> stage3 =
          host.MakeImage(dng_int_rect(0, 0, int32(c.rows), int32(c.cols)), c.planes, c.pixelType);
      SetSamples(*stage3, ReadBytes(folder / "level0.bin"));
      negative->SetStage3Image(std::move(stage3));
      dng_int_rect bounds(0, 0, int32(c.rows), int32(c.cols));
      for (uint32 level = 0; level < kWZPyramidLevels; ++level) {
        if (level > 0) {
          const bool last = bounds.Height() <= 1 || bounds.Width() <= 1;
          // Sides halve and round up: 203 x 150 becomes 102 x 75, then 51 x 38. A level with a
          // side of 1 ends the pyramid, and the empty rectangle that follows stays empty for the
          // rest of the loop.
          bounds = last ? dng_int_rect() : dng_int_rect(0, 0, (bounds.b + 1) / 2, (bounds.r + 1) / 2);
        }
        const dng_image* image = negative->PyramidImage(level);
        const std::string expected = ReadBytes(folder / ("level" + std::to_string(level) + ".bin"));
        if (expected.empty() || bounds.IsEmpty()) {
          EXPECT_EQ(image, nullptr) << level;
          EXPECT_FALSE(negative->HasPyramidLevel(level)) << level;
          EXPECT_TRUE(negative->GetPyramidLevelBounds(level).IsEmpty()) << level;
          continue;
        }
        ASSERT_NE(image, nullptr) << level;
        EXPECT_TRUE(negative->HasPyramidLevel(level));
        EXPECT_EQ(image->Bounds(), bounds) << level;
        EXPECT_EQ(negative->GetPyramidLevelBounds(level), bounds) << level;
        EXPECT_EQ(image->Planes(), c.planes);
        made[run][level] = dng_test::ImageBytes(*image);
        // Comparing inside EXPECT_TRUE keeps the samples, over 3.8 million bytes in the largest
        // case, out of a failure message.
        EXPECT_TRUE(made[run][level] == expected) << "level " << level << " differs from numpy";
      }
    }
    // Levels that don't exist were skipped in both runs, so their strings are both empty and
    // compare equal.
    for (uint32 level = 0; level < kWZPyramidLevels; ++level)
      EXPECT_TRUE(made[0][level] == made[1][level]) << "level " << level << " depends on the thread count";
  }
}

}  // namespace
