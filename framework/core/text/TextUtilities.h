// Free text services beside CString: path joining and number texts in the
// user's locale.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/text/CString.h"

namespace Tarvo {

// Appends '/' (when the path holds one) or a backslash to a non-empty path
// that does not already end in a separator.
void AppendPathSeparator(CString& path);
// The reverse of CString::SplitPath, always joined with backslashes.
void JoinPath(const CString& server, const CString& share, const CString& drive, const std::vector<CString>& folders,
              const CString& leaf, CString& path);

// "%.13Lg" with the locale's decimal separator.
CString FormatNumber(double value);
// Rounded half away from zero to the given decimals; fixed keeps them all.
CString FormatRounded(double value, std::int32_t decimals, bool fixed);
// Read in the C locale.
double ParseNumber(const CString& text);
// Read with the locale's decimal separator.
double ParseLocalizedNumber(const CString& text);

// The same with an explicit decimal separator (the forms above pass the
// locale's).
CString FormatNumber(double value, std::uint32_t decimalSeparator);
CString FormatRounded(double value, std::int32_t decimals, bool fixed, std::uint32_t decimalSeparator);
double ParseLocalizedNumber(const CString& text, std::uint32_t decimalSeparator);

}  // namespace Tarvo
