// The raw files of the Contax N Digital: not TIFF files but a container of
// the camera's own, recognised by its leading "ARECOYK", whose raw data is
// one strip of 3072 x 2048 12-bit samples at byte 2048.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The parsed-file magic of a Contax file.
inline constexpr uint32 kWZMagicContax = 0x40001;

// A stream that starts with "ARECOYK" becomes a parsed file of magic
// 0x40001 with an EXIF record of make "Contax" and model "N Digital" and an
// empty shared record; false, the parsed file untouched, for another.
bool wz_parse_contax(dng_host& host, dng_stream& stream, wz_info& info);

// The engine's fifth reader: every file of magic 0x40001. The white level
// is the brightest active sample kept within 3800..4095; a strip cut short
// is end of file (100011).
std::unique_ptr<wz_negative> ReadContaxNegative(dng_host& host, dng_stream& stream, wz_info& info);
