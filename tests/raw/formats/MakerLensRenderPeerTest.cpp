// A maker note's lens distortion carried through to the picture: a written
// Panasonic file whose chart the lens bowed renders with straight rows and
// columns once the engine's read turns the note's polynomial into a
// WarpRectilinear opcode, and bowed without the note. OpenCV's corner
// finder measures the rendered charts.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/LineResidual.h"
#include "tests/support/PanasonicWriter.h"
#include "tests/support/RenderCheck.h"

namespace {

constexpr uint32 kWidth = 644, kHeight = 480;
constexpr int kColumns = 11, kRows = 8;  // inner corners of a 12 x 9 chart
constexpr double kSquare = 48;
constexpr uint16 kRadius = 400;  // the note's unit radius, in pixels
constexpr int16 kCubic = 2400;   // the note's second coefficient, in 1/32768

// The chart as the lens shows it: the sample at distance p from the centre
// holds the chart's point at D(p) = p (1 + k (p / R)^2), the note's forward
// polynomial, so the picture is drawn in towards its centre. Each sample is
// the mean of 4 x 4 points, in steps of 16, which the file's codec always
// codes exactly.
std::vector<uint16> BowedChart() {
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, k = kCubic / 32768.0;
  std::vector<uint16> m(size_t(kWidth) * kHeight);
  for (uint32 row = 0; row < kHeight; ++row)
    for (uint32 col = 0; col < kWidth; ++col) {
      int dark = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double x = col + (sx + 0.5) / 4 - cx, y = row + (sy + 0.5) / 4 - cy;
          const double q = std::hypot(x, y) / kRadius, scale = 1 + k * q * q;
          const double u = x * scale / kSquare, v = y * scale / kSquare;
          if (std::fabs(u) >= (kColumns + 1) / 2.0 || std::fabs(v) >= (kRows + 1) / 2.0) continue;
          dark += (int(std::floor(u)) + int(std::floor(v + 0.5))) & 1;
        }
      m[size_t(row) * kWidth + col] = uint16((3400 - dark * (3400 - 320) / 16) / 16 * 16);
    }
  return m;
}

std::string WrittenChart(bool withNote) {
  kestrin_test::PanasonicRecipe r;
  r.width = kWidth, r.height = kHeight;
  r.border[2] = int32(kHeight);
  r.border[3] = int32(kWidth);
  r.data = kestrin_test::PanasonicFormat4(BowedChart(), kWidth, kHeight);
  if (withNote) r.distortion = kestrin_test::PanasonicDistortionBlock(kRadius, 0, kCubic, 0, 0);
  return kestrin_test::WritePanasonic(r);
}

// The worst distance of a rendered chart's corners from the straight line
// through their row or column; NAN when the chart is not found.
double RenderedBow(const std::string& file) {
  const kestrin_test::RenderedFile rendered = kestrin_test::RenderWrittenFile(file, kWidth);
  if (!rendered.image) return NAN;
  const dng_image& image = *rendered.image;
  const std::string bytes = dng_test::ImageBytes(image);
  cv::Mat grey(int(image.Height()), int(image.Width()), CV_8U);
  const uint32 planes = image.Planes();
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c)
      grey.at<uint8>(r, c) = uint8(bytes[(size_t(r) * grey.cols + c) * planes + (planes > 1 ? 1 : 0)]);
  std::vector<cv::Point2f> found;
  if (!cv::findChessboardCorners(grey, cv::Size(kColumns, kRows), found,
                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return NAN;
  cv::cornerSubPix(grey, found, cv::Size(7, 7), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 40, 0.01));
  std::vector<cv::Point2d> corners(found.begin(), found.end());
  return kestrin_test::GridLineResidual(corners, kColumns, kRows);
}

// The opcodes the read leaves in the third list before any image is made.
uint32 LensWarps(const std::string& file) {
  wz_host host;
  host.SetNeedsImage(false);
  dng_stream stream(file.data(), uint32(file.size()));
  const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  return negative ? negative->OpcodeList3().Count() : 0;
}

TEST(MakerLensRenderPeer, TheNotesDistortionStraightensTheRenderedChart) {
  const std::string plain = WrittenChart(false), noted = WrittenChart(true);
  EXPECT_EQ(LensWarps(plain), 0u);
  EXPECT_EQ(LensWarps(noted), 1u);
  const double bowed = RenderedBow(plain);
  const double straightened = RenderedBow(noted);
  ASSERT_FALSE(std::isnan(bowed)) << "no chart found without the note";
  ASSERT_FALSE(std::isnan(straightened)) << "no chart found with the note";
  // Measured: 2.4 pixels bowed, 0.31 straightened; an unbowed chart gives
  // 0.01, the rest is the warp's resampling of the chart's edges, which
  // does not grow with the bow (0.34 at twice the bow).
  EXPECT_GT(bowed, 2.0);
  EXPECT_LT(straightened, 0.5);
  RecordProperty("bowed", std::to_string(bowed));
  RecordProperty("straightened", std::to_string(straightened));
}

}  // namespace
