// A size bar of fixed orientation that runs from left to right between an upper and a lower pane,
// its keys named after its sides ("top_id", "bottom_min" ...).
#pragma once

#include <cstdint>

#include "framework/windows/CSizeBar.h"

namespace Tarvo {

class CHorizontalSizeBar : public CSizeBar {
 public:
  CHorizontalSizeBar(CView* super, const CLayoutItem& item);
  CHorizontalSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                     CObjID topID, CObjID bottomID, std::int32_t snapDirection, std::int32_t limitKind,
                     std::int32_t topMin, std::int32_t bottomMin, bool animated);
};

// Unset sizes: 11 wide and 7 high.
template <>
class CPaneBuilder<CHorizontalSizeBar> : public CPaneBuilder<CSizeBar> {
 public:
  explicit CPaneBuilder(const char* name = "CHorizontalSizeBar") : CPaneBuilder<CSizeBar>(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CHorizontalSizeBar(super, context.GetItem());
  }
};

}  // namespace Tarvo
