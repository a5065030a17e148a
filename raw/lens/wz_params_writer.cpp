/*
 * Stores typed settings in an XMP packet by key. Numbers become text first, through FixedText or
 * std::to_string, and then go in as strings at the path that Path composes. A value that cannot be
 * written throws while its text is being made, before the packet is touched. The writer keeps a
 * reference to the packet and bare schema pointers, so both must outlive it.
 */
#include "raw/lens/wz_params_writer.h"

#include <charconv>
#include <cmath>

#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "xmp/XMP_NamespaceTable.h"

namespace wzs {

namespace {

// Fixed-point text of a finite number; untrimmed.
std::string FixedText(real64 value, uint32 places) {
  // std::to_chars would write "inf" or "nan" without an error, so such values have to be stopped
  // here.
  if (!std::isfinite(value)) dng_throw_bad_format("Non-finite value in settings");
  // The largest double has 309 digits before the point, which with sign and point leaves room for
  // 89 decimal places.
  char text[400];  // room for any finite double in fixed form
  const auto [end, ec] =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, static_cast<int>(places));
  if (ec != std::errc()) dng_throw_bad_format("Unwritable value in settings");
  return std::string(text, end);
}

}  // namespace

std::string wz_format_params_real(real64 value, uint32 places) {
  std::string s = FixedText(value, places);
  // Zeros are trimmed only after a decimal point: 1.500000 becomes "1.5" and 2.000000 becomes "2".
  // With 0 places there is no point, and trimming would turn "100" into "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative number rounds to "-0", which says nothing a reader needs.
  if (s == "-0") s = "0";
  return s;
}

wz_params_writer::wz_params_writer(dng_xmp& xmp, const char* ns)
    : fXMP(xmp), fNS(ns ? ns : kXMP_NS_WZS), fFieldNS(fNS) {}

wz_params_writer::wz_params_writer(dng_xmp& xmp, const char* ns, const std::string& structPath, const char* fieldNS)
    : fXMP(xmp), fNS(ns ? ns : kXMP_NS_WZS), fStruct(structPath), fFieldNS(fieldNS ? fieldNS : fNS) {}

// Only a path is composed here; nothing is written to the packet until a setter runs on the
// returned writer.
wz_params_writer wz_params_writer::Struct(const char* key) const {
  return wz_params_writer(fXMP, fNS, Path(key), fFieldNS);
}

std::string wz_params_writer::Path(const char* key) const {
  if (fStruct.empty()) return key;
  // Field paths name the field's schema by its registered prefix.
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  dng_utf8_string path;
  dng_xmp::ComposeStructFieldPath(fNS, fStruct.c_str(), fFieldNS, key, path);
  return path.Get();
}

void wz_params_writer::Remove(const char* key) { fXMP.Remove(fNS, Path(key).c_str()); }

void wz_params_writer::SetString(const char* key, const dng_utf8_string& value) {
  fXMP.SetString(fNS, Path(key).c_str(), value);
}

void wz_params_writer::SetStringList(const char* key, const dng_string_list& list) {
  // The false asks for an ordered array rather than an unordered bag; curve points depend on that
  // order.
  fXMP.SetStringList(fNS, Path(key).c_str(), list, false);
}

void wz_params_writer::SetBool(const char* key, bool value) { fXMP.SetBoolean(fNS, Path(key).c_str(), value); }

void wz_params_writer::SetInt(const char* key, int32 value) {
  SetString(key, dng_utf8_string(std::to_string(value).c_str()));
}

void wz_params_writer::SetReal(const char* key, real64 value, uint32 places) {
  SetString(key, dng_utf8_string(wz_format_params_real(value, places).c_str()));
}

void wz_params_writer::SetFingerprint(const char* key, const dng_digest16& value) {
  fXMP.SetFingerprint(fNS, Path(key).c_str(), value);
}

// Items keep their trailing zeros, as in "0.500000, 1.000000". Rounding to six places can make two
// close positions equal but cannot swap them, so wz_params_reader::GetPiecewise still accepts the
// order.
void wz_params_writer::SetPiecewise(const char* key, const dng_piecewise_linear& value) {
  dng_string_list items;
  // Only complete pairs are written; surplus entries of the longer vector are left out.
  const size_t n = value.X.size() < value.Y.size() ? value.X.size() : value.Y.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string item = FixedText(value.X[i], 6) + ", " + FixedText(value.Y[i], 6);
    items.Append(dng_utf8_string(item.c_str()));
  }
  SetStringList(key, items);
}

}  // namespace wzs
