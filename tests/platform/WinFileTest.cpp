/*
 * Runs the Windows-style file calls against real temporary folders on a POSIX system and checks
 * both their results and their last-error codes. Paths start as native bytes, are widened by W for
 * the call under test, and are set up or verified through the standard library, which gives a view
 * independent of the handles. Where POSIX is more lenient than Windows, as with deleting open or
 * read-only files, the tests pin the Windows behaviour. The last error must be read before another
 * call can replace it, and handles must be closed before a file they do not share for deletion is
 * removed.
 */
#include "platform/WinFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/PlatformTestSupport.h"

namespace win_file_test {

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

namespace {

std::u16string W(const std::string& native) { return KestrinNativeToPath(native); }

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call looks at it.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads without going through CreateFileW, so share modes do not apply and a file can be inspected
// while a handle holds it exclusively.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Closes the handle on scope exit, including the early return of a failed ASSERT. Do not copy it,
// as both copies would close the same handle; code that closes early must set h to
// INVALID_HANDLE_VALUE.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
  // The widened string is a temporary that lives until the call has returned, so its c_str() stays
  // valid throughout.
  return CreateFileW(W(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

TEST(WinFileTest, NativeBytesRoundTripThroughWideStrings) {
  const std::string cases[] = {
      "plain/ascii.txt",
      "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.lcp",  // UTF-8
      "latin1-\xE9t\xE9",                          // not UTF-8
      "\xFF\xFE\x80\xC3",                          // ill-formed throughout, cut sequence at the end
      "\xED\xA0\x80",                              // an encoded surrogate is not UTF-8 either
      "\xF0\x9F\x93\xB7 photo",                    // outside the BMP
  };
  for (const std::string& bytes : cases) {
    const std::u16string wide = W(bytes);
    std::string back;
    ASSERT_TRUE(KestrinPathToNative(wide, back)) << bytes;
    EXPECT_EQ(back, bytes);
  }
  // A byte that is not part of valid UTF-8 becomes a lone low surrogate, 0xDC00 plus the byte:
  // 0xE9 gives 0xDCE9. Real UTF-8 text does not decode to such a unit, so the way back is
  // unambiguous.
  EXPECT_EQ(W("\xE9"), std::u16string(1, char16_t(0xDCE9)));

  // Wide names with no bytes of their own are refused, so two wide names
  // never reach one file.
  std::string out = "unchanged";
  EXPECT_FALSE(KestrinPathToNative(std::u16string(1, char16_t(0xD800)), out));
  // 0xDC41 would stand for byte 0x41, but that byte is plain ASCII and already widens to u"A", so
  // accepting it would give one file two names.
  EXPECT_FALSE(KestrinPathToNative(std::u16string(1, char16_t(0xDC41)), out));
  EXPECT_FALSE(KestrinPathToNative(std::u16string{char16_t(0xDCC3), char16_t(0xDCA9)}, out));  // would read as U+00E9
  // The explicit length keeps the embedded null, at which a POSIX path would be cut to "a".
  EXPECT_FALSE(KestrinPathToNative(std::u16string(u"a\0b", 3), out));
  // A refused conversion leaves the output untouched.
  EXPECT_EQ(out, "unchanged");
}

TEST(WinFileTest, NonUtf8NamesAreListedOpenedAndRemoved) {
  TempFolder temp;
  const std::string name = "r\xE9sum\xE9.txt";
  Write(temp.path() + "/" + name, "bytes");
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(W(temp.path() + "/*.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // Copied now because the next search call is handed the same structure.
  const std::u16string found = data.cFileName;
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(search);

  std::string back;
  ASSERT_TRUE(KestrinPathToNative(found, back));
  EXPECT_EQ(back, name);
  Handle file{CreateFileW((W(temp.path() + "/") + found).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr)};
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file.h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "bytes");
  // The handle shares reading alone, so DeleteFileW would meet a sharing violation while it is
  // open. Resetting h afterwards keeps the destructor from closing it twice.
  CloseHandle(file.h);
  file.h = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(DeleteFileW((W(temp.path() + "/") + found).c_str()));
  EXPECT_FALSE(std::filesystem::exists(temp.path() + "/" + name));
}

TEST(WinFileTest, FailuresCarryWindowsCodes) {
  TempFolder temp;
  const std::string t = temp.path();
  Write(t + "/file", "x");
  std::filesystem::create_directory(t + "/dir");
  std::filesystem::create_directory(t + "/full");
  Write(t + "/full/inside", "x");

  const auto createError = [](const std::string& path, DWORD disposition, DWORD flags = 0) {
    const HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, disposition, flags);
    // Saved before CloseHandle, which may set the last error itself. A successful open yields 0
    // whatever the slot holds.
    const DWORD error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return h == INVALID_HANDLE_VALUE ? error : 0u;
  };
  EXPECT_EQ(createError(t + "/missing", OPEN_EXISTING), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing last component gives "file not found", a missing parent "path not found".
  // OPEN_ALWAYS creates the file but not its folders, so it fails the same way.
  EXPECT_EQ(createError(t + "/nodir/missing", OPEN_EXISTING), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(createError(t + "/nodir/missing", OPEN_ALWAYS), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // An existing file gives ERROR_FILE_EXISTS here, while CreateDirectoryW below reports
  // ERROR_ALREADY_EXISTS for an existing folder. Callers that compare codes depend on the
  // difference.
  EXPECT_EQ(createError(t + "/file", CREATE_NEW), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(createError(t + "/dir", OPEN_EXISTING), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A folder opens only with the backup flag; without it the result is access denied, as the line
  // above shows.
  EXPECT_EQ(createError(t + "/dir", OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS), 0u);

  EXPECT_EQ(GetFileAttributesW(W(t + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(W(t + "/nodir/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A trailing slash asks for a folder, so on a regular file the name itself is rejected.
  EXPECT_EQ(GetFileAttributesW(W(t + "/file/").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  EXPECT_FALSE(RemoveDirectoryW(W(t + "/file").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(W(t + "/full").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileW(W(t + "/dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CreateDirectoryW(W(t + "/dir").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(W(t + "/nodir/new").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Flags of 0 forbid replacing the target. POSIX rename would overwrite it silently, so the
  // refusal has to come from the layer.
  EXPECT_FALSE(MoveFileExW(W(t + "/full/inside").c_str(), W(t + "/file").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(t + "/file"), "x");

  // A read-only file is not deleted, as on Windows.
  Write(t + "/locked", "x");
  ::chmod((t + "/locked").c_str(), 0444);
  // Mode 0444 shows up as the read-only attribute. POSIX unlink looks at the folder's permissions
  // rather than the file's, so the delete below must test the attribute itself; setting NORMAL
  // clears it and lets the delete through.
  EXPECT_EQ(GetFileAttributesW(W(t + "/locked").c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(W(t + "/locked").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(SetFileAttributesW(W(t + "/locked").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(W(t + "/locked").c_str()));

  EXPECT_EQ(CloseHandle(reinterpret_cast<HANDLE>(0x1234)), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WinFileTest, ShareModesAreKeptBetweenHandles) {
  TempFolder temp;
  const std::string path = temp.path() + "/shared";
  Write(path, "x");
  Handle reader{Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)};
  ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
  // Sharing is checked in both directions: the reader allows writing, and this handle allows the
  // reading that the reader already does.
  Handle writer{Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ)};
  ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
  // Fails both ways: the first writer does not share writing, and this handle does not tolerate
  // the writer already there.
  Handle second{Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ)};
  EXPECT_EQ(second.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // CREATE_ALWAYS against a handle that does not share writing neither
  // opens nor truncates.
  Handle truncating{Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS)};
  EXPECT_EQ(truncating.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read(path), "x");
  // Neither open handle shares deletion. POSIX would unlink an open file without complaint.
  EXPECT_FALSE(DeleteFileW(W(path).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(WinFileTest, ReadWriteSeekAndSize) {
  TempFolder temp;
  const std::string path = temp.path() + "/data";
  Handle file{Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS)};
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS sets the last error on success too, and 0 tells the caller that the file is new.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file.h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  // A nonzero start proves that the call writes the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file.h, &high), 10u);
  EXPECT_EQ(high, 0u);

  LONG moveHigh = 0;
  EXPECT_EQ(SetFilePointer(file.h, 4, &moveHigh, FILE_BEGIN), 4u);
  char buffer[16] = {};
  // From offset 4 of 10 bytes, a request for 16 returns the 6 that remain. The next read succeeds
  // with a count of 0, which is how end of file is reported.
  ASSERT_TRUE(ReadFile(file.h, buffer, 16, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "456789");  // fewer bytes only at the end
  ASSERT_TRUE(ReadFile(file.h, buffer, 16, &done, nullptr));
  EXPECT_EQ(done, 0u);

  // The position is 10, so moving by -20 would land at -10. With no high half given, the low half
  // is taken as signed.
  EXPECT_EQ(SetFilePointer(file.h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // An all-ones low half with error 0 is a real position.
  moveHigh = 0;
  // With a high half the low half is unsigned, so -1 and 0 mean position 4294967295, not one
  // before the start. The return value then equals the failure marker and only the last error
  // tells them apart. The high half is also an output, so it is reset before the second call.
  EXPECT_EQ(SetFilePointer(file.h, -1, &moveHigh, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  moveHigh = 0;
  EXPECT_EQ(SetFilePointer(file.h, static_cast<LONG>(0xFFFFFFFFu), &moveHigh, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The file takes the length of the current position, which may lie past its old end. GetFileSize
  // then has the same ambiguity between a real size and its failure value.
  ASSERT_TRUE(SetEndOfFile(file.h));
  EXPECT_EQ(GetFileSize(file.h, &high), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(SetFilePointer(file.h, 3, nullptr, FILE_BEGIN), 3u);
  // Cutting at position 3 keeps "012" of the original digits.
  ASSERT_TRUE(SetEndOfFile(file.h));
  ASSERT_TRUE(FlushFileBuffers(file.h));
  EXPECT_EQ(Read(path), "012");

  Handle reader{Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)};
  EXPECT_EQ(reader.h, INVALID_HANDLE_VALUE) << "the writer shares nothing";
}

TEST(WinFileTest, FullDiskWritesReportWhatReachedTheFile) {
  TempFolder temp;
  const std::string path = temp.path() + "/full";
  Handle file{Open(path, GENERIC_WRITE, 0, CREATE_NEW)};
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  // Lets 4 bytes through and then fails with the given code: of "abcdefgh", "abcd" reaches the
  // file and the count is 4 although the call returns false. The fault is not tied to a handle, so
  // it is cleared as soon as the write has been checked.
  KestrinSetWriteFault(4, ERROR_DISK_FULL);
  DWORD done = 99;
  EXPECT_FALSE(WriteFile(file.h, "abcdefgh", 8, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(done, 4u);
  KestrinClearWriteFault();
  EXPECT_EQ(Read(path), "abcd");
  Handle reader{Open(temp.path() + "/full", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)};
  ASSERT_EQ(reader.h, INVALID_HANDLE_VALUE);
  // Access is checked even for a zero-byte read with no buffer, so the empty request does not
  // succeed early.
  EXPECT_FALSE(ReadFile(file.h, nullptr, 0, &done, nullptr)) << "the handle was opened for writing only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(WinFileTest, SearchesListDotsMatchPatternsAndEnd) {
  TempFolder temp;
  const std::string t = temp.path();
  for (const char* name : {"a.lcp", "b.lcp", "c.txt", ".hidden"}) Write(t + "/" + name, "");
  std::filesystem::create_directory(t + "/sub");
  const auto list = [&](const std::string& pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileW(W(pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    // The first call already delivers an entry, so it is stored before asking for the next. The
    // end code is read before FindClose, and the names are sorted because folder order is not
    // fixed.
    do names.push_back(data.cFileName);
    while (FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    std::sort(names.begin(), names.end());
    return names;
  };
  // Unlike a shell pattern, * also matches names that start with a dot, including the two dot
  // entries.
  EXPECT_EQ(list(t + "/*"),
            (std::vector<std::u16string>{u".", u"..", u".hidden", u"a.lcp", u"b.lcp", u"c.txt", u"sub"}));
  EXPECT_EQ(list(t + "/*.lcp"), (std::vector<std::u16string>{u"a.lcp", u"b.lcp"}));
  // The question mark takes exactly one character, so c.txt matches through "c", ".t" and "xt".
  EXPECT_EQ(list(t + "/?.t*"), (std::vector<std::u16string>{u"c.txt"}));

  WIN32_FIND_DATAW data{};
  // An existing folder without a match gives "file not found"; a missing folder gives "path not
  // found".
  EXPECT_EQ(FindFirstFileW(W(t + "/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(W(t + "/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A leading dot stands for the hidden attribute. NORMAL is reported alone, when no other
  // attribute applies.
  EXPECT_EQ(GetFileAttributesW(W(t + "/.hidden").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(W(t + "/sub").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(W(t + "/a.lcp").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST(WinFileTest, LinksAreRemovedNeverFollowed) {
  TempFolder temp, outside;
  const std::string t = temp.path();
  Write(outside.path() + "/keep", "keep");
  // The link comes first and its target second, the reverse of POSIX symlink.
  ASSERT_TRUE(CreateSymbolicLinkW(W(t + "/link").c_str(), W(outside.path()).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(W(t + "/link").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  WCHAR target[MAX_PATH];
  // A buffer that is too small returns the size needed with the terminator; one that fits returns
  // the length without it. A 10-character target gives 11, then 10.
  EXPECT_EQ(KestrinGetSymbolicLinkTargetW(W(t + "/link").c_str(), 2, target), outside.path().size() + 1);
  ASSERT_EQ(KestrinGetSymbolicLinkTargetW(W(t + "/link").c_str(), MAX_PATH, target), outside.path().size());
  EXPECT_EQ(std::u16string(target), W(outside.path()));
  // POSIX resolves "link/" to the folder behind the link, so the trailing slash must be dropped
  // first. Otherwise the removal below would act on the outside folder instead of the link.
  EXPECT_EQ(GetFileAttributesW(W(t + "/link/").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_TRUE(RemoveDirectoryW(W(t + "/link/").c_str()));
  // symlink_status looks at the link itself, where a plain exists would follow it to the target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(t + "/link")));
  EXPECT_EQ(Read(outside.path() + "/keep"), "keep");
}

TEST(WinFileTest, TemporaryNamesAndStandardFolders) {
  TempFolder temp;
  WCHAR name[MAX_PATH];
  // A number of 0 asks for a unique name and creates the file, which the stat below relies on.
  // Mode 0600 keeps it private to its owner.
  ASSERT_NE(GetTempFileNameW(W(temp.path()).c_str(), u".kt", 0, name), 0u);
  std::string native;
  ASSERT_TRUE(KestrinPathToNative(name, native));
  struct stat st {};
  ASSERT_EQ(::stat(native.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(native.rfind(temp.path() + "/.kt", 0), 0u);
  // A nonzero number is used as given and written in hexadecimal, so 0x1F yields abc1F.tmp.
  EXPECT_EQ(GetTempFileNameW(W(temp.path()).c_str(), u"abc", 0x1F, name), 0x1Fu);
  EXPECT_EQ(std::u16string(name), W(temp.path() + "/abc1F.tmp"));

  {
    ScopedEnv tmpdir("TMPDIR", temp.path());
    WCHAR path[MAX_PATH];
    // The returned path gains a closing slash, hence one more than the folder's length; the
    // terminator is not counted.
    ASSERT_EQ(GetTempPathW(MAX_PATH, path), temp.path().size() + 1);
    EXPECT_EQ(std::u16string(path), W(temp.path() + "/"));
  }
  {
    ScopedEnv tmpdir("TMPDIR", "relative");
    WCHAR path[MAX_PATH];
    // A relative TMPDIR is ignored in favour of /tmp/, since its meaning would change with the
    // current directory.
    GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"/tmp/");
  }
  const std::string cwd = std::filesystem::current_path().string();
  WCHAR small[2];
  // Too small a buffer returns the size to allocate, terminator included; the retry with that size
  // returns the length alone.
  EXPECT_EQ(GetCurrentDirectoryW(2, small), cwd.size() + 1);
  std::vector<WCHAR> big(cwd.size() + 1);
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(big.size()), big.data()), cwd.size());
  EXPECT_EQ(std::u16string(big.data()), W(cwd));

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG value = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  // FILETIME counts 100-nanosecond ticks from 1601, so the division gives seconds and the
  // subtraction moves the start to 1970: 116444736000000000 ticks become 0. The tolerance covers
  // the gap between the two clock reads.
  EXPECT_NEAR(static_cast<double>(value / 10000000 - 11644473600ull), static_cast<double>(::time(nullptr)), 5.0);
}

}  // namespace

}  // namespace win_file_test
