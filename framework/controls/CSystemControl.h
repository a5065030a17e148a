// The native controls' common base: a framework control's native child
// window carries a control tag as its identifier (GWL_ID) and the control
// object in GWLP_USERDATA, so that the window's dispatcher finds the
// object behind a notification from nothing but the child's handle.
#pragma once

#include <cstdint>

#include "platform/WinUser.h"

namespace Tarvo {

// The tag numbers a framework child window may carry (see GetWindowTag).
enum : int {
  kWinTag_MDIView = 1,
  kWinTag_Control = 2,
  kWinTag_Popup = 3,
  kWinTag_ComboBox = 4,
};

class CSystemControl {
 public:
  CSystemControl() = default;
  virtual ~CSystemControl();
  CSystemControl(const CSystemControl&) = delete;
  CSystemControl& operator=(const CSystemControl&) = delete;

  // The control of a native child window, or null when the window carries
  // none of the control, popup and combo-box tags.
  static CSystemControl* FromHandle(HWND handle);
  // Whether a native window is an MDI view.
  static bool IsMDIView(HWND handle);

  // Tags a native child window as this control (tag 2, 3 or 4); the tags
  // are cleared again when the control goes or detaches.
  void AttachNative(HWND handle, int tagNumber = kWinTag_Control);
  void DetachNative();
  HWND GetControlHandle() const { return fControlHandle; }

  // A WM_COMMAND notification from the native control; true when handled.
  virtual bool HandleCommandNotification(std::uint32_t code);
  // Native controls are redrawn after their super view scrolls.
  virtual bool WantsScrollNotification() const { return true; }

 private:
  HWND fControlHandle = nullptr;
};

// An owner-drawn popup of radio choices; its items reach it through the
// window's WM_DRAWITEM.
class CRadioPopup : public CSystemControl {
 public:
  // Draws one item; the answer is the message's.
  virtual LRESULT DrawItem(const DRAWITEMSTRUCT& item);
};

}  // namespace Tarvo
