// Where the preview's ruler sends a measurement in the application: the
// ruler prompt or straight into the settings pane's screen dimension, as
// the preferences say, and a refusal while profiles are being generated.
#pragma once

#include <cstdint>

#include "app/windows/ImagePreview.h"

namespace Tarvo {
class CWindow;
}

namespace kst {

class SettingPane;

class PreviewRulerTarget : public RulerValueTarget {
 public:
  // `owner` places the prompt and its alerts; either may be null.
  PreviewRulerTarget(Tarvo::CWindow* owner, SettingPane* pane) : fOwner(owner), fPane(pane) {}

  void SetSettingPane(SettingPane* pane) { fPane = pane; }
  SettingPane* GetSettingPane() const { return fPane; }

  bool IsGenerating() const override;
  bool PromptPreferred() const override;
  bool ApplyPreferred() const override;
  Tarvo::CPointL OwnerPosition() const override;
  void RunRulerPrompt(const Tarvo::CPointL& position, int32_t length) override;
  void SetScreenDimension(double length) override;
  void RefuseMeasurement(const char* message) override;

 private:
  Tarvo::CWindow* fOwner;
  SettingPane* fPane;
};

}  // namespace kst
