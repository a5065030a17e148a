// Code pages, locale comparison, case mapping and locale information.
// Code pages go through glibc iconv; comparison and case mapping through
// ICU; locale information follows the process locale (LC_ALL, then the
// category variable, then LANG), as the user's settings would on Windows.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

// ------------------------------------------------------------- code pages
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Supported code pages: CP_ACP, CP_THREAD_ACP and 1252 (Western), CP_OEMCP
// and 437, 932 (Shift JIS, Windows variant), 20932 (EUC-JP) and CP_UTF8.
// Others fail with ERROR_INVALID_PARAMETER.
//
// Lengths of -1 mean a NUL-terminated source whose NUL is converted too; an
// output size of 0 asks for the size needed. Invalid source bytes become
// U+FFFD (UTF-8) or the code page's default character, unless
// MB_ERR_INVALID_CHARS asks for failure with ERROR_NO_UNICODE_TRANSLATION.
// For UTF-8 an unpaired surrogate passes through as its three-byte form
// (U+D800 is ED A0 80) in both directions, so every UTF-16 text survives a
// round trip as with the framework's own codec; MB_ERR_INVALID_CHARS and
// WC_ERR_INVALID_CHARS refuse it with ERROR_NO_UNICODE_TRANSLATION. To
// other code pages an unpaired surrogate is unmappable. A too small output fails with
// ERROR_INSUFFICIENT_BUFFER, bad arguments with ERROR_INVALID_PARAMETER,
// flags a code page does not take with ERROR_INVALID_FLAGS (UTF-8 takes
// only the ERR_INVALID_CHARS flags and no default character).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest, int destUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR dest, int destBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

UINT GetACP();    // 1252
UINT GetOEMCP();  // 437
BOOL IsValidCodePage(UINT codePage);
BOOL IsDBCSLeadByte(BYTE testChar);  // in the ANSI code page: always FALSE
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

// ---------------------------------------------------------------- locales
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7F
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid)                                                \
  (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | \
                      static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

#define LANG_SYSTEM_DEFAULT (MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT))
#define LANG_USER_DEFAULT (MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))
#define LOCALE_SYSTEM_DEFAULT (MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT))
#define LOCALE_USER_DEFAULT (MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT))
#define LOCALE_NEUTRAL (MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT))
#define LOCALE_INVARIANT (MAKELCID(MAKELANGID(LANG_INVARIANT, SUBLANG_NEUTRAL), SORT_DEFAULT))

// The Windows identifiers of the process locale: LC_ALL, else LC_MESSAGES,
// else LANG for the UI language; LC_ALL, else LC_COLLATE, else LANG for the
// others. An unknown or "C" locale counts as English (United States),
// 0x0409. (LANGUAGE, glibc's list of message languages, is not read.)
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();

// ------------------------------------------------------------- comparison
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Linguistic comparison with the locale's collation. Lengths of -1 mean
// NUL-terminated. Returns CSTR_* or 0 with ERROR_INVALID_PARAMETER (null
// string with a length) or ERROR_INVALID_FLAGS.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR string1, int count1, LPCWSTR string2, int count2);

// Simple (length-keeping) case mapping of `length` units in place; returns
// the number of units processed (0 for a null buffer).
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// ------------------------------------------------------- locale information
using LCTYPE = DWORD;
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_RETURN_NUMBER 0x20000000
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_SLIST 0x0000000C
#define LOCALE_SPOSITIVESIGN 0x00000050
#define LOCALE_SNEGATIVESIGN 0x00000051
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005C

// Returns the units written including the NUL, or the size needed when
// `dataUnits` is 0. Fails with 0 and ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER (null buffer with a size, unknown locale) or
// ERROR_INVALID_FLAGS (unknown item). The user default reads the process
// locale's numeric symbols (its LC_NUMERIC) when it is installed; other
// locales are answered from ICU's data.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int dataUnits);
