// The image of one pyramid level that colour-range dabs test against: the
// negative's level, with the settings' spots and geometric corrections, in
// the colour-mask encoding (one plane of encoded lightness for a one-plane
// negative, three planes otherwise) as 16-bit codes, computed tile by tile
// on first read. Level images of the same raw data, level bounds and source
// share the tiles of one cache entry, so a tile is computed once whichever
// of them asks first.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rect.h"
#include "raw/local/wz_mask_render.h"

class dng_host;
class wz_cache_image;
class wz_color_mask_data;
class wz_negative;
class wz_params;

// Needs a started stage result cache and a level the negative holds
// (program errors otherwise). Hands back the level's bounds and the key its
// tiles are shared under.
std::unique_ptr<wz_cache_image> MakeColorMaskLevelImage(dng_host& host, wz_negative& negative,
                                                        const wz_params& settings, uint32 level,
                                                        dng_digest16& fingerprint, dng_int_rect& bounds);

// The negative's colour-range source for the settings: a level image for
// each level the negative holds, from level 0 up, and the colour window of
// a dab: the mean colour around its centre and the spread within it.
class wz_negative_color_range final : public wz_color_range_source {
 public:
  wz_negative_color_range(dng_host& host, wz_negative& negative, const wz_params& settings);
  ~wz_negative_color_range() override;

  wz_range_mask_params RangeFor(const dng_point_real64& center, real64 radius) const override;
  const dng_image* LevelImage(uint32 level) const override;
  // Windows measured so far (not answered from memory).
  uint32 ComputedCount() const;

 private:
  std::vector<std::shared_ptr<const dng_image>> fLevels;
  std::unique_ptr<wz_local_render_context> fContext;
  std::unique_ptr<wz_color_mask_data> fData;
};

// None when the engine keeps no stage results to share level images through.
std::shared_ptr<const wz_color_range_source> MakeColorRangeSource(dng_host& host, wz_negative& negative,
                                                                  const wz_params& settings);
