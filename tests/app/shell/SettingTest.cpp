/*
 * Checks the default values of a Setting, its equality, the conversion between length units, and
 * its text archive. The archive test writes a Setting and reads it back, then feeds in
 * hand-written archives of class versions 1 and 0 to show that fields they lack end up at their
 * defaults.
 */
#include <gtest/gtest.h>

#include <boost/archive/text_oarchive.hpp>

#include <sstream>

#include "app/shell/Archive.h"
#include "app/shell/Setting.h"

namespace {

// Reading starts from the built-in defaults, so a field that loading leaves untouched keeps its
// default value.
kst::Setting Loaded(const std::string& bytes) {
  std::istringstream in(bytes);
  kst::BoundedTextIArchive archive(in, bytes.size());
  kst::Setting s{kst::Setting::BuiltInDefaults{}};
  archive >> s;
  return s;
}

TEST(SettingTest, NewGroupDefaultsAndUnits) {
  const kst::Setting s{kst::Setting::BuiltInDefaults{}};
  EXPECT_EQ(s.LensType, 0);
  EXPECT_TRUE(s.ChromaticModel && s.VignettingModel);
  EXPECT_EQ(s.NumberInRow, 27);
  EXPECT_EQ(s.NumberInColumn, 45);
  EXPECT_EQ(s.PhysicalDimension, 54.0);
  EXPECT_EQ(s.ImageDimension, 30);
  EXPECT_EQ(s.PerspectiveLensModelType, -1);
  EXPECT_EQ(s.FisheyeLensModelType, -1);
  EXPECT_EQ(s.PrincipalPoint, -1);
  EXPECT_EQ(s.SensorPixelAspectRatio, 1);
  EXPECT_EQ(s.VignetteModelType, -1);
  kst::Setting t = s;
  t.ProfileName = "other";
  EXPECT_EQ(s, t);
  t.LensName = "lens";
  EXPECT_NE(s, t);

  // 54 points are 54 / 72 = 0.75 inch, and 0.75 x 25.4 = 19.05 mm.
  EXPECT_NEAR(kst::ConvertDimension(54, 4, 3), 19.05, 1e-12);
  EXPECT_NEAR(kst::ConvertDimension(1, 1, 4), 72, 1e-12);
  EXPECT_NEAR(kst::ConvertDimension(10, 3, 4), 28.346456692913385, 1e-12);
  EXPECT_NEAR(kst::ConvertDimension(2, 5, 2), 2 * 12 / 72.0 * 2.54, 1e-12);
  // With a unit outside the known ones on either side, the value comes back unchanged.
  EXPECT_EQ(kst::ConvertDimension(7, 0, 4), 7);
  EXPECT_EQ(kst::ConvertDimension(7, 3, 7), 7);
}

TEST(SettingTest, ArchiveRoundTripAndEarlierVersions) {
  kst::Setting s{kst::Setting::BuiltInDefaults{}};
  s.LensType = 1;
  s.ChromaticModel = false;
  s.NumberInRow = 11;
  s.PhysicalDimension = 12.5;
  s.PhysicalDimensionDisplayUnit = kst::kUnitCentimetres;
  s.PhysicalDimensionUnit = kst::kUnitMillimetres;
  s.PrincipalPoint = 1;
  s.FisheyeLensModelType = 2;
  s.ProfileName = Tarvo::CString::FromUTF8("Profile ü");
  s.CameraName = "Camera";
  s.LensName = "Lens 35 mm";
  std::ostringstream out;
  {
    // The inner block destroys the archive before the stream's text is taken, so its output is
    // complete.
    boost::archive::text_oarchive archive(out);
    archive << s;
  }
  const kst::Setting back = Loaded(out.str());
  EXPECT_EQ(back, s);
  // Equality ignores the profile name, so it needs a check of its own.
  EXPECT_EQ(back.ProfileName, s.ProfileName);

  // Earlier class versions lack fields: at 1 the two units, at 0 also the
  // principal point and the profile name.
  std::ostringstream v1;
  // The last number of the first line is the class version. Strings carry their length in front,
  // which lets them hold blanks: "9 Profile x" is nine characters.
  v1 << "22 serialization::archive 18 1 1\n0 1 0 1 11 45 12.5 30 -1 2 1 1 -1 9 Profile x 6 Camera 10 Lens 35 mm";
  const kst::Setting one = Loaded(v1.str());
  EXPECT_EQ(one.LensType, 1);
  EXPECT_EQ(one.PhysicalDimension, 12.5);
  EXPECT_EQ(one.PhysicalDimensionUnit, kst::kUnitPoints);
  EXPECT_EQ(one.PrincipalPoint, 1);
  EXPECT_EQ(one.ProfileName, "Profile x");
  EXPECT_EQ(one.LensName, "Lens 35 mm");
  std::ostringstream v0;
  v0 << "22 serialization::archive 18 1 0\n0 1 0 1 11 45 12.5 30 -1 2 1 -1 6 Camera 4 Lens";
  const kst::Setting zero = Loaded(v0.str());
  EXPECT_EQ(zero.PrincipalPoint, -1);
  EXPECT_EQ(zero.ProfileName.GetLength(), 0u);
  EXPECT_EQ(zero.CameraName, "Camera");
  // These two follow the missing principal point in the data. A reader that still expected it
  // would take 1 as the principal point and -1 as the aspect ratio.
  EXPECT_EQ(zero.SensorPixelAspectRatio, 1);
  EXPECT_EQ(zero.VignetteModelType, -1);
}

}  // namespace
