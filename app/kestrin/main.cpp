// The program's entry. KESTRIN_QUIT_WHEN_IDLE=1 ends the run as soon as it
// has started and has nothing to do, for automated start-up checks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell/Application.h"
#include "app/windows/ShellWindowServices.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  kst::ApplicationHooks hooks;
  const char* quit = std::getenv("KESTRIN_QUIT_WHEN_IDLE");
  hooks.quitWhenIdle = quit != nullptr && std::strcmp(quit, "1") == 0;
  kst::SetApplicationHooks(&hooks);
  kst::InstallShellWindowServices();
  const int code = kst::RunApplication(commandLine.c_str());
  kst::SetApplicationHooks(nullptr);
  return code;
}
