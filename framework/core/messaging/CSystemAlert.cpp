#include "framework/core/messaging/CSystemAlert.h"

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/messaging/CProcessHooks.h"

namespace Tarvo {

namespace {

// MessageBoxW's style bits and answers.
constexpr UINT kOk = 0x0, kOkCancel = 0x1, kAbortRetryIgnore = 0x2, kYesNoCancel = 0x3, kYesNo = 0x4,
               kRetryCancel = 0x5;
constexpr UINT kDefaultButton2 = 0x100, kDefaultButton3 = 0x200;
constexpr UINT kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInformation = 0x40;
constexpr UINT kTaskModal = 0x2000, kSystemModal = 0x1000;
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

}  // namespace

CObjID AlertOk() {
  static const CObjID id("Tarvo/Alert/Ok");
  return id;
}

CObjID AlertCancel() {
  static const CObjID id("Tarvo/Alert/Cancel");
  return id;
}

CObjID AlertOther() {
  static const CObjID id("Tarvo/Alert/Other");
  return id;
}

void WarningBeep() { GetDesktopHost().Beep(kIconWarning); }

UINT SystemAlertStyle(const CSystemAlertInfo& info) {
  UINT style = kOk;
  const CObjID d = info.defaultButton;
  switch (info.kind) {
    case 1: style = kOkCancel | (d == AlertCancel() ? kDefaultButton2 : 0); break;
    case 2:
    case 7: style = kYesNo | (d == AlertNo() ? kDefaultButton2 : 0); break;
    case 3:
    case 6:
    case 8: style = kYesNoCancel | (d == AlertNo() ? kDefaultButton2 : d == AlertCancel() ? kDefaultButton3 : 0); break;
    case 4: style = kRetryCancel | (d == AlertCancel() ? kDefaultButton2 : 0); break;
    case 5:
      style = kAbortRetryIgnore | (d == AlertRetry() ? kDefaultButton2 : d == AlertIgnore() ? kDefaultButton3 : 0);
      break;
    default: break;
  }
  switch (info.icon) {
    case 1: style |= kIconInformation; break;
    case 2: style |= kIconQuestion; break;
    case 3: style |= kIconWarning; break;
    case 4: style |= kIconError; break;
    default: break;
  }
  if (info.modality == 1) style |= kTaskModal;
  if (info.modality == 2) style |= kSystemModal;
  return style;
}

CObjID ShowSystemAlert(const CSystemAlertInfo& info) {
  CObjID result = AlertCancel();
  CDesktopHost& host = GetDesktopHost();
  bool modal = false;
  try {
    CString message(info.message);
    CString explanation(info.explanation);
    CString title(info.title);
    message.Localize();
    explanation.Localize();
    title.Localize();
    host.EnterModal();
    modal = true;
    CString text(message);
    if (explanation.IsNotEmpty()) text.Append(CString("\n\n")).Append(explanation);
    HWND owner = info.owner;
    if (!owner) {
      if (CProcessHooks* process = GetProcessHooks()) {
        if (CMessenger* messenger = process->GetProcessMessenger()) owner = messenger->GetOwnerHandle();
      }
    }
    switch (host.ShowMessageBox(owner, text, title, SystemAlertStyle(info))) {
      case kIdOk:
      case kIdYes:
      case kIdRetry: result = AlertOk(); break;
      case kIdCancel:
      case kIdAbort: result = AlertCancel(); break;
      case kIdNo:
      case kIdIgnore: result = AlertOther(); break;
      default: break;
    }
  } catch (...) {
    result = AlertCancel();
    if (modal) {
      modal = false;
      host.LeaveModal();
    }
    WarningBeep();
  }
  if (modal) host.LeaveModal();
  return result;
}

}  // namespace Tarvo
