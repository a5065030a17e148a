/*
 * Looks up each field by composing its XMP path from the current level of the path stack. Begin
 * calls push a level, and the pop object they hand out removes it.
 */
#include "raw/local/wz_xmp_structured_reader.h"

// Reads into a local first, so out keeps its value when the field is missing.
bool wz_xmp_structured_reader::GetString(const char* name, dng_utf8_string& out) const {
  dng_utf8_string text;
  if (!fXMP.GetString(fPath.NS(), fPath.Field(name).c_str(), text)) return false;
  out = text;
  return true;
}

bool wz_xmp_structured_reader::GetStringList(const char* name, dng_string_list& out) const {
  const std::string path = fPath.Field(name);
  // Tells a missing list, which leaves out alone, from an empty one, which clears it.
  if (!fXMP.Exists(fPath.NS(), path.c_str())) return false;
  dng_string_list list;
  fXMP.GetStringList(fPath.NS(), path.c_str(), list);
  out = list;
  return true;
}

bool wz_xmp_structured_reader::BeginArray(const char* name, std::unique_ptr<wz_structured_pop>& pop) {
  return BeginStruct(name, pop);
}

bool wz_xmp_structured_reader::BeginStruct(const char* name, std::unique_ptr<wz_structured_pop>& pop) {
  // A missing field is entered too: what is read under it is then missing.
  pop.reset();
  fPath.Push(fPath.Field(name));
  pop = std::make_unique<wz_xmp_path_stack_pop>(fPath);
  return true;
}

uint32 wz_xmp_structured_reader::CountArrayItems() const {
  try {
    const int32 n = fXMP.CountArrayItems(fPath.NS(), fPath.Current());
    return n > 0 ? uint32(n) : 0;
  } catch (...) {
    // An unreadable array has no items.
    return 0;
  }
}

bool wz_xmp_structured_reader::BeginArrayItem(uint32 index, std::unique_ptr<wz_structured_pop>& pop) {
  // Leaves the previous item before composing the next path, so a loop can reuse one pop: item 2
  // becomes "a[2]", not a path beneath "a[1]".
  pop.reset();
  fPath.Push(fPath.Item(index));
  pop = std::make_unique<wz_xmp_path_stack_pop>(fPath);
  return true;
}
