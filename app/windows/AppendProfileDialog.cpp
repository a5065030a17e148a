/*
 * Builds the dialog from its layout, runs it modally and returns the choice kept in fAnswer. Ask
 * sets the prompt before Execute, HandleCommand records the button pressed and ends the run, and
 * the answer is read while the window still exists.
 */
#include "app/windows/AppendProfileDialog.h"

#include <memory>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

constexpr const char* kAppendButton = "Project/AppendProfileDialog/AppendButton";
constexpr const char* kReplaceButton = "Project/AppendProfileDialog/ReplaceButton";
constexpr const char* kAppendCancelButton = "Project/AppendProfileDialog/CancelButton";

Tarvo::CWindowBuilder<AppendProfileDialog> gAppendProfileDialogBuilder("AppendProfileDialog");

}  // namespace

AppendProfileDialog::AppendProfileDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item)
    : CDialog(super, item) {}

std::int32_t AppendProfileDialog::Ask(const Tarvo::CString& question) {
  std::unique_ptr<Tarvo::CWindow> window(
      Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(kLayoutName), nullptr));
  auto* dialog = dynamic_cast<AppendProfileDialog*>(window.get());
  // The cast gives null for a missing window as well as for one of another class; both count as
  // Cancel.
  if (!dialog) return kCancel;
  dialog->ShowPrompt(question);
  dialog->Execute();
  return dialog->GetAnswer();
}

void AppendProfileDialog::ShowPrompt(const Tarvo::CString& question) {
  if (auto* prompt = dynamic_cast<Tarvo::CStaticText*>(
          FindSubViewByID(Tarvo::CObjID("Project/Dialog/AppendProfileDialog/Prompt"), true)))
    prompt->SetText(question);
}

bool AppendProfileDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  // fAnswer starts as kCancel, so a run that ends without one of these buttons still reports
  // Cancel.
  if (id == Tarvo::CObjID(kAppendButton))
    fAnswer = kAppend;
  else if (id == Tarvo::CObjID(kReplaceButton))
    fAnswer = kReplace;
  else if (id == Tarvo::CObjID(kAppendCancelButton))
    fAnswer = kCancel;
  else
    return CDialog::HandleCommand(message);
  // Reached only for the three buttons; other commands have already gone to the base class.
  RequestEnd(true);
  return true;
}

// Null when the layout has no push button with this ID.
Tarvo::CButtonControl* AppendProfileDialog::GetCancelButton() const {
  return dynamic_cast<Tarvo::CPushButton*>(FindSubViewByID(Tarvo::CObjID(kAppendCancelButton), true));
}

}  // namespace kst
