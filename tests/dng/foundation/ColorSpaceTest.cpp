#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../support/RunProgram.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_temperature.h"

namespace {

namespace fs = std::filesystem;

// A secant slope, for checking the curves' joins.
real64 Slope(const dng_1d_function& f, real64 x, real64 h) { return (f.Evaluate(x + h) - f.Evaluate(x - h)) / (2 * h); }

// Counts calls of the base's numeric inverse by watching Evaluate.
class CountingGamma22 : public dng_function_GammaEncode_2_2 {
public:
  real64 Evaluate(real64 x) const override {
    ++calls;
    return dng_function_GammaEncode_2_2::Evaluate(x);
  }
  mutable int calls = 0;
};

TEST(DngGamma, CurvesMeetTheirJoins) {
  const dng_function_GammaEncode_sRGB srgb;
  EXPECT_NEAR(srgb.Evaluate(0.0031308), 0.040449936, 1e-9);
  EXPECT_NEAR(srgb.EvaluateInverse(0.040449936), 0.0031308, 1e-9);
  EXPECT_DOUBLE_EQ(srgb.Evaluate(1.0), 1.0);
  EXPECT_DOUBLE_EQ(srgb.EvaluateInverse(1.0), 1.0);

  struct {
    const dng_1d_function& curve;
    real64 x1, y1, s1;
  } joins[] = {{dng_function_GammaEncode_2_2::Get(), 0.0034800731, 0.0763027458, 9.9661890075},
               {dng_function_GammaEncode_1_8::Get(), 0.00082118790552, 0.019310851, 13.064306598}};
  for (const auto& j : joins) {
    EXPECT_NEAR(j.curve.Evaluate(j.x1), j.y1, 1e-9);
    EXPECT_NEAR(j.curve.Evaluate(j.x1 * (1 + 1e-9)), j.y1, 1e-8);  // the power side
    EXPECT_NEAR(Slope(j.curve, j.x1 * (1 - 1e-4), 1e-9), j.s1, 1e-2);
    EXPECT_NEAR(Slope(j.curve, j.x1 * (1 + 1e-4), 1e-9), j.s1, 1e-2);
    EXPECT_EQ(j.curve.Evaluate(0.0), 0.0);
    EXPECT_NEAR(j.curve.Evaluate(1e-9) / 1e-9, 32.0, 1e-3);
    for (real64 y : {0.001, 0.01, 0.05, 0.3, 0.9}) EXPECT_NEAR(j.curve.Evaluate(j.curve.EvaluateInverse(y)), y, 1e-7);
    EXPECT_DOUBLE_EQ(j.curve.EvaluateInverse(1.0), 1.0);
  }
  const CountingGamma22 counting;
  EXPECT_EQ(counting.EvaluateInverse(0.0), 0.0);
  EXPECT_EQ(counting.calls, 0);  // no numeric search at 0
}

TEST(DngHermite, EndsAndSlopes) {
  EXPECT_DOUBLE_EQ(dng_hermite_segment(1.0, 1.0, 2.0, 5.0, 3.0, 7.0, -1.0), 2.0);
  EXPECT_DOUBLE_EQ(dng_hermite_segment(3.0, 1.0, 2.0, 5.0, 3.0, 7.0, -1.0), 7.0);
  // A straight line is reproduced.
  EXPECT_NEAR(dng_hermite_segment(1.7, 1.0, 2.0, 2.5, 3.0, 7.0, 2.5), 2.0 + 0.7 * 2.5, 1e-12);
}

TEST(DngColorSpace, RgbSpacesMapWhiteToD50AndInvert) {
  const dng_vector_3 d50 = dng_xyz_D50();
  for (const dng_color_space* space : {&dng_space_sRGB::Get(), &dng_space_KelboRGB::Get(), &dng_space_ColorMatch::Get(),
                                       &dng_space_ProPhoto::Get(), &dng_space_fakeRGB::Get()}) {
    const dng_vector xyz = dng_matrix_times_vector(space->MatrixToPCS(), dng_vector_3(1, 1, 1));
    for (uint32 k = 0; k < 3; ++k) EXPECT_EQ(xyz[k], d50[k]) << k;
    const dng_matrix product = dng_matrix_multiply(space->MatrixFromPCS(), space->MatrixToPCS());
    for (uint32 r = 0; r < 3; ++r) {
      for (uint32 c = 0; c < 3; ++c) EXPECT_NEAR(product[r][c], r == c ? 1.0 : 0.0, 1e-12);
    }
  }
  EXPECT_EQ(&dng_space_sRGB::Get(), &dng_space_sRGB::Get());
  EXPECT_EQ(&dng_space_sRGB::Get().GammaFunction(), &dng_space_sRGB::Get().GammaFunction());
  EXPECT_TRUE(dng_space_fakeRGB::Get().GammaFunction().IsIdentity());
  EXPECT_EQ(&dng_space_KelboRGB::Get().GammaFunction(), &dng_function_GammaEncode_2_2::Get());
  EXPECT_EQ(&dng_space_ProPhoto::Get().GammaFunction(), &dng_function_GammaEncode_1_8::Get());
}

TEST(DngColorSpace, GraySpacesUseY) {
  for (const dng_color_space* space : {&dng_space_GrayGamma18::Get(), &dng_space_GrayGamma22::Get()}) {
    ASSERT_EQ(space->MatrixToPCS().Rows(), 3u);
    ASSERT_EQ(space->MatrixToPCS().Cols(), 1u);
    const dng_vector_3 d50 = dng_xyz_D50();
    for (uint32 k = 0; k < 3; ++k) EXPECT_EQ(space->MatrixToPCS()[k][0], d50[k]);
    const dng_vector grey = dng_matrix_times_vector(space->MatrixFromPCS(), dng_vector_3(0.2, 0.45, 0.9));
    ASSERT_EQ(grey.Count(), 1u);
    EXPECT_EQ(grey[0], 0.45);
  }
  uint32 size = 7;
  const uint8* data = reinterpret_cast<const uint8*>(&size);
  EXPECT_FALSE(dng_space_fakeRGB::Get().EmbeddedProfileData(size, data));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);
}

std::string LastLine(const std::string& path) {
  std::istringstream in(kestrin_test::Slurp(path));
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// The built-in ICC bytes load in LittleCMS and describe the space: white
// converts to the D50 connection white, and the description is ours.
TEST(DngColorSpacePeer, IccProfilesLoadInLittleCms) {
  const fs::path dir = fs::temp_directory_path() / ("dng_icc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "log.txt").string();
  struct {
    const dng_color_space& space;
    const char* description;
    const char* input;
    const char* mid;
  } cases[] = {{dng_space_sRGB::Get(), "sRGB IEC61966-2.1", "255 255 255", "128 128 128"},
               {dng_space_KelboRGB::Get(), "Kelbo RGB (1998)", "255 255 255", "128 128 128"},
               {dng_space_ColorMatch::Get(), "ColorMatch RGB", "255 255 255", "128 128 128"},
               {dng_space_ProPhoto::Get(), "ProPhoto RGB", "255 255 255", "128 128 128"},
               {dng_space_GrayGamma18::Get(), "Gray Gamma 1.8", "100", "50"},
               {dng_space_GrayGamma22::Get(), "Gray Gamma 2.2", "100", "50"}};
  for (const auto& k : cases) {
    uint32 size = 0;
    const uint8* data = nullptr;
    ASSERT_TRUE(k.space.EmbeddedProfileData(size, data)) << k.description;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    EXPECT_NE(bytes.find(k.description), std::string::npos);
    EXPECT_EQ(bytes.substr(12, 4), "mntr");
    EXPECT_EQ(bytes.substr(20, 4), "XYZ ");
    const std::string path = (dir / "p.icc").string();
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string in = (dir / "in.txt").string();
    std::ofstream(in) << k.input << "\n";
    ASSERT_EQ(kestrin_test::RunProgram({"transicc", "-n", "-i", path, "-o", "*XYZ"}, log, in), 0) << k.description;
    std::istringstream out(LastLine(log));
    double X = 0, Y = 0, Z = 0;
    out >> X >> Y >> Z;
    if (std::string(k.input) == "100") {
      // Grey input is a percentage of white here.
      EXPECT_GT(Y, 0.0) << k.description;
    } else {
      EXPECT_NEAR(X, 96.42, 0.05) << k.description;
      EXPECT_NEAR(Y, 100.0, 0.05) << k.description;
      EXPECT_NEAR(Z, 82.49, 0.05) << k.description;
    }
  }
  // The sRGB tone curve decodes like our curve: mid grey 128/255.
  uint32 size = 0;
  const uint8* data = nullptr;
  ASSERT_TRUE(dng_space_sRGB::Get().EmbeddedProfileData(size, data));
  const std::string path = (dir / "srgb.icc").string();
  std::ofstream(path, std::ios::binary) << std::string(reinterpret_cast<const char*>(data), size);
  const std::string in = (dir / "in.txt").string();
  std::ofstream(in) << "128 128 128\n";
  ASSERT_EQ(kestrin_test::RunProgram({"transicc", "-n", "-i", path, "-o", "*XYZ"}, log, in), 0);
  std::istringstream out(LastLine(log));
  double X = 0, Y = 0, Z = 0;
  out >> X >> Y >> Z;
  EXPECT_NEAR(Y / 100.0, dng_space_sRGB::Get().GammaFunction().EvaluateInverse(128.0 / 255.0), 2e-3);
  fs::remove_all(dir);
}

}  // namespace
