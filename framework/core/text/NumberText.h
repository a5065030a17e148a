// Numbers as text and back, the same in every locale: ASCII with "." as
// the decimal point. The Local forms take the user's decimal separator
// (GetDecimalSeparator) for the first "." instead.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"

namespace Tarvo {

CString NumberToText(std::int32_t value);
CString NumberToText(std::uint32_t value);
CString NumberToText(std::int64_t value);
CString NumberToText(std::uint64_t value);
// 13 significant digits, the shorter of the fixed and exponent forms.
CString NumberToText(double value);
// An unshared copy.
CString NumberToText(const CString& text);

// Rounded half away from zero to `digits` decimals first; then fixed keeps
// all of them, otherwise as NumberToText(double). Digits are taken within
// 0 to 100.
CString DecimalToText(double value, std::int32_t digits, bool fixed);

// Leading white space and a sign, then as many digits as there are; the
// answer is whether any digit was read (the value is 0 when none). Integers
// beyond their type's range give its nearest limit; an unsigned value with
// a minus sign is negated within its type's range.
bool TextToNumber(const CString& text, std::int32_t& value);
bool TextToNumber(const CString& text, std::uint32_t& value);
bool TextToNumber(const CString& text, std::int64_t& value);
bool TextToNumber(const CString& text, std::uint64_t& value);
// Decimal or exponent notation, "inf" and "nan"; a value beyond the range
// of double is infinite.
bool TextToNumber(const CString& text, double& value);

// The user's decimal separator in place of the first "." and back.
CString NumberToLocalText(double value);
CString DecimalToLocalText(double value, std::int32_t digits, bool fixed);
double LocalTextToDouble(const CString& text);
// The same with a given separator (0 or "." leaves the text alone).
CString NumberToLocalText(double value, std::uint32_t decimalSeparator);
CString DecimalToLocalText(double value, std::int32_t digits, bool fixed, std::uint32_t decimalSeparator);
double LocalTextToDouble(const CString& text, std::uint32_t decimalSeparator);

}  // namespace Tarvo
