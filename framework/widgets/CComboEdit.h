// A framework-drawn text field for a combo box: an edit field whose
// events reach the combo box (editing begins and ends, the text changes
// and is committed, Return sends the combo box's command). Up and Down are
// taken and do nothing, so that they never move the caret.
#pragma once

#include "framework/controls/CTextPanes.h"

namespace Tarvo {

class CComboBox;

class CComboEdit : public CEditString {
 public:
  // A single-line field ("Tarvo/ComboBox/Edit" by convention) whose up and
  // down arrows go to the framework.
  CComboEdit(CComboBox* owner, CView* super, const CRectL& frame, const CRectL& whiteSpace, std::uint32_t options,
             std::uint32_t binding, CObjID id, std::uint32_t textOptions, const CFont* font, std::int32_t textAlign,
             std::int32_t maxCharacters);

  static CObjID EditID();
  CComboBox* GetOwner() const { return fOwner; }

  bool Commit() override;
  bool HandleKey(const CKeyboardMessage& message) override;

 protected:
  void OnTextChanged() override;
  void OnBecomeTarget() override;
  void OnResignTarget() override;

 private:
  CComboBox* fOwner;
};

}  // namespace Tarvo
