#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_warp.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_opcode_stages.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/ErrorCode.h"

namespace opcode_stages_test {

namespace {

constexpr int32 kRows = 40, kCols = 56;

dng_vector Vec(std::initializer_list<real64> values) {
  dng_vector v(static_cast<uint32>(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

// An interleaved buffer over the area on the given storage.
dng_pixel_buffer BufferOver(const dng_int_rect& area, uint32 planes, uint32 pixelType, std::vector<uint8>& storage) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlanes = planes;
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = pixelType == ttFloat ? 4 : 2;
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(area.Width() * planes);
  buffer.fPlaneStep = 1;
  storage.assign(size_t(area.Width()) * area.Height() * planes * buffer.fPixelSize, 0);
  buffer.fData = storage.data();
  return buffer;
}

// A smooth ramp with a few dead pixels, so every opcode has work.
std::unique_ptr<dng_image> Scene(dng_host& host, uint32 planes, uint32 pixelType) {
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, kRows, kCols), planes, pixelType);
  std::vector<uint8> storage;
  dng_pixel_buffer buffer = BufferOver(image->Bounds(), planes, pixelType, storage);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c)
      for (uint32 p = 0; p < planes; ++p) {
        real64 v = 0.1 + 0.6 * (r + 2.0 * c + 5.0 * p) / (kRows + 2.0 * kCols + 10.0);
        if ((r == 9 && c == 13) || (r == 30 && c == 40)) v = 0.0;
        if (pixelType == ttFloat)
          *buffer.DirtyPixel_T<real32>(r, c, p) = real32(v);
        else
          *buffer.DirtyPixel_T<uint16>(r, c, p) = uint16(std::lround(v * 65535.0));
      }
  image->Put(buffer);
  return image;
}

// Warp (applied on its own), vignette, gain map, table map over part of the
// image, polynomial, and the bad-pixel fix.
void FillList(dng_host& host, dng_opcode_sequence& list, uint32 planes) {
  dng_vector rad[4] = {Vec({1.0, -0.05, 0.01, 0.0}), Vec({1.0, -0.05, 0.01, 0.0}), Vec({1.0, -0.05, 0.01, 0.0}),
                       Vec({1.0, 0.0, 0.0, 0.0})};
  dng_vector tan[4] = {Vec({1e-4, -2e-4}), Vec({0, 0}), Vec({0, 0}), Vec({0, 0})};
  list.Append(std::make_unique<dng_opcode_FixVignetteRadial>(
      dng_vignette_radial_params({0.3, -0.1, 0.02, 0, 0}, dng_point_real64(0.5, 0.5)), 0));
  auto grid = std::make_unique<dng_gain_grid>(host.Allocator(), dng_int_point(2, 3), dng_point_real64(0.5, 0.25),
                                              dng_point_real64(0.25, 0.25), 1);
  for (uint32 r = 0; r < 2; ++r)
    for (uint32 c = 0; c < 3; ++c) grid->Entry(r, c, 0) = 1.0f + 0.1f * real32(r * 3 + c);
  list.Append(std::make_unique<dng_opcode_GainMap>(dng_area_spec(dng_int_rect(0, 0, kRows, kCols)), std::move(grid)));
  list.Append(std::make_unique<dng_opcode_WarpRectilinear>(
      dng_warp_params_rectilinear(planes == 1 ? 1 : 3, rad, tan, dng_point_real64(0.47, 0.53)), 0));
  const uint16 table[3] = {0, 30000, 65535};
  list.Append(std::make_unique<dng_opcode_MapTable>(host, dng_area_spec(dng_int_rect(4, 6, 20, 30), 0, planes, 1, 1),
                                                    table, 3));
  const real64 poly[3] = {0.01, 0.97, 0.02};
  list.Append(std::make_unique<dng_opcode_MapPolynomial>(
      dng_area_spec(dng_int_rect(0, 0, kRows, kCols), 0, planes, 2, 2), 2, poly));
  if (planes == 1) list.Append(std::make_unique<dng_opcode_FixBadPixelsConstant>(0, 1));
}

real64 MaxDifference(const dng_image& a, const dng_image& b) {
  EXPECT_EQ(a.Bounds(), b.Bounds());
  EXPECT_EQ(a.PixelType(), b.PixelType());
  std::vector<uint8> sa, sb;
  dng_pixel_buffer pa = BufferOver(a.Bounds(), a.Planes(), a.PixelType(), sa);
  dng_pixel_buffer pb = BufferOver(a.Bounds(), a.Planes(), a.PixelType(), sb);
  a.Get(pa);
  b.Get(pb);
  return pa.MaxDifference(pb, a.Bounds(), 0, a.Planes());
}

struct ThreadLimit {
  explicit ThreadLimit(uint32 n) { wz_set_bench_thread_maximum(n); }
  ~ThreadLimit() { wz_set_bench_thread_maximum(0); }
};

// An in-place opcode that adds a constant, counts its calls and can fail.
class AddOpcode : public dng_inplace_opcode {
 public:
  explicit AddOpcode(real32 add) : dng_inplace_opcode(0, 0x01030000, 0), fAdd(add) {}
  uint32 BufferPixelType(uint32) override { return ttFloat; }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& area,
                   const dng_int_rect&) override {
    if (fFailAtRow >= 0 && area.t <= fFailAtRow && fFailAtRow < area.b) dng_throw_bad_format("test failure");
    ++fCalls;
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c)
        for (uint32 p = 0; p < buffer.fPlanes; ++p) *buffer.DirtyPixel_T<real32>(r, c, p) += fAdd;
  }
  real32 fAdd;
  int32 fFailAtRow = -1;
  std::atomic<int> fCalls{0};
};

// A filter opcode over part of the image: each sample becomes the mean of
// its left and right neighbours, so it reads one column beyond its area.
class SmoothRowsOpcode : public dng_filter_opcode {
 public:
  explicit SmoothRowsOpcode(const dng_int_rect& area) : dng_filter_opcode(0, 0x01030000, 0), fArea(area) {}
  uint32 BufferPixelType(uint32) override { return ttFloat; }
  dng_int_rect ModifiedBounds(const dng_int_rect& bounds) override { return dng_int_rect_intersection(fArea, bounds); }
  dng_int_rect SrcArea(const dng_int_rect& dst, const dng_int_rect&) override {
    return dng_int_rect(dst.t, dst.l - 1, dst.b, dst.r + 1);
  }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                   const dng_int_rect&) override {
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c)
        for (uint32 p = 0; p < dst.fPlanes; ++p)
          *dst.DirtyPixel_T<real32>(r, c, p) =
              0.5f * (*src.ConstPixel_T<real32>(r, c - 1, p) + *src.ConstPixel_T<real32>(r, c + 1, p));
  }
  dng_int_rect fArea;
};

// An opcode that cannot run on tiles: it marks one pixel by its own
// application, which sees the image as the earlier opcodes left it.
class MarkOpcode : public dng_opcode {
 public:
  MarkOpcode() : dng_opcode(0, 0x01030000, 0) {}
  void Apply(dng_host&, dng_negative&, std::unique_ptr<dng_image>& image) override {
    ++fCalls;
    std::vector<uint8> storage;
    dng_pixel_buffer buffer = BufferOver(dng_int_rect(10, 25, 11, 26), image->Planes(), ttFloat, storage);
    image->Get(buffer);
    *buffer.DirtyPixel_T<real32>(10, 25, 0) += 2.0f;
    image->Put(buffer);
  }
  int fCalls = 0;
};

std::unique_ptr<dng_image> CopyOf(const dng_image& image) { return image.Clone(); }

}  // namespace

// The whole list through pipes equals the library's opcode-by-opcode
// application, for integer and float images and on one and eight workers.
TEST(OpcodeStages, ListMatchesOpcodeByOpcode) {
  struct Case {
    uint32 planes, pixelType, threads;
    real64 tolerance;
  };
  // A 16-bit image is rounded (with dither) once per run instead of once per
  // float opcode: two codes at most.
  const Case cases[] = {{1, ttShort, 1, 2.0}, {1, ttShort, 8, 2.0}, {3, ttFloat, 1, 0.0}, {3, ttFloat, 8, 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.planes << " planes, type " << k.pixelType << ", " << k.threads << " threads");
    ThreadLimit limit(k.threads);
    wz_host host;
    wz_negative negative(host);
    dng_opcode_sequence ours(1), theirs(1);
    FillList(host, ours, k.planes);
    FillList(host, theirs, k.planes);
    std::unique_ptr<dng_image> image = Scene(host, k.planes, k.pixelType);
    std::unique_ptr<dng_image> reference = CopyOf(*image);
    host.ApplyOpcodeList(ours, negative, image);
    theirs.Apply(host, negative, reference);
    ASSERT_TRUE(image);
    EXPECT_LE(MaxDifference(*image, *reference), k.tolerance);
    EXPECT_GT(MaxDifference(*image, *Scene(host, k.planes, k.pixelType)), 100.0 * k.tolerance);
  }
}

// In-place runs write back into the same image; a filter over part of the
// image makes a clone whose other pixels stay as they were; an opcode that
// cannot run on tiles splits the list into two runs around it.
TEST(OpcodeStages, InPlaceFilterAndSplitRuns) {
  wz_host host;
  wz_negative negative(host);
  std::unique_ptr<dng_image> image = Scene(host, 1, ttFloat);
  const dng_image* before = image.get();
  dng_opcode_sequence inplace(1);
  for (int i = 0; i < 3; ++i) inplace.Append(std::make_unique<AddOpcode>(0.125f));
  std::unique_ptr<dng_image> expected = CopyOf(*image);
  inplace.Apply(host, negative, expected);
  wz_apply_opcode_list(host, inplace, negative, image);
  EXPECT_EQ(image.get(), before);
  EXPECT_EQ(MaxDifference(*image, *expected), 0.0);

  dng_opcode_sequence mixed(1);
  mixed.Append(std::make_unique<AddOpcode>(0.25f));
  mixed.Append(std::make_unique<SmoothRowsOpcode>(dng_int_rect(5, 0, 17, 20)));
  auto mark = std::make_unique<MarkOpcode>();
  MarkOpcode* direct = mark.get();
  mixed.Append(std::move(mark));
  mixed.Append(std::make_unique<SmoothRowsOpcode>(dng_int_rect(0, 30, kRows, kCols)));
  std::unique_ptr<dng_image> original = Scene(host, 1, ttFloat);
  image = CopyOf(*original);
  expected = CopyOf(*original);
  mixed.Apply(host, negative, expected);
  wz_apply_opcode_list(host, mixed, negative, image);
  EXPECT_EQ(MaxDifference(*image, *expected), 0.0);
  EXPECT_EQ(direct->fCalls, 2);
}

// When an in-place run fails half way, the error goes on and the image is
// dropped rather than kept half corrected; a failing run into a new image
// leaves the old one whole.
TEST(OpcodeStages, FailedRunNeverLeavesHalfCorrectedImage) {
  ThreadLimit limit(1);
  wz_host host;
  wz_negative negative(host);
  dng_opcode_sequence inplace(1);
  auto failing = std::make_unique<AddOpcode>(0.5f);
  failing->fFailAtRow = kRows - 1;
  inplace.Append(std::move(failing));
  std::unique_ptr<dng_image> image = Scene(host, 1, ttFloat);
  EXPECT_EQ(DngErrorOf([&] { wz_apply_opcode_list(host, inplace, negative, image); }), dng_error_bad_format);
  EXPECT_FALSE(image);

  dng_opcode_sequence filtered(1);
  filtered.Append(std::make_unique<SmoothRowsOpcode>(dng_int_rect(0, 0, kRows, kCols)));
  auto late = std::make_unique<AddOpcode>(0.5f);
  late->fFailAtRow = kRows - 1;
  filtered.Append(std::move(late));
  image = Scene(host, 1, ttFloat);
  const dng_image* before = image.get();
  EXPECT_EQ(DngErrorOf([&] { wz_apply_opcode_list(host, filtered, negative, image); }), dng_error_bad_format);
  ASSERT_EQ(image.get(), before);
  EXPECT_EQ(MaxDifference(*image, *Scene(host, 1, ttFloat)), 0.0);
}

// The areas the stages ask of the stage before them: a partial filter reads
// its neighbourhood only where it changes pixels, and an area wholly outside
// the image is a program error; the in-place stage moves an outside area to
// touch the image.
TEST(OpcodeStages, SourceAreas) {
  wz_host host;
  wz_negative negative(host);
  const dng_int_rect bounds(0, 0, kRows, kCols);
  SmoothRowsOpcode smooth(dng_int_rect(5, 0, 17, 20));
  wz_filter_opcode_stage filter(smooth, negative, ttFloat, bounds, 1);
  EXPECT_EQ(filter.SrcArea(dng_int_rect(0, 0, 10, 10)), dng_int_rect(0, -1, 10, 11));
  EXPECT_EQ(filter.SrcArea(dng_int_rect(0, 30, 10, 40)), dng_int_rect(0, 30, 10, 40));
  EXPECT_EQ(DngErrorOf([&] { filter.SrcArea(dng_int_rect(50, 0, 60, 10)); }), dng_error_program);

  AddOpcode add(1.0f);
  wz_inplace_opcode_stage inplace(add, negative, ttFloat, bounds, 1);
  EXPECT_EQ(inplace.SrcArea(dng_int_rect(-10, -10, -5, -5)), dng_int_rect(-10, -10, 1, 1));
  EXPECT_EQ(inplace.SrcArea(dng_int_rect(45, 60, 50, 70)), dng_int_rect(39, 55, 50, 70));
  EXPECT_EQ(inplace.SrcArea(dng_int_rect(2, 3, 4, 5)), dng_int_rect(2, 3, 4, 5));
}

}  // namespace opcode_stages_test
