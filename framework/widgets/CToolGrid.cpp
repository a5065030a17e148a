#include "framework/widgets/CToolGrid.h"

#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {

const CPointL kToolCell{25, 21};
const CPointL kToolSpacing{1, 1};

}  // namespace

CRectL CToolGrid::InsetsFor(std::int32_t toolFrame) {
  switch (toolFrame) {
    case kToolFrame_LDiv: return CRectL{4, 1, 0, 1};
    case kToolFrame_TDiv: return CRectL{1, 4, 1, 0};
    case kToolFrame_RDiv: return CRectL{0, 1, 3, 1};
    case kToolFrame_BDiv: return CRectL{1, 0, 1, 3};
    default: return CRectL{0, 0, 0, 0};
  }
}

std::int32_t CToolGrid::DividerFor(std::int32_t toolFrame) {
  switch (toolFrame) {
    case kToolFrame_LDiv: return kDividerLeft;
    case kToolFrame_TDiv: return kDividerTop;
    case kToolFrame_RDiv: return kDividerRight;
    case kToolFrame_BDiv: return kDividerBottom;
    default: return kFrameEmpty;
  }
}

CToolGrid::CToolGrid(CView* super, const CLayoutItem& item)
    : CGridPane(super, item, ReadCellCount(item), kToolCell, kToolSpacing,
                InsetsFor(item.GetInt("tool_frame", kToolFrame_Normal))),
      fToolFrame(item.GetInt("tool_frame", kToolFrame_Normal)) {}

CToolGrid::CToolGrid(CView* super, const CPointL& origin, const CPointL& cellCount, std::int32_t toolFrame,
                     std::uint32_t options, std::uint32_t binding, CObjID id)
    : CGridPane(super, origin, cellCount, kToolCell, kToolSpacing, InsetsFor(toolFrame), options, binding, id),
      fToolFrame(toolFrame) {}

void CToolGrid::DrawContents(const CViewRegion& region) {
  const CFrameGraphic divider(GetFrame(), DividerFor(fToolFrame));
  if (CSystemPort* port = GetPort()) port->Draw(divider);
  // The super view shows through everywhere but on the divider line.
  CRegion inside;
  CRegion::Intersect(region.GetRegion(), CRegion(divider.GetInterior()), inside);
  if (inside.IsNotEmpty()) DrawBackground(CViewRegion(region, inside));
}

void CPaneBuilder<CToolGrid>::DefineConstants(CLayoutContext& context) {
  context.DefineConstant("kToolFrame_Normal", kToolFrame_Normal);
  context.DefineConstant("kToolFrame_LDiv", kToolFrame_LDiv);
  context.DefineConstant("kToolFrame_TDiv", kToolFrame_TDiv);
  context.DefineConstant("kToolFrame_RDiv", kToolFrame_RDiv);
  context.DefineConstant("kToolFrame_BDiv", kToolFrame_BDiv);
}

void CPaneBuilder<CToolGrid>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CRectL in = CToolGrid::InsetsFor(item.GetInt("tool_frame", kToolFrame_Normal));
  const CPointL count = CGridPane::ReadCellCount(item);
  if (item.width == kLayoutUnset) item.width = in.left + in.right + count.x * 26 - 1;
  if (item.height == kLayoutUnset) item.height = in.top + in.bottom + count.y * 22 - 1;
  CPaneBuilder<CGridPane>::AdjustSize(super, context);
}

}  // namespace Tarvo
