/*
 * Builds small one-plane float images from formulas, runs them through the pyramid classes and the
 * remap stage, and reads single samples back to compare. The main path is image to Gaussian
 * pyramid, from there to a Laplacian pyramid either directly or through the local filter, and back
 * to an image by Collapse. The expected numbers follow from the formulas, so a change to Texture
 * shifts several of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pyramid.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/support/ErrorCode.h"

namespace {

// The formula gets absolute coordinates, so an image that does not start at the origin holds the
// same values at the same positions. Being a plain function pointer, it accepts lambdas only if
// they capture nothing.
std::unique_ptr<dng_simple_image> FloatScene(const dng_int_rect& bounds, double (*f)(int32, int32)) {
  auto image = std::make_unique<dng_simple_image>(bounds, 1, ttFloat, gDefaultDNGAllocator);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      *const_cast<dng_pixel_buffer&>(image->Buffer()).DirtyPixel_T<real32>(r, c) = real32(f(r, c));
  return image;
}

// Reads through a buffer of one pixel laid over a local variable. The steps are left unset because
// the only sample sits at the buffer's start.
float Sample(const dng_image& image, int32 r, int32 c) {
  dng_pixel_buffer b;
  real32 v = 0;
  b.fArea = dng_int_rect(r, c, r + 1, c + 1);
  b.fPlanes = 1;
  b.fPixelType = ttFloat;
  b.fPixelSize = 4;
  b.fData = &v;
  image.Get(b);
  return v;
}

// A step from 0.4 to 0.7 after column 60 with a ripple of at most 0.02 on it. In an image 300
// wide, columns 61 to 299 lie past the step, 239 in all, so the mean is about 0.639.
double Texture(int32 r, int32 c) { return 0.4 + 0.3 * (c > 60) + 0.02 * std::sin(r * 1.3) * std::cos(c * 0.9); }

TEST(GaussianPyramid, HalvesDownToOnePixel) {
  wz_host host;
  const auto image = FloatScene(dng_int_rect(0, 0, 200, 300), Texture);
  wz_gaussian_pyramid g;
  g.Build(host, *image, 16);
  // Sizes are halved rounding up, 25 to 13 and 75 to 38, and a side that has reached 1 stays there
  // while the other shrinks. The 1 x 1 level ends the pyramid at ten levels, before the limit of
  // 16.
  const int32 heights[] = {200, 100, 50, 25, 13, 7, 4, 2, 1, 1}, widths[] = {300, 150, 75, 38, 19, 10, 5, 3, 2, 1};
  ASSERT_EQ(g.LevelCount(), 10u);
  for (uint32 i = 0; i < 10; ++i) EXPECT_EQ(g.LevelBounds(i), dng_int_rect(0, 0, heights[i], widths[i])) << i;
  EXPECT_EQ(g.StatsLevel(), 1u);
  // The blur keeps the mean: the last level is the image's mean.
  EXPECT_NEAR(Sample(g.LastLevel(), 0, 0), 0.4 + 0.3 * 239.0 / 300.0, 0.02);

  wz_gaussian_pyramid three;
  three.Build(host, *image, 3);
  EXPECT_EQ(three.LevelCount(), 3u);
  EXPECT_EQ(DngErrorOf([&] { three.Level(5); }), dng_error_program);
  wz_laplacian_pyramid empty;
  EXPECT_EQ(DngErrorOf([&] { empty.LastLevel(); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { empty.Collapse(host); }), dng_error_program);
}

// Taking the detail out and adding it back gives the image again, also for
// an image not starting at the origin and of odd size.
TEST(LaplacianPyramid, CollapsesBackToItsInput) {
  wz_host host;
  // The second image has 77 rows and 125 columns, so halving has to round from the first level on.
  for (const dng_int_rect bounds : {dng_int_rect(0, 0, 64, 96), dng_int_rect(3, 5, 80, 130)}) {
    const auto image = FloatScene(bounds, Texture);
    wz_gaussian_pyramid g;
    g.Build(host, *image, 16);
    wz_laplacian_pyramid l;
    l.BuildFromGaussian(host, g);
    EXPECT_EQ(l.LevelCount(), g.LevelCount());
    // Notes level and width of each image handed over. The smallest level is where rebuilding
    // starts and is not reported, hence one entry fewer than there are levels.
    struct : wz_pyramid_job {
      void Run(dng_host&, const dng_image& image, uint32 level) override { seen.push_back({level, image.Width()}); }
      std::vector<std::pair<uint32, uint32>> seen;
    } job;
    const std::unique_ptr<dng_image> back = l.Collapse(host, &job);
    ASSERT_EQ(back->Bounds(), bounds);
    // The job sees each rebuilt level, from the second smallest up to level 0.
    ASSERT_EQ(job.seen.size(), l.LevelCount() - 1);
    EXPECT_EQ(job.seen.back(), std::make_pair(0u, bounds.Width()));
    for (int32 r = bounds.t; r < bounds.b; ++r)
      for (int32 c = bounds.l; c < bounds.r; ++c) ASSERT_NEAR(Sample(*back, r, c), Sample(*image, r, c), 2e-6);
  }
}

TEST(LocalLaplacianFilter, RemapsDetailAroundEachLevel) {
  wz_host host;
  const dng_int_rect bounds(0, 0, 64, 128);
  const auto image = FloatScene(bounds, Texture);
  // Peak-to-peak value over rows 20 to 43 and the given columns; columns 10 to 49 keep clear of
  // the step at 61.
  auto spread = [&](const dng_image& im, int32 c0, int32 c1) {
    double lo = 1e9, hi = -1e9;
    for (int32 r = 20; r < 44; ++r)
      for (int32 c = c0; c < c1; ++c)
        lo = std::min<double>(lo, Sample(im, r, c)), hi = std::max<double>(hi, Sample(im, r, c));
    return hi - lo;
  };
  // An identity remapping: the bands' weights add up to one at every level.
  wz_laplacian_filter_params identity;
  identity.fAlpha = 1.0, identity.fBeta = 1.0, identity.fSigma = 0.05;
  wz_gaussian_pyramid g;
  g.Build(host, *image, 16);
  wz_laplacian_pyramid l;
  // Fills l from g and leaves the collapse to the caller, whereas LaplacianPyramidFilter below
  // goes from image to image.
  LocalLaplacianFilter(host, g, l, 0.0, 1.0, 0.5, identity);
  const std::unique_ptr<dng_image> same = l.Collapse(host);
  for (int32 r = 0; r < 64; ++r)
    for (int32 c = 0; c < 128; ++c) ASSERT_NEAR(Sample(*same, r, c), Sample(*image, r, c), 1e-4) << r << "," << c;

  // In units of about a level per unit (as log-scaled images have), alpha
  // below 1 raises the small detail, and the large step stays a step.
  const auto stops = FloatScene(bounds, [](int32 r, int32 c) { return 10.0 * Texture(r, c); });
  wz_laplacian_filter_params detail;
  // The ripple is now at most 0.2 either way, below sigma, so alpha acts on it; the step of 3.0 is
  // six sigma, and a beta of 1 keeps its height.
  detail.fAlpha = 0.5, detail.fBeta = 1.0, detail.fSigma = 0.5;
  const std::unique_ptr<dng_image> out = LaplacianPyramidFilter(host, *stops, 0.0, 10.0, 5.0, detail);
  EXPECT_GT(spread(*out, 10, 50), 1.4 * spread(*stops, 10, 50));
  EXPECT_NEAR(Sample(*out, 32, 100) - Sample(*out, 32, 20), 3.0, 0.5);  // the texture rides on it
}

TEST(RemapStage, ClampsOrBendsDetail) {
  wz_host host;
  auto image = FloatScene(dng_int_rect(0, 0, 1, 4), [](int32, int32 c) { return 0.5 + 0.025 * (c - 1); });
  // Captures the image by reference, so assigning a new one below changes what the next run reads.
  auto run = [&](double alpha, double beta) {
    wz_laplacian_filter_params p;
    p.fAlpha = alpha, p.fBeta = beta, p.fSigma = 0.1;
    auto out = std::make_unique<dng_simple_image>(image->Bounds(), 1, ttFloat, gDefaultDNGAllocator);
    wz_pipe pipe;
    wz_stage_get_image reader(*image);
    wz_stage_remap remap(p, 0.5f, 1);
    wz_stage_put_image writer(out.get(), false);
    pipe.AppendStage(&reader, false);
    pipe.AppendStage(&remap, false);
    pipe.AppendStage(&writer, false);
    pipe.PrepareAndRun(host, image->Bounds(), wz_buffer_32, wz_buffer_none);
    return out;
  };
  const auto bent = run(0.5, 1.0);  // a difference of sigma / 4 becomes sigma / 2
  EXPECT_NEAR(Sample(*bent, 0, 2), 0.55, 1e-6);
  EXPECT_NEAR(Sample(*bent, 0, 0), 0.45, 1e-6);
  EXPECT_NEAR(Sample(*bent, 0, 1), 0.5, 1e-7);
  // The differences from 0.5 are -0.3, -0.1, 0.1 and 0.3. With beta 0, whatever exceeds sigma is
  // cut to it, so the ends land on 0.4 and 0.6.
  image = FloatScene(dng_int_rect(0, 0, 1, 4), [](int32, int32 c) { return 0.2 + 0.2 * c; });
  const auto clamped = run(1.0, 0.0);
  EXPECT_NEAR(Sample(*clamped, 0, 0), 0.4, 1e-6);
  EXPECT_NEAR(Sample(*clamped, 0, 3), 0.6, 1e-6);
}

}  // namespace
