// Asks whether a ruler measurement becomes the group's screen dimension;
// "Do not show again" remembers the answer, which later measurements then
// take without asking.
#pragma once

#include <cstdint>

#include "framework/windows/CDialogs.h"

namespace kst {

class SettingPane;

class RulerPromptDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "RulerPromptDialog.ulvo";

  RulerPromptDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);

  // What the ruler calls when a measurement ends: the question while the
  // preferences ask for it (its window's corner at `at` on the screen when
  // given), else the remembered answer.
  static void OfferMeasurement(std::int32_t length, SettingPane* pane, const Tarvo::CPointL* at = nullptr);

  // The measured length in image pixels and the pane it goes to; without a
  // pane or an active image set Yes only records the prompt choice.
  void SetMeasurement(std::int32_t length, SettingPane* pane);
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  Tarvo::CButtonControl* GetCancelButton() const override;
  void Accept();
  void Decline();

 private:
  bool DoNotShowAgain() const;

  std::int32_t fLength = 0;
  SettingPane* fPane = nullptr;
};

}  // namespace kst
