// Test support: "Index.dat" images written byte by byte (little-endian),
// for forged and prebuilt indexes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace raw_lens_test {

// Builds an index image in one string: a version, an entry count, then for each entry its path,
// time and counted name and value pairs. IndexBytes lays out this order and the Put functions
// append the numbers and texts.
struct IndexEntry {
  std::string path;
  uint64_t time = 0;
  std::vector<std::pair<std::string, std::string>> fields;
};

inline void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

inline void PutU64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The length leaves out the closing NUL: "ay" becomes 02 00 00 00, the two letters, then 00, seven
// bytes in all.
inline void PutString(std::string& s, const std::string& text) {
  PutU32(s, static_cast<uint32_t>(text.size()));
  s += text;
  s.push_back('\0');
}

inline std::string IndexBytes(const std::vector<IndexEntry>& entries, uint32_t version = 2) {
  std::string s;
  PutU32(s, version);
  PutU32(s, static_cast<uint32_t>(entries.size()));
  for (const IndexEntry& e : entries) {
    PutString(s, e.path);
    PutU64(s, e.time);
    PutU32(s, static_cast<uint32_t>(e.fields.size()));
    for (const auto& [k, v] : e.fields) {
      PutString(s, k);
      PutString(s, v);
    }
  }
  return s;
}

}  // namespace raw_lens_test
