// The raw area statistics against numpy over random areas of a noisy
// raw-like image with hot pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(AreaStatsPeerTest, MediansAndMeansAgreeWithNumpy) {
  kestrin_test::TempFolder folder("kestrin-area-stats");
  const std::string imagePath = folder / "image.bin";
  const std::string out = folder / "stats.txt";
  // The script writes both the image and the expected figures, so nothing below can be read unless
  // it succeeds.
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/raw/input/area_stats.py",
                                      "20261218", imagePath, out}),
            0);
  std::ifstream in(imagePath, std::ios::binary);
  // Rows come first, then columns, read as raw bytes in the machine's own order.
  uint32 size[2] = {};
  in.read(reinterpret_cast<char*>(size), sizeof(size));
  // Widened before multiplying, so the product isn't cut to 32 bits.
  std::vector<uint16> samples(std::size_t(size[0]) * size[1]);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
  ASSERT_TRUE(in);

  wz_host host;
  dng_simple_image image(dng_int_rect(0, 0, int32(size[0]), int32(size[1])), 1, ttShort, host.Allocator());
  dng_pixel_buffer buffer = image.Buffer();
  // The file is packed row by row, while the buffer finds each pixel by its own steps, so samples
  // are copied one at a time.
  for (uint32 r = 0; r < size[0]; ++r)
    for (uint32 c = 0; c < size[1]; ++c) *buffer.DirtyPixel_T<uint16>(int32(r), int32(c)) = samples[r * size[1] + c];

  std::ifstream stats(out);
  std::string line;
  int areas = 0;
  while (std::getline(stats, line)) {
    std::istringstream fields(line);
    dng_int_rect area;
    uint32 maxValue = 0, halfRange = 0, median = 0;
    double scale = 0;
    fields >> area.t >> area.l >> area.b >> area.r >> maxValue >> halfRange >> scale >> median;
    std::array<double, 4> phases{};
    for (double& p : phases) fields >> p;
    // One mean per row, so the area must be read before these can be sized.
    std::vector<double> rows(area.Height()), clamped(area.Height());
    for (double& m : rows) fields >> m;
    for (double& m : clamped) fields >> m;
    // A failed read leaves the stream failed, so one check covers all the fields.
    ASSERT_TRUE(fields) << line;

    EXPECT_EQ(wz_area_median(area, host, image, maxValue), median) << line;
    const std::array<double, 4> ourPhases = wz_area_phase_means(image, area);
    // Means get a small tolerance because the order of summing affects rounding; the median is an
    // integer and must match exactly.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ourPhases[k], phases[k], 1e-9) << line;
    const std::vector<double> ourRows = wz_area_row_means(image, area);
    const std::vector<double> ourClamped = wz_area_clamped_row_means(host, image, area, maxValue, halfRange, scale);
    ASSERT_EQ(ourRows.size(), rows.size());
    ASSERT_EQ(ourClamped.size(), clamped.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(ourRows[i], rows[i], 1e-9) << line;
      EXPECT_NEAR(ourClamped[i], clamped[i], 1e-9) << line;
    }
    ++areas;
  }
  // Without this, an empty statistics file would pass with nothing compared.
  EXPECT_EQ(areas, 60);
}

}  // namespace
