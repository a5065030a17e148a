#include "framework/core/messaging/CReporter.h"

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CSystemAlert.h"

namespace Tarvo {

void CReporter::Report(const CException& e) {
  if (e.IsSilent()) return;
  if (!e.ShouldAlert()) {
    WarningBeep();
    return;
  }
  CString message;
  CString explanation;
  e.GetMessage(message);
  e.GetExplanation(explanation);
  if (message.IsEmpty()) {
    message = explanation;
    explanation.Clear();
  }
  if (message.IsEmpty()) message = "$$$/Tarvo/Reporter/Default=The operation could not be completed.";
  const CString title("$$$/Tarvo/Reporter/Title=Error");
  ShowSystemAlert(CSystemAlertInfo{0, 4, 2, message, explanation, title, AlertOk(), nullptr});
}

void CReporter::ReportUnknown() { Report(CException()); }

CServiceT<CReporter>& GetReporterService() {
  static CServiceT<CReporter> service;
  return service;
}

CReporter* GetReporter(bool create) { return GetReporterService().Get(create); }

}  // namespace Tarvo
