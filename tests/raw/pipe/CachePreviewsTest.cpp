/*
 * Checks how a cached preview's size is planned and what a negative holds after a trip through the
 * cache. The first test feeds plain numbers to the planner and touches no file. The second stores
 * a negative in a temporary folder, reads it into a fresh one under the same key, and then
 * measures the file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_cache_previews.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_negative_cache.h"
#include "tests/support/TempFolder.h"

TEST(CachePreviews, SizesForEachPreview) {
  // Final sizes are given width first, but source and result sizes rows first. The longer side is
  // limited by the requested size and the aspect gives the other: 256 / 1.5 rounds to 171, and
  // 2048 x 2/3 to 1365. With an aspect of 0 both sides become 100, the longer final side.
  const struct {
    const char* name;
    uint32 size, finalWidth, finalHeight;
    real64 aspect;
    int32 srcRows, srcCols;
    bool mosaic;
    uint64 area;
    bool skip, useSource;
    int32 rows, cols;
  } cases[] = {
      {"large is the source", 2048, 3000, 2000, 1.5, 1000, 1500, false, 6000000, false, true, 1000, 1500},
      {"small is resampled", 256, 3000, 2000, 1.5, 1000, 1500, false, 6000000, false, false, 171, 256},
      {"two pixels off snap to the source", 2048, 1500, 1002, 1.5, 998, 1500, false, 0, false, true, 998, 1500},
      {"portrait", 2048, 2000, 3000, 2.0 / 3.0, 3000, 2000, false, 0, false, false, 2048, 1365},
      {"raw over two thirds of the crop", 2048, 1500, 1000, 1.5, 1000, 1500, true, 1500000, true, false, 1000, 1500},
      {"raw under two thirds", 256, 1500, 1000, 1.5, 1000, 1500, true, 1500000, false, false, 171, 256},
      {"small equal to the source", 256, 256, 256, 1.0, 256, 256, false, 0, true, false, 256, 256},
      {"no aspect", 256, 100, 50, 0.0, 50, 100, false, 0, false, false, 100, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const wz_cache_preview_plan plan =
        wz_plan_cache_preview(k.size, k.finalWidth, k.finalHeight, k.aspect, k.srcRows, k.srcCols, k.mosaic, k.area);
    EXPECT_EQ(plan.fSkip, k.skip);
    EXPECT_EQ(plan.fUseSource, k.useSource);
    EXPECT_EQ(plan.fRows, k.rows);
    EXPECT_EQ(plan.fCols, k.cols);
  }
}

// Nothing renders from the previews a cache file could hold: a stored
// negative keeps its stage-3 image alone, in a file hardly larger than it.
TEST(CachePreviews, StoredNegativeComesBackAsItsStage3ImageAlone) {
  // The inner block makes the cache, the negatives and the folder go away before the file system
  // is terminated.
  wz_file_system_initialize();
  {
    kestrin_test::TempFolder folder("kestrin-previews");
    wz_host host;
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    std::unique_ptr<dng_image> stage3 = host.MakeImage(dng_int_rect(0, 0, 500, 750), 3, ttShort);
    stage3->SetConstant(30000, stage3->Bounds());
    negative->SetStage3Image(std::move(stage3));
    negative->SetColorChannels(3);
    negative->SetDefaultCropSize(dng_unsigned_rational(750, 1), dng_unsigned_rational(500, 1));
    ASSERT_EQ(negative->FinalWidth(), 750u);

    wz_negative_cache cache(folder.Path().string(), 1.0);
    dng_digest16 key;
    key.data[0] = 1;
    cache.Store(host, *negative, key);
    std::unique_ptr<wz_negative> read = wz_negative::Make(host);
    read->SetColorChannels(3);
    ASSERT_TRUE(cache.Read(host, *read, key));
    ASSERT_NE(read->Stage3Image(), nullptr);
    EXPECT_EQ(read->Stage3Image()->Bounds(), dng_int_rect(0, 0, 500, 750));
    EXPECT_TRUE(read->CacheImages().empty());
    dng_pixel_buffer probe;
    // The samples start at zero, so a read that delivered nothing could not pass for the stored
    // 30000.
    std::vector<uint16> samples(3);
    probe.fArea = dng_int_rect(100, 100, 101, 101);
    probe.fPlanes = 3;
    probe.fPixelType = ttShort;
    probe.fPixelSize = 2;
    probe.fData = samples.data();
    read->Stage3Image()->Get(probe);
    EXPECT_EQ(samples[0], 30000);
    const std::string file = folder / wz_negative_cache_file_name(1);
    // The bound is 2,250,000 bytes of 16-bit samples plus 1,024 for everything else. An
    // uncompressed preview of 171 by 256 pixels with three one-byte samples would alone add
    // 131,328.
    EXPECT_LE(std::filesystem::file_size(file), 500u * 750 * 3 * 2 + 1024);
  }
  wz_file_system_terminate();
}
