#pragma once

// The one exception type of the calibration code. It carries a failure code
// that the calibration command turns into the reason of its failure message:
//   1 collecting vignette samples failed     2 no source images
//   3 fewer than three usable grid images    4 the camera-model solver failed
//   5 invalid program parameters             6 not implemented
//   7 reading a file failed                  8 writing a file failed
//  10 writing the cache failed              11 out of memory
// what() is std::exception's own text: callers read the code, never a text.

#include <cstdint>
#include <exception>
#include <string>

class CalibrationException : public std::exception {
 public:
  explicit CalibrationException(std::int32_t code) : fCode(code) {}

  std::int32_t GetCode() const noexcept { return fCode; }
  const std::string& GetMessage() const noexcept { return fMessage; }

 private:
  std::int32_t fCode;
  std::string fMessage;  // empty as constructed
};
