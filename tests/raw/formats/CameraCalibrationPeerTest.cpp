// Forward matrices derived from colour matrices against a numpy replica of
// the derivation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_camera_calibration.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kReplica = KESTRIN_SOURCE_DIR "/tests/data/raw/formats/forward_matrix.py";

TEST(CameraCalibration, ForwardMatricesSendWhiteToD50AndMatchNumpy) {
  // Values run row by row, three to a row, so nine make a 3 x 3 matrix and the twelve below a 4 x
  // 3 one.
  const std::vector<real64> eos20d = {0.7542, -0.1658, -0.0263, -0.5303, 1.27, 0.2925, -0.0782, 0.1231, 0.7561};
  const std::vector<real64> fourColour = {0.9, -0.2, 0.1, -0.3, 1.2, 0.1, 0.05, -0.1, 0.8, -0.25, 1.1, 0.2};
  const struct {
    std::vector<real64> colour;
    uint32 illuminant;
  } cases[] = {{eos20d, 17}, {eos20d, 21}, {eos20d, 0}, {eos20d, 20}, {fourColour, 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour.size() << " values, illuminant " << c.illuminant);
    const uint32 rows = uint32(c.colour.size() / 3);
    dng_matrix colour(rows, 3);
    for (uint32 i = 0; i < c.colour.size(); ++i) colour[i / 3][i % 3] = c.colour[i];
    const dng_matrix f = wz_forward_matrix_from_color_matrix(colour, dng_matrix(), c.illuminant);
    ASSERT_EQ(f.Rows(), 3u);
    ASSERT_EQ(f.Cols(), rows);
    dng_vector ones(rows);
    for (uint32 i = 0; i < rows; ++i) ones[i] = 1.0;
    // Multiplying by ones sums each row, so equal camera channels must land on the D50 white.
    const dng_vector white = dng_matrix_times_vector(f, ones);
    const dng_vector_3 d50 = dng_xyz_D50();
    for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(white[i], d50[i], 1e-12);

    std::vector<std::string> args = {kestrin_test::kSystemPython, kReplica, std::to_string(c.illuminant)};
    // std::to_string keeps six decimals. These values have at most four, so the replica gets the
    // same numbers; finer ones would be rounded and could miss the 1e-9 tolerance.
    for (real64 v : c.colour) args.push_back(std::to_string(v));
    std::istringstream replica(kestrin_test::ProgramOutput(args));
    for (uint32 i = 0; i < 3 * rows; ++i) {
      real64 expected = 0;
      // The replica prints the matrix row by row. Output that is short or not a number stops the
      // test here, before a comparison with a meaningless value.
      ASSERT_TRUE(replica >> expected);
      EXPECT_NEAR(f[i / rows][i % rows], expected, 1e-9);
    }
  }
}

}  // namespace
