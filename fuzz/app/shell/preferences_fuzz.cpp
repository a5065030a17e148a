// The preferences archive is read at every start from a file anything may
// have damaged: any bytes give a manager or none, never a crash, a huge
// allocation or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shell/WorkProjectManager.h"
#include "fuzz/app/shell/ScratchUserFolders.h"

namespace preferences_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrin_fuzz::UseScratchUserFolders("preferences");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto manager = kst::WorkProjectManager::FromArchive(bytes);
  if (manager && manager->RecentProjects.size() > kst::WorkProjectManager::kMaxRecentProjects * 1000) std::abort();
  return 0;
}

}  // namespace preferences_fuzz
