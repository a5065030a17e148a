// The writing side of the settings' structured records: nested structures,
// ordered arrays of structures, texts, text lists, reals and booleans. One
// piece of record code (a mask, a correction, a spot) writes through this
// interface into the settings' XMP form or into a fingerprint; the XMP reader
// (wz_structured_reader) reads the same names back.
//
// A begin operation enters one level and returns the pop object that leaves
// it when destroyed; pops are strictly nested. Names are plain ASCII field
// names in the one namespace the writer was made for.
#pragma once

#include <memory>

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "dng/foundation/dng_types.h"

class wz_structured_pop {
 public:
  virtual ~wz_structured_pop() = default;
};

class wz_structured_writer {
 public:
  virtual ~wz_structured_writer() = default;

  // The array field `name` of the current structure; its items are
  // structures, in order.
  virtual std::unique_ptr<wz_structured_pop> BeginArray(const char* name) = 0;
  // Appends an empty structure to the current array and enters it; index is
  // its 1-based number (callers pass 1, 2, 3 ...).
  virtual std::unique_ptr<wz_structured_pop> BeginArrayItem(uint32 index) = 0;
  virtual std::unique_ptr<wz_structured_pop> BeginStruct(const char* name) = 0;
  // The text normalised (wz_normalize_settings_text).
  virtual void SetString(const char* name, const dng_utf8_string& value) = 0;
  // Ordered unless `bag`.
  virtual void SetStringList(const char* name, const dng_string_list& list, bool bag) = 0;
  // The text as it is.
  virtual void SetText(const char* name, const char* text) = 0;
  // "%0.6f" in the C locale, through SetText.
  virtual void SetReal(const char* name, real64 value);
  // "true" or "false" through SetText.
  virtual void SetBoolean(const char* name, bool value);
};

// Line endings (CR, LF, CR LF, LF CR) become LF, then every other byte below
// 0x20 (tabs too) is dropped.
dng_utf8_string wz_normalize_settings_text(const dng_utf8_string& text);

// A real with six decimals, whatever the process's locale: 0.1234567 gives
// "0.123457". Not-a-number and infinities give "nan", "inf" and "-inf",
// which no reader takes back.
dng_utf8_string wz_format_structured_real(real64 value);
