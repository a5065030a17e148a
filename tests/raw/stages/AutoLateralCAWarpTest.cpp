// The automatic lateral-CA warp: its tiling and grid cleaning, the mapping
// and identity of a measured grid, the measurement's refusals, and how a
// negative's warp is found in the lens corrections' cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dng/foundation/dng_memory_stream.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "tests/raw/stages/LateralCAScene.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

std::vector<int32> Sizes(const std::vector<int32>& bounds) {
  std::vector<int32> sizes;
  for (size_t i = 1; i < bounds.size(); ++i) sizes.push_back(bounds[i] - bounds[i - 1]);
  return sizes;
}

// A 2 x 2 grid over quarters of the crop: plane 0 moves right by 0.01 ..
// 0.04 crop widths, and down by 0.05 crop heights in the last tile only.
std::unique_ptr<wz_auto_lateral_ca_warp> GridWarp(real32 lastV = 0.05f) {
  std::vector<real32> h[4], v[4];
  h[0] = {0.01f, 0.02f, 0.03f, 0.04f};
  v[0] = {0.0f, 0.0f, 0.0f, lastV};
  h[1] = v[1] = h[2] = v[2] = std::vector<real32>(4, 0.0f);
  return std::make_unique<wz_auto_lateral_ca_warp>(
      2.0, 2, 2, 3, std::vector<dng_real_rect>{{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}},
      h, v);
}

dng_point_real64 Map(const wz_warp_transform& warp, real32 v, real32 h, int32 plane) {
  warp.MapBuffer(&v, &h, 1, 1, 1, plane);
  return {v, h};
}

}  // namespace

TEST(AutoLateralCAWarp, SplitsExtentsIntoTilesOfAbout200) {
  const struct {
    int32 start, end;
    std::vector<int32> sizes;
  } cases[] = {
      {0, 3, {3}},
      {5, 15, {5, 5}},
      {0, 250, {125, 125}},
      {-8, 992, {200, 200, 200, 200, 200}},
      {0, 1001, {201, 200, 200, 200, 200}},
      {0, 1003, {201, 201, 200, 200, 201}},  // first, last, second
      {0, 0, {0}},
  };
  for (const auto& c : cases) {
    const std::vector<int32> bounds = SplitIntoTiles(c.start, c.end);
    EXPECT_EQ(bounds.front(), c.start);
    EXPECT_EQ(bounds.back(), c.end);
    EXPECT_EQ(Sizes(bounds), c.sizes) << c.start << " .. " << c.end;
  }
}

// Poorly covered tiles lean on the neighbours' coverage-weighted mean, by
// how little they cover; uncovered neighbours give a mean of 0.
TEST(AutoLateralCAWarp, LowCoverageMeansLeanOnTheirNeighbours) {
  const std::vector<dng_vector> means = {dng_vector_3(0.2, 0.4, 0.6), dng_vector_3(0.8, 0.8, 0.8),
                                         dng_vector_3(0.1, 0.1, 0.1)};
  const std::vector<dng_vector> half = FillLowCoverageMeans(1, 3, 3, {0.0, 0.5, 0.0}, means);
  for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(half[1][p], 0.4, 1e-7);
  // An uncovered tile takes its neighbour's mean as it came in (0.8), not
  // the neighbour's result.
  for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(half[0][p], 0.8, 1e-7);

  const std::vector<dng_vector> mixed = FillLowCoverageMeans(1, 3, 3, {1.0, 0.25, 0.96}, means);
  EXPECT_EQ(mixed[0], means[0]);
  EXPECT_EQ(mixed[2], means[2]);
  // Neighbour mean (0.2 x 1 + 0.1 x 0.96) / 1.96 per plane, a quarter of the way to its own.
  const real64 n0 = (0.2 + 0.1 * 0.96) / 1.96;
  EXPECT_NEAR(mixed[1][0], n0 + 0.25 * (0.8 - n0), 1e-7);
  EXPECT_EQ(DngErrorOf([&] { FillLowCoverageMeans(2, 2, 3, {0, 0, 0}, means); }), dng_error_program);
}

TEST(AutoLateralCAWarp, SmoothingDropsTheSmallestAndLargestOfEachNeighbourhood) {
  // One tile: nine repeats of it, of which exactly one drops out.
  std::vector<real32> one = {1.0f};
  SmoothDeltaGrid(1, one, {1e-4f}, 1);
  EXPECT_NEAR(one[0], 8.0f / 9.0f, 1e-6f);

  // A spike in a flat 3 x 3 grid disappears from every tile.
  std::vector<real32> spike(9, 0.5f);
  spike[4] = 9.0f;
  SmoothDeltaGrid(3, spike, std::vector<real32>(9, 1.0f), 3);
  for (const real32 d : spike) EXPECT_NEAR(d, 0.5f, 1e-4f);

  // Without weight nothing survives; sizes must match the grid.
  std::vector<real32> unweighted(4, 2.0f);
  SmoothDeltaGrid(2, unweighted, std::vector<real32>(4, 0.0f), 2);
  for (const real32 d : unweighted) EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(DngErrorOf([&] { SmoothDeltaGrid(2, unweighted, std::vector<real32>(4, 1.0f), 3); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { SmoothDeltaGrid(2, unweighted, std::vector<real32>(3, 1.0f), 2); }), dng_error_program);
}

// Tile centres at columns 50 and 150, rows 25 and 75 of a 100 x 200
// reference: displacements of 2, 4, 6, 8 px across and 5 px down in the
// last tile, interpolated between the centres and held beyond them.
TEST(AutoLateralCAWarp, MapsPlanesByTheInterpolatedGridWithinTheClampArea) {
  wz_host host;
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp = GridWarp();
  const dng_int_rect ref(0, 0, 100, 200);
  warp->Initialize(host, ref, ref, ref, ref, ref, ref, false);
  EXPECT_DOUBLE_EQ(warp->ExtraMargin(), 16.0);
  EXPECT_TRUE(warp->IsPlaneDependent());

  const struct {
    real32 v, h;
    int32 plane;
    real32 mv, mh;
  } cases[] = {
      {25, 50, 0, 25, 52},                               // a tile centre
      {50, 100, 0, 51.25f, 105},                         // between all four
      {25, 100, 0, 25, 103},     {90, 190, 0, 95, 198},  // beyond the last centres
      {99, 199, 0, 99, 199},                             // pinned into the clamp area
      {2, 3, 0, 2, 5},                                   // before the first centres
      {40, 120, 1, 40, 120},                             // the reference plane
      {40, 120, -1, 40, 120},                            // one map for all planes
      {40, 120, 2, 40, 120},                             // a plane that does not move
  };
  for (const auto& c : cases) {
    const dng_point_real64 m = Map(*warp, c.v, c.h, c.plane);
    EXPECT_NEAR(m.v, c.mv, 1e-4) << c.v << ", " << c.h << " plane " << c.plane;
    EXPECT_NEAR(m.h, c.mh, 1e-4) << c.v << ", " << c.h << " plane " << c.plane;
  }
  const real32 nan = std::numeric_limits<real32>::quiet_NaN();
  const dng_point_real64 pinned = Map(*warp, nan, nan, 0);
  EXPECT_EQ(pinned.v, 0.0);
  EXPECT_EQ(pinned.h, 0.0);
  EXPECT_EQ(DngErrorOf([&] { Map(*warp, 1, 1, 4); }), dng_error_program);

  // A render at another size scales the displacements with it.
  const dng_int_rect half(0, 0, 50, 100);
  warp->Initialize(host, half, half, half, half, half, half, false);
  EXPECT_NEAR(Map(*warp, 12.5f, 25, 0).h, 26.0, 1e-4);
}

TEST(AutoLateralCAWarp, ClonesAreEqualAndTheFingerprintCoversTheGrid) {
  wz_host host;
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp = GridWarp();
  const std::unique_ptr<wz_warp_transform> clone = warp->Clone();
  EXPECT_TRUE(clone->IsEqual(*warp));
  EXPECT_TRUE(warp->IsEqual(*clone->Clone()));
  EXPECT_DOUBLE_EQ(clone->Aspect(), 2.0);
  EXPECT_FALSE(GridWarp(0.06f)->IsEqual(*warp));

  // Before any Initialize: rows, columns, a zero reference rectangle, then
  // four 64-bit reals a tile and the planes' displacements.
  dng_memory_stream stream(gDefaultDNGAllocator);
  warp->PutFingerprintData(stream);
  EXPECT_EQ(stream.Length(), 6u * 4 + 4u * 4 * 8 + 3u * 2 * 4 * 4);
  stream.SeekForRead(0);
  EXPECT_EQ(stream.ReadUInt32(), 2u);
  EXPECT_EQ(stream.ReadUInt32(), 2u);
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(stream.ReadUInt32(), 0u);
  EXPECT_EQ(stream.ReadReal64(), 0.0);

  const dng_digest16 before = warp->Fingerprint();
  const dng_int_rect ref(0, 0, 100, 200);
  warp->Initialize(host, ref, ref, ref, ref, ref, ref, false);
  EXPECT_NE(warp->Fingerprint(), before);
  EXPECT_TRUE(warp->IsEqual(*clone));
}

TEST(AutoLateralCAWarp, MeasurementRefusesWhatItCannotMeasure) {
  wz_host host;
  const std::unique_ptr<wz_image> image = CASceneFloat(64, 96, {1.0, 1.0, 1.0});
  const dng_int_rect bounds = image->Bounds();
  EXPECT_EQ(DngErrorOf([&] { NewAutoLateralCAWarp(*image, host, dng_int_rect(0, 0, 64, 97), 1.5, 1.0, 0.01); }),
            dng_error_program);
  const std::unique_ptr<wz_image> two = CASceneFloat(64, 96, {1.0, 1.0});
  EXPECT_EQ(DngErrorOf([&] { NewAutoLateralCAWarp(*two, host, bounds, 1.5, 1.0, 0.01); }), dng_error_program);
  EXPECT_EQ(
      NewAutoLateralCAWarp(*CASceneFloat(64, 31, {1.0, 1.0, 1.0}), host, dng_int_rect(0, 0, 64, 31), 1.0, 1.0, 0.01),
      nullptr);
  EXPECT_EQ(
      NewAutoLateralCAWarp(*CASceneFloat(31, 64, {1.0, 1.0, 1.0}), host, dng_int_rect(0, 0, 31, 64), 1.0, 1.0, 0.01),
      nullptr);
}

// Float data through log2(x + offset), cropped: red magnified, blue left as
// green. Displacements come out in crop widths and heights, tiles in crop
// units (the analysis reaches 8 px past the crop).
TEST(AutoLateralCAWarp, MeasuresFloatImagesOverTheCropArea) {
  wz_host host;
  const std::unique_ptr<wz_image> image = CASceneFloat(420, 620, {1.003, 1.0, 1.0});
  const dng_int_rect crop(10, 10, 410, 610);
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp = NewAutoLateralCAWarp(*image, host, crop, 1.5, 1.0, 0.002);
  ASSERT_NE(warp, nullptr);
  ASSERT_EQ(warp->TileRows(), 2u);
  ASSERT_EQ(warp->TileCols(), 3u);
  EXPECT_NEAR(warp->TileRects().front().l, -8.0 / 600.0, 1e-12);
  EXPECT_NEAR(warp->TileRects().back().b, 408.0 / 400.0, 1e-12);
  const std::vector<real32>& h = warp->HDelta(0);
  const std::vector<real32>& v = warp->VDelta(0);
  for (uint32 row = 0; row < 2; ++row) {
    EXPECT_LT(h[row * 3 + 0], -0.0002f);  // leftwards on the left
    EXPECT_NEAR(h[row * 3 + 1], 0.0f, 0.0002f);
    EXPECT_GT(h[row * 3 + 2], 0.0002f);
  }
  for (uint32 col = 0; col < 3; ++col) {
    EXPECT_LT(v[col], -0.0002f);
    EXPECT_GT(v[3 + col], 0.0002f);
  }
  for (uint32 t = 0; t < 6; ++t) {
    EXPECT_EQ(warp->HDelta(1)[t], 0.0f);
    EXPECT_NEAR(warp->HDelta(2)[t], 0.0f, 0.0001f);
    EXPECT_NEAR(warp->VDelta(2)[t], 0.0f, 0.0001f);
  }
}

// Four colour planes on 16-bit tiles: the fourth is measured against green
// like red, here shrunk where red is magnified.
TEST(AutoLateralCAWarp, MeasuresTheFourthPlaneOfFourColourImages) {
  wz_host host;
  const uint32 rows = 300, cols = 420;
  const std::unique_ptr<wz_image> image = CAImage16(CAScenePlanes(rows, cols, {1.003, 1.0, 1.0, 0.997}), rows, cols);
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp =
      NewAutoLateralCAWarp(*image, host, image->Bounds(), 1.4, 1.0, 0.0);
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->Planes(), 4u);
  ASSERT_EQ(warp->TileCols(), 2u);
  for (uint32 row = 0; row < warp->TileRows(); ++row) {
    const uint32 left = row * 2, right = left + 1;
    EXPECT_LT(warp->HDelta(0)[left], -0.0002f);
    EXPECT_GT(warp->HDelta(0)[right], 0.0002f);
    EXPECT_GT(warp->HDelta(3)[left], 0.0002f);
    EXPECT_LT(warp->HDelta(3)[right], -0.0002f);
    EXPECT_NEAR(warp->HDelta(3)[left], -warp->HDelta(0)[left], 0.0003f);
    EXPECT_NEAR(warp->HDelta(2)[left], 0.0f, 0.0001f);
  }
}

namespace {

// Lens corrections that count what the negatives ask of them.
class counting_port : public wz_lens_correction_port {
 public:
  std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key) override {
    ++fLookups;
    return fKept && key == fKey ? fKept->Clone() : nullptr;
  }
  void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) override {
    ++fAdds;
    fKey = key;
    fKept = warp.Clone();
  }
  std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host&, wz_negative&, const wz_params&, bool) override {
    return nullptr;
  }

  int fLookups = 0, fAdds = 0;
  wz_auto_ca_key fKey;
  std::unique_ptr<wz_warp_transform> fKept;
};

struct installed_port {
  explicit installed_port(wz_lens_correction_port* port) { wz_install_lens_corrections(port); }
  ~installed_port() { wz_install_lens_corrections(nullptr); }
};

std::unique_ptr<wz_negative> CANegative(wz_host& host, uint32 rows, uint32 cols, uint8 id) {
  auto n = wz_negative::Make(host);
  n->SetColorChannels(3);
  n->SetStage3Image(CAImage16(CAScenePlanes(rows, cols, {1.002, 1.0, 0.998}), rows, cols));
  n->SetDefaultCropSize(dng_unsigned_rational(cols, 1), dng_unsigned_rational(rows, 1));
  dng_digest16 digest;
  digest.data[0] = id;
  n->SetRawDataUniqueID(digest);
  return n;
}

}  // namespace

// The first negative of some raw data is measured and its warp kept; a
// second negative of the same data gets the kept one without measuring.
TEST(AutoLateralCAWarp, NegativesShareWarpsThroughTheLensCorrectionsCache) {
  wz_host host;
  counting_port port;
  const installed_port installed(&port);
  const std::unique_ptr<wz_negative> first = CANegative(host, 300, 400, 7);
  const std::unique_ptr<wz_warp_transform> measured = MakeAutoLateralCAWarp(host, *first);
  ASSERT_NE(measured, nullptr);
  EXPECT_EQ(port.fAdds, 1);
  EXPECT_EQ(port.fKey.fHash, first->RawDataUniqueID().FoldTo32());

  // Too small to measure: only the cache can answer.
  const std::unique_ptr<wz_negative> same = CANegative(host, 20, 20, 7);
  const std::unique_ptr<wz_warp_transform> cached = MakeAutoLateralCAWarp(host, *same);
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(cached->IsEqual(*measured));
  EXPECT_EQ(port.fAdds, 1);
  EXPECT_EQ(MakeAutoLateralCAWarp(host, *CANegative(host, 20, 20, 8)), nullptr);

  const std::unique_ptr<wz_negative> grey = CANegative(host, 300, 400, 9);
  grey->SetColorChannels(1);
  const int lookups = port.fLookups;
  EXPECT_EQ(MakeAutoLateralCAWarp(host, *grey), nullptr);
  EXPECT_EQ(port.fLookups, lookups);  // not even looked up
}
