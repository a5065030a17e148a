// Sends finished lens profiles to the submission address: through the
// desktop's mail program (the chosen ".lcp" files and the body go to the
// e-mail submission) or by hand (the body's selection goes to the clipboard
// for pasting into a web mail). The body is a submission statement the
// user can read and edit.
#pragma once

#include "framework/core/text/CString.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {
class CEditString;
class CExecutable;
class CRadioButton;
}  // namespace Tarvo

namespace kst {

class SendEmailDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "SendEmailDialog.ulvo";

  // The Send Profiles command: the dialog owned by `owner`, run modally.
  static void Run(Tarvo::CExecutable* owner);

  SendEmailDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);
  ~SendEmailDialog() override;

  void Initialize() override;
  void OnNativeCreated() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;

  // OK: ends the run, then copies or hands over.
  void Send();

  Tarvo::CEditString* GetBodyField() const { return fBodyField; }

 private:
  void ChooseOption(bool desktop);

  Tarvo::CRadioButton* fDesktopOption = nullptr;
  Tarvo::CRadioButton* fManualOption = nullptr;
  Tarvo::CEditString* fBodyField = nullptr;
  Tarvo::CString fBody;
};

}  // namespace kst
