// The error reporter: shows a caught exception to the user, beeps, or stays
// quiet, as the exception asks.
#pragma once

#include "framework/core/messaging/CService.h"

namespace Tarvo {

class CException;

class CReporter {
 public:
  virtual ~CReporter() = default;
  virtual void Report(const CException& e);
  // An exception of a type outside the family: the base message, no
  // explanation.
  virtual void ReportUnknown();
};

CServiceT<CReporter>& GetReporterService();
CReporter* GetReporter(bool create);

}  // namespace Tarvo
