// The small copy of a negative that its automatic settings are measured on.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_negative;
class wz_pipe;
class wz_render_color_data;

// The pyramid level for an analysis of the size (longer side), copied and
// trimmed to the level's crop area. Bad format when the level has no image
// or the crop area no pixel.
std::unique_ptr<dng_image> MakeAnalysisImage(dng_host& host, wz_negative& negative, uint32 size);

// The measuring pipes' way into linear RGB from such an image (1, 3 or 4
// planes): grey repeated into three planes, the negative's own curve undone
// (not for four planes), the camera stage with the colour data's tone
// parameters (which it splits) and the ramp of their channel blacks.
void AppendAnalysisCameraStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                                uint32 planes, wz_render_color_data& data);
