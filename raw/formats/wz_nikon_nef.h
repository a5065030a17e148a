// Nikon NEF files and the raw files of the COOLPIX E5000 to E8800 and
// P6000 to P7100 (model codes 169..211).
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// What a body's family fixes for one raw size: the default crop (size and
// origin over a common denominator), the rows and the column range kept of
// the raw directory (0 rows or columns: the directory's own), and the
// mosaic (a Bayer phase, or a four-colour pattern when quad is set).
struct wz_nikon_layout {
  uint32 family = 0;
  uint32 cropH = 0, cropV = 0, originH = 0, originV = 0, denominator = 1;
  uint32 keptRows = 0, keptColumns = 0, firstColumn = 0;
  bool quad = false;
  uint32 mosaic = 0;
};

// The family line for a model code and raw size; false when the family has
// none for the size (the reader declines) or the code is no Nikon body.
bool wz_nikon_layout_for(int32 code, uint32 width, uint32 height, wz_nikon_layout& layout);

// The white level for a model code, data depth and EXIF ISO speed.
uint32 wz_nikon_white_level(int32 code, uint32 bits, uint32 iso);

// The low-ISO baseline-exposure shift with the Active D-Lighting term
// where the body has one; 0 when nothing applies.
real64 wz_nikon_exposure_shift(int32 code, uint32 iso, uint32 activeDLighting);

// The illuminant kind a white-balance text names by its prefix ("SUNNY"
// daylight 2, "CLOUDY" 3, "SHADE" 4, "INCANDESCENT" 5, "FLUORESCENT" 6,
// "FLASH" 7; ASCII case ignored), 0 for any other text.
int32 wz_nikon_white_balance_kind(const char* text);

// The engine's sixteenth reader. Nothing for a file that is not one of
// its bodies' raw files, for a raw size no family line knows and for
// compression data it cannot place; bad format (100006) for a curve of the
// wrong length and the decoders' errors.
std::unique_ptr<wz_negative> ReadNikonNEFNegative(dng_host& host, dng_stream& stream, wz_info& info);
