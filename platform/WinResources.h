// Module resources: the files of resources/ compiled into the program (see
// resources/README.md), found by type and by number or by name. Names are
// kept in upper case and matched without case, a string "#123" stands for
// the number 123, and enumeration lists named entries first (in upper-case
// order) and then numbered ones (ascending), as a resource directory does.
#pragma once

#include <cstddef>

#include "platform/WinError.h"
#include "platform/WinTypes.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);

// Failures: ERROR_RESOURCE_DATA_NOT_FOUND (module without resources or not
// a module), ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
// ERROR_INVALID_PARAMETER (null name or type).
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// Resources carry no language: any language finds the one resource.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes stay valid for the life of the module (the process for the
// program's own resources) and must not be written.
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL resourceData);  // obsolete: does nothing, FALSE

// The names handed to the callbacks are valid during the call only. A
// callback answering FALSE stops the enumeration, which then fails with
// ERROR_RESOURCE_ENUM_USER_STOP.
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);

// One resource of a compiled-in table. `type` and `name` are UTF-8 texts:
// "#<decimal>" is a number, anything else a name (stored in upper case).
struct KestrinResourceEntry {
  const char* type;
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Adds a table of resources to a module: null means the program's module.
// A resource of the same type and name added later replaces the earlier
// one. The entries' bytes must outlive the module; the texts are copied.
void KestrinRegisterResources(HMODULE module, const KestrinResourceEntry* entries, std::size_t count);

// A new module with no resources but those registered to it afterwards,
// for tests that need their own resource tables. It lives until the
// process ends.
HMODULE KestrinCreateResourceModule();
