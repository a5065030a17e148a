// The progress bar drawn by the native progress control: the bar's value
// becomes the control's position (in ten-thousandths), the indeterminate
// state its running marquee. The pane itself draws nothing.
#pragma once

#include <cstdint>

#include "framework/controls/CProgressBar.h"
#include "framework/controls/CSystemControl.h"

namespace Tarvo {

class CSystemProgress : public CProgressBar, public CSystemControl {
 public:
  static constexpr int kNativeRange = 10000;

  CSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  ~CSystemProgress() override;

  void RedrawValue(double oldValue, double newValue, bool now) override;
  void DrawBar(const CViewRegion&) override {}
  void DrawBehind(const CViewRegion&) override {}
  CPointL GetMinSize() const override { return CPointL{16, 8}; }
  void Dispose() override;
  HWND GetContainerHandle() const override;

 protected:
  void NativeCreated() override;
  void OnShow() override;
  void OnHide() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnViewActivate() override;
  void OnViewDeactivate() override;
  void ResizeFrameBy(const CRectL& delta) override;
  bool DidScroll(std::int32_t dx, std::int32_t dy) override;

 private:
  void SyncValue(bool now);
};

}  // namespace Tarvo
