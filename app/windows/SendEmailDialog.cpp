/*
 * Offers two ways of submitting profiles and carries out the chosen one on OK. Initialize finds
 * the controls, switches the desktop way on and fills in the localized statement; OnNativeCreated
 * sets the text again and places the caret. Clicks arrive in HandleCommand, which calls
 * ChooseOption, Send or RequestEnd. Send reads the buttons and the body field at that moment, so
 * the dialog keeps no separate record of the choice.
 */
#include "app/windows/SendEmailDialog.h"

#include <string>
#include <utility>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/MailSender.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/OpenFiles.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/files/CFileFilter.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CRadioButton.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

// Initialize looks the controls up by these identifiers and HandleCommand compares incoming
// commands with them. Where the layout has no match, the pointer stays null and the methods below
// skip that control.
constexpr const char* kDesktopID = "Project/SendEmailDialog/RadioButton/AutoSendRadioButton";
constexpr const char* kManualID = "Project/SendEmailDialog/RadioButton/ManualSendRadioButton";
constexpr const char* kBodyID = "Project/SendEmailDialog/EditString/EmailContext";
constexpr const char* kOkID = "Project/SendEmailDialog/OkButton";
constexpr const char* kCancelID = "Project/SendEmailDialog/CancelButton";
constexpr std::uint32_t kSendNavigatorCode = 0x4B737450;  // 'KstP'

Tarvo::CWindowBuilder<SendEmailDialog> gSendEmailDialogBuilder("SendEmailDialog");

}  // namespace

void SendEmailDialog::Run(Tarvo::CExecutable* owner) {
  Tarvo::RunWindowFromLayout(Tarvo::CLayoutSource::Resource(kLayoutName), owner);
}

SendEmailDialog::SendEmailDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item) : CDialog(super, item) {}

SendEmailDialog::~SendEmailDialog() = default;

void SendEmailDialog::Initialize() {
  CDialog::Initialize();
  fDesktopOption = dynamic_cast<Tarvo::CRadioButton*>(FindSubViewByID(Tarvo::CObjID(kDesktopID), true));
  fManualOption = dynamic_cast<Tarvo::CRadioButton*>(FindSubViewByID(Tarvo::CObjID(kManualID), true));
  fBodyField = dynamic_cast<Tarvo::CEditString*>(FindSubViewByID(Tarvo::CObjID(kBodyID), true));
  // Both buttons are set, so one is on and the other off whatever the layout gave them.
  if (fDesktopOption) fDesktopOption->SetOn(true);
  if (fManualOption) fManualOption->SetOn(false);
  // Kept in a member because it is needed again: OnNativeCreated sets it a second time, and Send
  // falls back on it when there is no body field.
  fBody = Tarvo::CString(
      "$$$/Project/SendEmailDialog/SubmissionLanguage/Message=By sending this email with the attached lens profile "
      "data, I grant the receiving party a non-exclusive, worldwide, royalty-free licence to use, modify, reproduce, "
      "display and distribute the lens profile data in its products and services.");
  fBody.Localize();
  if (fBodyField) fBodyField->SetText(fBody, false);
}

void SendEmailDialog::OnNativeCreated() {
  CDialog::OnNativeCreated();
  if (!fBodyField) return;
  // The statement opens with the caret at its end and nothing selected.
  fBodyField->SetText(fBody, false);
  fBodyField->BecomeTarget(true);
  fBodyField->SetSelection(-1, -1);
  fBodyField->ResignTarget(true);
}

// Sets the buttons as a pair, then prepares the body. The manual way leaves the field as the
// target with its text selected, because Send copies only a selection; the desktop way clears the
// selection and gives the target up.
void SendEmailDialog::ChooseOption(bool desktop) {
  if (fDesktopOption) fDesktopOption->SetOn(desktop);
  if (fManualOption) fManualOption->SetOn(!desktop);
  if (!fBodyField) return;
  fBodyField->BecomeTarget(true);
  if (desktop) {
    fBodyField->SetSelection(-1, -1);
    fBodyField->ResignTarget(true);
  } else {
    // Selected whole, ready to be copied.
    fBodyField->SelectAll();
  }
}

bool SendEmailDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID(kDesktopID) || id == Tarvo::CObjID(kManualID)) {
    ChooseOption(id == Tarvo::CObjID(kDesktopID));
    return true;
  }
  if (id == Tarvo::CObjID(kOkID)) {
    Send();
    return true;
  }
  // Ends the run with the same argument as Send does; the difference is that nothing is copied or
  // handed over.
  if (id == Tarvo::CObjID(kCancelID)) {
    RequestEnd(true);
    return true;
  }
  return CDialog::HandleCommand(message);
}

void SendEmailDialog::Send() {
  // Requested first, so each early return below still closes the dialog.
  RequestEnd(true);
  if (fManualOption && fManualOption->IsOn()) {
    // Copies what is selected now: a selection the user has narrowed gives just that part, and
    // without one the clipboard is left alone.
    if (fBodyField && fBodyField->HasSelection()) fBodyField->Copy();
    return;
  }
  if (!fDesktopOption || !fDesktopOption->IsOn()) return;
  OpenFiles dialog(this, OpenFiles::kMultipleSelection, kSendNavigatorCode);
  // Anything thrown while the profile folder is fetched or set ends in the alert, and the file
  // dialog is not opened.
  try {
    dialog.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(WorkProjectManager::Get().GetProfileFolder())));
  } catch (...) {
    Tarvo::CString text("$$$/Project/SendEmailDialog/OpenFailedMessage/Message=Cannot open profile directory.");
    text.Localize();
    Tarvo::ShowSystemAlert({0, 3, 0, text, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertOk(), GetHandle()});
    return;
  }
  // The four-character code includes the trailing space.
  const std::uint32_t lcp = Tarvo::TextToCode(Tarvo::CString("LCP "));
  dialog.AddFilter(Tarvo::CFileFilter(Tarvo::CString("LCP (*.LCP)"), Tarvo::CFileFilter::kAnyType,
                                      Tarvo::CFileFilter::kAnyCreator, lcp));
  Tarvo::CString title("$$$/Project/SendEmailDialog/SendProfileToKelbo/Title=Send Profiles to Kelbo");
  dialog.SetTitle(title.Localize());
  std::vector<Tarvo::CFile> files;
  // Cancelling or choosing nothing leaves before the mail sender is touched.
  if (!dialog.Run(files) || files.empty()) return;
  std::vector<std::u16string> attachments;
  for (const Tarvo::CFile& file : files) attachments.push_back(file.GetPath().ToU16String());
  // Taken from the field, so the user's edits to the statement go along.
  const std::string body = fBodyField ? fBodyField->GetText().ToUTF8String() : fBody.ToUTF8String();
  MailSender& sender = GetMailSender();
  sender.Schedule();
  sender.SetRequest(std::move(attachments), body);
}

}  // namespace kst
