// Text fields from files: every way of taking outside bytes into a string
// ends in valid UTF-8, survives a UTF-16 round trip, and never crashes; date
// texts format back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_string.h"

namespace dng_text_fuzz {

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckRoundTrip(const dng_utf8_string& s) {
  Require(dng_is_valid_utf8(s.Get()));
  dng_malloc_holder wide;
  s.GetUTF16(wide);
  dng_utf8_string back;
  back.SetUTF16(wide.Buffer_T<char16_t>());
  // A leading U+FEFF or U+FFFE reads as a byte-order mark on the way back.
  const bool leadingMark =
      std::strncmp(s.Get(), "\xEF\xBB\xBF", 3) == 0 || std::strncmp(s.Get(), "\xEF\xBF\xBE", 3) == 0;
  Require(leadingMark || back == s);
  dng_malloc_holder narrow;
  s.GetSystemEncoding(narrow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL for C strings
  try {
    dng_utf8_string detected;
    detected.SetDetectEncoding(text.c_str());
    CheckRoundTrip(detected);

    dng_utf8_string clean;
    clean.SetCleanUTF8(text.c_str());
    CheckRoundTrip(clean);

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    dng_utf8_string fromWide;
    fromWide.SetUTF16(units.c_str());
    CheckRoundTrip(fromWide);

    dng_utf8_string edited(clean);
    edited.SetLineEndings('\n');
    edited.NormalizeNumberList();
    edited.Truncate(static_cast<uint32>(size / 3));
    Require(dng_is_valid_utf8(edited.Get()));

    // Dates: whatever is read formats back to text that reads the same.
    dng_calendar_time_info date;
    date.ParseISO(text.c_str());
    const dng_utf8_string iso = date.FormatISO();
    dng_calendar_time_info again;
    again.ParseISO(iso.Get());
    Require(std::strcmp(again.FormatISO().Get(), iso.Get()) == 0);
    date.ParseIPTCDate(text.c_str());
    date.ParseIPTCTime(text.c_str());
    date.FormatIPTCTime();
    dng_calendar_time exif;
    exif.ParseExifText(text.c_str());
  } catch (const dng_exception& e) {
    Require(e.ErrorCode() == dng_error_memory_full);
  }
  return 0;
}

}  // namespace dng_text_fuzz
