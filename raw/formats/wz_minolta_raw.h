// The Minolta and Mamiya readers: Minolta and Konica Minolta MRW files (a
// container of blocks before the raw data, not a TIFF file) and the Mamiya
// ZD's TIFF files.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The MRW container at the stream's start: "\0MRM" and the big-endian
// length of its blocks, each four bytes of name and a big-endian length:
// "\0PRD" (version, sensor height and width, image height and width, data
// bits, pixel bits, storage method, two bytes unused, pattern), "\0WBG"
// (four bytes, then four 16-bit coefficients) and "\0TTW" (a TIFF block:
// the EXIF record and IFD 0). The data follows the container. Fills
// info.fMinoltaRaw and parses the TIFF block; the file's magic becomes
// 0x40008. False, with the record not present, for another file or a
// container that runs past the stream; a damaged TIFF block costs only what
// it holds (cancel and memory full pass).
bool wz_parse_minolta_raw(dng_host& host, dng_stream& stream, wz_info& info);

// Model codes 160..168, MIME type "image/x-minolta-raw".
std::unique_ptr<wz_negative> ReadMinoltaNegative(dng_host& host, dng_stream& stream, wz_info& info);
// Model code 159, MIME type "image/x-mamiya-raw".
std::unique_ptr<wz_negative> ReadMamiyaNegative(dng_host& host, dng_stream& stream, wz_info& info);
