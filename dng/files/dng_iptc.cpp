/*
 * Reads a block of IPTC datasets into the fields of dng_iptc and writes those fields back as a new
 * block. Each dataset is a five-byte header (marker, record, dataset number, 16-bit count)
 * followed by its data, and NextDataSet walks the chain by offsets. Parse walks it twice, because
 * the text encoding must be settled before any text is converted. Spool declares UTF-8 at the
 * front of its output, so Parse takes the declared branch when it reads that block again. Line
 * endings are '\n' in memory and '\r' in the block.
 */
#include "dng/files/dng_iptc.h"

#include <cstdio>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"

namespace {

constexpr uint8 kTagMarker = 0x1C;
constexpr uint8 kEnvelopeRecord = 1;
constexpr uint8 kApplicationRecord = 2;
// Belongs to record 1. kCity is also 90 but in record 2, so a dataset number means nothing until
// the record has been checked.
constexpr uint8 kCodedCharacterSet = 90;
constexpr uint8 kUTF8Designation[3] = {0x1B, 0x25, 0x47};  // ESC % G

enum : uint8 {
  kRecordVersion = 0,
  kObjectName = 5,
  kUrgency = 10,
  kCategory = 15,
  kSupplementalCategories = 20,
  kKeywords = 25,
  kSpecialInstructions = 40,
  kDateCreated = 55,
  kTimeCreated = 60,
  kDigitalCreationDate = 62,
  kDigitalCreationTime = 63,
  kByline = 80,
  kBylineTitle = 85,
  kCity = 90,
  kSublocation = 92,
  kProvinceState = 95,
  kCountryCode = 100,
  kCountryName = 101,
  kOriginalTransmissionReference = 103,
  kHeadline = 105,
  kCredit = 110,
  kSource = 115,
  kCopyrightNotice = 116,
  kCaption = 120,
  kCaptionWriter = 122,
};

struct DataSetHeader {
  uint8 record = 0;
  uint8 dataSet = 0;
  uint32 count = 0;
  // Offset of the data from the start of the block, just past the five header bytes.
  uint64 dataStart = 0;
};

// The next dataset's header, or false at the end of the datasets.
bool NextDataSet(dng_stream& stream, uint64 start, uint64 length, DataSetHeader& header) {
  // The first test also guards the unsigned subtraction: a count that runs past the end leaves
  // start beyond length, and the difference would wrap. Six bytes are a header plus one byte of
  // data, so the one to three padding bytes Spool may add end the walk as well.
  if (start >= length || length - start < 6) return false;
  stream.SetPositionUnchecked(start);
  if (stream.ReadUInt8() != kTagMarker) return false;
  header.record = stream.ReadUInt8();
  header.dataSet = stream.ReadUInt8();
  // The extended form (top bit set) is not supported: a plain count.
  header.count = stream.ReadUInt16();
  header.dataStart = start + 5;
  return true;
}

// The dataset's bytes with a NUL after them.
std::string ReadData(dng_stream& stream, const DataSetHeader& header) {
  // Seeking first makes the call independent of where earlier reads left the stream.
  stream.SetPositionUnchecked(header.dataStart);
  std::string data(header.count, '\0');
  if (header.count) stream.ReadBytes(data.data(), header.count);
  return data;
}

}  // namespace

// Urgency 0 counts as content, since only a negative value means that none is set.
bool dng_iptc::IsEmpty() const {
  const dng_utf8_string* texts[] = {
      &fTitle,   &fCategory,        &fInstructions, &fAuthorsPosition,       &fCity,     &fState,
      &fCountry, &fCountryCode,     &fLocation,     &fTransmissionReference, &fHeadline, &fCredit,
      &fSource,  &fCopyrightNotice, &fDescription,  &fDescriptionWriter};
  for (const dng_utf8_string* s : texts) {
    if (s->NotEmpty()) return false;
  }
  if (fSupplementalCategories.Count() || fKeywords.Count() || fAuthors.Count()) return false;
  if (fUrgency >= 0) return false;
  return !fDateTimeCreated.IsValid() && !fDigitalCreationDateTime.IsValid();
}

// Reads its own 16-bit count, so the stream must stand on the count field and not on the data. The
// previous value of s is replaced even when the count is zero.
void dng_iptc::ParseString(dng_stream& stream, dng_utf8_string& s, CharSet charSet) {
  const uint32 count = stream.ReadUInt16();
  std::string data(count, '\0');
  if (count) stream.ReadBytes(data.data(), count);
  if (charSet == CharSet::kUTF8) {
    s.SetCleanUTF8(data.c_str());
  } else {
    // Legacy code pages go through the platform's conversion.
    s.SetFromSystemEncoding(data.c_str());
  }
  s.SetLineEndings('\n');
  std::string clean;
  for (const char* p = s.Get(); *p; ++p) {
    // The unsigned cast keeps the bytes of multi-byte UTF-8 characters: where char is signed they
    // would be negative and fail the 0x20 test. Tabs and other control characters are dropped.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 || c == '\n' || c == '\r') clean.push_back(*p);
  }
  s.Set(clean.c_str());
  // Trimming comes last because dropping a control character can leave a blank at the end.
  s.TrimTrailingBlanks();
}

// Fields are not cleared first: list items are appended to those already present, while a repeated
// single-valued text keeps its last occurrence.
void dng_iptc::Parse(const void* blockData, uint32 blockSize, uint64 offsetInOriginalFile) {
  dng_stream stream(blockData, blockSize, offsetInOriginalFile);
  // Counts are stored high byte first: bytes 01 00 mean 256, not 1.
  stream.SetBigEndian();
  const uint64 length = blockSize;

  // First pass: the character set.
  bool utf8 = false;
  bool hasCharSet = false;
  bool allValidUTF8 = true;
  DataSetHeader header;
  // The next start comes from the header and not from the stream position, which ReadData moves. A
  // character set dataset at 0 with 3 bytes has dataStart 5, so the next one starts at 8.
  for (uint64 start = 0; NextDataSet(stream, start, length, header); start = header.dataStart + header.count) {
    if (header.record == kEnvelopeRecord && header.dataSet == kCodedCharacterSet) {
      hasCharSet = true;
      if (header.count == 3) {
        const std::string data = ReadData(stream, header);
        if (static_cast<uint8>(data[0]) == kUTF8Designation[0] && static_cast<uint8>(data[1]) == kUTF8Designation[1] &&
            static_cast<uint8>(data[2]) == kUTF8Designation[2]) {
          utf8 = true;
        }
      }
    } else if (header.record == kApplicationRecord) {
      const std::string data = ReadData(stream, header);
      if (!dng_is_valid_utf8(data.c_str())) allValidUTF8 = false;
    }
  }
  // Without a declaration, text counts as UTF-8 only if every record 2 dataset is valid UTF-8. A
  // declaration other than ESC % G selects the system encoding even when all the text would pass.
  if (!hasCharSet && allValidUTF8) utf8 = true;
  const CharSet charSet = utf8 ? CharSet::kUTF8 : CharSet::kSystem;

  // Second pass: the values of record 2.
  for (uint64 start = 0; NextDataSet(stream, start, length, header); start = header.dataStart + header.count) {
    if (header.record != kApplicationRecord) continue;
    // Steps back onto the two count bytes, which ParseString reads again.
    stream.SetPositionUnchecked(header.dataStart - 2);
    dng_utf8_string* text = nullptr;
    dng_string_list* list = nullptr;
    switch (header.dataSet) {
      case kObjectName: text = &fTitle; break;
      case kCategory: text = &fCategory; break;
      case kSpecialInstructions: text = &fInstructions; break;
      case kBylineTitle: text = &fAuthorsPosition; break;
      case kCity: text = &fCity; break;
      case kSublocation: text = &fLocation; break;
      case kProvinceState: text = &fState; break;
      case kCountryCode: text = &fCountryCode; break;
      case kCountryName: text = &fCountry; break;
      case kOriginalTransmissionReference: text = &fTransmissionReference; break;
      case kHeadline: text = &fHeadline; break;
      case kCredit: text = &fCredit; break;
      case kSource: text = &fSource; break;
      case kCopyrightNotice: text = &fCopyrightNotice; break;
      case kCaption: text = &fDescription; break;
      case kCaptionWriter: text = &fDescriptionWriter; break;
      case kSupplementalCategories: list = &fSupplementalCategories; break;
      case kKeywords: list = &fKeywords; break;
      case kByline: list = &fAuthors; break;
      case kUrgency:
        if (header.count == 1) {
          const char c = static_cast<char>(ReadData(stream, header)[0]);
          // The digit is a character: '5' gives 5. Anything else leaves fUrgency as it was.
          if (c >= '0' && c <= '9') fUrgency = c - '0';
        }
        break;
      case kDateCreated:
      case kDigitalCreationDate:
        // Date and time arrive in separate datasets and are merged into one field, the dataset
        // number choosing between creation and digital creation.
        if (header.count == 8) {
          dng_calendar_time_info& date = header.dataSet == kDateCreated ? fDateTimeCreated : fDigitalCreationDateTime;
          date.ParseIPTCDate(ReadData(stream, header).c_str());
        }
        break;
      case kTimeCreated:
      case kDigitalCreationTime:
        // From HHMM (4 characters) to HHMMSS with a signed HHMM zone (11).
        if (header.count >= 4 && header.count <= 11) {
          dng_calendar_time_info& date = header.dataSet == kTimeCreated ? fDateTimeCreated : fDigitalCreationDateTime;
          date.ParseIPTCTime(ReadData(stream, header).c_str());
        }
        break;
      default: break;
    }
    if (text) {
      ParseString(stream, *text, charSet);
    } else if (list) {
      dng_utf8_string item;
      ParseString(stream, item, charSet);
      if (item.NotEmpty()) list->Append(item);
    }
  }
}

// Writes one record 2 dataset, or nothing for an empty string, so absent fields take no space.
void dng_iptc::SpoolString(dng_stream& stream, const dng_utf8_string& s, uint8 dataSet, uint32 maxChars) {
  if (s.IsEmpty()) return;
  dng_utf8_string text(s);
  text.SetLineEndings('\r');
  text.Truncate(maxChars);
  // Measured after the line ending change and the truncation, since the count must match the bytes
  // written. The largest limit passed is 2000, which even at four bytes a character stays below
  // 0x8000, so the count fits 16 bits with its top bit clear.
  const uint32 length = text.Length();
  stream.WriteUInt8(kTagMarker);
  stream.WriteUInt8(kApplicationRecord);
  stream.WriteUInt8(dataSet);
  stream.WriteUInt16(static_cast<uint16>(length));
  stream.WriteBytes(text.Get(), length);
}

// The character set and record version datasets are written unconditionally, so the block has
// content even when IsEmpty is true.
std::unique_ptr<dng_memory_block> dng_iptc::Spool(dng_memory_allocator& allocator, bool padForTIFF) const {
  dng_memory_stream stream(allocator, nullptr, 2048);
  stream.SetBigEndian();

  stream.WriteUInt8(kTagMarker);
  stream.WriteUInt8(kEnvelopeRecord);
  stream.WriteUInt8(kCodedCharacterSet);
  stream.WriteUInt16(3);
  stream.WriteBytes(kUTF8Designation, 3);

  stream.WriteUInt8(kTagMarker);
  stream.WriteUInt8(kApplicationRecord);
  stream.WriteUInt8(kRecordVersion);
  stream.WriteUInt16(2);
  stream.WriteUInt16(4);

  SpoolString(stream, fTitle, kObjectName, 64);
  if (fUrgency >= 0) {
    char digit[8];
    // The remainder keeps the text to one digit, the only length Parse accepts for urgency.
    std::snprintf(digit, sizeof(digit), "%1u", static_cast<unsigned>(fUrgency) % 10u);
    SpoolString(stream, dng_utf8_string(digit), kUrgency, 1);
  }
  SpoolString(stream, fCategory, kCategory, 3);
  for (uint32 i = 0; i < fSupplementalCategories.Count(); ++i) {
    SpoolString(stream, fSupplementalCategories[i], kSupplementalCategories, 32);
  }
  for (uint32 i = 0; i < fKeywords.Count(); ++i) SpoolString(stream, fKeywords[i], kKeywords, 64);
  SpoolString(stream, fInstructions, kSpecialInstructions, 255);

  // The limits 8 and 11 match the longest date and time that Parse accepts.
  const auto spoolDate = [&](const dng_calendar_time_info& date, uint8 dateSet, uint8 timeSet) {
    if (!date.IsValid()) return;
    const dng_utf8_string dateText = date.FormatIPTCDate();
    if (dateText.NotEmpty()) SpoolString(stream, dateText, dateSet, 8);
    const dng_utf8_string timeText = date.FormatIPTCTime();
    if (timeText.NotEmpty()) SpoolString(stream, timeText, timeSet, 11);
  };
  spoolDate(fDateTimeCreated, kDateCreated, kTimeCreated);
  spoolDate(fDigitalCreationDateTime, kDigitalCreationDate, kDigitalCreationTime);

  for (uint32 i = 0; i < fAuthors.Count(); ++i) SpoolString(stream, fAuthors[i], kByline, 32);
  SpoolString(stream, fAuthorsPosition, kBylineTitle, 32);
  SpoolString(stream, fCity, kCity, 32);
  SpoolString(stream, fLocation, kSublocation, 32);
  SpoolString(stream, fState, kProvinceState, 32);
  SpoolString(stream, fCountryCode, kCountryCode, 3);
  SpoolString(stream, fCountry, kCountryName, 64);
  SpoolString(stream, fTransmissionReference, kOriginalTransmissionReference, 32);
  SpoolString(stream, fHeadline, kHeadline, 255);
  SpoolString(stream, fCredit, kCredit, 32);
  SpoolString(stream, fSource, kSource, 32);
  SpoolString(stream, fCopyrightNotice, kCopyrightNotice, 128);
  SpoolString(stream, fDescription, kCaption, 2000);
  SpoolString(stream, fDescriptionWriter, kCaptionWriter, 32);

  // Pads to a multiple of four: with no fields set, the two leading datasets take 8 + 7 = 15 bytes
  // and one zero makes 16.
  if (padForTIFF) {
    while (stream.Length() & 3) stream.WriteZeros(1);
  }
  return stream.CopyToMemoryBlock(allocator);
}
