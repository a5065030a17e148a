#include "app/windows/PreviewRulerTarget.h"

#include "app/shell/Application.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/RulerPromptDialog.h"
#include "app/windows/SettingPane.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/windows/CWindow.h"

namespace kst {

bool PreviewRulerTarget::IsGenerating() const {
  const Application* application = GetApplication();
  return application && application->GetMode() == Application::kGenerating;
}

bool PreviewRulerTarget::PromptPreferred() const { return WorkProjectManager::Get().ShowRulerPrompt; }

bool PreviewRulerTarget::ApplyPreferred() const { return WorkProjectManager::Get().UseRulerMeasurement; }

Tarvo::CPointL PreviewRulerTarget::OwnerPosition() const {
  Tarvo::CRectL frame{0, 0, 0, 0};
  if (fOwner) fOwner->GetWindowFrame(frame);
  return Tarvo::CPointL{frame.left, frame.top};
}

void PreviewRulerTarget::RunRulerPrompt(const Tarvo::CPointL& position, int32_t length) {
  RulerPromptDialog::OfferMeasurement(length, fPane, &position);
}

void PreviewRulerTarget::SetScreenDimension(double length) {
  if (fPane) fPane->SetScreenDimension(length);
}

void PreviewRulerTarget::RefuseMeasurement(const char* message) {
  Tarvo::CString text(message);
  text.Localize();
  Tarvo::ShowSystemAlert(
      {0, 3, 0, text, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertOk(), fOwner ? fOwner->GetHandle() : nullptr});
}

}  // namespace kst
