// Date and number texts from outside: parsing fails cleanly or gives a value
// whose text form parses back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_Utils.h"

namespace xmp_date_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  XMP_DateTime date;
  bool parsed = false;
  try {
    XMPUtils::ConvertToDate(text.c_str(), &date);
    parsed = true;
  } catch (const XMP_Error&) {
  }

  if (parsed) {
    std::string first;
    std::string second;
    XMP_DateTime again;
    try {
      XMPUtils::ConvertFromDate(date, &first);
    } catch (const XMP_Error&) {
      std::abort();  // whatever parses can be written
    }
    try {
      XMPUtils::ConvertToDate(first.c_str(), &again);
      XMPUtils::ConvertFromDate(again, &second);
    } catch (const XMP_Error&) {
      std::abort();  // whatever is written parses
    }
    if (first != second) std::abort();

    try {
      XMPUtils::ConvertToUTCTime(&date);
      XMPUtils::ConvertFromDate(date, &first);
    } catch (const XMP_Error&) {
    }
  }

  try {
    XMPUtils::ConvertToInt(text.c_str());
  } catch (const XMP_Error&) {
  }
  try {
    XMPUtils::ConvertToBool(text.c_str());
  } catch (const XMP_Error&) {
  }
  try {
    double value = XMPUtils::ConvertToFloat(text.c_str());
    std::string written;
    XMPUtils::ConvertFromFloat(value, &written);
    const double back = XMPUtils::ConvertToFloat(written.c_str());
    if (std::fabs(back - value) > 1e-6 + 1e-15 * std::fabs(value)) std::abort();
  } catch (const XMP_Error&) {
  }
  return 0;
}

}  // namespace xmp_date_fuzz
