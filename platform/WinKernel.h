// Kernel services of the layer: version, clock, modules, command line,
// start-up information, threads, heaps, global and local handles, memory
// status and critical sections.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinTypes.h"

// ---------------------------------------------------------------- version
// The layer presents itself as a Unicode NT system, version 6.1.
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// Fills the record according to its size field (276 or 284); any other
// size fails with ERROR_INSUFFICIENT_BUFFER, a null record with
// ERROR_INVALID_PARAMETER.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
inline BOOL GetVersionExW(LPOSVERSIONINFOEXW info) { return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(info)); }

// ---------------------------------------------------------- processor
// The processor as CPUID describes it, in the record's x86-64 terms.
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664
#define PF_MMX_INSTRUCTIONS_AVAILABLE 3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE 6
#define PF_3DNOW_INSTRUCTIONS_AVAILABLE 7
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10
#define PF_SSE3_INSTRUCTIONS_AVAILABLE 13

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

void GetSystemInfo(LPSYSTEM_INFO info);
// True for the features listed above that the processor reports (the
// system saves the SSE registers on every x86-64 kernel); false otherwise.
BOOL IsProcessorFeaturePresent(DWORD feature);

// ------------------------------------------------------------------ clock
// One 64-bit monotonic millisecond clock; GetTickCount is its low 32 bits
// (so it wraps after 49.7 days, and callers compare by subtraction).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Suspends the calling thread for at least the time given.
void Sleep(DWORD milliseconds);
// Nanosecond ticks of the same monotonic clock; the frequency is 10^9.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Replaces the millisecond source behind GetTickCount/GetTickCount64 (the
// headless display's settable clock, tests); null restores the monotonic
// clock. The source must be monotonic.
using KestrinTickSource = ULONGLONG (*)();
void KestrinSetTickSource(KestrinTickSource source);

// ---------------------------------------------------------------- modules
// The program itself is one module (GetModuleHandleW(nullptr)); its
// resources are those compiled in from resources/. "MAPI32.dll" and
// "shell32.dll" (names compared without case) load as modules whose
// GetProcAddress answers the layer's registered implementations; every
// other library name fails with ERROR_MOD_NOT_FOUND, so callers take their
// plain path.
#define MAX_PATH 260
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Vista semantics: a too small buffer receives the truncated, terminated
// name; the result is then `size` and the last error
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE LoadLibraryW(LPCWSTR fileName);
// Besides the named modules, loads the program's own file as a data file
// (its resources), answering the program's module handle.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// A function pointer as GetProcAddress hands it out; callers cast it back
// to the function's real type.
template <typename Function>
FARPROC KestrinToFarProc(Function* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// The reverse: a pointer from GetProcAddress as the function type it has,
// e.g. KestrinProcAs<BOOL (*)(HWND)>(GetProcAddress(module, "Name")).
template <typename FunctionPointer>
FunctionPointer KestrinProcAs(FARPROC proc) {
  return reinterpret_cast<FunctionPointer>(reinterpret_cast<void (*)()>(proc));
}

// Declares a named module that LoadLibraryW can load while `isAvailable`
// answers TRUE (null: always). Registering an existing name replaces its
// predicate.
void KestrinRegisterModule(LPCWSTR moduleName, BOOL (*isAvailable)());
// Registers the implementation GetProcAddress answers for `procName` of a
// named module (registering the module if needed).
void KestrinRegisterModuleExport(LPCWSTR moduleName, LPCSTR procName, FARPROC proc);

// ----------------------------------------------------------- command line
// The whole command line, program name first, built from argv with Windows
// quoting so that CommandLineToArgvW gives argv back. Until the program
// calls KestrinSetCommandLine, it is built from /proc/self/cmdline.
LPCWSTR GetCommandLineW();

// Sets the process's command line from main's arguments (UTF-8). The
// program's main calls it first; tests call it to supply their own argv.
// Null argv goes back to the process's own arguments. The text returned by
// an earlier GetCommandLineW stays valid. Bytes that are not UTF-8 become
// U+FFFD, and a '"' in the program name is dropped (Windows quoting cannot
// carry it there).
void KestrinSetCommandLine(int argc, char** argv);

// A command line in GetCommandLineW's form from UTF-8 arguments, program
// name first.
std::u16string KestrinBuildCommandLineW(const std::vector<std::string>& args);

// ------------------------------------------------------ start-up record
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

// A Linux process has no start-up window settings: the record comes back
// zeroed with cb = sizeof(STARTUPINFOW) and no flags.
void GetStartupInfoW(LPSTARTUPINFOW info);

// ---------------------------------------------------------------- threads
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ------------------------------------------------------------------ heaps
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

// One process heap over malloc, with a size header so HeapSize is exact.
// Failures set ERROR_NOT_ENOUGH_MEMORY (or ERROR_INVALID_PARAMETER for a
// foreign handle); HeapSize of a bad block answers (SIZE_T)-1.
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);

// --------------------------------------------------- global/local handles
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Movable blocks are handles distinct from their memory: GlobalLock gives
// the memory and counts locks, GlobalHandle maps the memory back. Fixed
// blocks are their own memory. Invalid handles fail with
// ERROR_INVALID_HANDLE, exhausted memory with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success, else the handle
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);  // FALSE with ERROR_SUCCESS once unlocked
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalHandle(LPCVOID memory);
UINT GlobalFlags(HGLOBAL memory);  // lock count in the low byte

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);  // null on success, else the handle
LPVOID LocalLock(HLOCAL memory);
BOOL LocalUnlock(HLOCAL memory);
SIZE_T LocalSize(HLOCAL memory);

// --------------------------------------------------------- memory status
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD64 ullTotalPhys;
  DWORD64 ullAvailPhys;
  DWORD64 ullTotalPageFile;
  DWORD64 ullAvailPageFile;
  DWORD64 ullTotalVirtual;
  DWORD64 ullAvailVirtual;
  DWORD64 ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

static_assert(sizeof(MEMORYSTATUSEX) == 64);

// Physical memory from sysinfo, bounded by the cgroup's memory.max when one
// is set; the virtual address space is the 47-bit user space. Sizes that do
// not fit SIZE_T saturate. GlobalMemoryStatus needs no dwLength; the Ex form
// fails with ERROR_INVALID_PARAMETER unless dwLength is sizeof the record.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

// ------------------------------------------------------ critical sections
// A recursive lock; the record holds a std::recursive_mutex in place.
struct CRITICAL_SECTION {
  alignas(std::max_align_t) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
