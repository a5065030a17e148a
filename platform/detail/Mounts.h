// The mount table as the volume calls read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrin::platform {

struct MountEntry {
  std::string source;
  std::string mountPoint;  // absolute, without a trailing '/' except "/"
  std::string type;
};

// Parses /proc/self/mounts text: fields split at blanks, the octal escapes
// \040 \011 \012 \134 decoded, lines that are not absolute mounts skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The volumes a user sees: "/" first, then the mounted file systems in the
// table's order, without the kernel's own (proc, sysfs, cgroup, ...); a mount
// point mounted over again keeps its place and takes the later entry.
std::vector<MountEntry> UserVolumes(const std::vector<MountEntry>& table);

}  // namespace kestrin::platform
