/*
 * A window object outlives its native window: OnBegin builds the native side through CreateNative,
 * initializes the views once and opens the window, while OnEnd tears the native side down through
 * DestroyNative. fHandle is null whenever there is no native window, and the methods test it
 * before using it. fWinState carries the flags that pair opposite steps, such as Show with Hide,
 * DisableOwner with EnableOwner and Deactivate with Activate. ApplyKindAndFeatures rebuilds those
 * flags from the kind, and DestroyNativeWindow clears them.
 */
#include "framework/windows/CWindow.h"
#include "framework/windows/CMDI.h"

#include <algorithm>
#include <utility>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CProcessHooks.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CWinClass.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/controls/CMenuBar.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CRectOps.h"
#include "framework/windows/CWinDragTarget.h"
#include "framework/windows/CWindowDesktopHost.h"
#include "platform/WinKernel.h"

namespace Tarvo {

namespace {

// Ordinary windows opened so far; only the first asks for the start-up
// show command (UI thread only).
int gOrdinaryWindowsOpened = 0;

CExecutable* ExecutableOf(CMessenger* messenger) { return messenger ? messenger->GetExecutable() : nullptr; }

}  // namespace

// ------------------------------------------------------------ construction

CWindow::CWindow(CMessenger* super, const CLayoutItem& item) : CWindow(super, item.GetInt("window_style", 1), item) {}

// The view starts empty, invisible and disabled. CreateNativeWindow enables it and Show makes it
// visible.
CWindow::CWindow(CMessenger* super, std::int32_t kind, const CLayoutItem& item)
    : CContext(super, CRectL(0, 0, 0, 0), kView_Invisible | kView_Disabled | kView_InvalidOnActivate,
               ReadViewID(item, CObjID())),
      CExecutable(ExecutableOf(super), item.GetBool("window_auto_open", false), false),
      fKind(kind),
      fFeatures(ReadWindowFeatures(item, 0, 0, 0)),
      fPlacement(item) {
  InitCommon();
  ReadViewTips(item, *this);
}

CWindow::CWindow(const CWindowDescription& d)
    : CContext(d.super, CRectL(0, 0, 0, 0), kView_Invisible | kView_Disabled | kView_InvalidOnActivate, d.id),
      CExecutable(ExecutableOf(d.super), d.autoOpen, false),
      fKind(d.kind),
      fFeatures(d.features),
      fPlacement(d.placement) {
  InitCommon();
  // Panes made before the window opens are placed in its content; from a
  // zero size, opening would move every bound pane by the whole content.
  if (d.placement.state != kWinState_Default && d.placement.state != kWinState_FullScreen) {
    // Only the size of the saved rectangle is used. For example, (100, 50, 740, 530) grows the
    // zero-sized frame by 640 and 480 and leaves its origin at 0, 0.
    CRectL content;
    d.placement.GetLastRect(content);
    if (RectOps::IsNonEmpty(content))
      CView::ResizeFrameBy(CRectL{0, 0, content.right - content.left, content.bottom - content.top});
  }
}

void CWindow::InitCommon() {
  // Features are normalized before the auto-delete bit is read from them.
  fFeatures = NormalizeWindowFeatures(fFeatures);
  SetDeletesWhenEnded((fFeatures & kWin_AutoDelete) != 0);
  fKeyEquivalentPanes.reserve(4);
  fNativeChildPanes.reserve(4);
  InstallWindowProcedures();
  InstallWindowDesktopHost();
}

// The qualified call makes plain that no override of a derived class runs here, since those parts
// are already destroyed.
CWindow::~CWindow() { CWindow::Dispose(); }

// The run ends before the native window goes. The menu bar is not owned, so it is only told that
// it has no window now. Both pointers tested here are null afterwards, so the destructor can
// follow an earlier Dispose.
void CWindow::Dispose() {
  EndExecution();
  DestroyNative();
  if (fMenuBar) {
    fMenuBar->SetWindow(nullptr);
    fMenuBar = nullptr;
  }
}

// ------------------------------------------------------------ menu bar

void CWindow::SetMenuBar(CMenuBar* bar) {
  if (!bar) {
    RemoveMenuBar();
    return;
  }
  if (bar == fMenuBar) return;
  // The old bar is detached first, so that two bars never both refer to this window through this
  // call.
  if (fMenuBar) fMenuBar->SetWindow(nullptr);
  fMenuBar = bar;
  bar->SetWindow(this);
  RedrawMenuBar();
  // A menu band changes the distance between frame and content, so the outsets are read again
  // after the menu is set.
  UpdateFrameOutsets();
}

void CWindow::RemoveMenuBar() {
  if (!fMenuBar) return;
  fMenuBar->SetWindow(nullptr);
  fMenuBar = nullptr;
  RedrawMenuBar();
  UpdateFrameOutsets();
}

// The bar's native menu becomes the window's menu band (top-level windows
// only); the layer reserves the band and draws nothing in it.
void CWindow::RedrawMenuBar() {
  if (!fHandle || (GetWindowLongW(fHandle, GWL_STYLE) & WS_CHILD)) return;
  HMENU menu = fMenuBar ? fMenuBar->GetMenuHandle() : nullptr;
  if (GetMenu(fHandle) != menu) SetMenu(fHandle, menu);
  // The band is drawn even when the menu handle is unchanged, because its items may have changed.
  DrawMenuBar(fHandle);
}

void CWindow::UpdateMenuBar(bool first, bool second) {
  if (fMenuBar) fMenuBar->Update(first, second);
}

// ------------------------------------------------------------ lookups

CWindow* CWindow::FromHandle(HWND handle) {
  // Only framework windows keep a CWindow pointer in their extra bytes; in another class offset 0
  // could hold anything. The result is also null before CreateNativeWindow stores the pointer and
  // after DestroyNativeWindow clears it.
  if (!IsFrameworkWindow(handle)) return nullptr;
  return reinterpret_cast<CWindow*>(GetWindowLongPtrW(handle, 0));
}

CWindow* CWindow::FromHandleOrParent(HWND handle) {
  // GetParent gives the owner of an owned popup as well as the parent of a child, so the walk also
  // crosses from a popup to its owner.
  for (HWND h = handle; h; h = GetParent(h))
    if (CWindow* window = FromHandle(h)) return window;
  return nullptr;
}

CWindow* CWindow::GetOwnerWindow() const { return FromHandleOrParent(fParentHandle); }

CMessenger* CWindow::FindSubByID(CObjID id) {
  if (CMessenger* found = FindChild(id)) return found;
  return CExecutable::FindSubByID(id);
}

HWND CWindow::GetContainerHandle() const { return fHandle ? fHandle : CMessenger::GetContainerHandle(); }
HWND CWindow::GetOwnerHandle() const { return fHandle ? fHandle : CMessenger::GetOwnerHandle(); }

// The focused push button, when there is one, wears the default ring.
void CWindow::OnResignTarget() {
  CMessenger::OnResignTarget();
  RefreshDefaultRing();
}

void CWindow::OnTargetChanged() {
  CMessenger::OnTargetChanged();
  RefreshDefaultRing();
  UpdateMenuBar(false, true);
}

bool CWindow::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == CObjID("Tarvo/Window/CloseBox")) {
    RequestEnd(true);
    return true;
  }
  return CExecutable::HandleCommand(message);
}

// A null or repeated pane is ignored. The list holds plain pointers, so a pane must unregister
// before it is deleted. CreateNativeWindow empties this list, so panes registered before it must
// register again.
void CWindow::RegisterKeyEquivalent(CPane* pane) {
  if (pane && std::find(fKeyEquivalentPanes.begin(), fKeyEquivalentPanes.end(), pane) == fKeyEquivalentPanes.end())
    fKeyEquivalentPanes.push_back(pane);
}

void CWindow::UnregisterKeyEquivalent(CPane* pane) {
  fKeyEquivalentPanes.erase(std::remove(fKeyEquivalentPanes.begin(), fKeyEquivalentPanes.end(), pane),
                            fKeyEquivalentPanes.end());
}

void CWindow::AddNativeChildPane(CPane* pane) {
  if (pane && std::find(fNativeChildPanes.begin(), fNativeChildPanes.end(), pane) == fNativeChildPanes.end())
    fNativeChildPanes.push_back(pane);
}

void CWindow::RemoveNativeChildPane(CPane* pane) {
  fNativeChildPanes.erase(std::remove(fNativeChildPanes.begin(), fNativeChildPanes.end(), pane),
                          fNativeChildPanes.end());
}

// ------------------------------------------------------------ simple state

void CWindow::SetModal(bool on) {
  // The choice is kept apart from fWinState, which is rebuilt from the kind when the native window
  // is made. On a live window the bits take effect at the next Show.
  fModalChoice = on ? 1 : 0;
  const std::uint32_t bits = kWS_Modal | kWS_DisablesOwner;
  fWinState = on ? (fWinState | bits) : (fWinState & ~bits);
}

// While the bit is set, DrawTree calls DrawSelf in place of the walk through the views, so a
// visible window is redrawn at once.
void CWindow::ShowAsOne(bool on) {
  fWinState = on ? (fWinState | kWS_ShownAsOne) : (fWinState & ~kWS_ShownAsOne);
  if (fHandle && IsWindowVisible(fHandle)) {
    Refresh();
    Redraw(true);
  }
}

void CWindow::SetFeatures(std::uint32_t features) {
  fFeatures = NormalizeWindowFeatures(features);
  if (fHandle) {
    // A live window has its native styles edited bit by bit, leaving the others alone. Without
    // one, only the features and state bits change, and creation derives the styles from the
    // features.
    LONG style = GetWindowLongW(fHandle, GWL_STYLE), ex = GetWindowLongW(fHandle, GWL_EXSTYLE);
    if (fFeatures & kWin_CanSize) {
      style |= WS_THICKFRAME;
      ex &= ~LONG(WS_EX_WINDOWEDGE);
    } else {
      style &= ~LONG(WS_THICKFRAME);
      ex |= WS_EX_WINDOWEDGE;
    }
    if (fFeatures & kWin_CanZoom) {
      style |= WS_MAXIMIZEBOX;
    } else {
      style &= ~LONG(WS_MAXIMIZEBOX);
    }
    SetWindowLongW(fHandle, GWL_STYLE, style);
    SetWindowLongW(fHandle, GWL_EXSTYLE, ex);
  }
  auto set = [&](std::uint32_t bit, bool on) { fWinState = on ? (fWinState | bit) : (fWinState & ~bit); };
  set(kWS_Sizable, fFeatures & kWin_CanSize);
  set(kWS_SizeBox, fFeatures & kWin_HasSizeBox);
  set(kWS_MaximizeBox, fFeatures & kWin_CanZoom);
}

void CWindow::GetTitle(CString& title) const {
  title.Clear();
  if (!fHandle) return;
  const int length = GetWindowTextLengthW(fHandle);
  if (length <= 0) return;
  // The buffer has room for the terminator: a title of 5 units needs 6. It is then cut to the
  // count really copied, which may be smaller than the length asked for.
  std::u16string text(std::size_t(length) + 1, u'\0');
  const int got = GetWindowTextW(fHandle, text.data(), length + 1);
  text.resize(std::size_t(std::max(got, 0)));
  title = CString(text);
}

void CWindow::SetTitle(const CString& title) {
  if (fHandle) {
    SetWindowTextW(fHandle, title.ToU16String().c_str());
  } else {
    // CreateNativeWindow passes this text on when it makes the native window.
    fPendingTitle = title;
  }
}

namespace {
// Icon messages the layer does not name.
constexpr UINT kWM_SetIcon = 0x0080;
constexpr WPARAM kIcon_Small = 0;
constexpr WPARAM kIcon_Big = 1;
}  // namespace

void CWindow::SetLargeIcon(HICON icon) {
  if (fHandle) SendMessageW(fHandle, kWM_SetIcon, kIcon_Big, reinterpret_cast<LPARAM>(icon));
}

void CWindow::SetSmallIcon(HICON icon) {
  if (fHandle) SendMessageW(fHandle, kWM_SetIcon, kIcon_Small, reinterpret_cast<LPARAM>(icon));
}

// ------------------------------------------------------------ suspending

// The application lost activation: an active window lets go of it and a
// visible floating window steps aside, each remembering it for the resume.
void CWindow::Deactivate() {
  CExecutable::Deactivate();
  // A topmost tool window stays as it is while the application is suspended, and Activate skips it
  // in the same way.
  if (fWinState & kWS_TopmostTool) return;
  if (IsViewActive()) {
    fWinState |= kWS_DeactivatedBySuspend;
    DeactivateView();
  }
  if ((fWinState & kWS_Floating) && fHandle && IsWindowVisible(fHandle)) {
    fWinState |= kWS_HiddenBySuspend;
    ShowWindow(fHandle, SW_HIDE);
  }
}

void CWindow::Activate(bool flag) {
  CExecutable::Activate(flag);
  if (fWinState & kWS_TopmostTool) return;
  const std::uint32_t suspended = fWinState & (kWS_HiddenBySuspend | kWS_DeactivatedBySuspend);
  // The flags are copied and cleared before acting, so one suspend is undone by one resume only.
  fWinState &= ~(kWS_HiddenBySuspend | kWS_DeactivatedBySuspend);
  // Showing without activation brings a floating window back without taking the activation from
  // another window. The view is activated afterwards, when the window is visible again.
  if ((suspended & kWS_HiddenBySuspend) && fHandle) ShowWindow(fHandle, SW_SHOWNOACTIVATE);
  if (suspended & kWS_DeactivatedBySuspend) ActivateView();
}

void CWindow::ShowFrameActive(bool active) {
  // This message repaints the caption as active or inactive without changing which window the
  // system holds active.
  if (fHandle && IsWindowVisible(fHandle)) SendMessageW(fHandle, WM_NCACTIVATE, active ? TRUE : FALSE, 0);
}

void CWindow::BringToFront() {
  if (!IsVisible()) Show();
  // For an MDI document fParentHandle is the MDI client, which must do the activation itself to
  // keep its own record of the active document.
  if (fHandle && (fWinState & kWS_MDIDocument) && fParentHandle)
    SendMessageW(fParentHandle, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(fHandle), 0);
  else if (fHandle)
    BringWindowToTop(fHandle);
  Enable();
  ActivateView();
}

void CWindow::Select() {
  ActivateView();
  if (CanTakeFocus() && IsVisible() && IsEnabled()) TakeTarget(false);
}

// ------------------------------------------------------------ geometry

void CWindow::RenewDeviceContext() const {
  if (!fHandle) return;
  if (fDeviceContext) ReleaseDC(fHandle, fDeviceContext);
  // The visibility and screen rectangle saved with the context are what DoGetSystemContext
  // compares to decide whether it is still usable.
  fDeviceContext = GetDC(fHandle);
  fDcVisible = IsWindowVisible(fHandle);
  GetWindowRect(fHandle, &fDcRect);
}

HDC CWindow::DoGetSystemContext() const {
  if (!fHandle) return nullptr;
  RECT now{};
  GetWindowRect(fHandle, &now);
  const bool visible = IsWindowVisible(fHandle);
  // The cached context is reused while the window's visibility and all four edges are unchanged.
  if (!fDeviceContext || visible != fDcVisible || now.left != fDcRect.left || now.top != fDcRect.top ||
      now.right != fDcRect.right || now.bottom != fDcRect.bottom) {
    // Keep the port's origin and clip across the new context.
    const HDC old = fDeviceContext;
    POINT origin{0, 0};
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 only when a clip is set, so an unclipped context is not given an empty
    // clip, which would block all drawing. It also needs an existing region to fill.
    const bool hasClip = old && clip && GetClipRgn(old, clip) == 1;
    if (old) GetWindowOrgEx(old, &origin);
    // This releases the old context, so its origin and clip have to be read before it.
    RenewDeviceContext();
    if (old && fDeviceContext) {
      SetWindowOrgEx(fDeviceContext, origin.x, origin.y, nullptr);
      // The brush origin is kept within an 8-pixel pattern so that patterns stay aligned with the
      // port. An origin of 10 gives -10 & 7, which is 6.
      SetBrushOrgEx(fDeviceContext, (-origin.x) & 7, (-origin.y) & 7, nullptr);
      if (hasClip) SelectClipRgn(fDeviceContext, clip);
    }
    // SelectClipRgn works with a copy, so the region can be deleted here.
    if (clip) DeleteObject(clip);
  }
  return fDeviceContext;
}

// ------------------------------------------------------------ native window

void CWindow::ApplyKindAndFeatures(std::int32_t kind, std::uint32_t features) {
  fWinState = 0;
  const CWindowStyle s = StyleForKind(kind, features);
  fWinState = s.state;
  // The state starts from the kind; a modal choice made before the native
  // window existed still holds.
  if (fModalChoice >= 0) SetModal(fModalChoice != 0);
  CreateNativeWindow(s.style, s.exStyle);
  SetTargeting(features & kWin_CanTarget, features & kWin_CanBullseye, features & kWin_CanTabStop);
}

// Calling this with a native window in place does nothing. If a step throws, a window already made
// is destroyed before the exception goes on; if creation itself failed, fHandle is still null and
// DestroyNative returns at once.
void CWindow::CreateNative() {
  if (fHandle) return;
  try {
    ApplyKindAndFeatures(fKind, fFeatures);
    ApplyPlacement();
    OnNativeCreated();
  } catch (...) {
    DestroyNative();
    throw;
  }
}

void CWindow::CreateNativeWindow(DWORD style, DWORD exStyle) {
  // Through the propagating operations: the tree may be built already.
  SetSuperVisible(true);
  SetSuperEnabled(true);
  CView::Enable();
  SetInvalidOnActivate(true);
  fKeyEquivalentPanes.clear();
  fNativeChildPanes.clear();
  CMessenger* super = CView::GetSuper();
  HWND parent = super ? super->GetOwnerHandle() : nullptr;
  // A modal window nobody owns belongs to the main window: owned, the
  // window manager keeps it above that window, where a click cannot bury it.
  if (!parent && (fWinState & kWS_Modal))
    if (CProcessHooks* process = GetProcessHooks())
      if (CMessenger* messenger = process->GetProcessMessenger()) parent = messenger->GetOwnerHandle();
  HWND handle = nullptr;
  if (fWinState & kWS_MDIDocument) {
    // Documents live in their MDI frame's client window; without one the
    // window cannot be made (CSystemError ERROR_INVALID_WINDOW_HANDLE).
    handle = CreateMDIDocumentWindow(super, fPendingTitle.ToU16String(), style, exStyle);
    // The owner found above is replaced by the MDI client, which BringToFront later sends its
    // activation message to.
    parent = GetParent(handle);
  }
  CWindowClass* windowClass = nullptr;
  CLayeredWindowClass* layeredClass = nullptr;
  const std::u16string* className = nullptr;
  if (fWinState & kWS_Layered) {
    layeredClass = GetLayeredWindowClassService().Get(true);
    if (layeredClass) className = &layeredClass->GetName();
  } else {
    windowClass = GetWindowClassService().Get(true);
    if (windowClass) className = &windowClass->GetName();
  }
  // A missing class matters only if no MDI document window was made, since that handle skips the
  // creation below.
  if (!className && !handle) throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
  const std::u16string title = fPendingTitle.ToU16String();
  HMENU menu = fMenuBar ? fMenuBar->GetMenuHandle() : nullptr;
  // Position and size are provisional: CreateNative calls ApplyPlacement next. The window is
  // created with its menu, so the outsets read below already include the band.
  if (!handle)
    handle = CreateWindowExW(exStyle, className->c_str(), title.c_str(), style, 10000, 10000, 100, 100, parent, menu,
                             GetModuleHandleW(nullptr), nullptr);
  if (!handle) {
    // The error is read before any other call can replace it. A zero is swapped for the
    // out-of-memory code, so the exception never carries success.
    const DWORD error = GetLastError();
    throw CSystemError(error ? std::int32_t(error) : std::int32_t(ERROR_NOT_ENOUGH_MEMORY));
  }
  fHandle = handle;
  fParentHandle = parent;
  RenewDeviceContext();
  UpdateFrameOutsets();
  ShowWindow(handle, SW_HIDE);
  SetWindowLongPtrW(handle, GWLP_USERDATA, static_cast<LONG_PTR>(GetWindowTag(0)));
  // Messages sent while the system creates the window come before this line, and FromHandle
  // answers null for them.
  SetWindowLongPtrW(handle, 0, reinterpret_cast<LONG_PTR>(this));
  // The target's constructor asks the window for its handle, so fHandle must be set by now.
  fDropTarget = new CWinDragTarget(this);
  SyncViewToContent();
}

void CWindow::DestroyNative() {
  if (!fHandle) return;
  // Hiding comes first because it needs the handle and the state bits: it enables the owner again,
  // saves the placement and ends the modal count. The views are deleted while the native window
  // still exists.
  Hide();
  SetTargeting(false, false, false);
  OnHideForDispose();
  DeleteAllSubViews();
  ResetView();
  DestroyNativeWindow();
}

void CWindow::DestroyNativeWindow() {
  fKeyEquivalentPanes.clear();
  fNativeChildPanes.clear();
  // The registration is revoked while the window is alive, as RevokeDragDrop needs its handle.
  if (CWinDragTarget* target = std::exchange(fDropTarget, nullptr)) target->ReleaseAndDelete();
  if (fHandle) {
    SetWindowLongPtrW(fHandle, GWLP_USERDATA, 0);
    // The pointer is cleared before DestroyWindow, so FromHandle no longer finds this object for
    // messages sent during destruction.
    SetWindowLongPtrW(fHandle, 0, 0);
    if (fDeviceContext) ReleaseDC(fHandle, fDeviceContext);
    DestroyWindow(fHandle);
  }
  fHandle = nullptr;
  fParentHandle = nullptr;
  fDeviceContext = nullptr;
  fStartShowCommand = -1;
  // With handles and state cleared, CreateNative can build a new native window for the same
  // object.
  fWinState = 0;
  fFrameOutsets = CRectL(0, 0, 0, 0);
}

// ------------------------------------------------------------ showing

void CWindow::Show() {
  if (fWinState & kWS_DisablesOwner) DisableOwner();
  if ((fWinState & kWS_Modal) && !(fWinState & kWS_ModalCounted)) {
    // The bit lets BeginModal run once for repeated calls to Show, and Hide calls EndModal only if
    // it is set.
    fWinState |= kWS_ModalCounted;
    if (CDesktop* desktop = CDesktop::Get(true)) desktop->BeginModal();
  }
  if (fHandle && !IsWindowVisible(fHandle)) {
    int command = fStartShowCommand;
    // Both -1, for no start-up command, and SW_HIDE, which is 0, fall through to the placement. A
    // disabled window is then shown without activation.
    if (command <= 0) {
      switch (fPlacement.state) {
        case kWinState_Minimized: command = SW_SHOWMINIMIZED; break;
        case kWinState_Maximized: command = SW_SHOWMAXIMIZED; break;
        default: command = IsWindowEnabled(fHandle) ? SW_SHOW : SW_SHOWNOACTIVATE; break;
      }
    }
    ShowWindow(fHandle, command);
    // A window hidden while full screen goes back to full screen.
    if (fPlacement.state == kWinState_FullScreen && fStartShowCommand <= 0) EnterFullScreen(true);
  }
  CView::Show();
  RefreshDefaultRing();
}

void CWindow::Hide() {
  // The owner is enabled before the window hides. Were it still disabled, the system could not
  // activate it and might bring another program's window forward.
  EnableOwner();
  CMessenger::SetActive(false);
  CMessenger::SetEnabled(false);
  // The placement is saved before the window is hidden and leaves full screen, since Show reads
  // the state from it to restore that.
  SavePlacement();
  if (fHandle && IsWindowVisible(fHandle)) {
    if (!(fWinState & kWS_MDIDocument) && GetActiveWindow() == fHandle && IsWindowEnabled(fHandle) && fParentHandle)
      SetActiveWindow(fParentHandle);
    ShowWindow(fHandle, SW_HIDE);
  }
  ExitFullScreen();
  if (fWinState & kWS_ModalCounted) {
    fWinState &= ~kWS_ModalCounted;
    // Clearing the bit first keeps a second Hide from ending the modal state twice.
    if (CDesktop* desktop = CDesktop::Get(false)) desktop->EndModal();
  }
  CView::Hide();
  DeactivateView();
}

void CWindow::Open() {
  fStartShowCommand = -1;
  bool activating = true;
  // Modal, floating and popup windows neither use the start-up command nor count as the first
  // ordinary window.
  const bool ordinary = (fWinState & (kWS_Modal | kWS_Floating | kWS_Popup)) == 0;
  if (ordinary && gOrdinaryWindowsOpened == 0) {
    int command = 0;
    if (CProcess* process = CProcess::GetProcess(); process && process->GetStartupShowCommand(command)) {
      fStartShowCommand = command;
      // With SW_SHOWMINNOACTIVE, for example, activating becomes false: Show passes the command
      // on, and the calls that activate, raise and focus the window are skipped.
      activating = !(command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE || command == SW_SHOWNA);
    }
  }
  if (ordinary) ++gOrdinaryWindowsOpened;
  if (activating) {
    ActivateView();
    Show();
    BringToFront();
    Redraw(true);
    if (CanTakeFocus() && IsEnabled() && IsAvailable()) TakeTarget(false);
  } else {
    Show();
    Redraw(true);
  }
  // The command serves this opening only; a later Show follows the placement again.
  fStartShowCommand = -1;
}

void CWindow::DisableOwner() {
  if (fWinState & kWS_OwnerDisabled) return;
  if (fParentHandle && IsWindowEnabled(fParentHandle)) {
    EnableWindow(fParentHandle, FALSE);
    // The earlier state is remembered for EnableOwner. If another modal window had already
    // disabled the owner, this bit stays clear and closing this window leaves the owner disabled.
    fWinState |= kWS_OwnerWasEnabled;
  } else {
    fWinState &= ~kWS_OwnerWasEnabled;
  }
  fWinState |= kWS_OwnerDisabled;
}

void CWindow::EnableOwner() {
  // Without a matching DisableOwner this does nothing, so Hide can call it for any window.
  if (!(fWinState & kWS_OwnerDisabled)) return;
  fWinState &= ~kWS_OwnerDisabled;
  if (fParentHandle && (fWinState & kWS_OwnerWasEnabled) && !IsWindowEnabled(fParentHandle))
    EnableWindow(fParentHandle, TRUE);
  fWinState &= ~kWS_OwnerWasEnabled;
}

void CWindow::Enable() {
  if (fHandle) EnableWindow(fHandle, TRUE);
  CView::Enable();
}

void CWindow::Disable() {
  CView::Disable();
  if (fHandle) EnableWindow(fHandle, FALSE);
}

void CWindow::ActivateView() {
  ShowFrameActive(true);
  CView::ActivateView();
  Redraw(true);
}

void CWindow::DeactivateView() {
  CView::DeactivateView();
  ShowFrameActive(false);
  Redraw(true);
}

void CWindow::GetBackground(CFillTool& fill, CPointL* origin) const {
  // Without draw tools the caller's fill is left unchanged. The origin pointer may be null.
  if (CDrawTools* tools = GetDrawTools()) fill = *tools->GetFaceFill();
  if (origin) *origin = CPointL{0, 0};
}

void CWindow::DrawTree(const CViewRegion& region) {
  if (fWinState & kWS_ShownAsOne) return DrawSelf(region);
  CView::DrawTree(region);
}

// ------------------------------------------------------------ pending areas

void CWindow::GetInvalidRegion(CRegion& region) const {
  CContext::GetInvalidRegion(region);
  if (!fHandle || !IsVisible()) return;
  // Pending areas live in two places, the context's region and the system's update rectangle, so
  // the two are joined. The final FALSE asks only for the rectangle and does not erase the
  // background.
  RECT update{};
  if (GetUpdateRect(fHandle, &update, FALSE))
    region.UnionWith(CRegion(update.left, update.top, update.right, update.bottom));
}

void CWindow::ValidatePortRegion(const CRegion& region) {
  CContext::ValidatePortRegion(region);
  if (!fHandle || !IsVisible() || region.IsEmpty()) return;
  // The layer keeps one update rectangle per window: validate what the
  // region's box covers.
  const RECT box = region.GetNativeBounds();
  ValidateRect(fHandle, &box);
}

void CWindow::InvalidatePortRegion(const CRegion& region) {
  CContext::InvalidatePortRegion(region);
  if (!fHandle || !IsVisible() || region.IsEmpty()) return;
  const RECT box = region.GetNativeBounds();
  // No background erase is requested; the area is only marked for painting.
  InvalidateRect(fHandle, &box, FALSE);
}

void CWindow::UpdatePortRegionNow(const CRegion& portRegion) {
  CRegion drawn;
  // The pending area is taken before the base class draws, because drawing may validate it and
  // leave nothing to tell which controls were painted over.
  GetInvalidRegion(drawn);
  const bool draws = fHandle && region_intersect_in_place(drawn, portRegion);
  CContext::UpdatePortRegionNow(portRegion);
  if (!draws) return;
  // The window does not clip its children: drawing its views paints over
  // the native controls in the area, which the layer may already have
  // painted. They paint again now, on top.
  const CRectL box = RectOps::FromRECT(drawn.GetNativeBounds());
  for (HWND child = ::GetWindow(fHandle, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT at{};
    GetClientRect(child, &at);
    // The two corners are mapped as a pair of points from the child's coordinates to this
    // window's.
    MapWindowPoints(child, fHandle, reinterpret_cast<POINT*>(&at), 2);
    CRectL over = box;
    if (!RectOps::Intersect(over, RectOps::FromRECT(at))) continue;
    // The overlap is moved into the child's own coordinates. A child at 20, 30 with an overlap of
    // (20, 40, 60, 70) repaints (0, 10, 40, 40).
    const RECT inChild = RectOps::ToRECT(RectOps::Subtract(over, CRectL{at.left, at.top, at.left, at.top}));
    RedrawWindow(child, &inChild, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

// ------------------------------------------------------------ executable

// The run ends only when the target inside the window lets go (an edit
// field holding an invalid value refuses).
bool CWindow::CanEnd() { return !IsInTargetChain() || ResignTargetChain(false); }

void CWindow::OnBegin() {
  try {
    CreateNative();
    // A window run again gets a new native window, but its one-time initialization is not
    // repeated.
    if (!IsInitialized()) InitializeAll();
    // A window with the open-hidden feature is complete at this point but stays hidden until Show
    // or Open is called.
    if (!(fFeatures & kWin_OpenHidden)) Open();
  } catch (...) {
    // A failure in initializing or opening also takes down the native window before the exception
    // reaches the caller.
    OnEnd();
    throw;
  }
}

// Only the native side and the views in it go here. Whether the object itself is deleted follows
// from the auto-delete setting made in InitCommon.
void CWindow::OnEnd() { DestroyNative(); }

}  // namespace Tarvo
