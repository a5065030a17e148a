/*
 * Checks how a camera record derives what it was not told directly, and what survives when it is
 * copied, moved or compared. The sensor format factor is central: it comes from the ratio of focal
 * lengths, a table of cameras or the sensor size, and then feeds the focal length in pixels.
 * Because a factor once derived is kept, the order of setters and getters matters, and the tests
 * mostly use a fresh record for each situation.
 */
#include "calibration/profiles/TCameraProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// The sensor size has no public setter (it comes from image metadata).
class ProfileWithSensor : public TCameraProfile {
 public:
  void SetSensor(float width, float height) {
    fSensorWidth = width;
    fSensorHeight = height;
  }
};

TEST(TCameraProfileTest, NewRecordIsEmpty) {
  TCameraProfile p;
  EXPECT_TRUE(p.Make().empty());
  EXPECT_TRUE(p.CameraPrettyName().empty());
  EXPECT_EQ(p.ImageWidth(), 0u);
  EXPECT_EQ(p.SensorFormatFactor(), 0.0f);
  EXPECT_EQ(p.FocalLengthPixels(false, 0), 0.0f);
  EXPECT_EQ(p.NormalisedFocalLength(), 0.0f);
  EXPECT_FALSE(p.IsRawProfile());
}

// The ratios are 75/50 = 1.5, 70/50 = 1.4, 62/50 = 1.24 and 100/50 = 2. Thus 1.4 is pulled up to
// 1.5 and 1.24 down to 1.0, while 2 is too far from either and stays.
TEST(TCameraProfileTest, NikonFactorSnapsToFullFrameOrDx) {
  struct Case {
    float equivalent;
    float expected;
  };
  const Case cases[] = {{75, 1.5f}, {70, 1.5f}, {62, 1.0f}, {100, 2.0f}};
  for (const Case& c : cases) {
    TCameraProfile p;
    p.SetMake("NIKON CORPORATION");
    p.SetFocalLength(50);
    p.SetFocalLengthIn35mmFilm(c.equivalent);
    EXPECT_FLOAT_EQ(p.SensorFormatFactor(), c.expected) << c.equivalent;
  }
  // Other makers keep the plain ratio.
  TCameraProfile p;
  p.SetMake("Canon");
  p.SetFocalLength(50);
  p.SetFocalLengthIn35mmFilm(70);
  EXPECT_FLOAT_EQ(p.SensorFormatFactor(), 1.4f);
}

TEST(TCameraProfileTest, FactorFromTableIsCaseSensitive) {
  TCameraProfile p;
  p.SetMake("Canon");
  p.SetModel("Canon EOS 40D");
  EXPECT_FLOAT_EQ(p.SensorFormatFactor(), 1.6f);

  TCameraProfile lower;
  lower.SetMake("canon");
  lower.SetModel("Canon EOS 40D");
  // The make differs from the table's only in case, yet nothing matches and the factor is 0,
  // meaning unknown.
  EXPECT_EQ(lower.SensorFormatFactor(), 0.0f);
  // A derived 0 is not cached: filling the data later still derives.
  lower.SetFocalLength(50);
  lower.SetFocalLengthIn35mmFilm(80);
  EXPECT_FLOAT_EQ(lower.SensorFormatFactor(), 1.6f);

  TCameraProfile sony;
  sony.SetMake("SONY");
  sony.SetModel("DSLR-A900");
  EXPECT_FLOAT_EQ(sony.SensorFormatFactor(), 1.0f);
}

TEST(TCameraProfileTest, FactorFromSensorSize) {
  ProfileWithSensor full;
  full.SetSensor(36, 24);
  EXPECT_EQ(full.SensorFormatFactor(), 1.0f);

  ProfileWithSensor aps;
  aps.SetSensor(23.6f, 15.8f);
  // The factor is the ratio of diagonals, 43.267 / 28.401 = 1.5234. The ratio of widths, 36 / 23.6
  // = 1.5254, would fall outside the tolerance.
  EXPECT_NEAR(aps.SensorFormatFactor(), 1.5234, 1e-3);
}

TEST(TCameraProfileTest, FactorIsCachedAndCopied) {
  TCameraProfile p;
  p.SetFocalLength(50);
  p.SetFocalLengthIn35mmFilm(80);
  EXPECT_FLOAT_EQ(p.SensorFormatFactor(), 1.6f);
  p.SetFocalLengthIn35mmFilm(100);
  // The first call fixed the factor at 80/50 = 1.6, so the new equivalent, which would give 2, no
  // longer counts.
  EXPECT_FLOAT_EQ(p.SensorFormatFactor(), 1.6f);
  TCameraProfile copy(p);
  copy.SetFocalLengthIn35mmFilm(0);
  EXPECT_FLOAT_EQ(copy.SensorFormatFactor(), 1.6f);
  // With the equivalent cleared, the value is rebuilt from the copied factor: 50 * 1.6 = 80.
  EXPECT_FLOAT_EQ(copy.FocalLength35mm(), 80.0f);
}

TEST(TCameraProfileTest, FocalLengthPixels) {
  TCameraProfile olympus;
  olympus.SetMake("Olympus Imaging Corp.");
  olympus.SetImageSize(4000, 3000);
  // Without a focal length of its own the record gives 0 unless defaults are allowed. With them,
  // the 10 passed in and a factor of 2 for this maker apply: 10 * 2 * 5000 / 43.2666 is about
  // 2311, where 5000 is the image diagonal in pixels and 43.2666 that of a 36 x 24 frame.
  EXPECT_EQ(olympus.FocalLengthPixels(false, 10), 0.0f);
  EXPECT_NEAR(olympus.FocalLengthPixels(true, 10), 10 * 2 * 5000 / 43.2666, 0.05);

  // Unknown maker: crop 1; empty make: crop 1.
  TCameraProfile unknown;
  unknown.SetMake("Acme");
  unknown.SetImageSize(4000, 3000);
  EXPECT_NEAR(unknown.FocalLengthPixels(true, 10), 10 * 5000 / 43.2666, 0.05);

  // With real data, defaults change nothing.
  TCameraProfile real;
  real.SetMake("NIKON CORPORATION");
  real.SetFocalLength(24);
  real.SetFocalLengthIn35mmFilm(36);
  real.SetImageSize(3000, 4000);
  // The factor is 36/24 = 1.5 and sqrt(1872) is the 36 x 24 diagonal, giving about 4160 pixels.
  // The normalised value divides this by 4000, the longer image side, for about 1.04.
  const float expected = 24 * 1.5f * 5000 / std::sqrt(1872.0f);
  EXPECT_NEAR(real.FocalLengthPixels(false, 0), expected, 0.01);
  EXPECT_NEAR(real.FocalLengthPixels(true, 10), expected, 0.01);
  EXPECT_NEAR(real.NormalisedFocalLength(), expected / 4000, 1e-6);
}

TEST(TCameraProfileTest, ApexValues) {
  TCameraProfile p;
  p.SetExposureTime(0.125f);
  p.SetFNumber(4);
  // An exposure of 1/8 gives -log2(0.125) = 3, f/4 gives 2 * log2(4) = 4, and the exposure value
  // is their sum.
  EXPECT_FLOAT_EQ(p.TimeValue(), 3.0f);
  EXPECT_FLOAT_EQ(p.ApertureValue(), 4.0f);
  EXPECT_FLOAT_EQ(p.ExposureValue(), 7.0f);
  p.SetShutterSpeedValue(5);
  p.SetApertureValue(6);
  // Values set directly win over those derived from exposure time and f-number, which are still
  // present: 5 + 6 = 11.
  EXPECT_FLOAT_EQ(p.ExposureValue(), 11.0f);

  TCameraProfile none;
  none.SetExposureTime(-1);
  // An exposure time that has no logarithm gives -1, while a missing aperture gives 0.
  EXPECT_EQ(none.TimeValue(), -1.0f);
  EXPECT_EQ(none.ApertureValue(), 0.0f);
}

TEST(TCameraProfileTest, StandardFNumber) {
  struct Case {
    float apertureValue;
    float expected;
  };
  // The f-number is 2^(value / 2), so 6 gives 8. A result very near a standard stop snaps to it:
  // 4.9735 gives about 5.605 and becomes 5.6, but 5 gives 5.657 and is left alone. Zero means no
  // aperture and stays 0 rather than becoming f/1.
  const Case cases[] = {{5, 5.656854f}, {6, 8.0f}, {1, 1.4142135f}, {4.9735f, 5.6f}, {0, 0.0f}};
  for (const Case& c : cases) {
    TCameraProfile p;
    p.SetApertureValue(c.apertureValue);
    EXPECT_FLOAT_EQ(p.StandardFNumber(), c.expected) << c.apertureValue;
  }
}

// Author, author detail and unique camera model are not copied. A copy-constructed record
// therefore starts with them empty, while an assigned one keeps whatever it held before.
TEST(TCameraProfileTest, CopyLeavesAuthorshipBehind) {
  TCameraProfile src;
  src.SetAuthor("Ann");
  src.SetAuthorDetail("Lab");
  src.SetUniqueCameraModel("Unique");
  src.SetMake("Make");
  src.SetLens("Lens");
  src.SetImageSize(10, 20);
  src.SetRawProfile(true);
  src.SetFocusDistance(1.5f);

  TCameraProfile copy(src);
  EXPECT_TRUE(copy.Author().empty());
  EXPECT_TRUE(copy.AuthorDetail().empty());
  EXPECT_TRUE(copy.UniqueCameraModel().empty());
  EXPECT_EQ(copy.Make(), "Make");
  EXPECT_EQ(copy.ImageLength(), 20u);
  EXPECT_TRUE(copy.IsRawProfile());
  EXPECT_EQ(copy.FocusDistance(), 1.5f);

  TCameraProfile target;
  target.SetAuthor("Bob");
  target.SetUniqueCameraModel("Mine");
  target = src;
  EXPECT_EQ(target.Author(), "Bob");
  EXPECT_TRUE(target.AuthorDetail().empty());
  EXPECT_EQ(target.UniqueCameraModel(), "Mine");
  EXPECT_EQ(target.Lens(), "Lens");
}

// Growing the vector relocates its records, and std::vector copies them if their move constructor
// may throw. A copy drops the author, so this holds only while moving is noexcept and carries the
// authorship along.
TEST(TCameraProfileTest, RecordsKeepAuthorshipWhenContainersGrow) {
  std::vector<TCameraProfile> records;
  for (int i = 0; i < 20; ++i) {
    TCameraProfile p;
    p.SetAuthor("Author " + std::to_string(i));
    records.push_back(std::move(p));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(records[i].Author(), "Author " + std::to_string(i));
}

// A pretty name that was set wins; otherwise the camera falls back to the model, then the make,
// and the lens to its plain name.
TEST(TCameraProfileTest, PrettyNamesFallBack) {
  TCameraProfile p;
  p.SetMake("Make");
  EXPECT_EQ(p.CameraPrettyName(), "Make");
  p.SetModel("Model");
  EXPECT_EQ(p.CameraPrettyName(), "Model");
  p.SetCameraPrettyName("Pretty");
  EXPECT_EQ(p.CameraPrettyName(), "Pretty");
  p.SetLens("Lens");
  EXPECT_EQ(p.LensPrettyName(), "Lens");
  p.SetLensPrettyName("Nice lens");
  EXPECT_EQ(p.LensPrettyName(), "Nice lens");
}

TEST(TCameraProfileTest, ResolutionIsReportedPerInch) {
  TCameraProfile p;
  p.SetXResolution(100);
  p.SetYResolution(50);
  // The value set is taken as dots per centimetre, so 100 * 2.54 = 254.
  EXPECT_FLOAT_EQ(p.XResolution(), 254.0f);
  EXPECT_FLOAT_EQ(p.YResolution(), 127.0f);
}

TEST(TCameraProfileTest, OrientationDiffers) {
  TCameraProfile landscape;
  landscape.SetImageSize(4000, 3000);
  EXPECT_FALSE(landscape.OrientationDiffers(400, 300));
  EXPECT_TRUE(landscape.OrientationDiffers(300, 400));
  EXPECT_FALSE(landscape.OrientationDiffers(300, 300));

  TCameraProfile square;
  square.SetImageSize(100, 100);
  // A square profile differs from either oblong shape, whereas above a square image does not
  // differ from a landscape profile.
  EXPECT_TRUE(square.OrientationDiffers(300, 400));
  EXPECT_TRUE(square.OrientationDiffers(400, 300));
  EXPECT_FALSE(square.OrientationDiffers(300, 300));
}

// Keys are compared in the order make, lens, focal length, aperture value, image width. The
// earlier shots have larger values in the keys after the deciding one, so comparing in another
// order would put some of them after base.
TEST(TCameraProfileTest, ShotOrdering) {
  auto shot = [](const char* make, const char* lens, float focal, float av, uint32_t width) {
    TCameraProfile p;
    p.SetMake(make);
    p.SetLens(lens);
    p.SetFocalLength(focal);
    p.SetApertureValue(av);
    p.SetImageSize(width, 100);
    return p;
  };
  const TCameraProfile base = shot("B", "L", 50, 4, 200);
  // Each differs from base in one key, sorting before it.
  const TCameraProfile earlier[] = {shot("A", "Z", 99, 9, 999), shot("B", "K", 99, 9, 999), shot("B", "L", 35, 9, 999),
                                    shot("B", "L", 50, 3, 999), shot("B", "L", 50, 4, 100)};
  for (const TCameraProfile& e : earlier) {
    EXPECT_TRUE(TCameraProfile::ShotOrder(e, base));
    EXPECT_FALSE(TCameraProfile::ShotOrder(base, e));
    EXPECT_FALSE(TCameraProfile::SameShot(e, base));
  }
  // Float keys closer than 0.01 count as equal.
  const TCameraProfile close = shot("B", "L", 50.005f, 4.005f, 200);
  // The focal lengths and aperture values differ by 0.005, so neither shot sorts before the other.
  EXPECT_TRUE(TCameraProfile::SameShot(base, close));
  EXPECT_FALSE(TCameraProfile::ShotOrder(base, close));
  EXPECT_FALSE(TCameraProfile::ShotOrder(close, base));

  // Display comparison falls back to make and model.
  TCameraProfile a = shot("A", "L", 50, 4, 200), b = shot("B", "L", 50, 4, 200);
  a.SetCameraPrettyName("Same");
  b.SetCameraPrettyName("Same");
  // The shared pretty name ties, so make "A" against "B" decides the sign.
  EXPECT_LT(a.CompareCameraDisplay(b), 0);
  EXPECT_EQ(a.CompareLensDisplay(b), 0);
}

}  // namespace
