// One heal spot of radius 0.05 (of the longer side) on a 24 MP image, on 1
// and 8 threads, beside OpenCV's seamless clone of the same spot (8-bit,
// its own threads); and the copy-in of 100 cached spots into one 512-pixel
// tile beside a plain read of the tile.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <memory>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_heal_spot.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/support/ThreadedDngHost.h"

namespace heal_bench {

namespace {

const dng_int_rect kBounds(0, 0, 4000, 6000);
// 300 pixels. Spot and source lie 1200 columns apart on the same row, so the two circles do not
// overlap.
constexpr double kRadius = 0.05 * 6000.0;
const dng_point_real64 kSpot(2000.0, 2000.0), kSource(2000.0, 3200.0);

// Values stay between 12000 and 31840, which fits 16 bits, and the OpenCV benchmark's shift by 8
// turns them into 46 to 124. The plane number shifts the sine, so the three colours differ.
uint16 Texture(int32 r, int32 c, uint32 p) {
  return uint16(20000 + 8000 * std::sin(0.05 * r + p) * std::cos(0.03 * c) + ((r * 31 + c * 17) % 97) * 40);
}

std::unique_ptr<dng_image> MakeTextured(dng_host& host) {
  std::unique_ptr<dng_image> image = HostMakeImage(host, kBounds, 3, ttShort);
  // The image is filled in eight strips of 500 rows, so the working buffer never needs the whole
  // image. The block owns the memory that b points to and must live until Put has copied it.
  for (int32 t = 0; t < kBounds.b; t += 500) {
    const dng_int_rect strip(t, 0, std::min(t + 500, kBounds.b), kBounds.r);
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, strip);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = strip.t; r < strip.b; ++r)
        for (int32 c = strip.l; c < strip.r; ++c) *b.DirtyPixel_T<uint16>(r, c, p) = Texture(r, c, p);
    image->Put(b);
  }
  return image;
}

void BM_HealSpot(benchmark::State& state) {
  kestrin_test::ThreadedDngHost host(uint32(state.range(0)));
  const std::unique_ptr<dng_image> original = MakeTextured(host);
  const wz_ellipse shape(kSpot.v, kSpot.h, kRadius, kRadius, 0.0);
  // The offset leads from the spot to its source: 0 rows and 1200 columns.
  const dng_int_point offset(int32(kSource.v - kSpot.v), int32(kSource.h - kSpot.h));
  for (auto _ : state) {
    state.PauseTiming();
    // The spot is healed in place, with one image as both source and target. Without a new clone,
    // the second iteration would start from pixels that are already healed.
    std::unique_ptr<dng_image> image = original->Clone();
    state.ResumeTiming();
    HealSpot(host, *image, *image, kBounds, kBounds, shape, offset, 1.0);
  }
}

void BM_SeamlessClone(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  cv::Mat image(kBounds.Height(), kBounds.Width(), CV_8UC3);
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c)
      for (int p = 0; p < 3; ++p) image.at<cv::Vec3b>(r, c)[p] = uint8(Texture(r, c, uint32(p)) >> 8);
  // The source's patch with its circle, placed over the spot.
  const int side = int(2 * kRadius) + 8;
  // The patch is 608 pixels square, leaving 4 around the circle, and starts at column 2896 and row
  // 1696. OpenCV takes x before y, so the horizontal part comes first here and in the points
  // below.
  const cv::Rect from(int(kSource.h) - side / 2, int(kSource.v) - side / 2, side, side);
  const cv::Mat patch = image(from).clone();
  cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
  cv::circle(mask, cv::Point(side / 2, side / 2), int(kRadius), cv::Scalar(255), cv::FILLED);
  cv::Mat out;
  for (auto _ : state) {
    // The result goes to a separate image and the target stays as it was, so no new copy is needed
    // for each iteration.
    cv::seamlessClone(patch, image, mask, cv::Point(int(kSpot.h), int(kSpot.v)), out, cv::NORMAL_CLONE);
    benchmark::DoNotOptimize(out.data);
  }
}

struct spotted_negative {
  spotted_negative() : negative(wz_negative::Make(host)) {
    // Stopping before starting gives each instance its own cache, whatever an earlier benchmark
    // left running.
    wz_retouch_cache_stop();
    wz_retouch_cache_start(500000000);
    negative->SetDefaultCropSize(dng_unsigned_rational(uint32(kBounds.Width()), 1),
                                 dng_unsigned_rational(uint32(kBounds.Height()), 1));
    dng_digest16 id;
    id.data[0] = 7;
    negative->SetRawDataUniqueID(id);
    negative->SetStage3Image(MakeTextured(host));
    // 100 clone spots of radius 0.01 over a 10 x 10 grid.
    for (int i = 0; i < 100; ++i) {
      // The integer division picks the row and the remainder the column: spot 37 lies at v = 0.05
      // + 0.27 = 0.32 and h = 0.05 + 0.63 = 0.68. Its source is 0.03 further down.
      const double v = 0.05 + 0.09 * (i / 10), h = 0.05 + 0.09 * (i % 10);
      wz_retouch_area a(dng_point_real64(v, h), 0.01, kWZSpotClone);
      a.SetSource(kWZSourceSetExplicitly, dng_point_real64(v + 0.03, h));
      spots.Append(a);
    }
    // Comes last because it needs the finished spots and a negative that already has its crop, id
    // and image. The keys it fills in are what the copy-in uses later.
    wz_retouch_cache::Instance()->Prepare(host, *negative, 0, spots, keys);
  }
  ~spotted_negative() {
    // The keys are given back while the cache still exists, and only then is it stopped.
    wz_retouch_cache::Instance()->ReleaseKeys(keys, true);
    wz_retouch_cache_stop();
  }
  // Declared before the negative because members are built in this order and the negative is made
  // from the host. It is also destroyed after it.
  kestrin_test::ThreadedDngHost host{8};
  std::unique_ptr<wz_negative> negative;
  wz_retouch_list spots;
  wz_retouch_key_list keys;
};

// A 512-pixel tile holding one spot's patch, read plainly (0) or with the
// 100 spots copied in (1).
void BM_CopyInTile(benchmark::State& state) {
  spotted_negative s;
  const dng_image& image = *s.negative->Stage3Image();
  const dng_int_rect tile(1600, 2400, 2112, 2912);
  dng_pixel_buffer b;
  const auto block = MakeBufferForImage(b, s.host, image, tile);
  const std::shared_ptr<wz_retouch_cache> cache = wz_retouch_cache::Instance();
  for (auto _ : state) {
    // Both variants read the tile afresh, so each copy-in starts from untouched pixels and the
    // difference between the two times is the cost of the spots.
    image.Get(b);
    if (state.range(0)) cache->CopyIntoBuffer(b, tile, s.keys, 0);
    benchmark::DoNotOptimize(b.fData);
  }
}

}  // namespace

// Wall time is used because the work is spread over threads, while the library's processor time
// covers only the calling one by default.
BENCHMARK(BM_HealSpot)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeamlessClone)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyInTile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace heal_bench

KESTRIN_BENCH_MAIN()
