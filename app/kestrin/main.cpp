// The program's entry. KESTRIN_QUIT_WHEN_IDLE=1 ends the run as soon as it
// has started and has nothing to do, and KESTRIN_TRACE_FILE names a file
// that gets the start-up and hand-over steps, for automated checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/shell/Application.h"
#include "app/shell/ArchiveSandbox.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/ShellWindowServices.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace {

constexpr const char* kHelp = R"(usage: kestrin [PROJECT.lcpp] [IMAGE...]

Opens the main window. The first project file named is opened and the images
named are added to it (or to a new project); only regular files are taken.
While kestrin runs, a second start hands its files to the running one, which
comes forward, and exits 0; it needs no display of its own for that.

Options:
  -h, --help      print this and exit
  --version       print the version and exit
  --              the arguments after it are files, even those that start with '-'

Environment:
  DISPLAY                   the X display the windows open on
  KESTRIN_HEADLESS=1        open no real windows (tests)
  KESTRIN_QUIT_WHEN_IDLE=1  end as soon as the start has nothing left to do
  KESTRIN_TRACE_FILE=FILE   append the start-up and hand-over steps to FILE
  XDG_DATA_HOME             lens profiles, preferences and recent projects, the
                            image cache, and the MIME package, icons and
                            kestrin.desktop each start installs (default: ~/.local/share)
  XDG_CONFIG_HOME           its user-dirs.dirs names the documents, desktop and
                            pictures folders (default: ~/.config)
  XDG_RUNTIME_DIR           the socket a second start hands its files over
                            (default: a private /tmp/kestrin-UID)

Exit codes:
  0  the program ended normally, or handed its files to the running one
  1  the engines did not start (an alert says why), or the running one did not
     answer
  2  an option it does not know (named on standard error)
  3  no X display: DISPLAY is not set, or names a display that cannot be
     opened, and no kestrin runs to take the files

docs/desktop.md describes the menus, the preferences and the files it uses.
)";

// Whether the windows have a display to open on. Tests that open no real
// windows (KESTRIN_HEADLESS=1) need none.
bool HasDisplay() {
  const char* headless = std::getenv("KESTRIN_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return true;
  return !KestrinIsHeadless();
}

void TellNoDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    std::fputs(
        "kestrin: DISPLAY is not set: the windows need an X display (start kestrin in a desktop session, "
        "or set DISPLAY to a running X server)\n",
        stderr);
  else
    std::fprintf(stderr, "kestrin: ending: the windows need an X display, and DISPLAY \"%s\" names none that opens\n",
                 display);
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything starts, and never handed to a running one.
  std::string commandLine;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    if (options && std::strcmp(argv[i], "--") == 0) {
      options = false;
      continue;
    }
    if (options && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (options && std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrin %s\n", KESTRIN_VERSION);
      return 0;
    }
    if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "kestrin: unknown option \"%s\" (kestrin --help lists the options)\n", argv[i]);
      return 2;
    }
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += argv[i];
  }
  // Before any thread starts: project and preferences checks fork from it.
  kst::StartArchiveSandboxServer();
  kst::SetCalibrationHeapThresholds();
  if (!HasDisplay()) {
    // A start from a shell or a service without the desktop's DISPLAY
    // still hands its files to the instance on the desktop.
    if (const int handed = kst::SingleInstance::HandOverWithoutDisplay(GetCommandLineW()); handed >= 0) return handed;
    TellNoDisplay();
    return 3;
  }
  kst::ApplicationHooks hooks;
  const char* quit = std::getenv("KESTRIN_QUIT_WHEN_IDLE");
  hooks.quitWhenIdle = quit != nullptr && std::strcmp(quit, "1") == 0;
  std::ofstream trace;
  if (const char* path = std::getenv("KESTRIN_TRACE_FILE")) {
    trace.open(path, std::ios::app);
    hooks.trace = [&trace](const std::string& step) { trace << step << std::endl; };
  }
  kst::SetApplicationHooks(&hooks);
  kst::InstallShellWindowServices();
  const int code = kst::RunApplication(commandLine.c_str());
  kst::SetApplicationHooks(nullptr);
  return code;
}
