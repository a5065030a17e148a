// DNG files as the engine's negatives.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// Main images wider or taller than this, or with more pixels than the
// next, are refused (200003) before anything is allocated.
inline constexpr uint32 kWZMaxDNGSide = 65000;
inline constexpr uint64 kWZMaxDNGPixels = 0x20000000;
// The cache version a reduced linear rendition made for this engine carries
// (the process version it renders with); renditions marked with another
// are not used.
inline constexpr uint32 kWZDNGCacheVersion = 0x06070000;

// A parsed file that is a valid DNG as a negative: its tags, then either
// the embedded preview the host wants (primary, or the alternate whose
// settings digest the host asks for), or, when the host needs the image,
// the reduced linear rendition nearest a preview read's preferred size (with
// its mask; crop and scale carried over), or the raw image and its
// transparency mask (or what the negative cache holds). None for a file
// that is not a valid DNG.
std::unique_ptr<wz_negative> ReadDNGNegative(dng_host& host, dng_stream& stream, wz_info& info);
