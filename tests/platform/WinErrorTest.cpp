/*
 * Checks the Windows error layer: last-error storage, message formatting, and the conversions from
 * errno and to HRESULT. Failing calls report through a thread's last-error slot, so these tests
 * call SetLastError(0) before a call expected to fail and read GetLastError straight after it.
 * FormatMessageW is driven through its three text routes: the system table, a caller's string with
 * a list or an array of inserts, and a buffer it allocates itself. Its return value is a length
 * without the terminator, and 0 means failure.
 */
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <thread>

#include "platform/WinKernel.h"
#include "platform/WinNls.h"

namespace {

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that reading 0 proves the new thread ran and began with a clean slot of its
  // own.
  DWORD seen = 1;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(seen, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(FormatMessage, SystemTextsEndWithALineBreak) {
  WCHAR buffer[256];
  for (DWORD code :
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_OUTOFMEMORY, ERROR_INVALID_DRIVE,
        ERROR_NO_MORE_FILES, ERROR_HANDLE_EOF, ERROR_DISK_FULL, ERROR_ALREADY_EXISTS, ERROR_DIRECTORY,
        ERROR_INVALID_WINDOW_HANDLE, ERROR_CLASS_ALREADY_EXISTS, ERROR_INVALID_THREAD_ID}) {
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, LANG_USER_DEFAULT, buffer, 256, nullptr);
    // Stops the test on a short result, since buffer + n - 2 below would point before the buffer
    // for n under 2.
    ASSERT_GT(n, 2u) << code;
    EXPECT_EQ(std::u16string(buffer + n - 2), u"\r\n") << code;
    EXPECT_EQ(buffer[n], 0);
  }
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, 256, nullptr);
  EXPECT_EQ(std::u16string(buffer, n), u"The file cannot be found.\r\n");
}

TEST(FormatMessage, FailsWithTheDocumentedCodes) {
  WCHAR buffer[8];
  // Both rows before the null-buffer one ask for a 27-character text with room for 8. The row with
  // the other language must still report the language, so that check has to come before the size
  // check.
  struct Case {
    DWORD flags, id, language, size;
    LPWSTR out;
    DWORD error;
  } cases[] = {
      {FORMAT_MESSAGE_FROM_SYSTEM, 0x7FFF1234, 0, 8, buffer, ERROR_MR_MID_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND, 0, 8, buffer, ERROR_INSUFFICIENT_BUFFER},
      {FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND, MAKELANGID(0x07, 1), 8, buffer, ERROR_RESOURCE_LANG_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND, 0, 8, nullptr, ERROR_INVALID_PARAMETER},
      {FORMAT_MESSAGE_FROM_STRING, 0, 0, 8, buffer, ERROR_INVALID_PARAMETER},  // null source
  };
  for (const auto& c : cases) {
    // The last two rows expect the same code, so without this reset the last could pass on the
    // value left by the row before it.
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.id, c.language, c.out, c.size, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(FormatMessage, AllocatesABufferFreedWithLocalFree) {
  LPWSTR text = nullptr;
  // With the allocate flag the output argument is the address of a pointer, hence the cast, and
  // the size is a minimum rather than a capacity, so 0 is valid. The caller owns the result.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                 ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, n), u"Access is denied.\r\n");
  EXPECT_EQ(LocalFree(text), nullptr);
}

DWORD FormatWithList(LPWSTR out, DWORD size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // Without the array flag the last argument is read as a va_list pointer, so the list must stay
  // open until the call returns.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, out, size, &args);
  va_end(args);
  return n;
}

TEST(FormatMessage, ExpandsInsertsAndEscapes) {
  WCHAR out[64];
  const DWORD_PTR array[] = {reinterpret_cast<DWORD_PTR>(u"disk"), 42};
  // %1 takes the string pointer, %2!u! prints 42 as unsigned, %n becomes CR LF and %% a single
  // percent sign. The array travels through the va_list parameter, and the flag tells the two
  // apart.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1 has %2!u! items%n100%%", 0,
                           0, out, 64, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(array)));
  EXPECT_EQ(std::u16string(out, n), u"disk has 42 items\r\n100%");
  // A list is read by insert number, so an insert may repeat.
  n = FormatWithList(out, 64, u"%2-%1-%2", u"a", u"b");
  EXPECT_EQ(std::u16string(out, n), u"b-a-b");
  // Ignoring inserts leaves %1 as text and needs no arguments, yet %0 still ends the message
  // there, without a line break.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"keep %1 here%0 not this", 0, 0, out,
                     64, nullptr);
  EXPECT_EQ(std::u16string(out, n), u"keep %1 here");
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"needs %1", 0, 0, out, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ErrnoMapping, GivesTheWin32Codes) {
  // EACCES and EPERM share one code, so the mapping cannot be reversed. A number outside the
  // table, such as 12345, falls back to the general failure.
  struct {
    int error;
    DWORD code;
  } cases[] = {{0, ERROR_SUCCESS},
               {ENOENT, ERROR_FILE_NOT_FOUND},
               {ENOTDIR, ERROR_PATH_NOT_FOUND},
               {EACCES, ERROR_ACCESS_DENIED},
               {EPERM, ERROR_ACCESS_DENIED},
               {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
               {EEXIST, ERROR_ALREADY_EXISTS},
               {ENOSPC, ERROR_DISK_FULL},
               {EINVAL, ERROR_INVALID_PARAMETER},
               {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
               {EXDEV, ERROR_NOT_SAME_DEVICE},
               {12345, ERROR_GEN_FAILURE}};
  for (const auto& c : cases) EXPECT_EQ(KestrinErrorFromErrno(c.error), c.code) << c.error;
  EXPECT_EQ(KestrinSetLastErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(HResult, WrapsWin32Codes) {
  // The failure bit 0x80000000, facility 7 shifted to 0x00070000 and code 2 combine to 0x80070002.
  // Zero must pass through unwrapped, or success would turn into a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  // S_FALSE is 1: success is judged by the sign, not by equality with S_OK.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

}  // namespace
