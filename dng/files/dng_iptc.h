// The editorial fields of an IPTC-IIM block (record 2) that the library
// maps to XMP, with the block's reading and writing.
#pragma once

#include <memory>

#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "dng/foundation/dng_types.h"

class dng_memory_allocator;
class dng_memory_block;
class dng_stream;

class dng_iptc {
 public:
  dng_utf8_string fTitle;
  int32 fUrgency = -1;
  dng_utf8_string fCategory;
  dng_string_list fSupplementalCategories;
  dng_string_list fKeywords;
  dng_utf8_string fInstructions;
  dng_calendar_time_info fDateTimeCreated;
  dng_calendar_time_info fDigitalCreationDateTime;
  dng_string_list fAuthors;
  dng_utf8_string fAuthorsPosition;
  dng_utf8_string fCity;
  dng_utf8_string fState;
  dng_utf8_string fCountry;
  dng_utf8_string fCountryCode;
  dng_utf8_string fLocation;
  dng_utf8_string fTransmissionReference;
  dng_utf8_string fHeadline;
  dng_utf8_string fCredit;
  dng_utf8_string fSource;
  dng_utf8_string fCopyrightNotice;
  dng_utf8_string fDescription;
  dng_utf8_string fDescriptionWriter;

  dng_iptc() = default;
  virtual ~dng_iptc() = default;

  bool IsEmpty() const;

  // A dataset running past the block ends the parse with end of file
  // (100011); datasets of unexpected size are skipped.
  void Parse(const void* blockData, uint32 blockSize, uint64 offsetInOriginalFile);

  // Always UTF-8; with padForTIFF the length becomes a multiple of 4.
  std::unique_ptr<dng_memory_block> Spool(dng_memory_allocator& allocator, bool padForTIFF) const;

 private:
  enum class CharSet { kUTF8, kSystem };

  static void ParseString(dng_stream& stream, dng_utf8_string& s, CharSet charSet);
  static void SpoolString(dng_stream& stream, const dng_utf8_string& s, uint8 dataSet, uint32 maxChars);
};
