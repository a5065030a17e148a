// What the calibration command sees of the profile-generator pane: status
// posts, errors, the current image, the stop test, the status lock and the
// two questions it may ask. The pane's sink runs the pane's polling
// protocol; a test gives its own and runs the command on a thread of its
// own.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "framework/core/text/CString.h"

namespace kst {

struct ParentNode;
class ProfileGenerator;

class CalibrationSink {
 public:
  virtual ~CalibrationSink() = default;
  // Status codes as the pane's: 0 a new phase, 1 progress, 2 fitting
  // started, 3 run ended. A stopped run may throw its cancel (100003) from
  // here and from the questions.
  virtual void PostStatus(int32_t code, double value, const Tarvo::CString& text) = 0;
  virtual void SetError(const Tarvo::CString& text) = 0;
  // What the fits noticed of a profile that was written: told, not an error.
  virtual void SetNotice(const Tarvo::CString& text) { SetError(text); }
  virtual bool IsStopRequested() = 0;
  virtual void SetCurrentImage(ParentNode* node) = 0;
  // Guards the image nodes' corner records.
  virtual std::recursive_mutex& GetStatusLock() = 0;
  // The "Save Profile" dialog with `proposed`: false when the user gave
  // the profile up, else the chosen folder and file name.
  virtual bool AskSaveLocation(const std::string& proposed, std::string& folder, std::string& name) = 0;
  // The append-or-replace question: 0 append, 1 replace, anything else
  // writes nothing.
  virtual int32_t AskAppend(const Tarvo::CString& question) = 0;
};

// The pane's side: requests and questions left in its status record, each
// answer polled every 1/30 s from the worker.
class PaneCalibrationSink : public CalibrationSink {
 public:
  explicit PaneCalibrationSink(ProfileGenerator& pane) : fPane(pane) {}
  void PostStatus(int32_t code, double value, const Tarvo::CString& text) override;
  void SetError(const Tarvo::CString& text) override;
  void SetNotice(const Tarvo::CString& text) override;
  bool IsStopRequested() override;
  void SetCurrentImage(ParentNode* node) override;
  std::recursive_mutex& GetStatusLock() override;
  bool AskSaveLocation(const std::string& proposed, std::string& folder, std::string& name) override;
  int32_t AskAppend(const Tarvo::CString& question) override;

 private:
  ProfileGenerator& fPane;
};

}  // namespace kst
