/*
 * Each drag call saves its key state, point and effect, wraps them in a CDrop, finds the view that
 * takes drops there and reports back the effect left in the CDrop. The current target view is held
 * by CView's static, not by this object. DragEnter keeps a reference to the data object for
 * DragOver and DragLeave, which OLE calls without one; ClearDragState drops it.
 */
#include "framework/windows/CWinDragTarget.h"

#include <utility>

#include "framework/windows/CDesktop.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CView.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

// Without a native window the object stays unregistered and receives no drag calls. Drag images
// are optional: each use tests fImages first.
CWinDragTarget::CWinDragTarget(CWindow* window) : fWindow(window) {
  HWND handle = window ? window->GetHandle() : nullptr;
  if (!handle) return;
  if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                              reinterpret_cast<void**>(&fImages))))
    fImages = nullptr;
  if (SUCCEEDED(RegisterDragDrop(handle, this))) fRegistered = handle;
}

// After ReleaseAndDelete fRegistered is already null, so the registration is not revoked twice.
CWinDragTarget::~CWinDragTarget() {
  if (fImages) fImages->Release();
  if (fData) fData->Release();
  if (fRegistered) RevokeDragDrop(fRegistered);
}

void CWinDragTarget::ReleaseAndDelete() {
  // A window that goes during a drag must not stay the desktop's drag window.
  if (CDesktop* desktop = CDesktop::Get(false); desktop && fWindow && desktop->GetDragWindow() == fWindow)
    desktop->SetDragWindow(nullptr);
  fWindow = nullptr;
  // The registration holds a reference of its own; without revoking it
  // the count could never reach zero.
  if (HWND handle = std::exchange(fRegistered, nullptr)) RevokeDragDrop(handle);
  // This may delete the object, so no member may be touched after it.
  Release();
}

// The root is asked at most once: if the point lies on the root itself, its FindDropView has
// already refused and null is returned.
CView* CWinDragTarget::FindDropViewAt(CDrop& drop) const {
  CView& root = *fWindow;
  CPointL point = drop.GetState().position;
  root.ScreenToLocal(point);
  CView* under = root.FindViewAt(point);
  if (CView* view = under ? under->FindDropView(drop) : nullptr) return view;
  // Where no pane takes it the window's own drop handling does, as a
  // window that takes files from other programs takes them anywhere on it.
  return under == &root ? nullptr : root.FindDropView(drop);
}

// Staying on a view sends only DropHook2. A change sends DropHook4 to the old view, then DropHook1
// and DropHook2 to the new one. The static target is set first, so the hooks already see the new
// view.
void CWinDragTarget::MoveTo(CView* current, CView* view, CDrop& drop) {
  CView::SetDragTargetView(view);
  if (view == current) {
    if (view)
      view->DropHook2(drop);
    else
      drop.SetEffect(kDropEffect_None);
    return;
  }
  if (current) current->DropHook4(drop);
  if (view) {
    view->DropHook1(drop);
    view->DropHook2(drop);
  } else {
    drop.SetEffect(kDropEffect_None);
  }
}

HRESULT CWinDragTarget::DragEnter(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) {
  if (!effect) return E_POINTER;
  // The new reference is taken before the old one is released, so the same object passed twice
  // survives.
  if (data) data->AddRef();
  if (fData) fData->Release();
  fData = data;
  fKeyState = keyState;
  fX = point.x;
  fY = point.y;
  fEffect = *effect;
  if (!fWindow) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  CDrop drop(data, keyState, point.x, point.y, *effect);
  CView* current = CView::GetDragTargetView();
  if (fImages) fImages->DragEnter(fWindow->GetHandle(), data, &point, *effect);
  if (CDesktop* desktop = CDesktop::Get()) desktop->SetDragWindow(fWindow);
  drop.ChooseEffect(kDropEffect_None);
  MoveTo(current, FindDropViewAt(drop), drop);
  *effect = drop.GetDropEffect();
  return S_OK;
}

HRESULT CWinDragTarget::DragOver(DWORD keyState, POINT point, DWORD* effect) {
  if (!effect) return E_POINTER;
  fKeyState = keyState;
  fX = point.x;
  fY = point.y;
  fEffect = *effect;
  if (!fWindow) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  CDrop drop(fData, keyState, point.x, point.y, *effect);
  CView* current = CView::GetDragTargetView();
  if (fImages) fImages->DragOver(&point, *effect);
  drop.ChooseEffect(kDropEffect_None);
  CView* view = FindDropViewAt(drop);
  // A view may keep the drag while the pointer is where nobody takes it.
  if (current && !view && current->GetWindow() == fWindow && !current->DropHook3(drop)) {
    drop.ChooseEffect(kDropEffect_None);
    // The search restarts from the current view instead of the pointer. If it also finds nothing,
    // MoveTo leaves the view and sets no effect.
    view = current->FindDropView(drop);
  }
  MoveTo(current, view, drop);
  *effect = drop.GetDropEffect();
  return S_OK;
}

HRESULT CWinDragTarget::DragLeave() {
  CView* current = CView::GetDragTargetView();
  if (fImages) fImages->DragLeave();
  if (fWindow && current && current->GetWindow() == fWindow) {
    // DragLeave has no arguments, so the event is rebuilt from the last saved values.
    CDrop drop(fData, fKeyState, fX, fY, fEffect);
    CView::SetDragTargetView(nullptr);
    current->DropHook4(drop);
  }
  ClearDragState();
  return S_OK;
}

HRESULT CWinDragTarget::Drop(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) {
  if (!effect) return E_POINTER;
  fKeyState = keyState;
  fX = point.x;
  fY = point.y;
  fEffect = *effect;
  if (!fWindow) {
    *effect = DROPEFFECT_NONE;
    ClearDragState();
    return S_OK;
  }
  CDrop drop(data, keyState, point.x, point.y, *effect);
  if (fImages) fImages->Drop(data, &point, *effect);
  drop.ChooseEffect(kDropEffect_None);
  if (CView* view = FindDropViewAt(drop))
    view->DropHook5(drop);
  else
    drop.SetEffect(kDropEffect_None);
  *effect = drop.GetDropEffect();
  ClearDragState();
  return S_OK;
}

void CWinDragTarget::ClearDragState() {
  if (CDesktop* desktop = CDesktop::Get(false)) desktop->SetDragWindow(nullptr);
  // The member is emptied before the release, so a call made back during it finds no stale
  // pointer.
  if (IDataObject* data = std::exchange(fData, nullptr)) data->Release();
  fKeyState = 0;
  fX = 0;
  fY = 0;
  fEffect = 0;
}

}  // namespace Tarvo
