// What the written-file fuzz targets share: the input's edits of five bytes
// each, a little-endian 32-bit position and the byte to write there, modulo
// the file's length (or, in the second form, counted from the end when the
// position's top bit is set, where writers put directories and maker notes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrin_fuzz {

// The position that an edit (five bytes at `edit`) names in a file of
// `length` bytes.
inline size_t EditPosition(size_t length, const uint8_t* edit, bool fromEitherEnd) {
  const uint32_t at = uint32_t(edit[0]) | uint32_t(edit[1]) << 8 | uint32_t(edit[2]) << 16 | uint32_t(edit[3]) << 24;
  if (!fromEitherEnd) return at % length;
  const size_t offset = at & 0x7FFFFFFFu;
  return (at >> 31) ? length - 1 - offset % length : offset % length;
}

// The edits from data[start] on; a partial edit at the end is left out.
inline void ApplyByteEdits(std::string& file, const uint8_t* data, size_t size, size_t start) {
  if (file.empty()) return;
  for (size_t i = start; i + 5 <= size; i += 5) file[EditPosition(file.size(), data + i, false)] = char(data[i + 4]);
}

inline void ApplyByteEditsFromEitherEnd(std::string& file, const uint8_t* data, size_t size, size_t start) {
  if (file.empty()) return;
  for (size_t i = start; i + 5 <= size; i += 5) file[EditPosition(file.size(), data + i, true)] = char(data[i + 4]);
}

// The edits made in a file kept across inputs and undone when this goes:
// a written file of tens of megabytes is not copied for every input.
// Positions fall within the first `within` bytes.
class ByteEditsUndone {
 public:
  ByteEditsUndone(std::string& file, const uint8_t* data, size_t size, size_t start, bool fromEitherEnd,
                  size_t within = SIZE_MAX)
      : fFile(file) {
    const size_t length = std::min(file.size(), within);
    if (length == 0) return;
    for (size_t i = start; i + 5 <= size; i += 5) {
      const size_t at = EditPosition(length, data + i, fromEitherEnd);
      fSaved.push_back({at, file[at]});
      file[at] = char(data[i + 4]);
    }
  }
  ~ByteEditsUndone() {
    // Last first, so that a position edited twice gets its first byte back.
    for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) fFile[it->first] = it->second;
  }
  ByteEditsUndone(const ByteEditsUndone&) = delete;
  ByteEditsUndone& operator=(const ByteEditsUndone&) = delete;

 private:
  std::string& fFile;
  std::vector<std::pair<size_t, char>> fSaved;
};

}  // namespace kestrin_fuzz
