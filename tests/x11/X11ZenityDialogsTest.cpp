// The common dialogs as the installed zenity runs them: every kind of
// command line the layer builds (open one file, several, save with the
// replace question, choose a folder; each with a title, a start, filters
// and an owner) must bring up zenity's window, owned by the window it was
// opened for; an option zenity refused would end it at once instead. A
// zenity that refuses is reported to the program with what it said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinCommDlg.h"
#include "platform/WinFile.h"
#include "platform/WinUser.h"
#include "platform/WinUserBackend.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Pump.h"

namespace x11_zenity_dialogs_test {

namespace {

// Drives the real zenity through the Windows-style dialog calls and checks what appears on the X
// display. Each dialog call blocks the test's thread, so a Watcher started beforehand looks for
// the window by title over its own X connection, compares its owner, and presses Escape to let the
// call return. Finish then joins that thread and hands back what it saw. Refusals arrive through
// RecordFailure in this list, which the fixture empties before a test and the first test empties
// after each case.
std::vector<std::u16string> g_failures;

void RecordFailure(HWND, const std::u16string& reason) { g_failures.push_back(reason); }

// Xlib hands back format 32 data as an array of unsigned long, even where a long has 64 bits,
// hence the cast. A missing property or another type gives an empty vector. The buffer is freed
// outside the check because Xlib may allocate one even when the type does not match.
std::vector<unsigned long> Longs(Display* d, ::Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && actual == type && format == 32)
    values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return values;
}

// The managed window named `title`, or 0.
::Window Named(Display* d, const std::string& title) {
  // The window manager keeps this list on the root window, so a window counts here once it is
  // managed, not merely created. The title must match exactly.
  for (unsigned long client : Longs(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
    char* name = nullptr;
    const bool same = XFetchName(d, client, &name) && name && title == name;
    if (name) XFree(name);
    if (same) return client;
  }
  return 0;
}

// Written by the watcher's thread and read after the join, so plain bools are enough.
struct Seen {
  bool shown = false;
  bool owned = false;
};

// Waits for zenity's window while the dialog runs on this thread; once it
// is up and owned by `owner` (or the wait ends), Escape cancels it.
class Watcher {
 public:
  // The thread starts in the body, when the other members it reads are already built. Finish must
  // be called once before destruction: destroying a joinable std::thread ends the program.
  Watcher(std::string title, ::Window owner) : fTitle(std::move(title)), fOwner(owner) {
    fThread = std::thread([this] { Watch(); });
  }
  Seen Finish() {
    // Stops the search early when the dialog call returned without a window, so a refusal does not
    // cost the full 30 seconds.
    fDone = true;
    fThread.join();
    return fSeen;
  }

 private:
  void Watch() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ::Window dialog = 0;
    while (!fDone && std::chrono::steady_clock::now() < end) {
      if (!dialog && (dialog = Named(d, fTitle))) fSeen.shown = true;
      if (dialog) {
        ::Window parent = 0;
        // The owner hint may be set after the window is listed, so it is read again every 50 ms
        // until it names fOwner.
        fSeen.owned = XGetTransientForHint(d, dialog, &parent) && parent == fOwner;
        if (fSeen.owned) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    // Runs for a window with the wrong owner too; without the Escape the dialog call would go on
    // blocking the test.
    if (dialog) {
      const std::string id = std::to_string(dialog);
      // With --sync xdotool waits until the window is active; timeout bounds that wait to 8
      // seconds.
      kestrin_test::RunProgram({"timeout", "8", "xdotool", "windowactivate", "--sync", id});
      kestrin_test::RunProgram({"xdotool", "key", "--window", id, "Escape"});
      // With --window xdotool sends a synthetic event, which a program may ignore, so a second
      // Escape goes as ordinary key input to whatever has the focus.
      kestrin_test::RunProgram({"xdotool", "key", "Escape"});
    }
  }

  std::string fTitle;
  ::Window fOwner;
  std::atomic<bool> fDone{false};
  Seen fSeen;
  std::thread fThread;
};

int Browse(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SendMessageW(window, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(u"Select"));
    // TRUE says that data is a path string and not an item list; it is the folder passed in
    // info.lParam.
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

class ZenityDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KestrinDialogsOnDisplay());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"KestrinZenityOwner";
    RegisterClassW(&wc);
    fOwner = CreateWindowExW(0, u"KestrinZenityOwner", u"zenity owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400,
                             300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(fOwner, nullptr);
    // Zenity's owner hint is compared with this X id, so the window must have one before a test
    // starts.
    x11_test::PumpUntil([&] { return KestrinBackendWindowId(fOwner) != 0; });
    fOwnerId = KestrinBackendWindowId(fOwner);
    ASSERT_NE(fOwnerId, 0u);
    // The process id keeps runs at the same time out of each other's folder.
    fFolder = std::filesystem::temp_directory_path() / ("kestrin-zenity-" + std::to_string(getpid()));
    std::filesystem::create_directories(fFolder);
    std::ofstream(fFolder / "a.lcp") << "x";
    KestrinResetDialogs();
    KestrinSetDialogFailureReporter(RecordFailure);
    g_failures.clear();
  }
  void TearDown() override {
    KestrinSetDialogFailureReporter(nullptr);
    // TearDown also runs after a failed ASSERT in SetUp, when there may be no window.
    if (fOwner) DestroyWindow(fOwner);
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
  }

  HWND fOwner = nullptr;
  unsigned long fOwnerId = 0;
  std::filesystem::path fFolder;
};

std::string Narrow(const std::u16string& text) {
  std::string out;
  KestrinPathToNative(text, out);
  return out;
}

TEST_F(ZenityDialogs, EveryCommandLineTheDialogsBuildIsTakenAndShowsAnOwnedWindow) {
  const std::u16string folder = KestrinNativeToPath(fFolder.string());
  // Pairs of name and patterns, each ending in a NUL, then one more.
  std::u16string filter = u"Profiles (*.lcp)\n*.lcp;*.LCP\nAll [x] | files\n*.*\n";
  // Newlines stand in for the NULs because building the string from a literal would stop at the
  // first NUL. The "|" in the second name matters: zenity itself splits a filter's name from its
  // patterns at that sign.
  for (char16_t& u : filter)
    if (u == u'\n') u = 0;
  filter.push_back(0);
  struct Case {
    const char* title;
    bool save;
    DWORD flags;
    const char16_t* file;
  };
  const Case cases[] = {
      {"Open one", false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, u""},
      {"Open several", false, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, u""},
      {"Save one", true, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, u"new.lcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::u16string title = KestrinNativeToPath(c.title);
    std::vector<WCHAR> file(MAX_PATH, 0);
    std::copy(c.file, c.file + std::char_traits<char16_t>::length(c.file), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = fOwner;
    ofn.lpstrFilter = filter.c_str();
    // Counted from 1, so this picks "All [x] | files".
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = c.flags;
    // Must start before the dialog call, which does not return until the window is closed.
    Watcher watcher(c.title, fOwnerId);
    const BOOL chosen = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    const Seen seen = watcher.Finish();
    const auto calls = KestrinTakeDialogCalls();
    const std::string line = calls.empty() ? std::string() : testing::PrintToString(calls.back());
    EXPECT_TRUE(g_failures.empty()) << (g_failures.empty() ? "" : Narrow(g_failures[0])) << "\n" << line;
    EXPECT_TRUE(seen.shown) << line;
    EXPECT_TRUE(seen.owned) << line;
    EXPECT_FALSE(chosen);  // cancelled by Escape
    // A cancelled and a failed dialog both return FALSE; zero here tells that it was a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u) << line;
    g_failures.clear();
  }

  // The folder browser, its OK text asked for by the caller.
  const std::u16string title = u"Choose a folder";
  BROWSEINFOW info{};
  info.hwndOwner = fOwner;
  info.lpszTitle = title.c_str();
  info.lpfn = Browse;
  info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
  Watcher watcher("Choose a folder", fOwnerId);
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  const Seen seen = watcher.Finish();
  const auto calls = KestrinTakeDialogCalls();
  const std::string line = calls.empty() ? std::string() : testing::PrintToString(calls.back());
  EXPECT_TRUE(g_failures.empty()) << (g_failures.empty() ? "" : Narrow(g_failures[0])) << "\n" << line;
  EXPECT_TRUE(seen.shown) << line;
  EXPECT_TRUE(seen.owned) << line;
  EXPECT_EQ(list, nullptr);
  if (list) CoTaskMemFree(list);
}

TEST_F(ZenityDialogs, AZenityThatRefusesIsReportedWithWhatItSaid) {
  // A zenity of our own first on the PATH, refusing as the real one does.
  const std::filesystem::path bin = fFolder / "bin";
  std::filesystem::create_directories(bin);
  {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\n(echo '(zenity:1): Gtk-WARNING **: no theme'; echo 'This option is not available.') >&2\n"
              "exit 255\n";
  }
  // The stream's block has ended by now: Linux will not execute a file still open for writing.
  chmod((bin / "zenity").c_str(), 0755);
  // Copied, since setenv may invalidate the pointer getenv returned; the copy restores PATH below.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  std::vector<WCHAR> file(MAX_PATH, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = fOwner;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
  BROWSEINFOW info{};
  info.hwndOwner = fOwner;
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  setenv("PATH", path.c_str(), 1);
  // One entry for each of the two dialogs, with the Gtk warning line left out of the text.
  EXPECT_EQ(g_failures,
            (std::vector<std::u16string>{u"This option is not available.", u"This option is not available."}));
  // The owner takes input again.
  EXPECT_TRUE(IsWindowEnabled(fOwner));
}

}  // namespace

}  // namespace x11_zenity_dialogs_test
