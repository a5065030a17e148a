/*
 * Checks where the special folders lie and how command lines are split into arguments. The folder
 * tests build a FakeHome, which points HOME at a temporary folder, and compare what Folder returns
 * with paths under it. The command line tests send text through Split, which also checks the
 * array's closing null and frees it. One of them sets the process's command line and must put it
 * back before it ends, since that state is shared.
 */
#include "platform/WinShell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/WinNls.h"
#include "tests/platform/PlatformTestSupport.h"

namespace win_shell_test {

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no closing
// null is counted, and empty input skips the second call.
std::u16string Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Turns failure into "<fail>", which no absolute path can equal.
std::u16string Folder(int csidl, BOOL create = TRUE) {
  WCHAR path[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, create)) return u"<fail>";
  return path;
}

// A home folder of its own, with the XDG variables unset.
struct FakeHome {
  // The folder must be declared first: home is initialised from its path, and members are
  // destroyed in reverse order, so the folder outlives the variables that name it.
  TempFolder temp;
  ScopedEnv home{"HOME", temp.path()};
  ScopedEnv data{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv cache{"XDG_CACHE_HOME", std::nullopt};
  std::u16string Path(const std::string& rest) const { return Wide(temp.path() + rest); }
};

TEST(SpecialFolders, MapToTheXdgFolders) {
  FakeHome home;
  EXPECT_EQ(Folder(CSIDL_APPDATA), home.Path("/.local/share/Kestrin"));
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), home.Path("/.local/share/Kestrin"));
  EXPECT_EQ(Folder(KESTRIN_CSIDL_PREFERENCES), home.Path("/.config/Kestrin"));
  EXPECT_EQ(Folder(CSIDL_INTERNET_CACHE), home.Path("/.cache/Kestrin"));
  // Without a user-dirs file the documents folder is the home folder itself.
  EXPECT_EQ(Folder(CSIDL_PERSONAL), home.Path(""));
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home.Path("/Desktop"));
  EXPECT_EQ(Folder(CSIDL_PROFILE), home.Path(""));
  // The user's own folders are made private.
  struct stat st {};
  ASSERT_EQ(::stat((home.temp.path() + "/.local/share/Kestrin").c_str(), &st), 0);
  // The mask drops the file type bits; 0700 gives access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ScopedEnv data("XDG_DATA_HOME", home.temp.path() + "/data");
  EXPECT_EQ(Folder(CSIDL_APPDATA), home.Path("/data/Kestrin"));
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // ignored, as XDG asks
  EXPECT_EQ(Folder(CSIDL_APPDATA), home.Path("/.local/share/Kestrin"));
}

TEST(SpecialFolders, ReadUserDirsAsData) {
  FakeHome home;
  std::filesystem::create_directories(home.temp.path() + "/.config");
  // This file would appear if the $(touch ...) line below were run by a shell.
  const std::string never = home.temp.path() + "/never";
  // The stream is a temporary, so it is closed at the end of the statement and the text is on disk
  // before the first lookup.
  std::ofstream(home.temp.path() + "/.config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      << "XDG_DOCUMENTS_DIR=\"$(touch " << never << ")\"\n"  // not a path: ignored, never run
      << "XDG_PICTURES_DIR=\"/srv/pictures\"\n";
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home.Path("/Schreibtisch"));
  // The documents entry is not a path, so the result is the same as with no entry.
  EXPECT_EQ(Folder(CSIDL_PERSONAL), home.Path(""));
  EXPECT_EQ(Folder(CSIDL_MYPICTURES, FALSE), u"<fail>");  // exists only if made
  EXPECT_FALSE(std::filesystem::exists(never));
}

TEST(SpecialFolders, FailWithTheDocumentedCodes) {
  FakeHome home;
  // The buffer starts non-empty, so the check for a null in path[0] shows that failure clears it.
  WCHAR path[MAX_PATH] = u"x";
  SetLastError(0);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x3F, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_APPDATA, TRUE));

  // The order of these calls matters, because the folder must still be missing for the first two:
  // a plain call fails, DONT_VERIFY gives the path without making the folder, and CREATE makes it.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::u16string(path), home.Path("/.local/share/Kestrin"));
  EXPECT_FALSE(std::filesystem::exists(home.temp.path() + "/.local/share/Kestrin"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(home.temp.path() + "/.local/share/Kestrin"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x3F, nullptr, 0, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 7, path), E_INVALIDARG);

  // A path that does not fit MAX_PATH is refused, not truncated.
  ScopedEnv deep("XDG_CACHE_HOME", "/" + std::string(300, 'd'));
  // The 300 letters alone exceed MAX_PATH, which is 260.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_INTERNET_CACHE, FALSE));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
}

// Starts count at -1, so a count left unwritten does not look like an empty result.
std::vector<std::u16string> Split(LPCWSTR line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  EXPECT_NE(argv, nullptr);
  if (!argv) return {};
  // The strings are copied first, because one LocalFree releases the array together with its text.
  std::vector<std::u16string> out(argv, argv + count);
  EXPECT_EQ(argv[count], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return out;
}

using Args = std::vector<std::u16string>;

TEST(CommandLine, SplitsWithTheWindowsRules) {
  // In the third case a is followed by three backslashes and a quote: the first two make one
  // backslash, the third makes the quote literal, giving a\"b. For the program name a backslash
  // escapes nothing, so "pro\" ends at its second quote and g starts a new argument even without a
  // space.
  struct {
    LPCWSTR line;
    Args args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\k.exe\" \"a b\" c", {u"C:\\Program Files\\k.exe", u"a b", u"c"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},      // 2n+1 backslashes and a quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},  // 2n backslashes before a closing quote
      {u"p a\\\\b\\", {u"p", u"a\\\\b\\"}},      // backslashes alone are literal
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},        // "" inside quotes
      {u"p \"\" x", {u"p", u"", u"x"}},
      {u"p \"open end", {u"p", u"open end"}},
      {u"  p \t x  ", {u"p", u"x"}},
      {u"\"pro\\\"g x", {u"pro\\", u"g", u"x"}},  // the program name takes no escapes
      {u"p a\"b c\"d", {u"p", u"ab cd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.args);
}

TEST(CommandLine, EmptyLineGivesTheProgramAndNullCountFails) {
  // An empty line does not give an empty array but one argument, the path of the running program.
  const Args args = Split(u"");
  ASSERT_EQ(args.size(), 1u);
  WCHAR path[4096];
  const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  EXPECT_EQ(args[0], std::u16string(path, n));
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CommandLine, RoundTripsArgv) {
  // Each entry is hard to quote in its own way: spaces, inner quotes, backslashes before a closing
  // quote, an empty argument, a tab and text outside ASCII. The line built from them must split
  // back into the same list.
  std::vector<std::string> argv = {"/opt/kes trin/kestrin",  "plain",      "with space",
                                   "quote\"inside",          "trailing\\", "trail space\\",
                                   "back\\\\slash\\\"quote", "",           "tab\there",
                                   "\\\\server\\share\\",    "\"\"",       "caf\xC3\xA9 \xF0\x9F\x98\x80"};
  std::vector<char*> pointers;
  // The pointers reach into the strings of argv, so that vector must stay unchanged while they are
  // in use.
  for (auto& a : argv) pointers.push_back(a.data());
  KestrinSetCommandLine(static_cast<int>(pointers.size()), pointers.data());
  Args expected;
  for (auto& a : argv) expected.push_back(Wide(a));
  EXPECT_EQ(Split(GetCommandLineW()), expected);

  // Back to the process's own arguments.
  KestrinSetCommandLine(0, nullptr);
  // Linux lists the process's arguments here, each ended by a null byte, which gives an
  // independent value to compare with.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Args own;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    own.push_back(Wide(bytes.substr(start, end - start)));
    // Steps over the null. An empty argument has end equal to start and is still added.
    start = end + 1;
  }
  EXPECT_EQ(Split(GetCommandLineW()), own);
}

}  // namespace

}  // namespace win_shell_test
