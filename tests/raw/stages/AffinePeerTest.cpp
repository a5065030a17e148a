// The affine stages against ImageMagick: scaling through its resize with the
// cubic filter of B 0 and C 0.5 (the kernel the skew stages choose for these
// scales), and translation through its distortion with Catmull-Rom
// interpolation (the same cubic). Interior samples must agree within 2 codes
// of 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raw/stages/wz_stage_skew.h"
#include "tests/raw/pipe/PeerPpm.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace raw_stages_test;
using namespace raw_peer_test;

namespace {

// Debian's ImageMagick, whatever else PATH offers under the same name.
const char* const kConvert = "/usr/bin/convert-im6.q16";

constexpr int32 kRows = 240;
constexpr int32 kCols = 320;

// Smooth content with detail at several scales, inside 5 % .. 95 %. The
// stages place their taps at 1/128-pixel phases, so content changing by more
// than about 250 codes per pixel would differ by more than two codes on that
// alone: the waves here are slow.
std::unique_ptr<wz_image> Source() {
  constexpr real64 f = 0.2;
  std::vector<uint16> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const real64 v = 0.5 + 0.25 * std::sin(f * 0.045 * r + 1.3 * p) * std::cos(f * 0.037 * c - 0.4 * p) +
                         0.15 * std::sin(f * 0.021 * (r + 2 * c) + p);
        s.push_back(uint16(std::lround(v * 65535.0)));
      }
  return MakeImage(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, s);
}

}  // namespace

TEST(AffinePeer, ScalingAndTranslationAgreeWithImageMagick) {
  kestrin_test::TempFolder folder("kestrin-affine");
  const auto src = Source();
  WritePPM(folder / "in.ppm", *src);
  const std::vector<std::string> cubic{"-filter", "Cubic", "-define", "filter:b=0", "-define", "filter:c=0.5"};
  const std::vector<std::string> catrom{"-virtual-pixel", "edge", "-filter", "point", "-interpolate", "catrom"};
  const struct {
    const char* name;
    real64 sv, sh, tv, th;  // destination = scale source + translation
    std::vector<std::string> peer;
  } cases[] = {
      {"reduce", 0.6, 0.6, 0, 0, {"-resize", "192x144!"}},
      {"enlarge", 1.5, 1.5, 0, 0, {"-resize", "480x360!"}},
      {"aspect", 0.75, 1.25, 0, 0, {"-resize", "400x180!"}},
      {"translate", 1, 1, -2.6, 3.3, {"-distort", "SRT", "0,0 1 0 3.3,-2.6"}},
      {"translate rows", 1, 1, 0.375, 0, {"-distort", "SRT", "0,0 1 0 0,0.375"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args{kConvert, folder / "in.ppm"};
    const auto& filter = k.peer[0] == "-resize" ? cubic : catrom;
    args.insert(args.end(), filter.begin(), filter.end());
    args.insert(args.end(), k.peer.begin(), k.peer.end());
    for (const char* a : {"-depth", "16"}) args.emplace_back(a);
    args.push_back(folder / "out.ppm");
    ASSERT_EQ(kestrin_test::RunProgram(args, folder / "log.txt"), 0);
    const ppm peer = ReadPPM(folder / "out.ppm");
    ASSERT_EQ(peer.rows, int32(std::lround(kRows * k.sv)));
    ASSERT_EQ(peer.cols, int32(std::lround(kCols * k.sh)));
    const dng_matrix_3by3 m(k.sv, 0, k.tv, 0, k.sh, k.th, 0, 0, 1);
    const auto ours = RunPipeInto(*src, dng_int_rect(0, 0, peer.rows, peer.cols), 3, wz_buffer_16,
                                  [&](dng_host& host, wz_pipe& pipe) {
                                    AppendStage_Affine(host, pipe, m, src->Bounds(), 3);
                                    ASSERT_GT(pipe.StageCount(), 1u);
                                  });
    EXPECT_LE(WorstInterior(*ours, peer, 10), 2);
  }
}
