#include "framework/controls/CSystemControl.h"

#include "framework/windows/CWindowKinds.h"

namespace Tarvo {

namespace {
bool HasTag(HWND handle, int tagNumber) {
  return static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWLP_ID)) == GetWindowTag(tagNumber);
}
}  // namespace

CSystemControl::~CSystemControl() { DetachNative(); }

CSystemControl* CSystemControl::FromHandle(HWND handle) {
  if (!handle || !IsWindow(handle)) return nullptr;
  if (!HasTag(handle, kWinTag_Control) && !HasTag(handle, kWinTag_Popup) && !HasTag(handle, kWinTag_ComboBox))
    return nullptr;
  return reinterpret_cast<CSystemControl*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

bool CSystemControl::IsMDIView(HWND handle) { return handle && IsWindow(handle) && HasTag(handle, kWinTag_MDIView); }

void CSystemControl::AttachNative(HWND handle, int tagNumber) {
  DetachNative();
  if (!handle) return;
  if (tagNumber != kWinTag_Control && tagNumber != kWinTag_Popup && tagNumber != kWinTag_ComboBox)
    tagNumber = kWinTag_Control;
  fControlHandle = handle;
  SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle, GWLP_ID, static_cast<LONG_PTR>(GetWindowTag(tagNumber)));
}

void CSystemControl::DetachNative() {
  if (!fControlHandle) return;
  // A native window that outlives its control must not lead back to it.
  if (IsWindow(fControlHandle) && FromHandle(fControlHandle) == this) {
    SetWindowLongPtrW(fControlHandle, GWLP_ID, 0);
    SetWindowLongPtrW(fControlHandle, GWLP_USERDATA, 0);
  }
  fControlHandle = nullptr;
}

bool CSystemControl::HandleCommandNotification(std::uint32_t) { return false; }

LRESULT CRadioPopup::DrawItem(const DRAWITEMSTRUCT&) { return FALSE; }

}  // namespace Tarvo
