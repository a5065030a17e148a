// Asks which kind of the pending image files (DNG, JPEG or TIFF) joins the
// project when they are of several kinds; only the kinds pending can be
// chosen. Cancel forgets every pending file.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/windows/CDialogs.h"

namespace Tarvo {
class CRadioPopup;
}

namespace kst {

class ChooseImageTypeDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "ChooseImageTypeDialog.ulvo";
  // The pending files' kinds (bits 2 DNG, 4 JPEG, 8 TIFF), adding the files
  // of one kind, and forgetting them all: the image import's by default.
  struct Pending {
    std::function<std::uint32_t()> kinds;
    std::function<void(std::uint32_t kind)> addOfKind;
    std::function<void()> clear;
  };

  ChooseImageTypeDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);

  static void SetPending(Pending pending);

  void Initialize() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleValue(const Tarvo::CValueMessage& message) override;

  void Accept();
  void Cancel();
  Tarvo::CRadioPopup* GetPopup() const { return fPopup; }

 private:
  Tarvo::CRadioPopup* fPopup = nullptr;
};

}  // namespace kst
