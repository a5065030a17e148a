// The shell's fuzz targets make preferences and default folders as a side
// effect: they go to a scratch folder, never the user's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrin_fuzz {

inline void UseScratchUserFolders(const char* name) {
  // Removed when the process ends: every replay and fuzzing run is a process
  // of its own, and thousands of leftovers slow every file dialog that lists
  // the temporary folder.
  static std::string folder;
  static const bool done = [name] {
    std::string pattern = std::string("/tmp/kestrin-") + name + "-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace kestrin_fuzz
