// A number field that takes any number inside its range and refuses the
// rest: the printed size of a checker square and its size in the images.
// Unlike the validation of typing, an owner's out-of-range SetValue shows
// the box too.
#pragma once

#include "app/windows/ValidatedEditNumber.h"

namespace kst {

class RangeEditNumber : public ValidatedEditNumber {
 public:
  using ValidatedEditNumber::ValidatedEditNumber;

  void SetValue(const Tarvo::CNumber& value) override;
  bool ShowOutOfRangeAlert() override;

 protected:
  bool ShowRefusal(std::int32_t) override { return ShowOutOfRangeAlert(); }
};

}  // namespace kst
