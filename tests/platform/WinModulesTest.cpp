/*
 * Checks module handles, file names and entry-point lookup, with the running program, built-in
 * library names and a test-registered plugin as modules. Loads are counted per module and must be
 * balanced by frees before a name stops resolving. The plugin's availability is held in a global
 * flag that its callback reads when a load is tried.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/WinKernel.h"
#include "platform/WinShell.h"

namespace {

// readlink writes no terminator, so the loop goes by the returned count. On failure the count is
// -1, the loop does not run and the result is empty.
std::u16string ProcessExe() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  std::u16string out;
  for (ssize_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(buffer[i]));  // ASCII build paths
  return out;
}

TEST(Modules, TheProgramIsItsOwnModule) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  WCHAR path[4096];
  const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  EXPECT_EQ(std::u16string(path, n), ProcessExe());
  EXPECT_EQ(GetModuleFileNameW(program, path, 4096), n);
  // The part after the last slash is enough to find the program again by name.
  const std::u16string base = std::u16string(path).substr(std::u16string(path).rfind(u'/') + 1);
  EXPECT_EQ(GetModuleHandleW(base.c_str()), program);
  EXPECT_EQ(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE), program);
}

TEST(Modules, FileNameIsTruncatedInASmallBuffer) {
  WCHAR path[6];
  SetLastError(0);
  // Six units hold five characters and the terminator. The result equals the buffer size, and the
  // error code is what marks the truncation.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 6), 6u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(path[5], 0);
  EXPECT_EQ(std::u16string(path), ProcessExe().substr(0, 5));
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 0), 0u);
  EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The address of a local variable serves as a handle that no load returned.
  int bogus;
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&bogus), path, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, NamedLibrariesAnswerTheLayersImplementations) {
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"shell32.dll"), nullptr);  // not loaded yet
  HMODULE shell = LoadLibraryW(u"SHELL32.DLL");
  ASSERT_NE(shell, nullptr);
  // This second load adds a reference to the same handle, so two frees are needed below and the
  // third one fails.
  EXPECT_EQ(LoadLibraryW(u"shell32"), shell);  // ".dll" is implied
  EXPECT_EQ(GetModuleHandleW(u"Shell32.dll"), shell);
  using Splitter = LPWSTR* (*)(LPCWSTR, int*);
  auto split = KestrinProcAs<Splitter>(GetProcAddress(shell, "CommandLineToArgvW"));
  EXPECT_EQ(split, &CommandLineToArgvW);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(shell, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A very small pointer value is read as an ordinal, not as the address of a name.
  EXPECT_EQ(GetProcAddress(shell, reinterpret_cast<LPCSTR>(12)), nullptr);  // ordinals are not exported
  EXPECT_TRUE(FreeLibrary(shell));
  EXPECT_TRUE(FreeLibrary(shell));
  EXPECT_EQ(GetModuleHandleW(u"shell32.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(shell));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(shell, "CommandLineToArgvW"), nullptr);

  HMODULE mapi = LoadLibraryW(u"MAPI32.dll");
  EXPECT_NE(mapi, nullptr);
  FreeLibrary(mapi);
}

TEST(Modules, OtherLibrariesAreMissing) {
  for (LPCWSTR name : {u"UxTheme.dll", u"C:\\Windows\\System32\\kernel32.dll", u"libc.so.6"}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
}

// The flag is read through the callback, so the test can switch the module on after registering
// it.
BOOL g_available = FALSE;
BOOL IsAvailable() { return g_available; }
int Answer() { return 42; }

TEST(Modules, RegisteredModulesLoadWhileAvailable) {
  // The export is registered before its module and with different letter case; both calls must
  // still reach the same entry.
  KestrinRegisterModuleExport(u"Plugin.dll", "Answer", KestrinToFarProc(&Answer));
  KestrinRegisterModule(u"plugin.DLL", IsAvailable);
  g_available = FALSE;
  EXPECT_EQ(LoadLibraryW(u"plugin.dll"), nullptr);
  g_available = TRUE;
  HMODULE plugin = LoadLibraryW(u"plugin.dll");
  ASSERT_NE(plugin, nullptr);
  auto answer = KestrinProcAs<int (*)()>(GetProcAddress(plugin, "Answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  FreeLibrary(plugin);
}

}  // namespace
