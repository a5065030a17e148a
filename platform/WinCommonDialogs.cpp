// The common dialogs over zenity (with a display) or a queue of answers
// (headless). See WinCommDlg.h for what maps onto what.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/WinCommDlg.h"
#include "platform/WinFile.h"
#include "platform/WinUser.h"
#include "platform/WinUserBackend.h"

// Turns a caller's dialog record into an argument vector, gets an answer for it and writes the
// accepted choice back in the form that callers of the Windows dialogs expect. RunFileDialog and
// SHBrowseForFolderW both loop: build the arguments, call Ask, check the answer with the hook or
// callback, and go round again from the refused choice. Ask records the vector, then either runs
// the child process through RunZenity or takes the next queued answer. Queue, recorded calls and
// reporter are shared between threads under one mutex, while the extended error and the table of
// browser windows belong to the calling thread.
extern char** environ;

namespace {

constexpr WCHAR kDialogClass[] = u"KestrinCommonDialog";
constexpr int kZenityCancelled = 1;

// One value per thread, so a dialog on another thread cannot change what CommDlgExtendedError
// reports here. RunFileDialog clears it first, which is why a cancelled dialog reads as 0.
thread_local DWORD tExtendedError = 0;

// The mutex guards the other three members. It is held just long enough to copy or move them, not
// while a dialog is open or a reporter runs.
struct Shared {
  std::mutex mutex;
  std::deque<std::vector<std::u16string>> answers;  // empty: cancel
  std::vector<std::vector<std::string>> calls;
  KestrinDialogFailureReporter reporter = nullptr;
};

Shared& GetShared() {
  static Shared shared;
  return shared;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  KestrinPathToNative(text, out);
  return out;
}

// Puts the current folder in front of a relative path: with /home/u current, a.txt becomes
// /home/u/a.txt. An empty path stays empty, and "." or ".." parts are kept as they are.
std::u16string Absolute(std::u16string path) {
  if (!path.empty() && path[0] != u'/') {
    // The first call asks for the size needed, the second fills the buffer and returns the length
    // without the terminator.
    std::vector<WCHAR> cwd(GetCurrentDirectoryW(0, nullptr) + 1);
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    std::u16string base(cwd.data(), n);
    if (base.empty() || base.back() != u'/') base += u'/';
    path = base + path;
  }
  return path;
}

// False for a path that does not exist, as IsFile is too, so the two are not opposites of each
// other.
bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Index of the first unit after the last slash: 3 for /a/b.txt, 0 without a slash. A path ending
// in a slash gives its own length, which Acceptable uses to recognise a choice without a file
// name.
std::size_t LeafOffset(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? 0 : slash + 1;
}

// /a/b gives /a, and /a gives /. The root is its own parent, so a loop that climbs with this must
// stop at length 1, as StoreChoices does.
std::u16string ParentOf(const std::u16string& path) {
  const std::size_t leaf = LeafOffset(path);
  return leaf <= 1 ? std::u16string(u"/") : path.substr(0, leaf - 1);
}

// ------------------------------------------------------------- the dialog window

// What the browse callback tells the browser through its window.
struct BrowseState {
  // Where zenity opens next: set by the callback through BFFM_SETSELECTIONW or by a refused
  // choice. Without a value no --filename is passed.
  std::optional<std::u16string> selection;
  bool okEnabled = true;
};

// Points at states on the stack of SHBrowseForFolderW, so an entry must be erased before its state
// goes out of scope. Windows of file dialogs are not entered here and get default handling in
// DialogProc.
thread_local std::map<HWND, BrowseState*> tBrowsers;

LRESULT DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = tBrowsers.find(window);
  if (it != tBrowsers.end()) {
    BrowseState& state = *it->second;
    switch (message) {
      case BFFM_ENABLEOK: state.okEnabled = lParam != 0; return 0;
      case BFFM_SETOKTEXT: return 0;  // zenity's file selection takes no --ok-label
      case BFFM_SETSELECTIONW:
        if (!lParam) return 0;
        // A non-zero wParam means lParam is path text, zero means it is an item list. A list that
        // cannot be converted leaves the earlier selection in place.
        if (wParam) {
          state.selection = std::u16string(reinterpret_cast<LPCWSTR>(lParam));
        } else {
          WCHAR path[MAX_PATH];
          if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) state.selection = path;
        }
        return 0;
      default: break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A hidden window that stands for the dialog while zenity shows it.
HWND CreateDialogWindow(HWND owner) {
  // The class is registered once for the process, however many dialogs and threads follow.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogProc;
    // Reserves the per-window storage that holds DWLP_MSGRESULT. FileOkRejected writes and reads
    // that slot, so without these bytes a hook could not reject a file.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kDialogClass;
    RegisterClassW(&wc);
  });
  return CreateWindowExW(0, kDialogClass, u"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// The buffer has one unit more than the reported length for the terminator, and is then cut to the
// number of units really copied.
std::u16string WindowText(HWND window) {
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// ---------------------------------------------------------------- running zenity

enum class Outcome { kChosen, kCancelled, kFailed };

// A default answer is a cancelled one. The path is meaningful with kChosen and the reason with
// kFailed.
struct Answer {
  Outcome outcome = Outcome::kCancelled;
  std::u16string path;
  std::vector<std::u16string> more;  // the further files of a multiple selection
  std::string reason;                // of a failure, for the user
};

// zenity's own complaint: its last line on standard error that is not a
// toolkit warning, else how it ended.
std::string FailureReason(const std::string& errors, const std::string& otherwise) {
  std::string found;
  // Goes through all lines and lets a later one replace an earlier one, so the last usable line
  // wins. A final line without a newline is taken up to the end of the text.
  for (std::size_t start = 0; start < errors.size();) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '(') continue;  // "(zenity:123): Gtk-WARNING **: ..."
    found = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
  }
  if (found.empty()) return otherwise;
  constexpr std::size_t kMost = 300;
  return found.size() > kMost ? found.substr(0, kMost) + "..." : found;
}

// What zenity prints between the files of a multiple selection: a control
// character that file names practically never hold.
constexpr char kMultipleSeparator[] = "\x1f";

// Empties the thread's queue. WM_QUIT is noted instead of dispatched, and the two results are left
// untouched when none arrives, so the caller has to initialise them.
void PumpMessages(bool& quit, int& quitCode) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

Answer Failed(std::string reason) { return {Outcome::kFailed, {}, {}, std::move(reason)}; }

// Starts the child, reads both its pipes while serving this thread's messages, reaps it and then
// sorts the result by how it ended. The order matters: the owner is enabled again and the process
// reaped before any outcome is returned.
Answer RunZenity(const std::vector<std::string>& args, HWND owner) {
  // The extra window arguments go into a copy, so the vector that Ask recorded does not hold them.
  std::vector<std::string> all = args;
  // Modal for its owner's window, so that the window manager keeps it above
  // that window, where a click cannot bury it. zenity's file dialog ignores
  // --attach: the loop below makes its window transient once it shows.
  const unsigned long ownerWindow = owner ? KestrinBackendWindowId(GetAncestor(owner, GA_ROOT)) : 0;
  if (ownerWindow) {
    // Inserted right after the program name, giving zenity, --modal, --attach=...,
    // --file-selection and the rest.
    all.insert(all.begin() + 1, "--modal");
    all.insert(all.begin() + 2, "--attach=" + std::to_string(ownerWindow));
  }
  // With no owner window there is nothing to attach to, so the loop below starts out as if it were
  // done.
  bool attached = ownerWindow == 0;
  // These pointers refer to the strings in `all`, which must not be changed from here until the
  // spawn. The closing null ends the vector.
  std::vector<char*> argv;
  for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of other programs started meanwhile; a stray copy of the
  // write end would hold back the end of output that the loop waits for. The copies made by dup2
  // as 1 and 2 stay open in the child.
  if (pipe2(out, O_CLOEXEC) != 0) return Failed(std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(out[0]);
    close(out[1]);
    return Failed(std::strerror(error));
  }
  // Read without waiting: what zenity started may hold its standard error
  // open after it ends.
  fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // A process group of its own, so that quitting stops zenity and anything
  // it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is what lets kill(-pid) below
  // reach the whole group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  // Looks the program up in PATH. A failure comes back as the return value, not through errno.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends, or its own copy would keep the pipe open and the end
  // of output would never be seen.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return Failed(std::string("zenity cannot be started: ") + std::strerror(spawned));
  }
  // The owner takes no input while the dialog is up, as a modal dialog's
  // owner; the window manager keeps the dialog above it (transient, --modal).
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  // An owner that was already disabled is left alone, and so is not enabled by mistake at the end.
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  std::string text, errors;
  bool quit = false;
  int quitCode = 0;
  // Both pipes are read until zenity closes its output; its warnings cannot
  // fill theirs and stop it.
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (;;) {
    // Waits at most 50 ms, which is also about the longest that a message waits while the pipes
    // are quiet.
    const int ready = poll(p, 2, 50);
    if (ready < 0 && errno != EINTR) break;
    bool closed = false;
    for (int i = 0; ready > 0 && i < 2; ++i) {
      // A pipe that has ended is marked with -1, which poll ignores, so the other one can still be
      // read.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? text : errors).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (i == 0) closed = true;  // end of output: zenity has closed
        close(p[i].fd);
        p[i].fd = -1;
      }
    }
    if (closed) break;
    // Pipe data goes first; messages are handled in a round where poll reported nothing to read.
    if (ready > 0) continue;
    // The child's window appears some time after the start, so this is tried again on each quiet
    // round until it succeeds.
    if (!attached) attached = KestrinBackendAttachProcessWindows(static_cast<unsigned long>(pid), owner);
    PumpMessages(quit, quitCode);
    if (quit) {
      // The negative pid addresses the process group. The wait below still follows, so the child
      // does not remain as a zombie.
      kill(-pid, SIGTERM);
      break;
    }
  }
  if (p[0].fd >= 0) close(p[0].fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // What it said before it ended.
  if (p[1].fd >= 0) {
    char buffer[4096];
    ssize_t n;
    // The descriptor does not block, so this ends at the end of the data or at EAGAIN, even if
    // another process still holds the pipe open.
    while ((n = read(p[1].fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) errors.append(buffer, static_cast<std::size_t>(n));
    close(p[1].fd);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (quit) {
    // PumpMessages took WM_QUIT off the queue. Posting it again with the same code lets the
    // caller's own message loop end too.
    PostQuitMessage(quitCode);
    return {Outcome::kCancelled, {}, {}, {}};
  }
  if (!WIFEXITED(status))
    return Failed(FailureReason(errors, "zenity ended by signal " + std::to_string(WTERMSIG(status))));
  // Must come before the general test for a non-zero status, or a plain cancel would be reported
  // as a failure.
  if (WEXITSTATUS(status) == kZenityCancelled) return {Outcome::kCancelled, {}, {}, {}};
  if (WEXITSTATUS(status) != 0)
    return Failed(FailureReason(errors, "zenity ended with status " + std::to_string(WEXITSTATUS(status))));
  // Takes off just the one newline that ends the output, so a file name that itself ends in a
  // newline keeps it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return {Outcome::kCancelled, {}, {}, {}};
  Answer answer{Outcome::kChosen, {}, {}, {}};
  std::size_t start = 0;
  for (;;) {
    // With the separator at index 2 of a five-character text, the first part is characters 0 and 1
    // and the next starts at 3. For the last part `end` is npos, and substr then takes the rest.
    const std::size_t end = text.find(kMultipleSeparator[0], start);
    const std::u16string path = KestrinNativeToPath(text.substr(start, end - start));
    // The first non-empty path becomes the main choice, later ones are added to `more`.
    if (!path.empty()) (answer.path.empty() ? answer.path : answer.more.emplace_back()) = path;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (answer.path.empty()) return {Outcome::kCancelled, {}, {}, {}};
  return answer;
}

// The call is recorded before the answer is known, so cancelled and failed dialogs are listed as
// well. The lock is released before zenity runs, since the dialog may stay open for long and other
// threads need the queue.
Answer Ask(const std::vector<std::string>& argv, HWND owner) {
  Shared& shared = GetShared();
  {
    std::lock_guard lock(shared.mutex);
    shared.calls.push_back(argv);
  }
  if (KestrinDialogsOnDisplay()) {
    Answer answer = RunZenity(argv, owner);
    KestrinDialogFailureReporter reporter = nullptr;
    {
      std::lock_guard lock(shared.mutex);
      // The reporter is copied out and called without the lock. It may then open a dialog or set
      // another reporter, which would deadlock on this non-recursive mutex.
      reporter = shared.reporter;
    }
    if (answer.outcome == Outcome::kFailed && reporter) reporter(owner, KestrinNativeToPath(answer.reason));
    return answer;
  }
  std::vector<std::u16string> paths;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.answers.empty()) return {Outcome::kCancelled, {}, {}, {}};
    paths = std::move(shared.answers.front());
    shared.answers.pop_front();
  }
  // An empty list is a queued cancel, and so is a list whose first path is empty, whatever follows
  // it.
  if (paths.empty() || paths[0].empty()) return {Outcome::kCancelled, {}, {}, {}};
  Answer answer{Outcome::kChosen, Absolute(paths[0]), {}, {}};
  for (std::size_t i = 1; i < paths.size(); ++i)
    if (!paths[i].empty()) answer.more.push_back(Absolute(paths[i]));
  return answer;
}

// ------------------------------------------------------------ file dialogs

// A Windows pattern as a glob that ignores case: letters become [xX],
// '[' is taken literally, spaces (which separate zenity's patterns) match
// any one character.
std::string CaseInsensitiveGlob(std::string_view pattern) {
  std::string glob;
  for (char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    // Only ASCII letters are widened: *.Txt becomes *.[tT][xX][tT]. Bytes of multi-byte UTF-8
    // characters are copied unchanged, so those letters still have to match in case.
    if (u < 0x80 && std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '[') {
      glob += "[[]";
    } else if (c == ' ') {
      glob += '?';
    } else {
      glob += c;
    }
  }
  return glob;
}

// "name | glob glob" for each pair of the filter string, the preselected
// one (1-based index) first, since zenity shows its first filter.
std::vector<std::string> FilterArguments(LPCWSTR filter, DWORD index) {
  std::vector<std::string> filters;
  if (!filter) return filters;
  // The filter is a run of NUL-terminated name and pattern texts, ended by an empty name. "Text",
  // "*.txt;*.log" becomes --file-filter=Text | *.[tT][xX][tT] *.[lL][oO][gG].
  for (LPCWSTR p = filter; *p;) {
    std::u16string name(p);
    p += name.size() + 1;
    std::u16string patterns(p);
    p += patterns.size() + 1;
    std::string globs;
    std::size_t start = 0;
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(u';', start);
      if (end == std::u16string::npos) end = patterns.size();
      std::string one = Utf8(std::u16string_view(patterns).substr(start, end - start));
      const std::size_t first = one.find_first_not_of(' ');
      // Empty or blank pieces, such as the one after a trailing semicolon, add no glob.
      if (first != std::string::npos) {
        one = one.substr(first, one.find_last_not_of(' ') - first + 1);
        if (!globs.empty()) globs += ' ';
        globs += CaseInsensitiveGlob(one);
      }
      start = end + 1;
    }
    if (globs.empty()) continue;
    std::string label = Utf8(name);
    // The bar separates the label from the globs in zenity's argument, so it may not appear in the
    // label.
    for (char& c : label)
      if (c == '|') c = '/';
    filters.push_back("--file-filter=" + label + " | " + globs);
    if (!*p) break;
  }
  // Moves one entry to the front and keeps the order of the others: index 3 of A B C D gives C A B
  // D. Index 0 or one past the end changes nothing.
  if (index >= 1 && index <= filters.size())
    std::rotate(filters.begin(), filters.begin() + (index - 1), filters.begin() + index);
  return filters;
}

// Both flags are needed; with OFN_ALLOWMULTISELECT alone the dialog chooses a single file.
bool Multiple(const OPENFILENAMEW& ofn) { return (ofn.Flags & OFN_ALLOWMULTISELECT) && (ofn.Flags & OFN_EXPLORER); }

std::vector<std::string> FileArguments(const OPENFILENAMEW& ofn, bool save, const std::u16string& start) {
  std::vector<std::string> argv{"zenity", "--file-selection"};
  if (save) {
    argv.push_back("--save");
    if (ofn.Flags & OFN_OVERWRITEPROMPT) argv.push_back("--confirm-overwrite");
  } else if (Multiple(ofn)) {
    argv.push_back("--multiple");
    argv.push_back(std::string("--separator=") + kMultipleSeparator);
  }
  if (ofn.lpstrTitle && *ofn.lpstrTitle) argv.push_back("--title=" + Utf8(ofn.lpstrTitle));
  if (!start.empty()) argv.push_back("--filename=" + Utf8(start));
  for (std::string& f : FilterArguments(ofn.lpstrFilter, ofn.nFilterIndex)) argv.push_back(std::move(f));
  return argv;
}

// Where the dialog opens: the file buffer's text (against the initial
// folder when relative), else the initial folder.
std::u16string StartPath(const OPENFILENAMEW& ofn) {
  std::u16string folder = ofn.lpstrInitialDir ? std::u16string(ofn.lpstrInitialDir) : std::u16string();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  std::u16string file;
  // Reading stops at nMaxFile, so a buffer without a terminator is not read past its end.
  if (ofn.lpstrFile && ofn.nMaxFile > 0) {
    std::size_t n = 0;
    while (n < ofn.nMaxFile && ofn.lpstrFile[n]) ++n;
    file.assign(ofn.lpstrFile, n);
  }
  if (file.empty()) return folder;
  // An absolute file name wins over the initial folder; a relative one without an initial folder
  // is taken from the current folder.
  if (file[0] == u'/' || folder.empty()) return Absolute(file);
  return folder + file;
}

// Sends a hook its notification; the hook's answer.
UINT_PTR Notify(const OPENFILENAMEW& ofn, HWND dialog, void* record) {
  return ofn.lpfnHook(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(record));
}

// A CDN_FILEOK that the hook rejects: a non-zero answer with a non-zero
// DWLP_MSGRESULT.
bool FileOkRejected(LPOPENFILENAMEW ofn, HWND dialog, LPWSTR file) {
  // Cleared before each question, so that a result left by an earlier rejection cannot reject this
  // file too.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  OFNOTIFYW n{{dialog, 0, CDN_FILEOK}, ofn, file};
  return Notify(*ofn, dialog, &n) != 0 && GetWindowLongPtrW(dialog, DWLP_MSGRESULT) != 0;
}

bool Writable(const std::u16string& path) {
  std::string native;
  KestrinPathToNative(path, native);
  return access(native.c_str(), W_OK) == 0;
}

// Copies the choice into the caller's buffers; false (with the extended
// error) when it does not fit.
bool StoreChoice(LPOPENFILENAMEW ofn, const std::u16string& path) {
  // The terminator counts: /a/b.txt has 8 units and needs a buffer of 9. The size reported in the
  // first unit is capped at 0xFFFF, since one unit holds no more.
  if (!ofn->lpstrFile || path.size() + 1 > ofn->nMaxFile) {
    if (ofn->lpstrFile && ofn->nMaxFile >= 1)
      ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
    tExtendedError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  const std::size_t leaf = LeafOffset(path);
  // The last dot counts only if it lies after the first character of the name. /a.d/x.txt gives
  // name offset 5 and extension offset 7; /a.d/readme and /a/.rc have no extension and get the
  // path's length, the index of the terminator.
  const std::size_t dot = path.rfind(u'.');
  ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(leaf, 0xFFFF));
  ofn->nFileExtension = static_cast<WORD>(
      std::min<std::size_t>(dot != std::u16string::npos && dot > leaf ? dot + 1 : path.size(), 0xFFFF));
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const std::u16string name = path.substr(leaf);
    // The title is cut to fit and still terminated; unlike the path, a title that is too long is
    // no error.
    const std::size_t n = std::min<std::size_t>(name.size(), ofn->nMaxFileTitle - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return true;
}

// Several files: their common folder (no trailing '/' but at the root),
// then each name relative to it, each ending in a NUL, then one more NUL;
// nFileOffset is where the first name starts.
bool StoreChoices(LPOPENFILENAMEW ofn, const std::vector<std::u16string>& paths) {
  std::u16string folder = ParentOf(paths[0]);
  // Shortens the folder until it contains the path at hand; /a/b/x and /a/c/y give /a. The slash
  // test keeps /a from matching /ab/x. One pass is enough, because a shorter folder still contains
  // the paths already seen.
  for (const std::u16string& path : paths) {
    while (folder.size() > 1 &&
           !(path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == u'/'))
      folder = ParentOf(folder);
  }
  std::u16string buffer = folder;
  buffer += u'\0';
  const std::size_t first = buffer.size();
  for (const std::u16string& path : paths) {
    // At the root the folder is itself the slash, so one unit is skipped instead of the folder and
    // a slash. For /a/b/x and /a/c/y the buffer is /a, b/x, c/y, each with its NUL, and a last
    // NUL: 12 units, first name at 3.
    buffer += path.substr(folder.size() == 1 ? 1 : folder.size() + 1);
    buffer += u'\0';
  }
  buffer += u'\0';
  if (!ofn->lpstrFile || buffer.size() > ofn->nMaxFile || first > 0xFFFF) {
    if (ofn->lpstrFile && ofn->nMaxFile >= 1)
      ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(buffer.size(), 0xFFFF));
    tExtendedError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::copy(buffer.begin(), buffer.end(), ofn->lpstrFile);
  ofn->nFileOffset = static_cast<WORD>(first);
  ofn->nFileExtension = 0;
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) ofn->lpstrFileTitle[0] = 0;
  return true;
}

// The checks of one chosen file; false when the dialog must open again.
bool Acceptable(LPOPENFILENAMEW record, HWND dialog, const std::u16string& path, bool save) {
  const OPENFILENAMEW& ofn = *record;
  const std::size_t leaf = LeafOffset(path);
  if (leaf >= path.size()) return false;  // a folder, not a file
  if ((ofn.Flags & OFN_PATHMUSTEXIST) && !IsFolder(ParentOf(path))) return false;
  if (!save && (ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(path)) return false;
  if (save && IsFolder(path)) return false;
  if (save && (ofn.Flags & OFN_NOREADONLYRETURN) && IsFile(path) && !Writable(path)) return false;
  if (dialog && (ofn.Flags & OFN_ENABLEINCLUDENOTIFY)) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
    OFNOTIFYEXW include{{dialog, 0, CDN_INCLUDEITEM}, record, nullptr, item};
    const bool shown = Notify(ofn, dialog, &include) != 0;
    // The list lives just for the notification; a hook that needs it later has to make its own
    // copy.
    ILFree(item);
    if (!shown) return false;  // the hook hides the item: it cannot be chosen
  }
  return true;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  // Cleared before the first check, so an error from an earlier dialog does not show through.
  tExtendedError = 0;
  if (!ofn || ofn->lStructSize < OPENFILENAME_SIZE_VERSION_400W) {
    tExtendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  const bool hooked = (ofn->Flags & OFN_ENABLEHOOK) != 0;
  if (hooked && !ofn->lpfnHook) {
    tExtendedError = CDERR_NOHOOK;
    return FALSE;
  }
  HWND dialog = nullptr;
  if (hooked) {
    // A window is made only for a hooked dialog. Further down, a null `dialog` therefore means
    // that there is no hook to notify.
    dialog = CreateDialogWindow(ofn->hwndOwner);
    if (!dialog) {
      tExtendedError = CDERR_INITIALIZATION;
      return FALSE;
    }
    ofn->lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
    OFNOTIFYW init{{dialog, 0, CDN_INITDONE}, ofn, nullptr};
    Notify(*ofn, dialog, &init);
  }
  // Destroys the window on each way out of the loop below, including the early returns.
  struct Close {
    HWND window;
    ~Close() {
      if (window) DestroyWindow(window);
    }
  } close{dialog};

  std::u16string start = StartPath(*ofn);
  for (;;) {
    const Answer answer = Ask(FileArguments(*ofn, save, start), ofn->hwndOwner);
    if (answer.outcome == Outcome::kFailed) tExtendedError = CDERR_INITIALIZATION;
    if (answer.outcome != Outcome::kChosen) return FALSE;
    std::u16string path = answer.path;
    // Set before any check, so a refused choice is where the dialog opens again. Without a display
    // each new round takes the next queued answer, and an empty queue ends the loop as cancelled.
    start = path;
    if (!save && Multiple(*ofn) && !answer.more.empty()) {
      std::vector<std::u16string> paths{path};
      paths.insert(paths.end(), answer.more.begin(), answer.more.end());
      // One refused file refuses the whole selection, and the files after it are not checked.
      if (!std::all_of(paths.begin(), paths.end(),
                       [&](const std::u16string& p) { return Acceptable(ofn, dialog, p, false); }))
        continue;
      if (!StoreChoices(ofn, paths)) return FALSE;
      if (dialog && FileOkRejected(ofn, dialog, ofn->lpstrFile)) continue;
      ofn->nFilterIndex = 0;
      return TRUE;
    }
    const std::size_t leaf = LeafOffset(path);
    // Searching from the name onwards ignores dots in folder names: /a.d/report with txt becomes
    // /a.d/report.txt, while report.old stays as it is.
    if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find(u'.', leaf) == std::u16string::npos)
      path += u'.' + std::u16string(ofn->lpstrDefExt);
    if (!Acceptable(ofn, dialog, path, save)) continue;
    // Stored before CDN_FILEOK, because the hook is handed the caller's buffer. After a rejection
    // that buffer still holds the refused choice until a later one replaces it.
    if (!StoreChoice(ofn, path)) return FALSE;
    if (dialog && FileOkRejected(ofn, dialog, ofn->lpstrFile)) continue;
    // Which filter the user left shown is not known: none is claimed.
    ofn->nFilterIndex = 0;
    return TRUE;
  }
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return tExtendedError; }

// ------------------------------------------------------------ item lists

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(LPVOID memory) { std::free(memory); }

// For /a the item takes 6 bytes, two for `cb` and four for the text, and the zero `cb` after it
// makes 8. The path is stored without a terminator; its length follows from `cb`.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
  if (!path || !*path) return nullptr;
  const std::size_t units = std::char_traits<char16_t>::length(path);
  const std::size_t itemBytes = sizeof(USHORT) + units * sizeof(WCHAR);
  // The size has to fit the 16-bit `cb`, which limits a path to 32766 units; a longer one gives
  // null.
  if (itemBytes > 0xFFFF) return nullptr;
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemBytes + sizeof(USHORT)));
  if (!bytes) return nullptr;
  const auto cb = static_cast<USHORT>(itemBytes);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof cb, path, units * sizeof(WCHAR));
  const USHORT end = 0;
  std::memcpy(bytes + itemBytes, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

void ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE list, LPWSTR path, DWORD count, int) {
  if (!path || count == 0) return FALSE;
  // Emptied before the remaining checks, so that those failures leave an empty text and not old
  // contents.
  path[0] = 0;
  if (!list) return FALSE;
  USHORT cb = 0;
  std::memcpy(&cb, list, sizeof cb);
  // Refuses a list that is just the terminator and an item without any text.
  if (cb <= sizeof(USHORT)) return FALSE;
  const std::size_t units = (cb - sizeof(USHORT)) / sizeof(WCHAR);
  // A path that does not fit is refused whole, never cut.
  if (units + 1 > count) return FALSE;
  std::memcpy(path, reinterpret_cast<const BYTE*>(list) + sizeof(USHORT), units * sizeof(WCHAR));
  path[units] = 0;
  return TRUE;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  return SHGetPathFromIDListEx(list, path, MAX_PATH, 0);
}

// --------------------------------------------------------- folder browser

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  HWND window = CreateDialogWindow(info->hwndOwner);
  if (!window) return nullptr;
  BrowseState state;
  tBrowsers[window] = &state;
  struct Close {
    HWND window;
    ~Close() {
      // Taken out of the table first, so that messages sent while the window is destroyed no
      // longer find the state. This object is declared after `state` and is therefore destroyed
      // before it.
      tBrowsers.erase(window);
      DestroyWindow(window);
    }
  } close{window};
  // Runs before the first arguments are built, so a caption or selection set here already applies
  // when zenity opens.
  if (info->lpfn) info->lpfn(window, BFFM_INITIALIZED, 0, info->lParam);
  for (;;) {
    std::vector<std::string> argv{"zenity", "--file-selection", "--directory"};
    // Read again in each round, since the callback may change the caption in between. A caption
    // set on the window wins over lpszTitle.
    std::u16string title = WindowText(window);
    if (title.empty() && info->lpszTitle) title = info->lpszTitle;
    if (!title.empty()) argv.push_back("--title=" + Utf8(title));
    if (state.selection && !state.selection->empty()) {
      std::u16string start = Absolute(*state.selection);
      if (start.back() != u'/') start += u'/';
      argv.push_back("--filename=" + Utf8(start));
    }
    const Answer answer = Ask(argv, info->hwndOwner);
    // Cancelling and failing both give null; the caller can tell them apart only through the
    // failure reporter.
    if (answer.outcome != Outcome::kChosen) return nullptr;
    PIDLIST_ABSOLUTE list = ILCreateFromPathW(answer.path.c_str());
    if (!list) return nullptr;
    // Each choice starts out allowed. Without this reset, one refusal would also block later
    // choices on which the callback says nothing.
    state.okEnabled = true;
    if (info->lpfn) info->lpfn(window, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list), info->lParam);
    if (!state.okEnabled) {
      // Opens again where the refused choice was.
      state.selection = answer.path;
      // Only the accepted list is handed to the caller, so a refused one is freed here.
      ILFree(list);
      continue;
    }
    if (info->pszDisplayName) {
      const std::u16string name = answer.path.substr(LeafOffset(answer.path));
      const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
      std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), info->pszDisplayName);
      info->pszDisplayName[n] = 0;
    }
    return list;
  }
}

// -------------------------------------------------------- the layer's own

BOOL KestrinDialogsOnDisplay() {
  const char* headless = std::getenv("KESTRIN_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return FALSE;
  const char* display = std::getenv("DISPLAY");
  return display && *display ? TRUE : FALSE;
}

void KestrinHeadlessQueueDialogAnswer(std::optional<std::u16string> path) {
  // No path becomes an empty list, which Ask reads as a cancel.
  KestrinHeadlessQueueDialogAnswers(path ? std::vector<std::u16string>{std::move(*path)}
                                         : std::vector<std::u16string>{});
}

void KestrinHeadlessQueueDialogAnswers(std::vector<std::u16string> paths) {
  Shared& shared = GetShared();
  std::lock_guard lock(shared.mutex);
  shared.answers.push_back(std::move(paths));
}

std::vector<std::vector<std::string>> KestrinTakeDialogCalls() {
  Shared& shared = GetShared();
  std::lock_guard lock(shared.mutex);
  // Returns the calls and leaves an empty list in one step under the lock, so a call recorded by
  // another thread is neither lost nor returned twice.
  return std::exchange(shared.calls, {});
}

void KestrinSetDialogFailureReporter(KestrinDialogFailureReporter reporter) {
  Shared& shared = GetShared();
  std::lock_guard lock(shared.mutex);
  shared.reporter = reporter;
}

void KestrinResetDialogs() {
  Shared& shared = GetShared();
  std::lock_guard lock(shared.mutex);
  // The failure reporter is not reset here and stays in force.
  shared.answers.clear();
  shared.calls.clear();
}
