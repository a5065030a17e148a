/*
 * Exercises the registry calls against value files stored below a configuration folder that each
 * test points at its own temporary directory. The fixture opens one key, and its two helpers write
 * and read raw bytes through it, while other tests open further handles on the same data. Some
 * tests reach behind the calls to the files themselves, to damage them, leave stray ones or kill a
 * writer. The folder is found through environment variables, so the guards that set them must
 * outlive the calls.
 */
#include "platform/WinRegistry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/PlatformTestSupport.h"

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

namespace {

// Every test gets its own registry below a private configuration folder.
class Registry : public ::testing::Test {
 protected:
  // The order of these members matters: the guard is built from the folder's path, and at the end
  // it is undone before the folder object goes away.
  TempFolder temp;
  ScopedEnv config{"XDG_CONFIG_HOME", temp.path()};
  HKEY key = nullptr;

  void SetUp() override {
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kelbo\\Kestrin", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // A newly created key shows that the test did not land in an existing registry.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  }
  void TearDown() override { EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS); }

  // Stores exactly the bytes of the string without a terminator, whatever the type says. A null
  // name addresses the key's default value.
  LONG Set(LPCWSTR name, const std::string& bytes, DWORD type = REG_BINARY) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  // Reads in two calls, first for the size and then for the data. Failure of the first gives
  // "<missing>", whatever the error was, so tests that care about the code query directly.
  std::string Get(HKEY from, LPCWSTR name) {
    DWORD size = 0;
    if (RegQueryValueExW(from, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
    std::string bytes(size, '\0');
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(from, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size),
              ERROR_SUCCESS);
    return bytes.substr(0, size);
  }
};

TEST_F(Registry, ValuesAreWrittenAndReadBackWithoutCase) {
  // The length is given explicitly because the data contains a null byte, at which a plain literal
  // would end.
  ASSERT_EQ(Set(u"Window Placement", std::string("\x01\x00\xFF", 3)), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"window placement"), std::string("\x01\x00\xFF", 3));
  ASSERT_EQ(Set(u"WINDOW PLACEMENT", "new"), ERROR_SUCCESS);  // the same value, replaced
  EXPECT_EQ(Get(key, u"Window Placement"), "new");

  // Another handle on the same key, opened with another spelling, sees it.
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\kelbo\\KESTRIN", 0, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(Get(again, u"window placement"), "new");
  DWORD type = 0;
  // The type can be asked for alone, with neither a buffer nor a size.
  EXPECT_EQ(RegQueryValueExW(again, u"Window Placement", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  RegCloseKey(again);

  // Names of any characters stay inside the key's folder.
  ASSERT_EQ(Set(u"../../escape/\\x \x00E9\xD83D\xDE00", "odd", REG_SZ), ERROR_SUCCESS);
  // The lookup differs in case for the accented letter too, so name matching goes beyond ASCII.
  // The slashes, dots and surrogate pair must survive the trip through a file name.
  EXPECT_EQ(Get(key, u"../../ESCAPE/\\X \x00C9\xD83D\xDE00"), "odd");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
    EXPECT_EQ(entry.path().string().find(".."), std::string::npos) << entry.path();

  // The default value and an empty value.
  ASSERT_EQ(Set(nullptr, "default"), ERROR_SUCCESS);
  // A null name and an empty one mean the same value.
  EXPECT_EQ(Get(key, u""), "default");
  ASSERT_EQ(RegSetValueExW(key, u"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"empty"), "");
}

TEST_F(Registry, QueriesFollowTheBufferConventions) {
  ASSERT_EQ(Set(u"Blob", "0123456789"), ERROR_SUCCESS);
  BYTE small[4];
  DWORD size = sizeof small;
  // Four bytes cannot hold ten. The call reports this and puts the full size in the variable, so a
  // caller can allocate and try again.
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  // A buffer without a size is refused, since its capacity is unknown.
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A null pointer is accepted with a length of 0, as for an empty value, but not with 4 bytes
  // claimed.
  EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExW(key, u"Huge", 0, REG_BINARY, small, 0x7FFFFFFF), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(RegDeleteValueW(key, u"blob"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Blob"), "<missing>");
  EXPECT_EQ(RegDeleteValueW(key, u"blob"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, KeysFailWithTheDocumentedCodes) {
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  // The failed open leaves a null handle and not something a caller might close.
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &sub), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\Kelbo", 0, KEY_READ, &sub), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // Nothing can be found under the machine root, and creating a key there is denied, so only the
  // user root takes data.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(key, u"x", 1, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_INVALID_PARAMETER);

  // The address of a local variable stands for a handle that was never opened.
  int bogus = 0;
  HKEY fake = reinterpret_cast<HKEY>(&bogus);
  EXPECT_EQ(RegOpenKeyExW(fake, u"x", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(fake, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(fake), ERROR_INVALID_HANDLE);

  // A key opened for reading cannot be written, one opened for writing not read.
  DWORD disposition = 0;
  // Creates both levels in one call and accepts the trailing backslash. The second call, spelled
  // in another case, must report the key as existing.
  ASSERT_EQ(RegCreateKeyExW(key, u"Sub\\Deeper\\", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(RegSetValueExW(sub, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bogus), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(key, u"sub\\DEEPER", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(RegSetValueExW(sub, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bogus), 4), ERROR_SUCCESS);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(sub, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  // Closing retires the handle, so a second close is an error and not a silent success.
  EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DamagedValueFilesAreReportedNotTrusted) {
  ASSERT_EQ(Set(u"Prefs", "abcdef"), ERROR_SUCCESS);
  std::string valueFile;
  // Value files have names beginning with "v_". The test has stored a single value, so the match
  // is its file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
    if (entry.path().filename().string().rfind("v_", 0) == 0) valueFile = entry.path().string();
  ASSERT_FALSE(valueFile.empty());
  // Cut short, and with a size field claiming more than is there.
  std::filesystem::resize_file(valueFile, 14);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Prefs", nullptr, nullptr, nullptr, &size), ERROR_INVALID_DATA);
  // Opening the stream this way empties the file first, leaving just these four bytes.
  std::ofstream(valueFile, std::ios::binary) << "junk";
  EXPECT_EQ(RegQueryValueExW(key, u"Prefs", nullptr, nullptr, nullptr, &size), ERROR_INVALID_DATA);
  // Writing again mends it.
  ASSERT_EQ(Set(u"Prefs", "fresh"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Prefs"), "fresh");
}

// A writer killed at any moment leaves either the old value or the new one,
// never a torn mixture: the new bytes only ever replace the old by rename.
TEST_F(Registry, ValuesSurviveACrashMidWrite) {
  // The two values differ in letter and length, 64 bytes against 1 MiB, so a mixture or a partial
  // write equals neither.
  const std::string oldValue(64, 'o');
  const std::string newValue(1 << 20, 'n');
  for (int attempt = 0; attempt < 4; ++attempt) {
    ASSERT_EQ(Set(u"Layout", oldValue), ERROR_SUCCESS);
    // The child inherits the open key and the environment, so it writes to the same value file.
    // Its endless loop keeps it from running on into the rest of the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) Set(u"Layout", newValue);  // until killed
    }
    // Waits 5, 12, 19 and 26 milliseconds over the four attempts, so the kill falls at different
    // points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * attempt));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped by now, so nothing is still writing while the value is read.
    const std::string seen = Get(key, u"Layout");
    EXPECT_TRUE(seen == oldValue || seen == newValue) << "torn value of " << seen.size() << " bytes";
  }
}

}  // namespace

namespace {

// Plants two leftover temporary files beside the value and locks one of them. The next write must
// remove the unlocked file and keep the locked one, since the lock is what tells a live writer
// from a dead one.
TEST_F(Registry, WritesClearAwayLeftoversOfKilledWriters) {
  ASSERT_EQ(Set(u"First", "1"), ERROR_SUCCESS);
  std::filesystem::path folder;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
    if (entry.path().filename() == "v_first") folder = entry.path().parent_path();
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder / ".v_first.~dead00") << "partial";
  std::ofstream(folder / ".v_first.~alive0") << "partial";
  // A running writer holds a lock on its temporary file.
  const int held = ::open((folder / ".v_first.~alive0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock ties the lock to this open of the file, so another open in the same process conflicts
  // with it just as one in another process would.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(Set(u"First", "one"), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(folder / ".v_first.~dead00"));
  EXPECT_TRUE(std::filesystem::exists(folder / ".v_first.~alive0"));
  ::close(held);
  EXPECT_EQ(Get(key, u"first"), "one");
  // The finished file can be read and written by its owner and by nobody else.
  EXPECT_EQ(std::filesystem::status(folder / "v_first").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace

namespace {

// Uses no fixture because the fixture would create a key first. The configuration folder named
// here does not exist yet either, so the write to the root has to make it.
TEST(RegistryRoot, TakesValuesBeforeAnyKeyExists) {
  TempFolder temp;
  ScopedEnv config("XDG_CONFIG_HOME", temp.path() + "/fresh");
  const BYTE data[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"TopLevel", 0, REG_BINARY, data, 3), ERROR_SUCCESS);
  BYTE back[3] = {};
  DWORD size = 3;
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"toplevel", nullptr, nullptr, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(back[2], 3);
  // With neither variable set there is no place for the registry, and opening below the root fails
  // as if the root handle were invalid. These guards come last because the earlier calls need the
  // folder.
  ScopedEnv noHome("HOME", std::nullopt);
  ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

}  // namespace
