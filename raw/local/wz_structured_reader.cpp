/*
 * Turns the text fields a concrete reader delivers into numbers and booleans. Each getter builds
 * on GetString and parses into a local value, so the caller's output changes only on success.
 */
#include "raw/local/wz_structured_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_string.h"

bool wz_structured_reader::GetReal(const char* name, real64& out) const {
  dng_utf8_string text;
  real64 value = 0.0;
  if (!GetString(name, text) || !wz_scan_settings_real(text.Get(), value)) return false;
  out = value;
  return true;
}

bool wz_structured_reader::GetBoolean(const char* name, bool& out) const {
  dng_utf8_string text;
  if (!GetString(name, text)) return false;
  if (text.Matches("true")) {
    out = true;
    return true;
  }
  if (text.Matches("false")) {
    out = false;
    return true;
  }
  return false;
}

bool wz_structured_reader::GetRealInRange(const char* name, real64& out, real64 min, real64 max, bool clamp) const {
  real64 value = 0.0;
  if (!GetReal(name, value)) return false;
  if (clamp) {
    // Limits instead of refusing: 12 in the range 0 to 10 gives 10.
    out = std::max(min, std::min(value, max));
    return true;
  }
  if (!(min <= value && value <= max)) return false;
  out = value;
  return true;
}

bool wz_scan_settings_real(const char* text, real64& value, const char** end) {
  if (!text) return false;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // from_chars takes a minus but no plus; "%lf" takes either.
  const bool plus = *p == '+';
  if (plus) ++p;
  // With the plus already skipped, from_chars would otherwise accept "+-5" as -5.
  if (plus && *p == '-') return false;
  real64 x = 0.0;
  const auto [next, ec] = std::from_chars(p, p + std::strlen(p), x, std::chars_format::general);
  // from_chars also reads "inf" and "nan" without an error, so the finite test has to refuse them.
  if (ec != std::errc() || !std::isfinite(x)) return false;
  value = x;
  // For "12.5,3" this points at the comma, so a caller can go on from there.
  if (end) *end = next;
  return true;
}
