// The UI language, the locale's number symbols and the UI font that follows
// from the language.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "platform/WinTypes.h"

namespace Tarvo {

// The framework's UI language: the "/Tarvo/Language" text when the string
// table has one, else the user's UI language through the language table,
// else "en_US". Computed once.
CString GetDefaultUILanguage();
// The process object's answer when there is a process, else the default.
CString GetUILanguage();
// The language table: the UI language of a Windows language identifier, or
// null when the table has no row for it.
const char* UILanguageForLangID(LANGID language);
// The rule of GetDefaultUILanguage on given inputs: the localised
// "/Tarvo/Language" text and the user's UI language identifier.
CString ChooseUILanguage(const CString& localized, LANGID userLanguage);

std::uint32_t GetDecimalSeparator();
std::uint32_t GetThousandsSeparator();
std::uint32_t GetPositiveSign();
std::uint32_t GetNegativeSign();
std::uint32_t GetPercentSign();
// A locale text's first character, or the fallback when the text is empty.
std::uint32_t LocaleSymbol(const CString& text, std::uint32_t fallback);

UINT GetSystemCodePage();
CString GetUIFontFace();
CString UIFontFaceFor(const CString& language);
std::int32_t GetMinimumFontSize(std::int32_t size);
std::int32_t MinimumFontSizeFor(const CString& language, std::int32_t size);
BYTE GetSystemFontCharset();

}  // namespace Tarvo
