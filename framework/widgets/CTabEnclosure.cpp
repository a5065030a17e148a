/*
 * Derives an enclosure's window and size from the view its subclass supplies, answering null or a
 * zero size when there is no view.
 */
#include "framework/widgets/CTabEnclosure.h"

#include "framework/windows/CView.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CWindow* CTabEnclosure::GetEnclosingWindow() const {
  const CView* view = GetView();
  return view ? dynamic_cast<CWindow*>(view->GetContext()) : nullptr;
}

CPointL CTabEnclosure::GetSize() const {
  const CView* view = GetView();
  if (!view) return CPointL{0, 0};
  const CRectL b = view->GetBounds();
  return CPointL{b.right - b.left, b.bottom - b.top};
}

}  // namespace Tarvo
