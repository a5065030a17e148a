#include "framework/controls/CTip.h"

#include <string>

#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "framework/windows/CView.h"
#include "framework/windows/CWindow.h"
#include "platform/WinCommDlg.h"
#include "platform/WinKernel.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {
CTip* g_currentTip = nullptr;
CTip* g_currentHelp = nullptr;
bool g_tipsEnabled = true;
// When a shown tip was last hidden, for the quick switch to the next.
bool g_recentlyHidden = false;
CTimeStamp g_lastHidden;
// The text handed to the tooltip lives until the next request.
std::u16string g_requestText;

constexpr int kMaxTipWidth = 300;  // longer texts wrap
constexpr double kQuickSwitch = 1.0;
// Buttons and wheel up to the X buttons' double click dismiss; the
// horizontal wheel does not.
constexpr UINT kLastButtonMessage = 0x020D;

void Observe(const MSG& message) { CTip::FilterMessage(message); }
}  // namespace

CTip::~CTip() {
  ForgetTip(this);
  ForgetHelp(this);
  if (fWindow) DestroyWindow(fWindow);
}

bool CTip::IsShown() const { return fWindow && IsWindowVisible(fWindow); }

void CTip::Show(bool quick) {
  g_recentlyHidden = false;
  CString text(fText);
  text.Localize();
  if (fWindow) DestroyWindow(fWindow);
  fWindow = nullptr;
  if (!fView) return;

  CRectL area = fRect;
  if (area.IsEmpty()) fView->GetTipRect(this, area);
  fView->LocalToPortRect(area);
  CWindow* shownIn = fView->GetWindow();
  const HWND owner = shownIn ? shownIn->GetHandle() : nullptr;
  const HWND tool = fView->GetContainerHandle();
  if (!owner || !tool || area.IsEmpty()) return;

  fWindow = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, GetInstanceHandle(), nullptr);
  if (!fWindow) return;
  SendMessageW(fWindow, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);

  std::u16string wide;
  text.ToWString(wide);
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = owner;
  info.rect = RECT{area.left, area.top, area.right, area.bottom};
  info.lpszText = wide.empty() ? LPSTR_TEXTCALLBACKW : wide.data();
  if (tool == owner) {
    info.uFlags = TTF_TRANSPARENT;
    info.uId = static_cast<UINT_PTR>(fKind);
  } else {
    // The view is, or lies in, a native child control: the tool is that child.
    info.uFlags = TTF_IDISHWND | TTF_TRANSPARENT;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
  }
  SendMessageW(fWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  if (quick) SendMessageW(fWindow, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
}

void CTip::Hide() {
  g_recentlyHidden = false;
  if (!fWindow) return;
  SendMessageW(fWindow, TTM_POP, 0, 0);
  const HWND window = fWindow;
  fWindow = nullptr;
  DestroyWindow(window);
}

void CTip::Dismiss() {
  if (IsShown())
    Hide();
  else
    ForgetTip(this);
}

void CTip::RelayEvent(const MSG& message) {
  if (!fWindow || !message.hwnd || message.message != WM_MOUSEMOVE) return;
  DWORD process = 0;
  if (!GetWindowThreadProcessId(message.hwnd, &process) || process != GetCurrentProcessId()) return;
  SendMessageW(fWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
}

void CTip::SetCurrent(CTip* tip) {
  if (!g_tipsEnabled) tip = nullptr;
  if (tip == g_currentTip) return;
  if (CTip* old = g_currentTip) {
    const bool wasShown = old->IsShown();
    old->Hide();
    if (wasShown) {
      g_lastHidden = CTimeStamp::Now();
      g_recentlyHidden = true;
    }
  }
  g_currentTip = tip;
  if (!tip) return;
  CProcess::SetMessageObserver(&Observe);
  const bool quick = g_recentlyHidden && (CTimeStamp::Now() - g_lastHidden).GetSeconds() <= kQuickSwitch;
  tip->Show(quick);
}

CTip* CTip::GetCurrent() { return g_currentTip; }

void CTip::ForgetTip(const CTip* tip) {
  if (tip && tip == g_currentTip) SetCurrent(nullptr);
}

// The current tip follows the mouse through the views' UpdateTip; here it
// only drops a tip when tips were switched off.
void CTip::Update() {
  if (!g_tipsEnabled) SetCurrent(nullptr);
}

void CTip::SetCurrentHelp(CTip* help) {
  if (help == g_currentHelp) return;
  g_currentHelp = help;
  CProcess* process = CProcess::GetProcess();
  if (!process) return;
  CString text;
  CView* view = help ? help->fView : nullptr;
  if (help) {
    text = help->fText;
    text.Localize();
    if (text.IsEmpty() && view) view->HelpHook(help, text);
  }
  // The window that shows the view displays it; none is reached without one.
  process->ShowTipText(text, view);
}
CTip* CTip::GetCurrentHelp() { return g_currentHelp; }
void CTip::ClearHelp() { SetCurrentHelp(nullptr); }

void CTip::ForgetHelp(const CTip* help) {
  if (help && help == g_currentHelp) ClearHelp();
}

void CTip::FilterMessage(const MSG& message) {
  CTip* tip = g_currentTip;
  if (!tip) return;
  tip->RelayEvent(message);
  const bool key = message.message >= WM_KEYDOWN && message.message <= WM_KEYLAST;
  const bool button = message.message >= WM_LBUTTONDOWN && message.message <= kLastButtonMessage;
  if ((key || button) && tip == g_currentTip) tip->Dismiss();
}

void CTip::HandleGetDispInfo(NMTTDISPINFOW& request) {
  // Never a stale text: without a tip the answer is empty.
  g_requestText.clear();
  request.szText[0] = 0;
  request.hinst = nullptr;
  request.lpszText = g_requestText.data();
  CTip* tip = g_currentTip;
  if (!tip || !tip->fView) return;
  CString text(tip->fText);
  tip->fView->TipHook(tip, text);
  if (text.IsEmpty()) return;
  if (tip->fWindow) SendMessageW(tip->fWindow, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
  text.Localize();
  text.ToWString(g_requestText);
  request.lpszText = g_requestText.data();
  request.uFlags |= TTF_DI_SETITEM;
}

void CTip::SetTipsEnabled(bool on) {
  g_tipsEnabled = on;
  if (!on) SetCurrent(nullptr);
}
bool CTip::AreTipsEnabled() { return g_tipsEnabled; }

}  // namespace Tarvo
