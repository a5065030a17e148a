#include "framework/windows/CMDI.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CWinClass.h"
#include "framework/core/process/ReportErrors.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/layout/CLayoutItem.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

CWindowDescription DescribeFrame(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement,
                                 CObjID id, bool autoOpen) {
  CWindowDescription d;
  d.super = super;
  d.kind = kWin_MDIFrame;
  d.features = features;
  d.placement = placement;
  d.id = id;
  d.autoOpen = autoOpen;
  return d;
}

const CObjID kDefaultPaneID("Tarvo/MDIFrame/MDIPane");

CRectL PaneFrame(CView* super, const CLayoutItem& item) { return GetLayoutInterior(item, super); }

}  // namespace

// ------------------------------------------------------------ frame

CMDIFrame::CMDIFrame(CMessenger* super, const CLayoutItem& item)
    : CWindow(super, kWin_MDIFrame, item), fMDIPaneID(item.GetID("mdi_id", kDefaultPaneID)) {
  TakeProcessMenuBar();
}

CMDIFrame::CMDIFrame(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id,
                     CObjID mdiPaneId, bool autoOpen)
    : CWindow(DescribeFrame(super, features, placement, id, autoOpen)), fMDIPaneID(mdiPaneId) {
  TakeProcessMenuBar();
}

void CMDIFrame::TakeProcessMenuBar() {
  if (CProcess* process = CProcess::GetProcess())
    if (CMenuBar* bar = process->GetMenuBar()) SetMenuBar(bar);
}

CMDIFrame::~CMDIFrame() { CWindow::Dispose(); }

CMDIPane* CMDIFrame::GetMDIPane() const {
  if (fMDIPaneID == CObjID()) return nullptr;
  return dynamic_cast<CMDIPane*>(FindSubViewByID(fMDIPaneID, true));
}

bool CMDIFrame::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == CObjID("Tarvo/Window/CloseBox")) {
    // The frame's close box quits the application.
    if (CProcess* process = CProcess::GetProcess()) process->RequestQuit();
    return true;
  }
  return CWindow::HandleCommand(message);
}

LRESULT CMDIFrame::DefaultProc(const CNativeMessage& m) {
  HWND handle = GetHandle();
  if (!handle) return 0;
  CMDIPane* pane = GetMDIPane();
  HWND client = pane ? pane->GetClientWindow() : nullptr;
  if (!client) return DefWindowProcW(handle, m.message, m.wParam, m.lParam);
  return DefFrameProcW(handle, client, m.message, m.wParam, m.lParam);
}

CMDIFrame* CMDIFrame::FromMessenger(const CMessenger* messenger) {
  if (!messenger) return nullptr;
  return dynamic_cast<CMDIFrame*>(CWindow::FromHandleOrParent(messenger->GetOwnerHandle()));
}

HWND CreateMDIDocumentWindow(CMessenger* super, const std::u16string& title, DWORD style, DWORD exStyle) {
  CMDIFrame* frame = CMDIFrame::FromMessenger(super);
  CMDIPane* pane = frame ? frame->GetMDIPane() : nullptr;
  HWND client = pane ? pane->GetClientWindow() : nullptr;
  if (!client) throw CSystemError(ERROR_INVALID_WINDOW_HANDLE);
  CMDIDocClass* docClass = GetMDIDocClassService().Get(true);
  if (!docClass) throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
  MDICREATESTRUCTW create{docClass->GetName().c_str(),
                          title.c_str(),
                          GetModuleHandleW(nullptr),
                          CW_USEDEFAULT,
                          CW_USEDEFAULT,
                          CW_USEDEFAULT,
                          CW_USEDEFAULT,
                          style & ~static_cast<DWORD>(WS_VISIBLE),
                          static_cast<LPARAM>(exStyle)};
  HWND handle = reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
  if (!handle) {
    const DWORD error = GetLastError();
    throw CSystemError(error ? std::int32_t(error) : std::int32_t(ERROR_NOT_ENOUGH_MEMORY));
  }
  return handle;
}

LRESULT CWindow::HandleMDIActivate(const CNativeMessage& m) {
  HWND handle = GetHandle();
  if (handle && reinterpret_cast<HWND>(m.lParam) == handle)
    ActivateView();
  else if (handle && reinterpret_cast<HWND>(m.wParam) == handle)
    DeactivateView();
  return DefaultProc(m);
}

// ------------------------------------------------------------ pane

CMDIPane::CMDIPane(CView* super, const CLayoutItem& item)
    : CPane(super, item, PaneFrame(super, item), ReadViewOptions(item, 0, kView_InvalidOnActivate, 0),
            ReadViewBinding(item, 0, kBind_PortCoordinates, 0), ReadViewID(item, CObjID())) {
  CreateClient();
}

CMDIPane::CMDIPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id)
    : CPane(super, frame, options | kView_InvalidOnActivate, binding | kBind_PortCoordinates, id) {
  CreateClient();
}

CMDIPane::~CMDIPane() {
  if (fClient) {
    if (CWindow* window = GetWindow()) window->RemoveNativeChildPane(this);
    SetWindowLongPtrW(fClient, GWLP_USERDATA, 0);
    SetWindowLongPtrW(fClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fPreviousProc));
    DestroyWindow(fClient);
    fClient = nullptr;
  }
}

CRectL CMDIPane::FrameInPort() const {
  CRectL r = GetFrame();
  LocalToPortRect(r);
  return r;
}

void CMDIPane::CreateClient() {
  CWindow* window = GetWindow();
  if (!window || !window->GetHandle()) return;
  const CRectL r = FrameInPort();
  CLIENTCREATESTRUCT info{nullptr, 0};
  HWND client = CreateWindowExW(0, u"MDICLIENT", u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, window->GetHandle(),
                                reinterpret_cast<HMENU>(kClientID), GetModuleHandleW(nullptr), &info);
  if (!client) {
    const DWORD error = GetLastError();
    throw CSystemError(error ? std::int32_t(error) : std::int32_t(ERROR_NOT_ENOUGH_MEMORY));
  }
  fClient = client;
  SetWindowLongPtrW(client, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  fPreviousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMDIPane::ClientProc)));
  window->AddNativeChildPane(this);
  ShowWindow(client, IsVisible() ? SW_SHOW : SW_HIDE);
  EnableWindow(client, IsEnabled());
}

bool CMDIPane::IsMDIClient(HWND window) {
  return window && IsWindow(window) && GetWindowLongPtrW(window, GWLP_ID) == kClientID;
}

CMDIPane* CMDIPane::FromClient(HWND window) {
  if (!IsMDIClient(window)) return nullptr;
  return reinterpret_cast<CMDIPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CMDIPane::ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CMDIPane* pane = FromClient(window);
  if (!pane) return 0;
  LRESULT result = 0;
  // No exception crosses the system's window procedure.
  if (!RunReportingErrors([&] { result = pane->DispatchClientMessage(message, wParam, lParam); })) return 0;
  return result;
}

LRESULT CMDIPane::DispatchClientMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const CNativeMessage m{message, wParam, lParam};
  switch (message) {
    case WM_SETFOCUS: return OnSetFocus(m);
    case WM_KILLFOCUS: return OnKillFocus(m);
    case WM_CANCELMODE: return OnCancelMode(m);
    case WM_SETCURSOR: return OnSetCursor(m);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR: return OnKey(m);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR: return OnSystemKey(m);
    case WM_LBUTTONDOWN: return OnLeftButtonDown(m);
    case WM_LBUTTONUP: return OnLeftButtonUp(m);
    case WM_LBUTTONDBLCLK: return OnLeftButtonDoubleClick(m);
    case WM_RBUTTONDOWN: return OnRightButtonDown(m);
    case WM_RBUTTONUP: return OnRightButtonUp(m);
    case WM_RBUTTONDBLCLK: return OnRightButtonDoubleClick(m);
    default: return OnOtherMessage(m);
  }
}

LRESULT CMDIPane::CallPreviousProc(const CNativeMessage& m) {
  if (!fClient || !fPreviousProc) return 0;
  return CallWindowProcW(fPreviousProc, fClient, m.message, m.wParam, m.lParam);
}

LRESULT CMDIPane::OnKey(const CNativeMessage& m) {
  CWindow* window = GetWindow();
  if (window && window->TranslateKeyMessage(m, false)) return 0;
  return CallPreviousProc(m);
}

LRESULT CMDIPane::OnSystemKey(const CNativeMessage& m) {
  if (m.message == WM_SYSKEYDOWN)
    if (CWindow* window = GetWindow()) window->ShowKeyCues(true);
  return OnKey(m);
}

LRESULT CMDIPane::OnSetFocus(const CNativeMessage& m) {
  const LRESULT result = CallPreviousProc(m);
  if (fClient && GetFocus() == fClient) TakeTarget(true);
  return result;
}

void CMDIPane::ResizeFrameBy(const CRectL& delta) {
  CView::ResizeFrameBy(delta);
  if (!fClient) return;
  const CRectL r = FrameInPort();
  MoveWindow(fClient, r.left, r.top, r.right - r.left, r.bottom - r.top, IsWindowVisible(fClient));
}

void CMDIPane::DrawBackground(const CViewRegion&) {
  if (!fClient) return;
  InvalidateRect(fClient, nullptr, FALSE);
  UpdateWindow(fClient);
}

void CMDIPane::AdjustCursor(const CInputState&) { GetArrowCursor().Set(); }

void CMDIPane::OnShow() {
  CPane::OnShow();
  if (fClient) ShowWindow(fClient, SW_SHOW);
}

void CMDIPane::OnHide() {
  if (fClient) ShowWindow(fClient, SW_HIDE);
  CPane::OnHide();
}

void CMDIPane::OnEnable() {
  CPane::OnEnable();
  if (fClient) EnableWindow(fClient, TRUE);
}

void CMDIPane::OnDisable() {
  if (fClient) EnableWindow(fClient, FALSE);
  CPane::OnDisable();
}

HWND CMDIPane::GetContainerHandle() const { return fClient ? fClient : CPane::GetContainerHandle(); }

}  // namespace Tarvo
