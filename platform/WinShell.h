// Special folders and the command-line splitter of the shell.
//
// Special folders map to the XDG folders of the user (paths are UTF-8 POSIX
// paths, as UTF-16, without a trailing '/'):
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA    $XDG_DATA_HOME/Kestrin (~/.local/share)
//   KESTRIN_CSIDL_PREFERENCES             $XDG_CONFIG_HOME/Kestrin (~/.config)
//   CSIDL_INTERNET_CACHE                  $XDG_CACHE_HOME/Kestrin (~/.cache)
//   CSIDL_PERSONAL                        XDG_DOCUMENTS_DIR of user-dirs.dirs, else $HOME
//   CSIDL_DESKTOP, CSIDL_DESKTOPDIRECTORY XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//   CSIDL_MYPICTURES                      XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures
//   CSIDL_PROFILE                         $HOME
//   CSIDL_COMMON_APPDATA, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILES_COMMON
//                                         <install prefix>/share/kestrin
// user-dirs.dirs ($XDG_CONFIG_HOME/user-dirs.dirs) is parsed, never run.
// XDG variables that are not absolute paths are ignored, as XDG asks.
#pragma once

#include <string>

#include "platform/WinError.h"
#include "platform/WinKernel.h"
#include "platform/WinTypes.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_PROGRAM_FILES_COMMON 0x002B
// The layer's own: the user's preferences folder, which Windows keeps in
// the roaming application data but Linux keeps apart.
#define KESTRIN_CSIDL_PREFERENCES 0x0070

#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// `path` must hold MAX_PATH units. With `create`, a missing folder is made
// (mode 0700 for the user's own folders). FALSE, with the last error set,
// for an unknown CSIDL (ERROR_INVALID_PARAMETER), a missing folder without
// `create` (ERROR_FILE_NOT_FOUND), a path longer than MAX_PATH - 1
// (ERROR_INSUFFICIENT_BUFFER) or a folder that cannot be made.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// The same, with CSIDL_FLAG_CREATE / CSIDL_FLAG_DONT_VERIFY in `csidl`.
// S_OK, E_INVALIDARG, or HRESULT_FROM_WIN32 of the error.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

// The user's state folder as a native path ($XDG_STATE_HOME when it is
// absolute, else ~/.local/state), for files such as logs that no special
// folder above names; empty when neither gives an absolute path. Nothing
// is made or checked.
std::string KestrinUserStateFolder();

// Splits a command line with the Windows rules (the program name ends at
// the closing quote or white space, taken literally; the other arguments
// treat 2n backslashes before '"' as n and a quote, 2n+1 as n and a
// literal quote, and "" inside quotes as a literal quote). The result is
// one LocalAlloc block, freed with LocalFree. An empty line gives the
// program's file name alone; a null `count` fails with
// ERROR_INVALID_PARAMETER.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
