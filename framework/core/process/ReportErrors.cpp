#include "framework/core/process/ReportErrors.h"

namespace Tarvo {

void ReportCaught(const CException& e) {
  try {
    if (CReporter* reporter = GetReporter(true)) reporter->Report(e);
  } catch (...) {
    ReportCaughtUnknown();
  }
}

void ReportCaughtUnknown() {
  try {
    if (CReporter* reporter = GetReporter(true)) reporter->ReportUnknown();
  } catch (...) {
    // Nothing is left to tell the user with; the loop must go on.
  }
}

}  // namespace Tarvo
