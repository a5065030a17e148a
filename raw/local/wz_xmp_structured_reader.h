// Reads the structured records of wz_xmp_structured_writer back from the
// settings' XMP form.
#pragma once

#include "raw/local/wz_xmp_structured_writer.h"

class wz_xmp_structured_reader : public wz_structured_reader {
 public:
  // Reads `property` of namespace `ns` of the packet (not owned).
  wz_xmp_structured_reader(const dng_xmp& xmp, const char* ns, const char* property) : fXMP(xmp), fPath(ns, property) {}

  bool GetString(const char* name, dng_utf8_string& out) const override;
  bool GetStringList(const char* name, dng_string_list& out) const override;
  bool BeginArray(const char* name, std::unique_ptr<wz_structured_pop>& pop) override;
  bool BeginStruct(const char* name, std::unique_ptr<wz_structured_pop>& pop) override;
  uint32 CountArrayItems() const override;
  bool BeginArrayItem(uint32 index, std::unique_ptr<wz_structured_pop>& pop) override;

 private:
  const dng_xmp& fXMP;
  wz_xmp_path_stack fPath;
};
