// The decoder's reader callbacks over one fuzz input held in memory.
#pragma once

#include "jpeg/decoder/JPEGMemoryReader.h"

namespace jpeg_fuzz {

using Bytes = NXJPEG::MemoryBytes;
inline constexpr auto SkipBytes = &NXJPEG::MemoryBytes::Skip;
inline constexpr auto ReadBytes = &NXJPEG::MemoryBytes::Read;

}  // namespace jpeg_fuzz
