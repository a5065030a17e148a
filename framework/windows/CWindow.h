// The framework's top-level native window: the root of a view tree (a
// context), a runnable object (showing a window is executing it) and the
// owner of one native window, whose messages its dispatcher turns into
// painting, sizing, activation and input of the view tree.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/process/CExecutable.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CWindowKinds.h"
#include "framework/windows/CWindowPlacement.h"

namespace Tarvo {

class CButtonControl;
class CLayoutItem;
class CMenuBar;
class CPushButton;
class CRegion;
class CTracker;

// The record a native message is handed to its handler in.
struct CNativeMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class CWindow;
class CWinDragTarget;

// Who gained and who lost activation, handed to every window of the thread
// so that floating windows and their owner look active together.
struct CActivationRecord {
  CWindow* activated = nullptr;
  CWindow* deactivated = nullptr;
  bool active = false;
};

// A window made by code: no layout item, no tips.
struct CWindowDescription {
  CMessenger* super = nullptr;
  std::int32_t kind = kWin_Document;
  std::uint32_t features = kWin_NoFeatures;
  CWindowPlacement placement;
  CObjID id;
  bool autoOpen = false;
};

class CWindow : public CContext, public CExecutable {
 public:
  // Window state bits.
  enum : std::uint32_t {
    kWS_Popup = 0x1,
    kWS_Modal = 0x2,
    kWS_Floating = 0x4,
    kWS_TopmostTool = 0x8,
    kWS_Layered = 0x10,
    kWS_CloseBox = 0x20,
    kWS_Caption = 0x40,
    kWS_Sizable = 0x80,
    kWS_SizeBox = 0x100,
    kWS_LiveResize = 0x200,
    kWS_MaximizeBox = 0x400,
    kWS_MinimizeBox = 0x800,
    kWS_MDIFrame = 0x1000,
    kWS_MDIDocument = 0x2000,
    kWS_DisablesOwner = 0x4000,
    kWS_ModalCounted = 0x8000,
    kWS_OwnerDisabled = 0x10000,
    kWS_Resizing = 0x20000,
    kWS_Moving = 0x40000,
    kWS_InSizeMove = 0x80000,
    kWS_HiddenBySuspend = 0x100000,
    kWS_DeactivatedBySuspend = 0x200000,
    kWS_OwnerWasEnabled = 0x400000,
    kWS_ShownAsOne = 0x2000000,
    kWS_AcceptsFiles = 0x4000000,
    kWS_FullScreen = 0x8000000,
    kWS_FullScreenMain = 0x10000000,
  };

  CWindow(CMessenger* super, const CLayoutItem& item);
  CWindow(CMessenger* super, std::int32_t kind, const CLayoutItem& item);
  explicit CWindow(const CWindowDescription& description);
  ~CWindow() override;

  // The framework window of a native window, or null.
  static CWindow* FromHandle(HWND handle);
  static CWindow* FromHandleOrParent(HWND handle);

  HWND GetWindowHandle() const override { return fHandle; }
  // The window's device context, made again when the native window was
  // shown, hidden, moved or sized since it was made: a device context of
  // this layer keeps the clip and store of its making.
  HDC DoGetSystemContext() const override;

  // Accessors.
  virtual HWND GetParentHandle() const { return fParentHandle; }
  virtual HWND GetHandle() const { return fHandle; }
  virtual HWND GetNativeHandle() const { return fHandle; }
  virtual CWindow* GetOwnerWindow() const;
  virtual bool IsAuxiliary() const { return (fWinState & (kWS_Floating | kWS_TopmostTool | kWS_MDIFrame)) != 0; }
  virtual bool CanTakeFocus() const {
    return (fWinState & (kWS_Floating | kWS_TopmostTool | kWS_Popup | kWS_MDIFrame)) == 0;
  }
  virtual void SetModal(bool on);
  virtual bool IsShownAsOne() const { return (fWinState & kWS_ShownAsOne) != 0; }
  virtual void ShowAsOne(bool on);
  virtual bool AcceptsFiles() const { return (fWinState & kWS_AcceptsFiles) != 0; }
  virtual void GetTitle(CString& title) const;
  virtual void SetTitle(const CString& title);
  virtual void ShowFrameActive(bool active);
  // The tip text of the view under the pointer, from the process; a hook.
  virtual void ShowTipText(const CString&) {}
  virtual void SetLargeIcon(HICON icon);
  virtual void SetSmallIcon(HICON icon);
  virtual void BringToFront();
  virtual void Select();
  virtual void Open();
  virtual void SavePlacement();
  virtual void ApplyPlacement();
  virtual void CreateNative();
  virtual void DestroyNative();
  virtual void UpdateFrameOutsets();
  virtual void SyncViewToContent();
  virtual void ApplyKindAndFeatures(std::int32_t kind, std::uint32_t features);
  virtual void Dispose();
  virtual void DisableOwner();
  virtual void EnableOwner();
  virtual void OnNativeCreated() {}
  virtual void OnHideForDispose() {}
  virtual void CreateNativeWindow(DWORD style, DWORD exStyle);
  virtual void DestroyNativeWindow();
  virtual void AddNativeChildPane(CPane* pane);
  virtual void RemoveNativeChildPane(CPane* pane);

  // Message dispatch: native messages here, the framework's own through the
  // messenger's overload.
  using CContext::Dispatch;
  virtual LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefaultProc(const CNativeMessage& m);
  virtual LRESULT HandleMove(const CNativeMessage& m);
  virtual LRESULT HandleSize(const CNativeMessage& m);
  virtual LRESULT HandleActivate(const CNativeMessage& m);
  virtual LRESULT HandleActivateApp(const CNativeMessage& m);
  virtual LRESULT HandleSetFocus(const CNativeMessage& m);
  virtual LRESULT HandleEnable(const CNativeMessage& m);
  virtual LRESULT HandlePaint(const CNativeMessage& m);
  virtual LRESULT HandleClose(const CNativeMessage& m);
  virtual LRESULT HandleShowWindow(const CNativeMessage& m);
  virtual LRESULT HandleCancelMode(const CNativeMessage& m);
  virtual LRESULT HandleGetMinMaxInfo(const CNativeMessage& m);
  virtual LRESULT HandleWindowPosChanged(const CNativeMessage& m);
  virtual LRESULT HandleNotifyFormat(const CNativeMessage& m);
  virtual LRESULT HandleDisplayChange(const CNativeMessage& m);
  virtual LRESULT HandleNcActivate(const CNativeMessage& m);
  virtual LRESULT HandleEnterSizeMove(const CNativeMessage& m);
  virtual LRESULT HandleExitSizeMove(const CNativeMessage& m);
  virtual LRESULT HandleThemeChanged(const CNativeMessage& m);
  // Commands from controls, menus and accelerators; owner-drawn items;
  // notifications; the menu about to open.
  virtual LRESULT HandleCommandMessage(const CNativeMessage& m);
  virtual LRESULT HandleDrawItem(const CNativeMessage& m);
  virtual LRESULT HandleNotify(const CNativeMessage& m);
  virtual LRESULT HandleInitMenu(const CNativeMessage& m);
  // A menu's modal loop starts or ends; while it waits, the timers'
  // work goes on (WM_ENTERIDLE) and the menus follow what it changed.
  virtual LRESULT HandleMenuLoop(const CNativeMessage& m);
  virtual LRESULT HandleEnterIdle(const CNativeMessage& m);
  // An MDI document gained (lParam is it) or lost (wParam is it) the
  // client's activation: its view follows.
  virtual LRESULT HandleMDIActivate(const CNativeMessage& m);
  // Input messages; the input layer completes them.
  virtual LRESULT HandleKey(const CNativeMessage& m);
  virtual LRESULT HandleMouseMove(const CNativeMessage& m);
  virtual LRESULT HandleMouseButton(const CNativeMessage& m);
  virtual LRESULT HandleMouseWheel(const CNativeMessage& m);
  virtual LRESULT HandleSetCursor(const CNativeMessage& m);

  // Views and context.
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  void ActivateView() override;
  void DeactivateView() override;
  CPointL GetMinSize() const override { return CPointL{16, 16}; }
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawTree(const CViewRegion& region) override;
  void GetInvalidRegion(CRegion& region) const override;
  void ValidatePortRegion(const CRegion& region) override;
  void InvalidatePortRegion(const CRegion& region) override;
  void UpdatePortRegionNow(const CRegion& portRegion) override;

  // Executable.
  bool CanEnd() override;
  void OnBegin() override;
  void OnEnd() override;
  // The application's suspend and resume.
  void Deactivate() override;
  void Activate(bool flag) override;

  // Messenger; where both bases answer, the window decides.
  CMessenger* FindSubByID(CObjID id) override;
  CExecutable* GetExecutable() const override { return const_cast<CWindow*>(this); }
  HWND GetContainerHandle() const override;
  HWND GetOwnerHandle() const override;
  void OnResignTarget() override;
  void OnTargetChanged() override;
  bool HandleCommand(const CCommandMessage& message) override;
  using CView::Draw;
  using CView::GetBackground;
  using CView::GetFont;

  // The panes with keyboard equivalents, offered each keyboard message.
  void RegisterKeyEquivalent(CPane* pane);
  void UnregisterKeyEquivalent(CPane* pane);
  const std::vector<CPane*>& GetKeyEquivalentPanes() const { return fKeyEquivalentPanes; }

  // Keyboard (CWindowKeyboard.cpp): key cues, push buttons with the
  // default and cancel ones, key equivalents, and the native key messages
  // turned into keyboard messages for the current target.
  virtual bool AreKeyCuesShown() const;
  virtual void ShowKeyCues(bool show);
  virtual bool AreFocusCuesShown() const;
  virtual void ShowFocusCues(bool show);
  virtual void AddKeyEquivalentPane(CPane* pane) { RegisterKeyEquivalent(pane); }
  virtual void RemoveKeyEquivalentPane(CPane* pane) { UnregisterKeyEquivalent(pane); }
  virtual void AddButton(CPushButton* button);
  virtual void RemoveButton(CPushButton* button);
  virtual CButtonControl* GetDefaultButton() const;
  virtual CButtonControl* GetCancelButton() const;
  virtual CButtonControl* GetActingDefaultButton() const;
  virtual void SetDefaultButton(CPushButton* button);
  virtual void SetCancelButton(CPushButton* button);
  virtual CPushButton* FindActingDefaultButton(bool usableOnly) const;
  virtual void ShowDefaultRing(CPushButton* button);
  virtual void RefreshDefaultRing() { ShowDefaultRing(nullptr); }
  virtual void ArrangeDefaultAndCancel();
  virtual bool TranslateKeyMessage(const CNativeMessage& m, bool force);
  virtual bool HandleKeyEquivalent(const CKeyboardMessage& message);
  virtual void ShowFloatingKeyCues(bool show);
  virtual bool HandleKeyEquivalentInFloatingWindows(const CKeyboardMessage& message);
  static bool HandleKeyEquivalentInThread(const CKeyboardMessage& message);
  // Whether a menu of a window is open in its modal loop (UI thread): what
  // would raise a window of its own waits for it to close.
  static bool IsInMenuLoop();
  static void ResetKeyRepeat();
  // The window's own keyboard handler, reached when nobody below took the
  // message: Return, Escape, mnemonics, the close keys, then Tab.
  bool HandleKey(const CKeyboardMessage& message) override;
  const std::vector<CPushButton*>& GetButtons() const { return fButtons; }

  // Activation among the thread's windows and their floating windows.
  virtual void BroadcastActivation(WPARAM wParam, LPARAM lParam);
  virtual void ShareActivation(const CActivationRecord& record);
  virtual void EnableFloatingWindows(bool enable);
  // The application got activation back: the process resumes.
  virtual void ResumeApplication();
  virtual void AfterThemeChange();

  // The menu bar (not owned): it is told its window, and commands of its
  // items reach them.
  virtual void SetMenuBar(CMenuBar* bar);
  virtual void RemoveMenuBar();
  virtual void RedrawMenuBar();
  virtual void UpdateMenuBar(bool first, bool second);
  CMenuBar* GetMenuBar() const { return fMenuBar; }

  // The tracker running over one of the window's views (not owned).
  void SetTracker(CTracker* tracker) { fTracker = tracker; }
  CTracker* GetTracker() const { return fTracker; }
  // The drop target of the native window (null without one).
  CWinDragTarget* GetDropTarget() const { return fDropTarget; }

  void SetFeatures(std::uint32_t features);
  std::int32_t GetKind() const { return fKind; }
  std::uint32_t GetFeatures() const { return fFeatures; }
  std::uint32_t GetWindowState() const { return fWinState; }
  // ---------------------------------------------- geometry and placement
  // Content coordinates are the client area's; outer coordinates are the
  // screen's, or the MDI client's for an MDI document. Frame outsets are
  // the window frame less the content rectangle, edge by edge.
  const CWindowPlacement& GetPlacement() const { return fPlacement; }
  void GetPlacement(CWindowPlacement& out) const { out = fPlacement; }
  void SetPlacement(const CWindowPlacement& placement) { fPlacement = placement; }
  // The outsets as last read (no refresh).
  const CRectL& GetFrameOutsets() const { return fFrameOutsets; }
  const CRectL& GetFullScreenRestore() const { return fFullScreenRestore; }
  virtual void GetContentOrigin(CPointL& out) const;
  CPointL ContentOrigin() const;
  virtual void GetMonitorWorkArea(std::int32_t monitor, CRectL& out) const;
  virtual void GetWindowMonitorWorkArea(CRectL& out) const;
  virtual void GetScreenFrame(CRectL& out) const;
  virtual void GetWindowFrame(CRectL& out) const;
  virtual void GetContentRect(CRectL& out) const;
  virtual void ComputePlacedContentRect(CRectL& out);
  // Refreshes the outsets first.
  virtual void GetFrameOutsets(CRectL& out);
  virtual void GetWindowSize(CPointL& out) const;
  virtual void GetContentSize(CPointL& out) const;
  virtual void GetMaxContentSize(CPointL& out) const;
  virtual void GetScreenMargins(CRectL& out) const;
  virtual void GetCurrentWorkArea(CRectL& out) const;
  virtual bool GetZoomedContentRect(CRectL& out);
  virtual void Center(std::int32_t mode);
  virtual void KeepOnScreen(bool allowShrink);
  virtual void ClampToSizeLimits();
  virtual void PlaceInWorkArea(double fx, double fy);
  virtual void SetContentRect(const CRectL& rect);
  virtual void SetWindowFrame(const CRectL& rect);
  virtual void MoveContentEdgesBy(const CRectL& deltas);
  virtual void SetContentSize(std::int32_t width, std::int32_t height);
  virtual void ResizeContentBy(std::int32_t dw, std::int32_t dh);
  virtual void MoveContentTo(const CPointL& point);
  virtual void MoveWindowTo(const CPointL& point);
  virtual void MoveContentBy(const CPointL& delta);
  virtual bool IsWindowMaximized() const { return IsMaximized(); }
  virtual bool IsWindowMinimized() const { return IsMinimized(); }
  virtual void Maximize();
  virtual void Minimize();
  virtual void ShowMaximized();
  virtual void ShowMinimized();
  virtual void ShowRestored();
  virtual void EnterFullScreen(bool option);
  virtual void ExitFullScreen();
  virtual void ToggleFullScreen(bool option);
  virtual bool IsResizing() const { return (fWinState & kWS_Resizing) != 0; }
  virtual bool IsMoving() const { return (fWinState & kWS_Moving) != 0; }
  virtual bool IsFullScreen() const { return (fWinState & kWS_FullScreen) != 0; }
  virtual void SetResizing(bool on);
  virtual void SetMoving(bool on);
  virtual void NotifyResizeBegin();
  virtual void NotifyResizing();
  virtual void NotifyResizeEnd();
  virtual void NotifyMoveBegin();
  virtual void NotifyMoving();
  virtual void NotifyMoveEnd();
  CPointL ContentToOuter(const CPointL& p) const;
  CPointL OuterToContent(const CPointL& p) const;
  CRectL ContentToOuter(const CRectL& r) const;
  CRectL OuterToContent(const CRectL& r) const;
  void ContentToOuter(CRegion& region) const;
  void OuterToContent(CRegion& region) const;
  // ------------------------------------------ end geometry and placement

 protected:
  // Obtains the device context again.
  void RenewDeviceContext() const;

 private:
  void InitCommon();
  // The client rectangle in screen coordinates.
  CRectL ClientScreenRect() const;
  void MoveNativeTo(const CRectL& frame);
  void SizeViewToClient();
  void SendWindowNotice(const char* id, std::uintptr_t value);

 protected:
  // A WM_SIZE (sized) or WM_MOVE: a step of the size-and-move loop, or a
  // whole notice sequence for a change made by the program.
  void NoteGeometryChange(bool sized);
  // The loop ended or was cancelled.
  void EndSizeMoveNotices();

 private:
  HWND fHandle = nullptr;
  HWND fParentHandle = nullptr;
  mutable HDC fDeviceContext = nullptr;
  mutable bool fDcVisible = false;
  mutable RECT fDcRect{0, 0, 0, 0};
  std::int32_t fKind = kWin_Document;
  std::uint32_t fFeatures = 0;
  std::uint32_t fWinState = 0;
  CWindowPlacement fPlacement;
  CRectL fFullScreenRestore{0, 0, 0, 0};
  CRectL fFrameOutsets{0, 0, 0, 0};
  std::vector<CPane*> fKeyEquivalentPanes;
  std::vector<CPushButton*> fButtons;
  std::vector<CPane*> fNativeChildPanes;
  std::int32_t fStartShowCommand = -1;
  std::int8_t fModalChoice = -1;  // SetModal's last answer; -1 while the kind decides
  CMenuBar* fMenuBar = nullptr;
  CTracker* fTracker = nullptr;
  CWinDragTarget* fDropTarget = nullptr;
  CString fPendingTitle;  // given before the native window exists
};

// Installs the framework's window procedures in its window classes (done
// by the first window made; harmless to repeat).
void InstallWindowProcedures();
LRESULT FrameworkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Tarvo
