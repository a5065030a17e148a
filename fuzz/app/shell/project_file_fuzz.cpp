// Project files are documents users exchange: any bytes give a checked
// project or none, never a crash, a leak or a hang of the reading process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"

namespace {

// New nodes make default settings from the preferences: keep their folders
// out of the user's own.
void UseScratchFolders() {
  static const bool done = [] {
    std::string pattern = "/tmp/kestrin-project-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseScratchFolders();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto project = kst::ReadProjectArchive(bytes, &reason);
  if (project && (!project->Tree || project->WorkSpaces.size() != 6)) std::abort();
  if (!project && reason.empty()) std::abort();
  return 0;
}
