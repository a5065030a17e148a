// Files, folders and the standard folders of the layer.
//
// Native paths are POSIX paths: '/' is the only separator ('\' is an
// ordinary character) and there are no drive letters. At the wide
// interface a path's bytes are UTF-8; a byte that is not part of well-formed
// UTF-8 is carried as the lone unit U+DC00 + byte (U+DC80..U+DCFF), so every
// name on disk survives a round trip through the wide strings. A wide path
// that cannot be written back to the same bytes (an unpaired surrogate
// outside that range, or escaped bytes that would read back as other text)
// fails with ERROR_INVALID_NAME, so two wide names never reach one file.
//
// Share modes are kept in-process: an open that conflicts with another
// open handle of this process on the same file fails with
// ERROR_SHARING_VIOLATION, as does deleting a file held open without
// FILE_SHARE_DELETE. Only regular files open (folders with
// FILE_FLAG_BACKUP_SEMANTICS); devices and pipes are refused.
//
// Symbolic links: the attributes of a link are FILE_ATTRIBUTE_REPARSE_POINT
// plus FILE_ATTRIBUTE_DIRECTORY when it leads to a folder; RemoveDirectoryW
// and DeleteFileW remove the link itself, never what it leads to.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinError.h"
#include "platform/WinKernel.h"
#include "platform/WinTypes.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define SYMBOLIC_LINK_FLAG_DIRECTORY 0x1

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;  // synchronous handles only: always null
using LPOVERLAPPED = OVERLAPPED*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);

// ------------------------------------------------------------- paths
// The bytes of a wide path (see above); false for a name that has none.
bool KestrinPathToNative(std::u16string_view wide, std::string& native);
// The wide form of native bytes; always lossless.
std::u16string KestrinNativeToPath(std::string_view native);

// -------------------------------------------------------------- files
// Times are FILETIME values; the creation time comes from statx (0 when the
// file system keeps none). A missing entry fails with ERROR_FILE_NOT_FOUND,
// a missing folder on the way with ERROR_PATH_NOT_FOUND.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Closes file and search handles; FALSE (with the error) when the system
// reports a failure of the close itself, the handle being released anyway.
BOOL CloseHandle(HANDLE handle);
// Reads until `count` bytes or the end of the file; fewer bytes with TRUE
// only at the end.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all `count` bytes or fails (ERROR_DISK_FULL when the disk is full),
// `written` telling how many reached the file.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// INVALID_SET_FILE_POINTER with the last error 0 is a real position.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
// INVALID_FILE_SIZE with the last error 0 is a real size.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// The volume serial number and file index are the device and inode: equal
// triples name one file.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// FILE_ATTRIBUTE_READONLY clears every write permission of a file; any other
// value gives a file the permissions a new file gets (0666 less the umask).
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
// A read-only file is not deleted (ERROR_ACCESS_DENIED), as on Windows.
BOOL DeleteFileW(LPCWSTR fileName);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR pathName);
// A rename within one file system; without MOVEFILE_REPLACE_EXISTING an
// existing target fails with ERROR_ALREADY_EXISTS.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
// With `unique` 0 the file is created, mode 0600, under a name nobody can
// predict (prefix, then random characters); otherwise only the name
// prefix + hex(unique) + ".tmp" is formed. `tempFileName` holds MAX_PATH.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
BOOLEAN CreateSymbolicLinkW(LPCWSTR symlinkFileName, LPCWSTR targetFileName, DWORD flags);
// The layer's own: the target text of a symbolic link, as GetCurrentDirectoryW
// answers lengths (0 with the error when the entry is no link).
DWORD KestrinGetSymbolicLinkTargetW(LPCWSTR linkName, DWORD size, LPWSTR target);

// Patterns match the last component with '*' and '?'; "." and ".." are
// listed as Windows lists them. The end is ERROR_NO_MORE_FILES, no match
// ERROR_FILE_NOT_FOUND, a missing folder ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE findFile);

// ---------------------------------------------------- standard folders
// Each answers the length without the NUL, or the size needed (NUL
// included) when the buffer is too small. The current folder has no
// trailing '/' (except "/"); the temporary folder ($TMPDIR when absolute,
// else /tmp) has one. The "Windows" folder is /usr and the system folder
// /usr/lib, where a Linux system keeps its own programs and libraries.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
void GetSystemTimeAsFileTime(FILETIME* time);

// ---------------------------------------------------------- test hooks
// Makes writes fail with `error` once `bytesAllowed` more bytes have been
// written (a full disk, for tests); KestrinClearWriteFault ends it.
void KestrinSetWriteFault(ULONGLONG bytesAllowed, DWORD error);
void KestrinClearWriteFault();
