// The native controls' common base: a framework control's native child
// window carries a control tag as its identifier (GWL_ID) and the control
// object in GWLP_USERDATA, so that the window's dispatcher finds the
// object behind a notification from nothing but the child's handle.
//
// A control pane makes its native window in the pane's window and keeps it
// on the pane: placed over the pane's frame (parked at (4096, 4096) while
// the pane lies wholly outside its super view's bounds), shown while the
// pane is visible and enabled only while the pane is enabled and active.
// Its window procedure is replaced so that clicks, keys and focus go
// through the framework's target and keyboard handling first.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace Tarvo {

class CFont;
class CPane;

// The tag numbers a framework child window may carry (see GetWindowTag).
enum : int {
  kWinTag_MDIView = 1,
  kWinTag_SystemPane = 1,  // the same tag: neither is a control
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
  // Where a control scrolled out of sight waits.
  static constexpr int kParkingPosition = 4096;

  // Tags a native child window as this control (tag 2, 3 or 4, or 1 for a
  // system pane's own window); the tags are cleared again when the control
  // goes or detaches.
  void AttachNative(HWND handle, int tagNumber = kWinTag_Control);
  void DetachNative();
  HWND GetControlHandle() const { return fControlHandle; }

  // A WM_COMMAND notification from the native control; true when handled.
  virtual bool HandleCommandNotification(std::uint32_t code);
  // An owner-draw request of the native control (WM_DRAWITEM reaching the
  // window); whether the control drew it.
  virtual bool DrawOwnerItem(const DRAWITEMSTRUCT&) { return false; }
  // Native controls are redrawn after their super view scrolls.
  virtual bool WantsScrollNotification() const { return true; }

  // Puts the native window over the pane's frame, and shows and enables it
  // as the pane is.
  void PlaceNative();
  virtual void SyncNativeState();

 protected:
  // Makes the native child window of `pane` in the pane's window, tagged,
  // subclassed, with the font and in step with the pane; a pane whose
  // window has no handle yet gets it once the window has one (MakeNative).
  // Failure raises CSystemError.
  void CreateNativeControl(CPane& pane, const char16_t* className, DWORD style, DWORD exStyle, const CFont* font,
                           int tagNumber = kWinTag_Control);
  void MakeNative();
  // The native window was just made: it takes the control's state.
  virtual void NativeCreated() {}
  // The height the native window is given for a pane of `paneHeight`.
  virtual std::int32_t NativeHeight(std::int32_t paneHeight) const { return paneHeight; }
  // Gives the native window its own procedure back and destroys it.
  void DestroyNativeControl();
  // The native class's own procedure.
  LRESULT CallNativeDefault(UINT message, WPARAM wParam, LPARAM lParam);
  // Every message of the native window before its class sees it.
  virtual LRESULT HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_KEYDOWN, WM_KEYUP, WM_CHAR and WM_DEADCHAR: the window's keyboard
  // handling by default, never the native control.
  virtual LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam);
  // Hands a native key message to the window's keyboard handling.
  bool KeyToWindow(UINT message, WPARAM wParam, LPARAM lParam, bool force);
  virtual LPCWSTR GetNativeCursor() const { return IDC_ARROW; }

  CPane* fPane = nullptr;

 private:
  static LRESULT ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The object behind any window this class tagged, system panes included.
  static CSystemControl* FromTaggedHandle(HWND handle);

  HWND fControlHandle = nullptr;
  WNDPROC fPreviousProcedure = nullptr;
  bool fOwnsNative = false;
  // What the native window is made of.
  const char16_t* fClassName = nullptr;
  DWORD fStyle = 0;
  DWORD fExStyle = 0;
  const CFont* fFont = nullptr;
  int fTagNumber = kWinTag_Control;
};

// A pane over a native control, kept in step with it.
class CSystemControlPane : public CPane, public CSystemControl {
 public:
  CSystemControlPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  ~CSystemControlPane() override;

  // The native window while there is one: the target's focus goes to it.
  HWND GetContainerHandle() const override;
  void ResizeFrameBy(const CRectL& delta) override;
  bool DidScroll(std::int32_t dx, std::int32_t dy) override;
  void Dispose() override;

 protected:
  void OnShow() override;
  void OnHide() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnViewActivate() override;
  void OnViewDeactivate() override;
};

}  // namespace Tarvo
