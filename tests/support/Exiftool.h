// Test support: the values exiftool reads from a file, one per tag.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace kestrin_test {

// exiftool's numeric value of each tag in order, "-" where the file has none.
inline std::vector<std::string> ExiftoolValues(const TempFolder& folder, const std::string& path,
                                               const std::vector<std::string>& tags) {
  std::vector<std::string> args{"exiftool", "-n", "-s3", "-f"};
  for (const std::string& tag : tags) args.push_back("-" + tag);
  args.push_back(path);
  EXPECT_EQ(RunProgram(args, folder / "exiftool.txt"), 0);
  std::ifstream in(folder / "exiftool.txt");
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) values.push_back(line);
  EXPECT_EQ(values.size(), tags.size());
  values.resize(tags.size());
  return values;
}

}  // namespace kestrin_test
