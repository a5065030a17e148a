// Asks whether a new profile is appended to an existing ".lcp" file or
// replaces it, for the profile-generator pane while the calibration thread
// waits. Append is the default button, so Return never replaces a file.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CDialogs.h"

namespace kst {

class AppendProfileDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "AppendProfileDialog.ulvo";
  enum : std::int32_t { kAppend = 0, kReplace = 1, kCancel = 2 };

  AppendProfileDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);

  // The generator pane's asker: the dialog made from its layout, shown with
  // the question and run modally; the answer of the button that ended it.
  static std::int32_t Ask(const Tarvo::CString& question);

  void ShowPrompt(const Tarvo::CString& question);
  std::int32_t GetAnswer() const { return fAnswer; }
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  Tarvo::CButtonControl* GetCancelButton() const override;

 private:
  std::int32_t fAnswer = kCancel;
};

}  // namespace kst
