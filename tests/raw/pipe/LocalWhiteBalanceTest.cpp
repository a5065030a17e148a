/*
 * Checks white balance that varies with a local mask, from the lookup tables through the kernels
 * to the pipe stage that uses both. Camera provides the colour spec from which the tables are
 * built around one render white. The kernel tests run on bare arrays and compare with an unmasked
 * kernel or a hand calculation, while the stage test renders one image with and without a
 * temperature correction and compares pixel by pixel. The tables are square grids whose middle
 * entry stands for no local change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/pipe/PipeTestStages.h"
#include "tests/support/ErrorCode.h"

namespace {

// A camera whose raw values are XYZ under D50 scaled per channel.
struct Camera {
  // The profile has to be added before the spec is made, since the spec is built from the
  // negative's copy of it; p is empty after the move.
  explicit Camera(uint32 channels = 3) : negative(dng_negative::Make(host)) {
    negative->SetColorChannels(channels);
    negative->SetLinearResponseLimit(1.0);
    auto p = std::make_unique<dng_camera_profile>();
    dng_matrix m(channels, 3);
    // Three channels get a diagonal of 0.6, 0.8 and 1.0. A fourth row has no column of its own and
    // uses the last one again, with 1.2.
    for (uint32 i = 0; i < channels; ++i) m[i][std::min(i, 2u)] = 0.6 + 0.2 * i;
    p->SetColorMatrix1(m);
    p->SetCalibrationIlluminant1(21);
    negative->AddCameraProfile(std::move(p));
    spec = std::make_unique<dng_color_spec>(*negative, &negative->CameraProfileByIndex(0));
  }
  // The order of the members matters: the negative is made from the host, and the spec from the
  // negative, so they are destroyed in the reverse order.
  dng_host host;
  std::unique_ptr<dng_negative> negative;
  std::unique_ptr<dng_color_spec> spec;
};

const dng_xy_coordinate kWhite = dng_temperature_tint([] {
                                   dng_temperature_tint t;
                                   t.SetTemperature(5000);
                                   t.SetTint(10);
                                   return t;
                                 }())
                                     .ToXY();

// Temperature is the one value set. Amount and active state keep their defaults, which must let
// the correction take effect, or the masked render below would show no change.
wz_local_corrections TemperatureCorrection() {
  wz_local_corrections lists;
  wz_local_correction c;
  c.fValues[wz_local_temperature] = 30;
  lists.fList[0].push_back(c);
  return lists;
}

}  // namespace

// The table centre is the render's own white balance; the last row and
// column repeat; the table needs three or four channels.
TEST(LocalWhiteBalance, TablesAroundTheRenderWhite) {
  Camera camera;
  for (bool small : {false, true}) {
    const wz_white_balance_tables t = wz_build_white_balance_tables(*camera.spec, kWhite, false, small);
    // The grid has n intervals and n + 1 meaningful entries per side; one repeated entry makes the
    // stride 34 or 66.
    const uint32 n = small ? 32 : 64, s = n + 2;
    ASSERT_EQ(t.fTables.size(), 3u);
    EXPECT_EQ(t.fScale, real32(n));
    EXPECT_EQ(t.fStride, s);
    // A copy is given the white point, so the camera's own spec stays as it was for the next
    // round.
    dng_color_spec spec = *camera.spec;
    spec.SetWhitePointXY(kWhite);
    const dng_vector& neutral = spec.CameraNeutralVector();
    // Table entries are channel gains, the reciprocals of the neutral, divided by the largest
    // gain. The centre of one table is therefore 1 and the other two lie at or below it.
    const real64 top = std::max({1 / neutral[0], 1 / neutral[1], 1 / neutral[2]});
    for (uint32 j = 0; j < 3; ++j) {
      const std::vector<real32>& table = t.fTables[j];
      EXPECT_NEAR(table[(n / 2) * s + n / 2], 1 / neutral[j] / top, 1e-4) << j;
      EXPECT_NE(table[0], table[n * s + n]);
      // With the repeated column and row, reading the neighbour of entry n stays inside the table
      // and yields the same value, so interpolation at the far edge needs no special case.
      for (uint32 i = 0; i <= n; ++i) EXPECT_EQ(table[i * s + n + 1], table[i * s + n]);
      for (uint32 k = 0; k < s; ++k) EXPECT_EQ(table[(n + 1) * s + k], table[n * s + k]);
    }
  }
  Camera four(4);
  EXPECT_EQ(wz_build_white_balance_tables(*four.spec, kWhite, true, true).fTables.size(), 4u);
  // (A two-channel negative has no colour spec to ask.)
  Camera one(1);
  EXPECT_EQ(DngErrorOf([&] { wz_build_white_balance_tables(*one.spec, kWhite, false, false); }), dng_error_program);
}

// A mask amount of (nearly) 0 reads the table centre, which gives what the
// unmasked kernel gives.
TEST(LocalWhiteBalance, MaskedKernelAtZeroIsTheUnmaskedKernel) {
  Camera camera;
  const wz_white_balance_tables t = wz_build_white_balance_tables(*camera.spec, kWhite, false, false);
  // Channel order as the tables are: factors relative to the largest.
  const real32 k1 = t.fTables[1][32 * 66 + 32] / t.fTables[0][32 * 66 + 32];
  const real32 k2 = t.fTables[2][32 * 66 + 32] / t.fTables[0][32 * 66 + 32];
  // The unmasked kernel takes its gains relative to channel 2, so both are divided by k2; the 1.0
  // passed after them is the exposure factor.
  const real32 w0 = 1 / k2, w1 = k1 / k2;
  const real32 m[9] = {0.8f, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f, 0.0f, 0.2f, 0.8f};
  const real32 c0[4] = {0.1f, 0.5f, 0.9f, 1.0f}, c1[4] = {0.2f, 0.4f, 0.95f, 0.3f}, c2[4] = {0.05f, 0.6f, 0.7f, 1.0f};
  const real32 tiny[4] = {1e-30f, 1e-30f, -1e-30f, std::nanf("")};
  real32 a[3][4], b[3][4];
  gWZRawKernelTable.ConvertABCtoRGBBlend32(c0, c1, c2, a[0], a[1], a[2], 1, 4, 4, 4, w0, w1, 1.0f, m);
  gWZRawKernelTable.ConvertABCtoRGBLocal32(c0, c1, c2, b[0], b[1], b[2], 1, 4, 4, 4, w0, w1, 1.0f, m, tiny, nullptr, 4,
                                           t.fTables[0].data(), t.fTables[1].data(), t.fTables[2].data(), t.fScale,
                                           t.fStride);
  // The fourth pixel is left out because its mask amount is NaN, for which the unmasked result is
  // no reference.
  for (uint32 p = 0; p < 3; ++p)
    for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(a[p][i], b[p][i], 2e-4f) << p << " " << i;
  // NaN is the lowest amount: a defined, coolest table row.
  for (uint32 p = 0; p < 3; ++p) EXPECT_TRUE(std::isfinite(b[p][3]));
}

// A local temperature correction changes pixels only inside its mask; a
// render without one builds no tables.
TEST(LocalWhiteBalance, TemperatureMaskChangesOnlyItsArea) {
  Camera camera;
  // The white point must be set before the matrix and the neutral are read, as both depend on it.
  // The neutral is held by reference, so the spec must not be given another white afterwards.
  camera.spec->SetWhitePointXY(kWhite);
  const dng_matrix toRGB = wz_camera_to_rimm_matrix(*camera.spec, dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  const dng_vector& neutral = camera.spec->CameraNeutralVector();
  // The box is 20 rows by 25 columns, and with 32-sample tiles its columns 20 to 44 fall into two
  // tiles.
  const dng_int_rect bounds(0, 0, 40, 70), box(10, 20, 30, 45);
  const auto source = std::make_shared<raw_pipe_test::BoxMask>(wz_local_temperature, box, 1.0f);
  wz_image src(bounds, 3, ttFloat, gDefaultDNGAllocator);
  {
    std::vector<real32> v(size_t(bounds.Height()) * bounds.Width() * 3);
    // Values run from 0.2 to just below 0.7, away from both ends of the range, where clipping
    // could hide a change.
    for (size_t i = 0; i < v.size(); ++i) v[i] = 0.2f + 0.5f * real32(i % 97) / 97.0f;
    dng_pixel_buffer b;
    b.fArea = bounds;
    b.fPlanes = 3;
    // Planes are stored one after another here, not interleaved: 1 to the next column, 70 to the
    // next row and 2800 to the next plane.
    b.fColStep = 1;
    b.fRowStep = int32(bounds.Width());
    b.fPlaneStep = int32(bounds.Width() * bounds.Height());
    b.fPixelType = ttFloat;
    b.fPixelSize = 4;
    b.fData = v.data();
    src.Put(b);
  }
  // Both renders share the mask source and are handed tables; they differ in the correction lists
  // alone. The masks are declared before the pipe and so outlive the stage it owns.
  auto render = [&](const wz_local_corrections& lists) {
    wz_local_correction_masks masks(lists, source);
    auto stage = std::make_unique<wz_stage_ABCtoRGB_local>(
        toRGB, neutral, 1.0, 1.0, masks, wz_build_white_balance_tables(*camera.spec, kWhite, false, true));
    // Tables were passed in both cases, so this shows that the stage does not keep them when there
    // is no correction. It is asked before release gives the stage to the pipe.
    EXPECT_EQ(stage->HasTables(), !lists.fList[0].empty());
    auto out = std::make_unique<wz_image>(bounds, 3, ttFloat, gDefaultDNGAllocator);
    raw_pipe_test::ThreadLimit limit(3);
    wz_host host;
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    pipe.AppendStage(stage.release(), true);
    pipe.AppendStage(new wz_stage_put_image(out.get(), false), true);
    pipe.SetFixedTileSize(32);
    pipe.PrepareAndRun(host, bounds, wz_buffer_32);
    return out;
  };
  const auto plain = render(wz_local_corrections{});
  const auto local = render(TemperatureCorrection());
  uint32 changedInside = 0;
  for (int32 r = 0; r < bounds.b; ++r)
    for (int32 c = 0; c < bounds.r; ++c) {
      const bool inside = r >= box.t && r < box.b && c >= box.l && c < box.r;
      bool differs = false;
      for (uint32 p = 0; p < 3; ++p) {
        real32 x, y;
        dng_pixel_buffer one;
        one.fArea = dng_int_rect(r, c, r + 1, c + 1);
        // fPlane selects the plane to read. With a single sample in the buffer the steps are never
        // used to move on.
        one.fPlane = p;
        one.fPlanes = 1;
        one.fRowStep = one.fColStep = one.fPlaneStep = 1;
        one.fPixelType = ttFloat;
        one.fPixelSize = 4;
        one.fData = &x;
        plain->Get(one);
        one.fData = &y;
        local->Get(one);
        // The two renders need to agree only within 1e-3, not bit by bit. One plane that moves
        // further is enough to call the pixel changed.
        differs = differs || std::fabs(x - y) > 1e-3f;
      }
      if (!inside) {
        ASSERT_FALSE(differs) << r << " " << c;
      }
      changedInside += differs;
    }
  // All 500 pixels of the box must have changed, so a mask that is shifted or too small fails here
  // even if nothing outside it moved.
  EXPECT_EQ(changedInside, box.Width() * box.Height());
}

// Four channels: a pixel that clips nowhere is the matrix of the balanced
// channels times the exposure factor.
TEST(LocalWhiteBalance, FourChannelKernelWithoutClipping) {
  const real32 c0[1] = {0.1f}, c1[1] = {0.2f}, c2[1] = {0.3f}, c3[1] = {0.25f};
  const real32* c[4] = {c0, c1, c2, c3};
  real32 o0[1], o1[1], o2[1];
  real32* o[3] = {o0, o1, o2};
  const real32 m[12] = {0.5f, 0.2f, 0.1f, 0.1f, 0.1f, 0.4f, 0.1f, 0.2f, 0.0f, 0.1f, 0.6f, 0.2f};
  const real32* tables[4] = {};
  // No masks and null tables: the gains 2, 1.5, 1.2 and 1 apply directly, followed by the exposure
  // factor 0.5.
  wz_abcd_local_kernel(c, o, 1, 1, 1, nullptr, nullptr, 1, 2.0f, 1.5f, 1.2f, 1.0f, 0.5f, m, tables, 0, 0);
  // The channels times their gains, for example 0.3 * 1.2 = 0.36. Row 0 of the 3 x 4 matrix then
  // gives 0.221, and 0.1105 after exposure.
  const real32 u[4] = {0.2f, 0.3f, 0.36f, 0.25f};
  for (uint32 i = 0; i < 3; ++i) {
    const real32 expected = 0.5f * (m[i * 4] * u[0] + m[i * 4 + 1] * u[1] + m[i * 4 + 2] * u[2] + m[i * 4 + 3] * u[3]);
    EXPECT_NEAR(o[i][0], expected, 1e-6f) << i;
  }
  // A channel far above the clip level is held and the result stays in range.
  const real32 hot[1] = {0.9f};
  // 0.9 times the gain of 2 is 1.8. Unheld, it would take the first output to 0.9 + 0.121 = 1.021
  // at exposure 1, so the upper bound below does depend on the clipping.
  c[0] = hot;
  wz_abcd_local_kernel(c, o, 1, 1, 1, nullptr, nullptr, 1, 2.0f, 1.5f, 1.2f, 1.0f, 1.0f, m, tables, 0, 0);
  for (uint32 i = 0; i < 3; ++i) {
    EXPECT_GE(o[i][0], 0.0f);
    EXPECT_LE(o[i][0], 1.0f);
  }
}
