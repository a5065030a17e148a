#include "framework/widgets/CSystemProgress.h"

#include "framework/controls/CScrollBar.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

CSystemProgress::CSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                 CObjID id)
    : CProgressBar(super, frame, options, binding, id, false) {
  CreateNativeControl(*this, PROGRESS_CLASSW, 0, 0, nullptr);
}

CSystemProgress::~CSystemProgress() { Dispose(); }

void CSystemProgress::Dispose() {
  DestroyNativeControl();
  CProgressBar::Dispose();
}

HWND CSystemProgress::GetContainerHandle() const {
  if (HWND handle = GetControlHandle()) return handle;
  return CProgressBar::GetContainerHandle();
}

void CSystemProgress::NativeCreated() {
  SendMessageW(GetControlHandle(), PBM_SETRANGE32, 0, kNativeRange);
  SyncValue(false);
}

void CSystemProgress::RedrawValue(double, double, bool now) { SyncValue(now); }

void CSystemProgress::SyncValue(bool now) {
  const HWND handle = GetControlHandle();
  if (!handle) return;
  const double value = GetValue();
  const LONG style = GetWindowLongW(handle, GWL_STYLE);
  const bool running = value < 0.0;
  if (running != ((style & PBS_MARQUEE) != 0)) {
    SetWindowLongW(handle, GWL_STYLE, running ? (style | PBS_MARQUEE) : (style & ~LONG{PBS_MARQUEE}));
    SendMessageW(handle, PBM_SETMARQUEE, running ? TRUE : FALSE, 0);
  }
  if (!running) SendMessageW(handle, PBM_SETPOS, static_cast<WPARAM>(RoundToInt32(value * kNativeRange)), 0);
  if (now) UpdateWindow(handle);
}

void CSystemProgress::OnShow() {
  CProgressBar::OnShow();
  MakeNative();
  SyncNativeState();
}

void CSystemProgress::OnHide() {
  SyncNativeState();
  CProgressBar::OnHide();
}

void CSystemProgress::OnEnable() {
  CProgressBar::OnEnable();
  SyncNativeState();
}

void CSystemProgress::OnDisable() {
  SyncNativeState();
  CProgressBar::OnDisable();
}

void CSystemProgress::OnViewActivate() {
  CProgressBar::OnViewActivate();
  MakeNative();
  SyncNativeState();
}

void CSystemProgress::OnViewDeactivate() {
  SyncNativeState();
  CProgressBar::OnViewDeactivate();
}

void CSystemProgress::ResizeFrameBy(const CRectL& delta) {
  CProgressBar::ResizeFrameBy(delta);
  PlaceNative();
}

bool CSystemProgress::DidScroll(std::int32_t dx, std::int32_t dy) {
  const bool redraw = CProgressBar::DidScroll(dx, dy);
  PlaceNative();
  return redraw;
}

}  // namespace Tarvo
