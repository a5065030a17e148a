/*
 * Converts numbers to ASCII text and back with the C++ charconv functions, so the process locale
 * plays no part. Integers are read into one unsigned 64-bit magnitude with a sign and an overflow
 * flag, and then narrowed to the target type. Doubles go through optional decimal rounding before
 * they are printed. The Local forms wrap these plain ones: they swap the first decimal point after
 * printing or the first separator before reading, so the number parsing itself knows only ".".
 */
#include "framework/core/text/NumberText.h"

#include <charconv>
#include <locale.h>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "framework/core/text/Locale.h"

namespace Tarvo {

// A namespace of its own: unity builds join this file with others.
namespace numbertext {
namespace {

template <typename T>
CString IntegerText(T value) {
  // The longest 64-bit results, such as -9223372036854775808, take 20 characters. to_chars writes
  // no terminating null, hence the std::string built from the written range.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return CString(std::string(buffer, result.ptr).c_str());
}

CString Printed(const char* first, const char* last) { return CString(std::string(first, last).c_str()); }

// Half away from zero at `digits` decimals, in double arithmetic, so that
// any reader doing the same gets the same value; a value too large to scale
// is left as it is.
double PreRounded(double value, std::int32_t digits) {
  // With two digits, 0.125 becomes 12.5, rounds to 13 and comes back as 0.13; -0.125 gives -0.13.
  const double scale = std::pow(10.0, static_cast<double>(digits));
  const double scaled = value * scale;
  if (!std::isfinite(scaled)) return value;
  return std::round(scaled) / scale;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of a text after leading white space.
struct Cursor {
  const char* at;
  const char* end;
};

Cursor Start(const CString& text) {
  const char* at = reinterpret_cast<const char*>(text.GetBytes());
  // A null byte pointer makes both ends null, so the loop below does not run and readers see an
  // empty text.
  const char* end = at ? at + text.GetByteLength() : nullptr;
  while (at != end && IsSpace(*at)) ++at;
  return Cursor{at, end};
}

// Digits as an unsigned 64-bit magnitude, saturating; false without any.
bool ReadMagnitude(Cursor& c, bool& negative, std::uint64_t& magnitude, bool& overflow) {
  negative = false;
  overflow = false;
  magnitude = 0;
  // The sign is consumed even when no digit follows; a lone "-" then reports that nothing was
  // read.
  if (c.at != c.end && (*c.at == '+' || *c.at == '-')) negative = *c.at++ == '-';
  bool any = false;
  for (; c.at != c.end && *c.at >= '0' && *c.at <= '9'; ++c.at) {
    any = true;
    const auto digit = static_cast<std::uint64_t>(*c.at - '0');
    // Tested before multiplying, because the product could wrap. At 1844674407370955161 a next
    // digit of 5 still fits, while 6 sets the flag. The flag stays set and the remaining digits
    // are still consumed, so callers must look at it before they use the magnitude.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      overflow = true;
    else
      magnitude = magnitude * 10 + digit;
  }
  if (!any) magnitude = 0;
  return any;
}

template <typename T>
bool ReadSigned(const CString& text, T& value) {
  Cursor c = Start(text);
  bool negative = false, overflow = false;
  std::uint64_t magnitude = 0;
  const bool any = ReadMagnitude(c, negative, magnitude, overflow);
  // The negative range reaches one further than the positive one. For 32 bits "2147483648" is held
  // at 2147483647, but "-2147483648" has magnitude most + 1 and is converted exactly.
  const auto most = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (!negative)
    value = overflow || magnitude > most ? std::numeric_limits<T>::max() : static_cast<T>(magnitude);
  else if (overflow || magnitude > most + 1)
    value = std::numeric_limits<T>::min();
  else
    value = static_cast<T>(0 - magnitude);  // wraps to the negative value
  return any;
}

template <typename T>
bool ReadUnsigned(const CString& text, T& value) {
  Cursor c = Start(text);
  bool negative = false, overflow = false;
  std::uint64_t magnitude = 0;
  const bool any = ReadMagnitude(c, negative, magnitude, overflow);
  // The limit is applied to the magnitude before the sign, so for 32 bits "-1" wraps to 4294967295
  // and "-5000000000" gives the same maximum by saturation.
  if (overflow || magnitude > std::numeric_limits<T>::max())
    value = std::numeric_limits<T>::max();
  else
    value = negative ? static_cast<T>(0 - static_cast<T>(magnitude)) : static_cast<T>(magnitude);
  return any;
}

CString WithSeparator(CString text, std::uint32_t separator) {
  if (separator == 0 || separator == '.') return text;
  CStringIterator it = text.Begin();
  if (it.Find('.')) text.ReplaceChars(it, 1, separator, 1);
  return text;
}

}  // namespace
}  // namespace numbertext

using namespace numbertext;

CString NumberToText(std::int32_t value) { return IntegerText(value); }
CString NumberToText(std::uint32_t value) { return IntegerText(value); }
CString NumberToText(std::int64_t value) { return IntegerText(value); }
CString NumberToText(std::uint64_t value) { return IntegerText(value); }

CString NumberToText(double value) {
  char buffer[32];
  // The general format drops trailing zeros, and 13 digits hide binary noise: 0.1 + 0.2 prints as
  // 0.3.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 13);
  return Printed(buffer, result.ptr);
}

CString NumberToText(const CString& text) {
  CString copy;
  copy.Copy(text);
  return copy;
}

CString DecimalToText(double value, std::int32_t digits, bool fixed) {
  if (digits < 0) digits = 0;
  if (digits > 100) digits = 100;
  const double rounded = PreRounded(value, digits);
  if (!fixed) return NumberToText(rounded);
  // The largest double has 309 digits before the point. With a sign, the point and 100 decimals
  // that makes 411 characters, within the 428 reserved here; raising the limit on digits means
  // enlarging this too.
  char buffer[std::numeric_limits<double>::max_exponent10 + 120];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), rounded, std::chars_format::fixed, digits);
  return Printed(buffer, result.ptr);
}

bool TextToNumber(const CString& text, std::int32_t& value) { return ReadSigned(text, value); }
bool TextToNumber(const CString& text, std::int64_t& value) { return ReadSigned(text, value); }
bool TextToNumber(const CString& text, std::uint32_t& value) { return ReadUnsigned(text, value); }
bool TextToNumber(const CString& text, std::uint64_t& value) { return ReadUnsigned(text, value); }

bool TextToNumber(const CString& text, double& value) {
  Cursor c = Start(text);
  // from_chars takes no plus sign.
  bool negative = false;
  // The sign is taken here and applied at the end. from_chars would accept a minus of its own, so
  // a second sign is refused below; otherwise "+-5" would read as -5.
  if (c.at != c.end && (*c.at == '+' || *c.at == '-')) negative = *c.at++ == '-';
  value = 0;
  if (c.at == c.end || *c.at == '+' || *c.at == '-') return false;
  const auto result = std::from_chars(c.at, c.end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond double's range: the C library's reading in the C locale gives
    // infinity or zero as the standard asks.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminated string, and ending it at result.ptr keeps it to the characters
    // from_chars matched.
    const std::string digits(c.at, result.ptr);
    value = strtod_l(digits.c_str(), nullptr, cLocale);
  } else if (result.ec != std::errc()) {
    value = 0;
    return false;
  }
  if (negative) value = -value;
  return true;
}

CString NumberToLocalText(double value, std::uint32_t separator) {
  return WithSeparator(NumberToText(value), separator);
}

CString DecimalToLocalText(double value, std::int32_t digits, bool fixed, std::uint32_t separator) {
  return WithSeparator(DecimalToText(value, digits, fixed), separator);
}

double LocalTextToDouble(const CString& text, std::uint32_t separator) {
  double value = 0;
  if (separator == 0 || separator == '.') {
    TextToNumber(text, value);
    return value;
  }
  CString copy;
  copy.Copy(text);
  CStringIterator it = copy.Begin();
  // With a comma as separator "1,5" becomes "1.5" in the copy, and the caller's text stays as it
  // was. A text without the separator is parsed unchanged. Text that holds no number gives 0.
  if (it.Find(separator)) copy.ReplaceChars(it, 1, '.', 1);
  TextToNumber(copy, value);
  return value;
}

CString NumberToLocalText(double value) { return NumberToLocalText(value, GetDecimalSeparator()); }
CString DecimalToLocalText(double value, std::int32_t digits, bool fixed) {
  return DecimalToLocalText(value, digits, fixed, GetDecimalSeparator());
}
double LocalTextToDouble(const CString& text) { return LocalTextToDouble(text, GetDecimalSeparator()); }

}  // namespace Tarvo
