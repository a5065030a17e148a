#include "framework/widgets/CRadioButton.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kNativeButtonOptions = kView_Target | kView_Bullseye | kView_TabStop;

CString LabelOf(const CLayoutItem& item) { return CString::FromUTF8(ReadButtonLabel(item, "")); }

}  // namespace

CRadioButton::CRadioButton(CView* super, const CLayoutItem& item)
    : CRadioButton(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, 0, 0),
                   ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), ReadControlFont(item), LabelOf(item),
                   static_cast<EButtonValue>(ReadButtonValue(item, 0)), item.GetBool("tri_state", false)) {
  ReadViewTips(item, *this);
}

CRadioButton::CRadioButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           const CFont* font, const CString& label, EButtonValue value, bool triState)
    : CSystemButton(super, frame, options | kNativeButtonOptions, binding, id, kRadioButton),
      fFont(font ? font : GetFont3()),
      fValue(value),
      fTriState(triState) {
  SetText(label);
  CreateNativeButton(fFont, BS_RADIOBUTTON);
}

void CRadioButton::NativeCreated() {
  CSystemButton::NativeCreated();
  const EButtonValue value = fValue;
  fValue = EButtonValue::kOff;
  SetValue(value);
}

EButtonValue CRadioButton::GetValue() const {
  HWND handle = GetControlHandle();
  if (!handle) return fValue;
  switch (SendMessageW(handle, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return EButtonValue::kOn;
    case BST_INDETERMINATE: return EButtonValue::kNeutral;
    default: return EButtonValue::kOff;
  }
}

void CRadioButton::SetValue(EButtonValue value) {
  if (value == GetValue()) return;
  HWND handle = GetControlHandle();
  if (!handle) {
    fValue = value;
    return;
  }
  const WPARAM check = value == EButtonValue::kOn        ? BST_CHECKED
                       : value == EButtonValue::kNeutral ? BST_INDETERMINATE
                                                         : BST_UNCHECKED;
  SendMessageW(handle, BM_SETCHECK, check, 0);
}

void CRadioButton::Clicked() {
  const CCommandMessage message(this, CKeyModifiers::Current(false), CTimeStamp::Now(), GetID());
  SendCommandToSuper(message);
}

CPointL CRadioButton::GetMinSize() const {
  if (!GetWindow()) return CPointL{0, 0};
  return CPointL{21 + MeasureLabelWidth(fFont, GetText()), 15};
}

void CPaneBuilder<CRadioButton>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset) {
    CString label = LabelOf(item);
    label.Localize();
    item.width = 21 + MeasureLabelWidth(ReadControlFont(item), label) + ReadPadWidth(item, 0);
  }
  if (item.height == kLayoutUnset) item.height = 15 + ReadPadHeight(item, 0);
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
