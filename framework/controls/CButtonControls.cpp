#include "framework/controls/CButtonControls.h"

#include <algorithm>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"

namespace Tarvo {

namespace {

// A memory DC with the font selected, for measuring.
class MeasuringDC {
 public:
  explicit MeasuringDC(const CFont* font) : fDC(CreateCompatibleDC(nullptr)) {
    if (fDC && font && font->GetFont()) fOld = SelectObject(fDC, font->GetFont());
  }
  ~MeasuringDC() {
    if (!fDC) return;
    if (fOld) SelectObject(fDC, fOld);
    DeleteDC(fDC);
  }
  MeasuringDC(const MeasuringDC&) = delete;
  MeasuringDC& operator=(const MeasuringDC&) = delete;
  HDC Get() const { return fDC; }

 private:
  HDC fDC;
  HGDIOBJ fOld = nullptr;
};

void DrawButtonFace(CSystemPort* port, const CRectL& frame, bool thick) {
  if (!port) return;
  port->FillRect(frame, CFillTool(CColor(0xF0F0F0), 0));
  port->FrameRect(frame, CDrawTool(CColor(thick ? 0x000000 : 0x808080), thick ? 2 : 1, thick ? 2 : 1, 0));
}

// The label centred on the rectangle's height.
void DrawLabel(CSystemPort* port, const CString& text, const CRectL& rect, const CFont* font, std::int32_t hAlign) {
  if (!port || text.IsEmpty() || !font) return;
  port->DrawTextInRect(text, rect, *font, hAlign, kAlign_Center, 0);
}

}  // namespace

std::int32_t MeasureTextWidth(const CFont* font, const CString& text) {
  if (text.IsEmpty()) return 0;
  MeasuringDC dc(font);
  const std::u16string units = text.ToU16String();
  SIZE size{0, 0};
  if (!dc.Get() || !GetTextExtentPoint32W(dc.Get(), units.c_str(), static_cast<int>(units.size()), &size)) return 0;
  return size.cx;
}

std::int32_t MeasureLineHeight(const CFont* font) {
  MeasuringDC dc(font);
  TEXTMETRICW metrics{};
  if (!dc.Get() || !GetTextMetricsW(dc.Get(), &metrics)) return 13;
  return metrics.tmHeight + metrics.tmExternalLeading;
}

std::int32_t MeasureWrappedHeight(const CFont* font, const CString& text, std::int32_t width) {
  if (text.IsEmpty()) return MeasureLineHeight(font);
  MeasuringDC dc(font);
  const std::u16string units = text.ToU16String();
  RECT box{0, 0, std::max<std::int32_t>(1, width), 0};
  if (!dc.Get() || !DrawTextW(dc.Get(), units.c_str(), static_cast<int>(units.size()), &box,
                              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX))
    return MeasureLineHeight(font);
  return std::max<std::int32_t>(box.bottom - box.top, MeasureLineHeight(font));
}

// ------------------------------------------------------------ push button

CPushButton::CPushButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CFont* font, const CString& text, bool isDefault, bool isCancel, bool registers)
    : CPane(super, frame, options | kView_TabStop, binding, id),
      fText(text),
      fIsDefault(isDefault),
      fIsCancel(isCancel) {
  (void)font;
  if (registers) {
    fRegisteredWith = GetWindow();
    if (fRegisteredWith) fRegisteredWith->AddButton(this);
  }
}

CPushButton::~CPushButton() {
  // Asked again: while a window's own destruction deletes its views, the
  // context is no longer a window and the list is gone with it.
  if (CWindow* window = GetWindow(); window && window == fRegisteredWith) window->RemoveButton(this);
}

std::int32_t CPushButton::GetHeightForFont(const CFont* font) { return MeasureLineHeight(font) + 10; }

bool CPushButton::Press() {
  if (!IsVisible() || !IsEnabled() || !IsViewActive()) return false;
  ++fPressCount;
  DispatchCommand(CCommandMessage(this, GetID()));
  return true;
}

void CPushButton::SetDrawnAsDefault(bool on) {
  if (on == fDrawnAsDefault) return;
  fDrawnAsDefault = on;
  if (IsVisible()) Refresh();
}

void CPushButton::SetText(const CString& text) {
  fText = text;
  if (IsVisible()) Refresh();
}

bool CPushButton::HandleKeyEquivalent(const CKeyboardMessage& message) {
  if (!message.IsKeyEquivalent(GetKeyEquivalent())) return false;
  return Press();
}

void CPushButton::ReleasePrimary(const CInputSample& sample) {
  if (!IsOutsideFrame(sample.position)) Press();
}

void CPushButton::DrawContents(const CViewRegion&) {
  DrawButtonFace(GetPort(), fFrame, fDrawnAsDefault);
  DrawLabel(GetPort(), fText, fFrame, GetFont4(), kAlign_Center);
}

// ------------------------------------------------------------ check box

CCheckButton::CCheckButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           const CFont* font, const CString& text, bool on)
    : CPane(super, frame, options | kView_TabStop, binding, id), fText(text), fOn(on) {
  (void)font;
}

bool CCheckButton::Press() {
  if (!IsVisible() || !IsEnabled() || !IsViewActive()) return false;
  SetOn(!fOn);
  const EButtonValue value = fOn ? EButtonValue::kOn : EButtonValue::kOff;
  CValMsg<EButtonValue> message(this, GetID(), value);
  message.SetValue(fOn ? 1 : 0);
  DispatchValue(message);
  return true;
}

void CCheckButton::SetOn(bool on) {
  if (on == fOn) return;
  fOn = on;
  if (IsVisible()) Refresh();
}

bool CCheckButton::HandleKeyEquivalent(const CKeyboardMessage& message) {
  if (!message.IsKeyEquivalent(GetKeyEquivalent())) return false;
  return Press();
}

void CCheckButton::ReleasePrimary(const CInputSample& sample) {
  if (!IsOutsideFrame(sample.position)) Press();
}

void CCheckButton::DrawContents(const CViewRegion& region) {
  DrawBackground(region);  // around the box and behind the label
  const CRectL box{fFrame.left, fFrame.top + 1, fFrame.left + 13, fFrame.top + 14};
  DrawButtonFace(GetPort(), box, fOn);
  DrawLabel(GetPort(), fText, CRectL{fFrame.left + GetTextPadding(), fFrame.top, fFrame.right, fFrame.bottom},
            GetFont3(), -1);
}

}  // namespace Tarvo
