/*
 * Drives the file dialogs and the folder browser in two ways: with answers queued in advance, and
 * with a shell script that takes zenity's place. In the queued tests each round of a dialog uses
 * up one answer, and KestrinTakeDialogCalls then yields the arguments built for each round. The
 * queue outlives a single test, so the CommonDialogs fixture resets it before and after.
 * FakeZenity builds on that fixture but switches headless mode off, so that a real process is
 * started and its recorded arguments and exit status can be checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WinCommDlg.h"
#include "platform/WinFile.h"
#include "tests/platform/PlatformTestSupport.h"

namespace {

using Args = std::vector<std::string>;
using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

std::u16string U16(const std::string& s) { return KestrinNativeToPath(s); }

// Every test runs headless with an empty queue, and leaves it so.
class CommonDialogs : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the reset already happens in headless mode.
  // The destructor's body likewise runs before the variable is restored and the folder removed.
  CommonDialogs() : headless_("KESTRIN_HEADLESS", "1") { KestrinResetDialogs(); }
  ~CommonDialogs() override { KestrinResetDialogs(); }
  void Answer(const std::string& path) { KestrinHeadlessQueueDialogAnswer(U16(path)); }
  // An answer without a value stands for the user cancelling, which is also what an empty queue
  // gives.
  void Cancel() { KestrinHeadlessQueueDialogAnswer(std::nullopt); }
  // The name may include a subfolder, but that has to exist already, as opening the stream does
  // not create it.
  std::string MakeFile(const std::string& name) {
    const std::string path = folder_.path() + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }

  ScopedEnv headless_;
  TempFolder folder_;
};

struct ArgumentCase {
  const char* what;
  bool save;
  DWORD flags;
  const char16_t* filter;  // pairs joined by '\n', turned into NULs
  // Counts from 1, so 2 moves the second filter to the front; 0 leaves the order as given.
  DWORD index;
  const char16_t* file;
  const char16_t* folder;
  // Null leaves the title argument out.
  const char16_t* title;
  Args expected;
};

TEST_F(CommonDialogs, SetUpBecomesZenityArguments) {
  // Letters in patterns become pairs such as [lL] so that they match in either case. In the last
  // row '|' in the name turns into '/', because it divides name from patterns in zenity's syntax;
  // a space inside a pattern becomes '?' and '[' becomes "[[]". Empty patterns vanish, and so does
  // a filter left without any.
  const ArgumentCase cases[] = {
      {"open with two filters",
       false,
       OFN_FILEMUSTEXIST,
       u"Profiles\n*.lcp;*.LCPP\nAll files\n*.*",
       0,
       u"",
       u"/data/in",
       u"Open profile",
       {"zenity", "--file-selection", "--title=Open profile", "--filename=/data/in/",
        "--file-filter=Profiles | *.[lL][cC][pP] *.[lL][cC][pP][pP]", "--file-filter=All files | *.*"}},
      {"save: preselected filter first, relative name in the folder",
       true,
       OFN_OVERWRITEPROMPT,
       u"Profiles\n*.lcp\nText\n*.txt",
       2,
       u"report.lcp",
       u"/d",
       nullptr,
       {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/d/report.lcp",
        "--file-filter=Text | *.[tT][xX][tT]", "--file-filter=Profiles | *.[lL][cC][pP]"}},
      {"save without prompt; '|', spaces, brackets and shell text stay data",
       true,
       0,
       u"A|B $(x)\n a b*; [x];;\nEmpty\n ",
       0,
       u"/e/f.txt",
       nullptr,
       u"-rf; `id`",
       {"zenity", "--file-selection", "--save", "--title=-rf; `id`", "--filename=/e/f.txt",
        "--file-filter=A/B $(x) | [aA]?[bB]* [[][xX]]"}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string filter(c.filter);
    for (char16_t& u : filter)
      if (u == u'\n') u = 0;
    // Together with the string's own terminator this forms the double NUL that ends a filter list.
    filter.push_back(0);
    std::vector<WCHAR> file(300, 0);
    std::copy(c.file, c.file + std::char_traits<char16_t>::length(c.file), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = c.index;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 300;
    ofn.lpstrInitialDir = c.folder;
    ofn.lpstrTitle = c.title;
    ofn.Flags = c.flags;
    EXPECT_FALSE(c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn));  // empty queue: cancelled
    // Zero tells a cancelled dialog from a failed one, as both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Taking the calls also empties the record; otherwise the count of 1 would not hold from the
    // second case on.
    const auto calls = KestrinTakeDialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.expected);
  }
}

TEST_F(CommonDialogs, ChoiceFillsTheRecordAndBadChoicesReopen) {
  const std::string chosen = MakeFile("name.lcp");
  std::vector<WCHAR> file(MAX_PATH, 0), title(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  // The shorter, older record size has to be accepted as well as the full one.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title.data();
  ofn.nMaxFileTitle = MAX_PATH;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  // Preset to a value other than the expected 0, so the check below shows that the call writes it.
  ofn.nFilterIndex = 2;
  // A missing file and a folder are refused; the dialog opens again where
  // the refused choice was.
  Answer(folder_.path() + "/missing.lcp");
  Answer(folder_.path());
  Answer(chosen);
  // A single call runs through all three answers, since a refusal reopens the dialog instead of
  // returning.
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file.data()), U16(chosen));
  // The offset of the name, just past the slash: for a folder of 6 characters it is 7.
  EXPECT_EQ(ofn.nFileOffset, folder_.path().size() + 1);
  // The extension offset points past the dot.
  EXPECT_EQ(std::u16string(file.data() + ofn.nFileExtension), u"lcp");
  EXPECT_EQ(std::u16string(title.data()), u"name.lcp");
  EXPECT_EQ(ofn.nFilterIndex, 0u);  // zenity does not say which filter was shown
  const auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  // The arguments end with the starting path here because no filter is set to follow it.
  EXPECT_EQ(calls[1].back(), "--filename=" + folder_.path() + "/missing.lcp");

  // Cancelling leaves the record alone and is no error.
  Cancel();
  // A marker that would be lost if cancelling touched the buffer.
  file[0] = u'k';
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(file[0], u'k');
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // A size that matches neither form of the record is refused before any dialog is shown as an
  // answer.
  ofn.lStructSize = 40;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(CommonDialogs, SaveAddsTheDefaultExtensionAndReportsShortBuffers) {
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = u"LCP";
  ofn.Flags = OFN_PATHMUSTEXIST;
  Answer(folder_.path() + "/no/such/folder/x");  // its folder is missing: refused
  Answer(folder_.path() + "/report");
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  // The default extension is added exactly as written, capitals included.
  EXPECT_EQ(std::u16string(file.data()), U16(folder_.path() + "/report.LCP"));
  Answer(folder_.path() + "/report.txt");
  // A name that already has an extension keeps it, even though it differs from the default one.
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file.data()), U16(folder_.path() + "/report.txt"));

  const std::string longName = folder_.path() + "/" + std::string(40, 'n') + ".txt";
  // The file name alone is 44 characters, so it cannot fit into 20 whatever the folder is.
  ofn.nMaxFile = 20;
  Answer(longName);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // On a short buffer its first unit holds the size needed, counting the NUL.
  EXPECT_EQ(file[0], longName.size() + 1);
}

TEST_F(CommonDialogs, SeveralFilesComeBackAsAFolderAndNames) {
  using namespace std::string_literals;
  const std::string a = MakeFile("a.dng"), b = MakeFile("b c.dng");
  std::filesystem::create_directory(folder_.path() + "/sub");
  const std::string nested = MakeFile("sub/d.dng");
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  const std::u16string folder = U16(folder_.path());
  // All three paths form one answer to one dialog, whereas separate Answer calls would serve
  // separate rounds.
  KestrinHeadlessQueueDialogAnswers({U16(a), U16(b), U16(nested)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  // The s suffix keeps the NULs inside the literal, where a plain one would end at the first.
  // Names are relative to the common folder, so the nested file keeps its "sub/", and a double NUL
  // ends the list.
  const std::u16string expected = folder + u"\0a.dng\0b c.dng\0sub/d.dng\0\0"s;
  EXPECT_EQ(std::u16string(file.data(), expected.size()), expected);
  // With several files the offset points past the NUL after the folder, at the first name.
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
  auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][2], "--multiple");

  // One file comes back as one path; a missing one of several reopens.
  KestrinHeadlessQueueDialogAnswers({U16(a), U16(folder_.path() + "/gone.dng")});
  Answer(a);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file.data()), U16(a));
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
  EXPECT_EQ(KestrinTakeDialogCalls().size(), 2u);

  // The list needs the folder's length plus 16: 1 for its NUL, 6 and 8 for the names with theirs,
  // and 1 to end the list. Ten is too few.
  ofn.nMaxFile = static_cast<DWORD>(folder.size() + 10);
  KestrinHeadlessQueueDialogAnswers({U16(a), U16(b)});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
}

// A hook that hides, then rejects, then takes a choice.
struct HookLog {
  // Notification codes in the order of arrival, so that the test can compare the whole sequence.
  std::vector<UINT> codes;
  std::vector<std::u16string> included;
  int initDialogs = 0;
  HWND dialog = nullptr;
  // The path that the hook answers with 0 when asked whether to include it.
  std::u16string hidden;
  // The path that the hook turns down at the final OK.
  std::u16string refused;
};
// Hook finds its log through this pointer, which must be set before a dialog with the hook opens.
HookLog* g_log = nullptr;

UINT_PTR Hook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ++g_log->initDialogs;
    g_log->dialog = dialog;
    return 0;
  }
  if (message != WM_NOTIFY) return 0;
  // Both notification records used here begin with an NMHDR, so the code can be read first and the
  // fitting cast chosen after it.
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  g_log->codes.push_back(header->code);
  if (header->code == CDN_INCLUDEITEM) {
    WCHAR path[MAX_PATH];
    EXPECT_TRUE(
        SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(reinterpret_cast<const OFNOTIFYEXW*>(lParam)->pidl), path));
    g_log->included.push_back(path);
    // Zero leaves the item out and any other value keeps it.
    return g_log->included.back() == g_log->hidden ? 0 : 1;
  }
  if (header->code == CDN_FILEOK) {
    const bool reject = std::u16string(reinterpret_cast<const OFNOTIFYW*>(lParam)->lpOFN->lpstrFile) == g_log->refused;
    // A dialog hook reports its verdict through DWLP_MSGRESULT, and the nonzero return value says
    // that it has handled the message; both are set to agree.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, reject ? 1 : 0);
    return reject ? 1 : 0;
  }
  return 0;
}

TEST_F(CommonDialogs, HooksSeeTheDialogAndMayRejectChoices) {
  const std::string hidden = MakeFile("hidden.lcp");
  const std::string refused = MakeFile("refused.lcp");
  const std::string taken = MakeFile("taken.lcp");
  HookLog log;
  log.hidden = U16(hidden);
  log.refused = U16(refused);
  g_log = &log;
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLEINCLUDENOTIFY | OFN_FILEMUSTEXIST;
  ofn.lpfnHook = Hook;
  // The three answers are used within one call, in this order.
  Answer(hidden);
  Answer(refused);
  Answer(taken);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file.data()), U16(taken));
  // The hook sees one dialog however many rounds it takes.
  EXPECT_EQ(log.initDialogs, 1);
  // After CDN_INITDONE the hidden file gets only the include question and never reaches OK. The
  // refused and the taken file each get both, which makes six codes.
  EXPECT_EQ(log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_INCLUDEITEM, CDN_INCLUDEITEM, CDN_FILEOK, CDN_INCLUDEITEM,
                                          CDN_FILEOK}));
  EXPECT_EQ(log.included, (std::vector<std::u16string>{U16(hidden), U16(refused), U16(taken)}));
  EXPECT_FALSE(IsWindow(log.dialog));  // the stand-in window is gone
  // The log is a local variable, so the pointer must not outlive this test.
  g_log = nullptr;

  // The hook flag is still set, and without a function it is an error instead of being ignored.
  ofn.lpfnHook = nullptr;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
}

// The browse callback: sets the caption, button text and selection, and
// enables OK only for folders.
int Browse(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  // This value is the lParam of the BROWSEINFOW record, here the address of the test's vector.
  auto* seen = reinterpret_cast<std::vector<std::u16string>*>(data);
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(window, u"Pick a folder");
    SendMessageW(window, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(u"Use"));
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(u"/start"));
  } else if (message == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH];
    SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
    seen->push_back(path);
    const DWORD a = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the folder test by itself, so it is
    // ruled out first.
    SendMessageW(window, BFFM_ENABLEOK, 0, a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
  }
  return 0;
}

TEST_F(CommonDialogs, FolderBrowserReopensUntilTheCallbackEnablesOk) {
  const std::string file = MakeFile("plain.txt");
  std::vector<std::u16string> seen;
  WCHAR name[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.pszDisplayName = name;
  info.lpszTitle = u"Where?";
  info.lpfn = Browse;
  info.lParam = reinterpret_cast<LPARAM>(&seen);
  // The callback disables OK for a plain file, which forces a second round; the folder then
  // enables it.
  Answer(file);
  Answer(folder_.path());
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  // The returned list belongs to the caller.
  CoTaskMemFree(list);
  EXPECT_EQ(std::u16string(path), U16(folder_.path()));
  // The display name is the last part of the path only.
  EXPECT_EQ(std::u16string(name), U16(std::filesystem::path(folder_.path()).filename().string()));
  EXPECT_EQ(seen, (std::vector<std::u16string>{U16(file), U16(folder_.path())}));
  const auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  // The caption set by the callback wins over lpszTitle, and the selection "/start" gains a slash.
  EXPECT_EQ(calls[0],
            (Args{"zenity", "--file-selection", "--directory", "--title=Pick a folder", "--filename=/start/"}));
  // The second round starts from the refused choice, again with a slash although it is a file.
  EXPECT_EQ(calls[1].back(), "--filename=" + file + "/");

  // Without a caption the prompt is the title; cancelling answers null.
  info.lpfn = nullptr;
  Cancel();
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(KestrinTakeDialogCalls().at(0), (Args{"zenity", "--file-selection", "--directory", "--title=Where?"}));
}

TEST_F(CommonDialogs, ItemListsCarryPaths) {
  // At 401 characters the path exceeds MAX_PATH, the size that SHGetPathFromIDListW takes for
  // granted.
  const std::u16string longPath = u"/" + std::u16string(400, u'p');
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(longPath.c_str());
  ASSERT_NE(list, nullptr);
  WCHAR shortBuffer[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDListW(list, shortBuffer));  // longer than MAX_PATH
  // The failed call must leave an empty string and not a shortened path.
  EXPECT_EQ(shortBuffer[0], 0);
  std::vector<WCHAR> buffer(1000);
  // This variant is told the buffer's size, so the long path fits.
  ASSERT_TRUE(SHGetPathFromIDListEx(list, buffer.data(), 1000, 0));
  EXPECT_EQ(std::u16string(buffer.data()), longPath);
  ILFree(list);
  EXPECT_EQ(ILCreateFromPathW(u""), nullptr);
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, shortBuffer));
}

// zenity itself replaced by a program of the test's own that records its
// arguments and answers as told.
class FakeZenity : public CommonDialogs {
 protected:
  // The base class is built first, so folder_ is ready for the initialisers. The folder goes to
  // the front of PATH so that the script is found before an installed zenity, and the rest is kept
  // for the commands the script runs. KESTRIN_HEADLESS goes from the base's "1" to "0" and returns
  // to "1" before the base destructor resets the queue.
  FakeZenity()
      : path_("PATH", folder_.path() + ":" + std::getenv("PATH")),
        display_("DISPLAY", ":99"),
        onDisplay_("KESTRIN_HEADLESS", "0"),
        args_("FAKE_ZENITY_ARGS", folder_.path() + "/args") {
    const std::string program = folder_.path() + "/zenity";
    std::ofstream(program) << "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > \"$FAKE_ZENITY_ARGS\"\n"
                              "case \"$FAKE_ZENITY_MODE\" in\n"
                              "  cancel) exit 1 ;;\n"
                              "  fail) exit 255 ;;\n"
                              "  slow) sleep 30; echo /kestrin-not-killed/x ;;\n"
                              "  *) printf '%s\\n' \"$FAKE_ZENITY_MODE\" ;;\n"
                              "esac\n";
    ::chmod(program.c_str(), 0700);
  }
  // The script prints one argument per line and leaves out its own name, so these lists lack the
  // leading "zenity" of the queued tests.
  Args Recorded() {
    Args args;
    std::ifstream in(folder_.path() + "/args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  ScopedEnv path_, display_, onDisplay_, args_;
};

TEST_F(FakeZenity, RunsWithAnArgumentVectorAndReadsTheAnswer) {
  ASSERT_TRUE(KestrinDialogsOnDisplay());
  const std::string chosen = MakeFile("caf\xe9 \xff.lcp");  // not UTF-8: carried losslessly
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  // Run through a shell, this title would create a file named x; the last check looks for it in
  // the working directory.
  ofn.lpstrTitle = u"$(touch x); \"q\"";
  struct ModeCase {
    const char* mode;
    BOOL result;
    DWORD error;
  };
  for (const ModeCase& c : {ModeCase{chosen.c_str(), TRUE, 0}, ModeCase{"cancel", FALSE, 0},
                            ModeCase{"fail", FALSE, CDERR_INITIALIZATION}}) {
    SCOPED_TRACE(c.mode);
    // Lives for one round of the loop, and the script inherits it when the dialog starts it.
    ScopedEnv mode("FAKE_ZENITY_MODE", std::string(c.mode));
    file[0] = 0;
    EXPECT_EQ(GetOpenFileNameW(&ofn), c.result);
    // Exit status 1 means cancelled and leaves no error, while 255 is reported as a failure to
    // start the dialog.
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    EXPECT_EQ(Recorded(), (Args{"--file-selection", "--title=$(touch x); \"q\""}));
    std::string native;
    KestrinPathToNative(file.data(), native);
    // The buffer was emptied before the call, so it stays empty unless a file was chosen.
    EXPECT_EQ(native, c.result ? chosen : "");
  }
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(FakeZenity, SeveralFilesAreSplitAtTheSeparator) {
  using namespace std::string_literals;
  const std::string a = MakeFile("a.dng"), b = MakeFile("b.dng");
  // The reply joins the two paths with the byte 1F, the same separator that the dialog must have
  // asked for.
  ScopedEnv mode("FAKE_ZENITY_MODE", a + "\x1f" + b);
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(Recorded(), (Args{"--file-selection", "--multiple", "--separator=\x1f"}));
  const std::u16string expected = U16(folder_.path()) + u"\0a.dng\0b.dng\0\0"s;
  EXPECT_EQ(std::u16string(file.data(), expected.size()), expected);
}

TEST_F(FakeZenity, QuitEndsTheDialogAndIsPostedAgain) {
  ScopedEnv mode("FAKE_ZENITY_MODE", std::string("slow"));
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  // The quit message is already waiting when the dialog opens, so the dialog has to notice it
  // while the script is still sleeping.
  PostQuitMessage(7);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));  // zenity was stopped before it answered
  MSG msg;
  // The dialog must put the message back for the program's own loop, with its exit code of 7
  // intact.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

}  // namespace
