// An ordered list of owned strings.
#pragma once

#include <vector>

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_string_list {
 public:
  dng_string_list() = default;

  uint32 Count() const { return static_cast<uint32>(fStrings.size()); }
  const dng_utf8_string& operator[](uint32 index) const { return fStrings[index]; }

  // Stores a copy at the index; entries from there on move up by one. An
  // index past the end is a program error.
  void Insert(uint32 index, const dng_utf8_string& s);
  void Append(const dng_utf8_string& s) { Insert(Count(), s); }

  bool Contains(const dng_utf8_string& s) const;

  void Clear() { fStrings.clear(); }

 private:
  std::vector<dng_utf8_string> fStrings;
};
