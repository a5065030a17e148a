// Fingerprints identify files by 16 bytes (an MD5 digest; all zero means
// none). The quick fingerprint reads at most 256 bytes of the file; the
// content digest reads its content (or a DNG's own identifier).
#pragma once

#include "dng/foundation/dng_md5.h"

class wz_file;

// MD5 of the path, the creation and modification times and, with
// `includeContents`, the length and the last min(256, length) bytes: it
// changes when the file moves, is touched, resized or its tail changes.
dng_digest16 wz_file_fingerprint(const wz_file& file, bool includeContents);
dng_digest16 wz_file_content_digest(const wz_file& file);
// The content digest, remembered under the quick fingerprint in the
// engine's fingerprint cache when it exists.
dng_digest16 wz_file_digest_cached(const wz_file& file);
