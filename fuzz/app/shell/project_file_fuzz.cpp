// Project files are documents users exchange: any bytes give a checked
// project or none, never a crash, a leak or a hang of the reading process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "fuzz/app/shell/ScratchUserFolders.h"

namespace project_file_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrin_fuzz::UseScratchUserFolders("project");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto project = kst::ReadProjectArchive(bytes, &reason);
  if (project && (!project->Tree || project->WorkSpaces.size() != 6)) std::abort();
  if (!project && reason.empty()) std::abort();
  // The reading child must end with a reason: a crash there is a memory
  // error of the reader, contained but not mended.
  if (!project && reason == "the file could not be read safely") std::abort();
  return 0;
}

}  // namespace project_file_fuzz
