// Test support: the user's standard folders moved into a private scratch
// folder, so that a test sees a first start and never touches the real ones.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"

namespace kestrin_test {

class FreshUserFolders {
 public:
  FreshUserFolders() : fRoot("kestrin-user") {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(name);
      fSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("HOME", (fRoot / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (fRoot / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fRoot / "runtime").c_str(), 1);
    std::filesystem::create_directories(fRoot / "home");
    // The instance lock and socket live here; it must be private to count.
    std::filesystem::create_directories(fRoot / "runtime");
    std::filesystem::permissions(fRoot / "runtime", std::filesystem::perms::owner_all);
  }
  ~FreshUserFolders() {
    for (const auto& [name, value] : fSaved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  FreshUserFolders(const FreshUserFolders&) = delete;
  FreshUserFolders& operator=(const FreshUserFolders&) = delete;

  std::string operator/(const std::string& name) const { return fRoot / name; }

 private:
  TempFolder fRoot;
  std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

}  // namespace kestrin_test
