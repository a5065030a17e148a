// A whole develop of synthetic Bayer DNGs (with the default settings, and
// with settings that add the geometry, the exposure and the local tone map)
// with the SSE2 raw kernels installed against the same develop with the
// reference kernels. The integer slots and the narrowing agree bit for bit,
// and the float ones but where flush-to-zero takes a denormal, so the
// 16-bit results may differ by a code or two at a rare sample, never more
// (on these files they agree). The exposure of the busy settings and the
// noise mosaic's bright sites put the camera stage in its highlight case,
// whose 16-bit tiles go through the float kernel only when that is
// vectorised and through the integer reconstruction otherwise; there the
// test holds the two roads to each other over the pixels the stage is given
// and the develops to each other with the stage on one road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/simd/wz_cpu.h"
#include "tests/raw/simd/BusyDevelopSettings.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// What the camera stage's two roads make of the pixels a develop gives it.
struct RoadComparison {
  std::mutex lock;
  uint64_t pixels = 0, rebuilt = 0;
  uint32_t worstRebuilt = 0, worstElsewhere = 0;
} gRoads;

// The camera stage's 16-bit kernel as the reference develop runs it, which
// also puts every pixel through the float road and compares: a pixel is
// rebuilt when a white-balanced channel reaches the clip level or a matrix
// result passes it.
void CompareCameraRoads(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1, int16_t* o2,
                        uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, uint32_t w0, uint32_t w1,
                        uint32_t clip, uint32_t highlight, const int32_t* k, uint32_t shift) {
  const int16_t* const c[3] = {c0, c1, c2};
  int16_t* const o[3] = {o0, o1, o2};
  const int64_t scale[3] = {w0, w1, 4096}, half = shift ? int64_t(1) << (shift - 1) : 0;
  float m[9];
  for (int i = 0; i < 9; ++i) m[i] = float(std::ldexp(double(k[i]), -int32_t(shift)));
  uint64_t rebuiltHere = 0;
  uint32_t worstRebuilt = 0, worstElsewhere = 0;
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      const ptrdiff_t s = ptrdiff_t(row) * srcRowStep + col, d = ptrdiff_t(row) * dstRowStep + col;
      // The stage converts in place: each pixel is read before it is written.
      int16_t level[3], made[3];
      int64_t u[3];
      float in[3], out[3];
      bool rebuilt = false;
      for (int i = 0; i < 3; ++i) {
        level[i] = c[i][s];
        const int64_t a = (scale[i] * (level[i] + 32768) + 2048) >> 12;
        rebuilt |= a >= clip;
        u[i] = std::min<int64_t>(a, clip);
        in[i] = float(level[i] + 32768) / 65535.0f;
      }
      RefConvertABCtoRGBS16(level, level + 1, level + 2, made, made + 1, made + 2, 1, 1, 0, 0, w0, w1, clip, highlight,
                            k, shift);
      for (int j = 0; j < 3; ++j) o[j][d] = made[j];
      for (int j = 0; j < 3; ++j)
        rebuilt |= ((half + k[3 * j] * u[0] + k[3 * j + 1] * u[1] + k[3 * j + 2] * u[2]) >> shift) > clip;
      RefConvertABCtoRGB32(in, in + 1, in + 2, out, out + 1, out + 2, 1, 1, 0, 0, float(w0) / 4096.0f,
                           float(w1) / 4096.0f, float(clip) / 65535.0f, float(highlight) / 32768.0f, m);
      uint32_t apart = 0;
      for (int j = 0; j < 3; ++j) {
        const int32_t f = int32_t(std::lround(std::clamp(out[j], 0.0f, 1.0f) * 65535.0f));
        apart = std::max<uint32_t>(apart, uint32_t(std::abs(f - (made[j] + 32768))));
      }
      rebuiltHere += rebuilt;
      (rebuilt ? worstRebuilt : worstElsewhere) = std::max(rebuilt ? worstRebuilt : worstElsewhere, apart);
    }
  std::lock_guard<std::mutex> guard(gRoads.lock);
  gRoads.pixels += uint64_t(rows) * cols;
  gRoads.rebuilt += rebuiltHere;
  gRoads.worstRebuilt = std::max(gRoads.worstRebuilt, worstRebuilt);
  gRoads.worstElsewhere = std::max(gRoads.worstElsewhere, worstElsewhere);
}

// The reference float kernel under another address, which puts the camera
// stage of a reference develop on the float road, as the SSE2 develop goes.
void FloatRoad(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2, uint32_t rows,
               uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1, float clip, float highlight,
               const float* matrix) {
  RefConvertABCtoRGB32(c0, c1, c2, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, clip, highlight, matrix);
}

enum class Road { kAsInstalled, kCompared, kFloat };

// How far two develops of one file are apart.
struct Apart {
  uint32_t worst = 0;
  size_t differ = 0;
};
Apart Compare(const std::vector<uint16>& a, const std::vector<uint16>& b) {
  Apart apart;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint32_t d = uint32_t(std::abs(int32_t(a[i]) - int32_t(b[i])));
    apart.worst = std::max(apart.worst, d);
    apart.differ += d != 0;
  }
  return apart;
}

std::vector<uint16> Develop(const std::string& dng, bool sse2, bool busy, Road road = Road::kAsInstalled) {
  wz_install_raw_kernels(sse2);
  if (road == Road::kCompared) gWZRawKernelTable.ConvertABCtoRGBS16 = CompareCameraRoads;
  if (road == Road::kFloat) gWZRawKernelTable.ConvertABCtoRGB32 = FloatRoad;
  wz_host host;
  dng_file_stream stream(dng.c_str());
  std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  wz_params settings;
  settings.fOutput.fBitDepth = 16;
  if (busy) kestrin_test::SetBusyDevelopSettings(settings);
  std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
  std::vector<uint16> out = raw_stages_test::ReadImage<uint16>(*image);
  wz_install_raw_kernels(false);
  return out;
}

TEST(SSE2Render, EqualsTheReferenceRenderWithinTheSlotsBounds) {
  if (!wz_cpu_current().SSE2) GTEST_SKIP() << "no SSE2";
  kestrin_test::TempFolder dir("kestrin-sse2-render");
  const std::string scenes = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
  const std::string writer = std::string(KESTRIN_SOURCE_DIR) + "/tests/support/write_dng.py";
  std::vector<std::string> files;
  for (const char* scene : {"chart", "edge"}) {
    ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", scenes, dir.Path().string(), "300", "200", "GRBG", scene}),
              0);
    const std::string name = dir / (std::string(scene) + ".dng");
    ASSERT_EQ(std::rename((dir / "scene.dng").c_str(), name.c_str()), 0);
    files.push_back(name);
  }
  // A noisy mosaic, full of hot and dead pixel candidates.
  files.push_back(dir / "noise.dng");
  ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", writer, "--cfa", files.back(), "257", "171"}), 0);
  // The busy settings on the first file only: they change its develop.
  std::vector<uint16> plain;
  for (size_t f = 0; f < files.size() + 1; ++f) {
    const std::string& file = files[f == files.size() ? 0 : f];
    const bool busy = f == files.size();
    SCOPED_TRACE(file + (busy ? " busy" : ""));
    const std::vector<uint16> ref = Develop(file, false, busy), sse = Develop(file, true, busy);
    ASSERT_EQ(ref.size(), sse.size());
    ASSERT_FALSE(ref.empty());
    if (f == 0) plain = ref;
    if (busy) {
      EXPECT_NE(ref, plain);
    }
    const auto [worst, differ] = Compare(ref, sse);
    std::printf("%s%s: %zu of %zu samples differ, by at most %u\n", file.c_str(), busy ? " (busy)" : "", differ,
                ref.size(), worst);
    if (busy || file == files[2]) {
      // The busy settings' exposure and the noise mosaic's bright sites put
      // the camera stage in its highlight case, where the SSE2 develop takes
      // the float road and the reference one the integer road. Over the
      // pixels the stage is given, the roads part by two codes at most where
      // the highlights are rebuilt and by one elsewhere, and
      // with the camera stage on the float road in both, the develops agree
      // within the slots' bounds: every difference between the develops
      // comes from the camera stage's road, grown by the stages after it
      // (an output curve steep near black turns a code into hundreds).
      {
        std::lock_guard<std::mutex> guard(gRoads.lock);
        gRoads.pixels = gRoads.rebuilt = gRoads.worstRebuilt = gRoads.worstElsewhere = 0;
      }
      EXPECT_EQ(Develop(file, false, busy, Road::kCompared), ref);
      std::printf("  camera stage: %llu of %llu pixels rebuilt; the roads part by %u there, by %u elsewhere\n",
                  (unsigned long long)gRoads.rebuilt, (unsigned long long)gRoads.pixels, gRoads.worstRebuilt,
                  gRoads.worstElsewhere);
      EXPECT_GT(gRoads.rebuilt, 0u);
      EXPECT_LE(gRoads.worstRebuilt, 2u);
      EXPECT_LE(gRoads.worstElsewhere, 1u);
      const std::vector<uint16> floatRoad = Develop(file, false, busy, Road::kFloat);
      // Where the develops differ, the float road must be what parts them;
      // a road difference the later stages round away leaves nothing to explain.
      if (differ > 0) {
        EXPECT_NE(floatRoad, ref);
      }
      const auto [worstOnOneRoad, differOnOneRoad] = Compare(floatRoad, sse);
      std::printf("  both on the float road: %zu samples differ, by at most %u\n", differOnOneRoad, worstOnOneRoad);
      EXPECT_LE(worstOnOneRoad, 2u);
      EXPECT_LE(differOnOneRoad, ref.size() / 100);
    } else {
      EXPECT_LE(worst, 2u);
      EXPECT_LE(differ, ref.size() / 100);
    }
  }
}

}  // namespace
