/*
 * Turns a finished ruler measurement into the pane's screen dimension, guided by two preferences:
 * whether to ask, and what the last answer was. OfferMeasurement either applies the remembered
 * answer or builds the dialog from its layout, hands it the measurement and runs it. The two
 * buttons arrive in HandleCommand and end in Accept or Decline, which store the preferences before
 * they close the dialog.
 */
#include "app/windows/RulerPromptDialog.h"

#include <memory>

#include "app/shell/Application.h"
#include "app/shell/BrowserWindowView.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/SettingPane.h"
#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

constexpr const char* kSaveButton = "Project/RulerPromptDialog/SaveButton";
constexpr const char* kRulerCancelButton = "Project/RulerPromptDialog/CancelButton";

Tarvo::CWindowBuilder<RulerPromptDialog> gRulerPromptDialogBuilder("RulerPromptDialog");

}  // namespace

RulerPromptDialog::RulerPromptDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item) : CDialog(super, item) {}

void RulerPromptDialog::OfferMeasurement(std::int32_t length, SettingPane* pane, const Tarvo::CPointL* at) {
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  if (!preferences.ShowRulerPrompt) {
    // Without the question, a remembered yes passes the length straight to the pane and a
    // remembered no drops it.
    if (preferences.UseRulerMeasurement && pane) pane->SetScreenDimension(length);
    return;
  }
  // Owns the window until the function returns, after Execute has ended; `dialog` is only a typed
  // view of it.
  std::unique_ptr<Tarvo::CWindow> window(
      Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(kLayoutName), nullptr));
  auto* dialog = dynamic_cast<RulerPromptDialog*>(window.get());
  if (!dialog) return;
  dialog->SetMeasurement(length, pane);
  if (at) {
    // The native window has to exist before it can be moved, so it is created here ahead of
    // Execute.
    dialog->CreateNative();
    dialog->MoveWindowTo(*at);
  }
  dialog->Execute();
}

void RulerPromptDialog::SetMeasurement(std::int32_t length, SettingPane* pane) {
  fLength = length;
  fPane = pane;
}

bool RulerPromptDialog::DoNotShowAgain() const {
  // A layout without this check box counts as not ticked, so the question keeps being asked.
  const auto* check = dynamic_cast<const Tarvo::CCheckButton*>(
      FindSubViewByID(Tarvo::CObjID("Project/RulerPromptDialog/ShowNextTimeCheck"), true));
  return check && check->IsOn();
}

void RulerPromptDialog::Accept() {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.ShowRulerPrompt = !DoNotShowAgain();
  // A measurement counts only while an image set is active.
  const BrowserWindowView* browser = GetBrowserWindowView();
  // When this fails, UseRulerMeasurement keeps its earlier value and the length goes nowhere.
  if (fPane && browser && browser->HasCurrentImageSet()) {
    preferences.UseRulerMeasurement = true;
    const double length = fLength;
    // Both limits are accepted: 5 and 1000 reach the pane, 4 and 1001 bring the alert instead. The
    // dialog closes in either case, and the yes stays remembered.
    if (length < 5 || length > 1000) {
      Tarvo::CString message(
          "$$$/Project/RulerPromptDialog/ScreenDimensionWarning/Message=Screen dimension should be a value");
      message.Localize();
      message += Tarvo::CString("\r between 5 and 1000");
      Tarvo::ShowSystemAlert({0, 3, 0, message, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertOk(), GetHandle()});
    } else {
      fPane->SetScreenDimension(length);
    }
  }
  RequestEnd(true);
}

// Also ends with true, so the result of Execute does not tell yes from no; the preferences do.
void RulerPromptDialog::Decline() {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.ShowRulerPrompt = !DoNotShowAgain();
  preferences.UseRulerMeasurement = false;
  RequestEnd(true);
}

bool RulerPromptDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID(kSaveButton)) {
    Accept();
    return true;
  }
  if (id == Tarvo::CObjID(kRulerCancelButton)) {
    Decline();
    return true;
  }
  return CDialog::HandleCommand(message);
}

Tarvo::CButtonControl* RulerPromptDialog::GetCancelButton() const {
  return dynamic_cast<Tarvo::CPushButton*>(FindSubViewByID(Tarvo::CObjID(kRulerCancelButton), true));
}

}  // namespace kst
