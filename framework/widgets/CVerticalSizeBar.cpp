#include "framework/widgets/CVerticalSizeBar.h"

#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

CVerticalSizeBar::CVerticalSizeBar(CView* super, const CLayoutItem& item)
    : CSizeBar(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, 0, 0),
               ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), item.GetID("left_id", CObjID()),
               item.GetID("right_id", CObjID()), kSizeBar_Vertical, item.GetInt("snap_direction", kSizeBar_SnapNone),
               item.GetInt("limit_kind", kSizeBar_LimitNone), item.GetInt("left_min", 0), item.GetInt("right_min", 0),
               item.GetBool("animated", false)) {}

CVerticalSizeBar::CVerticalSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                   CObjID id, CObjID leftID, CObjID rightID, std::int32_t snapDirection,
                                   std::int32_t limitKind, std::int32_t leftMin, std::int32_t rightMin, bool animated)
    : CSizeBar(super, frame, options | kView_InvalidOnActivate, binding, id, leftID, rightID, kSizeBar_Vertical,
               snapDirection, limitKind, leftMin, rightMin, animated) {}

void CPaneBuilder<CVerticalSizeBar>::DefineConstants(CLayoutContext& context) {
  CPaneBuilder<CSizeBar>::DefineConstants(context);
  context.DefineConstant("kVerticalSizeBar_SnapNone", 0);
  context.DefineConstant("kVerticalSizeBar_SnapLeft", 1);
  context.DefineConstant("kVerticalSizeBar_SnapRight", 2);
}

void CPaneBuilder<CVerticalSizeBar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset) item.width = 7;
  if (item.height == kLayoutUnset) item.height = 11;
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
