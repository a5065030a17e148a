#include "framework/widgets/FolderTabs.h"

#include <algorithm>

#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/controls/CMenu.h"
#include "framework/windows/CView.h"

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

void PlaceFolderTabs(const std::vector<std::int32_t>& width, std::int32_t x0, std::int32_t xEnd, std::int32_t overlap,
                     std::int32_t step, std::vector<std::int32_t>& left) {
  const std::size_t n = width.size();
  left.assign(n, 0);
  std::int32_t x = x0, lastLeft = 0, fit = 0;
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = x;
    lastLeft = x - x0;
    fit = lastLeft - std::max(0, x + width[i] - xEnd);
    x += width[i] - overlap;
  }
  if (lastLeft <= 0 || fit >= lastLeft) return;
  std::int32_t minimum = x0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t scaled = (std::int64_t(left[i] - x0) * fit + lastLeft / 2) / lastLeft + x0;
    left[i] = std::max(static_cast<std::int32_t>(scaled), minimum);
    minimum += step;
  }
  std::int32_t maximum = xEnd;
  for (std::size_t i = n; i-- > 0;) {
    left[i] = std::min(left[i] + width[i], maximum) - width[i];
    maximum -= step;
  }
}

void PopUpFlyoutMenu(CView& view, CMenu& menu, const CInputSample& sample, const CRectL& flyout, CMessenger* target,
                     std::uint32_t state, const std::function<void(std::uint32_t)>& setState) {
  if (menu.ClosedSince(sample.time.GetSeconds())) return;
  setState(state | 2u);
  CInputSample at(sample);
  at.position = CPointL{flyout.left + 1, flyout.bottom};
  view.LocalToPort(at.position);
  try {
    menu.Popup(target, at, 0.0, 0.0);
  } catch (...) {
    setState(state & ~4u);
    throw;
  }
  setState(state & ~4u);
}

}  // namespace Tarvo
