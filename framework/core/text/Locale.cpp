#include "framework/core/text/Locale.h"

#include <mutex>

#include "framework/core/messaging/CProcessHooks.h"
#include "platform/WinNls.h"

namespace Tarvo {

namespace {

struct LanguageRow {
  LANGID id;
  const char* language;
};

// Rows in table order; the first row with an equal identifier wins.
constexpr LanguageRow kLanguages[] = {
    {0x0436, "en_US"}, {0x041C, "en_US"}, {0x0402, "en_US"}, {0x0423, "en_US"}, {0x0004, "en_US"}, {0x041A, "en_US"},
    {0x0009, "en_US"}, {0x0409, "en_US"}, {0x0809, "en_US"}, {0x0C09, "en_US"}, {0x1009, "en_US"}, {0x1409, "en_US"},
    {0x1809, "en_US"}, {0x1C09, "en_US"}, {0x2009, "en_US"}, {0x2409, "en_US"}, {0x2809, "en_US"}, {0x2C09, "en_US"},
    {0x3009, "en_US"}, {0x3409, "en_US"}, {0x0425, "en_US"}, {0x0438, "en_US"}, {0x043C, "en_US"}, {0x0439, "en_US"},
    {0x040F, "en_US"}, {0x0421, "en_US"}, {0x0426, "en_US"}, {0x0427, "en_US"}, {0x042F, "en_US"}, {0x043E, "en_US"},
    {0x043A, "en_US"}, {0x0417, "en_US"}, {0x0418, "en_US"}, {0x8418, "en_US"}, {0x0A1A, "en_US"}, {0x0C1A, "en_US"},
    {0x081A, "en_US"}, {0x041B, "en_US"}, {0x0424, "en_US"}, {0x042E, "en_US"}, {0x0430, "en_US"}, {0x0431, "en_US"},
    {0x0432, "en_US"}, {0x0422, "en_US"}, {0x0420, "en_US"}, {0x0434, "en_US"}, {0x043D, "en_US"}, {0x0435, "en_US"},
    {0x0001, "ar_AE"}, {0x0401, "ar_AE"}, {0x0801, "ar_AE"}, {0x0C01, "ar_AE"}, {0x1001, "ar_AE"}, {0x1401, "ar_AE"},
    {0x1801, "ar_AE"}, {0x1C01, "ar_AE"}, {0x2001, "ar_AE"}, {0x2401, "ar_AE"}, {0x2801, "ar_AE"}, {0x2C01, "ar_AE"},
    {0x3001, "ar_AE"}, {0x3401, "ar_AE"}, {0x3801, "ar_AE"}, {0x3C01, "ar_AE"}, {0x4001, "ar_AE"}, {0x042D, "es_ES"},
    {0x0403, "es_ES"}, {0x0456, "es_ES"}, {0x000A, "es_ES"}, {0x2C0A, "es_ES"}, {0x400A, "es_ES"}, {0x340A, "es_ES"},
    {0x240A, "es_ES"}, {0x140A, "es_ES"}, {0x1C0A, "es_ES"}, {0x300A, "es_ES"}, {0x440A, "es_ES"}, {0x100A, "es_ES"},
    {0x480A, "es_ES"}, {0x080A, "es_ES"}, {0x4C0A, "es_ES"}, {0x180A, "es_ES"}, {0x3C0A, "es_ES"}, {0x280A, "es_ES"},
    {0x500A, "es_ES"}, {0x0C0A, "es_ES"}, {0x040A, "es_ES"}, {0x380A, "es_ES"}, {0x200A, "es_ES"}, {0x0404, "zh_TW"},
    {0x0C04, "zh_TW"}, {0x1004, "zh_TW"}, {0x1404, "zh_TW"}, {0x0804, "zh_CN"}, {0x0405, "cs_CZ"}, {0x0006, "da_DK"},
    {0x0406, "da_DK"}, {0x0013, "nl_NL"}, {0x0413, "nl_NL"}, {0x0813, "nl_NL"}, {0x0429, "ar_AR"}, {0x040B, "fi_FI"},
    {0x000C, "fr_FR"}, {0x040C, "fr_FR"}, {0x080C, "fr_FR"}, {0x0C0C, "fr_FR"}, {0x100C, "fr_FR"}, {0x140C, "fr_FR"},
    {0x180C, "fr_FR"}, {0x0007, "de_DE"}, {0x0407, "de_DE"}, {0x0807, "de_DE"}, {0x0C07, "de_DE"}, {0x1007, "de_DE"},
    {0x1407, "de_DE"}, {0x0008, "el_GR"}, {0x0408, "el_GR"}, {0x040D, "iw_IL"}, {0x040E, "hu_HU"}, {0x0010, "it_IT"},
    {0x0410, "it_IT"}, {0x0810, "it_IT"}, {0x0011, "ja_JP"}, {0x0411, "ja_JP"}, {0x0012, "ko_KR"}, {0x0412, "ko_KR"},
    {0x0014, "no_NO"}, {0x0414, "no_NO"}, {0x0814, "no_NO"}, {0x0415, "pl_PL"}, {0x0016, "pt_BR"}, {0x0416, "pt_BR"},
    {0x0816, "pt_BR"}, {0x0419, "ru_RU"}, {0x0819, "ru_RU"}, {0x001D, "sv_SE"}, {0x081D, "sv_SE"}, {0x041D, "sv_SE"},
    {0x041E, "th_TH"}, {0x041F, "tr_TR"}, {0x042A, "vi_VI"},
};
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 141);

struct Symbols {
  std::uint32_t decimal = '.';
  std::uint32_t thousands = ',';
  std::uint32_t positive = '+';
  std::uint32_t negative = '-';
};

const Symbols& GetSymbols() {
  // Filled once, safely even when the first call comes from two threads.
  static const Symbols symbols = [] {
    Symbols s;
    auto read = [](LCTYPE item, std::uint32_t fallback) {
      WCHAR buffer[4] = {};
      GetLocaleInfoW(LOCALE_USER_DEFAULT, item, buffer, 3);
      return LocaleSymbol(CString(buffer), fallback);
    };
    s.decimal = read(LOCALE_SDECIMAL, s.decimal);
    s.thousands = read(LOCALE_STHOUSAND, s.thousands);
    s.positive = read(LOCALE_SPOSITIVESIGN, s.positive);
    s.negative = read(LOCALE_SNEGATIVESIGN, s.negative);
    return s;
  }();
  return symbols;
}

}  // namespace

const char* UILanguageForLangID(LANGID language) {
  for (const LanguageRow& row : kLanguages) {
    if (row.id == language) return row.language;
  }
  return nullptr;
}

CString ChooseUILanguage(const CString& localized, LANGID userLanguage) {
  if (localized.CompareBytes("<default>", true) != 0) return localized.IsEmpty() ? CString("en_US") : localized;
  const char* fromTable = UILanguageForLangID(userLanguage);
  return CString(fromTable && *fromTable ? fromTable : "en_US");
}

CString GetDefaultUILanguage() {
  // Kept for the life of the process; initialised once even under threads.
  static const CString language = [] {
    CString localized("$$$/Tarvo/Language=<default>");
    localized.Localize();
    return ChooseUILanguage(localized, GetUserDefaultUILanguage());
  }();
  return language;
}

CString GetUILanguage() {
  if (CProcessHooks* process = GetProcessHooks()) return process->GetUILanguage();
  return GetDefaultUILanguage();
}

std::uint32_t LocaleSymbol(const CString& text, std::uint32_t fallback) {
  return text.IsEmpty() ? fallback : text.GetCharAt(0);
}

std::uint32_t GetDecimalSeparator() { return GetSymbols().decimal; }
std::uint32_t GetThousandsSeparator() { return GetSymbols().thousands; }
std::uint32_t GetPositiveSign() { return GetSymbols().positive; }
std::uint32_t GetNegativeSign() { return GetSymbols().negative; }
std::uint32_t GetPercentSign() { return '%'; }

UINT GetSystemCodePage() { return GetACP(); }

CString UIFontFaceFor(const CString& language) {
  return CString(language.StartsWithText("zh_CN", false) ? "NSimSun-18030" : "Tahoma");
}

CString GetUIFontFace() { return UIFontFaceFor(GetUILanguage()); }

std::int32_t MinimumFontSizeFor(const CString& language, std::int32_t size) {
  if (language.StartsWithText("ja", false)) return size < 11 ? 11 : size;
  if (language.StartsWithText("zh", false) || language.StartsWithText("ko", false)) return size < 12 ? 12 : size;
  return size;
}

std::int32_t GetMinimumFontSize(std::int32_t size) { return MinimumFontSizeFor(GetUILanguage(), size); }

// The stock system font belongs to the drawing layer, which is not part of
// the core; until it answers, the default character set stands.
BYTE GetSystemFontCharset() { return 1; }

}  // namespace Tarvo
