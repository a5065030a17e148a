/*
 * Turns the dialog's two buttons into either a call of the deleter or a plain close. The check box
 * is looked up once in Initialize, and its state is read only at the moment of confirming.
 * SetDeleter must have run by then for anything to be deleted.
 */
#include "app/windows/DeleteGroupPromptDialog.h"

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

constexpr const char* kDeleteButton = "Project/DeleteGroupPromptDialog/DeleteButton";
constexpr const char* kDeleteCancelButton = "Project/DeleteGroupPromptDialog/CancelButton";

Tarvo::CWindowBuilder<DeleteGroupPromptDialog> gDeleteGroupPromptDialogBuilder("DeleteGroupPromptDialog");

}  // namespace

DeleteGroupPromptDialog::DeleteGroupPromptDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item)
    : CDialog(super, item) {}

void DeleteGroupPromptDialog::Initialize() {
  CDialog::Initialize();
  fRemoveImages = dynamic_cast<Tarvo::CCheckButton*>(
      FindSubViewByID(Tarvo::CObjID("Project/DeleteGroupPromptDialog/RemoveImagesCheck"), true));
}

void DeleteGroupPromptDialog::Confirm() {
  // Without the check box the images stay; without a deleter the dialog just closes.
  if (fDelete) fDelete(fRemoveImages && fRemoveImages->IsOn());
  RequestEnd(true);
}

bool DeleteGroupPromptDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID(kDeleteButton)) {
    Confirm();
    return true;
  }
  if (id == Tarvo::CObjID(kDeleteCancelButton)) {
    // Ends just as Confirm does: a cancel differs only in not calling the deleter.
    RequestEnd(true);
    return true;
  }
  return CDialog::HandleCommand(message);
}

}  // namespace kst
