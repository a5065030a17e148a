#include "dng/foundation/dng_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "platform/WinNls.h"

namespace {

constexpr uint32 kReplacementCharacter = 0xFFFD;

// Sequence lengths by lead byte; 0 marks a continuation byte.
uint32 SequenceLength(uint8 lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  return 6;
}

bool IsContinuation(char c) { return (static_cast<uint8>(c) & 0xC0) == 0x80; }

bool IsSevenBit(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (static_cast<uint8>(*p) >= 0x80) return false;
  }
  return true;
}

// Up to six bytes; the decoder never yields more than four.
uint32 EncodeUTF8(uint32 c, char* out) {
  uint8* o = reinterpret_cast<uint8*>(out);
  if (c < 0x80) {
    o[0] = static_cast<uint8>(c);
    return 1;
  }
  uint32 length;
  uint8 lead;
  if (c < 0x800) {
    length = 2;
    lead = 0xC0;
  } else if (c < 0x10000) {
    length = 3;
    lead = 0xE0;
  } else if (c < 0x200000) {
    length = 4;
    lead = 0xF0;
  } else if (c < 0x4000000) {
    length = 5;
    lead = 0xF8;
  } else {
    length = 6;
    lead = 0xFC;
  }
  for (uint32 i = length - 1; i > 0; --i) {
    o[i] = static_cast<uint8>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  o[0] = static_cast<uint8>(lead | c);
  return length;
}

char* MallocText(uint64 bytes) {
  if (bytes > SIZE_MAX) dng_throw_memory_full();
  char* p = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
  if (!p) dng_throw_memory_full();
  return p;
}

uint64 TextLength(const char* text) { return text ? std::strlen(text) : 0; }

bool MatchPrefix(const char* text, const char* prefix, uint64 length, bool caseSensitive) {
  for (uint64 i = 0; i < length; ++i) {
    const char a = text[i];
    const char b = prefix[i];
    if (a != b && (caseSensitive || dng_ascii_upper(a) != dng_ascii_upper(b))) return false;
  }
  return true;
}

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// Builds a text in a holder and hands it to the string.
class TextBuilder {
 public:
  explicit TextBuilder(uint64 capacity) : fHolder(capacity), fText(fHolder.Buffer_T<char>()) {}
  char* Text() { return fText; }
  void Finish(dng_utf8_string& target, uint64 length) {
    fText[length] = 0;
    target.Set(fText);
  }

 private:
  dng_malloc_holder fHolder;
  char* fText;
};

}  // namespace

uint32 dng_decode_utf8(const char*& cursor, uint64 bytesLeft, bool* isValid) {
  const uint8* p = reinterpret_cast<const uint8*>(cursor);
  const uint32 length = SequenceLength(p[0]);
  auto invalid = [&]() {
    if (isValid) *isValid = false;
    return kReplacementCharacter;
  };
  if (length == 0) {
    cursor += 1;
    return invalid();
  }
  // A broken sequence ends at the first byte that is not a continuation, so
  // the text after it (Latin-1 labelled as UTF-8, a cut-off tail) survives.
  const uint64 available = bytesLeft < length ? bytesLeft : length;
  uint32 c = p[0] & (0x7Fu >> length);
  for (uint32 i = 1; i < available; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      cursor += i;
      return invalid();
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  cursor += available;
  if (available < length) return invalid();
  if (length == 1) return p[0];
  // Surrogate code points are refused too: re-encoded they would give text
  // that UTF-8 readers (XMP among them) reject.
  if (c < 127 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid();
  return c;
}

bool dng_is_valid_utf8(const char* text) {
  bool valid = true;
  const uint64 length = TextLength(text);
  const char* end = text + length;
  const char* cursor = text;
  while (cursor < end) dng_decode_utf8(cursor, static_cast<uint64>(end - cursor), &valid);
  return valid;
}

bool dng_match_text(const char* text, const char* other, bool caseSensitive) {
  const uint64 a = TextLength(text);
  const uint64 b = TextLength(other);
  return a == b && (a == 0 || MatchPrefix(text, other, a, caseSensitive));
}

dng_utf8_string::dng_utf8_string(const dng_utf8_string& other) { Set(other.fData); }

dng_utf8_string::dng_utf8_string(dng_utf8_string&& other) noexcept : fData(other.fData) { other.fData = nullptr; }

dng_utf8_string& dng_utf8_string::operator=(const dng_utf8_string& other) {
  if (this != &other) Set(other.fData);
  return *this;
}

dng_utf8_string& dng_utf8_string::operator=(dng_utf8_string&& other) noexcept {
  if (this != &other) {
    std::free(fData);
    fData = other.fData;
    other.fData = nullptr;
  }
  return *this;
}

dng_utf8_string::~dng_utf8_string() { std::free(fData); }

uint32 dng_utf8_string::Length() const {
  const uint64 length = TextLength(fData);
  return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32>(length);
}

void dng_utf8_string::Clear() {
  std::free(fData);
  fData = nullptr;
}

void dng_utf8_string::Set(const char* text) {
  const uint64 length = TextLength(text);
  if (length == 0) {
    Clear();
    return;
  }
  if (length > UINT32_MAX - 1) dng_throw_memory_full();
  if (fData == text) return;
  if (fData && TextLength(fData) >= length) {
    // The new text may lie inside the old buffer (a suffix of it).
    std::memmove(fData, text, length + 1);
    return;
  }
  char* copy = MallocText(length + 1);
  std::memcpy(copy, text, length + 1);
  std::free(fData);
  fData = copy;
}

void dng_utf8_string::Append(const char* text) {
  const uint64 extra = TextLength(text);
  if (extra == 0) return;
  const uint64 old = TextLength(fData);
  TextBuilder builder(dng_checked_add(dng_checked_add(old, extra), 1));
  std::memcpy(builder.Text(), Get(), old);
  std::memcpy(builder.Text() + old, text, extra);
  builder.Finish(*this, old + extra);
}

void dng_utf8_string::SetFromCodePage(const char* text, uint32 codePage) {
  const uint64 length = TextLength(text);
  const uint64 units = length * 3 + 128;
  if (length == 0 || units > INT_MAX) {
    Clear();
    return;
  }
  dng_malloc_holder buffer(dng_checked_multiply(units, sizeof(char16_t)));
  char16_t* wide = buffer.Buffer_T<char16_t>();
  const int converted =
      MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), wide, static_cast<int>(units) - 1);
  if (converted <= 0 || static_cast<uint64>(converted) >= units) {
    Clear();
    return;
  }
  wide[converted] = 0;
  SetUTF16(wide);
}

void dng_utf8_string::SetFromSystemEncoding(const char* text) {
  if (IsSevenBit(text ? text : "")) {
    Set(text);
  } else {
    SetFromCodePage(text, GetACP());
  }
}

void dng_utf8_string::SetCleanUTF8(const char* text) {
  const uint64 length = TextLength(text);
  // One bad byte becomes three; a valid sequence keeps its length.
  TextBuilder builder(dng_checked_add(dng_checked_multiply(length, 3), 1));
  const char* cursor = text;
  const char* end = text + length;
  uint64 out = 0;
  while (cursor < end) {
    const uint32 c = dng_decode_utf8(cursor, static_cast<uint64>(end - cursor));
    out += EncodeUTF8(c, builder.Text() + out);
  }
  builder.Finish(*this, out);
}

void dng_utf8_string::SetDetectEncoding(const char* text) {
  if (IsSevenBit(text ? text : "")) {
    Set(text);
  } else if (dng_is_valid_utf8(text)) {
    SetCleanUTF8(text);
  } else {
    SetFromCodePage(text, GetACP());
  }
}

uint32 dng_utf8_string::GetUTF16(dng_malloc_holder& buffer) const {
  const uint64 length = TextLength(fData);
  // Never more units than bytes: four-byte sequences give two units.
  malloc_holder_reallocate(buffer, dng_checked_multiply(length + 1, sizeof(char16_t)));
  char16_t* out = buffer.Buffer_T<char16_t>();
  const char* cursor = Get();
  const char* end = cursor + length;
  uint32 units = 0;
  while (cursor < end) {
    uint32 c = dng_decode_utf8(cursor, static_cast<uint64>(end - cursor));
    if (c >= 0x110000) c = kReplacementCharacter;
    if (c > 0xFFFF) {
      out[units++] = static_cast<char16_t>((c >> 10) + 0xD7C0);
      out[units++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out[units++] = static_cast<char16_t>(c);
    }
  }
  out[units] = 0;
  return units;
}

void dng_utf8_string::SetUTF16(const char16_t* text) {
  if (!text) {
    Clear();
    return;
  }
  bool swapped = false;
  if (*text == 0xFFFE) {
    swapped = true;
    ++text;
  } else if (*text == 0xFEFF) {
    ++text;
  }
  uint64 units = 0;
  while (text[units]) ++units;
  auto unitAt = [&](uint64 i) -> uint32 {
    const uint32 u = text[i];
    return swapped ? (((u & 0xFF) << 8) | (u >> 8)) : u;
  };
  // Three bytes per unit at most: a pair of units gives four.
  TextBuilder builder(dng_checked_add(dng_checked_multiply(units, 3), 1));
  uint64 out = 0;
  for (uint64 i = 0; i < units; ++i) {
    uint32 c = unitAt(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
      c = c * 1024 + unitAt(++i) - 56613888;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementCharacter;
    }
    out += EncodeUTF8(c, builder.Text() + out);
  }
  builder.Finish(*this, out);
}

uint32 dng_utf8_string::GetSystemEncoding(dng_malloc_holder& buffer) const {
  if (IsSevenBit(Get())) {
    const uint32 length = Length();
    malloc_holder_reallocate(buffer, uint64(length) + 1);
    std::memcpy(buffer.Buffer(), Get(), uint64(length) + 1);
    return length;
  }
  return GetCodePage(buffer, GetACP());
}

uint32 dng_utf8_string::GetCodePage(dng_malloc_holder& buffer, uint32 codePage) const {
  dng_malloc_holder wide;
  const uint32 units = GetUTF16(wide);
  const char16_t* source = wide.Buffer_T<char16_t>();
  // The size is asked first: a fixed allowance of two bytes per unit is too
  // small for code pages with three-byte characters (UTF-8).
  const int needed = units == 0 || units > INT_MAX ? 0
                                                   : WideCharToMultiByte(codePage, 0, source, static_cast<int>(units),
                                                                         nullptr, 0, nullptr, nullptr);
  malloc_holder_reallocate(buffer, uint64(needed > 0 ? needed : 0) + 1);
  char* out = buffer.Buffer_T<char>();
  out[0] = 0;
  if (needed <= 0) return 0;
  const int converted =
      WideCharToMultiByte(codePage, 0, source, static_cast<int>(units), out, needed, nullptr, nullptr);
  if (converted <= 0) {
    out[0] = 0;
    return 0;
  }
  out[converted] = 0;
  return static_cast<uint32>(converted);
}

void dng_utf8_string::Truncate(uint32 maxBytes) {
  if (Length() <= maxBytes) return;
  uint32 cut = maxBytes;
  while (cut > 0 && IsContinuation(fData[cut])) --cut;
  if (cut == 0) {
    Clear();
  } else {
    fData[cut] = 0;
  }
}

bool dng_utf8_string::TrimTrailingBlanks() {
  uint64 length = TextLength(fData);
  const uint64 old = length;
  while (length > 0 && fData[length - 1] == ' ') --length;
  if (length == old) return false;
  if (length == 0) {
    Clear();
  } else {
    fData[length] = 0;
  }
  return true;
}

bool dng_utf8_string::TrimLeadingBlanks() {
  const char* p = Get();
  while (*p == ' ') ++p;
  if (p == Get()) return false;
  Set(p);
  return true;
}

void dng_utf8_string::SetUppercase() {
  for (char* p = fData; p && *p; ++p) *p = dng_ascii_upper(*p);
}

void dng_utf8_string::SetLowercase() {
  for (char* p = fData; p && *p; ++p) *p = dng_ascii_lower(*p);
}

void dng_utf8_string::SetLineEndings(char ending) {
  const uint64 length = TextLength(fData);
  if (length == 0) return;
  TextBuilder builder(length + 1);
  uint64 out = 0;
  for (uint64 i = 0; i < length; ++i) {
    const char c = fData[i];
    if (c == '\r' || c == '\n') {
      const char partner = c == '\r' ? '\n' : '\r';
      if (i + 1 < length && fData[i + 1] == partner) ++i;
      builder.Text()[out++] = ending;
    } else {
      builder.Text()[out++] = c;
    }
  }
  builder.Finish(*this, out);
}

void dng_utf8_string::NormalizeNumberList() {
  const uint64 length = TextLength(fData);
  if (length == 0) return;
  TextBuilder builder(length + 1);
  uint64 out = 0;
  bool inRun = false;
  // Bytes of multi-byte sequences are never number characters, so a code
  // point of any length joins the run it is in.
  for (uint64 i = 0; i < length; ++i) {
    const char c = fData[i];
    if (IsNumberCharacter(c)) {
      builder.Text()[out++] = c;
      inRun = false;
    } else if (!inRun) {
      builder.Text()[out++] = ',';
      inRun = true;
    }
  }
  builder.Finish(*this, out);
}

bool dng_utf8_string::operator==(const dng_utf8_string& other) const { return std::strcmp(Get(), other.Get()) == 0; }

bool dng_utf8_string::Matches(const char* text, bool caseSensitive) const {
  return dng_match_text(Get(), text, caseSensitive);
}

bool dng_utf8_string::StartsWith(const char* text, bool caseSensitive) const {
  const uint64 n = TextLength(text);
  return n <= TextLength(fData) && MatchPrefix(Get(), text, n, caseSensitive);
}

bool dng_utf8_string::EndsWith(const char* text, bool caseSensitive) const {
  const uint64 n = TextLength(text);
  const uint64 length = TextLength(fData);
  return n <= length && MatchPrefix(Get() + (length - n), text, n, caseSensitive);
}

bool dng_utf8_string::Contains(const char* text, bool caseSensitive, int32* matchOffset) const {
  if (matchOffset) *matchOffset = -1;
  const uint64 n = TextLength(text);
  const uint64 length = TextLength(fData);
  if (n > length) return false;
  for (uint64 offset = 0; offset + n <= length; ++offset) {
    if (MatchPrefix(Get() + offset, text, n, caseSensitive)) {
      if (matchOffset) *matchOffset = static_cast<int32>(offset);
      return true;
    }
  }
  return false;
}

bool dng_utf8_string::RemovePrefix(const char* text, bool caseSensitive) {
  if (!StartsWith(text, caseSensitive)) return false;
  const uint64 n = TextLength(text);
  if (n == 0) return false;
  Set(Get() + n);
  return true;
}

int32 dng_utf8_string::CompareLocale(const dng_utf8_string& other) const {
  if (IsEmpty()) return other.IsEmpty() ? 0 : -1;
  if (other.IsEmpty()) return 1;
  dng_malloc_holder a;
  dng_malloc_holder b;
  const uint32 aUnits = GetUTF16(a);
  const uint32 bUnits = other.GetUTF16(b);
  if (aUnits > INT_MAX || bUnits > INT_MAX) return -1;
  const int result = CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNOREWIDTH, a.Buffer_T<char16_t>(),
                                    static_cast<int>(aUnits), b.Buffer_T<char16_t>(), static_cast<int>(bUnits));
  if (result == CSTR_EQUAL) return 0;
  return result == CSTR_GREATER_THAN ? 1 : -1;
}
