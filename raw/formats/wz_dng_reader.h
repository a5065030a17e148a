// DNG files as the engine's negatives.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// What a DNG source was.
struct wz_dng_source_info {
  uint32 fDNGVersion = 0;
  uint32 fBackwardVersion = 0;
  bool fCFA = false;
  bool fLinear = false;
  bool fLossyCompressed = false;
  bool fHasMask = false;
  // Bits per sample, or for samples of more than 16 bits the significant
  // bits of the white level.
  uint32 fBitDepth = 0;
  uint32 fFinalWidth = 0;
  uint32 fFinalHeight = 0;
  // The longer side of the largest primary preview, 0 without one.
  uint32 fLargestPreview = 0;
};
wz_dng_source_info wz_make_dng_source_info(const wz_negative& negative, const wz_info& info);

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
// transparency mask (or what the negative cache holds). The negative keeps
// the source record and whether a rendition for this engine is there. None
// for a file that is not a valid DNG.
std::unique_ptr<wz_negative> ReadDNGNegative(dng_host& host, dng_stream& stream, wz_info& info);
