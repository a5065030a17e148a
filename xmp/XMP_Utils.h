// Path composition and the text forms of typed values: Booleans, integers,
// floats and ISO 8601 date-times. Every number is formatted and parsed
// independently of the process locale.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

class XMPUtils {
 public:
  // arrayName followed by "[n]", or "[last()]" for kXMP_ArrayLastItem.
  static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_Index itemIndex, std::string* fullPath);
  // structName/prefix:fieldName, the prefix being the field namespace's.
  static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     std::string* fullPath);

  static void ConvertFromBool(bool binValue, std::string* strValue);      // "True" / "False"
  static void ConvertFromInt(XMP_Int32 binValue, std::string* strValue);  // "%d"
  static void ConvertFromFloat(double binValue, std::string* strValue);   // "%f", C locale
  static void ConvertFromDate(const XMP_DateTime& binValue, std::string* strValue);

  static bool ConvertToBool(XMP_StringPtr strValue);
  static XMP_Int32 ConvertToInt(XMP_StringPtr strValue);
  static double ConvertToFloat(XMP_StringPtr strValue);
  static void ConvertToDate(XMP_StringPtr strValue, XMP_DateTime* binValue);

  // Moves a zoned time to UTC; zone-less times are left alone.
  static void ConvertToUTCTime(XMP_DateTime* time);
  // Now, in local time with the local zone.
  static void CurrentDateTime(XMP_DateTime* time);
  // Gives a zone-less time the local time zone.
  static void SetTimeZone(XMP_DateTime* time);
};
