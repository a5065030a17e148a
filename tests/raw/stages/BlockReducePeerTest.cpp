// Block reductions of float data against ImageMagick's box resize, which
// averages the same 2 x 2 and 4 x 4 blocks. Its 16-bit quantum brings each
// sample to a code when reading and each result when writing (about half a
// code up on average), so ours agree within one code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_block_reduce.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace block_reduce_peer_test {

using namespace raw_stages_test;

namespace {

// Debian's ImageMagick, whatever else PATH offers under the same name.
const char* const kConvert = "/usr/bin/convert-im6.q16";

// A grey portable float map: rows bottom to top, little-endian floats.
void WritePFM(const std::string& path, const std::vector<real32>& samples, int32 rows, int32 cols) {
  std::ofstream out(path, std::ios::binary);
  out << "Pf\n" << cols << " " << rows << "\n-1.0\n";
  for (int32 r = rows - 1; r >= 0; --r) out.write(reinterpret_cast<const char*>(&samples[size_t(r) * cols]), cols * 4);
}

// Grey or colour (first channel kept); empty when it is not one.
std::vector<real32> ReadPFM(const std::string& path, int32& rows, int32& cols) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  double scale = 0;
  in >> magic >> cols >> rows >> scale;
  in.get();
  const int32 channels = magic == "PF" ? 3 : magic == "Pf" ? 1 : 0;
  if (!channels || rows <= 0 || cols <= 0) return {};
  std::vector<real32> row(size_t(cols) * channels), samples(size_t(rows) * cols);
  for (int32 r = rows - 1; r >= 0; --r) {
    std::vector<unsigned char> bytes(row.size() * 4);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    for (int32 c = 0; c < cols; ++c) {
      unsigned char* b = &bytes[size_t(c) * channels * 4];
      if (scale > 0) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
      std::memcpy(&samples[size_t(r) * cols + c], b, 4);
    }
  }
  return in ? samples : std::vector<real32>();
}

}  // namespace

TEST(BlockReducePeer, FloatReductionsAreImageMagicksBoxMeans) {
  constexpr int32 rows = 96, cols = 128;
  // Values on 16-bit codes, so that ImageMagick reads them exactly.
  std::mt19937 rng(78);
  std::uniform_int_distribution<int> code(0, 65535);
  std::vector<real32> samples(size_t(rows) * cols);
  for (real32& s : samples) s = real32(code(rng) / 65535.0);
  kestrin_test::TempFolder folder("kestrin-block-reduce");
  WritePFM(folder / "in.pfm", samples, rows, cols);

  wz_host host;
  const auto source = MakeImage<real32>(dng_int_rect(0, 0, rows, cols), 1, ttFloat, samples);
  std::vector<std::unique_ptr<dng_image>> images;
  ASSERT_EQ(BuildReducedImages(host, *source, source->Bounds(), dng_int_point(0, 0), ttFloat, 1, 3, images, nullptr,
                               nullptr, 0),
            3u);
  for (uint32 level : {1u, 2u}) {
    const std::string out = folder / ("out" + std::to_string(level) + ".pfm");
    const std::string percent = level == 1 ? "50%" : "25%";
    ASSERT_EQ(kestrin_test::RunProgram({kConvert, folder / "in.pfm", "-filter", "Box", "-resize", percent, out}), 0);
    int32 peerRows = 0, peerCols = 0;
    const std::vector<real32> peer = ReadPFM(out, peerRows, peerCols);
    ASSERT_EQ(peerRows, rows >> level);
    ASSERT_EQ(peerCols, cols >> level);
    ASSERT_EQ(images[level]->Bounds(), dng_int_rect(0, 0, peerRows, peerCols));
    const std::vector<real32> ours = ReadImage<real32>(*images[level]);
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(double(ours[i]) - peer[i]));
    EXPECT_LE(worst * 65535.0, 1.01) << "level " << level << ": worst difference in 16-bit codes";
  }
}

}  // namespace block_reduce_peer_test
