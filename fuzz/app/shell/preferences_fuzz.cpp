// The preferences archive is read at every start from a file anything may
// have damaged: any bytes give a manager or none, never a crash, a huge
// allocation or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shell/WorkProjectManager.h"

namespace {

// The manager's constructor makes its default folders: keep them out of the
// user's own.
void UseScratchFolders() {
  static const bool done = [] {
    std::string pattern = "/tmp/kestrin-preferences-fuzz.XXXXXX";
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
  const auto manager = kst::WorkProjectManager::FromArchive(bytes);
  if (manager && manager->RecentProjects.size() > kst::WorkProjectManager::kMaxRecentProjects * 1000) std::abort();
  return 0;
}
