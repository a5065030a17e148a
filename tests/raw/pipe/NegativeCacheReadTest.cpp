// A Bayer raw file read twice through the engine's host with the negative
// disk cache running: the first read develops it and offers it, the second
// is served from the cache and renders to the same bytes at full size and
// at the pyramid's levels. A cut or altered cache file, other sizes
// and the per-colour read go to the raw file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_negative_cache.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/dng/files/NegativeTestSupport.h"
#include "tests/raw/pipe/ChunkySamples.h"
#include "tests/support/TempFolder.h"

namespace negative_cache_read_test {

namespace fs = std::filesystem;

constexpr uint32 kWidth = 720, kHeight = 540;

// An RGGB mosaic of a tilted checkerboard with edges as sharp as the
// photosites, each colour at its own level.
std::string BayerDng(const std::string& rawDigest = std::string()) {
  dng_test::DngRecipe recipe;
  recipe.rawDigest = rawDigest;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.white = {65535};
  recipe.samples.resize(size_t(kWidth) * kHeight);
  for (uint32 y = 0; y < kHeight; ++y) {
    for (uint32 x = 0; x < kWidth; ++x) {
      const bool light = (int((x + 0.3 * y) / 37) + int((y - 0.3 * x + 1000) / 37)) % 2 == 0;
      const uint32 colour = (y % 2) + (x % 2);  // 0 red, 1 green, 2 blue
      recipe.samples[size_t(y) * kWidth + x] = uint16((light ? 40000 : 6000) + 3000 * colour);
    }
  }
  return dng_test::BuildDng(recipe);
}

std::vector<uint8> Bytes(const dng_image& image) { return kestrin_test::ChunkyBytes(image); }

// One read through a host that knows the file, as the application's reads
// are made; the host outlives its negative.
struct read_result {
  std::unique_ptr<wz_host> host;
  std::unique_ptr<wz_negative> negative;
  bool served = false;
};

class NegativeCacheRead : public ::testing::Test {
 protected:
  void SetUp() override {
    wz_file_system_initialize();
    const std::string bytes = BayerDng();
    std::ofstream(fRaw / "bayer.dng", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    fCache = std::make_unique<wz_negative_cache>(fCacheFolder.Path().string(), 1.0);
    wz_install_negative_cache(fCache.get());
  }
  void TearDown() override {
    wz_install_negative_cache(nullptr);
    fCache.reset();
    wz_file_system_terminate();
  }

  read_result Read(bool apart = false, uint32 preferred = 0, const std::string& name = "bayer.dng") {
    read_result r;
    r.host = std::make_unique<wz_host>();
    r.host->SetSourceDirectory(wz_file_system::Get()->DirectoryForPath(fRaw.Path().string()));
    r.host->SetSourcePath(name);
    r.host->SetKeepsColoursApart(apart);
    if (preferred) {
      r.host->SetForPreview(true);
      r.host->SetPreferredSize(preferred);
    }
    const uint64 before = wz_negative_cache_served_reads();
    const std::unique_ptr<wz_file> file = r.host->SourceDirectory()->FindFile(name);
    const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, 65536);
    r.negative = ReadNegative(*r.host, *stream);
    r.served = wz_negative_cache_served_reads() != before;
    return r;
  }

  std::vector<fs::path> CacheFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fCacheFolder.Path())) {
      if (entry.path().filename().string().rfind("Cache", 0) == 0) files.push_back(entry.path());
    }
    return files;
  }

  kestrin_test::TempFolder fRaw{"kestrin-cache-read-raw"};
  kestrin_test::TempFolder fCacheFolder{"kestrin-cache-read-cache"};
  std::unique_ptr<wz_negative_cache> fCache;
};

TEST_F(NegativeCacheRead, SecondReadIsServedAndRendersTheSame) {
  const read_result first = Read();
  EXPECT_FALSE(first.served);
  ASSERT_EQ(CacheFiles().size(), 1u);
  const read_result second = Read();
  ASSERT_TRUE(second.served);
  EXPECT_TRUE(second.negative->CameFromNegativeCache());
  ASSERT_NE(second.negative->Stage3Image(), nullptr);
  EXPECT_EQ(second.negative->Stage3Image()->Bounds(), first.negative->Stage3Image()->Bounds());
  // The file keeps the stage-3 image alone: its levels are made again when
  // a render needs them, and nothing renders from previews.
  EXPECT_FALSE(second.negative->HasPyramidLevel(1));
  EXPECT_TRUE(second.negative->CacheImages().empty());
  const dng_image& stage3 = *first.negative->Stage3Image();
  EXPECT_LE(fs::file_size(CacheFiles()[0]), uint64(stage3.Width()) * stage3.Height() * stage3.Planes() * 2 + 4096);
  // Served reads are not offered back: still one file.
  EXPECT_EQ(CacheFiles().size(), 1u);

  // The record of the demosaic comes back with it, so a render that takes
  // red and blue again from their own samples does so alike.
  const wz_bayer_origin* origin = first.negative->BayerOrigin();
  const wz_bayer_origin* served = second.negative->BayerOrigin();
  ASSERT_TRUE(origin && served);
  EXPECT_EQ(served->fPhase, origin->fPhase);
  const std::unique_ptr<dng_image> apart =
      wz_apart_bayer_image(*first.host, *first.negative, *first.negative->Stage3Image(), *origin);
  const std::unique_ptr<dng_image> servedApart =
      wz_apart_bayer_image(*second.host, *second.negative, *second.negative->Stage3Image(), *served);
  ASSERT_TRUE(apart && servedApart);
  EXPECT_TRUE(Bytes(*apart) == Bytes(*servedApart));

  const wz_params settings;
  EXPECT_TRUE(Bytes(*wz_render_to_new_image_at_crop_size(*first.host, *first.negative, settings)) ==
              Bytes(*wz_render_to_new_image_at_crop_size(*second.host, *second.negative, settings)));
  for (uint32 level = 1; level <= first.negative->PyramidLevelFor(256); ++level) {
    SCOPED_TRACE(level);
    const dng_int_rect bounds = first.negative->GetPyramidLevelBounds(level);
    const dng_int_point size(int32(bounds.Height()), int32(bounds.Width()));
    EXPECT_TRUE(Bytes(*wz_render_to_new_image_of_size(*first.host, *first.negative, settings, size, level)) ==
                Bytes(*wz_render_to_new_image_of_size(*second.host, *second.negative, settings, size, level)));
  }
}

TEST_F(NegativeCacheRead, DamagedFilesOtherSizesAndThePerColourReadGoToTheRawFile) {
  const read_result first = Read();
  const std::vector<uint8> stage3 = Bytes(*first.negative->Stage3Image());
  ASSERT_EQ(CacheFiles().size(), 1u);
  const fs::path file = CacheFiles()[0];
  const uintmax_t length = fs::file_size(file);
  const struct {
    const char* what;
    std::function<void()> damage;
  } damages[] = {
      {"cut", [&] { fs::resize_file(file, length / 2); }},
      {"one sample altered",
       [&] {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(length / 2));
         const char c = char(f.peek());
         f.put(char(c ^ 0x10));
       }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(fs::exists(file));
    d.damage();
    const read_result again = Read();
    EXPECT_FALSE(again.served);
    EXPECT_FALSE(again.negative->CameFromNegativeCache());
    EXPECT_TRUE(Bytes(*again.negative->Stage3Image()) == stage3);
    // The read from the raw file stored a sound file in its place.
    EXPECT_TRUE(Read().served);
  }

  // Another size is another key; the per-colour read neither takes nor
  // gives a demosaicked negative.
  const read_result preview = Read(false, 300);
  EXPECT_FALSE(preview.served);
  EXPECT_TRUE(Read(false, 300).served);
  const size_t files = CacheFiles().size();
  for (int i = 0; i < 2; ++i) {
    const read_result apart = Read(true);
    EXPECT_FALSE(apart.served);
    EXPECT_FALSE(apart.negative->CameFromNegativeCache());
  }
  EXPECT_EQ(CacheFiles().size(), files);

  // A raw file whose reading met damage (here its raw digest) is not kept:
  // each read tells the user again.
  const std::string damaged = BayerDng(std::string(16, '\x5a'));
  std::ofstream(fRaw / "damaged.dng", std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
  for (int i = 0; i < 2; ++i) {
    const read_result again = Read(false, 0, "damaged.dng");
    EXPECT_TRUE(again.negative->IsDamaged());
    EXPECT_FALSE(again.served);
  }
  EXPECT_EQ(CacheFiles().size(), files);
}

// Three caches on one folder, as three processes have, each storing the same
// new file's negative in the background at once: one entry and one file,
// no temporary file left, and the next read is served what a read of the
// file gives.
TEST_F(NegativeCacheRead, ThreeWritersOfOneNewFileAddOneEntry) {
  wz_install_negative_cache(nullptr);
  const read_result fresh = Read();
  const dng_digest16 key = fresh.host->NegativeCacheKey(*fresh.negative);
  ASSERT_FALSE(key.IsNull());
  {
    std::vector<std::unique_ptr<wz_negative_cache>> caches;
    for (int i = 0; i < 3; ++i)
      caches.push_back(std::make_unique<wz_negative_cache>(fCacheFolder.Path().string(), 1.0, true));
    std::vector<std::thread> writers;
    for (auto& cache : caches)
      writers.emplace_back([&, c = cache.get()] { c->Store(*fresh.host, *fresh.negative, key); });
    for (std::thread& t : writers) t.join();
    // Each cache writes what waits before it goes.
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fCacheFolder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{wz_negative_cache_file_name(1), "Index.dat", "Index.lock"}));
  wz_install_negative_cache(fCache.get());
  const read_result served = Read();
  ASSERT_TRUE(served.served);
  EXPECT_TRUE(Bytes(*served.negative->Stage3Image()) == Bytes(*fresh.negative->Stage3Image()));
}

}  // namespace negative_cache_read_test
