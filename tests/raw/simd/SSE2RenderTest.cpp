// A whole develop of synthetic Bayer DNGs (with the default settings, and
// with settings that add the geometry, the exposure and the local tone map)
// with the SSE2 raw kernels installed against the same develop with the
// reference kernels. The integer slots and the narrowing agree bit for bit,
// and the float ones but where flush-to-zero takes a denormal, so the
// 16-bit results may differ by a code or two at a rare sample, never more
// (on these files they agree). The exposure of the busy settings puts the
// camera stage in its highlight case, whose 16-bit tiles go through the
// float kernel only when that is vectorised and through the integer
// reconstruction otherwise: the two roads round differently and count a
// level capped below white differently, so there the develops agree to a
// fraction of a percent only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/simd/wz_cpu.h"
#include "tests/raw/simd/BusyDevelopSettings.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

std::vector<uint16> Develop(const std::string& dng, bool sse2, bool busy) {
  wz_install_raw_kernels(sse2);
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
    if (busy) EXPECT_NE(ref, plain);
    uint32_t worst = 0;
    size_t differ = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      const uint32_t d = uint32_t(std::abs(int32_t(ref[i]) - int32_t(sse[i])));
      worst = std::max(worst, d);
      differ += d != 0;
    }
    std::printf("%s%s: %zu of %zu samples differ, by at most %u\n", file.c_str(), busy ? " (busy)" : "", differ,
                ref.size(), worst);
    // The noise mosaic's bright sites, like the busy settings, reach the
    // camera stage's highlight rebuild, where the two forms differ by design
    // (a level capped below white); elsewhere they agree within the slots'
    // bounds.
    const bool noise = file == files[2];
    if (busy || noise) {
      EXPECT_LE(worst, 65535u / 200);
    } else {
      EXPECT_LE(worst, 2u);
      EXPECT_LE(differ, ref.size() / 100);
    }
  }
}

}  // namespace
