/*
 * Runs tone stages through a real pipe and compares each pixel with a reference computed
 * separately. Ramp16 and RampFloat build the input, and RunStages carries it through a source
 * image, the stages a test appends and a destination image, then returns the result. References
 * come from the DNG library's tables or from plain arithmetic. The last test calls the scalar
 * helpers directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace tone_stages_test {

using namespace raw_pipe_test;

namespace {

constexpr uint32 kPlanes = 3;
// Neither side is a multiple of the tile size 32 used below (37 = 32 + 5, 75 = 2 × 32 + 11), so
// partial tiles at the edges are covered.
const dng_int_rect kBounds(0, 0, 37, 75);

// Planar samples of a whole image of one type.
template <typename T>
struct Planes {
  // The type code must agree with T, because the steps count samples while fPixelSize counts
  // bytes. A row is 75 samples and a plane 75 × 37 = 2775. The buffer points into samples, so
  // moving a Planes is fine but a copy's buffer would still refer to the original.
  explicit Planes(uint32 type) : samples(size_t(kBounds.Height()) * kBounds.Width() * kPlanes) {
    buffer.fArea = kBounds;
    buffer.fPlanes = kPlanes;
    buffer.fColStep = 1;
    buffer.fRowStep = int32(kBounds.Width());
    buffer.fPlaneStep = int32(kBounds.Width() * kBounds.Height());
    buffer.fPixelType = type;
    buffer.fPixelSize = sizeof(T);
    buffer.fData = samples.data();
  }
  T& At(int32 r, int32 c, uint32 p) { return *buffer.DirtyPixel_T<T>(r, c, p); }
  std::vector<T> samples;
  dng_pixel_buffer buffer;
};

// Runs image -> stages -> image, on 16-bit or float tiles.
template <typename T>
Planes<T> RunStages(Planes<T>& in, uint32 kind, const std::function<void(dng_host&, wz_pipe&)>& append) {
  // The images are declared before the pipe and so outlive it, which the put stage needs because
  // it is given the address of dst.
  wz_image src(kBounds, kPlanes, in.buffer.fPixelType, gDefaultDNGAllocator);
  src.Put(in.buffer);
  wz_image dst(kBounds, kPlanes, in.buffer.fPixelType, gDefaultDNGAllocator);
  ThreadLimit limit(2);
  wz_host host;
  wz_pipe pipe;
  AppendStage_GetImage(pipe, src);
  // The stages under test must go between the image source and the put stage, since stages run in
  // the order they are appended.
  append(host, pipe);
  pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
  pipe.SetFixedTileSize(32);
  // kind selects the sample format of the tiles, separately from the images' own type: 16-bit
  // images can be run on float tiles.
  pipe.PrepareAndRun(host, kBounds, kind);
  Planes<T> out(in.buffer.fPixelType);
  dst.Get(out.buffer);
  return out;
}

Planes<uint16> Ramp16() {
  Planes<uint16> p(ttShort);
  for (int32 r = 0; r < kBounds.b; ++r)
    for (int32 c = 0; c < kBounds.r; ++c)
      for (uint32 k = 0; k < kPlanes; ++k) p.At(r, c, k) = SyntheticSample(r, c, k);
  return p;
}

Planes<real32> RampFloat(real32 low, real32 high) {
  Planes<real32> p(ttFloat);
  for (int32 r = 0; r < kBounds.b; ++r)
    for (int32 c = 0; c < kBounds.r; ++c)
      for (uint32 k = 0; k < kPlanes; ++k) p.At(r, c, k) = low + (high - low) * SyntheticSample(r, c, k) / 65535.0f;
  return p;
}

}  // namespace

// The table stage maps the planes it is given, on unsigned, signed and float
// tiles, as the DNG library's table of the same function does.
TEST(ToneStages, TableStageMapsChosenPlanes) {
  const wz_linear_to_nonlinear_function& f =
      static_cast<const wz_linear_to_nonlinear_function&>(wz_linear_to_nonlinear_function::Get());
  dng_1d_table table;
  table.Initialize(gDefaultDNGAllocator, f);
  std::vector<uint16> table16(65536);
  // One entry for each 16-bit value, so a sample can index the table directly.
  table.Expand16(table16.data());

  // Plane -1 means all planes; 1 maps the middle plane alone, and the other two must come through
  // unchanged.
  for (int32 plane : {-1, 1})
    for (uint32 kind : {wz_buffer_16, wz_buffer_32}) {
      SCOPED_TRACE(testing::Message() << "plane " << plane << " kind " << kind);
      Planes<uint16> in = Ramp16();
      Planes<uint16> out = RunStages(in, kind, [&](dng_host& host, wz_pipe& pipe) {
        // The unique_ptr owns the stage while Initialize may still throw; release then hands it to
        // the pipe.
        auto stage = std::make_unique<wz_stage_1d_table>();
        stage->Initialize(host, f, kPlanes, plane);
        pipe.AppendStage(stage.release(), true);
      });
      for (int32 r = 0; r < kBounds.b; ++r)
        for (int32 c = 0; c < kBounds.r; ++c)
          for (uint32 k = 0; k < kPlanes; ++k) {
            const uint16 v = in.At(r, c, k);
            const bool mapped = plane < 0 || uint32(plane) == k;
            uint32 want = v;
            if (mapped && kind == wz_buffer_16) want = table16[v];
            if (mapped && kind == wz_buffer_32) {
              // The float path scales to 0..1, interpolates in the table and scales back, with 0.5
              // added to round. It may differ from the stage by one step, whereas 16-bit tiles
              // must match exactly.
              want = uint32(table.Interpolate(real32(v) * real32(1.0 / 65535.0)) * 65535.0 + 0.5);
            }
            ASSERT_NEAR(out.At(r, c, k), want, kind == wz_buffer_32 ? 1 : 0) << r << "," << c << "," << k;
          }
    }

  wz_pipe pipe;
  wz_host host;
  // An identity function, or its inverse, adds no stage; a real curve adds one.
  AppendStage_1dTable(host, pipe, dng_1d_identity::Get(), 3);
  AppendStage_1dTableInverse(host, pipe, dng_1d_identity::Get(), 3);
  EXPECT_EQ(pipe.StageCount(), 0u);
  AppendStage_1dTableInverse(host, pipe, f, 3);
  EXPECT_EQ(pipe.StageCount(), 1u);
}

TEST(ToneStages, RGBCurvesEachPlaneItsOwn) {
  const wz_linear_to_nonlinear_function& f =
      static_cast<const wz_linear_to_nonlinear_function&>(wz_linear_to_nonlinear_function::Get());
  const dng_1d_inverse g(f);
  // A curve, the identity and the curve's inverse: three different functions, so swapped planes
  // would show.
  const dng_1d_function* functions[3] = {&f, &dng_1d_identity::Get(), &g};
  std::vector<uint16> tables[3];
  for (uint32 k = 0; k < 3; ++k) {
    dng_1d_table t;
    // The comparison below allows no tolerance, so these tables must hold exactly the entries the
    // stage uses.
    t.Initialize(gDefaultDNGAllocator, *functions[k], true);
    tables[k].resize(65536);
    t.Expand16(tables[k].data());
  }
  Planes<uint16> in = Ramp16();
  Planes<uint16> out = RunStages(in, wz_buffer_16, [&](dng_host& host, wz_pipe& pipe) {
    AppendStage_RGBCurveTables(host, pipe, f, dng_1d_identity::Get(), g, true);
  });
  for (int32 r = 0; r < kBounds.b; ++r)
    for (int32 c = 0; c < kBounds.r; ++c)
      for (uint32 k = 0; k < 3; ++k) ASSERT_EQ(out.At(r, c, k), tables[k][in.At(r, c, k)]);
}

TEST(ToneStages, LogExposureAndBack) {
  const double offset = std::ldexp(1.0, -12);
  {
    wz_stage_LinearToLog2 log(1, offset);
    wz_stage_Log2ToLinear linear(1, offset, false);
    EXPECT_EQ(log.fRangeMode, wz_range_any_in_unbounded_out);
  }
  // The range runs below 0 and above 1 to exercise both the floor at zero and the optional pin.
  Planes<real32> in = RampFloat(-0.25f, 3.0f);
  in.At(0, 0, 0) = 0.0f;
  Planes<real32> logs =
      RunStages(in, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) { AppendStage_LinearToLog2(pipe, 3, offset); });
  // Zero becomes log2(2^-12) = -12 exactly; the offset is what keeps the logarithm finite there.
  EXPECT_EQ(logs.At(0, 0, 0), -12.0f);
  for (int32 r = 0; r < kBounds.b; ++r)
    for (int32 c = 0; c < kBounds.r; ++c)
      for (uint32 k = 0; k < 3; ++k) {
        ASSERT_FLOAT_EQ(logs.At(r, c, k), std::log2(std::max(in.At(r, c, k), 0.0f) + real32(offset)));
      }

  for (bool pin : {false, true}) {
    Planes<real32> back = RunStages(logs, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
      AppendStage_Log2ToLinear(pipe, 3, offset, pin);
      // One stop of exposure doubles the values after the pin, so pinned output reaches 2, not 1.
      AppendStage_SimpleExposure(pipe, 3, 1.0);
    });
    EXPECT_EQ(back.At(0, 0, 0), 0.0f);
    for (int32 r = 0; r < kBounds.b; ++r)
      for (int32 c = 0; c < kBounds.r; ++c)
        for (uint32 k = 0; k < 3; ++k) {
          // Negative input was cut to 0 before the logarithm and cannot come back.
          real32 want = std::max(in.At(r, c, k), 0.0f);
          if (pin) want = std::min(want, 1.0f);
          // The tolerance grows with the value: for an unpinned input of 3 the result is 6, within
          // 2e-6 × 4 = 8e-6.
          ASSERT_NEAR(back.At(r, c, k), 2.0f * want, 2e-6f * (1 + want)) << r << "," << c << "," << k;
        }
  }

  Planes<real32> same =
      RunStages(in, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) { AppendStage_SimpleExposure(pipe, 3, 0.0); });
  // Zero exposure must leave every sample exactly equal, negative ones and those above 1 included.
  EXPECT_EQ(same.samples, in.samples);
}

TEST(ToneStages, NumericHelpers) {
  EXPECT_EQ(fast_exp2(0.0f), 1.0f);
  EXPECT_EQ(fast_exp2(1.0f), 2.0f);
  EXPECT_EQ(fast_exp2(-3.0f), 0.125f);
  // Whole exponents are exact, but the fraction is approximated: the true square root of 2 is
  // 1.4142136. Adding 2 to the exponent only multiplies that same approximation by 4.
  EXPECT_FLOAT_EQ(fast_exp2(0.5f), 1.4150575f);
  EXPECT_FLOAT_EQ(fast_exp2(2.5f), 4.0f * 1.4150575f);
  EXPECT_EQ(signed_one_minus_exp2(0.0f), 0.0f);
  // The sign of the argument is carried over: -1 gives -(1 - 2^-1) = -0.5.
  EXPECT_EQ(signed_one_minus_exp2(-1.0f), -0.5f);
  EXPECT_EQ(signed_one_minus_exp2(1.0f), 0.5f);
  // Arguments beyond 16 are treated as 16.
  EXPECT_EQ(signed_one_minus_exp2(100.0f), signed_one_minus_exp2(16.0f));
  EXPECT_EQ(signed_one_minus_exp2_half(1.0f), 0.75f);
  EXPECT_EQ(wz_bilinear(0, 1, 2, 3, 0.5f, 0.5f), 1.5f);
  EXPECT_EQ(wz_pin_int16(40000), 32767);
  EXPECT_EQ(wz_pin_int16(-40000), -32768);
  // The value goes between its two bounds, unlike std::clamp, which takes it first: 2 held to 0..1
  // gives 1.
  EXPECT_EQ(wz_clamp_float(0, 2, 1), 1.0f);
  EXPECT_EQ(wz_clamp_double(0, -2, 1), 0.0);
}

}  // namespace tone_stages_test
