// A drawn button whose background is a button graphic: the graphic sets
// its sizes and paints the look of the button's state and value; the
// button's descendants draw their label or icon into the graphic's
// content rectangle.
#pragma once

#include <cstdint>

#include "framework/widgets/CCustomButton.h"

namespace Tarvo {

class CButtonGraphic;

class CButton : public CCustomButton {
 public:
  // The graphic from "button_style_class" or "button_style"; the frame
  // grows by the graphic's outsets.
  CButton(CView* super, const CLayoutItem& item);
  CButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, EKind kind,
          EButtonValue value, std::int32_t style);
  ~CButton() override;

  CButtonGraphic* GetGraphic() const { return fGraphic; }
  std::int32_t GetStyle() const { return fStyle; }

  virtual void DrawContent(const CRegion&, const CRectL&) {}

  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void DrawContents(const CViewRegion& region) override;
  void Dispose() override;

 private:
  CButtonGraphic* fGraphic = nullptr;
  std::int32_t fStyle = 0;
};

// Unset sizes from the graphic: "interior_width" (else its content width)
// plus its insets, and likewise the height.
template <>
class CPaneBuilder<CButton> : public CPaneBuilder<CCustomButton> {
 public:
  explicit CPaneBuilder(const char* name = "CButton") : CPaneBuilder<CCustomButton>(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CButton(super, context.GetItem()); }
};

// The "CButton" sizing, shared by the builders of its descendants.
void AdjustButtonSize(CLayoutItem& item);

// Draws a button graphic set to `frame` over what lies under `pane`: all of
// the update region when the graphic needs a full backdrop, else only the
// part outside the frame. Answers the graphic's content rectangle.
CRectL DrawButtonGraphic(CView& pane, CSystemPort& port, CButtonGraphic& graphic, const CViewRegion& region,
                         const CRectL& frame);

}  // namespace Tarvo
