/*
 * Converts dates and times between text and calendar fields: the EXIF form is read, ISO text and
 * IPTC digit strings are read and written, and seconds since 1970 become UTC fields. The parsers
 * rest on the small scanners at the top, which stop at the first character that does not fit.
 * Results land in the date, subsecond, zone and date-only members, which the Format methods read
 * back. IPTC date and time arrive in separate calls that fill the same object, and the time is
 * written only once the date is valid.
 */
#include "dng/foundation/dng_date_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sscanf's "%u" without its undefined behaviour on overflow: digits only,
// saturating, after optional blanks as sscanf would skip.
bool ScanUnsigned(const char*& p, uint32& value) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  // A plus sign is skipped but a minus is not, so "-5" fails. On failure `value` is left
  // untouched, although `p` may have moved past blanks or the sign.
  if (*p == '+') ++p;
  if (!IsDigit(*p)) return false;
  uint64 v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + uint64(*p - '0');
    // Pinning v at 2^32 keeps the next v * 10 + 9 well inside 64 bits however many digits follow,
    // and still marks the number as too large.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;
    ++p;
  }
  value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32>(v);
  return true;
}

// Reads numbers separated by the literal separator; returns how many.
uint32 ScanList(const char* p, char separator, uint32* out, uint32 maxCount) {
  uint32 n = 0;
  while (n < maxCount) {
    if (n > 0) {
      // The separator must follow the number directly. A trailing one does not cost the numbers
      // before it: "12:30:" gives 2.
      if (*p != separator) break;
      ++p;
    }
    if (!ScanUnsigned(p, out[n])) break;
    ++n;
  }
  return n;
}

// A field of exactly `digits` digits, as the fixed-width IPTC forms hold.
bool ScanFixed(const char* p, uint32 digits, uint32& value) {
  value = 0;
  for (uint32 i = 0; i < digits; ++i) {
    // The terminating NUL is not a digit either, so short text ends the loop before anything past
    // its end is read.
    if (!IsDigit(p[i])) return false;
    value = value * 10 + uint32(p[i] - '0');
  }
  return true;
}

dng_utf8_string Text(const char* s) { return dng_utf8_string(s); }

}  // namespace

bool dng_calendar_time::IsValid() const {
  // Each field is checked on its own, so day 31 passes in every month and second 60 fails. Year,
  // month and day start at 1, which makes a default-constructed, all-zero time invalid.
  return fYear >= 1 && fYear <= 9999 && fMonth >= 1 && fMonth <= 12 && fDay >= 1 && fDay <= 31 && fHour <= 23 &&
         fMinute <= 59 && fSecond <= 59;
}

bool dng_calendar_time::ParseExifText(const char* text) {
  uint32 values[6] = {};
  const char* p = text ? text : "";
  // Any other character stops the scan for good, because `p` no longer moves and the remaining
  // fields become 0. A blank date of only spaces and colons thus gives six zeros and returns
  // false, with the zeros stored.
  for (uint32& value : values) {
    while (*p == ' ' || *p == ':') ++p;
    value = 0;
    if (IsDigit(*p)) ScanUnsigned(p, value);
  }
  fYear = values[0];
  fMonth = values[1];
  fDay = values[2];
  fHour = values[3];
  fMinute = values[4];
  fSecond = values[5];
  return IsValid();
}

dng_calendar_time dng_calendar_time_from_time(uint32 secondsSince1970) {
  dng_calendar_time result;
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  // gmtime_r keeps no shared state, so no process-wide lock is needed.
  if (gmtime_r(&t, &tm) == nullptr) return result;
  // std::tm counts years from 1900 and months from 0, so 124 and 4 become 2024 and 5.
  result.fYear = static_cast<uint32>(tm.tm_year + 1900);
  result.fMonth = static_cast<uint32>(tm.tm_mon + 1);
  result.fDay = static_cast<uint32>(tm.tm_mday);
  result.fHour = static_cast<uint32>(tm.tm_hour);
  result.fMinute = static_cast<uint32>(tm.tm_min);
  result.fSecond = static_cast<uint32>(tm.tm_sec);
  return result;
}

dng_utf8_string dng_format_time_zone(int32 zone) {
  if (zone < -900 || zone > 900) return dng_utf8_string();
  if (zone == 0) return Text("Z");
  // The sign is taken off before dividing, so that hours and minutes both come out positive: -90
  // gives 90, then 1 and 30, written "-01:30".
  const int32 a = zone < 0 ? -zone : zone;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", zone < 0 ? '-' : '+', a / 60, a % 60);
  return Text(buf);
}

void dng_calendar_time_info::ParseISO(const char* text) {
  // Everything is reset first, so text that fails to parse leaves an invalid, date-only value
  // without a zone rather than remains of an earlier one.
  Clear();
  if (text == nullptr || *text == 0) return;
  uint32 date[3] = {};
  if (ScanList(text, '-', date, 3) != 3) return;
  dng_calendar_time dt;
  dt.fYear = date[0];
  dt.fMonth = date[1];
  dt.fDay = date[2];
  // The time fields of `dt` are still 0 here and in range, so this tests the date alone.
  if (!dt.IsValid()) {
    Clear();
    return;
  }
  fDateTime = dt;
  const char* tee = std::strchr(text, 'T');
  if (tee == nullptr) return;
  uint32 time[3] = {};
  const uint32 n = ScanList(tee + 1, ':', time, 3);
  // Hours and minutes are the least that counts as a time. With fewer numbers the value stays
  // date-only, but the zone search below still runs.
  if (n == 2 || n == 3) {
    dt.fHour = time[0];
    dt.fMinute = time[1];
    dt.fSecond = n == 3 ? time[2] : 0;
    // A time out of range discards the date as well: "2024-05-06T25:00" ends up empty, not as 6
    // May.
    if (!dt.IsValid()) {
      Clear();
      return;
    }
    fDateTime = dt;
    fDateOnly = false;
  }
  if (n == 3) {
    const char* dot = std::strchr(tee + 1, '.');
    if (dot) {
      const char* d = dot + 1;
      const char* e = d;
      while (IsDigit(*e)) ++e;
      // Kept as text, so leading zeros survive: ".05" stays "05". The copy supplies the
      // terminating NUL that the source text lacks at this point.
      std::string digits(d, e);
      fSubseconds.Set(digits.c_str());
    }
  }
  // Digits, colons and the fraction are passed over until the first zone mark, which ends the
  // search. "+05:30" gives 5 * 60 + 30 = 330.
  for (const char* p = tee + 1; *p; ++p) {
    if (*p == 'Z') {
      fZone = 0;
      break;
    }
    if (*p == '+' || *p == '-') {
      uint32 hm[2] = {};
      const uint32 k = ScanList(p + 1, ':', hm, 2);
      if (k >= 1) {
        // Widened to 64 bits because a saturated hour count times 60 does not fit in 32.
        const int64 minutes = int64(hm[0]) * 60 + (k == 2 ? int64(hm[1]) : 0);
        // Absurd offsets become "no zone" rather than wrapping.
        const int64 signedMinutes = *p == '-' ? -minutes : minutes;
        fZone =
            signedMinutes < -1000000 || signedMinutes > 1000000 ? kDNGNoTimeZone : static_cast<int32>(signedMinutes);
      }
      break;
    }
  }
}

dng_utf8_string dng_calendar_time_info::FormatISO() const {
  if (!IsValid()) return dng_utf8_string();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", fDateTime.fYear, fDateTime.fMonth, fDateTime.fDay);
  std::string s = buf;
  if (!fDateOnly) {
    std::snprintf(buf, sizeof buf, "T%02u:%02u:%02u", fDateTime.fHour, fDateTime.fMinute, fDateTime.fSecond);
    s += buf;
    if (fSubseconds.NotEmpty()) {
      bool allDigits = true;
      for (const char* p = fSubseconds.Get(); *p; ++p) allDigits = allDigits && IsDigit(*p);
      // Subseconds can also be set from outside through SetSubsecondDigits, so text with anything
      // but digits is left out instead of spoiling the output.
      if (allDigits) {
        s += '.';
        s += fSubseconds.Get();
      }
    }
    // Adds nothing when the zone is unset or beyond 900 minutes, since the formatter then returns
    // an empty string.
    s += dng_format_time_zone(fZone).Get();
  }
  return Text(s.c_str());
}

void dng_calendar_time_info::ParseIPTCDate(const char* text) {
  if (text == nullptr || std::strlen(text) != 8) return;
  uint32 y, m, d;
  // The fields are stored without a range check, so "00000000" sets a zero date that IsValid
  // rejects. The time fields and the date-only flag keep their values.
  if (ScanFixed(text, 4, y) && ScanFixed(text + 4, 2, m) && ScanFixed(text + 6, 2, d)) SetDate(y, m, d);
}

dng_utf8_string dng_calendar_time_info::FormatIPTCDate() const {
  if (!IsValid()) return dng_utf8_string();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u", fDateTime.fYear, fDateTime.fMonth, fDateTime.fDay);
  return Text(buf);
}

void dng_calendar_time_info::ParseIPTCTime(const char* text) {
  if (text == nullptr) return;
  const size_t len = std::strlen(text);
  uint32 h, m, s;
  // The long form is HHMMSS, a sign at index 6, then HHMM. "143000-0330" gives 14:30:00 and -(3 *
  // 60 + 30) = -210 minutes.
  if (len == 11 && (text[6] == '+' || text[6] == '-')) {
    uint32 zh, zm;
    if (ScanFixed(text, 2, h) && ScanFixed(text + 2, 2, m) && ScanFixed(text + 4, 2, s) && ScanFixed(text + 7, 2, zh) &&
        ScanFixed(text + 9, 2, zm)) {
      const int32 zone = (text[6] == '-' ? -1 : 1) * int32(zh * 60 + zm);
      // A zone out of range drops the whole text, time included, so the object is either fully
      // updated or unchanged.
      if (zone >= -900 && zone <= 900) {
        fDateOnly = false;
        fDateTime.fHour = h;
        fDateTime.fMinute = m;
        fDateTime.fSecond = s;
        fZone = zone;
      }
    }
  } else if (len == 6) {
    if (ScanFixed(text, 2, h) && ScanFixed(text + 2, 2, m) && ScanFixed(text + 4, 2, s)) {
      fDateOnly = false;
      fDateTime.fHour = h;
      fDateTime.fMinute = m;
      fDateTime.fSecond = s;
    }
  } else if (len == 4) {
    if (ScanFixed(text, 2, h) && ScanFixed(text + 2, 2, m)) {
      fDateOnly = false;
      fDateTime.fHour = h;
      fDateTime.fMinute = m;
      fDateTime.fSecond = 0;
    }
  }
}

dng_utf8_string dng_calendar_time_info::FormatIPTCTime() const {
  if (!IsValid() || fDateOnly) return dng_utf8_string();
  char buf[32];
  // Without a usable zone the six-digit form is written, which ParseIPTCTime also accepts.
  if (!IsValidZone()) {
    std::snprintf(buf, sizeof buf, "%02u%02u%02u", fDateTime.fHour, fDateTime.fMinute, fDateTime.fSecond);
  } else {
    const uint32 a = static_cast<uint32>(fZone < 0 ? -fZone : fZone);
    std::snprintf(buf, sizeof buf, "%02u%02u%02u%c%02u%02u", fDateTime.fHour, fDateTime.fMinute, fDateTime.fSecond,
                  fZone < 0 ? '-' : '+', a / 60, a % 60);
  }
  return Text(buf);
}
