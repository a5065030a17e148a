// Reading a record's settings from an XMP packet: either the top-level
// properties of one schema (stored settings, in the settings schema "wzs"
// unless told otherwise) or the fields of one struct (a model struct of a
// lens-profile file). Numbers are read the same way whatever the process's
// locale. Every getter answers false for an absent or unreadable property
// and then leaves its target alone.
#pragma once

#include <string>

#include "dng/foundation/dng_types.h"

class dng_digest16;
class dng_piecewise_linear;
class dng_string_list;
class dng_utf8_string;
class dng_xmp;

namespace wzs {

class wz_params_reader {
 public:
  explicit wz_params_reader(const dng_xmp& xmp, const char* ns = nullptr);
  // The fields, in schema fieldNS, of the struct at structPath (a path of schema ns).
  wz_params_reader(const dng_xmp& xmp, const char* ns, const std::string& structPath, const char* fieldNS);

  // The reader of the struct-valued key of this reader's place.
  wz_params_reader Struct(const char* key) const;

  bool Exists(const char* key) const;
  bool GetString(const char* key, dng_utf8_string& value) const;
  // The items of an array in order; false for an absent or empty array.
  bool GetStringList(const char* key, dng_string_list& list) const;
  bool GetBool(const char* key, bool& value) const;
  bool GetInt(const char* key, int32& value) const;
  // Refuses anything but a finite decimal number.
  bool GetReal(const char* key, real64& value) const;
  bool GetFingerprint(const char* key, dng_digest16& value) const;
  // An ordered array of "x, y" items. Refused when any item is not two
  // finite numbers or an x lies below the one before it.
  bool GetPiecewise(const char* key, dng_piecewise_linear& value) const;

  // The property path of a key (what the toolkit's calls take).
  std::string Path(const char* key) const;
  const char* Namespace() const { return fNS; }

 private:
  const dng_xmp& fXMP;
  const char* fNS;
  std::string fStruct;
  const char* fFieldNS = nullptr;
};

// "x, y" as the piecewise items are written: optional blanks around each
// number, no other text. False unless both numbers are finite.
bool wz_parse_piecewise_item(const char* text, real64& x, real64& y);

}  // namespace wzs

using wzs::wz_params_reader;
using wzs::wz_parse_piecewise_item;
