// The reading side of the settings' structured records (see
// wz_structured_writer.h). A missing or unreadable field gives false and
// leaves the output as it was; the record code decides whether that is an
// error.
#pragma once

#include <memory>

#include "raw/local/wz_structured_writer.h"

class wz_structured_reader {
 public:
  virtual ~wz_structured_reader() = default;

  virtual bool GetString(const char* name, dng_utf8_string& out) const = 0;
  virtual bool GetStringList(const char* name, dng_string_list& out) const = 0;
  // The text as a number (wz_scan_settings_real): one finite value.
  virtual bool GetReal(const char* name, real64& out) const;
  // "true" or "false", ASCII letters in any case.
  virtual bool GetBoolean(const char* name, bool& out) const;
  // Enters the field; `pop` receives the object that leaves it. Entering an
  // array that does not exist succeeds and shows zero items.
  virtual bool BeginArray(const char* name, std::unique_ptr<wz_structured_pop>& pop) = 0;
  virtual bool BeginStruct(const char* name, std::unique_ptr<wz_structured_pop>& pop) = 0;
  // Items of the array at the current level; 0 when it is missing or unreadable.
  virtual uint32 CountArrayItems() const = 0;
  // Enters item index (1-based) of the current array.
  virtual bool BeginArrayItem(uint32 index, std::unique_ptr<wz_structured_pop>& pop) = 0;

  // GetReal, then: with clamp the value limited to [min, max] and true;
  // without, true only inside [min, max] (out unchanged otherwise).
  bool GetRealInRange(const char* name, real64& out, real64 min, real64 max, bool clamp) const;
};

// Reads one real at the start of `text` as C's "%lf" would in the "C" locale
// (leading blanks skipped, what follows the number left), refusing
// not-a-number, infinities and values too large for a double. On success
// `end`, when given, points past the number.
bool wz_scan_settings_real(const char* text, real64& value, const char** end = nullptr);
