// The window procedure of the framework's classes and the window's
// dispatcher: native messages become painting, sizing and activation of
// the view tree, or go to the default procedure.
#include <algorithm>
#include <exception>
#include <vector>

#include "framework/controls/CMenuBar.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/controls/CScrollBar.h"
#include "framework/controls/CSystemControl.h"
#include "framework/controls/CTip.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CTimer.h"
#include "framework/core/process/CWinClass.h"
#include "framework/core/process/ReportErrors.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMDI.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CDesktop.h"
#include "platform/WinCommDlg.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {

// Messages the layer does not name.
constexpr UINT kWM_NotifyFormat = 0x0055;
constexpr UINT kWM_DisplayChange = 0x007E;
constexpr UINT kWM_EnterSizeMove = 0x0231;
constexpr UINT kWM_ExitSizeMove = 0x0232;
constexpr UINT kWM_ThemeChanged = 0x031A;
constexpr LPARAM kNF_Requery = 3;
constexpr LRESULT kNFR_Unicode = 2;

bool gThemeChanged = false;
// Menu loops open on the UI thread (a pop-up's loop may run inside the bar's).
int gMenuLoops = 0;
// The application lost activation and has not had it back yet.
bool gApplicationInactive = false;

}  // namespace

LRESULT FrameworkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindow* target = CWindow::FromHandle(window);
  if (!target) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  // No exception crosses the system's window procedure.
  if (!RunReportingErrors([&] { result = target->Dispatch(message, wParam, lParam); })) return 0;
  return result;
}

// An MDI document's window: before the framework stores its window (during
// creation) messages go to the MDI child's default procedure.
LRESULT FrameworkMDIChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!CWindow::FromHandle(window)) return DefMDIChildProcW(window, message, wParam, lParam);
  return FrameworkWindowProc(window, message, wParam, lParam);
}

void InstallWindowProcedures() { SetFrameworkWindowProcedures(FrameworkWindowProc, FrameworkMDIChildProc); }

LRESULT CWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const CNativeMessage m{message, wParam, lParam};
  switch (message) {
    case WM_MOVE: return HandleMove(m);
    case WM_SIZE: return HandleSize(m);
    case WM_ACTIVATE: return HandleActivate(m);
    case WM_ACTIVATEAPP: return HandleActivateApp(m);
    case WM_SETFOCUS: return HandleSetFocus(m);
    case WM_ENABLE: return HandleEnable(m);
    case WM_PAINT: return HandlePaint(m);
    case WM_CLOSE: return HandleClose(m);
    case WM_SHOWWINDOW: return HandleShowWindow(m);
    case WM_CANCELMODE: return HandleCancelMode(m);
    case WM_SETCURSOR: return HandleSetCursor(m);
    case WM_GETMINMAXINFO: return HandleGetMinMaxInfo(m);
    case WM_WINDOWPOSCHANGED: return HandleWindowPosChanged(m);
    case kWM_NotifyFormat: return HandleNotifyFormat(m);
    case kWM_DisplayChange: return HandleDisplayChange(m);
    case WM_NCACTIVATE: return HandleNcActivate(m);
    case WM_MDIACTIVATE: return HandleMDIActivate(m);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR: return HandleKey(m);
    case WM_MOUSEMOVE: return HandleMouseMove(m);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: return HandleMouseButton(m);
    case WM_MOUSEWHEEL: return HandleMouseWheel(m);
    case kWM_EnterSizeMove: return HandleEnterSizeMove(m);
    case kWM_ExitSizeMove: return HandleExitSizeMove(m);
    case kWM_ThemeChanged: return HandleThemeChanged(m);
    case WM_COMMAND: return HandleCommandMessage(m);
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Codes and positions are signed 16-bit.
      if (CScrollBar::ForwardScroll(reinterpret_cast<HWND>(m.lParam), static_cast<std::int16_t>(LOWORD(m.wParam)),
                                    static_cast<std::int16_t>(HIWORD(m.wParam))))
        return 0;
      return DefaultProc(m);
    case WM_DRAWITEM: return HandleDrawItem(m);
    case WM_NOTIFY: return HandleNotify(m);
    case WM_INITMENU:
    case WM_INITMENUPOPUP: return HandleInitMenu(m);
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP: return HandleMenuLoop(m);
    case WM_ENTERIDLE: return HandleEnterIdle(m);
    default: return DefaultProc(m);
  }
}

LRESULT CWindow::DefaultProc(const CNativeMessage& m) {
  if (!fHandle) return 0;
  if (fWinState & kWS_MDIDocument) return DefMDIChildProcW(fHandle, m.message, m.wParam, m.lParam);
  return DefWindowProcW(fHandle, m.message, m.wParam, m.lParam);
}

LRESULT CWindow::HandleMove(const CNativeMessage& m) {
  const LRESULT result = DefaultProc(m);
  SyncViewToContent();
  NoteGeometryChange(false);
  return result;
}

LRESULT CWindow::HandleSize(const CNativeMessage& m) {
  LRESULT result = 0;
  if (!(fWinState & kWS_MDIFrame)) result = DefaultProc(m);
  SyncViewToContent();
  switch (m.wParam) {
    case SIZE_RESTORED: SetRestored(); break;
    case SIZE_MINIMIZED: SetMinimized(); break;
    case SIZE_MAXIMIZED: SetMaximized(); break;
    default: break;
  }
  NoteGeometryChange(true);
  return result;
}

LRESULT CWindow::HandleActivate(const CNativeMessage& m) {
  const bool active = (m.wParam & 0xFFFF) != WA_INACTIVE;
  if (!active) {
    BroadcastActivation(m.wParam, m.lParam);
    return DefaultProc(m);
  }
  const LRESULT result = DefaultProc(m);
  BroadcastActivation(m.wParam, m.lParam);
  ResumeApplication();
  return result;
}

LRESULT CWindow::HandleActivateApp(const CNativeMessage& m) {
  CProcess* process = CProcess::GetProcess();
  // Full-screen (zoom) mode holds only while the application is in front.
  CDesktop* desktop = CDesktop::Get(false);
  if (m.wParam) {
    gApplicationInactive = false;
    const LRESULT result = DefaultProc(m);
    if (process) process->Activate(true);
    if (desktop) desktop->SetApplicationActive(true);
    AfterThemeChange();
    return result;
  }
  gApplicationInactive = true;
  CPopup::CloseAll(true);
  if (process) process->Deactivate();
  if (desktop) desktop->SetApplicationActive(false);
  return DefaultProc(m);
}

void CWindow::ResumeApplication() {
  if (!gApplicationInactive) return;
  gApplicationInactive = false;
  if (CProcess* process = CProcess::GetProcess()) process->Activate(true);
  if (CDesktop* desktop = CDesktop::Get(false)) desktop->SetApplicationActive(true);
  AfterThemeChange();
}

void CWindow::AfterThemeChange() {
  if (!gThemeChanged) return;
  gThemeChanged = false;
  Refresh();
}

namespace {

BOOL CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The framework windows of a window's thread, as handles: a window that
// goes while the others are told is skipped.
std::vector<HWND> ThreadWindows(HWND window) {
  std::vector<HWND> handles;
  if (window) EnumThreadWindows(GetWindowThreadProcessId(window, nullptr), CollectWindow, LPARAM(&handles));
  return handles;
}

}  // namespace

void CWindow::BroadcastActivation(WPARAM wParam, LPARAM lParam) {
  CWindow* other = FromHandle(reinterpret_cast<HWND>(lParam));
  const bool active = (wParam & 0xFFFF) != WA_INACTIVE;
  const CActivationRecord record =
      active ? CActivationRecord{this, other, true} : CActivationRecord{other, this, false};
  for (HWND handle : ThreadWindows(fHandle))
    if (CWindow* window = FromHandle(handle)) window->ShareActivation(record);
}

void CWindow::ShareActivation(const CActivationRecord& record) {
  auto floating = [](const CWindow* w) { return w && (w->fWinState & kWS_Floating) != 0; };
  auto popup = [](const CWindow* w) { return w && (w->fWinState & kWS_Popup) != 0; };
  auto enabled = [](const CWindow* w) { return w && w->fHandle && IsWindowEnabled(w->fHandle); };
  auto owner = [](const CWindow* w) { return w ? FromHandle(w->fParentHandle) : nullptr; };
  // Two floating windows of one (existing) owner.
  auto siblings = [&](const CWindow* a, const CWindow* b) {
    return floating(a) && floating(b) && owner(a) && owner(a) == owner(b);
  };
  CWindow* a = record.activated;
  CWindow* d = record.deactivated;
  if (record.active) {
    const bool en = enabled(a);
    if (this == a) {
      SetViewActive(en);
      return;
    }
    if (this == d || !en) return;
    const bool joins = floating(this) ? (a == owner(this) || siblings(a, this)) : (floating(a) && owner(a) == this);
    if (joins) SetViewActive(true);
    return;
  }
  bool keep;
  if (popup(a) || popup(d))
    keep = true;
  else if (!enabled(d))
    keep = false;
  else if (floating(d))
    keep = (a && a == owner(d)) || siblings(a, d);
  else
    keep = floating(a) && owner(a) == d;
  if (this == d) {
    SetViewActive(keep);
    return;
  }
  if (this == a || keep) return;
  const bool leaves = floating(this) ? (d && d == owner(this)) || siblings(d, this) : (floating(d) && owner(d) == this);
  if (leaves) SetViewActive(false);
}

void CWindow::EnableFloatingWindows(bool enable) {
  for (HWND handle : ThreadWindows(fHandle)) {
    CWindow* window = FromHandle(handle);
    if (window && window != this && (window->fWinState & kWS_Floating) && window->fParentHandle == fHandle)
      EnableWindow(handle, enable ? TRUE : FALSE);
  }
}

LRESULT CWindow::HandleSetFocus(const CNativeMessage& m) {
  const LRESULT result = DefaultProc(m);
  if (CanTakeFocus() && IsEnabled() && fHandle && GetFocus() == fHandle) TakeTarget(false);
  return result;
}

LRESULT CWindow::HandleEnable(const CNativeMessage& m) {
  const bool floating = (fWinState & kWS_Floating) != 0;
  if (m.wParam) {
    const LRESULT result = DefaultProc(m);
    if (!floating) EnableFloatingWindows(true);
    // Activated while disabled (the window manager hands the keyboard back
    // when another program's dialog over it closes, before it is enabled
    // again), its views stayed inactive: they take the activation now.
    if (fHandle && GetActiveWindow() == fHandle) BroadcastActivation(WA_ACTIVE, 0);
    return result;
  }
  if (!floating) EnableFloatingWindows(false);
  return DefaultProc(m);
}

LRESULT CWindow::HandlePaint(const CNativeMessage&) {
  if (!fHandle) return 0;
  RECT update{};
  if (GetUpdateRect(fHandle, &update, FALSE)) {
    CContext::InvalidatePortRegion(CRegion(update.left, update.top, update.right, update.bottom));
  }
  PAINTSTRUCT paint{};
  BeginPaint(fHandle, &paint);
  const RECT& r = paint.rcPaint;
  if (r.left < r.right && r.top < r.bottom) CContext::InvalidatePortRegion(CRegion(r.left, r.top, r.right, r.bottom));
  EndPaint(fHandle, &paint);
  Redraw(true);
  return 0;
}

LRESULT CWindow::HandleClose(const CNativeMessage&) {
  CCommandMessage close(this, CObjID("Tarvo/Window/CloseBox"));
  DispatchCommand(close);
  return 0;
}

LRESULT CWindow::HandleShowWindow(const CNativeMessage& m) {
  if (m.lParam != 0) return DefaultProc(m);
  // The view follows the native window without touching it.
  if (m.wParam) {
    CView::Show();
  } else {
    DeactivateView();
    CView::Hide();
  }
  // The MDI client activates a document that shows and passes activation
  // on from one that hides.
  if (fWinState & kWS_MDIDocument) DefaultProc(m);
  return 0;
}

LRESULT CWindow::HandleCancelMode(const CNativeMessage& m) {
  if (CTracker* tracker = CTracker::GetCurrent()) tracker->Abort();
  CPopup::HideAll();
  CPopup::RequestEndAll();
  EndSizeMoveNotices();
  fWinState &= ~(kWS_InSizeMove | kWS_Resizing | kWS_Moving);
  return DefaultProc(m);
}

LRESULT CWindow::HandleGetMinMaxInfo(const CNativeMessage& m) {
  const CPointL min = GetMinSize(), max = GetMaxSize();
  const std::int32_t tx = fFrameOutsets.right - fFrameOutsets.left, ty = fFrameOutsets.bottom - fFrameOutsets.top;
  const LRESULT result = DefaultProc(m);
  auto* info = reinterpret_cast<MINMAXINFO*>(m.lParam);
  if (!info) return result;
  auto grow = [](std::int32_t v, std::int32_t by) {
    return v == 2147483647 ? v : std::int32_t(std::min<std::int64_t>(std::int64_t(v) + by, 2147483647));
  };
  const std::int32_t minW = std::max(1, min.x + tx), minH = std::max(1, min.y + ty);
  const std::int32_t maxW = std::min(32767, grow(max.x, tx)), maxH = std::min(32767, grow(max.y, ty));
  for (LONG* v : {&info->ptMaxSize.x, &info->ptMaxSize.y, &info->ptMaxTrackSize.x, &info->ptMaxTrackSize.y})
    if (*v < 16320) *v += 64;
  info->ptMaxSize.x = std::min<LONG>(info->ptMaxSize.x, maxW);
  info->ptMaxSize.y = std::min<LONG>(info->ptMaxSize.y, maxH);
  info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, minW);
  info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, minH);
  info->ptMaxTrackSize.x = std::min<LONG>(info->ptMaxTrackSize.x, maxW);
  info->ptMaxTrackSize.y = std::min<LONG>(info->ptMaxTrackSize.y, maxH);
  return result;
}

LRESULT CWindow::HandleWindowPosChanged(const CNativeMessage& m) {
  if (const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.lParam)) {
    const std::int32_t w = pos->cx - (fFrameOutsets.right - fFrameOutsets.left);
    const std::int32_t h = pos->cy - (fFrameOutsets.bottom - fFrameOutsets.top);
    if (w > 0 && h > 0 && (w != GetFrameWidth() || h != GetFrameHeight())) {
      ResizeFrameBy(CRectL{0, 0, w - GetFrameWidth(), h - GetFrameHeight()});
      Refresh();
    }
  }
  const LRESULT result = DefaultProc(m);
  SyncViewToContent();
  return result;
}

LRESULT CWindow::HandleNotifyFormat(const CNativeMessage& m) {
  return m.lParam == kNF_Requery ? kNFR_Unicode : DefaultProc(m);
}

LRESULT CWindow::HandleDisplayChange(const CNativeMessage& m) {
  Refresh();
  return DefaultProc(m);
}

LRESULT CWindow::HandleNcActivate(const CNativeMessage& m) {
  const LRESULT result = DefaultProc(m);
  if (m.wParam) ResumeApplication();
  return result;
}

LRESULT CWindow::HandleEnterSizeMove(const CNativeMessage& m) {
  const LRESULT result = DefaultProc(m);
  fWinState |= kWS_InSizeMove;
  return result;
}

LRESULT CWindow::HandleExitSizeMove(const CNativeMessage& m) {
  const LRESULT result = DefaultProc(m);
  EndSizeMoveNotices();
  fWinState &= ~(kWS_InSizeMove | kWS_Resizing | kWS_Moving);
  return result;
}

LRESULT CWindow::HandleThemeChanged(const CNativeMessage& m) {
  gThemeChanged = true;
  Refresh();
  return DefaultProc(m);
}

LRESULT CWindow::HandleCommandMessage(const CNativeMessage& m) {
  const auto control = reinterpret_cast<HWND>(m.lParam);
  if (CMDIPane* pane = CMDIPane::FromClient(control)) {
    if (pane->HandleControlCommand(static_cast<std::int32_t>((m.wParam >> 16) & 0xFFFF))) return 0;
    return DefaultProc(m);
  }
  if (control) {
    // A notification from a native child: the framework control behind it.
    if (CSystemControl* target = CSystemControl::FromHandle(control)) {
      if (target->HandleCommandNotification(static_cast<std::uint32_t>((m.wParam >> 16) & 0xFFFF))) return 0;
    }
    return DefaultProc(m);
  }
  // A menu or accelerator command: the item of that number, if any.
  CMenuItem* item = fMenuBar ? fMenuBar->FindItem(static_cast<std::uint16_t>(m.wParam & 0xFFFF)) : nullptr;
  if (!item) return DefaultProc(m);
  item->Chosen(CMenuChoice(item, CKeyModifiers::Current(true), CTimeStamp::Now(), 0));
  return 0;
}

LRESULT CWindow::HandleDrawItem(const CNativeMessage& m) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
  // Owner-drawn radio popups draw their own items. Combo boxes live above
  // this library and answer through the control's virtual.
  const std::uint32_t popupTag = GetWindowTag(kWinTag_Popup);
  if (item && m.wParam == popupTag && item->CtlType == ODT_COMBOBOX && item->CtlID == popupTag && item->hwndItem) {
    if (auto* popup = dynamic_cast<CRadioPopup*>(CSystemControl::FromHandle(item->hwndItem)))
      return popup->DrawItem(*item);
  }
  const std::uint32_t comboTag = GetWindowTag(kWinTag_ComboBox);
  if (item && m.wParam == comboTag && item->CtlType == ODT_COMBOBOX && item->CtlID == comboTag && item->hwndItem) {
    if (CSystemControl* combo = CSystemControl::FromHandle(item->hwndItem); combo && combo->DrawOwnerItem(*item))
      return TRUE;
  }
  return DefaultProc(m);
}

LRESULT CWindow::HandleNotify(const CNativeMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.lParam);
  if (header && header->code == TTN_GETDISPINFOW) {
    CTip::HandleGetDispInfo(*reinterpret_cast<NMTTDISPINFOW*>(header));
    return 0;
  }
  return DefaultProc(m);
}

// Each menu that opens shows the commands as they stand now, not as they
// stood when the loop began: a run may end while the bar is being browsed.
LRESULT CWindow::HandleInitMenu(const CNativeMessage&) {
  UpdateMenuBar(false, false);
  return 0;
}

bool CWindow::IsInMenuLoop() { return gMenuLoops > 0; }

LRESULT CWindow::HandleMenuLoop(const CNativeMessage& m) {
  if (m.message == WM_ENTERMENULOOP)
    ++gMenuLoops;
  else if (gMenuLoops > 0)
    --gMenuLoops;
  return 0;
}

// The menu's loop dispatches messages only: the timers without a window
// (a run's news, its hand-back) fire here, and the menus are updated from
// what they changed. Process events and idle tasks wait for the loop's
// end: they may raise or focus windows, which would fight the menu's hold
// of the pointer and keys.
LRESULT CWindow::HandleEnterIdle(const CNativeMessage& m) {
  if (m.wParam != MSGF_MENU) return 0;
  FireDueTimers(CTimeStamp::Now());
  UpdateMenuBar(false, false);
  return 0;
}

}  // namespace Tarvo
