// Resampling against two independent resizers: ImageMagick with the same
// kernels, and vips' cubic resize. Interior samples must agree within 2 codes
// of 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_resample.h"
#include "tests/raw/pipe/PeerPpm.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace resample_peer_test {

namespace {

using namespace raw_peer_test;

// Debian's ImageMagick, whatever else PATH offers under the same name.
const char* const kConvert = "/usr/bin/convert-im6.q16";
const char* const kVips = "/usr/bin/vips";

constexpr int32 kRows = 240;
constexpr int32 kCols = 320;

// Smooth content with detail at several scales, inside 5 % .. 95 %; the
// frequency factor slows every wave.
uint16 Content(int32 r, int32 c, uint32 p, real64 f) {
  // The amplitudes add up to 0.4, so v stays within 0.1 and 0.9 and a kernel with negative lobes
  // can overshoot without clipping. The plane number p shifts the phases, so the three planes
  // differ and a mixed-up plane would show.
  const real64 v = 0.5 + 0.25 * std::sin(f * 0.045 * r + 1.3 * p) * std::cos(f * 0.037 * c - 0.4 * p) +
                   0.15 * std::sin(f * 0.021 * (r + 2 * c) + p);
  return uint16(std::lround(v * 65535.0));
}

std::unique_ptr<dng_simple_image> MakeSource(real64 frequency = 1.0) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b = image->Buffer();
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c)
      for (uint32 p = 0; p < 3; ++p) *b.DirtyPixel_T<uint16>(r, c, p) = Content(r, c, p, frequency);
  return image;
}

std::unique_ptr<dng_simple_image> Ours(const dng_image& src, int32 rows, int32 cols,
                                       const dng_resample_function& kernel) {
  wz_host host;
  auto dst = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, rows, cols), 3, ttShort, gDefaultDNGAllocator);
  wz_resample_image_with(host, src, *dst, kernel);
  return dst;
}

}  // namespace

TEST(ResamplePeer, KernelsAgreeWithImageMagick) {
  kestrin_test::TempFolder folder("kestrin-resample");
  const auto src = MakeSource();
  WritePPM(folder / "in.ppm", *src);
  // The arguments are B and C. All three pairs keep B + 2C = 1, for example 0.5 + 2 * 0.25.
  const dng_resample_bicubic_general catmullRom(0.0, 0.5);
  const dng_resample_bicubic_general mitchell(1.0 / 3.0, 1.0 / 3.0);
  const dng_resample_bicubic_general smooth(0.5, 0.25);
  // Each row states one kernel twice, once for each program, and the two must stay in step: four
  // lobes match the extent of 4 of dng_resample_lanczos. The aspect case shrinks 240 rows to 61
  // (3.93 times) but 320 columns to 290 (1.10 times), so a scale shared between the axes would
  // fail.
  const struct {
    const char* name;
    const dng_resample_function* kernel;
    std::vector<std::string> filter;
    int32 rows, cols;
  } cases[] = {
      {"lanczos down", &dng_resample_lanczos::Get(), {"-filter", "Lanczos", "-define", "filter:lobes=4"}, 150, 200},
      {"lanczos up", &dng_resample_lanczos::Get(), {"-filter", "Lanczos", "-define", "filter:lobes=4"}, 300, 400},
      {"lanczos aspect", &dng_resample_lanczos::Get(), {"-filter", "Lanczos", "-define", "filter:lobes=4"}, 61, 290},
      {"cubic 0 0.5", &catmullRom, {"-filter", "Cubic", "-define", "filter:b=0", "-define", "filter:c=0.5"}, 130, 170},
      {"cubic 1/3",
       &mitchell,
       {"-filter", "Cubic", "-define", "filter:b=0.333333333333", "-define", "filter:c=0.333333333333"},
       120,
       160},
      {"cubic 0.5 0.25", &smooth, {"-filter", "Cubic", "-define", "filter:b=0.5", "-define", "filter:c=0.25"}, 40, 53},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args{kConvert, folder / "in.ppm"};
    args.insert(args.end(), k.filter.begin(), k.filter.end());
    // The geometry is width before height, and the exclamation mark forces the exact size. Without
    // it the aspect ratio would be kept, and 290x61 would come out as about 81x61.
    const std::string size = std::to_string(k.cols) + "x" + std::to_string(k.rows) + "!";
    for (const char* a : {"-resize", size.c_str(), "-depth", "16"}) args.emplace_back(a);
    args.push_back(folder / "out.ppm");
    // Every case writes the same out.ppm, so a failed run has to end the test here or the previous
    // case's picture would be compared.
    ASSERT_EQ(kestrin_test::RunProgram(args, folder / "log.txt"), 0);
    const ppm peer = ReadPPM(folder / "out.ppm");
    ASSERT_EQ(peer.rows, k.rows);
    ASSERT_EQ(peer.cols, k.cols);
    const auto ours = Ours(*src, k.rows, k.cols, *k.kernel);
    EXPECT_LE(WorstInterior(*ours, peer, 10), 2);
  }
}

TEST(ResamplePeer, CubicAgreesWithVips) {
  // vips reduces 16-bit samples with coarse fixed-point weights, so it works
  // on floats here; it also places its taps at quantised sub-pixel phases,
  // which only content changing by less than about 250 codes per pixel keeps
  // inside two codes. Its enlargement takes another route and is left out.
  kestrin_test::TempFolder folder("kestrin-resample");
  // At a frequency of 0.2 the steepest change along a row is at most 65535 * 0.2 * (0.25 * 0.037 +
  // 0.15 * 0.042), about 204 codes per pixel, and down a column about 189. At 1.0 the same bound
  // would be about 1019.
  const auto src = MakeSource(0.2);
  WritePPM(folder / "in.ppm", *src);
  // The cast changes the type and not the scale, so the floats still count 16-bit codes and
  // compare directly with our samples.
  ASSERT_EQ(kestrin_test::RunProgram({kVips, "cast", folder / "in.ppm", folder / "in.v", "float"}, folder / "log.txt"),
            0);
  const dng_resample_bicubic_general catmullRom(0.0, 0.5);
  // The sizes are the scale times 240 x 320, all whole numbers, so rounding cannot make the two
  // programs differ in size: 0.6 gives 144 x 192.
  const struct {
    const char* scale;
    int32 rows, cols;
  } cases[] = {{"0.75", 180, 240}, {"0.6", 144, 192}, {"0.5", 120, 160}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scale);
    ASSERT_EQ(
        kestrin_test::RunProgram({kVips, "resize", folder / "in.v", folder / "out.v", k.scale, "--kernel", "cubic"},
                                 folder / "log.txt"),
        0);
    ASSERT_EQ(kestrin_test::RunProgram({kVips, "rawsave", folder / "out.v", folder / "out.raw"}, folder / "log.txt"),
              0);
    // rawsave writes samples without a header, so the size has to come from the table.
    const ppm peer = ReadRawFloats(folder / "out.raw", k.rows, k.cols);
    ASSERT_EQ(peer.rows, k.rows);
    const auto ours = Ours(*src, k.rows, k.cols, catmullRom);
    EXPECT_LE(WorstInterior(*ours, peer, 10), 2);
  }
}

}  // namespace resample_peer_test
