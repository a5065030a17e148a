/*
 * Drives the open, save and folder choosers without a user: a test queues the answers a dialog
 * will receive, runs it, then compares the result and the recorded zenity command line with what
 * it expects. Answers and recorded calls live in process-wide state, so an answer must be queued
 * before the run that consumes it, and the fixture resets that state around each test. The tests
 * that need no answers check the pieces directly: filter strings, localised texts, hook replies,
 * filter preselection and item-list conversion. Across the dialogs, a cancelled run must leave the
 * caller's output arguments as they were.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/files/CChooseFolder.h"
#include "framework/core/files/COpenFile.h"
#include "framework/core/files/CSaveFile.h"
#include "framework/core/files/IDListPaths.h"
#include "framework/core/process/CProcess.h"
#include "platform/WinFile.h"
#include "tests/framework/core/FilesTestSupport.h"

namespace Tarvo {
namespace {

using Args = std::vector<std::string>;

// Packs four characters into one number, first character highest: "LCP " becomes 0x4C435020. The
// array of five counts the terminator, so a text of another length does not compile, and shorter
// extensions are padded with spaces. The step through uint8_t keeps a character above 0x7F from
// sign-extending over its neighbours.
constexpr std::uint32_t Code(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint8_t(c[3]);
}

CFileFilter Filter(const char* name, std::vector<std::uint32_t> extensions, std::uint32_t type = Code("TEXT")) {
  CFileFilter filter(CString(name), type, CFileFilter::kAnyCreator, 0);
  // Clearing first makes the list hold exactly the given extensions, so an empty vector yields a
  // filter without any, which the filter string test relies on.
  filter.ClearExtensions();
  for (std::uint32_t e : extensions) filter.AddExtension(e);
  return filter;
}

std::string Text(const CString& s) { return s.ToUTF8String(); }
std::string PathOf(const CVolEntry& e) { return Text(e.GetPath()); }

// Headless dialogs with an empty answer queue, over a private folder.
class FileDialogs : public ::testing::Test {
 protected:
  // The environment variable is set before any dialog exists, and the reset drops answers and
  // calls left over from elsewhere in the process. mkdtemp writes the unique name over the X
  // characters, so the pattern has to be a writable array and not a pointer to a literal.
  void SetUp() override {
    setenv("KESTRIN_HEADLESS", "1", 1);
    KestrinResetDialogs();
    char pattern[] = "/tmp/kestrin-dialogs-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    KestrinResetDialogs();
    std::filesystem::remove_all(folder_);
  }
  std::string MakeFile(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before its path is handed out.
    std::ofstream(path) << "x";
    return path;
  }
  static void Answer(const std::string& path) { KestrinHeadlessQueueDialogAnswer(KestrinNativeToPath(path)); }
  // An empty optional stands for the user dismissing the dialog, as opposed to a queued path.
  static void Cancel() { KestrinHeadlessQueueDialogAnswer(std::nullopt); }
  // Takes the recorded calls, which empties the record, so a loop can expect exactly one call per
  // round. With no call it returns an empty list, so the caller's comparison fails instead of
  // indexing past the end.
  static Args OnlyCall() {
    auto calls = KestrinTakeDialogCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Args{} : calls[0];
  }

  std::string folder_;
};

TEST(NavigatorTest, FilterStringHoldsNamedFiltersWithExtensions) {
  struct Case {
    const char* what;
    std::vector<CFileFilter> filters;
    std::u16string wide;
  };
  // The expected strings carry explicit lengths because they contain zeros that would otherwise
  // end them early. "Profiles" (8), a zero, "*.LCP;*.LCPP" (12) and two closing zeros make 23.
  // With nothing usable to list, the two zeros alone remain.
  const Case cases[] = {
      {"no filters", {}, std::u16string(2, 0)},
      {"lcp and lcpp",
       {Filter("Profiles", {Code("LCP "), Code("LCPP")})},
       std::u16string(u"Profiles\0*.LCP;*.LCPP\0\0", 23)},
      {"unnamed and extensionless ones left out",
       {Filter("", {Code("TXT ")}), Filter("No extensions", {}), Filter("$$$/Test/Tiff=TIFF", {Code("TIF ")})},
       std::u16string(u"TIFF\0*.TIF\0\0", 12)},
      {"only unusable ones", {Filter("", {Code("TXT ")})}, std::u16string(2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COpenFile dialog(nullptr, 0, 0);
    for (const CFileFilter& f : c.filters) dialog.AddFilter(f);
    CWideBlock wide;
    dialog.BuildFilterString(wide);
    EXPECT_EQ(std::u16string(wide.Elements(), wide.GetCount()), c.wide);
    CANSIBlock ansi;
    dialog.BuildFilterStringANSI(ansi);
    ASSERT_EQ(ansi.GetCount(), wide.GetCount());
    // With ASCII text both forms have equal length and can be compared by index. Going through
    // uint8_t stops a negative char from widening to a different char16_t.
    for (std::uint32_t i = 0; i < wide.GetCount(); ++i) EXPECT_EQ(char16_t(std::uint8_t(ansi[i])), wide[i]);
  }
  COpenFile dialog(nullptr, 0, 0);
  dialog.AddFilter(CFileFilter(CString::FromUTF8("Caf\xC3\xA9"), 0, 0, Code("CAF ")));
  CANSIBlock ansi;
  dialog.BuildFilterStringANSI(ansi);
  // The two UTF-8 bytes of the accented letter become the single byte 0xE9; the fifth character
  // compared is the terminating zero.
  EXPECT_EQ(std::string(ansi.Elements(), 5), std::string("Caf\xE9", 5));
  EXPECT_TRUE(dialog.GetFilter(0).SharesRecordWith(dialog.GetFilter(0)));
}

TEST(NavigatorTest, TextsAreLocalisedAndEmptyOnesCleared) {
  // Supplies a process name in the localisable form, of which the part after the equals sign is
  // expected back.
  struct Named : CProcess {
    void GetProcessName(CString& name) override { name = "$$$/Test/ProcessName=Profiler"; }
  };
  {
    // The inner scope ends this dialog before a process exists, so the missing client name is seen
    // without one.
    COpenFile dialog(nullptr, 0, 0);
    EXPECT_EQ(dialog.GetClientName(), nullptr);  // no process
  }
  Named process;
  COpenFile dialog(nullptr, 0x20, Code("Kstn"));
  ASSERT_NE(dialog.GetClientName(), nullptr);
  EXPECT_EQ(Text(*dialog.GetClientName()), "Profiler");
  EXPECT_EQ(dialog.GetFileType(), Code("****"));
  EXPECT_EQ(dialog.GetCreator(), Code("Kstn"));
  dialog.SetTitle(CString("$$$/Test/OpenTitle=Open a profile"));
  ASSERT_NE(dialog.GetTitle(), nullptr);
  EXPECT_EQ(Text(*dialog.GetTitle()), "Open a profile");
  // An empty title must read back as null, not as an empty string, so that "no title" has a single
  // form.
  dialog.SetTitle(CString(""));
  EXPECT_EQ(dialog.GetTitle(), nullptr);
  dialog.SetMessage(CString("Pick"));
  dialog.SetMessage(CString("Pick again"));
  EXPECT_EQ(Text(*dialog.GetMessage()), "Pick again");
  dialog.SetDirectory(CDirectory(CPathText("/tmp")));
  EXPECT_EQ(PathOf(*dialog.GetDirectory()), "/tmp/");
  dialog.ClearDirectory();
  EXPECT_EQ(dialog.GetDirectory(), nullptr);
}

TEST_F(FileDialogs, OpenReturnsTheChosenFolderAndName) {
  const std::string chosen = MakeFile("lens.lcp");
  COpenFile dialog(nullptr, 0, 0);
  dialog.SetTitle(CString("Open profile"));
  // The folder is set without a trailing slash but is expected with one, both in the result and in
  // the argument. The pattern spells each letter in both cases, so "LCP " also matches lens.lcp.
  dialog.SetDirectory(CDirectory(CPathText(CString(folder_.c_str()))));
  dialog.AddFilter(Filter("Profiles", {Code("LCP ")}));
  Answer(chosen);
  CDirectory folder;
  CString name;
  ASSERT_TRUE(dialog.Run(folder, name));
  EXPECT_EQ(PathOf(folder), folder_ + "/");
  EXPECT_EQ(Text(name), "lens.lcp");
  EXPECT_EQ(OnlyCall(), (Args{"zenity", "--file-selection", "--title=Open profile", "--filename=" + folder_ + "/",
                              "--file-filter=Profiles | *.[lL][cC][pP]"}));

  Answer(chosen);
  CFile file;
  ASSERT_TRUE(dialog.ChooseFile(file));
  EXPECT_EQ(PathOf(file), chosen);

  Cancel();
  EXPECT_FALSE(dialog.ChooseFile(file));
  // The cancel was used up by the call before, so this run finds no answer at all and must behave
  // like a cancel. The checks after it show that file and name keep their earlier values.
  EXPECT_FALSE(dialog.Run(folder, name));  // empty queue
  EXPECT_EQ(PathOf(file), chosen);
  EXPECT_EQ(Text(name), "lens.lcp");
}

// The file goes away while the dialog is still open.
class VanishingOpen : public COpenFile {
 public:
  VanishingOpen() : COpenFile(nullptr, 0, 0) {}
  std::string doomed;
  // Deletes the file when the dialog asks whether to list an item, after the choice is queued but
  // before Run returns. The message is tested first because lParam points to an NMHDR only for
  // WM_NOTIFY. The base class still gives the reply.
  std::int32_t HandleHookMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, bool wide) override {
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == CDN_INCLUDEITEM) std::remove(doomed.c_str());
    return COpenFile::HandleHookMessage(w, m, wp, lp, wide);
  }
};

TEST_F(FileDialogs, OpenThrowsWhenTheChoiceIsGoneAndHooksStopAnswering) {
  VanishingOpen dialog;
  dialog.doomed = MakeFile("gone.lcp");
  Answer(dialog.doomed);
  CDirectory folder;
  CString name("kept");
  // A choice that no longer exists is an error, not a cancel: Run throws, and the name stays
  // untouched.
  EXPECT_EQ(test::SystemErrorOf([&] { dialog.Run(folder, name); }), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Text(name), "kept");
  NMHDR include{nullptr, 0, CDN_INCLUDEITEM};
  // The static hook answers 0 here although a dialog's own handler answers 1 to the same
  // notification, which shows that the throw left no dialog connected to the hook.
  EXPECT_EQ(COpenFile::HookProcedure(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&include)), 0u);
}

TEST(OpenFileTest, HookShowsEveryItem) {
  COpenFile dialog(nullptr, 0, 0);
  struct Case {
    UINT message;
    UINT code;
    std::int32_t answer;
  };
  // The last case pairs the include code with another message: the code counts only under
  // WM_NOTIFY.
  for (const Case& c : {Case{WM_NOTIFY, CDN_INCLUDEITEM, 1}, Case{WM_NOTIFY, CDN_INITDONE, 0},
                        Case{WM_NOTIFY, CDN_FILEOK, 0}, Case{WM_INITDIALOG, CDN_INCLUDEITEM, 0}}) {
    NMHDR header{nullptr, 0, c.code};
    EXPECT_EQ(dialog.HandleHookMessage(nullptr, c.message, 0, reinterpret_cast<LPARAM>(&header), true), c.answer);
  }
}

TEST(SaveFileTest, PreselectsTheFilterThatFitsTheType) {
  const std::vector<CFileFilter> filters{Filter("Text", {Code("TXT ")}), Filter("Profiles", {Code("LCP ")}),
                                         Filter("Other profiles", {Code("LCP ")}, Code("PROF"))};
  struct Case {
    const char* what;
    CFileFilter type;
    std::uint32_t index;
  };
  // The index counts from 1, and 0 means no filter fits. Both the type and one extension must
  // match, with letter case ignored: "txt " finds "TXT ". A PROF type with "LCP " passes over the
  // second filter, whose type is TEXT, and gives 3.
  const Case cases[] = {
      {"second filter's extension", Filter("", {Code("LCP "), Code("XMP ")}), 2},
      {"first one", Filter("", {Code("txt ")}), 1},
      {"type must match too", Filter("", {Code("LCP ")}, Code("PROF")), 3},
      {"nothing fits", Filter("", {Code("JPG ")}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PreselectedFilterIndex(filters, c.type), c.index);
  }
}

TEST_F(FileDialogs, SaveProposesANameAndAnExtension) {
  struct Case {
    const char* what;
    std::string proposed;
    std::uint32_t options;
    std::string answer;
    Args arguments;  // after "zenity --file-selection --save"
    std::string name;
  };
  const std::string longName(5000, 'n');
  // An answer without an extension gets one in capitals, from the proposed name if it has one,
  // else from the filter: "other" becomes "other.XMP" after the proposal "report.xmp". An answer
  // with its own extension is kept, as "short.lcp" is. The suppress option removes
  // --confirm-overwrite from the command.
  const Case cases[] = {
      {"extension from the name",
       "report.xmp",
       0,
       folder_ + "/other",
       {"--confirm-overwrite", "--filename=report.xmp", "--file-filter=Profiles | *.[lL][cC][pP]"},
       "other.XMP"},
      {"extension from the first filter",
       "report",
       CNavigator::kSuppressReplacePrompt,
       folder_ + "/report",
       {"--filename=report", "--file-filter=Profiles | *.[lL][cC][pP]"},
       "report.LCP"},
      {"a long proposal is passed whole",
       longName,
       CNavigator::kSuppressReplacePrompt,
       folder_ + "/short.lcp",
       {"--filename=" + longName, "--file-filter=Profiles | *.[lL][cC][pP]"},
       "short.lcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSaveFile dialog(nullptr, c.options, 0);
    dialog.AddFilter(Filter("Profiles", {Code("LCP ")}));
    Answer(c.answer);
    CDirectory folder;
    CString name(c.proposed.c_str());
    ASSERT_TRUE(dialog.Run(Filter("", {Code("LCP ")}), folder, name, nullptr, nullptr, 0));
    EXPECT_EQ(PathOf(folder), folder_ + "/");
    EXPECT_EQ(Text(name), c.name);
    Args expected{"zenity", "--file-selection", "--save"};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    Args got = OnlyCall();
    // The current folder makes the relative proposal absolute.
    for (std::string& a : got) {
      const std::string cwd = std::filesystem::current_path().string() + "/";
      // The prefix "--filename=" is 11 characters long, so the cut drops it together with the
      // current folder, and the prefix is then put back: "--filename=/work/report" run in /work
      // becomes "--filename=report".
      if (a.rfind("--filename=" + cwd, 0) == 0) a = "--filename=" + a.substr(11 + cwd.size());
    }
    EXPECT_EQ(got, expected);
  }
  CSaveFile dialog(nullptr, 0, 0);
  dialog.SetSuppressReplacePrompt(true);
  EXPECT_EQ(dialog.GetOptions(), static_cast<std::uint32_t>(CNavigator::kSuppressReplacePrompt));
  Cancel();
  CDirectory folder(CPathText("/tmp"));
  CString name("kept");
  EXPECT_FALSE(dialog.Run(CFileFilter(), folder, name, nullptr, nullptr, 0));
  EXPECT_EQ(Text(name), "kept");
  EXPECT_EQ(PathOf(folder), "/tmp/");
}

class TemplateSave : public CSaveFile {
 public:
  explicit TemplateSave(std::uint16_t id) : CSaveFile(nullptr, 0, 0) { SetTemplate(id); }
};

std::vector<std::pair<HWND, std::intptr_t>> g_initialised;
void Initialised(HWND dialog, std::intptr_t data) {
  // The call is recorded before the throw, so the failing case still counts as one call.
  g_initialised.emplace_back(dialog, data);
  if (data == 2) throw std::runtime_error("callback failure");
}

TEST_F(FileDialogs, SaveCallbackRunsOnceWithATemplate) {
  struct Case {
    std::uint16_t templateID;
    CSaveFile::Callback callback;
    std::intptr_t data;
    std::size_t calls;
  };
  // Needs more than 32 bits, so a callback value narrowed on its way through the dialog would fail
  // the comparison.
  const std::intptr_t pointerSized = static_cast<std::intptr_t>(0x7FFF12345678);
  // The callback runs only when there is both a template and a callback. In the last case it
  // throws, yet Run must still return true with the user's choice.
  for (const Case& c : {Case{300, Initialised, pointerSized, 1}, Case{0, Initialised, 1, 0}, Case{300, nullptr, 1, 0},
                        Case{300, Initialised, 2, 1}}) {
    SCOPED_TRACE(c.data);
    g_initialised.clear();
    TemplateSave dialog(c.templateID);
    Answer(folder_ + "/x.lcp");
    CDirectory folder;
    CString name("x.lcp");
    EXPECT_TRUE(dialog.Run(CFileFilter(), folder, name, nullptr, c.callback, c.data));
    ASSERT_EQ(g_initialised.size(), c.calls);
    if (c.calls) {
      EXPECT_NE(g_initialised[0].first, nullptr);
      EXPECT_EQ(g_initialised[0].second, c.data);
    }
  }
}

// Returning true accepts the folder. The void pointer carries the test's counter, so the number of
// times a folder was turned down can be checked afterwards.
bool NotNamedRefused(const CDirectory& folder, void* refusals) {
  if (Text(folder.GetName()) != "refused") return true;
  ++*static_cast<int*>(refusals);
  return false;
}

TEST_F(FileDialogs, FolderChooserTakesOnlyAcceptedFolders) {
  const std::string file = MakeFile("plain.txt");
  std::filesystem::create_directory(folder_ + "/refused");
  std::filesystem::create_directory(folder_ + "/taken");
  CChooseFolder dialog(nullptr, CNavigator::kNoNewFolderButton, 0);
  dialog.SetTitle(CString("Choose output"));
  dialog.SetActionButtonLabel(CString("$$$/Test/Use=Use folder"));
  dialog.SetMessage(CString("Where do profiles go?"));
  dialog.SetDirectory(CDirectory(CPathText(CString(folder_.c_str()))));
  int refusals = 0;
  dialog.SetCallback(NotNamedRefused, &refusals);
  // Only the last answer is acceptable, so one Run opens the dialog four times. The plain file and
  // the missing folder are turned down without counting as refusals by the callback, hence the
  // count of 1.
  for (const std::string& answer : {file, folder_ + "/missing", folder_ + "/refused", folder_ + "/taken"})
    Answer(answer);
  CDirectory chosen;
  ASSERT_TRUE(dialog.Run(chosen));
  EXPECT_EQ(PathOf(chosen), folder_ + "/taken/");
  EXPECT_EQ(refusals, 1);
  const auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 4u);
  // The action label stays unsaid: zenity's folder selection refuses --ok-label.
  EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--directory", "--title=Choose output",
                            "--filename=" + folder_ + "/"}));
  // The fourth dialog starts in the folder just refused, not in the one set at the beginning.
  EXPECT_EQ(calls[3].back(), "--filename=" + folder_ + "/refused/");

  Cancel();
  EXPECT_FALSE(dialog.Run(chosen));
  EXPECT_EQ(PathOf(chosen), folder_ + "/taken/");

  // Nothing a callback throws crosses the browser.
  dialog.SetCallback([](const CDirectory&, void*) -> bool { throw std::runtime_error("no"); }, nullptr);
  EXPECT_EQ(CChooseFolder::BrowseCallback(nullptr, BFFM_SELCHANGED, 0, reinterpret_cast<LPARAM>(&dialog)), 0);
  // Zero data means no dialog is attached, and the callback must answer 0 for that too.
  EXPECT_EQ(CChooseFolder::BrowseCallback(nullptr, BFFM_SELCHANGED, 0, 0), 0);
}

TEST(IDListPathsTest, FoldersFromItemLists) {
  CDirectory folder(CPathText("/tmp"));
  // A null list is reported as failure and must leave the folder as it was.
  EXPECT_FALSE(DirectoryFromIDList(nullptr, folder));
  EXPECT_EQ(PathOf(folder), "/tmp/");
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(u"/var/lib");
  ASSERT_TRUE(DirectoryFromIDList(list, folder));
  EXPECT_EQ(PathOf(folder), "/var/lib/");
  // The list comes from ILCreateFromPathW and belongs to the test, so it is freed here after the
  // conversion has used it.
  ILFree(list);
}

}  // namespace
}  // namespace Tarvo
