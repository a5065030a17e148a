// The exposure stage on float images, run with the SSE2 raw kernels
// installed and with the references: its tone slots agree bit for bit, so
// the images must be identical, with and without the optional curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raw/input/wz_adjust_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"
#include "raw/stages/wz_stage_exposure.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

class Power : public dng_1d_function {
 public:
  explicit Power(real64 p) : fP(p) {}
  // Negative input is held at 0, because pow of a negative base with a fractional exponent is NaN.
  real64 Evaluate(real64 x) const override { return std::pow(std::max(x, 0.0), fP); }

 private:
  real64 fP;
};

const Power kRolloff(0.5), kDarker(1.2), kLift(0.8), kRed(1.1), kBlue(0.9);

wz_tone_params Params(int32 exposure2012) {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(0x06070000u);
  s.Set(wz_Exposure2012, exposure2012);
  wz_tone_params p;
  p.InitFromSettings(s, true);
  // The statistics are fixed by hand after InitFromSettings and before the exposure is split, so
  // no image is measured. The headroom follows as -0.5 + 1.5 = 1.0.
  p.fStats.fP0001 = -10.0;
  p.fStats.fP9999 = -0.5;
  p.fGreyHeadroom = p.fStats.fP9999 + 1.5;
  p.SplitExposure(0.0, 0.0);
  ExposureRebalance(p);
  return p;
}

std::vector<real32> Render(const std::vector<real32>& scene, const dng_int_rect& area, bool sse2,
                           const wz_tone_params& p, const wz_exposure_curves& curves) {
  // The choice of kernels is global state, so it must be made before the pipe runs; the references
  // are put back afterwards.
  wz_install_raw_kernels(sse2);
  const auto src = MakeImage(area, 3, ttFloat, scene);
  std::vector<real32> out = ReadImage<real32>(*RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_exposure(h, p, curves, 1.0 / 65536.0), true);
  }));
  wz_install_raw_kernels(false);
  return out;
}

TEST(ExposureStageSSE2, RendersAsTheReferences) {
  if (!wz_cpu_current().SSE2) GTEST_SKIP() << "no SSE2";
  // 171 columns are 42 blocks of 4 and 3 left over.
  const dng_int_rect area(0, 0, 130, 171);  // rows end off the 4-column blocks
  std::mt19937 random(11);
  std::uniform_real_distribution<real32> value(0.0f, 1.4f);
  std::vector<real32> scene(size_t(area.Width()) * area.Height() * 3);
  for (real32& v : scene) v = value(random);
  // Even this set has the rolloff; it lacks just the white, black and lift curves.
  wz_exposure_curves none;
  none.fRolloff = &kRolloff;
  wz_exposure_curves all = none;
  all.fWhite = &kDarker;
  all.fBlack[0] = &kRed, all.fBlack[1] = &kDarker, all.fBlack[2] = &kBlue;
  all.fLift = &kLift;
  all.fWhiteClip = 0.9;
  for (const int32 exposure : {0, 150})
    for (const wz_exposure_curves* curves : {&none, &all}) {
      const wz_tone_params p = Params(exposure);
      const std::vector<real32> ref = Render(scene, area, false, p, *curves);
      // A stage that passed its input through would make both renders equal, so the reference must
      // first differ from the scene.
      EXPECT_NE(ref, scene);
      const std::vector<real32> got = Render(scene, area, true, p, *curves);
      // The comparison below reads ref.size() values from both buffers, so a size mismatch has to
      // stop the test here.
      ASSERT_EQ(got.size(), ref.size());
      EXPECT_EQ(std::memcmp(got.data(), ref.data(), ref.size() * sizeof(real32)), 0) << exposure;
    }
}

}  // namespace
