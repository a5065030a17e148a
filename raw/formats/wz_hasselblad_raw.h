// Hasselblad's TIFF-based raw files: the raw directory repaired so the DNG
// machinery reads it (mosaic, strip length, area, crop, white level), the
// camera named from the maker's model code, the colour data, and the maker
// calibration handed on as opcodes.
#pragma once

#include <memory>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// What the reader knows of a maker model code: the suffix of the file's
// model name, the camera's name and its pixel pitch in micrometres. False
// for a code the table does not know.
struct wz_hasselblad_model {
  const char* suffix;
  const char* name;
  real64 pitch;
};
bool wz_hasselblad_model_for(int32 code, wz_hasselblad_model& model);

// The "Matrix" profile's colour matrix 1 (XYZ to camera) of a model and
// sensor; empty for the models without one.
dng_matrix wz_hasselblad_color_matrix(int32 code, bool coated);

// The area the first opcode list trims the raw image to: model 12's fixed
// area, otherwise the crop grown by 4 on each side with an even top-left
// corner; always within the image.
dng_int_rect wz_hasselblad_area(int32 code, real64 cropOriginH, real64 cropOriginV, real64 cropSizeH, real64 cropSizeV,
                                uint32 width, uint32 height);

// The engine's ninth reader. Nothing for a file that is not a Hasselblad
// raw file of a calibration version it reads (up to 30), or that does not
// pass as a DNG once repaired; a main image over 65000 a side or 2^29
// pixels is refused (200003).
std::unique_ptr<wz_negative> ReadHasselbladNegative(dng_host& host, dng_stream& stream, wz_info& info);
