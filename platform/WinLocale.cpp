// Locale identifiers, locale information, linguistic comparison and case
// mapping. The user's locale is the process locale named by the
// environment; ICU supplies collation, case mapping and the data of
// locales glibc does not have installed.
#include <langinfo.h>
#include <locale.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/WinNls.h"
#include "platform/detail/Locale.h"
#include "platform/detail/Utf.h"

namespace kestrin::platform {
namespace {

struct LocaleRow {
  LANGID id;
  const char* language;  // ISO 639
  const char* country;   // ISO 3166
};

// Windows language identifiers of the locales a user may run under; the
// first row of a language is its default.
constexpr LocaleRow kLocales[] = {
    {0x0409, "en", "US"}, {0x0809, "en", "GB"}, {0x0C09, "en", "AU"}, {0x1009, "en", "CA"}, {0x1409, "en", "NZ"},
    {0x1809, "en", "IE"}, {0x1C09, "en", "ZA"}, {0x4009, "en", "IN"}, {0x0401, "ar", "SA"}, {0x0801, "ar", "IQ"},
    {0x0C01, "ar", "EG"}, {0x3801, "ar", "AE"}, {0x0402, "bg", "BG"}, {0x0403, "ca", "ES"}, {0x0804, "zh", "CN"},
    {0x0404, "zh", "TW"}, {0x0C04, "zh", "HK"}, {0x1004, "zh", "SG"}, {0x1404, "zh", "MO"}, {0x0405, "cs", "CZ"},
    {0x0406, "da", "DK"}, {0x0407, "de", "DE"}, {0x0807, "de", "CH"}, {0x0C07, "de", "AT"}, {0x1007, "de", "LU"},
    {0x1407, "de", "LI"}, {0x0408, "el", "GR"}, {0x0C0A, "es", "ES"}, {0x080A, "es", "MX"}, {0x2C0A, "es", "AR"},
    {0x240A, "es", "CO"}, {0x340A, "es", "CL"}, {0x540A, "es", "US"}, {0x040B, "fi", "FI"}, {0x040C, "fr", "FR"},
    {0x080C, "fr", "BE"}, {0x0C0C, "fr", "CA"}, {0x100C, "fr", "CH"}, {0x140C, "fr", "LU"}, {0x040D, "he", "IL"},
    {0x040E, "hu", "HU"}, {0x040F, "is", "IS"}, {0x0410, "it", "IT"}, {0x0810, "it", "CH"}, {0x0411, "ja", "JP"},
    {0x0412, "ko", "KR"}, {0x0413, "nl", "NL"}, {0x0813, "nl", "BE"}, {0x0414, "nb", "NO"}, {0x0814, "nn", "NO"},
    {0x0415, "pl", "PL"}, {0x0416, "pt", "BR"}, {0x0816, "pt", "PT"}, {0x0418, "ro", "RO"}, {0x0419, "ru", "RU"},
    {0x041A, "hr", "HR"}, {0x041B, "sk", "SK"}, {0x041C, "sq", "AL"}, {0x041D, "sv", "SE"}, {0x081D, "sv", "FI"},
    {0x041E, "th", "TH"}, {0x041F, "tr", "TR"}, {0x0420, "ur", "PK"}, {0x0421, "id", "ID"}, {0x0422, "uk", "UA"},
    {0x0423, "be", "BY"}, {0x0424, "sl", "SI"}, {0x0425, "et", "EE"}, {0x0426, "lv", "LV"}, {0x0427, "lt", "LT"},
    {0x0429, "fa", "IR"}, {0x042A, "vi", "VN"}, {0x042B, "hy", "AM"}, {0x042D, "eu", "ES"}, {0x042F, "mk", "MK"},
    {0x0436, "af", "ZA"}, {0x0437, "ka", "GE"}, {0x0439, "hi", "IN"}, {0x043E, "ms", "MY"}, {0x043F, "kk", "KZ"},
    {0x0441, "sw", "KE"}, {0x241A, "sr", "RS"}, {0x0456, "gl", "ES"},
};

constexpr LANGID kEnglishUS = 0x0409;

// The POSIX locale name the process runs under for a category, from the
// environment as setlocale(category, "") would read it.
std::string EnvironmentLocale(const char* categoryVariable) {
  for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
    if (!name) continue;
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "C";
}

// Splits "de_DE.UTF-8@euro" into language and country.
std::pair<std::string, std::string> SplitPosixName(const std::string& name) {
  std::string base = name.substr(0, name.find_first_of(".@"));
  const auto underscore = base.find('_');
  std::string language = base.substr(0, underscore);
  std::string country = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
  for (auto& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (language == "iw") language = "he";
  if (language == "no") language = "nb";
  return {language, country};
}

const LocaleRow* FindRow(LANGID id) {
  for (const auto& row : kLocales)
    if (row.id == id) return &row;
  return nullptr;
}

const LocaleRow* FindRowByPrimary(WORD primary) {
  for (const auto& row : kLocales)
    if (PRIMARYLANGID(row.id) == primary) return &row;
  return nullptr;
}

}  // namespace

LANGID LangIdFromPosixName(const std::string& posixName) {
  const auto [language, country] = SplitPosixName(posixName);
  if (language.empty() || language == "c" || language == "posix") return kEnglishUS;
  const LocaleRow* first = nullptr;
  for (const auto& row : kLocales) {
    if (language != row.language) continue;
    if (country == row.country) return row.id;
    if (!first) first = &row;
  }
  return first ? first->id : kEnglishUS;
}

LANGID ProcessLangId(LocaleCategory category) {
  const char* variable = category == LocaleCategory::Messages  ? "LC_MESSAGES"
                         : category == LocaleCategory::Numeric ? "LC_NUMERIC"
                                                               : "LC_COLLATE";
  return LangIdFromPosixName(EnvironmentLocale(variable));
}

std::optional<std::string> IcuLocaleName(LCID locale) {
  if (locale == LOCALE_INVARIANT) return std::string();
  LANGID id = LANGIDFROMLCID(locale);
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL ||
      id == LANG_USER_DEFAULT || id == LANG_SYSTEM_DEFAULT)
    id = ProcessLangId(LocaleCategory::Collation);
  const LocaleRow* row = FindRow(id);
  if (!row) row = FindRowByPrimary(PRIMARYLANGID(id));
  if (!row) return std::nullopt;
  return std::string(row->language) + "_" + row->country;
}

}  // namespace kestrin::platform

using namespace kestrin::platform;

LANGID GetUserDefaultUILanguage() { return ProcessLangId(LocaleCategory::Messages); }
LANGID GetSystemDefaultUILanguage() { return ProcessLangId(LocaleCategory::Messages); }
LANGID GetUserDefaultLangID() { return ProcessLangId(LocaleCategory::Collation); }
LANGID GetSystemDefaultLangID() { return ProcessLangId(LocaleCategory::Collation); }
LCID GetUserDefaultLCID() { return MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT); }
LCID GetSystemDefaultLCID() { return MAKELCID(GetSystemDefaultLangID(), SORT_DEFAULT); }
LCID GetThreadLocale() { return GetUserDefaultLCID(); }

// ------------------------------------------------------- locale information
namespace {

// Numeric symbols of the process locale as glibc has them, when that
// locale is installed.
std::optional<std::u16string> GlibcSymbol(LCTYPE type) {
  const std::string name = EnvironmentLocale("LC_NUMERIC");
  const auto [language, country] = SplitPosixName(name);
  if (language.empty() || language == "c" || language == "posix") return std::nullopt;
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return std::nullopt;
  nl_item item;
  switch (type) {
    case LOCALE_SDECIMAL: item = RADIXCHAR; break;
    case LOCALE_STHOUSAND: item = THOUSEP; break;
    case LOCALE_SPOSITIVESIGN: item = POSITIVE_SIGN; break;
    default: item = NEGATIVE_SIGN; break;
  }
  const std::string bytes = nl_langinfo_l(item, loc);
  const std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  std::u16string text;
  if (codeset == "UTF-8") {
    text = Utf8ToUtf16(bytes);
  } else {
    // A legacy codeset: its symbols are ASCII or Latin-1 in practice.
    for (unsigned char c : bytes) text.push_back(c);
  }
  if (type == LOCALE_SNEGATIVESIGN && text.empty()) text.push_back(u'-');  // Windows always has one
  return text;
}

std::optional<std::u16string> IcuSymbol(const std::string& icuName, LCTYPE type) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* fmt =
      unum_open(UNUM_DECIMAL, nullptr, 0, icuName.empty() ? "en_US_POSIX" : icuName.c_str(), nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  UNumberFormatSymbol symbol = UNUM_DECIMAL_SEPARATOR_SYMBOL;
  if (type == LOCALE_STHOUSAND) symbol = UNUM_GROUPING_SEPARATOR_SYMBOL;
  if (type == LOCALE_SPOSITIVESIGN) symbol = UNUM_PLUS_SIGN_SYMBOL;
  if (type == LOCALE_SNEGATIVESIGN) symbol = UNUM_MINUS_SIGN_SYMBOL;
  UChar buffer[32];
  const int32_t n = unum_getSymbol(fmt, symbol, buffer, 32, &status);
  unum_close(fmt);
  if (U_FAILURE(status)) return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n));
  // Windows leaves the positive sign of most locales empty.
  if (type == LOCALE_SPOSITIVESIGN) text.clear();
  return text;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string EnglishDisplay(const std::string& icuName, bool country) {
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = country ? uloc_getDisplayCountry(icuName.c_str(), "en", buffer, 128, &status)
                            : uloc_getDisplayLanguage(icuName.c_str(), "en", buffer, 128, &status);
  if (U_FAILURE(status) || n <= 0) return icuName.empty() ? u"Invariant Language" : u"";
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int dataUnits) {
  if (dataUnits < 0 || (!data && dataUnits > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto icuName = IcuLocaleName(locale);
  if (!icuName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool isUser = locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
                      LANGIDFROMLCID(locale) == LANG_USER_DEFAULT || LANGIDFROMLCID(locale) == LANG_SYSTEM_DEFAULT;
  const bool returnNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  const LCTYPE item = type & ~static_cast<LCTYPE>(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  const auto [language, country] = SplitPosixName(*icuName);
  const LANGID id = icuName->empty() ? LANGID{LANG_INVARIANT} : LangIdFromPosixName(*icuName);

  std::u16string text;
  std::optional<DWORD> number;
  switch (item) {
    case LOCALE_SDECIMAL:
    case LOCALE_STHOUSAND:
    case LOCALE_SPOSITIVESIGN:
    case LOCALE_SNEGATIVESIGN: {
      std::optional<std::u16string> symbol;
      if (isUser) symbol = GlibcSymbol(item);
      // The user's numbers follow LC_NUMERIC, also when ICU answers for it.
      const auto numericName =
          isUser ? IcuLocaleName(MAKELCID(ProcessLangId(LocaleCategory::Numeric), SORT_DEFAULT)) : icuName;
      if (!symbol && numericName) symbol = IcuSymbol(*numericName, item);
      if (!symbol) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      text = *symbol;
      break;
    }
    case LOCALE_SGROUPING: text = u"3;0"; break;
    case LOCALE_SLIST:
      text = (language == "de" || language == "fr" || language == "es" || language == "it" || language == "nl" ||
              language == "pt" || language == "ru")
                 ? u";"
                 : u",";
      break;
    case LOCALE_ILANGUAGE: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", id);
      text = Ascii(hex);
      number = id;
      break;
    }
    case LOCALE_IDEFAULTANSICODEPAGE:
      text = u"1252";
      number = 1252;
      break;
    case LOCALE_SISO639LANGNAME: text = icuName->empty() ? u"iv" : Ascii(language); break;
    case LOCALE_SISO3166CTRYNAME: text = icuName->empty() ? u"IV" : Ascii(country); break;
    case LOCALE_SNAME: text = icuName->empty() ? u"" : Ascii(language + "-" + country); break;
    case LOCALE_SLANGUAGE:
    case LOCALE_SENGLANGUAGE: text = EnglishDisplay(*icuName, false); break;
    case LOCALE_SENGCOUNTRY: text = icuName->empty() ? u"Invariant Country" : EnglishDisplay(*icuName, true); break;
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
  }

  if (returnNumber) {
    if (!number) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (dataUnits == 0) return 2;
    if (dataUnits < 2) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(data, &*number, sizeof(DWORD));
    return 2;
  }
  const int needed = static_cast<int>(text.size()) + 1;
  if (dataUnits == 0) return needed;
  if (dataUnits < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, text.data(), text.size() * sizeof(WCHAR));
  data[text.size()] = 0;
  return needed;
}

// ------------------------------------------------------------- comparison
namespace {

struct CollatorDeleter {
  void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* CollatorFor(const std::string& icuName) {
  // Collators are not thread-safe for use; each thread keeps its own.
  thread_local std::map<std::string, std::unique_ptr<UCollator, CollatorDeleter>> cache;
  auto it = cache.find(icuName);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(icuName.c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(collator, UCOL_TERTIARY);
  cache.emplace(icuName, std::unique_ptr<UCollator, CollatorDeleter>(collator));
  return collator;
}

bool IsWidthVariant(char32_t c) { return c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF); }

// Applies the folds the flags ask for, so that the collator compares only
// what the caller wants compared.
bool Fold(std::u16string& s, DWORD flags) {
  UErrorCode status = U_ZERO_ERROR;
  if (flags & NORM_IGNOREWIDTH) {
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) return false;
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (!IsWidthVariant(s[i])) {
        out.push_back(s[i]);
        continue;
      }
      UChar folded[8];
      const UChar in[1] = {s[i]};
      const int32_t n = unorm2_normalize(nfkc, in, 1, folded, 8, &status);
      if (U_FAILURE(status)) return false;
      out.append(reinterpret_cast<const char16_t*>(folded), static_cast<std::size_t>(n));
    }
    s.swap(out);
  }
  if (flags & NORM_IGNOREKANATYPE) {
    for (auto& c : s)
      if (c >= 0x30A1 && c <= 0x30F6) c = static_cast<char16_t>(c - 0x60);  // katakana to hiragana
  }
  if (flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)) {
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) return false;
    std::u16string decomposed(s.size() * 4 + 8, u'\0');
    const int32_t n =
        unorm2_normalize(nfd, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                         reinterpret_cast<UChar*>(decomposed.data()), static_cast<int32_t>(decomposed.size()), &status);
    if (U_FAILURE(status)) return false;
    decomposed.resize(static_cast<std::size_t>(n));
    std::u16string out;
    for (std::size_t i = 0; i < decomposed.size();) {
      UChar32 c;
      std::size_t start = i;
      U16_NEXT(decomposed.data(), i, decomposed.size(), c);
      if (u_charType(c) != U_NON_SPACING_MARK) out.append(decomposed, start, i - start);
    }
    s.swap(out);
  }
  if (flags & NORM_IGNORESYMBOLS) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
      UChar32 c;
      std::size_t start = i;
      U16_NEXT(s.data(), i, s.size(), c);
      if (u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK) out.append(s, start, i - start);
    }
    s.swap(out);
  }
  if (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) {
    std::u16string folded(s.size() * 3 + 8, u'\0');
    const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                    reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                                    U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return false;
    folded.resize(static_cast<std::size_t>(n));
    s.swap(folded);
  }
  return true;
}

}  // namespace

int CompareStringW(LCID locale, DWORD flags, LPCWSTR string1, int count1, LPCWSTR string2, int count2) {
  const DWORD allowed = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | LINGUISTIC_IGNORECASE |
                        LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH |
                        NORM_LINGUISTIC_CASING;
  if (!string1 || !string2 || count1 < -1 || count2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const auto icuName = IcuLocaleName(locale);
  if (!icuName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string a(string1, count1 == -1 ? WideLength(string1) : static_cast<std::size_t>(count1));
  std::u16string b(string2, count2 == -1 ? WideLength(string2) : static_cast<std::size_t>(count2));
  UCollator* collator = CollatorFor(*icuName);
  if (!collator || !Fold(a, flags) || !Fold(b, flags)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UCollationResult r =
      ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                   reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

// ------------------------------------------------------------ case mapping
namespace {

DWORD MapCase(LPWSTR text, DWORD length, bool upper) {
  if (!text) return 0;
  for (DWORD i = 0; i < length;) {
    UChar32 c;
    DWORD start = i;
    U16_NEXT(text, i, length, c);
    const UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
    // Simple mappings keep the unit count; anything else stays as it is.
    if (mapped != c && static_cast<DWORD>(U16_LENGTH(mapped)) == i - start) {
      DWORD k = start;
      U16_APPEND_UNSAFE(text, k, mapped);
    }
  }
  return length;
}

}  // namespace

DWORD CharUpperBuffW(LPWSTR text, DWORD length) { return MapCase(text, length, true); }

DWORD CharLowerBuffW(LPWSTR text, DWORD length) { return MapCase(text, length, false); }
