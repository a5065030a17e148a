// The crop matrix against an independent numpy construction of the turned
// crop rectangle's corners.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "raw/input/wz_crop_params.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// Each line of the script's output holds the aspect, the area, the crop's four edges and angle,
// then for each corner its place in the crop followed by its place in the image. The reads below
// depend on that order.
TEST(CropMatrixPeerTest, MapsTheCropCornersToTheUnitSquare) {
  kestrin_test::TempFolder folder("kestrin-crop");
  const std::string out = folder / "corners.txt";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython,
                                      KESTRIN_SOURCE_DIR "/tests/raw/input/crop_corners.py", "20261218", "200", out}),
            0);
  std::ifstream in(out);
  std::string line;
  int crops = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double aspect = 0;
    double area[4], edges[5];
    fields >> aspect;
    for (double& a : area) fields >> a;
    for (double& e : edges) fields >> e;
    wz_crop_params crop;
    crop.fTop = edges[0];
    crop.fLeft = edges[1];
    crop.fBottom = edges[2];
    crop.fRight = edges[3];
    crop.fAngle = edges[4];
    ASSERT_TRUE(crop.IsValid()) << line;
    const dng_int_rect rect(static_cast<int32>(area[0]), static_cast<int32>(area[1]), static_cast<int32>(area[2]),
                            static_cast<int32>(area[3]));
    const dng_matrix_3by3 m = crop.CropMatrix(aspect, rect);
    for (int corner = 0; corner < 4; ++corner) {
      double cv = 0, ch = 0, v = 0, h = 0;
      fields >> cv >> ch >> v >> h;
      // Checked before the values are used, since a line that ends early would otherwise be
      // compared as zeros.
      ASSERT_TRUE(fields) << line;
      EXPECT_NEAR(m[0][0] * v + m[0][1] * h + m[0][2], cv, 1e-9) << line;
      EXPECT_NEAR(m[1][0] * v + m[1][1] * h + m[1][2], ch, 1e-9) << line;
    }
    // With a last row of 0 0 1 the mapping is affine, which is why the corners above need no
    // division by a third coordinate.
    EXPECT_EQ(m[2][0], 0.0);
    EXPECT_EQ(m[2][1], 0.0);
    EXPECT_EQ(m[2][2], 1.0);
    ++crops;
  }
  // An empty or short output would skip the loop and pass without comparing anything.
  EXPECT_GT(crops, 150);
}

}  // namespace
