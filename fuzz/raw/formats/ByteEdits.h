// What the written-file fuzz targets share: the input's edits of five bytes
// each, a little-endian 32-bit position and the byte to write there, modulo
// the file's length (or, in the second form, counted from the end when the
// position's top bit is set, where writers put directories and maker notes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrin_fuzz {

// The edits from data[start] on; a partial edit at the end is left out.
inline void ApplyByteEdits(std::string& file, const uint8_t* data, size_t size, size_t start) {
  if (file.empty()) return;
  for (size_t i = start; i + 5 <= size; i += 5) {
    const uint32_t at =
        uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    file[at % file.size()] = char(data[i + 4]);
  }
}

inline void ApplyByteEditsFromEitherEnd(std::string& file, const uint8_t* data, size_t size, size_t start) {
  if (file.empty()) return;
  for (size_t i = start; i + 5 <= size; i += 5) {
    const uint32_t at =
        uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    const size_t offset = at & 0x7FFFFFFFu;
    file[(at >> 31) ? file.size() - 1 - offset % file.size() : offset % file.size()] = char(data[i + 4]);
  }
}

}  // namespace kestrin_fuzz
