// Programs started with argument vectors; documents opened with xdg-open.
#include "platform/WinShellExecute.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinFile.h"
#include "platform/WinKernel.h"
#include "platform/WinShell.h"
#include "platform/detail/Utf.h"

// Turns wide-character requests to run a program, open a document or reveal a file into byte
// argument vectors and starts them as child processes. The public starters build a list of strings
// and hand it to Launch, which calls either the installed hook or Spawn. Failures come back
// through the last error, which RunProgram and ShellExecuteW turn into their own answers.
// KestrinGetFileUrlW shares the path helpers but starts nothing.
extern char** environ;

using namespace kestrin::platform;

namespace {

// Null selects Spawn. Atomic because the background thread of KestrinRevealInFileManagerW reads it
// through Launch while another thread may set it.
std::atomic<KestrinLauncher> g_launcher{nullptr};

BOOL Spawn(const char* const* argv, const char* directory, BOOL wait) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Takes effect in the child before the program is loaded, so a relative argv[0] with a slash in
  // it is looked up from the new directory. This process keeps its own directory.
  if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // A child inherits the blocked signals of the thread that starts it; the empty mask lets signals
  // such as SIGTERM reach it even when that thread blocks them.
  posix_spawnattr_setsigmask(&attributes, &none);
  // Its own process group: the terminal's signals for us are not its.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Without these flags the mask and the group set above are ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(KestrinErrorFromErrno(error));
    return FALSE;
  }
  if (!wait) {
    // The exit status has to be collected or the ended child stays a zombie. The pid is captured
    // by value because Spawn returns before this thread is done.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return TRUE;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return FALSE;
  }
  // A child killed by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pointers in argv point into args, so args has to stay unchanged until the launcher returns.
BOOL Launch(const std::vector<std::string>& args, const std::string* directory, BOOL wait) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const KestrinLauncher launcher = g_launcher.load();
  return (launcher ? launcher : Spawn)(argv.data(), directory ? directory->c_str() : nullptr, wait);
}

// Bytes of a wide argument; text that is no path still passes (as UTF-8).
std::string Bytes(LPCWSTR text) {
  const std::u16string_view view(text, WideLength(text));
  std::string native;
  return KestrinPathToNative(view, native) ? native : Utf16ToUtf8(view);
}

// A name no program takes for an option.
std::string Operand(std::string name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

bool IsVerb(LPCWSTR verb, std::u16string_view name) {
  if (!verb) return true;
  return AsciiUpper(std::u16string_view(verb, WideLength(verb))) == AsciiUpper(name);
}

// A relative path comes back unchanged when getcwd fails, so the result is not absolute in that
// case. Parts such as ".." are kept as they are.
std::string Absolute(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) return path;
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

std::string FileUrl(const std::string& absolute) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : absolute) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

BOOL RunProgram(LPCWSTR program, const LPCWSTR* arguments, int count, LPCWSTR directory, BOOL wait) {
  if (!program || !*program || count < 0 || (count > 0 && !arguments)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> args{Bytes(program)};
  for (int i = 0; i < count; ++i) args.push_back(Bytes(arguments[i]));
  const std::string dir = directory && *directory ? Bytes(directory) : std::string();
  // Clears any older error, so that after a failed Launch a start failure, which Spawn records,
  // can be told from a program that ran and failed.
  SetLastError(ERROR_SUCCESS);
  if (Launch(args, dir.empty() ? nullptr : &dir, wait)) return TRUE;
  // A program that started and then failed leaves no error of its own.
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

}  // namespace

void KestrinSetLauncher(KestrinLauncher launcher) { g_launcher = launcher; }

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
  const auto result = [](ULONG_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
  if (!IsVerb(verb, u"open") && !IsVerb(verb, u"explore")) return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);
  const std::string dir = directory && *directory ? Bytes(directory) : std::string();
  std::vector<std::string> args;
  if (!parameters || !*parameters) {
    args = {"xdg-open", Operand(Bytes(file))};
  } else {
    args.push_back(Bytes(file));
    // A placeholder program name, so that every parameter follows the
    // argument rules of the splitter.
    const std::u16string line = u"x " + std::u16string(parameters, WideLength(parameters));
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    if (!split) return result(SE_ERR_NOASSOC);
    // Starts at 1 to skip the placeholder: the parameters "a b" c split into x, a b and c, and the
    // last two are passed on.
    for (int i = 1; i < count; ++i) args.push_back(Bytes(split[i]));
    LocalFree(split);
  }
  if (!Launch(args, dir.empty() ? nullptr : &dir, FALSE))
    return result(GetLastError() == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  return result(33);
}

BOOL KestrinRunProgramW(LPCWSTR program, const LPCWSTR* arguments, int count, LPCWSTR directory) {
  return RunProgram(program, arguments, count, directory, FALSE);
}

BOOL KestrinRunProgramAndWaitW(LPCWSTR program, const LPCWSTR* arguments, int count, LPCWSTR directory) {
  return RunProgram(program, arguments, count, directory, TRUE);
}

void KestrinRevealInFileManagerW(LPCWSTR path) {
  if (!path || !*path) return;
  std::string native;
  if (!KestrinPathToNative(std::u16string_view(path, WideLength(path)), native)) return;
  native = Absolute(native);
  std::string entry = native;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  const std::size_t slash = entry.rfind('/');
  // "/home/u/docs/" has become "/home/u/docs" by now and gives "/home/u"; "/a" has its last slash
  // at 0 and gives the root.
  const std::string folder = slash == 0 || slash == std::string::npos ? "/" : entry.substr(0, slash);
  const std::vector<std::string> show = {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                                         "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                         // Commas are percent-encoded, so the one address stays one item.
                                         "array:string:" + FileUrl(native), "string:"};
  const std::vector<std::string> open = {"xdg-open", Operand(folder)};
  const auto run = [show, open] {
    // The first command is waited for because its exit status decides whether the folder is opened
    // instead.
    if (!Launch(show, nullptr, TRUE)) Launch(open, nullptr, FALSE);
  };
  // Waiting for the reply can take the whole timeout, so it is kept off the caller's thread. With
  // a hook installed the calls are complete on return.
  if (g_launcher.load())
    run();
  else
    std::thread(run).detach();
}

DWORD KestrinGetFileUrlW(LPCWSTR path, DWORD size, LPWSTR url) {
  std::string native;
  if (!path || !*path || !KestrinPathToNative(std::u16string_view(path, WideLength(path)), native)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string wide = Utf8ToUtf16(FileUrl(Absolute(native)));
  if (!url || size < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  std::memcpy(url, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(wide.size());
}
