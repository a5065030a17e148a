#include "framework/controls/CTextPanes.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "platform/WinUser.h"

namespace Tarvo {

// ------------------------------------------------------------ static text

CStaticText::CStaticText(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CString& text)
    : CPane(super, frame, options, binding, id), fText(text) {}

void CStaticText::SetText(const CString& text) {
  fText = text;
  if (IsVisible()) Refresh();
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
  if (fLabelled && fLabelled->AcceptsLabelTracking()) fLabelled->TrackFromLabel(sample.position, 0, 6);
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
  if (fWrap)
    port->DrawTextBox(fText, inside, *font, kAlign_Left, 0);
  else
    port->DrawTextInRect(fText, inside, *font, -1, 0, 0);
}

// ------------------------------------------------------------ text field

CEditString::CEditString(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CFont* font)
    : CPane(super, frame, options, binding, id), fFont(font) {}

std::int32_t CEditString::GetHeightForLines(const CFont* font, std::int32_t lines, bool withBorder) {
  return std::max<std::int32_t>(lines, 1) * MeasureLineHeight(font) + 4 + (withBorder ? 2 : 0);
}

void CEditString::SetText(const CString& text, bool selectAll) {
  fText = text;
  fAllSelected = selectAll;
  if (IsVisible()) Refresh();
}

void CEditString::Changed() {
  fEditing = true;
  DispatchValue(CValueMessage(this, GetID(), fText.GetLength()));
  if (IsVisible()) Refresh();
}

bool CEditString::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (native.message != WM_CHAR) return CPane::HandleKey(message);
  const auto c = static_cast<char32_t>(native.wParam);
  if (c == 8) {  // Backspace
    if (fAllSelected) {
      fText = CString();
    } else if (fText.GetLength() > 0) {
      fText = CString(fText, 0, fText.GetLength() - 1);
    }
    fAllSelected = false;
    Changed();
    return true;
  }
  if (c < 32) return CPane::HandleKey(message);  // Tab, Return, Escape: not text
  const CString typed(c, 1);
  fText = fAllSelected ? typed : CString(fText, typed);
  fAllSelected = false;
  Changed();
  return true;
}

void CEditString::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  port->FillRect(fFrame, CFillTool(CColor(0xFFFFFF), 0));
  port->FrameRect(fFrame, CDrawTool(CColor(0x808080), 1, 1, 0));
  const CFont* font = fFont ? fFont : GetFont3();
  if (font && fText.IsNotEmpty())
    port->DrawTextInRect(fText, CRectL{fFrame.left + 3, fFrame.top, fFrame.right - 3, fFrame.bottom}, *font, -1, 1, 0);
}

}  // namespace Tarvo
