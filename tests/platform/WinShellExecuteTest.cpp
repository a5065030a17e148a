/*
 * Checks which argument vectors reach the launcher when programs, documents and folders are
 * opened, and how results come back as return values and error codes. While a Recording lives,
 * Record stands in as the launcher: it stores each vector in g_runs and returns g_answer, so a
 * test can play a failed start without starting anything. Calls made outside a Recording start
 * real programs. The file URL test needs no launcher.
 */
#include "platform/WinShellExecute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WinFile.h"

namespace {

std::vector<std::vector<std::string>> g_runs;
BOOL g_answer = TRUE;

// The vector ends with a null pointer. Its strings are copied, so they can be compared after the
// launch call has returned.
BOOL Record(const char* const* argv, const char*, BOOL) {
  std::vector<std::string> run;
  for (; *argv; ++argv) run.push_back(*argv);
  g_runs.push_back(run);
  return g_answer;
}

// Resets the shared state and installs Record; the destructor takes it out again, so a later test
// does not launch into it.
struct Recording {
  Recording() {
    g_runs.clear();
    g_answer = TRUE;
    KestrinSetLauncher(Record);
  }
  ~Recording() { KestrinSetLauncher(nullptr); }
};

using Args = std::vector<std::string>;

TEST(WinShellExecuteTest, ProgramsGetArgumentVectorsNeverAShell) {
  Recording recording;
  // ShellExecuteW reports success with a value above 32.
  EXPECT_GT(reinterpret_cast<ULONG_PTR>(
                ShellExecuteW(nullptr, u"open", u"/tmp/a \"b\"; rm -rf x", nullptr, nullptr, SW_SHOW)),
            32u);
  // The leading "./" keeps xdg-open from taking the name as an option.
  EXPECT_GT(reinterpret_cast<ULONG_PTR>(ShellExecuteW(nullptr, nullptr, u"-rf", nullptr, nullptr, SW_SHOW)), 32u);
  // The parameter text splits into three arguments: a b, then c"d from the escaped quote, then
  // $(x) unexpanded.
  ShellExecuteW(nullptr, u"open", u"/usr/bin/prog", u"\"a b\" c\\\"d $(x)", nullptr, SW_SHOW);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(ShellExecuteW(nullptr, u"print", u"x", nullptr, nullptr, SW_SHOW)),
            static_cast<ULONG_PTR>(SE_ERR_NOASSOC));
  const LPCWSTR arguments[] = {u"-n", u"it's \"quoted\""};
  EXPECT_TRUE(KestrinRunProgramW(u"/usr/bin/prog", arguments, 2, nullptr));
  // Five calls were made, but the "print" verb is refused before it reaches the launcher.
  ASSERT_EQ(g_runs.size(), 4u);
  EXPECT_EQ(g_runs[0], (Args{"xdg-open", "/tmp/a \"b\"; rm -rf x"}));
  EXPECT_EQ(g_runs[1], (Args{"xdg-open", "./-rf"}));
  EXPECT_EQ(g_runs[2], (Args{"/usr/bin/prog", "a b", "c\"d", "$(x)"}));
  EXPECT_EQ(g_runs[3], (Args{"/usr/bin/prog", "-n", "it's \"quoted\""}));

  g_answer = FALSE;
  // Record sets no error code, so the test supplies the one that must turn into SE_ERR_FNF.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(ShellExecuteW(nullptr, u"open", u"/x", nullptr, nullptr, SW_SHOW)),
            static_cast<ULONG_PTR>(SE_ERR_FNF));
}

TEST(WinShellExecuteTest, AWaitedProgramAnswersHowItEnded) {
  const LPCWSTR exitOne[] = {u"-c", u"exit 1"};
  // No Recording exists yet, so these three calls try real programs.
  EXPECT_TRUE(KestrinRunProgramAndWaitW(u"true", nullptr, 0, nullptr));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(KestrinRunProgramAndWaitW(u"sh", exitOne, 2, nullptr));
  // A program that ran and ended with 1 gives this code, one that could not be started the code
  // below.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(KestrinRunProgramAndWaitW(u"kestrin-no-such-program", nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  Recording recording;
  g_answer = FALSE;
  const LPCWSTR arguments[] = {u"--attach", u"/tmp/caf\u00e9.lcp"};
  EXPECT_FALSE(KestrinRunProgramAndWaitW(u"xdg-email", arguments, 2, nullptr));
  EXPECT_EQ(g_runs, (std::vector<Args>{{"xdg-email", "--attach", "/tmp/caf\xC3\xA9.lcp"}}));
}

TEST(WinShellExecuteTest, RevealAsksTheFileManagerThenOpensTheFolder) {
  Recording recording;
  KestrinRevealInFileManagerW(u"/home/u/My Files/a,b.lcp");
  ASSERT_EQ(g_runs.size(), 1u) << "the file manager answered";
  EXPECT_EQ(g_runs[0].front(), "dbus-send");
  // The comma must be escaped as %2C, because dbus-send separates array elements at commas.
  EXPECT_EQ(g_runs[0][g_runs[0].size() - 2], "array:string:file:///home/u/My%20Files/a%2Cb.lcp");
  g_runs.clear();
  g_answer = FALSE;
  // With the file manager failing, the parent folder is opened instead. The trailing slash must
  // not count as an empty last name, or the parent would be "/home/u/-dir".
  KestrinRevealInFileManagerW(u"/home/u/-dir/");
  ASSERT_EQ(g_runs.size(), 2u);
  EXPECT_EQ(g_runs[1], (Args{"xdg-open", "/home/u"}));
}

TEST(WinShellExecuteTest, FileUrlsArePercentEncoded) {
  const auto url = [](const std::u16string& path) {
    WCHAR buffer[512];
    return KestrinGetFileUrlW(path.c_str(), 512, buffer) ? std::u16string(buffer) : u"<fail>";
  };
  EXPECT_EQ(url(u"/My Files/a.lcp"), u"file:///My%20Files/a.lcp");
  EXPECT_EQ(url(u"/a#b?c%d&e;f\"g'h"), u"file:///a%23b%3Fc%25d%26e%3Bf%22g%27h");
  EXPECT_EQ(url(u"/caf\u00e9/~x_y-z.1"), u"file:///caf%C3%A9/~x_y-z.1");
  // E9 alone is not valid UTF-8, yet it comes back as that one byte and not as %C3%A9.
  EXPECT_EQ(url(KestrinNativeToPath("/bad\xE9")), u"file:///bad%E9") << "the byte on disk, not a guess";
  // Half of a surrogate pair has no UTF-8 form, so the call fails.
  EXPECT_EQ(url(std::u16string(1, char16_t(0xD800))), u"<fail>");
}

}  // namespace
