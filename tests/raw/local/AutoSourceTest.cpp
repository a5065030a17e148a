// The statistics writers and the automatic source search: the candidate
// table's geometry, the visibility test and its fallback, the score's choice
// and its ties, and the record's finalising.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_auto_source.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_mean_stddev.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

using Fill = std::function<uint16(int32 r, int32 c, uint32 p)>;

// Calls fill with absolute coordinates, not offsets from the corner of bounds. The block is kept
// in a variable because the pixel buffer just points at memory, which must stay alive until Put
// has read it.
std::unique_ptr<dng_image> Image16(dng_host& host, const dng_int_rect& bounds, uint32 planes, const Fill& fill) {
  std::unique_ptr<dng_image> image = HostMakeImage(host, bounds, planes, ttShort);
  dng_pixel_buffer b;
  const auto block = MakeBufferForImage(b, host, *image, bounds);
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = bounds.t; r < bounds.b; ++r)
      for (int32 c = bounds.l; c < bounds.r; ++c) *b.DirtyPixel_T<uint16>(r, c, p) = fill(r, c, p);
  image->Put(b);
  return image;
}

TEST(AutoSource, CandidatesMoveBySpotSizesAndCentresRoundUp) {
  const dng_int_rect spot(10, 20, 20, 30);  // 10 x 10
  struct Case {
    double f, g;
    dng_int_rect want;
  };
  // f moves columns and g moves rows. The expected shifts equal the factor times one more than the
  // size, rounded: 1.25 × 11 = 13.75 becomes 14 columns, and 0.25 × 11 = 2.75 becomes 3.
  const Case cases[] = {
      {-1, 0, dng_int_rect(10, 9, 20, 19)},
      {1.25, 0, dng_int_rect(10, 34, 20, 44)},
      {0.25, 1, dng_int_rect(21, 23, 31, 33)},
      {-0.25, -1.25, dng_int_rect(-4, 17, 6, 27)},
      {0, 0, spot},
  };
  for (const Case& c : cases) EXPECT_TRUE(ShiftBySpotSize(spot, c.f, c.g) == c.want) << c.f << " " << c.g;
  // An empty rectangle moves by its clipped size, 1.
  EXPECT_TRUE(ShiftBySpotSize(dng_int_rect(5, 5, 4, 4), 1, 0) == dng_int_rect(5, 6, 4, 5));
  // A side of 10 has its centre on a whole number, 5; a side of 11 has it at 5.5, which goes up to
  // 6.
  EXPECT_TRUE(AutoSourceCentre(dng_int_rect(0, 10, 10, 20)) == dng_int_point(5, 15));
  EXPECT_TRUE(AutoSourceCentre(dng_int_rect(0, 10, 11, 21)) == dng_int_point(6, 16));
}

TEST(AutoSource, CandidatesLeavingTheCropOrOutOfSightAreRejected) {
  const dng_int_rect crop(0, 0, 200, 200);
  const dng_int_rect nearLeft(50, 5, 60, 15);
  std::array<dng_int_rect, kWZAutoSourceCandidateCount> got;
  // The result tells how the candidates were chosen: 2 when the crop alone decided, 1 when the
  // visibility test did, and 0 when nothing was left.
  EXPECT_EQ(AutoSourceCandidates(nearLeft, crop, nullptr, nullptr, got), 2u);
  for (uint32 i = 0; i < kWZAutoSourceCandidateCount; ++i) {
    // Rejected candidates stay in their slots as empty rectangles, so an index keeps its meaning.
    // The spot starts at column 5, and a full step of 11 columns to the left would begin at -6,
    // outside the crop.
    const bool leftward = i <= 5 || i == 24 || i == 27;
    EXPECT_EQ(got[i].IsEmpty(), leftward) << i;
  }
  // A crop matrix that keeps only the right half: mode 1 accepts only
  // centres there.
  const dng_matrix_3by3 rightHalf(1, 0, 0, 0, 2, -1, 0, 0, 1);
  const dng_int_rect middle(95, 95, 106, 106);
  EXPECT_EQ(AutoSourceCandidates(middle, crop, nullptr, &rightHalf, got), 1u);
  for (uint32 i = 0; i < kWZAutoSourceCandidateCount; ++i) {
    const double h = (got[i].l + got[i].r) * 0.5 / 200.0;
    if (!got[i].IsEmpty()) {
      EXPECT_GE(h, 0.5) << i;
    }
  }
  EXPECT_FALSE(got[6].IsEmpty());
  // Candidate 0 moves 12 columns left, to a centre of 88.5 / 200 = 0.4425, which the matrix sends
  // to -0.115.
  EXPECT_TRUE(got[0].IsEmpty());
  // Nothing visible: the fallback accepts what lies inside the crop.
  const dng_matrix_3by3 nowhere(1, 0, 5, 0, 1, 5, 0, 0, 1);
  EXPECT_EQ(AutoSourceCandidates(middle, crop, nullptr, &nowhere, got), 2u);
  for (const dng_int_rect& r : got) EXPECT_FALSE(r.IsEmpty());
  // A spot filling the crop has none.
  EXPECT_EQ(AutoSourceCandidates(crop, crop, nullptr, nullptr, got), 0u);
}

// A one-plane 200 × 200 negative whose pixels come from fill, with default adjustments and crop,
// ready for a search.
struct GrayNegative {
  explicit GrayNegative(const Fill& fill) : negative(wz_negative::Make(host)) {
    negative->SetDefaultCropSize(dng_unsigned_rational(200, 1), dng_unsigned_rational(200, 1));
    negative->SetStage3Image(Image16(host, dng_int_rect(0, 0, 200, 200), 1, fill));
  }
  bool Find(const wz_shape& shape, dng_int_point& source) {
    return ComputeAutoSource(host, *negative, adjust, crop, shape, source);
  }
  // Must be declared before negative: members are built in this order, and the negative is made
  // with this host.
  wz_host host;
  std::unique_ptr<wz_negative> negative;
  wz_adjust_params adjust{wz_defaults_raw};
  wz_crop_params crop;
};

TEST(AutoSource, TheBestMatchOfTheSurroundingsWinsAndTiesGoToTheEarlier) {
  const wz_ellipse spot(100.5, 100.5, 5.0, 5.0, 0.0);  // bounds (95, 95, 106, 106)
  {
    GrayNegative flat([](int32, int32, uint32) { return uint16(20000); });
    dng_int_point source(-1, -1);
    ASSERT_TRUE(flat.Find(spot, source));
    // Candidate 0, 12 columns to the left.
    EXPECT_TRUE(source == dng_int_point(101, 89));
  }
  {
    // Bright left, right and above; below looks like the surroundings.
    GrayNegative bands([](int32 r, int32 c, uint32) { return uint16(c < 88 || c >= 113 || r < 88 ? 60000 : 20000); });
    dng_int_point source(-1, -1);
    ASSERT_TRUE(bands.Find(spot, source));
    EXPECT_TRUE(source == dng_int_point(113, 101));  // candidate 12
  }
  {
    // Larger than a quarter of the crop: no source, the point untouched.
    GrayNegative flat([](int32, int32, uint32) { return uint16(20000); });
    dng_int_point source(-7, -7);
    // A vertical radius of 26 makes the spot about 52 rows high, above 200 / 4 = 50.
    EXPECT_FALSE(flat.Find(wz_ellipse(100.0, 100.0, 26.0, 10.0, 0.0), source));
    EXPECT_TRUE(source == dng_int_point(-7, -7));
  }
}

// Runs one statistics writer over area and returns the raw sums, before Finalize. The record is
// declared ahead of the pipe so that it outlives the stage writing into it. The small tiles split
// the area into many pieces, which gives several threads something to merge.
wz_mean_stddev Gather(dng_host& host, const dng_image& image, const dng_int_rect& area, const dng_image* mask,
                      bool inside) {
  wz_mean_stddev s;
  wz_pipe pipe;
  pipe.SetFixedTileSize(32);
  AppendStage_GetImage(pipe, image);
  if (mask)
    pipe.AppendStage(new wz_mean_stddev_masked_writer(s, inside, *mask), true);
  else
    pipe.AppendStage(new wz_mean_stddev_writer(s), true);
  pipe.PrepareAndRun(host, area, wz_buffer_16);
  return s;
}

TEST(AutoSource, WritersCountTheirPixelsAndAgreeAcrossThreads) {
  kestrin_test::ThreadedDngHost one(1), eight(8);
  const dng_int_rect area(0, 0, 150, 170);
  const auto image = Image16(
      one, area, 3, [](int32 r, int32 c, uint32 p) { return uint16((r * 7919 + c * 104729 + p * 31337) % 65536); });
  // The mask covers only part of the area, so some tiles miss it.
  const dng_int_rect maskArea(40, 50, 90, 120);
  const auto mask = HostMakeImage(one, maskArea, 1, ttByte);
  {
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, one, *mask, maskArea);
    for (int32 r = maskArea.t; r < maskArea.b; ++r)
      for (int32 c = maskArea.l; c < maskArea.r; ++c) *b.DirtyPixel_T<uint8>(r, c) = uint8((r + c) % 3 ? 0 : 9);
    mask->Put(b);
  }
  uint64 inside = 0;
  for (int32 r = maskArea.t; r < maskArea.b; ++r)
    for (int32 c = maskArea.l; c < maskArea.r; ++c) inside += (r + c) % 3 ? 0 : 1;
  const uint64 all = uint64(area.Height()) * area.Width();
  for (const bool in : {false, true}) {
    wz_mean_stddev a = Gather(one, *image, area, mask.get(), in);
    wz_mean_stddev b = Gather(eight, *image, area, mask.get(), in);
    // Pixels beyond the mask's bounds count as outside, so the two runs together cover the area
    // exactly once.
    EXPECT_EQ(a.fCount, in ? inside : all - inside);
    EXPECT_EQ(b.fCount, a.fCount);
    a.Finalize();
    b.Finalize();
    for (int k = 0; k < 3; ++k) {
      // Counts must agree exactly, but threads may add floating-point sums in a different order,
      // so the sums are compared with a relative tolerance.
      EXPECT_NEAR(b.fSum[k], a.fSum[k], 1e-12 * std::fabs(a.fSum[k]));
      EXPECT_NEAR(b.fSquares[k], a.fSquares[k], 1e-12 * std::fabs(a.fSquares[k]));
    }
  }
  // A pipe area that misses the mask: every pixel without the inside flag,
  // none with it.
  const dng_int_rect away(100, 0, 150, 40);
  EXPECT_EQ(Gather(one, *image, away, mask.get(), false).fCount, uint64(50 * 40));
  EXPECT_EQ(Gather(one, *image, away, mask.get(), true).fCount, 0u);
  EXPECT_EQ(Gather(eight, *image, area, nullptr, false).fCount, all);
}

TEST(AutoSource, OnePixelFinalisesToItselfAndNoneIsAProgramError) {
  wz_mean_stddev s;
  s.fSum[0] = 100.0, s.fSum[1] = 2.0, s.fSum[2] = 3.0;
  s.fSquares[0] = 10000.0, s.fSquares[1] = 4.0, s.fSquares[2] = 9.0;
  s.fCount = 1;
  s.Finalize();
  EXPECT_EQ(s.fSum[0], 100.0);
  // The mean square 10000 minus the squared mean 100² leaves 0. The spread of a single pixel must
  // come out as 0, not as the 0/0 that dividing by count - 1 would give.
  EXPECT_EQ(s.fSquares[0], 0.0);
  EXPECT_EQ(s.fSquares[2], 0.0);
  wz_mean_stddev empty;
  // With a count of zero there is no mean to form, so Finalize has to throw instead of dividing.
  EXPECT_EQ(DngErrorOf([&] { empty.Finalize(); }), int32(dng_error_program));
}

}  // namespace
