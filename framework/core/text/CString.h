// The framework's text type: shared, copy-on-write UTF-8 that counts its
// length in code points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace Tarvo {

class CBlock;
class CStream;
class CString;

struct CStringData {
  std::uint8_t* bytes;
  std::uint32_t byteLength;
  std::uint32_t length;
  std::uint32_t references;
};

// A position inside one string: byte offset and character index.
class CStringIterator {
 public:
  CStringIterator() = default;
  CStringIterator(const CString* string, std::uint32_t offset, std::uint32_t index)
      : fString(const_cast<CString*>(string)), fOffset(offset), fIndex(index) {}
  CStringIterator(const CString* string, std::uint32_t index);

  CString* GetString() const { return fString; }
  std::uint32_t GetOffset() const { return fOffset; }
  std::uint32_t GetIndex() const { return fIndex; }

  void SetIndex(std::uint32_t index);
  void Move(std::int32_t delta);
  void Next();
  void Previous();
  std::uint32_t Get() const;
  std::uint32_t GetNext();
  std::uint32_t GetAndNext();
  std::uint32_t GetPrevious();
  std::uint32_t GetAndPrevious();
  void ToStart();
  void ToEnd();
  void ToLast();
  bool IsAtStart() const { return fIndex == 0; }
  bool IsAtEnd() const;
  bool IsAtLast() const;

  bool Find(std::uint32_t codePoint);
  bool Find(const CString& text);
  bool FindBackward(std::uint32_t codePoint);
  bool FindBackward(const CString& text);

  bool operator==(const CStringIterator& other) const { return fString == other.fString && fIndex == other.fIndex; }

 private:
  friend class CString;
  const std::uint8_t* Bytes() const;
  std::uint32_t ByteLength() const;
  std::uint32_t Length() const;
  bool MatchesAt(const CString& text) const;

  CString* fString = nullptr;
  std::uint32_t fOffset = 0;
  std::uint32_t fIndex = 0;
};

// One character forward (free form of CStringIterator::Next).
inline void utf8_iterator_next(CStringIterator& it) { it.Next(); }

class CString {
 public:
  CString() = default;
  CString(const CString& other);
  CString(CString&& other) noexcept : fData(other.fData) { other.fData = nullptr; }
  ~CString() { Release(); }
  CString(const CString& first, const CString& second);
  CString(const CStringIterator& from, const CStringIterator& to);
  CString(const CStringIterator& from, std::uint32_t count);
  CString(const CString& source, std::uint32_t index, std::uint32_t count);
  // 8-bit text taken as 7-bit ASCII: bytes of 0x80 and above become '?'.
  CString(const char* text);  // NOLINT(google-explicit-constructor)
  CString(const char* text, std::uint32_t offset, std::uint32_t count);
  CString(const char16_t* text);  // NOLINT(google-explicit-constructor)
  CString(const char16_t* text, std::uint32_t offset, std::uint32_t count);
  CString(const std::u16string& text);  // NOLINT(google-explicit-constructor)
  CString(const char32_t* text);        // NOLINT(google-explicit-constructor)
  CString(const char32_t* text, std::uint32_t offset, std::uint32_t count);
  CString(char32_t codePoint, std::uint32_t repeat);

  static CString FromUTF8(const char* text);
  static CString FromUTF8(const std::string& text);

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text) { return Assign(text); }

  CString& Assign(const CString& other) { return *this = other; }
  CString& Assign(const char* text);
  CString& Assign(const char* text, std::uint32_t offset, std::uint32_t count);
  CString& Assign(const char16_t* text);
  CString& Assign(const char16_t* text, std::uint32_t offset, std::uint32_t count);
  CString& Assign(const std::u16string& text);
  CString& Assign(const char32_t* text);
  CString& Assign(const char32_t* text, std::uint32_t offset, std::uint32_t count);
  CString& Assign(char32_t codePoint, std::uint32_t repeat);
  CString& AssignUTF8(const char* text);
  CString& AssignUTF8(const char* text, std::uint32_t offset, std::uint32_t count);
  CString& AssignUTF16Block(const CBlock& units);
  CString& AssignUTF32Block(const CBlock& values);
  CString& AssignCodePage(const char* text, UINT codePage);
  CString& AssignCodePage(const char* text, std::uint32_t offset, std::uint32_t count, UINT codePage);
  CString& AssignCodePage(const CBlock& bytes, UINT codePage);
  CString& AssignCodePage(const std::string& text, UINT codePage);

  // Queries.
  bool IsEmpty() const { return !fData || fData->length == 0; }
  bool IsNotEmpty() const { return !IsEmpty(); }
  std::uint32_t GetLength() const { return fData ? fData->length : 0; }
  std::uint32_t GetByteLength() const { return fData ? fData->byteLength : 0; }
  const std::uint8_t* GetBytes() const { return fData ? fData->bytes : nullptr; }
  std::uint32_t GetCharAt(std::uint32_t index) const;
  CStringIterator Begin() const { return CStringIterator(this, 0, 0); }
  CStringIterator End() const { return CStringIterator(this, GetByteLength(), GetLength()); }
  CStringIterator Last() const;
  bool IsLocalizable() const;
  // Whether two strings share one buffer.
  bool SharesBufferWith(const CString& other) const { return fData && fData == other.fData; }

  // Conversions out. Without a block the result lives in a scratch block of
  // the calling thread, valid until that thread's next call of the same form.
  const char* GetUTF8(CBlock* block = nullptr) const;
  const char16_t* GetUTF16(CBlock* block = nullptr) const;
  const std::uint32_t* GetUTF32(CBlock* block = nullptr) const;
  const char* GetCodePage(UINT codePage, CBlock* block = nullptr) const;
  std::uint32_t CopyBytes(CBlock& block) const;
  std::uint32_t ToUTF16Block(CBlock& block) const;
  std::uint32_t ToUTF32Block(CBlock& block) const;
  std::uint32_t ToCodePageBlock(CBlock& block, UINT codePage) const;
  std::uint32_t ToWString(std::u16string& out) const;
  std::uint32_t ToStdString(std::string& out, UINT codePage) const;
  std::string ToUTF8String() const;
  std::u16string ToU16String() const;

  static std::uint32_t WideToUTF8(const char16_t* units, std::uint8_t* out, std::uint32_t* count);
  static std::uint32_t WideToUTF8(const std::uint16_t* units, std::uint8_t* out, std::uint32_t* count);

  // Comparison.
  bool operator==(const CString& other) const;
  bool operator!=(const CString& other) const { return !(*this == other); }
  bool operator<(const CString& other) const { return Compare(other, true, true, false) < 0; }
  bool operator<=(const CString& other) const { return Compare(other, true, true, false) <= 0; }
  bool operator>(const CString& other) const { return Compare(other, true, true, false) > 0; }
  bool operator>=(const CString& other) const { return Compare(other, true, true, false) >= 0; }
  int Compare(const CString& other, bool respectCase, bool respectMarks, bool useSystemLocale) const;
  bool StartsWith(const CString& other, bool respectCase) const;
  bool EndsWith(const CString& other, bool respectCase) const;
  bool Contains(const CString& other, bool respectCase) const;
  int CompareBytes(const CString& other, bool caseSensitive) const;
  int CompareBytes(const char* text, bool caseSensitive) const;
  bool StartsWithText(const char* text, bool caseSensitive) const;
  bool EndsWithText(const char* text, bool caseSensitive) const;
  bool ContainsText(const char* text, bool caseSensitive) const;
  bool IsBlank() const;

  // Searching, counting, replacing.
  std::uint32_t Count(std::uint32_t codePoint) const { return Count(Begin(), codePoint); }
  std::uint32_t Count(const CString& text) const { return Count(Begin(), text); }
  std::uint32_t Count(const CStringIterator& from, std::uint32_t codePoint) const;
  std::uint32_t Count(const CStringIterator& from, const CString& text) const;
  std::uint32_t CountBackward(std::uint32_t codePoint) const { return CountBackward(End(), codePoint); }
  std::uint32_t CountBackward(const CString& text) const { return CountBackward(End(), text); }
  std::uint32_t CountBackward(const CStringIterator& from, std::uint32_t codePoint) const;
  std::uint32_t CountBackward(const CStringIterator& from, const CString& text) const;
  bool Replace(CStringIterator& it, const CString& find, const CString& replacement);
  std::uint32_t ReplaceAll(const CString& find, const CString& replacement);
  CString WithAllReplaced(const CString& find, const CString& replacement) const;

  // Editing.
  CString& Append(const CString& text);
  CString& AppendChar(std::uint32_t codePoint);
  CString& Prepend(const CString& text);
  CString& PrependChar(std::uint32_t codePoint, std::uint32_t count = 1);
  CString Extract(const CStringIterator& it, std::uint32_t count);
  std::uint32_t TakeChar(const CStringIterator& it);
  void Insert(const CStringIterator& it, const CString& text);
  void Insert(const CStringIterator& it, std::uint32_t codePoint, std::uint32_t count);
  void Erase(const CStringIterator& it, std::uint32_t count);
  void ReplaceChars(const CStringIterator& it, std::uint32_t count, std::uint32_t codePoint, std::uint32_t repeat);
  void ReplaceRange(const CStringIterator& it, std::uint32_t count, const CString& text);
  void Truncate(std::uint32_t length);
  CString Mid(const CStringIterator& from, const CStringIterator& to) const;
  CString Substring(const CStringIterator& from, std::uint32_t count) const;
  CString Head(const CStringIterator& to) const;
  CString Tail(const CStringIterator& from) const;
  void Clear() { Release(); }
  void MakeUnique();
  void Copy(const CString& other);
  CString& ToUpper();
  CString& ToLower();

  CString& operator+=(const CString& text) { return Append(text); }
  friend CString operator+(const CString& a, const CString& b) { return CString(a, b); }

  // Localisation of "$$$/key=default" texts.
  CString& Localize();
  CString& ExpandEscapes();
  CString& ReplaceParam(std::uint32_t n, const CString& value);
  bool HasParam(std::uint32_t n) const;

  // Clean-ups, mapping, splitting and mnemonics (CStringUtilities.cpp).
  CString& TrimSpaces();
  CString& StripEllipsis();
  CString& EnsureTrailingNUL();
  CString& RemoveTrailingNUL();
  CString& TrimTrailingNULs();
  CString& AddLineFeeds();
  CString& MapCharacters(const std::uint32_t* codes, const std::uint32_t* replacements, std::uint32_t count);
  CString& MakeFileNameSafe();
  void Split(std::vector<CString>& pieces, std::uint32_t separator) const;
  CString& Join(const std::vector<CString>& pieces, std::uint32_t separator);
  CString& StripMnemonic();
  CString& EscapeAmpersands();
  std::uint32_t GetMnemonic() const;

  // Path pieces: '/' separates when the path starts with or holds one,
  // otherwise the backslash does.
  std::uint32_t GetPathSeparator() const;
  bool CanStripTrailingSeparator() const;
  CString& StripTrailingSeparator();
  void GetLeafName(CString& leaf) const;
  void SplitExtension(CString& name, CString& extension) const;
  CString& ToParentPath();
  void SplitPath(CString& server, CString& share, CString& drive, std::vector<CString>& folders, CString& leaf) const;

  // Serialised form: 32-bit byte length, then (when not 0) the 32-bit
  // character count and the bytes, in the stream's byte order.
  void WriteTo(CStream& stream) const;
  void ReadFrom(CStream& stream);

 private:
  friend class CStringIterator;

  void Release();
  // Prepares a record of n bytes whose content the caller rewrites entirely.
  std::uint8_t* PrepareRewrite(std::uint32_t byteLength);
  // Replaces oldCount bytes at offset by room for newCount bytes.
  std::uint8_t* ReplaceBytes(std::uint32_t offset, std::uint32_t oldCount, std::uint32_t newCount);
  void SetUTF16(const char16_t* units, std::uint32_t count);
  void SetUTF32(const std::uint32_t* values, std::uint32_t count);
  void SetUTF8(const std::uint8_t* bytes, std::uint32_t count);
  void SetASCII(const std::uint8_t* bytes, std::uint32_t count);
  void SetCodePage(const char* bytes, std::uint32_t count, UINT codePage);
  void EditChars(std::uint32_t offset, std::uint32_t byteCount, std::uint32_t charCount, const std::uint8_t* bytes,
                 std::uint32_t newByteCount, std::uint32_t newCharCount);

  CStringData* fData = nullptr;
};

}  // namespace Tarvo
