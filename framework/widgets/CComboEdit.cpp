/*
 * Passes the events of a combo box's text field on to the combo box that owns it. Focus and commit
 * events run the base field first and then tell the owner, while a changed text goes straight to
 * the owner. Flags in fEditFlags can mute the change and commit reports, and with a null owner
 * nothing is reported.
 */
#include "framework/widgets/CComboEdit.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/widgets/CComboBox.h"

namespace Tarvo {

CComboEdit::CComboEdit(CComboBox* owner, CView* super, const CRectL& frame, const CRectL& whiteSpace,
                       std::uint32_t options, std::uint32_t binding, CObjID id, std::uint32_t textOptions,
                       const CFont* font, std::int32_t textAlign, std::int32_t maxCharacters)
    : CEditString(super, frame, whiteSpace, options, binding, id,
                  textOptions & ~std::uint32_t{kEdit_MultiLine | kEdit_AutoGrow}, font, textAlign, maxCharacters),
      fOwner(owner) {
  SetVerticalArrowsToFramework(true);
}

CObjID CComboEdit::EditID() { return CObjID("Tarvo/ComboBox/Edit"); }

void CComboEdit::OnTextChanged() {
  if (fOwner && !(fEditFlags & kFlag_NoChangeMessages)) fOwner->OnTextChanged();
}

bool CComboEdit::Commit() {
  // A commit refused by the base field returns false before the owner hears of it; otherwise the
  // owner's answer becomes the result.
  if (!CEditString::Commit()) return false;
  if (fOwner && !(fEditFlags & kFlag_NoCommitMessages)) return fOwner->OnTextCommitted();
  return true;
}

void CComboEdit::OnBecomeTarget() {
  CEditString::OnBecomeTarget();
  if (fOwner) fOwner->OnEditBegin();
}

void CComboEdit::OnResignTarget() {
  CEditString::OnResignTarget();
  if (fOwner) fOwner->OnEditEnd();
}

bool CComboEdit::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) return true;
  // Return is acted on at WM_CHAR, and the commit comes before the command so that the owner can
  // take the new text first.
  if (fOwner && message.IsReturnKey() && native.message == WM_CHAR) {
    Commit();
    fOwner->SendReturnCommand();
    return true;
  }
  return CEditString::HandleKey(message);
}

}  // namespace Tarvo
