// Test support: the numeric locale for one scope (a German one writes
// decimal commas), given back at the end.
#pragma once

#include <clocale>
#include <string>

namespace kestrin_test {

class NumericLocale {
 public:
  explicit NumericLocale(const char* name) : fOld(std::setlocale(LC_NUMERIC, nullptr)) {
    fOk = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~NumericLocale() { std::setlocale(LC_NUMERIC, fOld.c_str()); }
  NumericLocale(const NumericLocale&) = delete;
  NumericLocale& operator=(const NumericLocale&) = delete;
  bool Ok() const { return fOk; }

 private:
  std::string fOld;
  bool fOk = false;
};

}  // namespace kestrin_test
