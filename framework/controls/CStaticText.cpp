#include "framework/controls/CStaticText.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CMouseWait.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {

CStaticText::CStaticText(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CString& text)
    : CPane(super, frame, options, binding, id), fText(text) {
  fText.Localize();
}

void CStaticText::SetText(const CString& text) {
  fText = text;
  fText.Localize();
  if (!(fHotkeyID == CObjID())) SetKeyEquivalent(static_cast<std::int32_t>(MnemonicOf(fText)));
  if (IsVisible()) Refresh();
}

void CStaticText::SetAlignment(std::int32_t alignX, std::int32_t alignY) {
  if (alignX == fAlignX && alignY == fAlignY) return;
  fAlignX = alignX;
  fAlignY = alignY;
  if (IsVisible()) Refresh();
}

void CStaticText::SetTrim(std::int32_t trim) {
  if (trim == fTrim) return;
  fTrim = trim;
  if (IsVisible()) Refresh();
}

void CStaticText::SetHotkeyID(CObjID id) {
  fHotkeyID = id;
  SetKeyEquivalent(id == CObjID() ? 0 : static_cast<std::int32_t>(MnemonicOf(fText)));
  if (IsVisible()) Refresh();
}

CPane* CStaticText::FindPane(CObjID id) const {
  if (id == CObjID()) return nullptr;
  if (auto* pane = dynamic_cast<CPane*>(FindSuperViewByID(id, true))) return pane;
  CWindow* window = GetWindow();
  return window ? dynamic_cast<CPane*>(window->FindSubViewByID(id, true)) : nullptr;
}

CPane* CStaticText::GetHotkeyTarget() const { return FindPane(fHotkeyID); }

CPane* CStaticText::GetScrubTarget() const { return FindPane(fScrubID); }

// The pane a drag scrubs: the named one, else the labelled one.
CPane* CStaticText::ScrubPane() const {
  if (CPane* target = GetScrubTarget()) return target;
  return fLabelled;
}

bool CStaticText::CanScrub() const {
  const CPane* target = ScrubPane();
  return target && target->IsVisible() && target->IsEnabled() && target->AcceptsLabelTracking();
}

CString CStaticText::GetDrawnText() const {
  CString text = fText;
  CSystemPort* port = GetPort();
  const CFont* font = fFont ? fFont : GetFont();
  if (fWrap || fTrim == kTrim_None || !port || !font) return text;
  // The ellipsis goes in only when the text is wider than the label's
  // inside (one pixel in at each side).
  port->TruncateText(text, *font, GetFrameWidth(), fTrim, fHotkeyID == CObjID() ? 0u : std::uint32_t{kText_Mnemonic});
  return text;
}

CPointL CStaticText::GetDefaultSize() const {
  const CFont* font = fFont ? fFont : GetFont();
  const std::int32_t width = std::max<std::int32_t>(1, GetFrameWidth());
  if (fWrap) return CPointL{GetFrameWidth(), MeasureWrappedHeight(font, fText, width - 2)};
  const std::int32_t textWidth = MeasureTextWidth(font, fText);
  // Lines broken at the frame's width, roughly: the whole width over it.
  const std::int32_t lines = fText.IsEmpty() ? 1 : std::max<std::int32_t>(1, (textWidth + width - 1) / width);
  return CPointL{GetFrameWidth(), lines * MeasureLineHeight(font)};
}

void CStaticText::PressPrimary(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled() || !CanScrub()) return;
  if (GetAsyncKeyState(VK_LBUTTON) >= 0) {
    // The button is up already (a press made by code): the scrub begins
    // and ends where it was.
    ScrubPane()->TrackFromLabel(sample.position, 0, 6);
    ScrubPane()->TrackFromLabel(sample.position, 0, 8);
    return;
  }
  CViewTracker tracker(this, kTracker_Idle, 0);
  tracker.TrackValue(sample, 0);
}

bool CStaticText::HandleKeyEquivalent(const CKeyboardMessage& message) {
  CPane* target = GetHotkeyTarget();
  if (!target || !message.IsKeyEquivalent(GetKeyEquivalent())) return false;
  if (auto* button = dynamic_cast<CButtonControl*>(target)) return button->Press();
  return target->BecomeTarget(false);
}

bool CStaticText::TrackBegin(CViewTracker* tracker) {
  if (CPane* target = ScrubPane()) target->TrackFromLabel(tracker->GetCurrentState().position, 0, 6);
  return true;
}

bool CStaticText::TrackContinue(CViewTracker* tracker, bool, bool force) {
  const std::int32_t dx = tracker->GetCurrentState().position.x - tracker->GetPrevious().position.x;
  CPane* target = ScrubPane();
  if (target && (force || dx != 0)) target->TrackFromLabel(tracker->GetCurrentState().position, dx, 7);
  return true;
}

bool CStaticText::TrackIdle(CViewTracker*, const CTimeStamp&) {
  if (CPane* target = ScrubPane()) target->SendValueToSuper(CValueMessage(this, GetID(), kScrubIdle));
  return true;
}

void CStaticText::TrackFinish(CViewTracker* tracker, bool) {
  if (CPane* target = ScrubPane()) target->TrackFromLabel(tracker->GetCurrentState().position, 0, 8);
}

void CStaticText::DrawContents(const CViewRegion& region) {
  // A label has no face of its own: what lies behind it shows around the
  // letters (a buffer has nothing behind it, so it takes the background).
  if (IsDrawBuffered())
    CView::DrawBackground(region);
  else
    DrawBackground(region);
  CSystemPort* port = GetPort();
  const CFont* font = fFont ? fFont : GetFont();
  if (!port || !font || fText.IsEmpty()) return;
  const CRectL inside{fFrame.left + 1, fFrame.top, fFrame.right - 1, fFrame.bottom};
  std::uint32_t flags = 0;
  if (!IsViewActive() || !IsEnabled()) flags |= kText_Disabled;
  if (!(fHotkeyID == CObjID())) flags |= kText_Mnemonic;
  const std::int32_t alignX = fAlignX == kAlign_Center || fAlignX == kAlign_Right ? fAlignX : -1;
  if (fWrap)
    port->DrawTextBox(fText, inside, *font, alignX, flags);
  else
    port->DrawTextInRect(GetDrawnText(), inside, *font, alignX, fAlignY, flags);
}

}  // namespace Tarvo
