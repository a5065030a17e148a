// The tone-map stage on a float image, run with the SSE2 raw kernels
// installed and with the references: its log-tone and upsampling slots
// agree bit for bit, so the images must be identical, in colour and in the
// grey output, on tiles that end off the 4-column blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raw/input/wz_adjust_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// 126 columns leave two over after the last block of four, so each full-width row ends in a
// partial block; both sides are even, so the half-size mask below is exactly 45 x 63.
const dng_int_rect kArea(0, 0, 90, 126);

// The kernel table is shared state, so it is chosen before the pipe is built and run, and the
// references are put back afterwards.
std::vector<real32> Render(const wz_adjust_params& settings, bool toneMapOnly, bool sse2) {
  wz_install_raw_kernels(sse2);
  std::vector<real32> scene;
  // Samples go in plane by plane, then row by row. They run from 0.01 to about 0.871 (0.01 + 0.9 x
  // 22 / 23), so none is zero or negative.
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kArea.b; ++r)
      for (int32 c = 0; c < kArea.r; ++c) scene.push_back(real32(0.01 + 0.9 * ((r + 2 * c + 3 * p) % 23) / 23.0));
  auto image = MakeImage(kArea, 3, ttFloat, scene);
  auto out = RunPipe(
      *image, 3, wz_buffer_32,
      [&](dng_host&, wz_pipe& pipe) {
        wz_image_stats a, b;
        EXPECT_TRUE(AppendStage_ToneMap(
            pipe, settings, 0.0, 1.0 / 4096.0, 1.0 / 65536.0, toneMapOnly, 0, kArea,
            [&](uint32) {
              wz_tone_map_mask m;
              m.level = 1;
              // The mask has a hard vertical edge: columns 0 to 30 hold 1 and columns 31 to 62
              // hold -1.
              std::vector<real32> v;
              for (int32 r = 0; r < kArea.b / 2; ++r)
                for (int32 c = 0; c < kArea.r / 2; ++c) v.push_back(c < kArea.r / 4 ? 1.0f : -1.0f);
              m.image = MakeImage(dng_int_rect(0, 0, kArea.b / 2, kArea.r / 2), 1, ttFloat, v);
              // Fixed statistics give both renders the same inputs, leaving the kernels as the
              // only difference.
              m.logStats.fPerceptualMean = m.filteredStats.fPerceptualMean = -3.0;
              m.logStats.fP0001 = -10.0, m.logStats.fP9999 = 1.0, m.logStats.fMax = 1.5;
              m.logStats.fKeptMean = -3.0, m.logStats.fSkewness = 0.8;
              m.filteredStats.fP0001 = -9.0, m.filteredStats.fP9999 = 0.0;
              return m;
            },
            nullptr, a, b));
      },
      30);
  wz_install_raw_kernels(false);
  return ReadImage<real32>(*out);
}

TEST(ToneMapStageSSE2, RendersAsTheReferences) {
  if (!wz_cpu_current().SSE2) GTEST_SKIP() << "no SSE2";
  // Each row gives shadows, highlights and clarity; the second flips the first two signs and sets
  // clarity to 0.
  const int32 settings[][3] = {{40, -30, 25}, {-20, 50, 0}};
  for (const auto& s : settings)
    for (const bool grey : {false, true}) {
      wz_adjust_params p(wz_defaults_raw);
      p.Set(wz_adjust_param_index_of("Shadows2012"), s[0]);
      p.Set(wz_adjust_param_index_of("Highlights2012"), s[1]);
      p.Set(wz_adjust_param_index_of("Clarity2012"), s[2]);
      const std::vector<real32> ref = Render(p, grey, false), got = Render(p, grey, true);
      // Sizes must match first, since memcmp reads ref.size() samples from both buffers.
      ASSERT_EQ(got.size(), ref.size());
      EXPECT_EQ(std::memcmp(got.data(), ref.data(), ref.size() * sizeof(real32)), 0) << s[0] << " " << grey;
    }
}

}  // namespace
