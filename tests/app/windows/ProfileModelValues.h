// Test support: the numbers of a profile file's model attributes, in file
// order, for comparing two writers' profiles of the same photographs.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace kestrin_test {

inline std::vector<std::string> ProfileModelValues(const std::string& text) {
  static const std::regex attribute(
      R"re(<stCamera:(FocalLengthX|FocalLengthY|ImageXCenter|ImageYCenter|RadialDistortParam[123]|ScaleFactor|VignetteModelParam[123]|ResidualMeanError)>([^<]*)<)re");
  std::vector<std::string> values;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1].str() + "=" + (*it)[2].str());
  return values;
}

}  // namespace kestrin_test
