// The DNG library's text value: one owned, NUL-terminated UTF-8 buffer (null
// means empty) with conversions from and to code pages and UTF-16, and
// matching that folds only the ASCII letters.
#pragma once

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_types.h"

class dng_utf8_string {
 public:
  dng_utf8_string() = default;
  explicit dng_utf8_string(const char* text) { Set(text); }
  dng_utf8_string(const dng_utf8_string& other);
  dng_utf8_string(dng_utf8_string&& other) noexcept;
  dng_utf8_string& operator=(const dng_utf8_string& other);
  dng_utf8_string& operator=(dng_utf8_string&& other) noexcept;
  ~dng_utf8_string();

  void Assign(const dng_utf8_string& other) { *this = other; }

  const char* Get() const { return fData ? fData : ""; }
  bool IsEmpty() const { return fData == nullptr || fData[0] == 0; }
  bool NotEmpty() const { return !IsEmpty(); }
  uint32 Length() const;

  void Clear();
  void Set(const char* text);
  void Append(const char* text);

  // Text in the given code page. A failed conversion empties the string.
  void SetFromCodePage(const char* text, uint32 codePage);
  // Pure 7-bit text is taken as it is; anything else is converted from the
  // system code page.
  void SetFromSystemEncoding(const char* text);
  // Every undecodable sequence becomes U+FFFD.
  void SetCleanUTF8(const char* text);
  // 7-bit text as it is, valid UTF-8 cleaned, anything else from the system
  // code page: how TIFF and EXIF text fields are read.
  void SetDetectEncoding(const char* text);

  // A NUL-terminated UTF-16 copy in the holder; returns the units without
  // the terminator.
  uint32 GetUTF16(dng_malloc_holder& buffer) const;
  // A leading FFFE selects byte-swapped input and a leading FEFF is
  // skipped; unpaired surrogates become U+FFFD, so the result is always
  // valid UTF-8.
  void SetUTF16(const char16_t* text);

  // NUL-terminated text in the system code page (or the given one) in the
  // holder; returns its length in bytes. A failed conversion gives "".
  uint32 GetSystemEncoding(dng_malloc_holder& buffer) const;
  uint32 GetCodePage(dng_malloc_holder& buffer, uint32 codePage) const;

  // Cuts to at most the given bytes without splitting a UTF-8 sequence.
  void Truncate(uint32 maxBytes);
  // Spaces (0x20) only; true when any was removed.
  bool TrimTrailingBlanks();
  bool TrimLeadingBlanks();
  void SetUppercase();
  void SetLowercase();
  // CR LF, LF CR, and lone CR or LF each become the one character.
  void SetLineEndings(char ending);
  // Keeps digits and + - . E e; every run of anything else becomes one ','.
  void NormalizeNumberList();

  bool operator==(const dng_utf8_string& other) const;
  bool operator!=(const dng_utf8_string& other) const { return !(*this == other); }

  bool Matches(const char* text, bool caseSensitive = false) const;
  bool StartsWith(const char* text, bool caseSensitive = false) const;
  bool EndsWith(const char* text, bool caseSensitive = false) const;
  // The first byte offset of the text; the offset is -1 when it is absent.
  bool Contains(const char* text, bool caseSensitive = false, int32* matchOffset = nullptr) const;
  bool RemovePrefix(const char* text, bool caseSensitive = false);

  // -1, 0 or 1 in the system locale's order, ignoring width; an empty
  // string sorts first.
  int32 CompareLocale(const dng_utf8_string& other) const;

 private:
  char* fData = nullptr;
};

// Decodes one code point at the cursor and advances it. Undecodable input
// gives U+FFFD and clears *isValid (when given).
uint32 dng_decode_utf8(const char*& cursor, uint64 bytesLeft, bool* isValid = nullptr);
bool dng_is_valid_utf8(const char* text);

bool dng_match_text(const char* text, const char* other, bool caseSensitive = false);

inline char dng_ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char dng_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
