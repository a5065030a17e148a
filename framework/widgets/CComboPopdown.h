// The pop-up window of a framework-drawn combo box's list: a scroller over
// a combo sheet, as wide as the combo box and as tall as the smaller of its
// item count and its most items shown.
#pragma once

#include "framework/windows/CDialogs.h"

namespace Tarvo {

class CComboBox;
class CComboSheet;
class CScroller;

class CComboPopdown : public CPopup {
 public:
  explicit CComboPopdown(CComboBox* owner);
  ~CComboPopdown() override;

  static CObjID PopdownID();
  static CObjID ScrollerID();
  CComboSheet* GetSheet() const { return fSheet; }
  CComboBox* GetOwner() const { return fOwner; }
  // Asks the pop-down's run to end.
  void Close();

  CPointL GetPopupSize() const override;
  void OnNativeCreated() override;
  void OnHideForDispose() override;

 private:
  CComboBox* fOwner;
  CScroller* fScroller = nullptr;
  CComboSheet* fSheet = nullptr;
};

}  // namespace Tarvo
