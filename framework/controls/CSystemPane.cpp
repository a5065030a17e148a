#include "framework/controls/CSystemPane.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CWindowKinds.h"

namespace Tarvo {

namespace {

// Target, bullseye and redrawn on activation; the pane's own options.
constexpr std::uint32_t kPaneOptions = kView_Target | kView_Bullseye | kView_InvalidOnActivate;

constexpr const char* kEditCommands[] = {
    "tarvo/command/undo",  "tarvo/command/redo",  "tarvo/command/cut",       "tarvo/command/copy",
    "tarvo/command/paste", "tarvo/command/clear", "tarvo/command/selectAll", "tarvo/command/selectNone",
};

// Clears a flag however the scope is left.
class CFlagScope {
 public:
  explicit CFlagScope(bool& flag) : fFlag(flag) { fFlag = true; }
  ~CFlagScope() { fFlag = false; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& fFlag;
};

}  // namespace

CSystemPane::CSystemPane(CView* super, const CLayoutItem& item)
    : CSystemControlPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kPaneOptions, 0),
                         ReadViewBinding(item, 0, kBind_PortCoordinates, 0), ReadViewID(item, CObjID())) {
  ReadViewTips(item, *this);
  CreateNativeControl(*this, u"STATIC", WS_CLIPCHILDREN, 0, nullptr, kWinTag_SystemPane);
}

CSystemPane::CSystemPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id)
    : CSystemControlPane(super, frame, options | kPaneOptions | kView_NoFocusOnClick, binding | kBind_PortCoordinates,
                         id) {
  CreateNativeControl(*this, u"STATIC", WS_CLIPCHILDREN, 0, nullptr, kWinTag_SystemPane);
}

CSystemPane::~CSystemPane() { Dispose(); }

bool CSystemPane::IsSystemPaneWindow(HWND handle) {
  return handle && IsWindow(handle) &&
         static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWLP_ID)) == GetWindowTag(kWinTag_SystemPane);
}

CSystemPane* CSystemPane::FromHandle(HWND handle) {
  if (!IsSystemPaneWindow(handle)) return nullptr;
  auto* control = reinterpret_cast<CSystemControl*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  return dynamic_cast<CSystemPane*>(control);
}

void CSystemPane::SetActivationHook(ActivationHook hook, std::uintptr_t data) {
  fActivationHook = hook;
  fActivationData = data;
}

void CSystemPane::SetTabStopHook(TabStopHook hook, std::uintptr_t data) {
  fTabStopHook = hook;
  fTabStopData = data;
}

void CSystemPane::SetTabFocusHook(TabFocusHook hook, std::uintptr_t data) {
  fTabFocusHook = hook;
  fTabFocusData = data;
}

void CSystemPane::SetResignHook(ResignHook hook, std::uintptr_t data) {
  fResignHook = hook;
  fResignData = data;
}

bool CSystemPane::IsTabStop() const {
  return fTabStopHook ? fTabStopHook(fTabStopData) : CSystemControlPane::IsTabStop();
}

bool CSystemPane::TakeTabFocus(bool forward) {
  if (!BecomeTarget(false)) return false;
  return fTabFocusHook ? fTabFocusHook(forward, fTabFocusData) : false;
}

void CSystemPane::TakeTab(bool forward) { TakeTabFocus(forward); }

bool CSystemPane::TabToFirst(bool forward) {
  CView* next = nullptr;
  if (forward) {
    for (CPane* sub : fSubViews)
      if ((next = sub->FirstTabView())) break;
  } else {
    for (auto it = fSubViews.rbegin(); it != fSubViews.rend() && !next; ++it) next = (*it)->LastTabView();
  }
  if (!next) return false;
  // The target moving into the pane's own sub-views is no loss to report.
  CFlagScope tabbing(fTabbing);
  if (CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(next)) return true;
  return next->BecomeTarget(false);
}

void CSystemPane::OnResignTarget() {
  if (!fTabbing && fResignHook) fResignHook(fResignData);
  CSystemControlPane::OnResignTarget();
}

bool CSystemPane::DidScroll(std::int32_t dx, std::int32_t dy) {
  const bool answer = CSystemControlPane::DidScroll(dx, dy);
  if (!IsVisible()) return answer;
  Refresh();
  return true;
}

void CSystemPane::DrawContents(const CViewRegion&) {
  // The native window and every window inside it repaint at once.
  if (HWND handle = GetControlHandle())
    RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}

void CSystemPane::AdjustCursor(const CInputState&) { GetArrowCursor().Set(); }

bool CSystemPane::IsEditCommand(CObjID id) const {
  if (CMessenger::GetCurrentTarget() != static_cast<const CMessenger*>(this)) return false;
  for (const char* name : kEditCommands)
    if (id == CObjID(name)) return true;
  return false;
}

bool CSystemPane::HandleCommand(const CCommandMessage& message) {
  if (IsEditCommand(message.GetID())) return true;
  return CSystemControlPane::HandleCommand(message);
}

bool CSystemPane::HandleMenu(const CMenuMessage& message) {
  if (IsEditCommand(message.GetID())) {
    message.SetEnabled(false);
    return true;
  }
  return CSystemControlPane::HandleMenu(message);
}

void CSystemPane::OnViewActivate() {
  CSystemControlPane::OnViewActivate();
  if (GetControlHandle() && fActivationHook) fActivationHook(true, fActivationData);
}

void CSystemPane::OnViewDeactivate() {
  if (GetControlHandle() && fActivationHook) fActivationHook(false, fActivationData);
  CSystemControlPane::OnViewDeactivate();
}

LRESULT CSystemPane::HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CSystemControlPane::HandleNativeMessage(message, wParam, lParam);
  if (message == WM_SETFOCUS)
    if (CWindow* window = GetWindow()) window->ShowFocusCues(true);
  return result;
}

LRESULT CSystemPane::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  KeyToWindow(message, wParam, lParam, true);
  return 0;
}

}  // namespace Tarvo
