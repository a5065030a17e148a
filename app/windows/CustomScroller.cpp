#include "app/windows/CustomScroller.h"

#include "framework/core/process/CSliderControl.h"

namespace kst {
namespace {

Tarvo::CPaneBuilder<CustomScroller, Tarvo::CScrollerBuilder> gCustomScrollerBuilder("CustomScroller");

}  // namespace

void CustomScroller::UpdateScrollBars() {
  const std::uint32_t before = GetBarState();
  Tarvo::CScroller::UpdateScrollBars();
  const std::uint32_t after = GetBarState();
  // The base settles both bars, so only the net change of each hidden flag
  // moves the other bar: once per change, however often this runs.
  const std::int32_t t = Tarvo::GetScrollbarMetrics(GetBarStyle()).thickness;
  const auto changed = [&](std::uint32_t flag) -> std::int32_t {
    if ((before & flag) == (after & flag)) return 0;
    return (after & flag) ? t : -t;
  };
  if (const std::int32_t d = changed(kBar_XHidden))
    if (auto* v = dynamic_cast<Tarvo::CView*>(GetVerticalBar())) v->MoveFrameBy(Tarvo::CRectL(0, 0, 0, d));
  if (const std::int32_t d = changed(kBar_YHidden))
    if (auto* h = dynamic_cast<Tarvo::CView*>(GetHorizontalBar())) h->MoveFrameBy(Tarvo::CRectL(0, 0, d, 0));
}

}  // namespace kst
