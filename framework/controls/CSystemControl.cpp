#include "framework/controls/CSystemControl.h"

#include <algorithm>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/ReportErrors.h"
#include "framework/core/process/StartUp.h"
#include "framework/draw/CFont.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CWindowKinds.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {
bool HasTag(HWND handle, int tagNumber) {
  return static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWLP_ID)) == GetWindowTag(tagNumber);
}
}  // namespace

CSystemControl::~CSystemControl() { DestroyNativeControl(); }

CSystemControl* CSystemControl::FromHandle(HWND handle) {
  if (!handle || !IsWindow(handle)) return nullptr;
  if (!HasTag(handle, kWinTag_Control) && !HasTag(handle, kWinTag_Popup) && !HasTag(handle, kWinTag_ComboBox))
    return nullptr;
  return reinterpret_cast<CSystemControl*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

CSystemControl* CSystemControl::FromTaggedHandle(HWND handle) {
  if (CSystemControl* control = FromHandle(handle)) return control;
  if (!handle || !IsWindow(handle) || !HasTag(handle, kWinTag_SystemPane)) return nullptr;
  return reinterpret_cast<CSystemControl*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

bool CSystemControl::IsMDIView(HWND handle) { return handle && IsWindow(handle) && HasTag(handle, kWinTag_MDIView); }

void CSystemControl::AttachNative(HWND handle, int tagNumber) {
  DetachNative();
  if (!handle) return;
  if (tagNumber != kWinTag_Control && tagNumber != kWinTag_Popup && tagNumber != kWinTag_ComboBox &&
      tagNumber != kWinTag_SystemPane)
    tagNumber = kWinTag_Control;
  fControlHandle = handle;
  SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle, GWLP_ID, static_cast<LONG_PTR>(GetWindowTag(tagNumber)));
}

void CSystemControl::DetachNative() {
  if (!fControlHandle) return;
  // A native window that outlives its control must not lead back to it.
  if (IsWindow(fControlHandle) && FromTaggedHandle(fControlHandle) == this) {
    SetWindowLongPtrW(fControlHandle, GWLP_ID, 0);
    SetWindowLongPtrW(fControlHandle, GWLP_USERDATA, 0);
  }
  fControlHandle = nullptr;
}

bool CSystemControl::HandleCommandNotification(std::uint32_t) { return false; }

void CSystemControl::CreateNativeControl(CPane& pane, const char16_t* className, DWORD style, DWORD exStyle,
                                         const CFont* font, int tagNumber) {
  fPane = &pane;
  fTagNumber = tagNumber;
  fClassName = className;
  fStyle = style;
  fExStyle = exStyle;
  fFont = font;
  MakeNative();
}

void CSystemControl::MakeNative() {
  if (fControlHandle || !fPane || !fClassName) return;
  CWindow* window = fPane->GetWindow();
  if (!window || !window->GetHandle()) return;
  HWND handle = CreateWindowExW(fExStyle, fClassName, u"", WS_CHILD | WS_CLIPSIBLINGS | fStyle, kParkingPosition,
                                kParkingPosition, 0, 0, window->GetHandle(), nullptr, GetModuleInstance(), nullptr);
  if (!handle) {
    const DWORD code = GetLastError();
    throw CSystemError(static_cast<std::int32_t>(code ? code : ERROR_OUTOFMEMORY));
  }
  AttachNative(handle, fTagNumber);
  fOwnsNative = true;
  fPreviousProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure)));
  if (fFont && fFont->GetFont()) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(fFont->GetFont()), FALSE);
  PlaceNative();
  NativeCreated();
  SyncNativeState();
}

void CSystemControl::DestroyNativeControl() {
  HWND handle = fControlHandle;
  if (!handle) return;
  // Its own procedure first, so that nothing of the destruction reaches a
  // control on its way out.
  if (IsWindow(handle) && fPreviousProcedure)
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fPreviousProcedure));
  DetachNative();
  fPreviousProcedure = nullptr;
  // A window only tagged (AttachNative) stays its maker's.
  if (fOwnsNative && IsWindow(handle)) DestroyWindow(handle);
  fOwnsNative = false;
}

void CSystemControl::PlaceNative() {
  if (!fControlHandle || !fPane) return;
  CRectL frame = fPane->GetFrameInSuper();
  frame.right = std::max(frame.right, frame.left);
  frame.bottom = std::max(frame.bottom, frame.top);
  POINT at{kParkingPosition, kParkingPosition};
  if (CView* super = fPane->GetSuperView()) {
    const CRectL bounds = super->GetBounds();
    const bool meets = frame.left < bounds.right && bounds.left < frame.right && frame.top < bounds.bottom &&
                       bounds.top < frame.bottom;
    if (meets) {
      CRectL inPort = frame;
      super->LocalToPortRect(inPort);
      at = POINT{inPort.left, inPort.top};
    }
  }
  MoveWindow(fControlHandle, at.x, at.y, frame.right - frame.left, NativeHeight(frame.bottom - frame.top),
             IsWindowVisible(fControlHandle));
}

void CSystemControl::SyncNativeState() {
  if (!fControlHandle || !fPane) return;
  ShowWindow(fControlHandle, fPane->IsVisible() ? SW_SHOW : SW_HIDE);
  EnableWindow(fControlHandle, fPane->IsEnabled() && fPane->IsViewActive() ? TRUE : FALSE);
}

LRESULT CSystemControl::CallNativeDefault(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!fControlHandle || !fPreviousProcedure) return 0;
  return CallWindowProcW(fPreviousProcedure, fControlHandle, message, wParam, lParam);
}

bool CSystemControl::KeyToWindow(UINT message, WPARAM wParam, LPARAM lParam, bool force) {
  CWindow* window = fPane ? fPane->GetWindow() : nullptr;
  return window && window->TranslateKeyMessage(CNativeMessage{message, wParam, lParam}, force);
}

LRESULT CSystemControl::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  // Key-downs and their characters both go to the window, which swallows
  // the character of a key-down it handled.
  KeyToWindow(message, wParam, lParam, false);
  return 0;
}

LRESULT CSystemControl::HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
      // A field that will not give up the target (a value out of range)
      // keeps it: the click never reaches the control.
      const bool isTarget = fPane && CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(fPane);
      if (isTarget || CMessenger::CanCurrentTargetResign(fPane && fPane->IsSupressSurrenders()))
        return CallNativeDefault(message, wParam, lParam);
      return 0;
    }
    case WM_SETCURSOR:
      // The framework's cursor, not the class's. The window hears nothing
      // of a pointer over its native controls, so their panes' tips follow
      // the pointer here.
      SetCursor(LoadCursorW(nullptr, GetNativeCursor()));
      if (fPane && LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == fControlHandle) {
        CInputState state(GetCursorPoint(), CKeyModifiers::Current(false), CTimeStamp::Now());
        fPane->ScreenToLocal(state.position);
        fPane->UpdateTip(state);
      }
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR: return OnNativeKey(message, wParam, lParam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR: {
      CWindow* window = fPane ? fPane->GetWindow() : nullptr;
      if (!window) return CallNativeDefault(message, wParam, lParam);
      if (message == WM_SYSKEYDOWN) window->ShowKeyCues(true);
      if (KeyToWindow(message, wParam, lParam, false)) return 0;
      return CallNativeDefault(message, wParam, lParam);
    }
    case WM_SETFOCUS: {
      const LRESULT result = CallNativeDefault(message, wParam, lParam);
      if (fPane && fControlHandle && GetFocus() == fControlHandle) fPane->BecomeTarget(true);
      return result;
    }
    default: return CallNativeDefault(message, wParam, lParam);
  }
}

LRESULT CSystemControl::ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSystemControl* control = FromTaggedHandle(window);
  if (!control) return 0;
  LRESULT result = 0;
  RunReportingErrors([&] { result = control->HandleNativeMessage(message, wParam, lParam); });
  return result;
}

// ------------------------------------------------------------ CSystemControlPane

CSystemControlPane::CSystemControlPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                       CObjID id)
    : CPane(super, frame, options, binding, id) {
  fPane = this;
}

CSystemControlPane::~CSystemControlPane() { DestroyNativeControl(); }

HWND CSystemControlPane::GetContainerHandle() const {
  if (HWND handle = GetControlHandle()) return handle;
  return CPane::GetContainerHandle();
}

void CSystemControlPane::ResizeFrameBy(const CRectL& delta) {
  CPane::ResizeFrameBy(delta);
  PlaceNative();
}

bool CSystemControlPane::DidScroll(std::int32_t dx, std::int32_t dy) {
  const bool redraw = CPane::DidScroll(dx, dy);
  PlaceNative();
  return redraw;
}

void CSystemControlPane::Dispose() {
  DestroyNativeControl();
  CPane::Dispose();
}

void CSystemControlPane::OnShow() {
  CPane::OnShow();
  MakeNative();
  SyncNativeState();
}

void CSystemControlPane::OnHide() {
  SyncNativeState();
  CPane::OnHide();
}

void CSystemControlPane::OnEnable() {
  CPane::OnEnable();
  MakeNative();
  SyncNativeState();
}

void CSystemControlPane::OnDisable() {
  SyncNativeState();
  CPane::OnDisable();
}

void CSystemControlPane::OnViewActivate() {
  CPane::OnViewActivate();
  MakeNative();
  SyncNativeState();
}

void CSystemControlPane::OnViewDeactivate() {
  SyncNativeState();
  CPane::OnViewDeactivate();
}

}  // namespace Tarvo
