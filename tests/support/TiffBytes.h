// Test support: the pieces of a little-endian TIFF file the raw writers put
// together by hand (directories whose long values follow them) and TIFF's
// plain 12-bit packing.
#pragma once

#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace kestrin_test {

inline std::string Le16(uint32 v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string Le32(uint32 v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

struct TiffEntry {
  uint32 tag, type, count;
  std::string value;  // the value's bytes, as many as its type and count take
};

// A directory that will stand at `at`; values longer than four bytes follow
// it, each padded to an even length, at offsets measured from `base`.
inline std::string LittleEndianIfd(const std::vector<TiffEntry>& entries, uint32 at, uint32 base) {
  std::string dir = Le16(uint32(entries.size())), tail;
  const uint32 valueAt = at + 2 + uint32(entries.size()) * 12 + 4;
  for (const TiffEntry& e : entries) {
    dir += Le16(e.tag) + Le16(e.type) + Le32(e.count);
    if (e.value.size() <= 4) {
      std::string v = e.value;
      v.resize(4, '\0');
      dir += v;
    } else {
      dir += Le32(valueAt + uint32(tail.size()) - base);
      tail += e.value;
      if (tail.size() & 1) tail += '\0';
    }
  }
  return dir + Le32(0) + tail;
}

// Plain 12-bit samples, most significant bits first, as TIFF packs them.
inline std::string TiffPlain12(const std::vector<uint16>& mosaic) {
  std::string out((mosaic.size() + 1) / 2 * 3, '\0');
  // Unchecked: the strips run to millions of samples.
  char* to = out.data();
  for (size_t i = 0; i < mosaic.size(); i += 2) {
    const uint32 a = mosaic[i], b = i + 1 < mosaic.size() ? mosaic[i + 1] : 0;
    *to++ = char(a >> 4);
    *to++ = char((a & 15) << 4 | b >> 8);
    *to++ = char(b & 0xFF);
  }
  return out;
}

}  // namespace kestrin_test
