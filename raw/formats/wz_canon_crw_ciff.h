// Canon's CIFF container, the heap of records a CRW file is: what the CRW
// reader needs of it. The file starts with the byte order, the header
// length and "HEAPCCDR"; the root heap runs from the header's end to the
// end of the file, and each heap ends with the offset of its table of
// 10-byte records (type, size, offset), sub-heaps nested in it.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;

// The parsed-file magic of a CIFF file.
inline constexpr uint32 kWZMagicCIFF = 0x40000;

// True for a stream that starts like a CIFF file.
bool wz_is_ciff(dng_stream& stream);

// Walks the heaps of a CIFF file into the parsed file: magic 0x40000, a new
// EXIF record (make and model from record 0x080A, ISO, exposure time and
// white-balance mode from the shot information 0x102A, flash from 0x5813)
// and a new shared record (the raw size 0x1031, the image size and rotation
// 0x1810, the decoder table 0x1835, the colour temperature 0x10AE, the raw
// data 0x2005 and the embedded JPEG 0x2007, and the model code). Records
// that lie outside their heap are passed over; heaps nest at most eight
// deep and at most 4096 records are visited, so a damaged file ends the
// walk quickly. False, with the parsed file untouched, for a stream that is
// not a CIFF file.
bool wz_parse_ciff(dng_host& host, dng_stream& stream, wz_info& info);
