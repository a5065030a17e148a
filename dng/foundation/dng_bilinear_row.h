// One row of the 16-bit bilinear demosaic (kernel table slot 25): the plain
// per-sample form, and the SSE2 form the table holds, which gives the same
// samples for every input.
#pragma once

#include "dng/foundation/dng_types.h"

void dng_bilinear_row16_reference(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                                  const uint32* kernCounts, const int32* const* kernOffsets,
                                  const uint16* const* kernWeights, uint32 sShift);

void dng_bilinear_row16_sse2(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                             const uint32* kernCounts, const int32* const* kernOffsets,
                             const uint16* const* kernWeights, uint32 sShift);
