/*
 * Turns calls that describe structured records into one stream of bytes for an MD5. Setters send a
 * tag byte and a name through Tag, then their value; the Begin calls send an opening tag and
 * return a pop whose destruction sends the closing one. The digest thus depends on call order, and
 * nested pops have to go innermost first.
 */
#include "raw/local/wz_fingerprint_structured_writer.h"

#include <cstring>

wz_fingerprint_structured_writer::wz_fingerprint_structured_writer(dng_md5_printer& printer, const char* first,
                                                                   const char* second)
    : fPrinter(printer) {
  Text(first);
  Text(second);
}

void wz_fingerprint_structured_writer::Text(const char* text) {
  // Null adds no bytes, just as an empty text does.
  if (text) Bytes(text, std::strlen(text));
}

void wz_fingerprint_structured_writer::Tag(uint8 tag, const char* name) {
  Bytes(&tag, 1);
  Text(name);
}

std::unique_ptr<wz_structured_pop> wz_fingerprint_structured_writer::BeginArray(const char* name) {
  Tag(0, name);
  return std::make_unique<wz_fingerprint_structured_pop>(*this, 2);
}

std::unique_ptr<wz_structured_pop> wz_fingerprint_structured_writer::BeginArrayItem(uint32) {
  // Items are told apart by their order, not by the numbers callers give.
  Tag(1, nullptr);
  return std::make_unique<wz_fingerprint_structured_pop>(*this, 2);
}

std::unique_ptr<wz_structured_pop> wz_fingerprint_structured_writer::BeginStruct(const char* name) {
  Tag(3, name);
  return std::make_unique<wz_fingerprint_structured_pop>(*this, 4);
}

void wz_fingerprint_structured_writer::SetString(const char* name, const dng_utf8_string& value) {
  SetText(name, wz_normalize_settings_text(value).Get());
}

void wz_fingerprint_structured_writer::SetStringList(const char* name, const dng_string_list& list, bool bag) {
  Tag(6, name);
  const uint8 flag = bag ? 1 : 0;
  Bytes(&flag, 1);
  const uint32 count = list.Count();
  // Shifts fix the byte order whatever the machine's own: a count of 258 goes in as 2, 1, 0, 0.
  const uint8 le[4] = {uint8(count), uint8(count >> 8), uint8(count >> 16), uint8(count >> 24)};
  Bytes(le, 4);
  for (uint32 i = 0; i < count; ++i) Text(list[i].Get());
}

void wz_fingerprint_structured_writer::SetText(const char* name, const char* text) {
  Tag(5, name);
  Text(text);
}

void wz_fingerprint_structured_writer::SetReal(const char* name, real64 value) {
  Tag(7, name);
  uint64 bits;
  // The bit pattern is what counts, so 0.0 and -0.0 give different digests though they compare
  // equal.
  std::memcpy(&bits, &value, 8);
  uint8 le[8];
  for (int i = 0; i < 8; ++i) le[i] = uint8(bits >> (8 * i));
  Bytes(le, 8);
}

void wz_fingerprint_structured_writer::SetBoolean(const char* name, bool value) {
  Tag(8, name);
  const uint8 b = value ? 1 : 0;
  Bytes(&b, 1);
}
