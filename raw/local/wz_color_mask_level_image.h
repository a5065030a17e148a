// The image of one pyramid level that colour-range dabs test against: the
// negative's level image converted to the colour-mask encoding (one plane of
// encoded lightness for a one-plane negative, three planes otherwise) as
// 16-bit codes, computed tile by tile on first read. Level images of the
// same raw data, level bounds and source share the tiles of one cache entry,
// so a tile is computed once whichever of them asks first.
#pragma once

#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_cache_image;
class wz_negative;
class wz_params;

// Needs a started stage result cache and a level the negative holds
// (program errors otherwise). Hands back the level's bounds and the key its
// tiles are shared under.
std::unique_ptr<wz_cache_image> MakeColorMaskLevelImage(dng_host& host, wz_negative& negative,
                                                        const wz_params& settings, uint32 level,
                                                        dng_digest16& fingerprint, dng_int_rect& bounds);
