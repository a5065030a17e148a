/*
 * Composes property paths and converts Booleans, integers, floats and date-times to and from text.
 * Path composition expands its inputs first, so that an error surfaces before any output is
 * written. Date-times share one set of helpers: ApplyFlagRule derives the has-flags from the
 * fields, WideTime and Normalise carry out-of-range fields in 64 bits, and StoreInto brings the
 * result back to 32. The zone functions build on these and on the C library's local time. Bad
 * input is reported by throwing through XMP_Throw.
 */
#include "xmp/XMP_Utils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_ExpandedPath.h"

namespace {

// ---- Path composition -------------------------------------------------------

void CheckPath(XMP_StringPtr schemaNS, XMP_StringPtr path) {
  // The expanded form is discarded: the call serves as a check, and an exception from ExpandPath
  // reaches the composer's caller.
  XMP_ExpandedPath expanded;
  ExpandPath(schemaNS, path, &expanded);
}

// ---- Date-time arithmetic ---------------------------------------------------

// Calendar fields widened to 64 bits so that carries never overflow.
struct WideTime {
  XMP_Int64 year, month, day, hour, minute, second, nanosecond;

  explicit WideTime(const XMP_DateTime& t)
      : year(t.year),
        month(t.month),
        day(t.day),
        hour(t.hour),
        minute(t.minute),
        second(t.second),
        nanosecond(t.nanosecond) {}

  // The year alone is tested, because both callers run Normalise first and that leaves the other
  // fields in small ranges. The test precedes every store, so a throw leaves *t as it was.
  void StoreInto(XMP_DateTime* t) const {
    if (year < INT32_MIN || year > INT32_MAX) {
      XMP_Throw("Date-time year out of range", kXMPErr_BadValue);
    }
    t->year = XMP_Int32(year);
    t->month = XMP_Int32(month);
    t->day = XMP_Int32(day);
    t->hour = XMP_Int32(hour);
    t->minute = XMP_Int32(minute);
    t->second = XMP_Int32(second);
    t->nanosecond = XMP_Int32(nanosecond);
  }
};

bool IsLeapYear(XMP_Int64 year) {
  if (year < 0) year = 1 - year;
  return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

// The month is 1 to 12 here and indexes the table unchecked. NormaliseDate, which counts months
// from 0, therefore adds one in each call.
XMP_Int64 DaysInMonth(XMP_Int64 year, XMP_Int64 month) {
  static const XMP_Int64 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  XMP_Int64 days = kDays[month - 1];
  if (month == 2 && IsLeapYear(year)) ++days;
  return days;
}

// Moves the multiples of range out of *value into *carry, leaving 0..range-1.
void Carry(XMP_Int64* value, XMP_Int64 range, XMP_Int64* carry) {
  // C++ division truncates toward zero, so a negative remainder needs the correction below: -30
  // minutes with range 60 gives q = 0 and r = -30, which becomes 30 minutes and a carry of -1
  // hour.
  XMP_Int64 q = *value / range;
  XMP_Int64 r = *value % range;
  if (r < 0) {
    r += range;
    --q;
  }
  *value = r;
  *carry += q;
}

// Brings month and day into range, with months counted from 0. Going back, the month steps first
// and then lends its own length: day 0 of March 2023 becomes 28 February. Going forward, the
// current month's length is taken off before the step: 30 February 2023 becomes 2 March.
void NormaliseDate(WideTime* t) {
  Carry(&t->month, 12, &t->year);  // month is 0-based here
  while (t->day < 1) {
    if (--t->month < 0) {
      t->month = 11;
      --t->year;
    }
    t->day += DaysInMonth(t->year, t->month + 1);
  }
  while (t->day > DaysInMonth(t->year, t->month + 1)) {
    t->day -= DaysInMonth(t->year, t->month + 1);
    if (++t->month > 11) {
      t->month = 0;
      ++t->year;
    }
  }
}

// Carries fields until the date is valid or wholly zero; a zero date means a time alone and gets
// no calendar treatment. The time carries can push the day out of range again, hence the loop:
// 2023-12-31 with hour 24 becomes day 32, hour 0, and the second pass turns that into 2024-01-01.
void Normalise(WideTime* t) {
  for (;;) {
    if (t->year != 0 || t->month != 0 || t->day != 0) {
      --t->month;
      NormaliseDate(t);
      ++t->month;
    }
    Carry(&t->hour, 24, &t->day);
    Carry(&t->minute, 60, &t->hour);
    Carry(&t->second, 60, &t->minute);
    Carry(&t->nanosecond, 1000000000, &t->second);
    // The nanosecond carry may have raised the second to 60, so the chain runs once more. 23:59:59
    // plus 1000000000 ns reaches the day only through these three lines.
    Carry(&t->second, 60, &t->minute);
    Carry(&t->minute, 60, &t->hour);
    Carry(&t->hour, 24, &t->day);
    if (t->year == 0 && t->month == 0 && t->day == 0) return;
    // The month tests must come before the call to DaysInMonth, which would index outside its
    // table for month 0 or 13.
    if (t->month >= 1 && t->month <= 12 && t->day >= 1 &&
        t->day <= DaysInMonth(t->year, t->month)) {
      return;  // nothing left to carry
    }
  }
}

// Sets the has-flags that the fields imply; never clears one.
void ApplyFlagRule(XMP_DateTime* t) {
  if (t->year != 0 || t->month != 0 || t->day != 0) t->hasDate = 1;
  if (t->hour != 0 || t->minute != 0 || t->second != 0 || t->nanosecond != 0) t->hasTime = 1;
  if (t->zoneSign != 0 || t->zoneHour != 0 || t->zoneMinute != 0) t->hasZone = 1;
  // A zone implies a time, so a date with only a zone added is treated as midnight.
  // ConvertFromDate also relies on this: without a time there is no zone to write.
  if (t->hasZone) t->hasTime = 1;
}

XMP_Int32 Clamp(XMP_Int32 v, XMP_Int32 lo, XMP_Int32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits at *pos.
XMP_Int32 GatherInt(XMP_StringPtr text, size_t* pos, XMP_StringPtr message) {
  // Needs at least one digit and stops at the first other character, which the caller must check.
  // *pos moves only on success.
  size_t p = *pos;
  if (!IsDigit(text[p])) XMP_Throw(message, kXMPErr_BadParam);
  XMP_Int64 value = 0;
  for (; IsDigit(text[p]); ++p) {
    value = value * 10 + (text[p] - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the run is,
    // and makes the final narrowing exact.
    if (value > 2147483647) XMP_Throw(message, kXMPErr_BadValue);
  }
  *pos = p;
  return XMP_Int32(value);
}

// strchr also finds the terminating zero of the set, so without the first test the end of the text
// would count as a member.
bool IsOneOf(char c, XMP_StringPtr set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The "C" locale, made once; conversions use it explicitly instead of
// switching the process locale under other threads' feet.
locale_t CLocale() {
  // newlocale can fail and return a null locale, which ConvertToFloat tests for before use.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

}  // namespace

// ---- Path composition ---------------------------------------------------------

void XMPUtils::ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                    XMP_Index itemIndex, std::string* fullPath) {
  CheckPath(schemaNS, arrayName);
  if (itemIndex < 0 && itemIndex != kXMP_ArrayLastItem) {
    XMP_Throw("Array index out of bounds", kXMPErr_BadParam);
  }
  // The path is built in a local string, so fullPath may be the very string that arrayName points
  // into.
  std::string result(arrayName);
  if (itemIndex == kXMP_ArrayLastItem) {
    result += "[last()]";
  } else {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%d]", itemIndex);
    result += buffer;
  }
  *fullPath = std::move(result);
}

void XMPUtils::ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                      XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                      std::string* fullPath) {
  CheckPath(schemaNS, structName);
  XMP_ExpandedPath fieldPath;
  ExpandPath(fieldNS, fieldName, &fieldPath);
  // Two steps mean that the name expanded to a single property; a name such as a/b yields more and
  // is refused.
  if (fieldPath.size() != 2) XMP_Throw("The fieldName must be simple", kXMPErr_BadXPath);
  *fullPath = std::string(structName) + '/' + fieldPath[kRootPropStep].step;
}

// ---- Text from values -----------------------------------------------------------

void XMPUtils::ConvertFromBool(bool binValue, std::string* strValue) {
  *strValue = binValue ? "True" : "False";
}

void XMPUtils::ConvertFromInt(XMP_Int32 binValue, std::string* strValue) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, binValue);
  // to_chars writes no terminator, so the end pointer gives the length. The longest text,
  // -2147483648, takes 11 characters.
  strValue->assign(buffer, result.ptr);
}

void XMPUtils::ConvertFromFloat(double binValue, std::string* strValue) {
  // Profiles must never hold inf or nan: refuse rather than write them.
  if (!std::isfinite(binValue)) XMP_Throw("Non-finite float value", kXMPErr_BadValue);
  // The "%f" form of the C locale: six decimals, rounded, no exponent. The
  // largest double needs 309 integer digits.
  char buffer[400];
  // A sign, 309 digits, the point and six decimals make 317 characters, so the buffer cannot run
  // out and the error code is not examined.
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, binValue, std::chars_format::fixed, 6);
  strValue->assign(buffer, result.ptr);
}

// The filled fields decide how much is written: 2023, 2023-05, 2023-05-01 or a full date and time.
// Works on a copy, so neither the implied flags nor the corrections reach the caller's value, and
// strValue is assigned only once nothing more can be refused.
void XMPUtils::ConvertFromDate(const XMP_DateTime& binValue, std::string* strValue) {
  XMP_DateTime t = binValue;
  ApplyFlagRule(&t);
  char buffer[100];

  if (t.month == 0) {
    if (t.day == 0 && !t.hasTime) {
      std::snprintf(buffer, sizeof buffer, "%.4d", t.year);
      *strValue = buffer;
      // Leaving before the zone is handled loses nothing, since ApplyFlagRule sets hasTime
      // whenever hasZone is set.
      return;
    }
    t.month = 1;
  } else {
    t.month = Clamp(t.month, 1, 12);
  }
  if (t.day == 0) {
    // A time can only follow a complete date, so missing parts become 1: year 2023 with hour 10
    // alone gives 2023-01-01T10:00.
    if (t.hasTime) t.day = 1;
  } else {
    t.day = Clamp(t.day, 1, 31);
  }

  if (t.hasTime) {
    // Month and day were clamped above, but time fields are carried: hour 25 on 2023-12-31 gives
    // 2024-01-01T01:00.
    WideTime wide(t);
    Normalise(&wide);
    wide.StoreInto(&t);
    if (t.second == 0 && t.nanosecond == 0) {
      std::snprintf(buffer, sizeof buffer, "%.4d-%02d-%02dT%02d:%02d", t.year, t.month, t.day,
                    t.hour, t.minute);
    } else if (t.nanosecond == 0) {
      std::snprintf(buffer, sizeof buffer, "%.4d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                    t.hour, t.minute, t.second);
    } else {
      std::snprintf(buffer, sizeof buffer, "%.4d-%02d-%02dT%02d:%02d:%02d.%09d", t.year, t.month,
                    t.day, t.hour, t.minute, t.second, t.nanosecond);
      // Trailing zeros go, so 500000000 ns is written as .5. The loop stops before the point
      // because a nonzero nanosecond has a nonzero digit among its nine.
      size_t n = std::strlen(buffer);
      while (buffer[n - 1] == '0') buffer[--n] = 0;
    }
  } else if (t.day != 0) {
    std::snprintf(buffer, sizeof buffer, "%.4d-%02d-%02d", t.year, t.month, t.day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.4d-%02d", t.year, t.month);
  }
  std::string text(buffer);

  if (t.hasZone) {
    if (t.zoneHour < 0 || t.zoneHour > 23 || t.zoneMinute < 0 || t.zoneMinute > 59 ||
        t.zoneSign < -1 || t.zoneSign > 1) {
      XMP_Throw("Invalid time zone values", kXMPErr_BadParam);
    }
    // Sign 0 stands for UTC and is written as Z; with a nonzero zone hour or minute it is
    // contradictory and refused.
    if (t.zoneSign != 0) {
      std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.zoneSign < 0 ? '-' : '+', t.zoneHour,
                    t.zoneMinute);
      text += buffer;
    } else if (t.zoneHour == 0 && t.zoneMinute == 0) {
      text += 'Z';
    } else {
      XMP_Throw("Invalid time zone values", kXMPErr_BadParam);
    }
  }
  *strValue = std::move(text);
}

// ---- Values from text -------------------------------------------------------------

bool XMPUtils::ConvertToBool(XMP_StringPtr strValue) {
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw("Empty convert-from string", kXMPErr_BadValue);
  // Only ASCII letters are lowered, so the match does not depend on the locale. TRUE and T pass;
  // yes, or true with a space around it, is refused.
  std::string lower(strValue);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  }
  if (lower == "true" || lower == "t" || lower == "1") return true;
  if (lower == "false" || lower == "f" || lower == "0") return false;
  XMP_Throw("Invalid Boolean string", kXMPErr_BadParam);
}

XMP_Int32 XMPUtils::ConvertToInt(XMP_StringPtr strValue) {
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw("Empty convert-from string", kXMPErr_BadValue);
  const char* p = strValue;
  const char* end = p + std::strlen(p);

  // The prefix counts only in lower case and at the very start. 0xFFFFFFFF gives -1; 0x alone, or
  // more than 32 bits, is refused.
  if (p[0] == '0' && p[1] == 'x') {
    // Hexadecimal texts are read as unsigned 32-bit bit patterns.
    XMP_Uns32 value = 0;
    auto result = std::from_chars(p + 2, end, value, 16);
    if (result.ec != std::errc() || result.ptr != end) {
      XMP_Throw("Invalid integer string", kXMPErr_BadParam);
    }
    return XMP_Int32(value);
  }

  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;  // leading white space only
  // from_chars accepts no plus sign, so one is skipped here. The test of the next character keeps
  // +-5 from being read as -5.
  if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+') ++p;
  XMP_Int32 value = 0;
  auto result = std::from_chars(p, end, value, 10);
  // Requiring the parse to end at the end of the text refuses trailing characters, spaces
  // included.
  if (result.ec != std::errc() || result.ptr != end) {
    XMP_Throw("Invalid integer string", kXMPErr_BadParam);
  }
  return value;
}

double XMPUtils::ConvertToFloat(XMP_StringPtr strValue) {
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw("Empty convert-from string", kXMPErr_BadValue);
  const locale_t c = CLocale();
  if (c == locale_t(0)) XMP_Throw("Invalid float string", kXMPErr_BadParam);
  // strtod_l sets errno on a range error but does not clear it, so a stale value would make good
  // input fail. 1e400 is refused through errno, abc because stop still points at its first letter.
  errno = 0;
  char* stop = nullptr;
  const double result = strtod_l(strValue, &stop, c);
  if (errno != 0 || stop == nullptr || *stop != 0)
    XMP_Throw("Invalid float string", kXMPErr_BadParam);
  return result;
}

// Reads a date, a date with time, or a time alone, left to right with pos as the cursor. Each
// return before the end accepts a shorter form and leaves the later fields at their defaults.
// Fields are stored as they are read, so after an exception *binValue holds what was read up to
// then.
void XMPUtils::ConvertToDate(XMP_StringPtr strValue, XMP_DateTime* binValue) {
  *binValue = XMP_DateTime();
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw("Empty convert-from string", kXMPErr_BadValue);
  XMP_StringPtr s = strValue;
  XMP_DateTime& t = *binValue;
  size_t pos = 0;

  const size_t len = std::strlen(s);
  // A time alone shows itself by a leading T or by a colon after one or two characters, as in
  // T10:30, 9:30 or 10:30.
  const bool timeOnly = s[0] == 'T' || (len >= 2 && s[1] == ':') || (len >= 3 && s[2] == ':');

  if (!timeOnly) {
    t.hasDate = 1;
    bool negative = false;
    if (s[0] == '-') {
      negative = true;
      pos = 1;
    }
    t.year = GatherInt(s, &pos, "Invalid year in date string");
    if (negative) t.year = -t.year;
    if (s[pos] != 0 && s[pos] != '-')
      XMP_Throw("Invalid date string, after year", kXMPErr_BadParam);
    if (s[pos] == 0) return;

    ++pos;
    t.month = GatherInt(s, &pos, "Invalid month in date string");
    if (s[pos] != 0 && s[pos] != '-')
      XMP_Throw("Invalid date string, after month", kXMPErr_BadParam);
    if (s[pos] == 0) return;

    ++pos;
    t.day = GatherInt(s, &pos, "Invalid day in date string");
    if (s[pos] != 0 && s[pos] != 'T') XMP_Throw("Invalid date string, after day", kXMPErr_BadParam);
    if (s[pos] == 0) return;

    // A date without a time keeps what it says; one with a time is made sane.
    if (t.year != 0 || t.month != 0 || t.day != 0) {
      // A date of all zeros skips the clamping, so 0000-00-00T10:30 keeps its zero date instead of
      // turning into 1 January.
      t.month = Clamp(t.month, 1, 12);
      t.day = Clamp(t.day, 1, 31);
    }
  }

  if (s[pos] == 'T') {
    ++pos;
  } else if (!timeOnly) {
    XMP_Throw("Invalid date string, missing 'T' after date", kXMPErr_BadParam);
  }
  t.hasTime = 1;

  t.hour = GatherInt(s, &pos, "Invalid hour in date string");
  if (s[pos] != ':') XMP_Throw("Invalid date string, after hour", kXMPErr_BadParam);
  // Hour, minute and second are clamped when too large, so 24:75 is read as 23:59; zone values out
  // of range are refused further down.
  if (t.hour > 23) t.hour = 23;

  ++pos;
  t.minute = GatherInt(s, &pos, "Invalid minute in date string");
  if (s[pos] != 0 && !IsOneOf(s[pos], "+-:Z")) {
    XMP_Throw("Invalid date string, after minute", kXMPErr_BadParam);
  }
  if (t.minute > 59) t.minute = 59;

  if (s[pos] == ':') {
    ++pos;
    t.second = GatherInt(s, &pos, "Invalid whole seconds in date string");
    if (s[pos] != 0 && !IsOneOf(s[pos], "+-.Z")) {
      XMP_Throw("Invalid date string, after whole seconds", kXMPErr_BadParam);
    }
    if (t.second > 59) t.second = 59;

    if (s[pos] == '.') {
      ++pos;
      const size_t digitsBegin = pos;
      XMP_Int32 fraction = GatherInt(s, &pos, "Invalid fractional seconds in date string");
      if (s[pos] != 0 && !IsOneOf(s[pos], "+-Z")) {
        XMP_Throw("Invalid date string, after fractional second", kXMPErr_BadParam);
      }
      // The digit count, not the value, sets the scale, so leading zeros matter: .05 reads as 5
      // with two digits and is multiplied by ten seven times, giving 50000000 ns. Digits past the
      // ninth are cut off, not rounded.
      size_t digits = pos - digitsBegin;
      for (; digits > 9; --digits) fraction /= 10;
      for (; digits < 9; ++digits) fraction *= 10;
      if (fraction >= 1000000000) XMP_Throw("Fractional second is out of range", kXMPErr_BadParam);
      t.nanosecond = fraction;
    }
  }

  if (s[pos] == 0) return;
  t.hasZone = 1;
  // Z leaves sign, hour and minute at zero, the combination that ConvertFromDate writes as Z
  // again.
  if (s[pos] == 'Z') {
    ++pos;
    if (s[pos] != 0) XMP_Throw("Invalid date string, extra chars at end", kXMPErr_BadParam);
    return;
  }
  if (s[pos] != '+' && s[pos] != '-') {
    XMP_Throw("Time zone must begin with 'Z', '+', or '-'", kXMPErr_BadParam);
  }
  t.zoneSign = s[pos] == '+' ? kXMP_TimeEastOfUTC : kXMP_TimeWestOfUTC;
  ++pos;
  t.zoneHour = GatherInt(s, &pos, "Invalid time zone hour in date string");
  // The colon is required: +05:30 is accepted, while +0530 reads as hour 530 and stops here.
  if (s[pos] != ':') XMP_Throw("Invalid date string, after time zone hour", kXMPErr_BadParam);
  if (t.zoneHour > 23) XMP_Throw("Time zone hour is out of range", kXMPErr_BadParam);
  ++pos;
  t.zoneMinute = GatherInt(s, &pos, "Invalid time zone minute in date string");
  if (t.zoneMinute > 59) XMP_Throw("Time zone minute is out of range", kXMPErr_BadParam);
  if (s[pos] != 0) XMP_Throw("Invalid date string, extra chars at end", kXMPErr_BadParam);
}

// ---- Time zones -------------------------------------------------------------------

void XMPUtils::ConvertToUTCTime(XMP_DateTime* time) {
  // Zones east of UTC are ahead of it, so their offset is subtracted. 2023-01-01T02:00+05:30
  // becomes hour -3 and minute -30, which Normalise turns into 2022-12-31T20:30. hasZone stays
  // set, with zero zone fields marking UTC.
  ApplyFlagRule(time);
  if (!time->hasZone) return;
  WideTime wide(*time);
  if (time->zoneSign > 0) {
    wide.hour -= time->zoneHour;
    wide.minute -= time->zoneMinute;
  } else if (time->zoneSign < 0) {
    wide.hour += time->zoneHour;
    wide.minute += time->zoneMinute;
  }
  Normalise(&wide);
  wide.StoreInto(time);
  time->zoneSign = 0;
  time->zoneHour = 0;
  time->zoneMinute = 0;
}

void XMPUtils::CurrentDateTime(XMP_DateTime* time) {
  std::time_t now = std::time(nullptr);
  if (now == std::time_t(-1))
    XMP_Throw("Failure from ANSI C time function", kXMPErr_ExternalFailure);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    XMP_Throw("Failure from ANSI C time function", kXMPErr_ExternalFailure);
  }
  XMP_DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.hasDate = 1;
  t.hasTime = 1;
  SetTimeZone(&t);
  *time = t;
}

namespace {

// Local minus UTC, in seconds, at the instant of the local calendar time tm.
bool LocalOffsetAt(std::tm calendar, long* offset) {
  // mktime rewrites its argument, which is why the calendar is passed by value. A result of -1 is
  // taken as failure.
  std::time_t instant = std::mktime(&calendar);
  if (instant == std::time_t(-1)) return false;
  std::tm local{};
  std::tm utc{};
  if (localtime_r(&instant, &local) == nullptr || gmtime_r(&instant, &utc) == nullptr) return false;
  // Both breakdowns of the same instant are read back under the same standard-time rule, so their
  // difference is the offset, any daylight shift included: 14:00 local against 12:00 UTC gives
  // 7200.
  local.tm_isdst = 0;
  utc.tm_isdst = 0;
  std::time_t a = std::mktime(&local);
  std::time_t b = std::mktime(&utc);
  if (a == std::time_t(-1) || b == std::time_t(-1)) return false;
  *offset = long(std::difftime(a, b));
  return true;
}

}  // namespace

void XMPUtils::SetTimeZone(XMP_DateTime* time) {
  // Applied before the test so that a zone present only as nonzero fields is refused too.
  ApplyFlagRule(time);
  if (time->hasZone) {
    XMP_Throw("SetTimeZone can only be used on zone-less times", kXMPErr_BadParam);
  }

  std::tm calendar{};
  if (time->year != 0 || time->month != 0 || time->day != 0) {
    XMP_Int64 t = XMP_Int64(time->year) - 1900;
    // mktime may not reach before 1970; the same day of a year of the same
    // leap kind has the same zone rules as far as this needs.
    if (t < 70) t = t + 4 * ((69 - t) / 4) + 4;
    if (t > INT32_MAX) t = INT32_MAX;
    calendar.tm_year = int(t);
    calendar.tm_mon = time->month - 1;
    calendar.tm_mday = time->day;
  } else {
    std::time_t now = std::time(nullptr);
    std::tm today{};
    if (now == std::time_t(-1) || localtime_r(&now, &today) == nullptr) {
      XMP_Throw("Failure from ANSI C time function", kXMPErr_ExternalFailure);
    }
    calendar.tm_year = today.tm_year;
    calendar.tm_mon = today.tm_mon;
    calendar.tm_mday = today.tm_mday;
  }
  calendar.tm_hour = time->hour;
  calendar.tm_min = time->minute;
  calendar.tm_sec = time->second;
  // -1 makes mktime work out for itself whether daylight time applies on that day.
  calendar.tm_isdst = -1;

  long offset = 0;
  // When the C library cannot place the given time, the offset in force now is used instead.
  if (!LocalOffsetAt(calendar, &offset)) {
    std::time_t now = std::time(nullptr);
    if (now == std::time_t(-1))
      XMP_Throw("Failure from ANSI C time function", kXMPErr_ExternalFailure);
    std::tm today{};
    if (localtime_r(&now, &today) == nullptr) {
      XMP_Throw("Failure from ANSI C time function", kXMPErr_ExternalFailure);
    }
    if (!LocalOffsetAt(today, &offset)) {
      XMP_Throw("Failure from ANSI C mktime function", kXMPErr_ExternalFailure);
    }
  }

  if (offset > 0) {
    time->zoneSign = kXMP_TimeEastOfUTC;
  } else if (offset < 0) {
    time->zoneSign = kXMP_TimeWestOfUTC;
    // The sign is split off before dividing, so the parts below are never negative: -12600 gives
    // west, 3 hours, 30 minutes.
    offset = -offset;
  } else {
    time->zoneSign = kXMP_TimeIsUTC;
  }
  time->zoneHour = XMP_Int32(offset / 3600);
  time->zoneMinute = XMP_Int32((offset % 3600) / 60);
  time->hasTime = 1;
  time->hasZone = 1;
}
