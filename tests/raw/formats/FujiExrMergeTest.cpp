// The EXR high-resolution merge: two half-size images on a checkerboard of
// twice the size, filled and smoothed, against a reference worked out here
// on the unbounded plane the pipe's repeated edges stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_fuji_exr_merge.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/RafImages.h"
#include "tests/support/ThreadedDngHost.h"

namespace fuji_exr_merge_test {

namespace {

// Three planes, plane p of pixel (y, x) = f(p, y, x).
template <typename F>
std::unique_ptr<dng_image> Image(dng_host& host, int32 h, int32 w, F f) {
  // The planes are interleaved: plane p of pixel (y, x) lies at (y * w + x) * 3 + p, the layout
  // that At reads back.
  std::vector<uint16> samples(size_t(h) * w * 3);
  for (int32 y = 0; y < h; ++y)
    for (int32 x = 0; x < w; ++x)
      for (uint32 p = 0; p < 3; ++p) samples[(size_t(y) * w + x) * 3 + p] = uint16(f(p, y, x));
  return kestrin_test::RafThreePlaneImage(host, h, w, samples);
}

// Sample (y, x, p) of an interleaved three-plane vector of width w.
uint16 At(const std::vector<uint16>& s, int32 w, int32 y, int32 x, uint32 p) { return s[(size_t(y) * w + x) * 3 + p]; }

// The merged plane p of A and B (h x w each), by the stages' arithmetic on
// the plane with A and B repeated beyond their edges.
std::vector<int32> Reference(const std::vector<uint16>& a, const std::vector<uint16>& b, int32 h, int32 w, uint32 p,
                             int32 smoothings) {
  // The margin m stands for the plane beyond the edges. The fill uses up 2 sites of it and each
  // smoothing one more, so 6 is enough for at most four smoothings; more would need a wider
  // margin.
  const int32 m = 6, H = 2 * h + 2 * m, W = 2 * w + 2 * m;
  std::vector<int32> g(size_t(H) * W);
  // Lets the loops use the output's coordinates, which run from -m; adding m keeps the index from
  // going negative.
  const auto at = [&](std::vector<int32>& v, int32 y, int32 x) -> int32& { return v[size_t(y + m) * W + x + m]; };
  for (int32 y = -m; y < 2 * h + m; ++y)
    for (int32 x = -m; x < 2 * w + m; ++x) {
      // Halving gives the source pixel and the clamp repeats the edge: site -1 halves to -1 and
      // becomes row 0, and site 2 * h becomes row h - 1.
      const int32 sy = std::clamp(y >> 1, 0, h - 1), sx = std::clamp(x >> 1, 0, w - 1);
      const bool oddY = y & 1, oddX = x & 1;
      // Samples of A go to the sites with both coordinates odd, samples of B to those with both
      // even. The other half of the sites stays 0 until the fill.
      at(g, y, x) = oddY && oddX ? At(a, w, sy, sx, p) : !oddY && !oddX ? At(b, w, sy, sx, p) : 0;
    }
  for (int32 y = -m + 2; y < 2 * h + m - 2; ++y)
    for (int32 x = -m + 2; x < 2 * w + m - 2; ++x) {
      // Sites whose coordinates add up to an even number hold samples and are kept. The fill reads
      // only such sites, since the direct and the knight's-move neighbours of an odd site are all
      // even, so working in place doesn't depend on the order.
      if (((y + x) & 1) == 0) continue;
      const int32 d = at(g, y, x - 1) + at(g, y, x + 1) + at(g, y - 1, x) + at(g, y + 1, x);
      const int32 k = at(g, y - 2, x - 1) + at(g, y - 2, x + 1) + at(g, y + 2, x - 1) + at(g, y + 2, x + 1) +
                      at(g, y - 1, x - 2) + at(g, y - 1, x + 2) + at(g, y + 1, x - 2) + at(g, y + 1, x + 2);
      // Four direct neighbours at weight 4 less eight others at weight 1 leave 8, which the shift
      // divides out; the 4 added rounds. Strong contrast can push the result outside 16 bits
      // either way, hence the clamp.
      at(g, y, x) = std::clamp((4 * d + 4 - k) >> 3, 0, 65535);
    }
  for (int32 s = 0; s < smoothings; ++s) {
    // Smoothing writes to a copy, because every site must see its neighbours' values from before
    // this pass. The weights 1, 2 and 4 add up to 16, and the 8 added rounds.
    std::vector<int32> next = g;
    // Each pass starts one site further in, as the outermost sites of the previous result have no
    // full set of valid neighbours.
    const int32 edge = 3 + s;
    for (int32 y = -m + edge; y < 2 * h + m - edge; ++y)
      for (int32 x = -m + edge; x < 2 * w + m - edge; ++x)
        at(next, y, x) =
            (at(g, y - 1, x - 1) + at(g, y - 1, x + 1) + at(g, y + 1, x - 1) + at(g, y + 1, x + 1) +
             2 * (at(g, y - 1, x) + at(g, y + 1, x) + at(g, y, x - 1) + at(g, y, x + 1)) + 4 * at(g, y, x) + 8) >>
            4;
    g = std::move(next);
  }
  std::vector<int32> out;
  for (int32 y = 0; y < 2 * h; ++y)
    for (int32 x = 0; x < 2 * w; ++x) out.push_back(at(g, y, x));
  return out;
}

// The merge with or without the fill, unsmoothed.
std::vector<uint16> PartialMerge(dng_host& host, const dng_image& a, const dng_image& b, bool fill) {
  // The doubled size is taken from the bottom and right bounds, so the inputs must start at 0, 0.
  std::unique_ptr<dng_image> out = host.MakeImage(dng_int_rect(0, 0, 2 * a.Bounds().b, 2 * a.Bounds().r), 3, ttShort);
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_two_images(a, b), true);
  pipe.AppendStage(new wz_stage_fuji_exr_hr_merge, true);
  // Without this stage the empty sites can be seen as zeros, and the placement is tested apart
  // from the fill.
  if (fill) pipe.AppendStage(new wz_stage_fuji_exr_hr_fill, true);
  pipe.AppendStage(new wz_stage_put_image(out.get(), false), true);
  pipe.PrepareAndRun(host, out->Bounds());
  return dng_test::ImageSamples16(*out);
}

}  // namespace

TEST(FujiExrMerge, TwoByTwoInputsLandOnTheCheckerboard) {
  kestrin_test::ThreadedDngHost host(1);
  // The value names its own source: A starts at 1000 and B at 5000, then come the plane, row and
  // column. Site (3, 1) of plane 2 must hold A(1, 0), that is 1000 + 200 + 10 + 0 = 1210.
  const auto a = Image(host, 2, 2, [](uint32 p, int32 y, int32 x) { return 1000 + 100 * p + 10 * y + x; });
  const auto b = Image(host, 2, 2, [](uint32 p, int32 y, int32 x) { return 5000 + 100 * p + 10 * y + x; });
  const std::vector<uint16> m = PartialMerge(host, *a, *b, false);
  ASSERT_EQ(m.size(), 4u * 4 * 3);
  for (int32 y = 0; y < 4; ++y)
    for (int32 x = 0; x < 4; ++x)
      for (uint32 p = 0; p < 3; ++p) {
        const int32 want = (y & 1) && (x & 1)     ? 1000 + 100 * p + 10 * (y >> 1) + (x >> 1)
                           : !(y & 1) && !(x & 1) ? 5000 + 100 * p + 10 * (y >> 1) + (x >> 1)
                                                  : 0;
        EXPECT_EQ(At(m, 4, y, x, p), want) << y << " " << x << " " << p;
      }
  EXPECT_EQ(wz_fuji_merge_exr_hr(host, *a, *b)->Bounds(), dng_int_rect(0, 0, 4, 4));
}

TEST(FujiExrMerge, FillsClampToTheSampleRange) {
  kestrin_test::ThreadedDngHost host(1);
  // Site (3, 4): its direct neighbours are A(1, 1), A(1, 2), B(1, 2) and
  // B(2, 2); its knight's-move sites the other samples around them.
  const auto direct = [](bool aImage, int32 y, int32 x) {
    // Doubling the indices gives the sites: A(1, 1) and A(1, 2) lie at (3, 3) and (3, 5), B(1, 2)
    // and B(2, 2) at (2, 4) and (4, 4).
    return aImage ? y == 1 && (x == 1 || x == 2) : (y == 1 || y == 2) && x == 2;
  };
  for (bool strongNeighbours : {true, false}) {
    SCOPED_TRACE(strongNeighbours);
    const auto value = [&](bool aImage) {
      // With strong direct neighbours the fill works out to (16 * 65535 + 4) >> 3 = 131070 and is
      // cut to 65535. The other way round it is (4 - 8 * 65535) >> 3, a negative number, and is
      // cut to 0.
      return [=](uint32, int32 y, int32 x) { return direct(aImage, y, x) == strongNeighbours ? 65535 : 0; };
    };
    const auto a = Image(host, 4, 4, value(true));
    const auto b = Image(host, 4, 4, value(false));
    const std::vector<uint16> m = PartialMerge(host, *a, *b, true);
    EXPECT_EQ(At(m, 8, 3, 4, 0), strongNeighbours ? 65535 : 0);
  }
}

TEST(FujiExrMerge, MatchesTheReferenceOnAnyThreadCount) {
  const int32 h = 181, w = 143;  // odd sizes, several tiles of the doubled image
  const auto noise = [](uint32 seed) {
    return [seed](uint32 p, int32 y, int32 x) {
      // The unsigned product wraps by design and its upper 16 bits become the sample. The value
      // depends only on position, plane and seed, so both thread counts get the same inputs.
      return int32((uint32(y * 7919 + x * 104729 + p * 31 + seed) * 2654435761u) >> 16);
    };
  };
  std::vector<uint16> first;
  for (uint32 threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    kestrin_test::ThreadedDngHost host(threads);
    const auto a = Image(host, h, w, noise(1));
    const auto b = Image(host, h, w, noise(2));
    const std::unique_ptr<dng_image> merged = wz_fuji_merge_exr_hr(host, *a, *b);
    const std::vector<uint16> got = dng_test::ImageSamples16(*merged);
    // The single-threaded result is kept, and the run with eight threads must equal it sample for
    // sample.
    if (first.empty()) first = got;
    EXPECT_TRUE(got == first);
    const std::vector<uint16> sa = dng_test::ImageSamples16(*a), sb = dng_test::ImageSamples16(*b);
    for (uint32 p = 0; p < 3; ++p) {
      // The full merge is expected to smooth twice after the fill.
      const std::vector<int32> want = Reference(sa, sb, h, w, p, 2);
      size_t wrong = 0;
      // Differences are counted, not reported one by one, as each plane has 362 * 286 = 103532
      // samples.
      for (size_t i = 0; i < want.size(); ++i) wrong += got[i * 3 + p] != want[i];
      EXPECT_EQ(wrong, 0u) << "plane " << p;
    }
  }
}

TEST(FujiExrMerge, ConstantImagesStayConstant) {
  kestrin_test::ThreadedDngHost host(4);
  // The weights of the fill and of the smoothing each add up to one, so a flat picture must come
  // through unchanged, edges included. At 65535 this also shows that the rounding doesn't
  // overflow: (8 * 65535 + 4) >> 3 is 65535 again.
  for (int32 v : {0, 1234, 65535}) {
    const auto a = Image(host, 9, 12, [v](uint32, int32, int32) { return v; });
    const auto b = Image(host, 9, 12, [v](uint32, int32, int32) { return v; });
    const std::vector<uint16> got = dng_test::ImageSamples16(*wz_fuji_merge_exr_hr(host, *a, *b));
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [v](uint16 s) { return s == v; })) << v;
  }
}

}  // namespace fuji_exr_merge_test
