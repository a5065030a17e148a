#include "framework/controls/CTip.h"

#include <string>

#include "platform/WinCommDlg.h"

namespace Tarvo {

namespace {
CTip* g_currentTip = nullptr;
CTip* g_currentHelp = nullptr;
bool g_tipsEnabled = true;
// The text handed to the tooltip lives until the next request.
std::u16string g_requestText;
}  // namespace

CTip::~CTip() {
  if (g_currentTip == this) g_currentTip = nullptr;
  if (g_currentHelp == this) g_currentHelp = nullptr;
}

void CTip::SetCurrent(CTip* tip) { g_currentTip = g_tipsEnabled ? tip : nullptr; }
CTip* CTip::GetCurrent() { return g_currentTip; }

// The shown tip follows the mouse through the views' UpdateTip; here it
// only drops a tip when tips were switched off.
void CTip::Update() {
  if (!g_tipsEnabled) g_currentTip = nullptr;
}

void CTip::SetCurrentHelp(CTip* help) { g_currentHelp = help; }
CTip* CTip::GetCurrentHelp() { return g_currentHelp; }
void CTip::ClearHelp() { g_currentHelp = nullptr; }

void CTip::AnswerTextRequest(NMTTDISPINFOW& request) {
  g_requestText.clear();
  if (g_currentTip) g_currentTip->GetText().ToWString(g_requestText);
  request.szText[0] = 0;
  request.hinst = nullptr;
  request.lpszText = g_requestText.data();
}

void CTip::SetTipsEnabled(bool on) {
  g_tipsEnabled = on;
  if (!on) g_currentTip = nullptr;
}
bool CTip::AreTipsEnabled() { return g_tipsEnabled; }

}  // namespace Tarvo
