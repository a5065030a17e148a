// Writing a record's settings into an XMP packet, at the same places a
// wz_params_reader reads them from. Numbers are written the same way
// whatever the process's locale; a non-finite number is never written: the
// setter raises bad format (100006) instead.
#pragma once

#include <string>

#include "dng/foundation/dng_types.h"

class dng_digest16;
class dng_piecewise_linear;
class dng_string_list;
class dng_utf8_string;
class dng_xmp;

namespace wzs {

class wz_params_writer {
 public:
  explicit wz_params_writer(dng_xmp& xmp, const char* ns = nullptr);
  wz_params_writer(dng_xmp& xmp, const char* ns, const std::string& structPath, const char* fieldNS);

  // The writer of the struct-valued key of this writer's place; the struct
  // comes into being with its first field.
  wz_params_writer Struct(const char* key) const;

  void Remove(const char* key);
  void SetString(const char* key, const dng_utf8_string& value);
  // An ordered array; an empty list removes the key.
  void SetStringList(const char* key, const dng_string_list& list);
  void SetBool(const char* key, bool value);
  void SetInt(const char* key, int32 value);
  // Fixed-point with the given decimal places, trailing zeros (and a bare
  // point) trimmed, no plus sign.
  void SetReal(const char* key, real64 value, uint32 places = 6);
  void SetFingerprint(const char* key, const dng_digest16& value);
  // An ordered array of "x, y" items, six decimal places each.
  void SetPiecewise(const char* key, const dng_piecewise_linear& value);

  std::string Path(const char* key) const;

 private:
  dng_xmp& fXMP;
  const char* fNS;
  std::string fStruct;
  const char* fFieldNS = nullptr;
};

// The text SetReal writes.
std::string wz_format_params_real(real64 value, uint32 places = 6);

}  // namespace wzs

using wzs::wz_format_params_real;
using wzs::wz_params_writer;
