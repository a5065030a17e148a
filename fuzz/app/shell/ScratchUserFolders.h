// The shell's fuzz targets make preferences and default folders as a side
// effect: they go to a scratch folder, never the user's own.
#pragma once

#include <cstdlib>
#include <string>

namespace kestrin_fuzz {

inline void UseScratchUserFolders(const char* name) {
  static const bool done = [name] {
    std::string pattern = std::string("/tmp/kestrin-") + name + "-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace kestrin_fuzz
