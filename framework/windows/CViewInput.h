// The process-wide input state of the views (hover view, click counting)
// and the free functions of view input.
#pragma once

#include "framework/windows/CInputEvents.h"

namespace Tarvo {

class CView;
class CTip;

// The hover view changes: the tip and help are refreshed, the old view gets
// MouseLeave, the new one MouseEnter(point). Nothing when it is the same.
void SetHoverView(CView* view, const CPointL& point);
void ClearHoverView();
// ResetClickCount: no last-click view, count 0, no button, point (0, 0).
void ResetClickCount();
std::uint32_t GetClickCount();
// The framework window's view under a screen point, in that view's tree;
// null over no framework window or outside its port.
CView* FindViewAtScreenPoint(const CPointL& screenPoint);
void ShowTip(CTip* tip);
void UpdateTips();
// The double-click interval in seconds.
double DoubleClickSeconds();

}  // namespace Tarvo
