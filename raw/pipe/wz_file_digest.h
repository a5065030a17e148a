// Content digests of image files: a DNG's raw-data unique identifier when it
// has one, else an MD5 digest that samples large files instead of reading
// them whole.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_stream.h"

// The identifier when asked for and present, else wz_sampled_file_md5.
dng_digest16 wz_file_digest(dng_stream& stream, bool useIdentifier);
// Tag 50781 (RawDataUniqueID, BYTE x 16) of IFD0; all zero when absent or
// when the file cannot be read as TIFF.
dng_digest16 wz_read_raw_data_unique_id(dng_stream& stream);
// MD5 of the first min(length, 16 MiB) bytes: whole up to 256 KiB, else of
// four 64 KiB blocks spread over them.
dng_digest16 wz_sampled_file_md5(dng_stream& stream);
