#include "framework/widgets/FolderTabs.h"

#include <algorithm>

#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

namespace {

const CColor kBackTabTitle(75, 75, 75);

}  // namespace

void PaintTabImage(CSystemPort& port, CStateImage* image, const CRectL& rect, const CFillTool* fill) {
  if (!image || rect.IsEmpty()) return;
  const CPicture picture = image->GetFirstImage();
  if (fill)
    port.DrawPictureMask(picture, rect, *fill, false);
  else
    port.DrawPicture(picture, rect);
}

void DrawFolderTab(CSystemPort& port, CDrawTools& tools, const CRectL& r, bool lookFront, CString title,
                   const CFont& font) {
  port.TruncateText(title, font, (r.right - r.left) - 32, kTrim_End, 0);
  const std::int32_t bottom = lookFront ? r.bottom : r.bottom - 1;
  const CRectL leftSlice{r.left, r.top, std::min(r.right, r.left + 17), bottom};
  const CRectL rightSlice{std::max(leftSlice.right, r.right - 28), r.top, r.right, bottom};
  const CRectL centre{leftSlice.right, r.top, rightSlice.left, bottom};
  CFillTool face(*tools.GetFaceFill());
  if (lookFront) {
    PaintTabImage(port, tools.GetTb2FrontLeftFillImage(), leftSlice, &face);
    PaintTabImage(port, tools.GetTb2FrontCenterFillImage(), centre, &face);
    PaintTabImage(port, tools.GetTb2FrontRightFillImage(), rightSlice, &face);
    PaintTabImage(port, tools.GetTb2FrontLeftNoGripImage(), leftSlice, nullptr);
    PaintTabImage(port, tools.GetTb2FrontCenterImage(), centre, nullptr);
    PaintTabImage(port, tools.GetTb2FrontRightImage(), rightSlice, nullptr);
    port.SelectFill(CFillTool(CColor(0, 0, 0), 0));
  } else {
    PaintTabImage(port, tools.GetTb2BackLeftFillImage(), leftSlice, &face);
    PaintTabImage(port, tools.GetTb2BackCenterFillImage(), centre, &face);
    PaintTabImage(port, tools.GetTb2BackRightFillImage(), rightSlice, &face);
    PaintTabImage(port, tools.GetTb2BackLeftImage(), leftSlice, nullptr);
    PaintTabImage(port, tools.GetTb2BackCenterImage(), centre, nullptr);
    PaintTabImage(port, tools.GetTb2BackRightImage(), rightSlice, nullptr);
    port.SelectFill(CFillTool(kBackTabTitle, 0));
  }
  port.DrawTextAt(title, CPointL{r.left + 12, r.bottom - 3}, font, kAlign_Left, 3, kText_FillColor);
}

void DrawFrontTabJoin(CSystemPort& port, const CRectL& r, std::int32_t left, std::int32_t right) {
  const CFillTool white(CColor(255, 255, 255), 0);
  if (r.left > left) port.FillRect(CRectL{left, r.bottom - 1, r.left, r.bottom}, white);
  if (right > r.right) port.FillRect(CRectL{r.right, r.bottom - 1, right, r.bottom}, white);
}

void DrawTabFlyout(CSystemPort& port, CDrawTools& tools, const CRectL& f, bool lively, std::uint32_t state) {
  const CRectL button{f.left - 19, f.top + 3, f.right, f.bottom};
  CFillTool face(*tools.GetFaceFill());
  PaintTabImage(port, tools.GetTb2FlyoutShapeFillImage(), button, &face);
  PaintTabImage(port, tools.GetTb2FlyoutShapeImage(), button, nullptr);
  CStateImage* arrow = tools.GetTb2OptionFlyoutImage();
  if (!arrow) return;
  const CPicture picture = arrow->GetImage(lively, true, (state & 2) != 0, (state & 4) != 0);
  port.DrawPicture(picture, CPointL{button.left + 22, button.top + 2}, 0.0, 0.0, nullptr);
}

}  // namespace Tarvo
