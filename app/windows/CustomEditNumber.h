// A number field that takes only odd whole numbers inside its range: the
// checker squares per row and per column of the chart.
#pragma once

#include "app/windows/ValidatedEditNumber.h"

namespace kst {

class CustomEditNumber : public ValidatedEditNumber {
 public:
  using ValidatedEditNumber::ValidatedEditNumber;

  // Out of range first, then anything whose remainder by 2 is not exactly
  // 1 (a fraction, an even or a negative number).
  std::int32_t InvalidReason(const Tarvo::CNumber& value) const override;
  // The box for reason kOutOfRange or kNotOdd; true when it came up.
  virtual bool ShowInvalidAlert(std::int32_t reason);

 protected:
  bool ShowRefusal(std::int32_t reason) override { return ShowInvalidAlert(reason); }
};

}  // namespace kst
