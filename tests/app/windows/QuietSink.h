// Test support: a calibration sink that shows nothing, keeps the errors the
// command reports and never stops it; asked for another save location or
// whether to append, it declines, so nothing is written over.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/windows/CalibrationSink.h"

namespace kst {

class QuietSink : public CalibrationSink {
 public:
  void PostStatus(int32_t, double, const Tarvo::CString&) override {}
  void SetError(const Tarvo::CString& text) override { errors.push_back(text.ToUTF8String()); }
  bool IsStopRequested() override { return false; }
  void SetCurrentImage(ParentNode*) override {}
  std::recursive_mutex& GetStatusLock() override { return lock; }
  bool AskSaveLocation(const std::string&, std::string&, std::string&) override { return false; }
  int32_t AskAppend(const Tarvo::CString&) override { return 2; }
  std::vector<std::string> errors;
  std::recursive_mutex lock;
};

}  // namespace kst
