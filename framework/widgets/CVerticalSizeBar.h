// A size bar of fixed orientation that runs from top to bottom between a left and a right pane,
// its keys named after its sides ("left_id", "right_min" ...).
#pragma once

#include <cstdint>

#include "framework/windows/CSizeBar.h"

namespace Tarvo {

class CVerticalSizeBar : public CSizeBar {
 public:
  CVerticalSizeBar(CView* super, const CLayoutItem& item);
  CVerticalSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                   CObjID leftID, CObjID rightID, std::int32_t snapDirection, std::int32_t limitKind,
                   std::int32_t leftMin, std::int32_t rightMin, bool animated);
};

// Unset sizes: 7 wide and 11 high.
template <>
class CPaneBuilder<CVerticalSizeBar> : public CPaneBuilder<CSizeBar> {
 public:
  explicit CPaneBuilder(const char* name = "CVerticalSizeBar") : CPaneBuilder<CSizeBar>(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CVerticalSizeBar(super, context.GetItem());
  }
};

}  // namespace Tarvo
