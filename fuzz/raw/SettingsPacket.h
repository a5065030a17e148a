// What the raw engine's settings fuzz targets share: their bytes are read as a
// settings packet first (the XMP toolkit already started), and only a packet
// that parses reaches the reader under test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"

namespace kestrin_fuzz {

inline bool ParseSettingsPacket(dng_host& host, wz_xmp& xmp, const uint8_t* data, size_t size) {
  try {
    xmp.Parse(host, reinterpret_cast<const char*>(data), uint32(size));
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

}  // namespace kestrin_fuzz
