#include "dng/foundation/dng_string_list.h"

#include <new>

#include "dng/foundation/dng_exception.h"

void dng_string_list::Insert(uint32 index, const dng_utf8_string& s) {
  if (index > Count()) dng_throw_program_error("Bad string list index");
  try {
    fStrings.insert(fStrings.begin() + index, s);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
}

bool dng_string_list::Contains(const dng_utf8_string& s) const {
  for (const dng_utf8_string& entry : fStrings) {
    if (entry == s) return true;
  }
  return false;
}
