// The digest form of the structured records: every operation feeds tag
// bytes, names and values into an MD5, so that the record code that writes
// the settings also fingerprints them. The stream, byte by byte:
//   BeginArray      0, name            its pop: 2
//   BeginArrayItem  1 (no index)       its pop: 2
//   BeginStruct     3, name            its pop: 4
//   SetString       5, name, the normalised text
//   SetText         5, name, text
//   SetStringList   6, name, bag flag (1 byte), item count (32-bit little-
//                   endian), the items' bytes one after another
//   SetReal         7, name, the double's 8 bytes (little-endian)
//   SetBoolean      8, name, 0 or 1
// Names and texts contribute their bytes only, with no length or NUL.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "raw/local/wz_structured_writer.h"

class wz_fingerprint_structured_writer : public wz_structured_writer {
 public:
  // Feeds `printer` (not owned), starting with the bytes of the two texts
  // (either may be null).
  wz_fingerprint_structured_writer(dng_md5_printer& printer, const char* first, const char* second);

  std::unique_ptr<wz_structured_pop> BeginArray(const char* name) override;
  std::unique_ptr<wz_structured_pop> BeginArrayItem(uint32 index) override;
  std::unique_ptr<wz_structured_pop> BeginStruct(const char* name) override;
  void SetString(const char* name, const dng_utf8_string& value) override;
  void SetStringList(const char* name, const dng_string_list& list, bool bag) override;
  void SetText(const char* name, const char* text) override;
  void SetReal(const char* name, real64 value) override;
  void SetBoolean(const char* name, bool value) override;

  void Tag(uint8 tag, const char* name);
  void Bytes(const void* data, uint64 count) { fPrinter.Process(data, count); }
  void Text(const char* text);

 private:
  dng_md5_printer& fPrinter;
};

// Writes its closing tag into the digest when it goes.
class wz_fingerprint_structured_pop : public wz_structured_pop {
 public:
  wz_fingerprint_structured_pop(wz_fingerprint_structured_writer& writer, uint8 tag) : fWriter(writer), fTag(tag) {}
  ~wz_fingerprint_structured_pop() override { fWriter.Bytes(&fTag, 1); }
  wz_fingerprint_structured_pop(const wz_fingerprint_structured_pop&) = delete;
  wz_fingerprint_structured_pop& operator=(const wz_fingerprint_structured_pop&) = delete;

 private:
  wz_fingerprint_structured_writer& fWriter;
  uint8 fTag;
};
