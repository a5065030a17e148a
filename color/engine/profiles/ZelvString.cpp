#include "color/engine/profiles/ZelvString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "platform/WinNls.h"

using namespace zelv_status;

namespace {
using zelv_source::F;

// Upper halves of the two byte tables; the lower halves are ASCII except
// Macintosh 0x11, the command key.
const char16_t kWindowsHigh[128] = {
    0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
const char16_t kMacintoshHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

struct Transliteration {
  char16_t code;
  const char* ascii;
};

// Sorted by code, searched by bisection.
constexpr Transliteration kTransliterations[] = {
    {0x00A0, " "},   {0x00A1, "!"},  {0x00A9, "(C)"}, {0x00AA, "a"},  {0x00AB, "<<"}, {0x00AC, "!"},  {0x00AE, "(R)"},
    {0x00B0, "dg"},  {0x00B1, "+-"}, {0x00B7, "."},   {0x00BA, "o"},  {0x00BB, ">>"}, {0x00BF, "?"},  {0x00C0, "A"},
    {0x00C1, "A"},   {0x00C2, "A"},  {0x00C3, "A"},   {0x00C4, "A"},  {0x00C5, "A"},  {0x00C6, "AE"}, {0x00C7, "C"},
    {0x00C8, "E"},   {0x00C9, "E"},  {0x00CA, "E"},   {0x00CB, "E"},  {0x00CC, "I"},  {0x00CD, "I"},  {0x00CE, "I"},
    {0x00CF, "I"},   {0x00D1, "N"},  {0x00D2, "O"},   {0x00D3, "O"},  {0x00D4, "O"},  {0x00D5, "O"},  {0x00D6, "O"},
    {0x00D8, "O"},   {0x00D9, "U"},  {0x00DA, "U"},   {0x00DB, "U"},  {0x00DC, "U"},  {0x00DD, "Y"},  {0x00E0, "a"},
    {0x00E1, "a"},   {0x00E2, "a"},  {0x00E3, "a"},   {0x00E4, "a"},  {0x00E5, "a"},  {0x00E6, "ae"}, {0x00E7, "c"},
    {0x00E8, "e"},   {0x00E9, "e"},  {0x00EA, "e"},   {0x00EB, "e"},  {0x00EC, "i"},  {0x00ED, "i"},  {0x00EE, "i"},
    {0x00EF, "i"},   {0x00F1, "n"},  {0x00F2, "o"},   {0x00F3, "o"},  {0x00F4, "o"},  {0x00F5, "o"},  {0x00F6, "o"},
    {0x00F7, "/"},   {0x00F8, "o"},  {0x00F9, "u"},   {0x00FA, "u"},  {0x00FB, "u"},  {0x00FC, "u"},  {0x00FD, "y"},
    {0x00FF, "y"},   {0x0131, "i"},  {0x0152, "OE"},  {0x0153, "oe"}, {0x0178, "Y"},  {0x2013, "-"},  {0x2014, "-"},
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, ","},   {0x201C, "\""}, {0x201D, "\""}, {0x201E, ",,"}, {0x2022, "."},
    {0x2026, "..."}, {0x2039, "<"},  {0x203A, ">"},   {0x2044, "/"},  {0x2122, "TM"}, {0x2206, "d"},  {0x2211, "S"},
    {0x2260, "!="},  {0x2264, "<="}, {0x2265, ">="},  {0x2318, "#"},  {0xFB01, "fi"}, {0xFB02, "fl"},
};
static_assert(std::size(kTransliterations) == 97);

uint16_t Alias(uint16_t language) {
  switch (language) {
    case 0x6E6F: return 0x6E62;  // no -> nb
    case 0x6E62: return 0x6E6F;
    case 0x6865: return 0x6977;  // he -> iw
    case 0x6977: return 0x6865;
    default: return language;
  }
}

using zelv_source::BE32;
using zelv_source::BE16;

// One text read character by character: UTF-16 units, or bytes with a table.
class CharReader {
 public:
  CharReader(const std::u16string* units, const std::string* bytes, bool mac, bool escapes)
      : units_(units), bytes_(bytes), mac_(mac), escapes_(escapes) {}

  uint32_t Next() {
    if (pending_ < pendingText_.size()) return uint8_t(pendingText_[pending_++]);
    const uint32_t c = Raw();
    if (c == 0) return 0;
    if (c >= 32 && c <= 126) return c;
    if (const char* t = ZelvTransliterate(char16_t(c))) return Queue(t);
    if (!escapes_) return c;
    char buf[16];
    std::snprintf(buf, sizeof buf, c < 256 ? "[%02X]" : "[%X]", unsigned(c));
    return Queue(buf);
  }

 private:
  uint32_t Raw() {
    if (units_) return index_ < units_->size() ? (*units_)[index_++] : 0;
    if (index_ >= bytes_->size()) return 0;
    const uint8_t b = uint8_t((*bytes_)[index_++]);
    return mac_ ? ZelvMacintoshChar(b) : ZelvWindowsChar(b);
  }
  uint32_t Queue(const char* text) {
    pendingText_ = text;
    pending_ = 1;
    return uint8_t(pendingText_[0]);
  }

  const std::u16string* units_;
  const std::string* bytes_;
  bool mac_, escapes_;
  size_t index_ = 0;
  std::string pendingText_;
  size_t pending_ = 0;
};

// Raw comparison of two texts, each UTF-16 or bytes.
int ExactCompare(const std::u16string* ua, const std::string* ba, const std::u16string* ub, const std::string* bb) {
  const size_t na = ua ? ua->size() : ba->size(), nb = ub ? ub->size() : bb->size();
  for (size_t i = 0;; ++i) {
    const bool endA = i >= na, endB = i >= nb;
    if (endA && endB) return 0;
    const uint32_t a = endA ? 0 : ua ? (*ua)[i] : uint8_t((*ba)[i]);
    const uint32_t b = endB ? 0 : ub ? (*ub)[i] : uint8_t((*bb)[i]);
    if (bool(ua) != bool(ub) && a >= 128 && b >= 128) return ua ? 1 : -1;
    if (a != b) return a < b ? -1 : 1;
  }
}

std::u16string Decode(const std::string& bytes, bool mac) {
  std::u16string s;
  s.reserve(bytes.size());
  for (char c : bytes) s += mac ? ZelvMacintoshChar(uint8_t(c)) : ZelvWindowsChar(uint8_t(c));
  return s;
}

bool PlainAscii(const char* s) {
  if (!s || !*s) return false;
  for (; *s; ++s)
    if (uint8_t(*s) < 32 || uint8_t(*s) > 126) return false;
  return true;
}

ZelvString* NewString(ZelvGlobals* context) { return ZelvNew<ZelvString>(context->Allocator(), context); }

// Text up to its first zero byte.
std::string CString(const uint8_t* p, size_t max) {
  const void* z = std::memchr(p, 0, max);
  return std::string(reinterpret_cast<const char*>(p), z ? static_cast<const uint8_t*>(z) - p : max);
}
}  // namespace

char16_t ZelvWindowsChar(uint8_t b) { return b < 128 ? char16_t(b) : kWindowsHigh[b - 128]; }
char16_t ZelvMacintoshChar(uint8_t b) {
  if (b == 0x11) return 0x2318;
  return b < 128 ? char16_t(b) : kMacintoshHigh[b - 128];
}

const char* ZelvTransliterate(char16_t c) {
  const auto* end = std::end(kTransliterations);
  const auto* it = std::lower_bound(std::begin(kTransliterations), end, c,
                                    [](const Transliteration& t, char16_t v) { return t.code < v; });
  return it != end && it->code == c ? it->ascii : nullptr;
}

std::string ZelvDeriveAscii(const std::u16string& text) {
  CharReader reader(&text, nullptr, false, true);
  std::string out;
  while (uint32_t c = reader.Next()) out += char(c);
  return out;
}

// ---- the string object -----------------------------------------------------

void ZelvString::AddLocalized(uint16_t language, uint16_t country, std::u16string text) {
  if (localized_.size() >= 357913941u) ThrowZelvException(kMemory);
  localized_.push_back({language, Alias(language), country, std::move(text)});
}

const ZelvLocalizedText* ZelvString::FindLocalized(uint16_t language, uint16_t country) const {
  for (const auto& e : localized_)
    if (e.language == language && e.country == country) return &e;
  for (const auto& e : localized_)
    if (e.language == language) return &e;
  for (const auto& e : localized_)
    if (e.alias == language) return &e;
  return nullptr;
}

const ZelvLocalizedText* ZelvString::BestUnicode() const {
  if (localized_.empty()) return nullptr;
  for (const auto& e : localized_)
    if (e.language == 0x656E && e.country == 0x5553) return &e;
  return &localized_.front();
}

const ZelvLocalizedText* ZelvString::PreferredUnicode() const {
  const ZelvOptions& o = context_->Defaults();
  return FindLocalized(o.language, o.country);
}

void ZelvString::CopyUnicode(char16_t* buffer, uint32_t capacity, uint32_t* length) const {
  if (buffer && capacity == 0) ThrowZelvException(kParm);
  const ZelvLocalizedText* best = BestUnicode();
  if (!best) ThrowZelvException(kNoUnicode);
  const std::u16string& t = best->text;
  const size_t n = std::char_traits<char16_t>::length(t.c_str());  // up to an embedded zero
  const bool fits = uint64_t(n) + 1 <= capacity;
  const uint32_t copied = fits ? uint32_t(n) : (capacity ? capacity - 1 : 0);
  if (buffer) {
    std::copy(t.begin(), t.begin() + copied, buffer);
    buffer[copied] = 0;
  }
  if (length) *length = fits ? copied + 1 : capacity + 1;
  if (!fits) ThrowZelvException(kStringOverflow);
}

bool ZelvString::AsciiEquals(const ZelvString& other) const {
  return ascii_ && other.ascii_ && *ascii_ == *other.ascii_;
}

bool ZelvString::UnicodeMatchesBytes(const ZelvString& other) const {
  const ZelvLocalizedText* u = BestUnicode();
  if (!u || !other.ascii_ || u->text.size() != other.ascii_->size()) return false;
  for (size_t i = 0; i < u->text.size(); ++i) {
    const uint8_t b = uint8_t((*other.ascii_)[i]);
    if (u->text[i] != ZelvMacintoshChar(b) && u->text[i] != ZelvWindowsChar(b)) return false;
  }
  return true;
}

bool ZelvString::SameText(const ZelvString& other) const {
  const ZelvLocalizedText* a = BestUnicode();
  const ZelvLocalizedText* b = other.BestUnicode();
  static const std::string empty;
  const std::string* ba = a ? nullptr : (ascii_ ? &*ascii_ : &empty);
  const std::string* bb = b ? nullptr : (other.ascii_ ? &*other.ascii_ : &empty);
  return ExactCompare(a ? &a->text : nullptr, ba, b ? &b->text : nullptr, bb) == 0;
}

int ZelvString::ExactOrder(const ZelvString& other) const {
  const ZelvLocalizedText* a = BestUnicode();
  const ZelvLocalizedText* b = other.BestUnicode();
  static const std::string empty;
  const std::string* ba = a ? nullptr : (ascii_ ? &*ascii_ : &empty);
  const std::string* bb = b ? nullptr : (other.ascii_ ? &*other.ascii_ : &empty);
  const int r = ExactCompare(a ? &a->text : nullptr, ba, b ? &b->text : nullptr, bb);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int ZelvString::SortCompare(const ZelvString& other) const {
  if (ZelvCompareCallback cb = context_->Callbacks().compare) {
    int32_t result = 0;
    if (ZelvStatus s = cb(this, &other, &result)) ThrowZelvException(s);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
  }
  static const std::string empty;
  auto pick = [](const ZelvString& s, const std::u16string*& u, const std::string*& b) {
    const ZelvLocalizedText* t = s.PreferredUnicode();
    if (!t) t = s.BestUnicode();
    u = t ? &t->text : nullptr;
    b = t ? nullptr : (s.ascii_ ? &*s.ascii_ : &empty);
  };
  const std::u16string *ua, *ub;
  const std::string *ba, *bb;
  pick(*this, ua, ba);
  pick(other, ub, bb);
  CharReader ra(ua, ba, true, false), rb(ub, bb, true, false);
  for (;;) {
    uint32_t a = ra.Next(), b = rb.Next();
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) break;
  }
  return ExactCompare(ua, ba, ub, bb);
}

void ZelvCopyStringText256(char out[256], const ZelvString& string) {
  std::string text;
  if (string.Ascii())
    text = *string.Ascii();
  else if (const ZelvLocalizedText* best = string.BestUnicode())
    text = ZelvDeriveAscii(best->text);
  ZelvCopyText256(out, text.c_str());
}

// ---- making strings --------------------------------------------------------------

ZelvString* ZelvStringFromText(ZelvGlobals* context, const char* ascii, const char16_t* unicode) {
  ZelvHold<ZelvString> s(NewString(context));
  if (ascii) s->SetAscii(ascii);
  if (unicode) s->AddLocalized(0, 0, unicode);
  return s.Take();
}

ZelvString* ZelvStringFromUnicode(ZelvGlobals* context, const std::u16string& unicode, const char* ascii) {
  ZelvHold<ZelvString> s(NewString(context));
  s->AddLocalized(0, 0, unicode);
  s->SetAscii(PlainAscii(ascii) ? std::string(ascii) : ZelvDeriveAscii(s->BestUnicode()->text));
  return s.Take();
}

ZelvString* ZelvStringFromBytes(ZelvGlobals* context, const std::string& bytes, uint32_t platform) {
  const bool windows = platform == F("MSFT");
  if (windows && !bytes.empty() && !PlainAscii(bytes.c_str()) && GetACP() != 1252) {
    std::u16string converted;
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n > 0) {
      converted.resize(size_t(n));
      if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                              reinterpret_cast<LPWSTR>(converted.data()), n) == n)
        return ZelvStringFromUnicode(context, converted, nullptr);
    }
  }
  return ZelvStringFromUnicode(context, Decode(bytes, !windows), nullptr);
}

ZelvString* ZelvStringFromScript(ZelvGlobals* context, const std::string& bytes, uint32_t script, const char* ascii) {
  if (script == 0) return ZelvStringFromUnicode(context, Decode(bytes, true), ascii);
  if (script != 1) ThrowZelvException(kGeneral);
  const UINT cp = IsValidCodePage(10001) ? 10001 : 932;
  const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n <= 0) ThrowZelvException(kGeneral);
  std::u16string text(size_t(n), u'\0');
  if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                          reinterpret_cast<LPWSTR>(text.data()), n) != n)
    ThrowZelvException(kGeneral);
  return ZelvStringFromUnicode(context, text, ascii);
}

ZelvString* ZelvEngineText(ZelvGlobals* context, const char* resource) {
  if (ZelvLocalizeCallback cb = context->Callbacks().localize) {
    ZelvString* out = nullptr;
    if (ZelvStatus s = cb(&out, resource, 1)) ThrowZelvException(s);
    if (out) return out;
  }
  const char* eq = std::strchr(resource, '=');
  const char* p = eq ? eq + 1 : resource;
  std::string text;
  for (; *p && text.size() < 255; ++p) {
    if (*p != '^') {
      text += *p;
      continue;
    }
    ++p;
    if (*p == '.')
      text += context->DecimalSeparator();
    else if (*p == '^')
      text += '^';
    else
      ThrowZelvException(kGeneral);
  }
  return ZelvStringFromUnicode(context, Decode(text, true), nullptr);
}

// ---- ICC text tags -----------------------------------------------------------------

namespace {
ZelvString* ReadText(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform) {
  if (size < 9) ThrowZelvException(kBadProfile);
  return ZelvStringFromBytes(context, CString(tag + 8, size - 8), platform);
}

ZelvString* ReadMluc(ZelvGlobals* context, const uint8_t* tag, uint32_t size) {
  if (size < 28) ThrowZelvException(kBadProfile);
  const uint32_t n = BE32(tag + 8), r = BE32(tag + 12);
  const uint64_t end = 16 + uint64_t(n) * r;
  if (uint64_t(n) * r > 0xFFFFFFFFu || r < 12 || n == 0 || end > size) ThrowZelvException(kBadProfile);
  ZelvHold<ZelvString> s(NewString(context));
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* rec = tag + 16 + uint64_t(i) * r;
    const uint32_t length = BE32(rec + 4), offset = BE32(rec + 8);
    if ((length & 1) || length >= 0xFFFFFFFEu || offset < end || uint64_t(offset) + length > size)
      ThrowZelvException(kBadProfile);
    std::u16string text(length / 2, u'\0');
    for (uint32_t k = 0; k < length / 2; ++k) text[k] = BE16(tag + offset + 2 * k);
    s->AddLocalized(BE16(rec), BE16(rec + 2), std::move(text));
  }
  s->SetAscii(ZelvDeriveAscii(s->BestUnicode()->text));
  return s.Take();
}

// The Unicode or ScriptCode part of a 'desc' tag, or null to fall back to
// its ASCII text.
ZelvString* ReadDescUnicode(ZelvGlobals* context, const uint8_t* tag, const std::string& ascii) {
  const uint32_t c = uint32_t(ascii.size()) + 1;
  const uint32_t d = BE32(tag + 16 + c);
  if (d == 0) {
    const uint16_t code = BE16(tag + 20 + c);
    const uint8_t k = tag[22 + c];
    if (k < 1 || k > 67) return nullptr;
    const std::string text = CString(tag + 23 + c, 67);
    if (text.empty()) return nullptr;
    return ZelvStringFromScript(context, text, code, ascii.c_str());
  }
  if (d == 0xFFFFFFFFu || (uint64_t(d) + 1) * 2 > 0xFFFFFFFFu) return nullptr;
  std::u16string text(d, u'\0');
  for (uint32_t i = 0; i < d; ++i) text[i] = BE16(tag + 20 + c + 2 * uint64_t(i));
  for (uint32_t i = 0; i + 1 < d; ++i)
    if (text[i] == 0) return nullptr;
  if (text.back() == 0) text.pop_back();
  if (!text.empty() && text[0] == 0xFEFF) {
    text.erase(0, 1);
  } else if (!text.empty() && text[0] == 0xFFFE) {
    text.erase(0, 1);
    for (auto& u : text) u = char16_t((u >> 8) | (u << 8));
  }
  const uint8_t scriptCount = tag[22 + c + 2 * uint64_t(d)];
  if (text.empty() || scriptCount > 67) return nullptr;
  if (text.size() == ascii.size()) {
    bool widened = true, high = false;
    for (size_t i = 0; i < text.size() && widened; ++i) {
      const uint8_t b = uint8_t(ascii[i]);
      widened = text[i] == b || text[i] == char16_t(int16_t(int8_t(b)));
      high = high || text[i] >= 128;
    }
    if (widened && high) return nullptr;
  }
  return ZelvStringFromUnicode(context, text, ascii.c_str());
}

ZelvString* ReadDesc(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform) {
  if (size > 12 && BE32(tag) == F("desc") && BE32(tag + 4) == 0) {
    const uint32_t c = BE32(tag + 8);
    // The Unicode and ScriptCode parts follow the text: at least 78 bytes.
    if (c > 1 && uint64_t(c) + 90 <= size && tag[12 + c - 1] == 0 &&
        std::strlen(reinterpret_cast<const char*>(tag + 12)) + 1 == c) {
      const uint32_t d = BE32(tag + 16 + c);
      if (uint64_t(c) + 2 * uint64_t(d) + 90 == size) {
        const std::string ascii(reinterpret_cast<const char*>(tag + 12), c - 1);
        try {
          if (ZelvString* s = ReadDescUnicode(context, tag, ascii)) return s;
        } catch (const ZelvException& e) {
          if (e.code == kMemory) throw;
        }
      }
    }
  }
  if (size != 12 && size != 13 && size > 13 && std::memchr(tag + 13, 0, size - 13))
    return ZelvStringFromBytes(context, CString(tag + 12, size - 12), platform);
  ThrowZelvException(kBadProfile);
}
}  // namespace

ZelvString* ZelvReadTextTag(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform,
                            uint32_t fallbackType) {
  if (!tag || size < 4) ThrowZelvException(kBadProfile);
  uint32_t type = BE32(tag);
  if (type != F("desc") && type != F("mluc") && type != F("text")) type = fallbackType;
  switch (type) {
    case F("desc"): return ReadDesc(context, tag, size, platform);
    case F("mluc"): return ReadMluc(context, tag, size);
    case F("text"): return ReadText(context, tag, size, platform);
    default: ThrowZelvException(kBadProfile);
  }
}

ZelvString* ZelvReadDescription(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform) {
  ZelvHold<ZelvString> s(nullptr);
  try {
    s.Reset(ZelvReadTextTag(context, tag, size, platform, F("desc")));
  } catch (const ZelvException& e) {
    if (e.code == kBadProfile) ThrowZelvException(kBadDescription);
    throw;
  }
  const auto* best = s->BestUnicode();
  const auto* preferred = s->PreferredUnicode();
  if ((s->Ascii() && s->Ascii()->empty()) || (best && best->text.empty()) || (preferred && preferred->text.empty()))
    ThrowZelvException(kBadDescription);
  return s.Take();
}

ZelvString* ZelvReadDescriptionPair(ZelvGlobals* context, const uint8_t* desc, uint32_t descSize, const uint8_t* dscm,
                                    uint32_t dscmSize, uint32_t platform) {
  const bool descTyped = desc && descSize >= 4 && BE32(desc) == F("desc");
  const bool dscmTyped = dscm && dscmSize >= 4 && BE32(dscm) == F("mluc");
  if (descTyped && dscmTyped) {
    ZelvHold<ZelvString> a(ZelvReadDescription(context, desc, descSize, platform));
    ZelvHold<ZelvString> b(ZelvReadDescription(context, dscm, dscmSize, platform));
    return a->SameText(*b.Get()) ? a.Take() : b.Take();
  }
  if (desc) return ZelvReadDescription(context, desc, descSize, platform);
  if (dscm) return ZelvReadDescription(context, dscm, dscmSize, platform);
  ThrowZelvException(kBadProfile);
}
