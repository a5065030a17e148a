// The error handling of the UI's outer loops (the pump, the application's
// run, the native timer procedure, the idle-task runner, the window
// procedures): errors of the framework's family pass as they are, standard
// exceptions become a plain CError and anything else a plain CException;
// the result goes to the reporter and never further.
#pragma once

#include <exception>
#include <utility>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CReporter.h"

namespace Tarvo {

// Shows one caught error; a reporter that throws itself is not let out.
void ReportCaught(const CException& e);
void ReportCaughtUnknown();

// Runs `work`; answers true when it finished without an error.
template <class F>
bool RunReportingErrors(F&& work) {
  try {
    std::forward<F>(work)();
    return true;
  } catch (const CException& e) {
    ReportCaught(e);
  } catch (const std::exception& e) {
    ReportCaught(CError(e));
  } catch (...) {
    ReportCaught(CException());
  }
  return false;
}

}  // namespace Tarvo
