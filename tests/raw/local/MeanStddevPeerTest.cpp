// The statistics writers against numpy's means and sample deviations (ddof
// 1) over every pixel, the pixels inside a mask and those outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_mean_stddev.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

// The script writes both the input image and the expected figures, so each run compares the two
// implementations on the same samples. A failed script stops the test before its files are read.
TEST(MeanStddevPeerTest, MeansAndDeviationsAgreeWithNumpy) {
  kestrin_test::TempFolder folder("kestrin-mean-stddev");
  const std::string imagePath = folder / "image.bin";
  const std::string out = folder / "stats.txt";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/raw/local/mean_stddev.py",
                                      "20261219", imagePath, out}),
            0);
  std::ifstream in(imagePath, std::ios::binary);
  // The image file holds six int32 values (image rows and columns, then the mask's top, left,
  // bottom and right), the 16-bit samples of three planes, and one byte for each mask pixel.
  int32 head[6] = {};
  in.read(reinterpret_cast<char*>(head), sizeof(head));
  const dng_int_rect bounds(0, 0, head[0], head[1]), maskArea(head[2], head[3], head[4], head[5]);
  std::vector<uint16> samples(size_t(3) * bounds.Height() * bounds.Width());
  std::vector<uint8> maskBytes(size_t(maskArea.Height()) * maskArea.Width());
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
  in.read(reinterpret_cast<char*>(maskBytes.data()), std::streamsize(maskBytes.size()));
  // A short read sets the stream's fail state, so a truncated file stops here.
  ASSERT_TRUE(in);

  kestrin_test::ThreadedDngHost host(8);
  const auto image = HostMakeImage(host, bounds, 3, ttShort);
  const auto mask = HostMakeImage(host, maskArea, 1, ttByte);
  {
    // The samples are copied in file order, so the file must use the buffer's own layout. The
    // block holds the memory behind fData and has to live until Put has read it.
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, bounds);
    std::copy(samples.begin(), samples.end(), static_cast<uint16*>(b.fData));
    image->Put(b);
    dng_pixel_buffer m;
    const auto mblock = MakeBufferForImage(m, host, *mask, maskArea);
    std::copy(maskBytes.begin(), maskBytes.end(), static_cast<uint8*>(m.fData));
    mask->Put(m);
  }
  std::ifstream stats(out);
  std::string line;
  // One line of figures for each kind: 0 is every pixel, 1 inside the mask, 2 outside it.
  for (int kind = 0; kind < 3; ++kind) {
    ASSERT_TRUE(std::getline(stats, line));
    std::istringstream fields(line);
    uint64 count = 0;
    double mean[3], deviation[3];
    fields >> count >> mean[0] >> mean[1] >> mean[2] >> deviation[0] >> deviation[1] >> deviation[2];
    ASSERT_TRUE(fields) << line;
    // Declared before the pipe, so the result outlives the writer that fills it.
    wz_mean_stddev s;
    wz_pipe pipe;
    pipe.SetFixedTileSize(32);
    AppendStage_GetImage(pipe, *image);
    if (kind == 0)
      pipe.AppendStage(new wz_mean_stddev_writer(s), true);
    else
      pipe.AppendStage(new wz_mean_stddev_masked_writer(s, kind == 1, *mask), true);
    pipe.PrepareAndRun(host, bounds, wz_buffer_16);
    EXPECT_EQ(s.fCount, count) << kind;
    // Works in place: afterwards fSum holds the means and fSquares the sample deviations.
    s.Finalize();
    for (int k = 0; k < 3; ++k) {
      // The tolerance is relative: a mean of 30000 may differ by 0.00003.
      EXPECT_NEAR(s.fSum[k], mean[k], 1e-9 * mean[k]) << kind << " " << k;
      EXPECT_NEAR(s.fSquares[k], deviation[k], 1e-9 * deviation[k]) << kind << " " << k;
    }
  }
}

}  // namespace
