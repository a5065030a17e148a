/*
 * Fetches typed settings from an XMP packet by key. Path turns a key into a property path, the
 * packet supplies the text, and the number and curve getters parse it into locals before touching
 * the caller's variable. A reader holds a reference to the packet and bare pointers to the schema
 * names, so these must outlive it and the readers made from it by Struct.
 */
#include "raw/lens/wz_params_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "raw/input/wz_xmp.h"
#include "xmp/XMP_NamespaceTable.h"

namespace wzs {

namespace {

bool IsParamsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One number of an item with its surrounding blanks, from p up to end.
bool ParseItemNumber(const char* p, const char* end, real64& value) {
  // The number parser wants terminated text, but the first number of an item ends at a comma,
  // hence the copy.
  const std::string text(p, static_cast<size_t>(end - p));
  return wz_parse_settings_number(text.c_str(), value);
}

}  // namespace

// Exactly one comma is accepted: "0.5, 1" gives 0.5 and 1, while "0.5" and "1, 2, 3" are refused.
// A decimal comma, as in "0,5, 1", is refused for the same reason.
bool wz_parse_piecewise_item(const char* text, real64& x, real64& y) {
  if (text == nullptr) return false;
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr || std::strchr(comma + 1, ',') != nullptr) return false;
  real64 a = 0.0, b = 0.0;
  if (!ParseItemNumber(text, comma, a) || !ParseItemNumber(comma + 1, text + std::strlen(text), b)) return false;
  x = a;
  y = b;
  return true;
}

// fFieldNS is initialised from fNS, which works because fNS is declared before it in the class.
wz_params_reader::wz_params_reader(const dng_xmp& xmp, const char* ns)
    : fXMP(xmp), fNS(ns ? ns : kXMP_NS_WZS), fFieldNS(fNS) {}

wz_params_reader::wz_params_reader(const dng_xmp& xmp, const char* ns, const std::string& structPath,
                                   const char* fieldNS)
    : fXMP(xmp), fNS(ns ? ns : kXMP_NS_WZS), fStruct(structPath), fFieldNS(fieldNS ? fieldNS : fNS) {}

// Since the new place comes from Path, calls can be chained to reach a struct inside a struct. The
// field schema is handed on unchanged.
wz_params_reader wz_params_reader::Struct(const char* key) const {
  return wz_params_reader(fXMP, fNS, Path(key), fFieldNS);
}

std::string wz_params_reader::Path(const char* key) const {
  // A top-level key is its own path. It must not be null, as it is turned into a std::string.
  if (fStruct.empty()) return key;
  // Field paths name the field's schema by its registered prefix.
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  dng_utf8_string path;
  dng_xmp::ComposeStructFieldPath(fNS, fStruct.c_str(), fFieldNS, key, path);
  return path.Get();
}

bool wz_params_reader::Exists(const char* key) const { return fXMP.Exists(fNS, Path(key).c_str()); }

bool wz_params_reader::GetString(const char* key, dng_utf8_string& value) const {
  dng_utf8_string s;
  if (!fXMP.GetString(fNS, Path(key).c_str(), s)) return false;
  value = s;
  return true;
}

bool wz_params_reader::GetStringList(const char* key, dng_string_list& list) const {
  dng_string_list items;
  if (!fXMP.GetStringList(fNS, Path(key).c_str(), items) || items.Count() == 0) return false;
  list = items;
  return true;
}

bool wz_params_reader::GetBool(const char* key, bool& value) const {
  return fXMP.GetBoolean(fNS, Path(key).c_str(), value);
}

// Accepts a whole decimal number with blanks around it: " +42 " gives 42, while "42.0", "12px" and
// an empty text are refused.
bool wz_params_reader::GetInt(const char* key, int32& value) const {
  dng_utf8_string s;
  if (!GetString(key, s)) return false;
  const char* p = s.Get();
  const char* end = p + std::strlen(p);
  while (p < end && IsParamsBlank(*p)) ++p;
  while (end > p && IsParamsBlank(end[-1])) --end;
  // std::from_chars takes a minus sign but not a plus, so the plus is stepped over here.
  if (p < end && *p == '+') ++p;
  int32 v = 0;
  const auto [next, ec] = std::from_chars(p, end, v);
  // The error code covers missing digits and overflow, such as 2147483648; the comparison with end
  // catches trailing text.
  if (ec != std::errc() || next != end || p == end) return false;
  value = v;
  return true;
}

bool wz_params_reader::GetReal(const char* key, real64& value) const {
  dng_utf8_string s;
  real64 v = 0.0;
  if (!GetString(key, s) || !wz_parse_settings_number(s.Get(), v)) return false;
  value = v;
  return true;
}

bool wz_params_reader::GetFingerprint(const char* key, dng_digest16& value) const {
  return fXMP.GetFingerprint(fNS, Path(key).c_str(), value);
}

bool wz_params_reader::GetPiecewise(const char* key, dng_piecewise_linear& value) const {
  dng_string_list items;
  if (!GetStringList(key, items)) return false;
  // The curve is built aside, so a bad last item still leaves the caller's value alone. Equal
  // positions are accepted: x values 0, 0.5, 0.5, 1 pass, but 0, 0.5, 0.4 is refused.
  dng_piecewise_linear f;
  for (uint32 i = 0; i < items.Count(); ++i) {
    real64 x = 0.0, y = 0.0;
    if (!wz_parse_piecewise_item(items[i].Get(), x, y)) return false;
    // Evaluation searches the positions in order; a position below its
    // predecessor would make it answer from the wrong segment.
    if (!f.X.empty() && x < f.X.back()) return false;
    f.Add(x, y);
  }
  value = f;
  return true;
}

}  // namespace wzs
