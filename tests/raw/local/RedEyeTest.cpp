// Red-eye areas: the text form and its refusals, the geometry of the two
// ellipses, and the correction's arithmetic on signed 16-bit samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raw/local/wz_redeye.h"

namespace {

// What a default area writes: ten fields in a fixed order with six decimals. Width and height
// start at 1. The refusal test also makes its damaged texts from this one.
const char* const kDefaultText =
    "x = 0.000000, y = 0.000000, width = 1.000000, height = 1.000000, alpha = 0.000000, density = 0.000000, "
    "strength = 0.000000, redBias = 0.000000, pupilSize = 0.000000, pupilDarkenAmount = 0.000000";

// A list counts as parsed even when some or all of its texts were skipped, so callers judge by the
// number of areas.
std::vector<wz_redeye_area> Parse(const std::vector<std::string>& texts) {
  wz_redeye_list p;
  p.ParseAreaTexts(texts);
  EXPECT_TRUE(p.IsParsed());
  return p.Areas();
}

TEST(RedEye, TextsWriteAndReadBack) {
  wz_redeye_list p;
  p.Append(wz_redeye_area());
  wz_redeye_area a;
  a.x = 0.25;
  a.y = 0.125;
  a.width = 0.02;
  a.height = 0.03;
  a.alpha = -0.5;
  a.pupilSize = 0.75;
  a.pupilDarkenAmount = 0.5;
  p.Append(a);
  std::vector<std::string> texts;
  p.AreaTexts(texts);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kDefaultText);
  wz_redeye_list back;
  back.ParseAreaTexts(texts);
  EXPECT_TRUE(back == p);
  // Compared one by one because the equality of the lists would not notice if these were lost.
  EXPECT_EQ(back.Areas()[1].pupilSize, 0.75);
  EXPECT_EQ(back.Areas()[1].pupilDarkenAmount, 0.5);
  // The pupil values take no part in the comparison.
  wz_redeye_area b = a;
  b.pupilSize = 0.1;
  EXPECT_TRUE(a == b);
  // The pupil size still differs here; it is the red bias that makes the areas unequal.
  b.redBias = 0.1;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(wz_redeye_list().IsEmpty());
}

TEST(RedEye, TextsThatAreNotTenFiniteNumbersAreSkipped) {
  // Cuts the text at its last comma, which drops pupilDarkenAmount and leaves nine fields.
  const std::string nine = std::string(kDefaultText).substr(0, std::string(kDefaultText).rfind(", "));
  std::string withNan = kDefaultText, withInf = kDefaultText;
  // The first 0.000000 is x and the first 1.000000 is width; both are 8 characters long.
  withNan.replace(withNan.find("0.000000"), 8, "nan");
  withInf.replace(withInf.find("1.000000"), 8, "inf");
  // Of the six texts the first and last count, so a bad text does not stop the reading of later
  // ones.
  EXPECT_EQ(Parse({kDefaultText, nine, withNan, withInf, "", kDefaultText}).size(), 2u);
  // Huge values are brought into range; the tilt stays inside (-1, 1).
  std::string huge =
      "x = 1e300, y = -1e300, width = 1e300, height = -5, alpha = 1, density = 1e300, "
      "strength = 0, redBias = 0, pupilSize = 0, pupilDarkenAmount = 0";
  // A finite value out of range does not lose the area, unlike inf above: 1e300 comes down to a
  // limit and the negative height becomes 0.
  const std::vector<wz_redeye_area> got = Parse({huge});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::isfinite(got[0].x) && std::abs(got[0].x) <= 10.0);
  EXPECT_TRUE(std::abs(got[0].y) <= 10.0 && got[0].width <= 10.0 && got[0].height == 0.0);
  EXPECT_LT(got[0].alpha, 1.0);
  EXPECT_LE(got[0].density, 1000.0);
}

TEST(RedEye, GeometryAndWeights) {
  const wz_redeye_ellipse e{50.0, 40.0, 4.0, 5.0, 0.0};
  // A pupil size above 1 acts as 1.
  const wz_redeye_geometry g = RedEyeGeometry(e, 3.0, 100, 70);
  EXPECT_DOUBLE_EQ(g.pupil.width, 4.0 * 1.6);
  EXPECT_DOUBLE_EQ(g.iris.height, 5.0 * 1.6 * 3.0);
  EXPECT_EQ(g.left, int32(std::lround(50.0 - 4.0 * 1.6 * 4.5)));
  EXPECT_EQ(g.top, 4);
  EXPECT_EQ(g.bottom, 69);  // clamped to the last row
  EXPECT_NEAR(RedEyeWeight(g.pupil, 50, 40), 1.0 / (1.0 + std::exp(-4.0)), 1e-12);
  EXPECT_NEAR(RedEyeWeight(g.pupil, 50, 40), 0.98201, 1e-5);
  // Eight rows below the centre is the rim of the pupil ellipse, where the weight has fallen to
  // one half.
  EXPECT_DOUBLE_EQ(RedEyeWeight(g.pupil, 50 + 0, 40 + 8), 0.5);
  struct Case {
    real64 mean;
    int32 radius;
  };
  // The radius grows with the ellipse and stops at 5, the same number of pixels by which the stage
  // widens its source areas.
  for (const Case& c : {Case{0, 1}, Case{5, 2}, Case{10, 2}, Case{30, 4}, Case{30.5, 5}, Case{300, 5}})
    EXPECT_EQ(RedEyeWindowRadius({0, 0, c.mean, c.mean, 0}), c.radius) << c.mean;
}

// Interleaved signed samples as RedEyeCorrect takes them. Set and At work in unsigned values and
// shift by 32768, so 0 is stored as -32768 and 65535 as 32767.
struct Image {
  Image(int32 cols, int32 rows, int32 r, int32 g, int32 b) : cols(cols), rows(rows), data(size_t(cols) * rows * 3) {
    for (size_t i = 0; i < data.size(); i += 3) Set(i, r, g, b);
  }
  // The index is that of the pixel's first sample, three times the pixel number.
  void Set(size_t i, int32 r, int32 g, int32 b) {
    data[i] = int16(r - 32768);
    data[i + 1] = int16(g - 32768);
    data[i + 2] = int16(b - 32768);
  }
  int32 At(int32 c, int32 r, int32 p) const { return data[(size_t(r) * cols + c) * 3 + p] + 32768; }
  bool Correct(const wz_redeye_ellipse& e, real64 pupil, real64 darken) {
    return RedEyeCorrect(data.data(), cols, rows, cols * 3, e, {pupil, darken});
  }
  int32 cols, rows;
  std::vector<int16> data;
};

TEST(RedEye, PupilArithmeticIsOnUnsignedValues) {
  const wz_redeye_ellipse e{20.0, 20.0, 3.0, 3.0, 0.0};
  Image red(41, 41, 65535, 0, 0);
  ASSERT_TRUE(red.Correct(e, 0.0, 0.0));
  // The weight at the centre is s = 0.98201, and the red left over is the share 1 - s: 65535 *
  // 0.017986 = 1178.7.
  EXPECT_EQ(red.At(20, 20, 0), 1179);
  EXPECT_EQ(red.At(20, 20, 1), 0);
  EXPECT_EQ(red.At(20, 20, 2), 0);

  // On grey the pupil gain k is 1.5 for no darkening and 0.5 for full,
  // amounts beyond 0..1 acting as the nearer end.
  const real64 s = 1.0 / (1.0 + std::exp(-4.0));
  struct Case {
    real64 darken, k;
  };
  for (const Case& c : {Case{0, 1.5}, Case{-3, 1.5}, Case{1, 0.5}, Case{7, 0.5}, Case{0.5, 1.0}}) {
    Image grey(41, 41, 20000, 20000, 20000);
    ASSERT_TRUE(grey.Correct(e, 0.0, c.darken));
    // At the centre the weight s counts twice, once around the whole correction and once around
    // the gain. For k = 1.5 this gives about 29644, for k = 0.5 about 10356, and k = 1 leaves
    // 20000 as it was.
    const real64 expected = 20000.0 * ((1 - s) + s * ((1 - s) + s * c.k));
    for (int32 p = 0; p < 3; ++p) EXPECT_NEAR(grey.At(20, 20, p), expected, 1.0) << c.darken;
  }
}

TEST(RedEye, ASyntheticEyeLosesItsRedOnlyInsideTheBox) {
  // Skin-coloured face with a red pupil of radius 4 at (40, 30).
  const int32 cols = 80, rows = 60;
  Image eye(cols, rows, 30000, 22000, 18000);
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c) {
      if ((c - 40) * (c - 40) + (r - 30) * (r - 30) <= 16)
        eye.Set((size_t(r) * cols + c) * 3, 50000, 8000, 8000);
      else if ((c * 7 + r * 3) % 11 == 0)
        eye.Set((size_t(r) * cols + c) * 3, 28000, 23000, 19000);
    }
  // The correction works in place, so the input is copied first.
  const Image before = eye;
  const wz_redeye_ellipse e{40.0, 30.0, 3.0, 3.0, 0.0};
  ASSERT_TRUE(eye.Correct(e, 0.5, 0.5));
  // Takes the same pupil size and image size as the correction, or the box would not be the one it
  // used.
  const wz_redeye_geometry g = RedEyeGeometry(e, 0.5, cols, rows);
  const auto chroma = [](const Image& im, int32 c, int32 r) {
    return real64(im.At(c, r, 0)) / (im.At(c, r, 0) + im.At(c, r, 1) + im.At(c, r, 2));
  };
  // The red share starts at 50000 / 66000 = 0.758, so it has to fall below 0.558 here.
  EXPECT_LT(chroma(eye, 40, 30), chroma(before, 40, 30) - 0.2);
  EXPECT_LT(chroma(eye, 42, 31), chroma(before, 42, 31) - 0.2);
  int changedOutside = 0;
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c) {
      // Bottom and right belong to the box, unlike those of a dng_int_rect.
      const bool inside = r >= g.top && r <= g.bottom && c >= g.left && c <= g.right;
      for (int32 p = 0; p < 3; ++p) changedOutside += !inside && eye.At(c, r, p) != before.At(c, r, p);
    }
  EXPECT_EQ(changedOutside, 0);
  // A corner of the box lies where the iris weight is negligible.
  ASSERT_LT(RedEyeWeight(g.iris, g.left, g.top), 1.52587890625e-05);
  // A weight under 1/65536 scales even the largest 16-bit difference to less than one step, so the
  // corner must match exactly.
  for (int32 p = 0; p < 3; ++p) EXPECT_EQ(eye.At(g.left, g.top, p), before.At(g.left, g.top, p));
  // Nothing to correct in an empty buffer.
  EXPECT_TRUE(RedEyeCorrect(nullptr, 0, 0, 0, e, {}));
}

}  // namespace
