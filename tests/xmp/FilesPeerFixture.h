// A file-handler test that runs peer programs in a temporary folder of its
// own and reads their EXIF listings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "xmp/XMPFiles.h"

class FilesPeerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SXMPFiles::Initialize());
    char pattern[] = "/tmp/kestrin-file-peers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    SXMPFiles::Terminate();
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
  std::string Run(std::vector<std::string> args, int* rc) {
    *rc = kestrin_test::RunProgram(args, Path("out.txt"));
    return kestrin_test::Slurp(Path("out.txt"));
  }
  // exiftool's EXIF tags, name -> value (numbers as stored).
  std::map<std::string, std::string> ExifTags(const std::string& file) {
    int rc = 0;
    std::istringstream lines(Run({"exiftool", "-a", "-n", "-S", "-EXIF:all", file}, &rc));
    std::map<std::string, std::string> tags;
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos) tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
  }

  std::string dir;
};
