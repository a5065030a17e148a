// Reduced copies of a negative's image kept in its negative-cache file, so
// that a later run shows the cached image without rendering the negative.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_image.h"

class dng_host;
class wz_negative;

inline constexpr uint32 kWZCachePreviewSizes[2] = {2048, 256};

struct wz_cache_preview_plan {
  bool fSkip = false;
  bool fUseSource = false;  // the source itself, not resampled
  int32 fRows = 0;
  int32 fCols = 0;
};

// One preview size S for a source of the given size: the target fits S, the
// final size and the source, in the final aspect ratio (snapping to the
// source within two pixels). A raw negative (mosaic) skips targets above
// two thirds of its level-0 crop area; the small size skips a target equal
// to the source.
wz_cache_preview_plan wz_plan_cache_preview(uint32 size, uint32 finalWidth, uint32 finalHeight, real64 aspect,
                                            int32 srcRows, int32 srcCols, bool mosaic, uint64 levelZeroArea);

// The previews of the negative: its pyramid level suiting 2048 pixels,
// cropped, at the planned sizes. None without a stage-3 image.
std::vector<std::unique_ptr<dng_image>> wz_make_cache_previews(dng_host& host, wz_negative& negative);
// Appends them to the negative's cache images.
void wz_add_cache_previews(dng_host& host, wz_negative& negative);
