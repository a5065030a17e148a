// Confirms deleting a focus-distance group, optionally with its images
// taken out of the project too; the group pane's delete does the rest.
#pragma once

#include <functional>
#include <utility>

#include "framework/windows/CDialogs.h"

namespace Tarvo {
class CCheckButton;
}

namespace kst {

class DeleteGroupPromptDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "DeleteGroupPromptDialog.ulvo";
  // The group pane's delete, with whether the images go too.
  using Deleter = std::function<void(bool removeImages)>;

  DeleteGroupPromptDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);

  void SetDeleter(Deleter deleter) { fDelete = std::move(deleter); }
  void Initialize() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  void Confirm();

 private:
  Tarvo::CCheckButton* fRemoveImages = nullptr;
  Deleter fDelete;
};

}  // namespace kst
