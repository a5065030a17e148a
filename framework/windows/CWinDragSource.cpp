#include "framework/windows/CWinDragSource.h"

#include "framework/windows/CDrag.h"

namespace Tarvo {

HRESULT CWinDragSource::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CWinDragSource::Release() {
  const ULONG left = --fRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT CWinDragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  return fDrag->QueryContinueDrag(escapePressed != FALSE, keyState);
}

HRESULT CWinDragSource::GiveFeedback(DWORD effect) { return fDrag->GiveFeedback(effect); }

}  // namespace Tarvo
