// Code-page conversion. UTF-8 has its own strict codec; the other code
// pages go through glibc iconv, with Windows' own answers where iconv's
// tables differ (the five unassigned bytes of 1252 map to the C1 controls
// and back, as Windows does).
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/WinNls.h"
#include "platform/detail/Utf.h"

namespace {

// doubleByte chooses the path: false means the lookup tables of SingleByteTableFor, true means an
// iconv call on each conversion.
struct CodePageInfo {
  UINT codePage;
  const char* iconvName;
  bool doubleByte;
  char16_t defaultUnicode;  // what an invalid byte sequence becomes
};

// Apart from UTF-8, a code page missing here is refused by both conversion functions. A new
// double-byte row also needs its ranges in IsDBCSLeadByteEx.
constexpr CodePageInfo kCodePages[] = {
    {1252, "CP1252", false, u'?'},
    {437, "CP437", false, u'?'},
    {932, "CP932", true, u'\x30FB'},
    {20932, "EUC-JP", true, u'\x30FB'},
};

// Turns the symbolic values into real numbers, which must agree with GetACP and GetOEMCP. Unknown
// numbers pass through for FindCodePage to refuse.
UINT Resolve(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: return 1252;
    case CP_OEMCP: return 437;
    default: return codePage;
  }
}

const CodePageInfo* FindCodePage(UINT codePage) {
  for (const auto& info : kCodePages)
    if (info.codePage == codePage) return &info;
  return nullptr;
}

// Serves bytes and UTF-16 units alike, because such a byte and its control character have the same
// value: 0x81 and U+0081.
bool Is1252Hole(unsigned v) { return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D; }

// iconv descriptors are not thread-safe; each thread keeps its own.
struct Converters {
  // One map for each direction, as a descriptor converts one way only.
  std::unordered_map<UINT, iconv_t> toWide, fromWide;
  ~Converters() {
    for (auto& [cp, cd] : toWide) iconv_close(cd);
    for (auto& [cp, cd] : fromWide) iconv_close(cd);
  }
  // The map keeps ownership, so callers must not close what they get. A failed open is not stored
  // and is tried again next time.
  iconv_t Get(const CodePageInfo& info, bool wide) {
    auto& map = wide ? toWide : fromWide;
    auto it = map.find(info.codePage);
    if (it != map.end()) {
      // The previous conversion may have stopped in the middle of a sequence; its state must not
      // leak into this one.
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
      return it->second;
    }
    iconv_t cd = wide ? iconv_open("UTF-16LE", info.iconvName) : iconv_open(info.iconvName, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    map.emplace(info.codePage, cd);
    return cd;
  }
};
thread_local Converters t_converters;

// Copies `result` out under the Win32 size conventions.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& result, Unit* dest, int destSize) {
  // The count is returned as an int, so a longer result could not be reported.
  if (result.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int needed = static_cast<int>(result.size());
  // Size 0 asks for the length needed; dest may be null then.
  if (destSize == 0) return needed;
  // Nothing is copied when the result does not fit, not even its beginning.
  if (needed > destSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dest, result.data(), result.size() * sizeof(Unit));
  return needed;
}

// Single-byte code pages are converted through two tables that iconv fills
// once, so a conversion costs a lookup per character.
struct SingleByteTable {
  char16_t toWide[256];
  bool defined[256];
  std::unordered_map<char16_t, unsigned char> fromWide;
};

// Null for a double-byte page or when iconv cannot open the page; callers then go on to the
// per-thread converters. The pointer may be used after the lock is released: a table is not
// changed once stored, and growth of the map moves the unique_ptr, not the table.
const SingleByteTable* SingleByteTableFor(const CodePageInfo& info) {
  if (info.doubleByte) return nullptr;
  // Never destroyed: conversions may run from other static destructors.
  static auto* mutex = new std::mutex;
  static auto* tables = new std::unordered_map<UINT, std::unique_ptr<SingleByteTable>>;
  std::lock_guard lock(*mutex);
  // Stays empty when the open below fails, so the next call tries again.
  auto& slot = (*tables)[info.codePage];
  if (slot) return slot.get();
  iconv_t cd = iconv_open("UTF-16LE", info.iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  for (unsigned b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4];
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Accepts a byte only if it gives exactly one UTF-16 unit, two of the four bytes in out.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 2;
    if (ok) {
      table->toWide[b] = static_cast<char16_t>(out[0] | (out[1] << 8));
    } else if (info.codePage == 1252 && Is1252Hole(b)) {
      table->toWide[b] = static_cast<char16_t>(b);
    } else {
      table->defined[b] = false;
      table->toWide[b] = info.defaultUnicode;
      continue;
    }
    table->defined[b] = true;
    // emplace keeps the first entry: if two bytes decode to the same character, the lower one is
    // used for encoding.
    table->fromWide.emplace(table->toWide[b], static_cast<unsigned char>(b));
  }
  iconv_close(cd);
  slot = std::move(table);
  return slot.get();
}

// Appends to out as it goes, so after a false return it may hold the beginning of the text.
bool DecodeWithIconv(const CodePageInfo& info, const char* src, std::size_t n, bool strict, std::u16string& out) {
  if (const SingleByteTable* table = SingleByteTableFor(info)) {
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(src[i]);
      if (!table->defined[b] && strict) return false;
      out.push_back(table->toWide[b]);
    }
    return true;
  }
  iconv_t cd = t_converters.Get(info, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::size_t pos = 0;
  char16_t chunk[256];
  while (pos < n) {
    char* in = const_cast<char*>(src + pos);
    std::size_t inLeft = n - pos;
    char* outPtr = reinterpret_cast<char*>(chunk);
    std::size_t outLeft = sizeof chunk;
    const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Saved at once, since the push_back calls below may change errno.
    const int err = errno;
    const std::size_t produced = (sizeof chunk - outLeft) / 2;
    for (std::size_t k = 0; k < produced; ++k) {
      // Joined byte by byte, low byte first as in UTF-16LE, whatever the machine's byte order.
      const auto* b = reinterpret_cast<const unsigned char*>(&chunk[k]);
      out.push_back(static_cast<char16_t>(b[0] | (b[1] << 8)));
    }
    // iconv has moved `in` past what it converted, so pos now stands at the unread rest or at the
    // byte that stopped it.
    pos = static_cast<std::size_t>(in - src);
    if (r != static_cast<std::size_t>(-1)) break;
    // Only the chunk was full; the next round goes on from pos with an empty one.
    if (err == E2BIG) continue;
    // EILSEQ or EINVAL: one bad byte.
    const auto bad = static_cast<unsigned char>(src[pos]);
    if (info.codePage == 1252 && Is1252Hole(bad)) {
      out.push_back(static_cast<char16_t>(bad));
    } else {
      // Example in 932: the bytes 41 82 end in a lead byte without its trail. 'A' comes out first,
      // then iconv stops at 82, which fails a strict call and otherwise becomes U+30FB.
      if (strict) return false;
      out.push_back(info.defaultUnicode);
    }
    // Skips a single byte, so whatever follows a bad lead byte is decoded afresh from the initial
    // state.
    ++pos;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// Encodes one code point (given as its UTF-16 units) with iconv; false when
// the code page has no mapping for it.
bool EncodeWithIconv(const CodePageInfo& info, const char16_t* units, std::size_t count, std::string& out) {
  if (const SingleByteTable* table = SingleByteTableFor(info)) {
    // Two units are a surrogate pair, which a table keyed by one unit cannot hold.
    if (count != 1) return false;
    auto it = table->fromWide.find(units[0]);
    if (it == table->fromWide.end()) return false;
    out.push_back(static_cast<char>(it->second));
    return true;
  }
  if (info.codePage == 1252 && count == 1 && Is1252Hole(units[0])) {
    out.push_back(static_cast<char>(units[0]));
    return true;
  }
  iconv_t cd = t_converters.Get(info, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  unsigned char in[4];
  for (std::size_t k = 0; k < count; ++k) {
    // Low byte first, to match the UTF-16LE the descriptor was opened with; in[4] has room for one
    // pair.
    in[2 * k] = static_cast<unsigned char>(units[k] & 0xFF);
    in[2 * k + 1] = static_cast<unsigned char>(units[k] >> 8);
  }
  char* inPtr = reinterpret_cast<char*>(in);
  std::size_t inLeft = count * 2;
  char buf[16];
  char* outPtr = buf;
  std::size_t outLeft = sizeof buf;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  // Flush any shift state so each code point stands alone.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  // outLeft counts the unused bytes, so the difference is what the character and the flush wrote.
  out.append(buf, sizeof buf - outLeft);
  return true;
}

// A size of -1 stands for terminated text; 0 and lower values are refused. A null dest is accepted
// only with size 0, the length query.
bool CheckCommon(const void* source, int sourceSize, const void* dest, int destSize) {
  if (!source || sourceSize == 0 || sourceSize < -1 || destSize < 0 || (!dest && destSize > 0) ||
      (dest && source == dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest, int destUnits) {
  if (!CheckCommon(source, sourceBytes, dest, destUnits)) return 0;
  const UINT cp = Resolve(codePage);
  // With -1 the terminator is converted and counted too: "ab" gives n = 3. With an explicit size,
  // a terminator is neither looked for nor added.
  const std::size_t n = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceBytes);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::u16string result;
  if (cp == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    const std::string_view text(source, n);
    auto decoded =
        strict ? kestrin::platform::Utf8ToUtf16Strict(text) : std::optional(kestrin::platform::Utf8ToUtf16(text));
    if (!decoded) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = std::move(*decoded);
  } else {
    const CodePageInfo* info = FindCodePage(cp);
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Of these, only MB_ERR_INVALID_CHARS changes the result; the others are accepted without
    // effect.
    const DWORD allowed = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~allowed) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!DecodeWithIconv(*info, source, n, strict, result)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  return Deliver(result, dest, destUnits);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR dest, int destBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!CheckCommon(source, sourceUnits, dest, destBytes)) return 0;
  const UINT cp = Resolve(codePage);
  const std::size_t n =
      sourceUnits == -1 ? kestrin::platform::WideLength(source) + 1 : static_cast<std::size_t>(sourceUnits);
  std::string result;
  if (cp == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // As on Windows, UTF-8 takes neither a default character nor the flag that reports its use.
    if (defaultChar || usedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const std::u16string_view text(source, n);
    auto encoded = (flags & WC_ERR_INVALID_CHARS) ? kestrin::platform::Utf16ToUtf8Strict(text)
                                                  : std::optional(kestrin::platform::Utf16ToUtf8(text));
    if (!encoded) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = std::move(*encoded);
    return Deliver(result, dest, destBytes);
  }

  const CodePageInfo* info = FindCodePage(cp);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Best-fit mappings (a look-alike for an unmappable character) are never
  // made: they turn harmless text into separators or quotes. Every
  // unmappable character becomes the default character.
  const std::string fallback = defaultChar && *defaultChar
                                   ? std::string(defaultChar, info->doubleByte && defaultChar[1] ? 2 : 1)
                                   : std::string("?");
  // Collected locally because usedDefaultChar may be null.
  BOOL used = FALSE;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = source[i];
    std::size_t count = 1;
    // Keeps a pair together, so one character gives one fallback: D83D DE00 in 1252 becomes a
    // single "?", not two.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) count = 2;
    // Half a pair is no character, so it takes the fallback without being offered to iconv.
    const bool lone = count == 1 && c >= 0xD800 && c <= 0xDFFF;
    if (c < 0x80) {
      result.push_back(static_cast<char>(c));  // ASCII is common to every supported code page
    } else if (lone || !EncodeWithIconv(*info, source + i, count, result)) {
      result += fallback;
      used = TRUE;
    }
    // The loop's own step covers the first unit; this skips the second of a pair.
    i += count - 1;
  }
  // Set before delivery, so a length query reports it as well.
  if (usedDefaultChar) *usedDefaultChar = used;
  return Deliver(result, dest, destBytes);
}

UINT GetACP() { return 1252; }

UINT GetOEMCP() { return 437; }

// Symbolic values such as CP_ACP are not resolved first and so count as invalid.
BOOL IsValidCodePage(UINT codePage) { return codePage == CP_UTF8 || FindCodePage(codePage) != nullptr; }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  switch (Resolve(codePage)) {
    // The gap from 0xA0 to 0xDF is deliberate: 932 has its single-byte katakana there.
    case 932: return (testChar >= 0x81 && testChar <= 0x9F) || (testChar >= 0xE0 && testChar <= 0xFC);
    case 20932: return testChar == 0x8E || testChar == 0x8F || (testChar >= 0xA1 && testChar <= 0xFE);
    default: return FALSE;
  }
}

// CP_ACP resolves to 1252, a single-byte page, so the answer is FALSE for every byte.
BOOL IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }
