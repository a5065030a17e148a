#include "framework/controls/CTip.h"

namespace Tarvo {

namespace {
CTip* g_currentTip = nullptr;
CTip* g_currentHelp = nullptr;
bool g_tipsEnabled = true;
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

void CTip::SetTipsEnabled(bool on) {
  g_tipsEnabled = on;
  if (!on) g_currentTip = nullptr;
}
bool CTip::AreTipsEnabled() { return g_tipsEnabled; }

}  // namespace Tarvo
