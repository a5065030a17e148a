// A brush stroke's dabs rendered by the mask renderer beside an independent
// numpy float32 replica of the dab kernel's accumulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "raw/local/wz_mask_render.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace raw_local_test;

TEST(MaskRenderPeer, DabsEqualTheFloat32Replica) {
  const dng_int_rect bounds(0, 0, 300, 400);
  // Wider than high and taller than wide: both ways of placing radii.
  for (const double aspect : {1.25, 0.8}) {
    // A fixed seed per aspect, 1 for 1.25 and 2 for 0.8, gives the same two strokes on each run.
    std::mt19937 rng(aspect > 1.0 ? 1 : 2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Dab> dabs;
    // The stroke starts with an erasing dab, which must be passed over.
    dabs.push_back({0.5, 0.5, 0.1f, -0.7f, 0.2f});
    for (int i = 0; i < 60; ++i) {
      // About one dab in five erases, with a flow down to -1; the others paint with 0.1 to 1.0.
      const float flow = u(rng) < 0.2 ? -float(u(rng)) : float(0.1 + 0.9 * u(rng));
      // Centres run from -0.1 to 1.1, so dabs can cross the edges or miss the image. The braces
      // fix the order of the random draws from left to right.
      dabs.push_back({u(rng) * 1.2 - 0.1, u(rng) * 1.2 - 0.1, float(0.01 + 0.12 * u(rng)), flow, float(u(rng))});
    }
    const wz_mask_ref mask = Paint(dabs);
    wz_local_render_context context(bounds, aspect, 0);
    dng_memory_allocator allocator;
    wz_range_buffer range;
    FloatPlanes ours(bounds, 1);
    ASSERT_TRUE(RenderMask(*mask, bounds, ours.buffer, 0, context, nullptr, range, allocator));

    kestrin_test::TempFolder folder("dab-peer");
    {
      // The block ends the stream's life, so the text is flushed and closed before the replica
      // reads it.
      std::ofstream out(folder / "dabs.txt");
      char line[256];
      std::snprintf(line, sizeof line, "%d %d %d %d %.17g\n", bounds.t, bounds.l, bounds.b, bounds.r, aspect);
      out << line;
      for (const Dab& d : dabs) {
        // Seventeen digits bring a double back bit for bit and nine a float, which the exact
        // comparison below needs.
        std::snprintf(line, sizeof line, "%.17g %.17g %.9g %.9g %.9g\n", d.v, d.h, d.radius, d.flow, d.feather);
        out << line;
      }
    }
    ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", KESTRIN_TEST_DATA "/raw/local/dab_replica.py",
                                        folder / "dabs.txt", folder / "out.f32"}),
              0);
    std::ifstream file(folder / "out.f32", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // One plane of 300 rows by 400 floats without padding, 480000 bytes.
    ASSERT_EQ(bytes.size(), size_t(bounds.Width()) * bounds.Height() * 4);
    double worst = 0.0;
    size_t exact = 0, covered = 0;
    for (int32 r = 0; r < bounds.b; ++r) {
      for (int32 c = 0; c < bounds.r; ++c) {
        float theirs = 0.0f;
        std::memcpy(&theirs, bytes.data() + (size_t(r) * bounds.Width() + c) * 4, 4);
        const float mine = ours.At(r, c);
        // std::max keeps the old value when the difference is not a number, so worst alone would
        // miss a NaN; the count of equal samples would then fall short.
        worst = std::max(worst, std::fabs(double(mine) - theirs));
        exact += mine == theirs;
        covered += mine != 0.0f;
      }
    }
    EXPECT_EQ(worst, 0.0) << "aspect " << aspect;
    EXPECT_EQ(exact, size_t(bounds.Width()) * bounds.Height());
    // Two empty planes would agree as well, so more than a quarter of the 120000 samples must be
    // painted.
    EXPECT_GT(covered, size_t(bounds.Width()) * bounds.Height() / 4);
  }
}

}  // namespace
