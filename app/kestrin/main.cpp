// The program's entry. KESTRIN_QUIT_WHEN_IDLE=1 ends the run as soon as it
// has started and has nothing to do, and KESTRIN_TRACE_FILE names a file
// that gets the start-up and hand-over steps, for automated checks.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/shell/Application.h"
#include "app/shell/ArchiveSandbox.h"
#include "app/windows/ShellWindowServices.h"

int main(int argc, char** argv) {
  // Before any thread starts: project and preferences checks fork from it.
  kst::StartArchiveSandboxServer();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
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
