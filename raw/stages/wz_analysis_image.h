// The small copy of a negative that its automatic settings are measured on.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class wz_negative;

// The pyramid level for an analysis of the size (longer side), copied and
// trimmed to the level's crop area. Bad format when the level has no image
// or the crop area no pixel.
std::unique_ptr<dng_image> MakeAnalysisImage(dng_host& host, wz_negative& negative, uint32 size);
