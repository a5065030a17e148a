// Calendar dates and times as DNG, EXIF, XMP and IPTC store them, and the
// record of where a value sat in its original file.
#pragma once

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_calendar_time {
 public:
  uint32 fYear = 0;
  uint32 fMonth = 0;
  uint32 fDay = 0;
  uint32 fHour = 0;
  uint32 fMinute = 0;
  uint32 fSecond = 0;

  bool IsValid() const;
  void Clear() { *this = dng_calendar_time(); }

  // Six numbers separated only by ':' and spaces (the EXIF form).
  bool ParseExifText(const char* text);

  bool operator==(const dng_calendar_time& o) const {
    return fYear == o.fYear && fMonth == o.fMonth && fDay == o.fDay && fHour == o.fHour && fMinute == o.fMinute &&
           fSecond == o.fSecond;
  }
  bool operator!=(const dng_calendar_time& o) const { return !(*this == o); }
};

// UTC calendar fields of a count of seconds since 1970; all zero on failure.
dng_calendar_time dng_calendar_time_from_time(uint32 secondsSince1970);

inline constexpr int32 kDNGNoTimeZone = -901;

class dng_calendar_time_info {
 public:
  dng_calendar_time_info() = default;

  void Clear() { *this = dng_calendar_time_info(); }

  bool IsDateOnly() const { return fDateOnly; }
  const dng_calendar_time& DateTime() const { return fDateTime; }
  void SetDateTime(const dng_calendar_time& dt) {
    fDateOnly = false;
    fDateTime = dt;
  }
  void SetDate(uint32 year, uint32 month, uint32 day) {
    fDateTime.fYear = year;
    fDateTime.fMonth = month;
    fDateTime.fDay = day;
  }

  const dng_utf8_string& Subseconds() const { return fSubseconds; }
  void SetSubsecondDigits(const dng_utf8_string& digits) { fSubseconds = digits; }

  int32 Zone() const { return fZone; }
  void SetZone(int32 minutes) { fZone = minutes; }

  bool IsValid() const { return fDateTime.IsValid(); }
  bool IsValidZone() const { return fZone >= -900 && fZone <= 900; }

  void ParseISO(const char* text);
  dng_utf8_string FormatISO() const;

  void ParseIPTCDate(const char* text);
  dng_utf8_string FormatIPTCDate() const;
  void ParseIPTCTime(const char* text);
  dng_utf8_string FormatIPTCTime() const;

 private:
  bool fDateOnly = true;
  dng_calendar_time fDateTime;
  dng_utf8_string fSubseconds;
  int32 fZone = kDNGNoTimeZone;
};

// "Z", "+hh:mm" or "-hh:mm"; empty outside -900..900 minutes.
dng_utf8_string dng_format_time_zone(int32 zoneMinutes);

inline constexpr uint64 kDNGUnknownFileOffset = ~uint64(0);

// Where a value sat in the original file (byte order 2 little-, 3 big-endian).
struct dng_file_location {
  uint64 fOffset = kDNGUnknownFileOffset;
  uint32 fByteOrder = 0;
};
