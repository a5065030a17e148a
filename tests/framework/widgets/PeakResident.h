// The process's peak resident memory, for the tests and benchmarks that
// bound what a large virtual pixmap keeps in memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace Tarvo::test {

// VmHWM of /proc/self/status, in bytes; 0 when it cannot be read.
inline std::uint64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

}  // namespace Tarvo::test
