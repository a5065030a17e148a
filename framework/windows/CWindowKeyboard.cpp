// The window's keyboard: native key messages become keyboard messages for
// the current target; what nobody takes comes back to the window, which
// presses its default button on Return and its cancel button on Escape,
// offers mnemonics to its panes, closes on Alt+F4 (Ctrl+F4 when owned) and
// finally lets the views move the focus with Tab.
#include <algorithm>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CWindow.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

// Shared by every window of the process (UI thread only).
WPARAM gLastKeyDown = 0;
std::int32_t gKeyRepeatCount = 0;
bool gLastKeyDownHandled = false;

constexpr std::int32_t kKeyF4 = 103;

bool IsUsable(const CPushButton* button) {
  return button && button->IsVisible() && button->IsEnabled() && button->IsViewActive();
}

BOOL CollectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<CWindow*> ThreadFrameworkWindows() {
  std::vector<HWND> handles;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&handles));
  std::vector<CWindow*> windows;
  for (HWND handle : handles)
    if (CWindow* window = CWindow::FromHandle(handle)) windows.push_back(window);
  return windows;
}

bool IsOfferedKeyEquivalents(const CWindow* window) {
  return (window->GetWindowState() & CWindow::kWS_Floating) && window->IsVisible() && window->IsViewActive() &&
         window->IsEnabled();
}

}  // namespace

// ------------------------------------------------------------ key cues

bool CWindow::AreKeyCuesShown() const {
  if (!fHandle) return false;
  return (SendMessageW(fHandle, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) == 0;
}

void CWindow::ShowKeyCues(bool show) {
  if (!fHandle) return;
  SendMessageW(fHandle, WM_CHANGEUISTATE, show ? 0x20002 : 0x20001, 0);
  if (!(fWinState & kWS_Floating)) ShowFloatingKeyCues(show);
}

bool CWindow::AreFocusCuesShown() const {
  if (!fHandle) return false;
  return (SendMessageW(fHandle, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
}

void CWindow::ShowFocusCues(bool show) {
  if (fHandle) SendMessageW(fHandle, WM_CHANGEUISTATE, show ? 0x10002 : 0x10001, 0);
}

void CWindow::ShowFloatingKeyCues(bool show) {
  if (!fHandle) return;
  for (CWindow* window : ThreadFrameworkWindows())
    if (window != this && (window->GetWindowState() & kWS_Floating) && window->GetParentHandle() == fHandle)
      window->ShowKeyCues(show);
}

// ------------------------------------------------------------ buttons

void CWindow::AddButton(CPushButton* button) {
  if (!button || std::find(fButtons.begin(), fButtons.end(), button) != fButtons.end()) return;
  fButtons.push_back(button);
  if (IsVisible()) RefreshDefaultRing();
}

void CWindow::RemoveButton(CPushButton* button) {
  if (!button) return;
  fButtons.erase(std::remove(fButtons.begin(), fButtons.end(), button), fButtons.end());
  if (IsVisible()) RefreshDefaultRing();
}

CButtonControl* CWindow::GetDefaultButton() const {
  for (CPushButton* button : fButtons)
    if (IsUsable(button) && button->IsDefault()) return button;
  return nullptr;
}

CButtonControl* CWindow::GetCancelButton() const {
  for (CPushButton* button : fButtons)
    if (IsUsable(button) && button->IsCancel()) return button;
  return nullptr;
}

CButtonControl* CWindow::GetActingDefaultButton() const { return FindActingDefaultButton(true); }

void CWindow::SetDefaultButton(CPushButton* button) {
  for (CPushButton* b : fButtons) b->SetDefault(b == button);
  RefreshDefaultRing();
}

void CWindow::SetCancelButton(CPushButton* button) {
  for (CPushButton* b : fButtons) b->SetCancel(b == button);
}

CPushButton* CWindow::FindActingDefaultButton(bool usableOnly) const {
  CPushButton* candidate = dynamic_cast<CPushButton*>(GetDefaultButton());
  const CMessenger* target = CMessenger::GetCurrentTarget();
  for (CPushButton* button : fButtons) {
    if (usableOnly && !IsUsable(button)) continue;
    // A focused push button acts as the default one.
    if (target == static_cast<const CMessenger*>(button)) return button;
    if (!candidate && button->IsDefault()) candidate = button;
  }
  return candidate;
}

void CWindow::ShowDefaultRing(CPushButton* button) {
  if (!button) button = FindActingDefaultButton(false);
  for (CPushButton* b : fButtons) b->SetDrawnAsDefault(b == button);
}

void CWindow::ArrangeDefaultAndCancel() {
  CPushButton* defaultButton = nullptr;
  CPushButton* cancelButton = nullptr;
  for (CPushButton* b : fButtons) {
    if (!defaultButton && b->IsDefault()) defaultButton = b;
    if (!cancelButton && b->IsCancel()) cancelButton = b;
    if (defaultButton && cancelButton) break;
  }
  if (!defaultButton || !cancelButton || defaultButton == cancelButton) return;
  const CRectL a = defaultButton->GetFrameInSuper();
  const CRectL b = cancelButton->GetFrameInSuper();
  defaultButton->SetFrameInSuper(b);
  cancelButton->SetFrameInSuper(a);
}

// ------------------------------------------------------------ key equivalents

bool CWindow::HandleKeyEquivalent(const CKeyboardMessage& message) {
  if (!AreKeyCuesShown()) return false;
  // A copy: acting may change the list.
  const std::vector<CPane*> panes = fKeyEquivalentPanes;
  for (CPane* pane : panes) {
    if (!pane->IsVisible() || !pane->IsEnabled() || !pane->IsViewActive()) continue;
    if (!pane->HasKeyEquivalent() || !message.IsKeyEquivalent(pane->GetKeyEquivalent())) continue;
    if (pane->HandleKeyEquivalent(message)) return true;
  }
  return false;
}

bool CWindow::HandleKeyEquivalentInFloatingWindows(const CKeyboardMessage& message) {
  if (!fHandle) return false;
  for (CWindow* window : ThreadFrameworkWindows())
    if (window != this && window->GetParentHandle() == fHandle && IsOfferedKeyEquivalents(window) &&
        window->HandleKeyEquivalent(message))
      return true;
  return false;
}

bool CWindow::HandleKeyEquivalentInThread(const CKeyboardMessage& message) {
  for (CWindow* window : ThreadFrameworkWindows())
    if (IsOfferedKeyEquivalents(window) && window->HandleKeyEquivalent(message)) return true;
  return false;
}

// ------------------------------------------------------------ translation

void CWindow::ResetKeyRepeat() {
  gLastKeyDown = 0;
  gKeyRepeatCount = 0;
}

bool CWindow::TranslateKeyMessage(const CNativeMessage& m, bool force) {
  const bool keyDown = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  const bool character =
      m.message == WM_CHAR || m.message == WM_DEADCHAR || m.message == WM_SYSCHAR || m.message == WM_SYSDEADCHAR;
  if (!keyDown && !character) {
    ResetKeyRepeat();
  } else if (keyDown) {
    if (m.wParam == gLastKeyDown && gKeyRepeatCount > 0) {
      ++gKeyRepeatCount;
    } else {
      gLastKeyDown = m.wParam;
      gKeyRepeatCount = 1;
    }
  }
  MSG native{GetHandle(), m.message, m.wParam, m.lParam, static_cast<DWORD>(GetMessageTime()), {0, 0}};
  const CKeyboardMessage message(native, keyDown && gKeyRepeatCount > 1);

  if (CTracker* tracker = CTracker::GetCurrent()) {
    if (tracker->WantsKeys() && tracker->IsTracking()) {
      tracker->TrackKey(message);
      return true;
    }
    return false;
  }
  if (force || !gLastKeyDownHandled || !character) {
    // The target's chain when the target lies in this window; otherwise
    // (no target here, or only the process) the window's own.
    CMessenger* target = CMessenger::GetCurrentTarget();
    auto* view = dynamic_cast<CView*>(target);
    if (!view || view->GetWindow() != this) target = this;
    const bool handled = target->DispatchKey(message);
    if (keyDown)
      gLastKeyDownHandled = handled;
    else if (!character)
      gLastKeyDownHandled = false;
    return handled;
  }
  // The character of a key-down that already did its job.
  return true;
}

bool CWindow::HandleKey(const CKeyboardMessage& message) {
  const bool ok = IsVisible() && IsViewActive() && IsEnabled();
  bool handled = false;
  if (ok) {
    if (message.IsReturnKey()) {
      if (CButtonControl* button = GetActingDefaultButton()) handled = button->Press();
    } else if (message.IsEscapeKey()) {
      if (CButtonControl* button = GetCancelButton()) handled = button->Press();
    } else if (!(fWinState & kWS_Floating)) {
      handled = HandleKeyEquivalent(message);
    }
  }
  if (ok && !handled && (fWinState & kWS_CloseBox)) {
    CKeyModifiers closeKey;
    if (fParentHandle)
      closeKey.SetControl(true);
    else
      closeKey.SetOption(true);
    if (message.IsKeyCommand(kKeyF4, closeKey, false)) {
      DispatchCommand(CCommandMessage(this, CObjID("Tarvo/Window/CloseBox")));
      handled = true;
    }
  }
  if (!handled) handled = CView::HandleKey(message);
  return handled;
}

}  // namespace Tarvo
