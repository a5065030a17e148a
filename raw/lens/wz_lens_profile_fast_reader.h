// Identifying a lens-profile file without building an XMP tree: the first
// kFastReadBytes of the file are searched as text for the stCamera fields of
// its first profile item, in element form (<stCamera:Make>…</stCamera:Make>)
// or attribute form (stCamera:Make="…"), up to the first version-2 marker.
// What this cannot read falls back to the whole-file XMP read.
#pragma once

#include <cstddef>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_types.h"

class dng_stream;
class wz_lens_profile_info;

inline constexpr uint32 kFastReadBytes = 4096;
// Largest lens-profile file read whole; a longer one is refused as unusable
// rather than copied into memory.
inline constexpr uint64 kMaxLensProfileFileBytes = uint64(64) << 20;

// The fast read over the file's first bytes (at most kFastReadBytes of them
// are looked at); true, filling `info`, only for a valid identification.
bool wz_read_lens_profile_info_fast(const char* data, size_t count, wz_lens_profile_info& info);

// MD5 of the stream's bytes from its position to its end.
dng_digest16 ComputeStreamDigest(dng_stream& stream);

// A profile's image size from its text: the leading decimal number in the C
// locale, rounded, clamped to 0..4294967295; non-finite or no number gives 0.
uint32 wz_lens_profile_count_from_text(const char* text);
// The leading decimal number in the C locale; non-finite or none gives 0.
real64 wz_lens_profile_real_from_text(const char* text);
// The raw flag's text: "True" in any letter case, anything else false.
bool wz_lens_profile_raw_flag_from_text(const char* text);
