/*
 * Checks image-wide maximum, mean and per-plane range, and the in-place table mapping, on images
 * whose samples follow a simple rule, so that expected values can be worked out by hand. Pattern
 * stores a repeating ramp with one planted sample through the host's image, while ConstantImage
 * invents its samples on each read. Misuse is expected to end in a program error, which DngErrorOf
 * turns into a code to compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image_statistics.h"
#include "tests/support/ErrorCode.h"

namespace {

// Samples made up on reading: a huge image without its memory.
class ConstantImage : public dng_image {
 public:
  ConstantImage(const dng_int_rect& bounds, uint16 value) : dng_image(bounds, 1, ttShort), fValue(value) {}

 protected:
  // Writes plane 0 as 16-bit samples whatever the buffer says, so a reader has to ask for the
  // single ttShort plane that the constructor declares.
  void DoGet(dng_pixel_buffer& buffer) const override {
    for (int32 r = buffer.fArea.t; r < buffer.fArea.b; ++r)
      for (int32 c = buffer.fArea.l; c < buffer.fArea.r; ++c) *buffer.DirtyPixel_T<uint16>(r, c, 0) = fValue;
  }

 private:
  uint16 fValue;
};

// Sample (r, c, p) = (r * 7 + c * 3 + p * 50) % 200, with one planted value.
template <typename T>
std::unique_ptr<dng_image> Pattern(dng_host& host, uint32 pixelType, const dng_int_rect& bounds, uint32 planes,
                                   int32 plantRow, int32 plantCol, uint32 plantPlane, T plant) {
  // T and pixelType must describe the same sample type, as nothing here ties them together. The
  // ramp stays within 0 to 199, so it fits a byte, and any planted value above 199 is the single
  // maximum. The plant is written after the ramp, which would otherwise overwrite it.
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, planes, pixelType);
  std::vector<T> samples(size_t(bounds.Width()) * bounds.Height() * planes);
  dng_pixel_buffer buffer;
  buffer.fArea = bounds;
  buffer.fPlanes = planes;
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = sizeof(T);
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(bounds.Width() * planes);
  buffer.fData = samples.data();
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < planes; ++p) *buffer.DirtyPixel_T<T>(r, c, p) = T((r * 7 + c * 3 + p * 50) % 200);
  *buffer.DirtyPixel_T<T>(plantRow, plantCol, plantPlane) = plant;
  image->Put(buffer);
  return image;
}

}  // namespace

TEST(ImageStatistics, MaxValueOverPlanesAndAreas) {
  wz_host host;
  const dng_int_rect bounds(0, 0, 300, 310);
  auto bytes = Pattern<uint8>(host, ttByte, bounds, 3, 250, 301, 2, 251);
  auto shorts = Pattern<uint16>(host, ttShort, bounds, 3, 250, 301, 2, 60000);
  auto longs = Pattern<uint32>(host, ttLong, bounds, 3, 250, 301, 2, 70000);
  struct Case {
    const dng_image* image;
    uint32 plane, planes;
    dng_int_rect area;
    uint32 expected;
  };
  // The two numbers are the first plane and the plane count. Areas leave out their bottom row and
  // right column, so one ending at row 250 misses the plant in row 250. The 70000 case shows that
  // 32-bit samples are not cut to 16 bits.
  const Case cases[] = {
      {bytes.get(), 0, 3, bounds, 251},
      {shorts.get(), 0, 3, bounds, 60000},
      {longs.get(), 0, 3, bounds, 70000},
      {shorts.get(), 0, 2, bounds, 199},                        // the planted plane left out
      {shorts.get(), 2, 1, dng_int_rect(0, 0, 250, 310), 199},  // the planted row left out
      {shorts.get(), 2, 1, dng_int_rect(250, 301, 251, 302), 60000},
      {shorts.get(), 0, 3, dng_int_rect(400, 0, 500, 10), 0},  // outside: empty
  };
  for (const Case& k : cases) {
    EXPECT_EQ(wz_image_max_value(host, *k.image, k.plane, k.planes, k.area), k.expected)
        << "type " << k.image->PixelType() << " planes " << k.plane << "+" << k.planes;
  }
  auto floats = host.MakeImage(bounds, 1, ttFloat);
  // A float image yields 0 here instead of an error, unlike in the table mapping below.
  EXPECT_EQ(wz_image_max_value(host, *floats, 0, 1, bounds), 0u);
  // Planes 2 and 3 are asked for, but the image has planes 0 to 2.
  EXPECT_EQ(DngErrorOf([&] { wz_image_max_value(host, *shorts, 2, 2, bounds); }), dng_error_program);
}

TEST(ImageStatistics, MapTableChangesOnlyItsPlanesAndArea) {
  wz_host host;
  const dng_int_rect bounds(0, 0, 40, 50);
  auto image = Pattern<uint16>(host, ttShort, bounds, 3, 0, 0, 0, 7);
  // One entry for each 16-bit value. Reversing the range changes every value, since 65535 is odd
  // and no i equals 65535 - i, so a sample that was skipped inside the area cannot go unnoticed.
  std::vector<uint16> table(65536);
  for (uint32 i = 0; i < table.size(); ++i) table[i] = uint16(65535 - i);
  const dng_int_rect area(10, 5, 30, 45);
  wz_image_map_table(host, *image, table.data(), 1, 2, area);
  // The mapping works in place, so the samples from before are obtained by building the same
  // pattern again.
  auto original = Pattern<uint16>(host, ttShort, bounds, 3, 0, 0, 0, 7);
  dng_pixel_buffer a, b;
  std::vector<uint16> sa(40 * 50 * 3), sb(sa.size());
  for (auto [buffer, storage] : {std::pair{&a, &sa}, std::pair{&b, &sb}}) {
    buffer->fArea = bounds;
    buffer->fPlanes = 3;
    buffer->fPixelType = ttShort;
    buffer->fPixelSize = 2;
    buffer->fColStep = 3;
    buffer->fRowStep = 150;
    buffer->fData = storage->data();
  }
  image->Get(a);
  original->Get(b);
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 50; ++c)
      for (uint32 p = 0; p < 3; ++p) {
        // First plane 1 and count 2 mean planes 1 and 2; plane 0 must stay as it was even inside
        // the area.
        const bool inside = p >= 1 && r >= 10 && r < 30 && c >= 5 && c < 45;
        const uint16 before = *b.ConstPixel_T<uint16>(r, c, p);
        ASSERT_EQ(*a.ConstPixel_T<uint16>(r, c, p), inside ? uint16(65535 - before) : before)
            << r << "," << c << "," << p;
      }
  auto floats = host.MakeImage(bounds, 1, ttFloat);
  EXPECT_EQ(DngErrorOf([&] { wz_image_map_table(host, *floats, table.data(), 0, 1, bounds); }), dng_error_program);
}

// 2^25 samples: a float sum would stop growing at 2^24 and give a mean of
// about a half; the double sum is exact.
TEST(ImageStatistics, PlaneMeanIsExactPastTwoToTheTwentyFour) {
  const ConstantImage big(dng_int_rect(0, 0, 4096, 8192), 1);
  // The result is the mean and not the sum, whatever the name says. For the bright image the sum
  // is 65535 * 2^25, about 2.2e12, which a double still holds exactly.
  EXPECT_EQ(wz_image_sum_plane(big, big.Bounds(), 0), 1.0);
  const ConstantImage bright(dng_int_rect(0, 0, 4096, 8192), 65535);
  EXPECT_EQ(wz_image_sum_plane(bright, bright.Bounds(), 0), 65535.0);
  // An area without height and one whose right side lies before its left both count as empty and
  // give 0 rather than a division by a zero count.
  EXPECT_EQ(wz_image_sum_plane(big, dng_int_rect(5, 5, 5, 9), 0), 0.0);
  EXPECT_EQ(wz_image_sum_plane(big, dng_int_rect(5, 9, 7, 5), 0), 0.0);
}

TEST(ImageStatistics, MinMaxPerPlane) {
  wz_host host;
  // A single pixel away from the origin with a negative value: a maximum that started from 0 would
  // come out as 0 and not as -0.25.
  auto one = host.MakeImage(dng_int_rect(3, 4, 4, 5), 1, ttFloat);
  dng_pixel_buffer buffer;
  real32 sample = -0.25f;
  buffer.fArea = one->Bounds();
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = &sample;
  one->Put(buffer);
  std::vector<real32> lo, hi;
  wz_image_min_max(host, *one, lo, hi);
  ASSERT_EQ(lo.size(), 1u);
  EXPECT_EQ(lo[0], -0.25f);
  EXPECT_EQ(hi[0], -0.25f);

  auto shorts = Pattern<uint16>(host, ttShort, dng_int_rect(0, 0, 300, 280), 2, 299, 279, 1, 65535);
  // The vectors still hold the previous result, so they must be replaced and not appended to.
  // Integer samples are reported on a 0 to 1 scale, 65535 being 1, and the plant in the last pixel
  // may raise the maximum of plane 1 alone.
  wz_image_min_max(host, *shorts, lo, hi);
  ASSERT_EQ(lo.size(), 2u);
  EXPECT_EQ(lo[0], 0.0f);
  EXPECT_FLOAT_EQ(hi[0], 199.0f / 65535.0f);
  EXPECT_EQ(lo[1], 0.0f);
  EXPECT_EQ(hi[1], 1.0f);
}
