// Registry values under HKEY_CURRENT_USER, kept as one file per value
// under $XDG_CONFIG_HOME/Kestrin/registry/ (~/.config when unset): a key is
// a folder, a value a file holding its type and bytes. Key and value names
// are matched without case (folded with ICU) and escaped into file names.
// Every write goes to a temporary file in the same folder that is flushed
// and renamed over the value, so a crash never leaves a torn value.
// Other roots have no keys: opening fails with ERROR_FILE_NOT_FOUND,
// creating with ERROR_ACCESS_DENIED.
//
// The functions return the Win32 error code (ERROR_SUCCESS on success) and
// leave the last error alone, as the registry calls do.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LSTATUS = LONG;

#define KESTRIN_PREDEFINED_HKEY(v) \
  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)))))
#define HKEY_CLASSES_ROOT KESTRIN_PREDEFINED_HKEY(0x80000000)
#define HKEY_CURRENT_USER KESTRIN_PREDEFINED_HKEY(0x80000001)
#define HKEY_LOCAL_MACHINE KESTRIN_PREDEFINED_HKEY(0x80000002)
#define HKEY_USERS KESTRIN_PREDEFINED_HKEY(0x80000003)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001

#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Key paths use '\' between names; an empty or null sub-key opens the key
// itself again. A leading '\' or an empty name inside the path fails with
// ERROR_BAD_PATHNAME. Values larger than 16 MiB are refused with
// ERROR_INVALID_PARAMETER (Windows' practical limit is lower still).
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPVOID securityAttributes, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND for a missing value, ERROR_MORE_DATA (with the size
// needed in *dataBytes) when the buffer is too small, ERROR_INVALID_DATA
// for a damaged value file; a null `data` only asks the size.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataBytes);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegCloseKey(HKEY key);
