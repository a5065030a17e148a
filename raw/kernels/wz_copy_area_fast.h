// Replacements of the DNG table's area copies (slots 7 to 9) for the common
// layouts: contiguous runs of at least 64 samples become block copies, and
// pixel-interleaved three-channel data is split into or joined from planes by
// the raw table's interleave kernels. Every other layout takes the reference
// copy, so the result is always the reference's.
#pragma once

#include "dng/foundation/dng_types.h"

void CopyArea8_Fast(const uint8* sPtr, uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                    int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
void CopyArea16_Fast(const uint16* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
void CopyArea32_Fast(const uint32* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
