// Content digests of image files: a DNG's raw-data unique identifier when it
// has one, else an MD5 digest that samples large files instead of reading
// them whole; and a check of a file as it lies now, which any write to it
// changes.
#pragma once

#include <string>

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
// MD5 of the file's device, inode, length, modification and status-change
// times (the last moves on every write and rename and cannot be set back by
// a user) and of its bytes at the head (64 KiB: a raw file's header), the
// tail (64 KiB) and eight 4 KiB blocks spread over all of it, read through
// one descriptor. All zero when the file cannot be opened or is no regular
// file.
dng_digest16 wz_file_change_digest(const std::string& path);
