// The seam settings of Phase One backs read out through several sections
// (model groups 6 to 8 of the reader), handed to the adaptive tile stitcher
// in two passes: a linear pass on the darkest levels, then a log-encoded
// pass over nearly the whole range that may also fit spatial models.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_tile_stitch.h"

class dng_negative;

// The record of pass 0 or 1 for a model group with the given splits; null
// for groups that carry no seams.
std::unique_ptr<wz_stitch_parameters> wz_phaseone_stitch_settings(uint32 group, uint32 pass,
                                                                  const std::vector<int32>& rowSplits,
                                                                  const std::vector<int32>& columnSplits);

// Both passes' opcodes onto the negative's second list; a record without
// splits gives none.
void wz_add_phaseone_stitch_opcodes(const std::vector<int32>& columnSplits, dng_negative& negative, uint32 group,
                                    const std::vector<int32>& rowSplits);
