// The layout builders of the button and text-field panes ("CPushButton",
// "CCheckButton", "CEditString", "CEditNumber", "CStaticText", "CRadioPopup",
// "CListSheet", "CCellSheet"): unset sizes from the label or the text keys in
// the control's font, then the pane from the layout item. RegisterControlBuilders
// also registers "CZoomPanel", "CProgressBar" and "CSystemPane".
#pragma once

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CCellSheet.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CListSheet.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/controls/CSystemPane.h"
#include "framework/controls/CTextPanes.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

template <>
class CPaneBuilder<CPushButton> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CPushButton") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

template <>
class CPaneBuilder<CCheckButton> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CCheckButton") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

template <>
class CPaneBuilder<CEditString> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CEditString") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

// Sizes as the text field's.
template <>
class CPaneBuilder<CEditNumber> : public CPaneBuilder<CEditString> {
 public:
  explicit CPaneBuilder(const char* name = "CEditNumber") : CPaneBuilder<CEditString>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override;
};

// A label as wide as its text (wrapped text: at most 256 pixels) and as
// high as its lines, plus the pads.
template <>
class CPaneBuilder<CStaticText> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CStaticText") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

// Makes the builders known to the layout language.
void RegisterControlBuilders();

}  // namespace Tarvo
