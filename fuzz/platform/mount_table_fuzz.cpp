// Outside bytes as a mount table: the parser and the volume list keep
// their promises for any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/detail/Mounts.h"

namespace mount_table_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = kestrin::platform::ParseMountTable(text);
  for (const auto& e : entries) {
    if (e.mountPoint.empty() || e.mountPoint[0] != '/') std::abort();
    if (e.mountPoint.size() > 1 && e.mountPoint.back() == '/') std::abort();
  }
  const auto volumes = kestrin::platform::UserVolumes(entries);
  if (volumes.empty() || volumes[0].mountPoint != "/") std::abort();
  for (std::size_t i = 0; i < volumes.size(); ++i)
    for (std::size_t j = i + 1; j < volumes.size(); ++j)
      if (volumes[i].mountPoint == volumes[j].mountPoint) std::abort();
  return 0;
}

}  // namespace mount_table_fuzz
