#include "framework/controls/CButtonControls.h"

#include <algorithm>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CZoomPane.h"
#include "platform/WinGdi.h"
#include "platform/WinUserControls.h"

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

std::int32_t MeasureMaxCharWidth(const CFont* font) {
  MeasuringDC dc(font);
  TEXTMETRICW metrics{};
  if (!dc.Get() || !GetTextMetricsW(dc.Get(), &metrics)) return 8;
  return metrics.tmMaxCharWidth;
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

std::int32_t MeasureLabelWidth(const CFont* font, const CString& label) {
  const std::u16string units = label.ToU16String();
  std::u16string shown;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'&' && i + 1 < units.size()) ++i;
    shown.push_back(units[i]);
  }
  return MeasureTextWidth(font, CString(shown));
}

std::uint32_t MnemonicOf(const CString& label) {
  const std::u16string units = label.ToU16String();
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    if (units[i] != u'&') continue;
    if (units[i + 1] == u'&') {
      ++i;
      continue;
    }
    const char16_t c = units[i + 1];
    return c >= u'A' && c <= u'Z' ? static_cast<std::uint32_t>(c - u'A' + u'a') : c;
  }
  return 0;
}

// ------------------------------------------------------------ native button

CSystemButton::CSystemButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                             EKind kind)
    : CSystemControlPane(super, frame, options | kView_TabStop, binding, id), CButtonControl(kind) {}

void CSystemButton::CreateNativeButton(const CFont* font, DWORD style) {
  CreateNativeControl(*this, u"BUTTON", BS_MULTILINE | BS_NOTIFY | style, 0, font);
}

void CSystemButton::NativeCreated() { SetWindowTextW(GetControlHandle(), fText.ToU16String().c_str()); }

bool CSystemButton::Press() {
  if (!IsVisible() || !IsEnabled() || !IsViewActive()) return false;
  // A field that refuses to give up the target (a value it cannot take)
  // stops the press; the target stays where it is, so that Return in a
  // field presses the default button and typing goes on in the field.
  if (CMessenger::GetCurrentTarget() != static_cast<CMessenger*>(this) &&
      !CMessenger::CanCurrentTargetResign(IsSupressSurrenders()))
    return false;
  Clicked();
  return true;
}

void CSystemButton::SetText(const CString& text) {
  fText = text;
  fText.Localize();
  if (const std::uint32_t mnemonic = MnemonicOf(fText)) SetKeyEquivalent(static_cast<std::int32_t>(mnemonic));
  if (HWND handle = GetControlHandle()) SetWindowTextW(handle, fText.ToU16String().c_str());
  if (IsVisible()) Refresh();
}

bool CSystemButton::HandleCommandNotification(std::uint32_t code) {
  if (code == BN_CLICKED) {
    Clicked();
    return true;
  }
  if (code == BN_SETFOCUS) BecomeTarget(true);
  return false;
}

bool CSystemButton::HandleKeyEquivalent(const CKeyboardMessage& message) {
  if (!message.IsKeyEquivalent(GetKeyEquivalent())) return false;
  return Press();
}

bool CSystemButton::IsTabStop() const {
  // Only the chosen button of a radio group is reached by Tab.
  if (IsRadioButton() && !IsOn()) return false;
  return CSystemControlPane::IsTabStop();
}

void CSystemButton::ReleasePrimary(const CInputSample& sample) {
  // Drawn by the framework only while there is no native button.
  if (!GetControlHandle() && !IsOutsideFrame(sample.position)) Press();
}

LRESULT CSystemButton::HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The second click of a double click is a second press.
  if (message == WM_LBUTTONDBLCLK && GetControlHandle())
    return SendMessageW(GetControlHandle(), WM_LBUTTONDOWN, wParam, lParam);
  return CSystemControlPane::HandleNativeMessage(message, wParam, lParam);
}

LRESULT CSystemButton::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  // Space presses the button unless a zoom pane under the mouse pans with it.
  if (wParam == VK_SPACE && CZoomPane::CountPanesWithMouse() == 0) {
    const LRESULT result = CallNativeDefault(message, wParam, lParam);
    CWindow::ResetKeyRepeat();
    return result;
  }
  return CSystemControlPane::OnNativeKey(message, wParam, lParam);
}

// ------------------------------------------------------------ push button

CPushButton::CPushButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CFont* font, const CString& text, bool isDefault, bool isCancel, bool registers)
    : CSystemButton(super, frame, options, binding, id, kPushButton), fIsDefault(isDefault), fIsCancel(isCancel) {
  SetText(text);
  fDrawnAsDefault = isDefault;
  CreateNativeButton(font ? font : GetFont4(), isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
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

void CPushButton::NativeCreated() {
  CSystemButton::NativeCreated();
  SendMessageW(GetControlHandle(), BM_SETSTYLE,
               BS_MULTILINE | BS_NOTIFY | (fDrawnAsDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), FALSE);
}

void CPushButton::Clicked() {
  ++fPressCount;
  DispatchCommand(CCommandMessage(this, GetID()));
}

void CPushButton::SetDrawnAsDefault(bool on) {
  if (on == fDrawnAsDefault) return;
  fDrawnAsDefault = on;
  if (HWND handle = GetControlHandle()) {
    SendMessageW(handle, BM_SETSTYLE, BS_MULTILINE | BS_NOTIFY | (on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                 IsVisible() ? TRUE : FALSE);
    return;
  }
  if (IsVisible()) Refresh();
}

void CPushButton::DrawContents(const CViewRegion&) {
  if (GetControlHandle()) return;  // the native button draws itself
  DrawButtonFace(GetPort(), fFrame, fDrawnAsDefault);
  DrawLabel(GetPort(), fText, fFrame, GetFont4(), kAlign_Center);
}

// ------------------------------------------------------------ check box

CCheckButton::CCheckButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           const CFont* font, const CString& text, bool on, bool triState)
    : CSystemButton(super, frame, options, binding, id, kCheckButton),
      fValue(on ? EButtonValue::kOn : EButtonValue::kOff),
      fTriState(triState) {
  SetText(text);
  // Not automatic: the framework, not the native box, changes the state.
  CreateNativeButton(font ? font : GetFont3(), triState ? BS_3STATE : BS_CHECKBOX);
}

void CCheckButton::NativeCreated() {
  CSystemButton::NativeCreated();
  SendMessageW(GetControlHandle(), BM_SETCHECK,
               fValue == EButtonValue::kOn        ? BST_CHECKED
               : fValue == EButtonValue::kNeutral ? BST_INDETERMINATE
                                                  : BST_UNCHECKED,
               0);
}

EButtonValue CCheckButton::GetValue() const {
  HWND handle = GetControlHandle();
  if (!handle) return fValue;
  switch (SendMessageW(handle, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return EButtonValue::kOn;
    case BST_INDETERMINATE: return EButtonValue::kNeutral;
    default: return EButtonValue::kOff;
  }
}

void CCheckButton::SetValue(EButtonValue value) {
  if (value != EButtonValue::kOn && value != EButtonValue::kNeutral) value = EButtonValue::kOff;
  if (value == EButtonValue::kNeutral && !fTriState) value = EButtonValue::kOn;
  if (value == GetValue()) return;
  fValue = value;
  if (GetControlHandle()) {
    NativeCreated();
    return;
  }
  if (IsVisible()) Refresh();
}

void CCheckButton::Clicked() {
  const EButtonValue previous = GetValue();
  Toggle();
  DispatchValue(CValMsg<EButtonValue>(this, GetID(), GetValue(), previous));
}

LRESULT CCheckButton::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  // "+" and "=" tick the box, "-" clears it, unless Ctrl is held.
  if (message == WM_CHAR && (wParam == u'+' || wParam == u'-' || wParam == u'=') && GetKeyState(VK_CONTROL) >= 0) {
    const LRESULT result = CallNativeDefault(message, wParam, lParam);
    CWindow::ResetKeyRepeat();
    return result;
  }
  return CSystemButton::OnNativeKey(message, wParam, lParam);
}

void CCheckButton::DrawContents(const CViewRegion& region) {
  if (GetControlHandle()) return;  // the native box draws itself
  DrawBackground(region);          // around the box and behind the label
  const CRectL box{fFrame.left, fFrame.top + 1, fFrame.left + 13, fFrame.top + 14};
  DrawButtonFace(GetPort(), box, IsOn());
  DrawLabel(GetPort(), fText, CRectL{fFrame.left + GetTextPadding(), fFrame.top, fFrame.right, fFrame.bottom},
            GetFont3(), -1);
}

}  // namespace Tarvo
