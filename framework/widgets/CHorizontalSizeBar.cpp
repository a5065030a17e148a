/*
 * Adapts the general size bar to one orientation: the constructors pass kSizeBar_Horizontal and
 * hand the top and bottom keys or arguments to the base class. The builder adds the snap constants
 * for layouts and fills in missing sizes.
 */
#include "framework/widgets/CHorizontalSizeBar.h"

#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

// Keys left out give empty identifiers, no snapping, no limit and zero minimums.
CHorizontalSizeBar::CHorizontalSizeBar(CView* super, const CLayoutItem& item)
    : CSizeBar(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, 0, 0),
               ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), item.GetID("top_id", CObjID()),
               item.GetID("bottom_id", CObjID()), kSizeBar_Horizontal, item.GetInt("snap_direction", kSizeBar_SnapNone),
               item.GetInt("limit_kind", kSizeBar_LimitNone), item.GetInt("top_min", 0), item.GetInt("bottom_min", 0),
               item.GetBool("animated", false)) {}

// Adds kView_InvalidOnActivate to the caller's options; the layout constructor passes on just what
// ReadViewOptions returns.
CHorizontalSizeBar::CHorizontalSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                       CObjID id, CObjID topID, CObjID bottomID, std::int32_t snapDirection,
                                       std::int32_t limitKind, std::int32_t topMin, std::int32_t bottomMin,
                                       bool animated)
    : CSizeBar(super, frame, options | kView_InvalidOnActivate, binding, id, topID, bottomID, kSizeBar_Horizontal,
               snapDirection, limitKind, topMin, bottomMin, animated) {}

void CPaneBuilder<CHorizontalSizeBar>::DefineConstants(CLayoutContext& context) {
  CPaneBuilder<CSizeBar>::DefineConstants(context);
  context.DefineConstant("kHorizontalSizeBar_SnapNone", 0);
  context.DefineConstant("kHorizontalSizeBar_SnapUp", 1);
  context.DefineConstant("kHorizontalSizeBar_SnapDown", 2);
}

void CPaneBuilder<CHorizontalSizeBar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Only a missing size is replaced, so an item 300 wide with no height becomes 300 by 7. The
  // general adjustment comes last and thus sees both sizes set.
  if (item.width == kLayoutUnset) item.width = 11;
  if (item.height == kLayoutUnset) item.height = 7;
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
