/*
 * Writes each value at an XMP path composed from the current level of the path stack. Beginning a
 * structure or array only pushes a path, so one left empty adds nothing to the packet; beginning
 * an array item does change it.
 */
#include "raw/local/wz_xmp_structured_writer.h"

std::string wz_xmp_path_stack::Field(const char* name) const {
  dng_utf8_string path;
  // The structure and its field share the one namespace.
  dng_xmp::ComposeStructFieldPath(fNS, Current(), fNS, name, path);
  return path.Get();
}

std::string wz_xmp_path_stack::Item(uint32 index) const {
  dng_utf8_string path;
  dng_xmp::ComposeArrayItemPath(fNS, Current(), int32(index), path);
  return path.Get();
}

// The pop refers to fPath, so it must be destroyed before the writer.
std::unique_ptr<wz_structured_pop> wz_xmp_structured_writer::Enter(std::string path) {
  fPath.Push(std::move(path));
  return std::make_unique<wz_xmp_path_stack_pop>(fPath);
}

std::unique_ptr<wz_structured_pop> wz_xmp_structured_writer::BeginArray(const char* name) {
  return Enter(fPath.Field(name));
}

// The append takes no index, so index must be the present item count plus one; otherwise the
// fields would go to a different item from the one appended.
std::unique_ptr<wz_structured_pop> wz_xmp_structured_writer::BeginArrayItem(uint32 index) {
  // The item's path before the append: the array is made by the first one.
  std::string item = fPath.Item(index);
  fXMP.AppendArrayItem(fPath.NS(), fPath.Current(), nullptr, false, true);
  return Enter(std::move(item));
}

std::unique_ptr<wz_structured_pop> wz_xmp_structured_writer::BeginStruct(const char* name) {
  return Enter(fPath.Field(name));
}

void wz_xmp_structured_writer::SetString(const char* name, const dng_utf8_string& value) {
  SetText(name, wz_normalize_settings_text(value).Get());
}

void wz_xmp_structured_writer::SetStringList(const char* name, const dng_string_list& list, bool bag) {
  fXMP.SetStringList(fPath.NS(), fPath.Field(name).c_str(), list, bag);
}

void wz_xmp_structured_writer::SetText(const char* name, const char* text) {
  fXMP.Toolkit().Set(fPath.NS(), fPath.Field(name).c_str(), text);
}
