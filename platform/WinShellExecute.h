// Opening documents, folders and addresses, and running programs, always
// with an argument vector and never through a shell. A document, folder or
// "file://" address opens with xdg-open; a program runs with the arguments
// given. Names that begin with '-' are passed as "./-name" so that no
// program takes them for options.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"
#include "platform/WinUser.h"  // SW_ values

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// The verb is null, "open" or "explore" (others give SE_ERR_NOASSOC). With
// no parameters `file` is opened with xdg-open; with parameters `file` is a
// program and the parameters are split by CommandLineToArgvW's rules (data,
// never a shell). Answers a value above 32 on success, else an SE_ERR_ code.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);

// The layer's own: runs `program` with exactly `arguments` (count of them)
// in `directory` (null: the current folder). FALSE with the last error when
// it cannot be started.
BOOL KestrinRunProgramW(LPCWSTR program, const LPCWSTR* arguments, int count, LPCWSTR directory);

// The layer's own: as KestrinRunProgramW, then waits for the program to
// end. TRUE when it ended with status 0; FALSE with the last error when it
// could not be started, or with ERROR_GEN_FAILURE when it failed.
BOOL KestrinRunProgramAndWaitW(LPCWSTR program, const LPCWSTR* arguments, int count, LPCWSTR directory);

// The layer's own: shows the file manager with the entry selected (the
// desktop's FileManager1 service through dbus-send), else opens the folder
// that holds it with xdg-open. Runs in the background; reports nothing.
void KestrinRevealInFileManagerW(LPCWSTR path);

// Test hook: every program the layer would start goes to `launcher`
// instead, synchronously (argv ends with null); with `wait` it answers
// whether the program succeeded, else whether it started. Null restores
// the real launcher.
using KestrinLauncher = BOOL (*)(const char* const* argv, const char* directory, BOOL wait);
void KestrinSetLauncher(KestrinLauncher launcher);

// The layer's own: the "file://" address of a path (made absolute against
// the current folder), every byte other than letters, digits, "-._~" and
// '/' percent-encoded as RFC 8089 and RFC 3986 ask. Lengths as
// GetCurrentDirectoryW answers them; 0 with ERROR_INVALID_NAME for a path
// that has no bytes.
DWORD KestrinGetFileUrlW(LPCWSTR path, DWORD size, LPWSTR url);
