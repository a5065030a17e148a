/*
 * Feeds small lens tables to PointFileFit and checks what it reads, fits and refuses. A table is a
 * heading, a lens name, a lens type, three optics numbers, then rows of height, green, red and
 * blue distortion in percent, and illumination. The fixture writes each table to a file of its
 * own; BuildProfile reads and fits it in one call, while the direct fits need ReadPointFile and
 * ComputeRadii first, or radii set by hand. A refused file throws CalibrationException; a readable
 * one with too few distinct radii throws ls_program_error from the fit.
 */
#include "calibration/profiles/PointFileFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "calibration/models/CalibrationException.h"
#include "calibration/models/models/ls_matrix.h"

namespace {

class PointFileFitTest : public testing::Test {
 protected:
  // The process id and test name keep tests that run side by side out of each other's directories.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("point_file_fit_" + std::to_string(::getpid()) + "_" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The counter gives each call a new file, so one test can keep several tables. The temporary
  // stream is closed before the path is returned, so a reader finds the whole text.
  std::string write(const std::string& text) {
    const std::string path = (dir_ / ("f" + std::to_string(count_++) + ".txt")).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Radial distortion k1 = -0.05, k2 = 0.01 in green; red 0.2 % larger,
  // blue 0.1 % smaller; illumination 1 - 0.3 g^2.
  static std::string lens_table(int type, bool comments = false) {
    std::string s = "Lens design export\n";
    if (comments) s += "# generated\n   # indented comment\n";
    s += "  Kelbo 24mm F2  \n" + std::to_string(type) + "\n24.0 4 1.5\n";
    // Heights run from 0 to 18, so r reaches 18 / 24 = 0.75. There green is (-0.05 * 0.5625 + 0.01
    // * 0.3164) * 100 = -2.496 percent, g is 0.75 * 0.97504 = 0.7313 and the illumination is 1 -
    // 0.3 * 0.5348 = 0.8396.
    for (int i = 0; i <= 20; ++i) {
      const double h = 0.9 * i;
      const double r = h / 24.0, r2 = r * r;
      const double green = (-0.05 * r2 + 0.01 * r2 * r2) * 100.0;
      const double g = r * (1 + green / 100.0);
      char line[200];
      std::snprintf(line, sizeof line, "%.6f %.9f %.9f %.9f %.9f\n", h, green, green + 0.2, green - 0.1,
                    1.0 - 0.3 * g * g);
      s += line;
      if (comments && i == 10) s += "# halfway\n";
    }
    return s;
  }

  std::filesystem::path dir_;
  int count_ = 0;
};

TEST_F(PointFileFitTest, ReadsHeaderOpticsAndSamples) {
  PointFileFit fit(write(lens_table(0, true)));
  ASSERT_TRUE(fit.ReadPointFile());
  EXPECT_EQ(fit.fLensName, "Kelbo 24mm F2  ") << "trailing spaces before the line feed stay";
  EXPECT_EQ(fit.fHeader, "Lens design export\n");
  EXPECT_FALSE(fit.fFisheye);
  EXPECT_EQ(fit.fFocalLength, 24.0);
  EXPECT_NEAR(fit.fApertureValue, 4.0, 1e-6);
  EXPECT_EQ(fit.fFocusDistance, 1.5);
  EXPECT_EQ(fit.fHeights.size(), 21u) << "comments are neither samples nor counted lines";
  // Without a path the call returns false; a path to an absent file throws instead.
  EXPECT_FALSE(PointFileFit().ReadPointFile()) << "no path";
}

TEST_F(PointFileFitTest, BuildsRectilinearAndFisheyeProfiles) {
  TCameraProfile identity;
  identity.SetMake("Kelbo");
  identity.SetLens("24mm");
  identity.SetLensID("77");
  identity.SetModel("not copied");
  for (int type : {0, 1}) {
    PointFileFit fit(write(lens_table(type)));
    TDiduRavaver profile;
    ASSERT_TRUE(fit.BuildProfile(profile, identity));
    ASSERT_TRUE(profile.GreenModel() && profile.RedGreenModel() && profile.BlueGreenModel() &&
                profile.GeometricModel() && profile.VignetteModel());
    EXPECT_EQ(profile.GreenModel()->Kind(), type == 1 ? 3 : 1);
    EXPECT_EQ(profile.GeometricModel()->Kind(), profile.GreenModel()->Kind());
    EXPECT_EQ(profile.RedGreenModel()->Kind(), 1);
    EXPECT_EQ(profile.GreenModel()->fFocalX, 0.0f);
    // Only type 0 gives a radial green model, so the cast below holds for that type alone. The red
    // model is Kind 1 for both types.
    if (type == 0) {
      const auto& g = static_cast<const TRadialDistortCameraModel&>(*profile.GreenModel());
      EXPECT_NEAR(g.fRadial1, -0.05, 1e-5);
      EXPECT_NEAR(g.fRadial2, 0.01, 1e-4);
      EXPECT_LT(g.fResidualMean, 1e-6);
    }
    const auto& red = static_cast<const TRadialDistortCameraModel&>(*profile.RedGreenModel());
    // Red is green plus 0.2 percentage points, so their ratio is 1.002 near the centre and 1 +
    // 0.002 / 0.97504 = 1.00205 at the edge. The scale holds the centre's value and the radial
    // terms take up the rest.
    EXPECT_NEAR(red.fScale, 1.002, 1e-5);
    EXPECT_NEAR(profile.VignetteModel()->fParam1, -0.3, 1e-5);
    EXPECT_FALSE(profile.PiecewiseVignetteModel()) << "the polynomial is exact";
    EXPECT_EQ(profile.Make(), "Kelbo");
    EXPECT_EQ(profile.CameraPrettyName(), "Kelbo");
    EXPECT_EQ(profile.LensID(), "77");
    EXPECT_EQ(profile.Model(), "");
    // This name comes from the table's name line, not from the identity's "24mm".
    EXPECT_EQ(profile.LensPrettyName(), "Kelbo 24mm F2  ");
    EXPECT_FLOAT_EQ(profile.FocalLength(), 24.0f);
    EXPECT_TRUE(profile.IsRawProfile());
    EXPECT_FLOAT_EQ(profile.FocusDistance(), 1.5f);
  }
}

TEST_F(PointFileFitTest, ZeroDistortionGivesIdentityModels) {
  // Four nonzero heights are just enough for the four chromatic terms. An f-number of 0 is
  // accepted, while a focal length of 0 is refused.
  PointFileFit fit(write("h\nlens\n0\n50 0 0\n0 0 0 0 1\n5 0 0 0 1\n10 0 0 0 1\n15 0 0 0 1\n20 0 0 0 1\n"));
  ASSERT_TRUE(fit.ReadPointFile());
  fit.ComputeRadii();
  std::unique_ptr<TRadialDistortCameraModel> g(fit.FitRadialModel(3)), r(fit.FitRedModel(3));
  EXPECT_EQ(g->fRadial1, 0.0f);
  EXPECT_EQ(g->fRadial3, 0.0f);
  EXPECT_EQ(r->fScale, 1.0f);
  EXPECT_EQ(r->fResidualMean, 0.0f);
  EXPECT_EQ(fit.fApertureValue, 0.0) << "f-number 0";
}

// Each malformed file fails with the file-reading code.
TEST_F(PointFileFitTest, MalformedFilesFailWithCode7) {
  const char* cases[] = {
      "",                                              // nothing at all: ends early, accepted below
      "h\n",                                           // heading only: ends early, accepted below
      "h\n   ",                                        // name line of spaces only, last line
      "h\nlens\nfisheye\n24 4 1\n1 0 0 0 1\n",         // lens type not a number
      "h\nlens\n0\n24 4\n1 0 0 0 1\n",                 // two optics numbers
      "h\nlens\n0\n0 4 1\n1 0 0 0 1\n",                // focal length 0
      "h\nlens\n0\n24 4 1\n1 0 0 0\n",                 // first sample with four numbers
      "h\nlens\n0\n24 4 1\n1 0 nan 0 1\n",             // non-finite sample
      "h\nlens\n0\n24 -4 1\n1 0 0 0 1\n",              // negative f-number
      "h\nlens\n0\n24 4 1\n1 0 0 0 0\n",               // no illumination at all
      "h\nlens\n0\n24 4 1\n1 0 0 0 1\n2 0 0 0 1.2\n",  // brighter than the centre
      "h\nlens\n0\n24 4 1\n1 0 0 0 -0.5\n",            // negative illumination
  };
  // A throw must carry code 7; a plain return must be true and leave no samples. The continue
  // keeps a refused file away from the checks for a plain return.
  for (const char* text : cases) {
    PointFileFit fit(write(text));
    bool ok = false;
    try {
      ok = fit.ReadPointFile();
    } catch (const CalibrationException& e) {
      EXPECT_EQ(e.GetCode(), 7) << text;
      continue;
    }
    // A file that only ends early is not malformed; its fits have no samples.
    EXPECT_TRUE(ok) << text;
    EXPECT_TRUE(fit.fHeights.empty()) << text;
  }
  PointFileFit missing((dir_ / "absent.txt").string());
  EXPECT_THROW(missing.ReadPointFile(), CalibrationException);
  // Far larger than any lens table: refused before it is fitted.
  std::string huge = "h\nlens\n0\n24 4 1\n";
  while (huge.size() <= (1u << 20)) huge += "1 0 0 0 1\n";
  // The loop stops at 16 + 104857 * 10 = 1048586 bytes, the first size it reaches above 2^20. Each
  // row is valid, so only the size can cause the refusal.
  PointFileFit oversized(write(huge));
  EXPECT_THROW(oversized.ReadPointFile(), CalibrationException);
}

TEST_F(PointFileFitTest, SamplesEndAtFirstBadLineAndEmptyFileHasNoFit) {
  // The third row has four numbers and ends the samples, so the valid row after it is not read. A
  // first row that short, or a later one with illumination above 1, refuses the whole file
  // instead.
  PointFileFit fit(write("h\nlens\n0\n24 4 1\n1 0 0 0 1\n2 0 0 0 1\n2 0 0 0\n3 0 0 0 1\n"));
  ASSERT_TRUE(fit.ReadPointFile());
  EXPECT_EQ(fit.fHeights.size(), 2u);

  PointFileFit empty(write("h\nlens\n0\n24 4 1\n"));
  TDiduRavaver profile;
  EXPECT_THROW(empty.BuildProfile(profile, TCameraProfile()), kelbo_pmt::ls_program_error);
}

TEST_F(PointFileFitTest, LongLinesWrapAtTheLineBuffer) {
  // A 1500-character heading continues as the next counted line, which then
  // stands where the lens name is expected.
  const std::string text = std::string(1500, 'x') + "\nlens\n0\n24 4 1\n1 0 0 0 1\n";
  // The lines after the heading are valid, so the shift by one line is the only reason for a
  // refusal.
  PointFileFit fit(write(text));
  EXPECT_THROW(fit.ReadPointFile(), CalibrationException) << "the lens type line is now 'lens'";
}

TEST_F(PointFileFitTest, PiecewiseVignetteFromIlluminationTable) {
  PointFileFit fit;
  fit.fGreenRadius = {0.0, 0.5, 1.0};
  fit.fIllumination = {1.0, 0.8, 0.6};
  std::unique_ptr<TPiecewiseLinearVignetteModel> line(fit.FitPiecewiseVignetteModel());
  // The list holds radius and value in turn. The value 0.8 at 0.5 lies on the line from 1.0 to
  // 0.6, so the middle point is left out; 0.7 in the next table does not, and stays.
  EXPECT_EQ(line->fPoints, (std::vector<double>{0.0, 1.0, 1.0, 0.6}));

  fit.fIllumination = {1.0, 0.7, 0.6};
  std::unique_ptr<TPiecewiseLinearVignetteModel> bent(fit.FitPiecewiseVignetteModel());
  EXPECT_EQ(bent->fPoints, (std::vector<double>{0.0, 1.0, 0.5, 0.7, 1.0, 0.6}));
  EXPECT_TRUE(bent->IsValid());

  // Brighter than 1 is filtered out; a plateau is one point.
  fit.fGreenRadius = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
  fit.fIllumination = {1.0, 1.05, 0.9, 0.9, 0.85, 0.5};
  std::unique_ptr<TPiecewiseLinearVignetteModel> filtered(fit.FitPiecewiseVignetteModel());
  EXPECT_TRUE(filtered->IsValid());
  for (std::size_t i = 1; i < filtered->fPoints.size(); i += 2) EXPECT_LE(filtered->fPoints[i], 1.0);
  // The 1.05 at 0.2 goes, 0.9 at 0.4 and 0.6 becomes one point at 0.4, and no remaining point lies
  // on the line between its neighbours.
  EXPECT_EQ(filtered->fPoints, (std::vector<double>{0.0, 1.0, 0.4, 0.9, 0.8, 0.85, 1.0, 0.5}))
      << "a plateau keeps its innermost radius";

  // With its only sample filtered out, the result is a model without points, not a null pointer.
  fit.fGreenRadius = {0.5};
  fit.fIllumination = {1.5};
  std::unique_ptr<TPiecewiseLinearVignetteModel> none(fit.FitPiecewiseVignetteModel());
  EXPECT_TRUE(none->fPoints.empty());
}

TEST_F(PointFileFitTest, InaccuratePolynomialAddsPiecewiseModel) {
  std::string s = "h\nlens\n0\n10 2.8 0\n";
  for (int i = 0; i <= 10; ++i) {
    // Illumination stays 1 up to height 5, then falls by 0.18 a step to 0.1 at height 10, within
    // the range the reader accepts.
    const double v = i < 6 ? 1.0 : 1.0 - 0.18 * (i - 5);  // a knee no cubic in g^2 follows
    s += std::to_string(i) + " 0 0 0 " + std::to_string(v) + "\n";
  }
  PointFileFit fit(write(s));
  TDiduRavaver profile;
  ASSERT_TRUE(fit.BuildProfile(profile, TCameraProfile()));
  ASSERT_TRUE(profile.PiecewiseVignetteModel());
  EXPECT_TRUE(profile.PiecewiseVignetteModel()->IsValid());
}

// Fewer distinct radii than a fit has terms leave infinitely many solutions:
// the build fails as a fit without samples does instead of writing one.
TEST_F(PointFileFitTest, UnderDeterminedTablesAreRefused) {
  const std::string head = "h\nlens\n0\n24 4 1\n";
  const std::string line = "10 -1.5 -1.4 -1.6 0.8\n";
  // The number of rows does not decide: a repeated row, a mirrored height and the centre add no
  // radius, so the third table has two usable radii in four rows.
  const std::string cases[] = {
      head + line,                       // one sample
      head + line + line + line + line,  // four identical samples
      head + "0 0 0 0 1\n" + line + "-10 -1.5 -1.4 -1.6 0.8\n" +
          "20 -3 -2.9 -3.1 0.5\n",                                      // centre and mirror add nothing
      head + line + "20 -3 -2.9 -3.1 0.5\n" + "30 -5 -4.9 -5.1 0.3\n",  // three radii, four chromatic terms
  };
  for (const std::string& text : cases) {
    PointFileFit fit(write(text));
    TDiduRavaver profile;
    EXPECT_THROW(fit.BuildProfile(profile, TCameraProfile()), kelbo_pmt::ls_program_error) << text;
  }
  // A fourth distinct radius matches the four chromatic terms, so the same rows now build.
  PointFileFit four(write(head + line + "20 -3 -2.9 -3.1 0.5\n30 -5 -4.9 -5.1 0.3\n40 -7 -6.9 -7.1 0.2\n"));
  TDiduRavaver profile;
  EXPECT_TRUE(four.BuildProfile(profile, TCameraProfile()));
}

}  // namespace
