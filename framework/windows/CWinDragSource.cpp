/*
 * Passes both OLE drop-source calls to the drag given at construction and returns its answers to
 * OLE unchanged.
 */
#include "framework/windows/CWinDragSource.h"

#include "framework/windows/CDrag.h"

namespace Tarvo {

HRESULT CWinDragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  return fDrag->QueryContinueDrag(escapePressed != FALSE, keyState);
}

HRESULT CWinDragSource::GiveFeedback(DWORD effect) { return fDrag->GiveFeedback(effect); }

}  // namespace Tarvo
