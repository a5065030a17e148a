/*
 * Plans and makes the reduced images that are added to a negative's cache images. One pyramid
 * level, chosen for the largest preview size, is cloned and cropped, and every preview is derived
 * from that copy; the plan decides for each size whether to resample it, take it as it is or leave
 * the size out.
 */
#include "raw/pipe/wz_cache_previews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dng/foundation/dng_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_resample.h"

wz_cache_preview_plan wz_plan_cache_preview(uint32 size, uint32 finalWidth, uint32 finalHeight, real64 aspect,
                                            int32 srcRows, int32 srcCols, bool mosaic, uint64 levelZeroArea) {
  wz_cache_preview_plan plan;
  const int64 m =
      std::min<int64>({int64(std::max(finalHeight, finalWidth)), int64(std::max(srcRows, srcCols)), int64(size)});
  int64 rows = m, cols = m;
  // The first test also fails for NaN, so an unusable ratio falls back to a square.
  if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
  if (aspect >= 1.0) {
    rows = std::max<int64>(1, std::llround(real64(m) / aspect));
    // With a source of 1367 rows by 2048 columns and a ratio of 1.5, 2048 / 1.5 rounds to 1365
    // rows; snapping to 1367 makes the target equal the source and avoids a resampling by two
    // rows.
    if (std::llabs(rows - srcRows) <= 2) rows = srcRows;
  } else {
    cols = std::max<int64>(1, std::llround(real64(m) * aspect));
    if (std::llabs(cols - srcCols) <= 2) cols = srcCols;
  }
  plan.fRows = int32(std::max<int64>(rows, 1));
  plan.fCols = int32(std::max<int64>(cols, 1));
  // Tested before the comparison with the source, so it wins over fUseSource. A level-0 crop of
  // 2400 by 1600 allows 2,560,000 pixels, and a 2048 by 1365 target is skipped.
  if (mosaic && uint64(plan.fRows) * uint64(plan.fCols) > levelZeroArea * 2 / 3) {
    plan.fSkip = true;
    return plan;
  }
  // A small source can match the target at both sizes; taking it for the first size alone avoids
  // storing it twice.
  if (plan.fRows == srcRows && plan.fCols == srcCols) {
    plan.fUseSource = size == kWZCachePreviewSizes[0];
    plan.fSkip = !plan.fUseSource;
  }
  return plan;
}

std::vector<std::unique_ptr<dng_image>> wz_make_cache_previews(dng_host& host, wz_negative& negative) {
  std::vector<std::unique_ptr<dng_image>> previews;
  const uint32 level = negative.PyramidLevelFor(kWZCachePreviewSizes[0]);
  const dng_image* pyramid = negative.PyramidImage(level);
  if (!pyramid) return previews;
  // Trimming changes the image, so it works on a clone and leaves the negative's pyramid as it
  // was.
  std::unique_ptr<dng_image> source = pyramid->Clone();
  const dng_int_rect crop = negative.CropAreaForLevel(level);
  if (crop.NotEmpty()) source->Trim(crop);
  // The size limit for mosaics is measured on level 0, not on the level the previews are made
  // from.
  const dng_int_rect zero = negative.CropAreaForLevel(0);
  const uint64 area = uint64(zero.Width()) * zero.Height();
  for (uint32 size : kWZCachePreviewSizes) {
    const wz_cache_preview_plan plan = wz_plan_cache_preview(
        size, negative.FinalWidth(), negative.FinalHeight(), negative.AspectRatio(), int32(source->Height()),
        int32(source->Width()), negative.GetMosaicInfo() != nullptr, area);
    if (plan.fSkip) continue;
    if (plan.fUseSource) {
      previews.push_back(source->Clone());
      continue;
    }
    std::unique_ptr<dng_image> reduced =
        host.MakeImage(dng_int_rect(0, 0, plan.fRows, plan.fCols), source->Planes(), source->PixelType());
    wz_resample_image(host, *source, *reduced, true, true);
    previews.push_back(std::move(reduced));
  }
  return previews;
}

void wz_add_cache_previews(dng_host& host, wz_negative& negative) {
  for (auto& preview : wz_make_cache_previews(host, negative)) negative.AddCacheImage(std::move(preview));
}
