#include "framework/widgets/CLiveResizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "framework/windows/CDesktop.h"
#include "framework/windows/CSizeBox.h"
#include "framework/windows/CWindow.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

class LiveResizerMaker : public CLiveResizerMaker {
 public:
  CTracker* MakeResizer(CWindow& window) override { return new CLiveResizer(window); }
};

// Window coordinates are 16-bit on the display.
constexpr std::int32_t kLargestSide = 32767;

std::int32_t ClampSide(std::int64_t v, std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, low, std::max(low, high)));
}

BOOL UpdateOne(HWND window, LPARAM) {
  UpdateWindow(window);
  return TRUE;
}

bool Inside(const CRectL& r, const CPointL& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CLiveResizer::CLiveResizer(CWindow& window) : CTracker(0u, &window), fWindow(window) {}

bool CLiveResizer::OnBegin() {
  if (CDesktop* desktop = CDesktop::Get(true)) {
    desktop->Refresh();
    CMonitor* primary = nullptr;
    for (std::int32_t i = 0; i < desktop->GetMonitorCount() && !primary; ++i)
      if (CMonitor* m = desktop->GetMonitor(i); m && m->IsPrimary()) primary = m;
    if (!primary && desktop->GetMonitorCount() > 0) primary = desktop->GetMonitor(0);
    if (primary) {
      fMonitor = primary->GetBounds();
      fWorkArea = primary->GetWorkArea();
    }
  }
  fWindow.GetContentSize(fStartSize);
  fCurrentSize = fStartSize;
  const CPointL min = fWindow.GetMinSize(), max = fWindow.GetMaxSize();
  fMinimum = CPointL{std::max<std::int32_t>(1, min.x), std::max<std::int32_t>(1, min.y)};
  fMaximum = CPointL{std::min(kLargestSide, max.x), std::min(kLargestSide, max.y)};
  fWindow.SetResizing(true);
  return true;
}

CPointL CLiveResizer::ConstrainOffset(std::int32_t dx, std::int32_t dy, const CKeyModifiers& modifiers) {
  if (!modifiers.Has(CKeyModifiers::kShift)) return CPointL{dx, dy};
  if (modifiers.Has(CKeyModifiers::kOption)) return CPointL{dx, 0};
  if (modifiers.Has(CKeyModifiers::kCommand)) return CPointL{0, dy};
  const std::int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  return ax > ay ? CPointL{dx, 0} : CPointL{0, dy};
}

CPointL CLiveResizer::SizeFor(std::int32_t dx, std::int32_t dy) const {
  return CPointL{ClampSide(std::int64_t(fStartSize.x) + dx, fMinimum.x, fMaximum.x),
                 ClampSide(std::int64_t(fStartSize.y) + dy, fMinimum.y, fMaximum.y)};
}

bool CLiveResizer::OnContinue(bool, bool) {
  CPointL now = GetCurrentState().position;
  CPointL start = GetStart().position;
  const CView& view = fWindow;
  view.LocalToScreen(now);
  view.LocalToScreen(start);
  if (Inside(fMonitor, now) && !fWorkArea.IsEmpty()) {
    now.x = std::clamp(now.x, fWorkArea.left, fWorkArea.right - 1);
    now.y = std::clamp(now.y, fWorkArea.top, fWorkArea.bottom - 1);
  }
  const CPointL offset = ConstrainOffset(now.x - start.x, now.y - start.y, GetCurrentState().modifiers);
  const CPointL size = SizeFor(offset.x, offset.y);
  if (size == fCurrentSize) return true;
  fCurrentSize = size;
  fWindow.SetContentSize(size.x, size.y);
  fWindow.RefreshAll();
  // The window and whatever the smaller size uncovered repaint during the drag.
  fWindow.UpdateNow();
  EnumThreadWindows(GetCurrentThreadId(), &UpdateOne, 0);
  return true;
}

void CLiveResizer::OnFinish(bool) { fWindow.SetResizing(false); }

void InstallLiveResizer() {
  static LiveResizerMaker maker;
  CLiveResizerMaker::Install(&maker);
}

}  // namespace Tarvo
