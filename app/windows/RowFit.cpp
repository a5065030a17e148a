/*
 * Shrinks and restores a one-line row from a snapshot of its layout. Take must run while the
 * sub-views stand at their natural places; Fit then computes each placement from that snapshot and
 * not from the present widths, so repeated resizing does not add up errors. The views are held as
 * plain pointers and must outlive their use here.
 */
#include "app/windows/RowFit.h"

#include <algorithm>

#include "framework/windows/CPane.h"

namespace kst {

void RowFit::Take(const Tarvo::CView& row, std::vector<Flexible> flexible) {
  fPlaces.clear();
  for (std::int32_t i = 0; i < row.CountSubViews(); ++i) {
    Tarvo::CView* view = row.GetSubView(i);
    if (!view) continue;
    const Tarvo::CRectL frame = view->GetFrameInSuper();
    fPlaces.push_back({view, frame.left, frame.right - frame.left});
  }
  // Sub-views need not be stored from left to right, but Fit measures each gap between neighbours.
  std::sort(fPlaces.begin(), fPlaces.end(), [](const Place& a, const Place& b) { return a.left < b.left; });
  fFlexible = std::move(flexible);
}

void RowFit::Fit(const Tarvo::CView& row) const {
  if (fPlaces.empty()) return;
  const Place& last = fPlaces.back();
  // With a left margin of 10 and a last control ending at 490, the row needs 500; at 460 wide, 40
  // must be saved.
  const std::int32_t needed = last.left + last.width + fPlaces.front().left;
  std::int32_t over = std::max(0, needed - row.GetFrameWidth());
  std::vector<std::int32_t> widths;
  for (const Place& place : fPlaces) widths.push_back(place.width);
  for (const Flexible& flexible : fFlexible)
    for (std::size_t i = 0; i < fPlaces.size() && over > 0; ++i)
      if (fPlaces[i].view == flexible.view) {
        // To save 40, a control 100 wide with a least of 70 gives 30 and the next flexible one the
        // other 10. One already below its least gives nothing.
        const std::int32_t give = std::clamp(widths[i] - flexible.least, 0, over);
        widths[i] -= give;
        over -= give;
      }
  // Each gap stays as the layout made it.
  std::int32_t x = fPlaces.front().left;
  for (std::size_t i = 0; i < fPlaces.size(); ++i) {
    if (i > 0) x += fPlaces[i].left - (fPlaces[i - 1].left + fPlaces[i - 1].width);
    const Tarvo::CRectL frame = fPlaces[i].view->GetFrameInSuper();
    const Tarvo::CRectL placed{x, frame.top, x + widths[i], frame.bottom};
    if (placed.left != frame.left || placed.right != frame.right) fPlaces[i].view->SetFrameInSuper(placed);
    x += widths[i];
  }
}

}  // namespace kst
