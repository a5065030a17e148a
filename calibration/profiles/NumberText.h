#pragma once
// Numbers in the text files of calibration data, read the same whatever the
// process locale is: a decimal comma in the user's locale must not change
// what a file holds.

#include <charconv>
#include <system_error>

namespace number_text {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one number the way "%lf" / strtod do in the "C" locale (leading white
// space, optional sign, decimal or exponent form, inf and nan) and returns the
// character after it, or null when none could be read (out of range included).
template <class Real>
const char* read_real(const char* p, const char* end, Real* out) {
  while (p < end && is_space(*p)) ++p;
  const bool plus = p < end && *p == '+';
  if (plus) ++p;
  if (plus && p < end && *p == '-') return nullptr;
  Real value{};
  const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec != std::errc() || stop == p) return nullptr;
  *out = value;
  return stop;
}

}  // namespace number_text
