// The ABI types of the platform layer: the Win32 names the rest of the
// program is written against, with 64-bit Windows widths on Linux x86-64.
// Text is UTF-16 in char16_t (wchar_t is 32-bit here and never used for it).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using DWORD64 = std::uint64_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;  // Win32 LONG is 32-bit on every ABI
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using FLOAT = float;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = ULONG_PTR;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using LCID = DWORD;
using LANGID = WORD;
using HRESULT = std::int32_t;

using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPBOOL = BOOL*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are opaque pointers to distinct incomplete types so that mixing
// them up fails to compile, as with STRICT on Windows.
#define KESTRIN_DECLARE_HANDLE(name) \
  struct name##__;                   \
  using name = name##__*

using HANDLE = void*;
KESTRIN_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
KESTRIN_DECLARE_HANDLE(HWND);
KESTRIN_DECLARE_HANDLE(HMENU);
KESTRIN_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
KESTRIN_DECLARE_HANDLE(HDC);
KESTRIN_DECLARE_HANDLE(HBRUSH);
KESTRIN_DECLARE_HANDLE(HPEN);
KESTRIN_DECLARE_HANDLE(HFONT);
KESTRIN_DECLARE_HANDLE(HBITMAP);
KESTRIN_DECLARE_HANDLE(HRGN);
KESTRIN_DECLARE_HANDLE(HACCEL);
KESTRIN_DECLARE_HANDLE(HRSRC);
KESTRIN_DECLARE_HANDLE(HKEY);
KESTRIN_DECLARE_HANDLE(HMONITOR);
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HGDIOBJ = void*;
using FARPROC = INT_PTR (*)();

// All bits are set, so a test against null does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Carries a 16-bit number in a pointer that must not be dereferenced. Higher bits are dropped, so
// 0x10005 becomes 5.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// True when no bit above bit 15 is set, which includes a null pointer.
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The high word is widened to DWORD before the shift, since 0x8000 << 16 does not fit a signed
// int. MAKELONG(5, -3) has the bits 0xFFFD0005.
#define MAKELONG(a, b)                                                       \
  (static_cast<LONG>(static_cast<WORD>(static_cast<DWORD_PTR>(a) & 0xffff) | \
                     (static_cast<DWORD>(static_cast<WORD>(static_cast<DWORD_PTR>(b) & 0xffff)) << 16)))
// The DWORD step prevents sign extension: 0xFFFD0005 becomes 0x00000000FFFD0005 in the 64-bit
// value.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// The primary language takes the low 10 bits and the sublanguage the 6 above: MAKELANGID(9, 1) is
// 0x0409, from which PRIMARYLANGID gives 9 and SUBLANGID 1.
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
// The cast to short restores the sign: a packed -3 reads back as -3, where LOWORD alone gives
// 65533. Points left of the primary monitor have such negative coordinates.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Aligned to 4 bytes only, so a 64-bit value is built by shifting the high half up by 32, not by
// casting the address.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  // Sits between month and day, so a positional initialiser has to include it.
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

union LARGE_INTEGER {
  // LowPart comes first to match the little-endian order of QuadPart: 0x100000002 reads as LowPart
  // 2 and HighPart 1. The sign is in HighPart.
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // A 32-bit millisecond count wraps after about 49.7 days, so two times are compared by their
  // unsigned difference.
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// The sizes catch a type of the wrong width: a LONG made from long, which has 64 bits on Linux
// x86-64, would make POINT 16 bytes.
static_assert(sizeof(POINT) == 8);
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(FILETIME) == 8);
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(WPARAM) == sizeof(void*));
static_assert(sizeof(LPARAM) == sizeof(void*));
