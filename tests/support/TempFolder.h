// Test support: a private scratch folder and whole-file writes into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestrin_test {

// mkdtemp gives an unpredictable name with mode 0700, so parallel test
// processes and other users never share or pre-create it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) fPath = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (fPath / name).string(); }
  const std::filesystem::path& Path() const { return fPath; }

 private:
  std::filesystem::path fPath;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  ASSERT_EQ(std::fclose(f), 0) << path;
  ASSERT_EQ(written, bytes.size()) << path;
}

}  // namespace kestrin_test
