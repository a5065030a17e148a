// A native radio button. It is not automatic: a click only sends a
// command named by the button's identifier; a group pane around it (or
// whoever handles the command) turns it on. Unchecked, it is skipped by
// Tab navigation.
#pragma once

#include <cstdint>

#include "framework/controls/CButtonControls.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CRadioButton : public CSystemButton {
 public:
  // "control_font", "tri_state", "button_value" and "button_label".
  CRadioButton(CView* super, const CLayoutItem& item);
  CRadioButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               const CFont* font, const CString& label, EButtonValue value, bool triState);

  // Sends the command; the value is left to the group.
  void Clicked() override;
  bool IsTriState() const override { return fTriState; }
  EButtonValue GetValue() const override;
  void SetValue(EButtonValue value) override;
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }

 protected:
  void NativeCreated() override;

 private:
  const CFont* fFont;
  EButtonValue fValue;  // until the native button exists
  bool fTriState;
};

// Unset sizes: 21 + the label's width (plus "pad_width") by 15 (plus
// "pad_height").
template <>
class CPaneBuilder<CRadioButton> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CRadioButton") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CRadioButton(super, context.GetItem()); }
};

// "CSystemButton" is registered for layouts, but makes no pane.
template <>
class CPaneBuilder<CSystemButton> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CSystemButton") : CPaneClassBuilder(name) {}
  CPane* Create(CView*, CLayoutContext&) override { return nullptr; }
};

}  // namespace Tarvo
