// The native alert: a message box built from localisable texts, shown with
// the desktop's modal state held, answering one of three identifiers.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CObjID.h"
#include "framework/core/text/CString.h"
#include "platform/WinTypes.h"

namespace Tarvo {

// "Tarvo/Alert/Ok", "Tarvo/Alert/Cancel" and "Tarvo/Alert/Other"; the aliases
// share their numbers, so a caller can only tell these three apart.
CObjID AlertOk();
CObjID AlertCancel();
CObjID AlertOther();
inline CObjID AlertYes() { return AlertOk(); }
inline CObjID AlertRetry() { return AlertOk(); }
inline CObjID AlertAbort() { return AlertCancel(); }
inline CObjID AlertNo() { return AlertOther(); }
inline CObjID AlertIgnore() { return AlertOther(); }

struct CSystemAlertInfo {
  std::int32_t kind;      // 1 OK/Cancel, 2 and 7 Yes/No, 3, 6 and 8 Yes/No/Cancel, 4 Retry/Cancel,
                          // 5 Abort/Retry/Ignore, anything else OK
  std::int32_t icon;      // 1 information, 2 question, 3 warning, 4 error, else none
  std::int32_t modality;  // 0 application, 1 task, 2 system
  const CString& message;
  const CString& explanation;
  const CString& title;
  CObjID defaultButton;
  HWND owner;
};

// The MessageBoxW style for an alert.
UINT SystemAlertStyle(const CSystemAlertInfo& info);

// Shows the alert and answers the pressed button. Never throws: a failure
// answers Cancel and beeps.
CObjID ShowSystemAlert(const CSystemAlertInfo& info);

// MessageBeep with MB_ICONWARNING.
void WarningBeep();

}  // namespace Tarvo
