/*
 * Checks that a shape built from a list of masks agrees with the mask renderer on where it lies,
 * which pixels it covers and how strongly it blends. Context() supplies equal render contexts to
 * both sides, and Rendered() draws the same masks over kArea to give the values that the binary
 * mask and the clone are compared with. The last tests cover an empty mask list, which still
 * clears the mask output, and a failing allocator, after which the outputs must be as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_mask_render.h"
#include "raw/local/wz_masked_shape.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/support/ErrorCode.h"

namespace masked_shape_test {

namespace {

using namespace raw_local_test;

const dng_int_rect kLevel(0, 0, 120, 160);
// 80 rows by 110 columns, starting away from the origin, so results indexed from the wrong corner
// would not match.
const dng_int_rect kArea(20, 30, 100, 140);

// Makes a new context on each call, since a shape takes its context by unique_ptr.
std::unique_ptr<const wz_local_render_context> Context() {
  return std::make_unique<wz_local_render_context>(kLevel, 1.3, 0);
}

// Two feathered dabs: values fall smoothly to 0 at their rims.
const std::vector<wz_mask_ref> kBrush = {Paint({{0.45, 0.4, 0.12f, 0.9f, 0.1f}}),
                                         Paint({{0.55, 0.6, 0.08f, 0.6f, 0.0f}}), Gradient(0.1, 0.2, 0.9, 0.7)};

// The values come back row by row: pixel (r, c) is at (r - 20) * 110 + (c - 30).
std::vector<float> Rendered(const std::vector<wz_mask_ref>& masks) {
  const auto context = Context();
  FloatPlanes p(kArea, 2);
  wz_range_buffer range;
  RenderMaskList(masks, kArea, p.buffer, 0, p.buffer, 1, *context, nullptr, range, gDefaultDNGAllocator, false);
  std::vector<float> v;
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < kArea.r; ++c) v.push_back(p.At(r, c));
  return v;
}

TEST(MaskedShape, BoundsAreThePaintMasksDabs) {
  const wz_masked_shape shape(Context(), kBrush, gDefaultDNGAllocator);
  const auto context = Context();
  dng_int_rect want;
  // Stops before index 2, which is a gradient and must not be cast to a paint mask.
  for (int i = 0; i < 2; ++i) {
    const auto& paint = static_cast<const wz_mask_paint&>(*kBrush[i]);
    want = dng_int_rect_union(want, DabBoundsUnion(paint, *context, 0, 1));
  }
  EXPECT_FALSE(want.IsEmpty());
  EXPECT_TRUE(shape.Bounds() == dng_real_rect(want.t, want.l, want.b, want.r));
  // A gradient adds nothing to the bounds; alone it leaves the zero rectangle.
  const wz_masked_shape ramps(Context(), {Gradient(0.1, 0.2, 0.9, 0.7)}, gDefaultDNGAllocator);
  EXPECT_TRUE(ramps.Bounds() == dng_real_rect(0, 0, 0, 0));
}

TEST(MaskedShape, AnyValueAboveZeroIsInside) {
  const std::vector<wz_mask_ref> brush(kBrush.begin(), kBrush.begin() + 2);
  const wz_masked_shape shape(Context(), brush, gDefaultDNGAllocator);
  // Rows lie 113 bytes apart for 110 pixels, and the spare bytes are expected to keep their 7.
  const int32 step = int32(kArea.Width()) + 3;
  std::vector<uint8> mask(size_t(step) * kArea.Height(), 7);
  shape.RenderMaskBinary8(mask.data(), kArea.t, kArea.l, kArea.Height(), kArea.Width(), step);
  const auto values = Rendered(brush);
  size_t faint = 0;
  for (uint32 r = 0; r < kArea.Height(); ++r)
    for (uint32 c = 0; c < kArea.Width(); ++c) {
      const float v = values[r * kArea.Width() + c];
      ASSERT_EQ(mask[r * step + c], v != 0.0f ? 255 : 0) << r << "," << c;
      // Counts the values that rounding would lose: 0.001 * 255 is 0.255, yet such a pixel must
      // become 255.
      faint += v > 0.0f && v < 0.01f;
    }
  EXPECT_GT(faint, 0u);
  EXPECT_EQ(mask[step - 1], 7);
}

TEST(MaskedShape, TheCloneFollowsTheMasksSoftEdges) {
  const wz_masked_shape shape(Context(), kBrush, gDefaultDNGAllocator);
  const uint32 n = kArea.Width() * kArea.Height();
  std::vector<float> src(2 * n, 0.9f), dst(2 * n, 0.1f);
  shape.RetouchClone32(src.data(), int32(kArea.Width()), int32(n), dst.data(), int32(kArea.Width()), int32(n), 2,
                       kArea.t, kArea.l, kArea.Height(), kArea.Width(), 0.5f);
  const auto values = Rendered(kBrush);
  // The mask value times the opacity 0.5 moves dst from 0.1 towards 0.9: a value of 1 gives 0.5, a
  // value of 0 keeps 0.1.
  for (uint32 i = 0; i < n; ++i)
    for (uint32 p = 0; p < 2; ++p) ASSERT_FLOAT_EQ(dst[p * n + i], 0.1f + 0.8f * (values[i] * 0.5f)) << i;
}

TEST(MaskedShape, NothingRenderedLeavesNothing) {
  const wz_masked_shape shape(Context(), {}, gDefaultDNGAllocator);
  EXPECT_TRUE(shape.Bounds() == dng_real_rect(0, 0, 0, 0));
  std::vector<uint8> mask(64, 9);
  shape.RenderMaskBinary8(mask.data(), 10, 10, 4, 8, 16);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 16; ++c) EXPECT_EQ(mask[r * 16 + c], c < 8 ? 0 : 9);
  std::vector<float> src(32, 1.0f), dst(32, 0.25f);
  shape.RetouchClone32(src.data(), 8, 0, dst.data(), 8, 0, 1, 10, 10, 4, 8, 1.0f);
  EXPECT_EQ(dst, std::vector<float>(32, 0.25f));
}

// Refuses every block.
class FullAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> Allocate(uint64) override { dng_throw_memory_full(); }
};

// The throw has to come before the first write. Even the clearing to 0 that an empty list gets
// must not have happened, so the fill values are compared whole.
TEST(MaskedShape, AFailedBufferWritesNothing) {
  FullAllocator full;
  const wz_masked_shape shape(Context(), kBrush, full);
  std::vector<uint8> mask(64, 9);
  EXPECT_EQ(DngErrorOf([&] { shape.RenderMaskBinary8(mask.data(), 40, 50, 4, 8, 16); }), dng_error_memory_full);
  EXPECT_EQ(mask, std::vector<uint8>(64, 9));
  std::vector<float> src(32, 1.0f), dst(32, 0.25f);
  EXPECT_EQ(DngErrorOf([&] { shape.RetouchClone32(src.data(), 8, 0, dst.data(), 8, 0, 1, 40, 50, 4, 8, 1.0f); }),
            dng_error_memory_full);
  EXPECT_EQ(dst, std::vector<float>(32, 0.25f));
}

}  // namespace

}  // namespace masked_shape_test
