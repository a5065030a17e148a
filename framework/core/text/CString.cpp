/*
 * Implements a reference-counted text type that stores UTF-8 bytes with a separate code point
 * count, and an iterator that pairs a byte offset with a code point index. Copies share one
 * record, and one process-wide lock guards the counts. Foreign text comes in through the Set
 * functions, which convert it and fill storage from PrepareRewrite. Edits go through EditChars and
 * ReplaceBytes, which first detach the string from a shared record. Both routes must leave the
 * byte length and the code point count in step, because iteration, searching and slicing rely on
 * the two agreeing.
 */
#include "framework/core/text/CString.h"

#include <cstring>
#include <vector>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CCriticalSection.h"
#include "framework/core/data/Memory.h"
#include "framework/core/text/UTF8.h"
#include "platform/WinNls.h"

namespace Tarvo {

namespace {

// Guards reference counts and record pointer swaps of every string. Never
// destroyed, so strings released by other statics at exit stay safe.
CCriticalSection& StringLock() {
  // Built on first use, so a string created during static initialisation of another file finds the
  // lock ready.
  static CCriticalSection* lock = new CCriticalSection;
  return *lock;
}

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32, and 0 stays 0. Small edits
// can therefore often reuse the storage they have.
std::size_t Capacity(std::uint32_t byteLength) { return (std::size_t{byteLength} + 15) & ~std::size_t{15}; }

// The new record starts with one reference, held by the caller, and a code point count of 0 that
// the caller must set once the bytes are filled in. A byte length of 0 leaves the bytes pointer
// null.
CStringData* NewRecord(std::uint32_t byteLength) {
  auto* record = static_cast<CStringData*>(NewPtr(sizeof(CStringData)));
  record->bytes = nullptr;
  record->byteLength = 0;
  record->length = 0;
  record->references = 1;
  if (byteLength) {
    try {
      record->bytes = static_cast<std::uint8_t*>(NewPtr(Capacity(byteLength)));
    } catch (...) {
      // Without this the record itself would leak when the allocation of its storage throws.
      Free(record);
      throw;
    }
    record->byteLength = byteLength;
  }
  return record;
}

// Call this after the last reference is gone, and outside the lock, since nobody else can reach
// the record by then.
void FreeRecord(CStringData* record) {
  Free(record->bytes);
  Free(record);
}

// Resizes a unique record's storage, reallocating only when the rounded
// capacity changes.
void ResizeStorage(CStringData* record, std::uint32_t byteLength) {
  // Going from 20 to 30 bytes stays within 32 and keeps the storage, while 30 to 33 moves to 48.
  // Treat earlier pointers into the bytes as invalid after this call.
  if (!record->bytes || Capacity(record->byteLength) != Capacity(byteLength)) {
    record->bytes = static_cast<std::uint8_t*>(Realloc(record->bytes, Capacity(byteLength)));
  }
  record->byteLength = byteLength;
}

// Per-thread scratch for conversions that return a pointer: each thread has
// its own, so that workers converting text do not overwrite each other.
CMemoryBlock& Scratch(int form) {
  // One slot per result form: 0 for UTF-8, 1 for UTF-16, 2 for UTF-32 and 3 for code page text. A
  // returned pointer holds until the same thread converts to the same form again.
  thread_local CMemoryBlock blocks[4];
  return blocks[form];
}

// Lengths are kept in 32 bits, so a larger size is refused here instead of being silently cut
// down. UINT32_MAX itself still passes.
std::uint32_t Checked(std::uint64_t value) {
  if (value > UINT32_MAX) ThrowBlockTooLarge();
  return static_cast<std::uint32_t>(value);
}

std::uint32_t TextLength(const char* text) { return text ? Checked(std::strlen(text)) : 0; }

// Counts units before the terminating zero, not characters: a surrogate pair in UTF-16 counts as
// two. Null counts as empty.
template <class Unit>
std::uint32_t UnitLength(const Unit* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  return Checked(n);
}

// Touches A to Z alone, so 'A' (65) becomes 'a' (97) while bytes of multi-byte UTF-8 sequences
// pass through unchanged and must match exactly.
std::uint8_t FoldASCII(std::uint8_t b, bool caseSensitive) {
  return (!caseSensitive && b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b;
}

// Both sides must hold at least n bytes; callers compare the lengths first.
bool BytesEqual(const std::uint8_t* a, const char* b, std::uint32_t n, bool caseSensitive) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (FoldASCII(a[i], caseSensitive) != FoldASCII(static_cast<std::uint8_t>(b[i]), caseSensitive)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Iterator

CStringIterator::CStringIterator(const CString* string, std::uint32_t index) : fString(const_cast<CString*>(string)) {
  SetIndex(index);
}

// These three read through to the string on each call, so an iterator sees the current storage
// after an edit. An iterator without a string behaves as if over empty text.
const std::uint8_t* CStringIterator::Bytes() const { return fString ? fString->GetBytes() : nullptr; }
std::uint32_t CStringIterator::ByteLength() const { return fString ? fString->GetByteLength() : 0; }
std::uint32_t CStringIterator::Length() const { return fString ? fString->GetLength() : 0; }

// Walks from the current position instead of from the start, so the cost grows with the distance
// moved. This makes short moves cheap even in long text.
void CStringIterator::SetIndex(std::uint32_t index) {
  // Index 0 counts as already reached only when the byte offset is 0 too; otherwise ToStart brings
  // both back in line.
  if (index == fIndex && (index != 0 || fOffset == 0)) return;
  if (index == 0) {
    ToStart();
    return;
  }
  // An index at or past the end is clamped to the end, which lets callers pass a start plus a
  // count without checking it first.
  if (index >= Length()) {
    ToEnd();
    return;
  }
  const std::uint8_t* bytes = Bytes();
  while (fIndex < index) Next();
  // Goes back byte by byte and lowers the index when it lands on a lead byte. Over the three bytes
  // E2 82 AC it passes AC and 82 and counts one character at E2.
  while (fIndex > index && fOffset > 0) {
    --fOffset;
    if (kUTF8LeadLength[bytes[fOffset]] != 0) --fIndex;
  }
}

// The sum is taken in 64 bits so that a negative result can be seen: index 2 with delta -5 gives
// -3, which becomes 0. SetIndex handles a target beyond the end.
void CStringIterator::Move(std::int32_t delta) {
  const std::int64_t target = std::int64_t{fIndex} + delta;
  SetIndex(target < 0 ? 0 : static_cast<std::uint32_t>(target));
}

void CStringIterator::Next() {
  const std::uint8_t* bytes = Bytes();
  const std::uint32_t byteLength = ByteLength();
  if (fOffset >= byteLength) {
    // Stepping off the end: keep the position consistent with End().
    fOffset = byteLength;
    fIndex = Length();
    return;
  }
  const std::uint32_t L = kUTF8LeadLength[bytes[fOffset]];
  // A byte that starts no sequence, or a sequence longer than what is left, advances by one byte.
  // A lone E2 as the last byte asks for 3 with 1 left, so the step is 1 and the offset cannot pass
  // the end.
  fOffset += L && L <= byteLength - fOffset ? L : 1;
  ++fIndex;
}

void CStringIterator::Previous() {
  const std::uint8_t* bytes = Bytes();
  if (fOffset == 0) {
    fIndex = 0;
    return;
  }
  // Steps back at least one byte, then on over continuation bytes until a lead byte or the start
  // of the text.
  do {
    --fOffset;
  } while (fOffset > 0 && kUTF8LeadLength[bytes[fOffset]] == 0);
  // Guards the unsigned index against wrapping below 0.
  if (fIndex) --fIndex;
}

// Returns 0 at the end. A stored zero character also reads as 0, so use IsAtEnd to tell the two
// apart.
std::uint32_t CStringIterator::Get() const {
  const std::uint32_t byteLength = ByteLength();
  if (fOffset >= byteLength) return 0;
  std::uint32_t len = 0;
  return utf8_decode_bounded(Bytes() + fOffset, byteLength - fOffset, &len);
}

// Moves first and then reads, while GetAndNext reads first and then moves. On "ab" at index 0 this
// returns 'b' and GetAndNext returns 'a'; both finish at index 1.
std::uint32_t CStringIterator::GetNext() {
  Next();
  return Get();
}

std::uint32_t CStringIterator::GetAndNext() {
  const std::uint32_t cp = Get();
  Next();
  return cp;
}

// At the start Previous stays put, so this returns the first character again; a backward loop has
// to test IsAtStart itself.
std::uint32_t CStringIterator::GetPrevious() {
  Previous();
  return Get();
}

std::uint32_t CStringIterator::GetAndPrevious() {
  const std::uint32_t cp = Get();
  Previous();
  return cp;
}

void CStringIterator::ToStart() {
  fOffset = 0;
  fIndex = 0;
}

void CStringIterator::ToEnd() {
  fOffset = ByteLength();
  fIndex = Length();
}

// In empty text the position stays at the end, which is also the start.
void CStringIterator::ToLast() {
  ToEnd();
  if (fIndex > 0) Previous();
}

bool CStringIterator::IsAtEnd() const { return fIndex >= Length(); }

// The length test comes first because Length() - 1 would wrap to UINT32_MAX for empty text.
bool CStringIterator::IsAtLast() const { return Length() > 0 && fIndex == Length() - 1; }

// An exact byte comparison, with no case folding or normalisation. The offset must not be beyond
// the byte length, since the remaining count is an unsigned subtraction. Empty text matches
// nowhere.
bool CStringIterator::MatchesAt(const CString& text) const {
  const std::uint32_t n = text.GetByteLength();
  return n && n <= ByteLength() - fOffset && std::memcmp(Bytes() + fOffset, text.GetBytes(), n) == 0;
}

// The character at the current position is tested too, and a hit leaves the iterator on it. To go
// on to the next hit the caller must call Next, as Count does.
bool CStringIterator::Find(std::uint32_t codePoint) {
  while (!IsAtEnd()) {
    if (Get() == codePoint) return true;
    Next();
  }
  return false;
}

bool CStringIterator::Find(const CString& text) {
  // Empty text is reported as not found, with the iterator at the end, so loops that repeat until
  // failure stop at once.
  if (text.IsEmpty()) {
    ToEnd();
    return false;
  }
  while (!IsAtEnd()) {
    if (MatchesAt(text)) return true;
    Next();
  }
  ToEnd();
  return false;
}

// Moves back before testing, so the character under the iterator is not examined. Repeated calls
// therefore find successive hits without an extra step by the caller.
bool CStringIterator::FindBackward(std::uint32_t codePoint) {
  while (!IsAtStart()) {
    Previous();
    if (Get() == codePoint) return true;
  }
  return false;
}

// The match must begin before the current position but may run past it: in "abab" from index 3,
// searching for "ab" stops at index 2. A failed search ends at the start.
bool CStringIterator::FindBackward(const CString& text) {
  if (text.IsNotEmpty()) {
    while (!IsAtStart()) {
      Previous();
      if (MatchesAt(text)) return true;
    }
  }
  ToStart();
  return false;
}

// ---------------------------------------------------------------------------
// Sharing

CString::CString(const CString& other) {
  // Reading the pointer and raising the count must happen under one lock; otherwise another thread
  // could drop the last reference in between and free the record.
  CCriticalSectionLock lock(&StringLock());
  fData = other.fData;
  if (fData) ++fData->references;
}

CString& CString::operator=(const CString& other) {
  if (this == &other || fData == other.fData) return *this;
  CStringData* old = nullptr;
  {
    CCriticalSectionLock lock(&StringLock());
    old = fData;
    fData = other.fData;
    if (fData) ++fData->references;
    // The old pointer survives this line only if its last reference has just gone, so the code
    // after the lock frees it exactly then.
    if (old && --old->references != 0) old = nullptr;
  }
  if (old) FreeRecord(old);
  return *this;
}

// Takes over the other string's reference, so the count does not change and no new lock is needed
// for the transfer. The source is left empty.
CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    Release();
    fData = other.fData;
    other.fData = nullptr;
  }
  return *this;
}

// Leaves the string empty. The result of the decrement is noted inside the lock, so of several
// threads releasing one record a single one sees 0 and frees it.
void CString::Release() {
  CStringData* record = fData;
  if (!record) return;
  fData = nullptr;
  bool last = false;
  {
    CCriticalSectionLock lock(&StringLock());
    last = --record->references == 0;
  }
  if (last) FreeRecord(record);
}

// Must run before bytes are changed in place, because other strings may be reading the same
// record. An empty string has no record and stays that way.
void CString::MakeUnique() {
  if (!fData) return;
  bool shared = false;
  {
    CCriticalSectionLock lock(&StringLock());
    shared = fData->references > 1;
  }
  if (!shared) return;
  // Shared records are never written, so copying outside the lock is safe.
  CStringData* copy = NewRecord(fData->byteLength);
  if (fData->byteLength) std::memcpy(copy->bytes, fData->bytes, fData->byteLength);
  copy->length = fData->length;
  // The copy is complete before the shared record is let go, so a failed allocation leaves the
  // string as it was.
  Release();
  fData = copy;
}

// Provides storage for text that replaces everything, so unlike MakeUnique it does not copy the
// old bytes out of a shared record. The caller must fill the bytes, set the code point count, and
// not read its source from this string's own storage. A length of 0 empties the string and returns
// null.
std::uint8_t* CString::PrepareRewrite(std::uint32_t byteLength) {
  if (byteLength == 0) {
    Release();
    return nullptr;
  }
  if (fData) {
    CCriticalSectionLock lock(&StringLock());
    if (fData->references > 1) {
      // At least one other string still holds the record, so the count cannot reach 0 here and
      // nothing has to be freed.
      --fData->references;
      fData = nullptr;
    }
  }
  if (!fData) {
    fData = NewRecord(byteLength);
  } else {
    ResizeStorage(fData, byteLength);
  }
  return fData->bytes;
}

// Opens or closes a gap at the offset and returns where the new bytes go; it does not write them
// or update the code point count. The offset plus the old count must lie within the text. Null
// comes back when nothing is left.
std::uint8_t* CString::ReplaceBytes(std::uint32_t offset, std::uint32_t oldCount, std::uint32_t newCount) {
  const std::uint32_t byteLength = GetByteLength();
  if (oldCount == newCount) {
    MakeUnique();
    return fData ? fData->bytes + offset : nullptr;
  }
  const std::uint32_t result = Checked(std::uint64_t{byteLength} - oldCount + newCount);
  if (result == 0) {
    Release();
    return nullptr;
  }
  MakeUnique();
  // Inserting into an empty string starts from a record without storage, which ResizeStorage then
  // allocates.
  if (!fData) fData = NewRecord(0);
  // For "abcdef" with offset 1, 2 old bytes and 3 new ones, the tail is 6 - 1 - 2 = 3, so "def"
  // moves from offset 3 to 4 and the result is 7 bytes long.
  const std::uint32_t tail = byteLength - offset - oldCount;
  // Order matters: growing needs the room before the tail moves up, while shrinking must move the
  // tail down before the storage may be cut.
  if (newCount > oldCount) {
    ResizeStorage(fData, result);
    std::memmove(fData->bytes + offset + newCount, fData->bytes + offset + oldCount, tail);
  } else {
    std::memmove(fData->bytes + offset + newCount, fData->bytes + offset + oldCount, tail);
    ResizeStorage(fData, result);
  }
  return fData->bytes + offset;
}

// All partial edits end here. The new bytes must not lie in storage this call may move, so callers
// hold a second reference to their source, which makes MakeUnique leave that record untouched.
// Bytes and characters are counted apart: replacing the 2-byte "é" in "héllo" with "ee" keeps 6
// bytes but takes the count from 5 to 5 - 1 + 2 = 6.
void CString::EditChars(std::uint32_t offset, std::uint32_t byteCount, std::uint32_t charCount,
                        const std::uint8_t* bytes, std::uint32_t newByteCount, std::uint32_t newCharCount) {
  // Read first, because ReplaceBytes may release or replace the record.
  const std::uint32_t length = GetLength();
  std::uint8_t* at = ReplaceBytes(offset, byteCount, newByteCount);
  if (!fData) return;
  if (newByteCount) std::memcpy(at, bytes, newByteCount);
  fData->length = length - charCount + newCharCount;
}

// ---------------------------------------------------------------------------
// Construction from foreign text

void CString::SetUTF8(const std::uint8_t* bytes, std::uint32_t count) {
  if (!bytes || count == 0) {
    Release();
    return;
  }
  std::vector<std::uint8_t> copy;
  // When the source is part of this string, PrepareRewrite could free or move it before the copy,
  // so it is set aside first.
  if (fData && bytes >= fData->bytes && bytes < fData->bytes + fData->byteLength) {
    copy.assign(bytes, bytes + count);
    bytes = copy.data();
  }
  std::uint8_t* out = PrepareRewrite(count);
  std::memcpy(out, bytes, count);
  fData->length = utf8_count_chars(out, count);
}

void CString::SetASCII(const std::uint8_t* bytes, std::uint32_t count) {
  if (!bytes || count == 0) {
    Release();
    return;
  }
  // Copied unconditionally, so the source may be this string's own storage. Each input byte fills
  // one output byte, which is why the count serves as both lengths.
  std::vector<std::uint8_t> copy(bytes, bytes + count);
  std::uint8_t* out = PrepareRewrite(count);
  ascii_to_utf8(copy.data(), out, count);
  fData->length = count;
}

void CString::SetUTF16(const char16_t* units, std::uint32_t count) {
  if (!units || count == 0) {
    Release();
    return;
  }
  // Three bytes per unit is enough: a single unit needs at most 3, and a surrogate pair needs 4
  // for its two units.
  std::vector<std::uint8_t> scratch(std::size_t{count} * 3);
  // Goes in as the number of units and comes back as the number of code points; "a" followed by
  // one surrogate pair enters as 3 and returns as 2.
  std::uint32_t points = count;
  const std::uint32_t bytes = WideToUTF8(units, scratch.data(), &points);
  std::uint8_t* out = PrepareRewrite(bytes);
  std::memcpy(out, scratch.data(), bytes);
  fData->length = points;
}

void CString::SetUTF32(const std::uint32_t* values, std::uint32_t count) {
  if (!values || count == 0) {
    Release();
    return;
  }
  // Allows six bytes per value, the same size as the sequence buffers used with utf8_encode. One
  // value is one code point, so the count carries over unchanged.
  std::vector<std::uint8_t> scratch(std::size_t{count} * 6);
  const std::uint32_t bytes = utf32_to_utf8(values, scratch.data(), count);
  std::uint8_t* out = PrepareRewrite(bytes);
  std::memcpy(out, scratch.data(), bytes);
  fData->length = count;
}

void CString::SetCodePage(const char* bytes, std::uint32_t count, UINT codePage) {
  // The limit of 536870911 bytes keeps the buffer size, twice the count plus 128, within the int
  // that MultiByteToWideChar takes. Larger input empties the string instead of throwing.
  if (!bytes || count == 0 || count > INT32_MAX / 4) {
    Release();
    return;
  }
  std::vector<char16_t> wide(std::size_t{count} * 2 + 128);
  const int units =
      MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), wide.data(), static_cast<int>(wide.size()));
  // MultiByteToWideChar returns 0 on failure, and the string then ends up empty instead of keeping
  // its old text.
  if (units <= 0) {
    Release();
    return;
  }
  SetUTF16(wide.data(), static_cast<std::uint32_t>(units));
}

CString::CString(const CString& first, const CString& second) : CString(first) { Append(second); }

// Both iterators must be over the same string, since their offsets are subtracted. A range that is
// empty or reversed gives an empty string.
CString::CString(const CStringIterator& from, const CStringIterator& to) {
  if (from.fString && from.fIndex < to.fIndex) {
    SetUTF8(from.Bytes() + from.fOffset, to.fOffset - from.fOffset);
  }
}

// SetIndex clamps the end, so a count reaching past the text yields what remains.
CString::CString(const CStringIterator& from, std::uint32_t count) {
  CStringIterator to = from;
  to.SetIndex(from.fIndex + count);
  if (from.fString && from.fIndex < to.fIndex) SetUTF8(from.Bytes() + from.fOffset, to.fOffset - from.fOffset);
}

CString::CString(const CString& source, std::uint32_t index, std::uint32_t count)
    : CString(CStringIterator(&source, index), count) {}

// Plain char text is taken as ASCII here and in Assign; UTF-8 text has to come in through FromUTF8
// or AssignUTF8.
CString::CString(const char* text) { Assign(text); }
CString::CString(const char* text, std::uint32_t offset, std::uint32_t count) { Assign(text, offset, count); }
CString::CString(const char16_t* text) { Assign(text); }
CString::CString(const char16_t* text, std::uint32_t offset, std::uint32_t count) { Assign(text, offset, count); }
CString::CString(const std::u16string& text) { Assign(text); }
CString::CString(const char32_t* text) { Assign(text); }
CString::CString(const char32_t* text, std::uint32_t offset, std::uint32_t count) { Assign(text, offset, count); }
CString::CString(char32_t codePoint, std::uint32_t repeat) { Assign(codePoint, repeat); }

CString CString::FromUTF8(const char* text) {
  CString s;
  s.AssignUTF8(text);
  return s;
}

CString CString::FromUTF8(const std::string& text) {
  CString s;
  // Passing the size instead of looking for a terminator keeps zero characters inside the text.
  s.AssignUTF8(text.data(), 0, Checked(text.size()));
  return s;
}

CString& CString::Assign(const char* text) { return Assign(text, 0, TextLength(text)); }

// The offset is added only to a non-null pointer. It is not compared with the text's length, so
// the range is the caller's responsibility.
CString& CString::Assign(const char* text, std::uint32_t offset, std::uint32_t count) {
  SetASCII(text ? reinterpret_cast<const std::uint8_t*>(text) + offset : nullptr, count);
  return *this;
}

CString& CString::Assign(const char16_t* text) { return Assign(text, 0, UnitLength(text)); }

CString& CString::Assign(const char16_t* text, std::uint32_t offset, std::uint32_t count) {
  SetUTF16(text ? text + offset : nullptr, count);
  return *this;
}

CString& CString::Assign(const std::u16string& text) { return Assign(text.data(), 0, Checked(text.size())); }

CString& CString::Assign(const char32_t* text) { return Assign(text, 0, UnitLength(text)); }

CString& CString::Assign(const char32_t* text, std::uint32_t offset, std::uint32_t count) {
  SetUTF32(text ? reinterpret_cast<const std::uint32_t*>(text) + offset : nullptr, count);
  return *this;
}

CString& CString::Assign(char32_t codePoint, std::uint32_t repeat) {
  std::uint8_t seq[6];
  const std::uint32_t L = utf8_encode(codePoint, seq);
  // Multiplied in 64 bits so an oversized product reaches Checked intact. Three times "é" gives 2
  // * 3 = 6 bytes and a code point count of 3.
  const std::uint32_t bytes = Checked(std::uint64_t{L} * repeat);
  if (bytes == 0) {
    Release();
    return *this;
  }
  utf8_fill_repeated(seq, L, repeat, PrepareRewrite(bytes));
  fData->length = repeat;
  return *this;
}

CString& CString::AssignUTF8(const char* text) { return AssignUTF8(text, 0, TextLength(text)); }

CString& CString::AssignUTF8(const char* text, std::uint32_t offset, std::uint32_t count) {
  SetUTF8(text ? reinterpret_cast<const std::uint8_t*>(text) + offset : nullptr, count);
  return *this;
}

// The block length is in bytes, so 7 bytes give 3 units and the odd byte is ignored. The UTF-32
// version likewise drops an incomplete last value.
CString& CString::AssignUTF16Block(const CBlock& units) {
  SetUTF16(reinterpret_cast<const char16_t*>(units.GetData()), units.GetLength() / 2);
  return *this;
}

CString& CString::AssignUTF32Block(const CBlock& values) {
  SetUTF32(reinterpret_cast<const std::uint32_t*>(values.GetData()), values.GetLength() / 4);
  return *this;
}

CString& CString::AssignCodePage(const char* text, UINT codePage) {
  return AssignCodePage(text, 0, TextLength(text), codePage);
}

CString& CString::AssignCodePage(const char* text, std::uint32_t offset, std::uint32_t count, UINT codePage) {
  SetCodePage(text ? text + offset : nullptr, count, codePage);
  return *this;
}

CString& CString::AssignCodePage(const CBlock& bytes, UINT codePage) {
  SetCodePage(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength(), codePage);
  return *this;
}

CString& CString::AssignCodePage(const std::string& text, UINT codePage) {
  SetCodePage(text.data(), Checked(text.size()), codePage);
  return *this;
}

// ---------------------------------------------------------------------------
// Queries and conversions

std::uint32_t CString::GetCharAt(std::uint32_t index) const { return CStringIterator(this, index).Get(); }

CStringIterator CString::Last() const {
  CStringIterator it = End();
  it.ToLast();
  return it;
}

// The length test also protects the comparison, because an empty string may have no record to read
// from.
bool CString::IsLocalizable() const { return GetByteLength() > 2 && std::memcmp(fData->bytes, "$$$", 3) == 0; }

std::uint32_t CString::WideToUTF8(const char16_t* units, std::uint8_t* out, std::uint32_t* count) {
  // The namespace must be spelled out: the bare name would find this member again and recurse.
  return Tarvo::WideToUTF8(units, out, count);
}

std::uint32_t CString::WideToUTF8(const std::uint16_t* units, std::uint8_t* out, std::uint32_t* count) {
  return Tarvo::WideToUTF8(units, out, count);
}

std::uint32_t CString::CopyBytes(CBlock& block) const {
  block.Assign(GetBytes(), 0, GetByteLength());
  return GetByteLength();
}

std::uint32_t CString::ToUTF16Block(CBlock& block) const {
  const std::uint32_t length = GetLength();
  if (length == 0) {
    block.Clear();
    return 0;
  }
  // Reserves two units for every code point, then trims. "a" plus one emoji has length 2, so 8
  // bytes are reserved, 3 units are written and the block ends at 6 bytes. No terminator is added.
  block.SetLength(Checked(std::uint64_t{length} * 4));
  const std::uint32_t units = utf8_to_utf16(GetBytes(), reinterpret_cast<char16_t*>(block.GetData()), length);
  block.SetLength(units * 2);
  return units;
}

std::uint32_t CString::ToUTF32Block(CBlock& block) const {
  const std::uint32_t length = GetLength();
  if (length == 0) {
    block.Clear();
    return 0;
  }
  block.SetLength(Checked(std::uint64_t{length} * 4));
  utf8_to_utf32(GetBytes(), reinterpret_cast<std::uint32_t*>(block.GetData()), length);
  return length;
}

// Converts by way of UTF-16, as WideCharToMultiByte expects. The unit limit keeps the output size
// within an int. Text that is empty, too long or fails to convert leaves an empty block and
// returns 0.
std::uint32_t CString::ToCodePageBlock(CBlock& block, UINT codePage) const {
  CMemoryBlock wide;
  const std::uint32_t units = ToUTF16Block(wide);
  if (units == 0 || units > INT32_MAX / 8) {
    block.Clear();
    return 0;
  }
  block.SetLength(Checked(std::uint64_t{GetLength()} * 4 + 256));
  const int bytes = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(wide.GetData()), static_cast<int>(units),
                                        reinterpret_cast<LPSTR>(block.GetData()), static_cast<int>(block.GetLength()),
                                        nullptr, nullptr);
  if (bytes <= 0) {
    block.Clear();
    return 0;
  }
  block.SetLength(static_cast<std::uint32_t>(bytes));
  return static_cast<std::uint32_t>(bytes);
}

// Adds a terminator, so the result is never null, even for empty text. Without a block the pointer
// refers to the thread's scratch slot and must be copied if it is to outlast the next GetUTF8
// call.
const char* CString::GetUTF8(CBlock* block) const {
  CBlock& out = block ? *block : Scratch(0);
  const std::uint32_t n = GetByteLength();
  out.SetLength(n + 1);
  if (n) std::memcpy(out.GetData(), GetBytes(), n);
  out.GetData()[n] = 0;
  return reinterpret_cast<const char*>(out.GetData());
}

const char16_t* CString::GetUTF16(CBlock* block) const {
  CBlock& out = block ? *block : Scratch(1);
  const std::uint32_t units = ToUTF16Block(out);
  // The converted units are already in the block, and this grows it by one unit for the
  // terminator. After an empty conversion the block holds the terminator alone.
  out.SetLength((units + 1) * 2);
  reinterpret_cast<char16_t*>(out.GetData())[units] = 0;
  return reinterpret_cast<const char16_t*>(out.GetData());
}

const std::uint32_t* CString::GetUTF32(CBlock* block) const {
  CBlock& out = block ? *block : Scratch(2);
  const std::uint32_t n = ToUTF32Block(out);
  out.SetLength((n + 1) * 4);
  reinterpret_cast<std::uint32_t*>(out.GetData())[n] = 0;
  return reinterpret_cast<const std::uint32_t*>(out.GetData());
}

const char* CString::GetCodePage(UINT codePage, CBlock* block) const {
  CBlock& out = block ? *block : Scratch(3);
  // A failed conversion counts as 0 bytes here, so the caller receives an empty string and cannot
  // tell it from empty text.
  const std::uint32_t n = ToCodePageBlock(out, codePage);
  out.SetLength(n + 1);
  out.GetData()[n] = 0;
  return reinterpret_cast<const char*>(out.GetData());
}

std::uint32_t CString::ToWString(std::u16string& out) const {
  CMemoryBlock block;
  const std::uint32_t units = ToUTF16Block(block);
  out.assign(reinterpret_cast<const char16_t*>(block.GetData()), units);
  return units;
}

std::uint32_t CString::ToStdString(std::string& out, UINT codePage) const {
  CMemoryBlock block;
  const std::uint32_t n = ToCodePageBlock(block, codePage);
  out.assign(reinterpret_cast<const char*>(block.GetData()), n);
  return n;
}

std::string CString::ToUTF8String() const {
  return std::string(reinterpret_cast<const char*>(GetBytes()), GetByteLength());
}

std::u16string CString::ToU16String() const {
  std::u16string out;
  ToWString(out);
  return out;
}

// ---------------------------------------------------------------------------
// Comparison

bool CString::operator==(const CString& other) const {
  CCriticalSectionLock lock(&StringLock());
  // Strings sharing a record, or both without one, are equal without looking at the bytes.
  if (fData == other.fData) return true;
  const std::uint32_t n = GetByteLength();
  // Both lengths are cheap to compare and rule out most unequal pairs before the bytes are read.
  if (GetLength() != other.GetLength() || n != other.GetByteLength()) return false;
  return n == 0 || std::memcmp(fData->bytes, other.fData->bytes, n) == 0;
}

// Compares by language rules on UTF-16 copies, unlike operator==, which compares bytes. Width
// differences are ignored in every mode, so a result of 0 does not mean that the bytes are equal.
// Empty text sorts before any other.
int CString::Compare(const CString& other, bool respectCase, bool respectMarks, bool useSystemLocale) const {
  const LCID locale = useSystemLocale ? LOCALE_SYSTEM_DEFAULT : LOCALE_INVARIANT;
  if (IsEmpty()) return other.IsEmpty() ? 0 : -1;
  if (other.IsEmpty()) return 1;
  DWORD flags = NORM_IGNOREWIDTH;
  if (!respectCase) flags |= NORM_IGNORECASE;
  if (!respectMarks) flags |= NORM_IGNORENONSPACE;
  CMemoryBlock a(0, 64 * 2);
  CMemoryBlock b(0, 64 * 2);
  const std::uint32_t na = ToUTF16Block(a);
  const std::uint32_t nb = other.ToUTF16Block(b);
  const int result = CompareStringW(locale, flags, reinterpret_cast<LPCWSTR>(a.GetData()), static_cast<int>(na),
                                    reinterpret_cast<LPCWSTR>(b.GetData()), static_cast<int>(nb));
  if (result == CSTR_EQUAL) return 0;
  if (result == CSTR_GREATER_THAN) return 1;
  // Covers a failed call as well as a smaller string, so failure is never taken for equality.
  return -1;
}

// Cuts as many code points from the front as the other string has and compares them under the
// invariant locale: "Hello" and "he" compare "He" with "he", equal when case is ignored. Empty
// text is no prefix.
bool CString::StartsWith(const CString& other, bool respectCase) const {
  if (other.IsEmpty() || other.GetLength() > GetLength()) return false;
  return CString(Begin(), other.GetLength()).Compare(other, respectCase, true, false) == 0;
}

bool CString::EndsWith(const CString& other, bool respectCase) const {
  if (other.IsEmpty() || other.GetLength() > GetLength()) return false;
  return CString(CStringIterator(this, GetLength() - other.GetLength()), End())
             .Compare(other, respectCase, true, false) == 0;
}

bool CString::Contains(const CString& other, bool respectCase) const {
  if (other.IsEmpty() || other.GetLength() > GetLength()) return false;
  // The number of possible starts: 4 code points against 2 give 3, at indexes 0, 1 and 2. The
  // length test above keeps the subtraction from wrapping.
  const std::uint32_t windows = GetLength() - other.GetLength() + 1;
  CStringIterator from = Begin();
  for (std::uint32_t i = 0; i < windows; ++i, from.Next()) {
    // Each position builds a new string and converts both sides to UTF-16, so ContainsText is much
    // cheaper when a byte match will do.
    if (CString(from, other.GetLength()).Compare(other, respectCase, true, false) == 0) return true;
  }
  return false;
}

int CString::CompareBytes(const CString& other, bool caseSensitive) const {
  const std::uint32_t n = GetByteLength();
  const std::uint32_t m = other.GetByteLength();
  // Against empty text, a string that begins with a zero byte also counts as equal, as it would if
  // read as a C string.
  if (m == 0) return (n > 0 && fData->bytes[0] != 0) ? 1 : 0;
  if (n == 0) return -1;
  const std::uint32_t common = n < m ? n : m;
  for (std::uint32_t i = 0; i < common; ++i) {
    const std::uint8_t a = FoldASCII(fData->bytes[i], caseSensitive);
    const std::uint8_t b = FoldASCII(other.fData->bytes[i], caseSensitive);
    if (a != b) return a < b ? -1 : 1;
  }
  // When the shared part is equal the shorter string comes first, so "ab" sorts before "abc".
  return n == m ? 0 : (n < m ? -1 : 1);
}

int CString::CompareBytes(const char* text, bool caseSensitive) const {
  const std::uint8_t* bytes = GetBytes();
  const std::uint32_t n = GetByteLength();
  const auto* t = reinterpret_cast<const std::uint8_t*>(text ? text : "");
  for (std::uint32_t i = 0;; ++i) {
    // Past its end the string reads as 0, so it is compared against the terminator of the other
    // text: "ab" against "abc" meets 0 against 'c' and gives -1. The loop returns by the first
    // zero in the text, so it does not read beyond that.
    const std::uint8_t a = FoldASCII(i < n ? bytes[i] : 0, caseSensitive);
    const std::uint8_t b = FoldASCII(t[i], caseSensitive);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0 || i >= n) return 0;
  }
}

bool CString::StartsWithText(const char* text, bool caseSensitive) const {
  const std::uint32_t m = TextLength(text);
  if (m == 0 || m > GetByteLength()) return false;
  return BytesEqual(GetBytes(), text, m, caseSensitive);
}

bool CString::EndsWithText(const char* text, bool caseSensitive) const {
  const std::uint32_t m = TextLength(text);
  if (m == 0 || m > GetByteLength()) return false;
  return BytesEqual(GetBytes() + GetByteLength() - m, text, m, caseSensitive);
}

// Tries each byte offset, folding ASCII letters when case is ignored. Null or empty text is not
// found in anything, as in StartsWithText and EndsWithText.
bool CString::ContainsText(const char* text, bool caseSensitive) const {
  const std::uint32_t m = TextLength(text);
  const std::uint32_t n = GetByteLength();
  if (m == 0 || m > n) return false;
  for (std::uint32_t i = 0; i + m <= n; ++i) {
    if (BytesEqual(GetBytes() + i, text, m, caseSensitive)) return true;
  }
  return false;
}

// Empty text counts as blank. The space character is the one accepted, so a tab makes this false.
bool CString::IsBlank() const {
  for (std::uint32_t i = 0; i < GetByteLength(); ++i) {
    if (fData->bytes[i] != ' ') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Searching and replacing

std::uint32_t CString::Count(const CStringIterator& from, std::uint32_t codePoint) const {
  std::uint32_t count = 0;
  CStringIterator it = from;
  while (it.Find(codePoint)) {
    ++count;
    it.Next();
  }
  return count;
}

std::uint32_t CString::Count(const CStringIterator& from, const CString& text) const {
  std::uint32_t count = 0;
  CStringIterator it = from;
  while (it.Find(text)) {
    ++count;
    // Steps on by one character, not by the length of the match, so overlapping hits count: "aa"
    // occurs twice in "aaa".
    it.Next();
  }
  return count;
}

// Needs no step of its own because FindBackward moves before it tests. A hit at the starting
// position itself is not counted.
std::uint32_t CString::CountBackward(const CStringIterator& from, std::uint32_t codePoint) const {
  std::uint32_t count = 0;
  CStringIterator it = from;
  while (it.FindBackward(codePoint)) ++count;
  return count;
}

std::uint32_t CString::CountBackward(const CStringIterator& from, const CString& text) const {
  std::uint32_t count = 0;
  CStringIterator it = from;
  while (it.FindBackward(text)) ++count;
  return count;
}

bool CString::Replace(CStringIterator& it, const CString& find, const CString& replacement) {
  // The search runs on a copy, so a failed search leaves the caller's iterator where it was.
  CStringIterator at = it;
  at.fString = this;
  if (!at.Find(find)) return false;
  // Keep the replacement alive even when it is this string.
  const CString with = replacement;
  // The searched text gets its own reference too, since it may also be this string and its lengths
  // are needed during the edit.
  const CString what = find;
  EditChars(at.fOffset, what.GetByteLength(), what.GetLength(), with.GetBytes(), with.GetByteLength(),
            with.GetLength());
  // Continues behind the inserted text, so a replacement containing the searched text is not
  // matched again. Replacing "a" with "aa" in "aba" gives "aabaa" after two rounds and stops.
  it = CStringIterator(this, at.fOffset + with.GetByteLength(), at.fIndex + with.GetLength());
  return true;
}

std::uint32_t CString::ReplaceAll(const CString& find, const CString& replacement) {
  if (find.IsEmpty()) return 0;
  std::uint32_t count = 0;
  CStringIterator it = Begin();
  while (Replace(it, find, replacement)) ++count;
  return count;
}

CString CString::WithAllReplaced(const CString& find, const CString& replacement) const {
  // The copy shares this string's record until the first match forces an edit, so without a match
  // no bytes are copied.
  CString copy(*this);
  copy.ReplaceAll(find, replacement);
  return copy;
}

// ---------------------------------------------------------------------------
// Editing

CString& CString::Append(const CString& text) {
  if (text.IsEmpty()) return *this;
  // An empty string just shares the other's record instead of copying its bytes.
  if (IsEmpty()) return *this = text;
  const CString keep = text;  // text may be this string
  EditChars(GetByteLength(), 0, 0, keep.GetBytes(), keep.GetByteLength(), keep.GetLength());
  return *this;
}

CString& CString::AppendChar(std::uint32_t codePoint) {
  Insert(End(), codePoint, 1);
  return *this;
}

CString& CString::Prepend(const CString& text) {
  Insert(Begin(), text);
  return *this;
}

CString& CString::PrependChar(std::uint32_t codePoint, std::uint32_t count) {
  Insert(Begin(), codePoint, count);
  return *this;
}

CString CString::Extract(const CStringIterator& it, std::uint32_t count) {
  // The piece has its own bytes before the erase changes this string. It is read through the
  // iterator's own string, so the iterator must belong to this one.
  CString piece(it, count);
  Erase(it, count);
  return piece;
}

// At the end this returns 0 and removes nothing.
std::uint32_t CString::TakeChar(const CStringIterator& it) {
  const std::uint32_t cp = CStringIterator(this, it.fOffset, it.fIndex).Get();
  Erase(it, 1);
  return cp;
}

void CString::Insert(const CStringIterator& it, const CString& text) {
  if (text.IsEmpty()) return;
  // Holds a second reference, so inserting a string into itself reads from the untouched record
  // while the edit works on a copy. The caller's iterator is not moved and now stands at the start
  // of the inserted text.
  const CString keep = text;
  EditChars(it.fOffset, 0, 0, keep.GetBytes(), keep.GetByteLength(), keep.GetLength());
}

void CString::Insert(const CStringIterator& it, std::uint32_t codePoint, std::uint32_t count) {
  if (count == 0) return;
  ReplaceChars(it, 0, codePoint, count);
}

void CString::Erase(const CStringIterator& it, std::uint32_t count) {
  if (count == 0) return;
  CStringIterator end(this, it.fOffset, it.fIndex);
  // The clamped end allows a count beyond the text: at index 3 of "hello" a count of 10 removes
  // the last 2 characters.
  end.SetIndex(it.fIndex + count);
  EditChars(it.fOffset, end.fOffset - it.fOffset, end.fIndex - it.fIndex, nullptr, 0, 0);
}

void CString::ReplaceChars(const CStringIterator& it, std::uint32_t count, std::uint32_t codePoint,
                           std::uint32_t repeat) {
  std::uint8_t seq[6];
  const std::uint32_t L = utf8_encode(codePoint, seq);
  std::vector<std::uint8_t> bytes(Checked(std::uint64_t{L} * repeat));
  utf8_fill_repeated(seq, L, repeat, bytes.data());
  CStringIterator end(this, it.fOffset, it.fIndex);
  // With a count of 0 the end stays on the start, which makes this a pure insertion. A repeat of 0
  // instead turns it into a deletion.
  if (count) end.SetIndex(it.fIndex + count);
  EditChars(it.fOffset, end.fOffset - it.fOffset, end.fIndex - it.fIndex, bytes.data(),
            static_cast<std::uint32_t>(bytes.size()), repeat);
}

// Counts in code points and clamps at the end of the text. Empty replacement text deletes the
// range, and a count of 0 inserts before the iterator.
void CString::ReplaceRange(const CStringIterator& it, std::uint32_t count, const CString& text) {
  const CString keep = text;
  CStringIterator end(this, it.fOffset, it.fIndex);
  if (count) end.SetIndex(it.fIndex + count);
  EditChars(it.fOffset, end.fOffset - it.fOffset, end.fIndex - it.fIndex, keep.GetBytes(), keep.GetByteLength(),
            keep.GetLength());
}

// The length is in code points, so the cut falls between characters. Shorter text is left alone
// and not padded.
void CString::Truncate(std::uint32_t length) {
  if (length >= GetLength()) return;
  Erase(CStringIterator(this, length), GetLength() - length);
}

CString CString::Mid(const CStringIterator& from, const CStringIterator& to) const {
  if (from.fIndex >= to.fIndex) return CString();
  // The positions are rebuilt over this string, so the bytes come from here even if the iterators
  // were made on another one. Their offsets must fit this text.
  return CString(CStringIterator(this, from.fOffset, from.fIndex), CStringIterator(this, to.fOffset, to.fIndex));
}

CString CString::Substring(const CStringIterator& from, std::uint32_t count) const {
  return CString(CStringIterator(this, from.fOffset, from.fIndex), count);
}

CString CString::Head(const CStringIterator& to) const { return Mid(Begin(), to); }

CString CString::Tail(const CStringIterator& from) const { return Mid(from, End()); }

void CString::Copy(const CString& other) {
  *this = other;
  // Gives up sharing at once, so this string has a record of its own before any edit.
  MakeUnique();
}

CString& CString::ToUpper() {
  if (IsEmpty()) return *this;
  CMemoryBlock wide;
  const std::uint32_t units = ToUTF16Block(wide);
  // Maps the units in place and keeps their number, so one character never turns into two. The
  // same count can therefore be passed on below.
  CharUpperBuffW(reinterpret_cast<LPWSTR>(wide.GetData()), units);
  // Rebuilds the string because a changed letter may take a different number of UTF-8 bytes. Other
  // strings sharing the old record keep their text.
  SetUTF16(reinterpret_cast<const char16_t*>(wide.GetData()), units);
  return *this;
}

CString& CString::ToLower() {
  if (IsEmpty()) return *this;
  CMemoryBlock wide;
  const std::uint32_t units = ToUTF16Block(wide);
  CharLowerBuffW(reinterpret_cast<LPWSTR>(wide.GetData()), units);
  // The converted text lives in a separate block, so the source does not overlap the storage being
  // rewritten.
  SetUTF16(reinterpret_cast<const char16_t*>(wide.GetData()), units);
  return *this;
}

}  // namespace Tarvo
