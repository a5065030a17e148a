// The unit pop-up: a drop-down list that remembers which messenger was the
// current target when it took the focus, so that its owner can tell
// whether the user came straight from a given field.
#pragma once

#include "framework/controls/CRadioPopup.h"

namespace kst {

class CustomRadioPopup : public Tarvo::CRadioPopup {
 public:
  using Tarvo::CRadioPopup::CRadioPopup;

  // Only compared, never reached through: null when none.
  const Tarvo::CMessenger* GetPreviousTarget() const { return fPreviousTarget; }

  // Remembered before the attempt, also when it fails.
  bool BecomeTarget(bool force) override;
  bool CanResignTarget(bool quiet) override;

 private:
  const Tarvo::CMessenger* fPreviousTarget = nullptr;
};

}  // namespace kst
