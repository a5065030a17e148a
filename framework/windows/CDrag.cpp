/*
 * Runs a drag from press to release on top of the tracker's callbacks. Drag resets the per-run
 * state and calls Track; OnBegin and OnContinue hold the drag back until the threshold is passed,
 * then take one of two paths. A system drag spends its whole life inside RunOleDrag, which also
 * fills the result fields. A framework drag calls DragStep for each step, and OnFinish sends the
 * closing event to the last target view. The outline is drawn with not-xor, so each drawing must
 * be matched by one erase at the same point with the same shape.
 */
#include "framework/windows/CDrag.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CScreenPort.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CViewInput.h"
#include "framework/windows/CWinDragObject.h"
#include "framework/windows/CWinDragSource.h"
#include "platform/WinGdi.h"
#include "platform/WinKernel.h"

namespace Tarvo {
namespace {

// The shell's Recycle Bin, which a target names through "TargetCLSID".
constexpr CLSID kRecycleBin = {0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};

// The transfer mode that draws through the pen with not-xor, so drawing an
// outline twice removes it.
constexpr std::int32_t kOutlineMode = 2;

// Reads the start of a medium's global memory; false when the medium holds
// none or too little.
bool ReadGlobal(const STGMEDIUM& medium, void* out, std::size_t bytes) {
  if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) return false;
  // The block may be larger than asked, so only a lower bound is tested; it keeps the copy inside
  // the block.
  if (GlobalSize(medium.hGlobal) < bytes) return false;
  const void* p = GlobalLock(medium.hGlobal);
  if (!p) return false;
  std::memcpy(out, p, bytes);
  GlobalUnlock(medium.hGlobal);
  return true;
}

}  // namespace

// The mask 0x3F drops kDrag_Started (64), so a caller cannot create a drag that is already
// running: options 0x41 leave just kDrag_Ole.
CDrag::CDrag(CView* source, std::uint32_t options)
    : CTracker(0, source ? source->GetContext() : nullptr), fSourceView(source), fDragFlags(options & 0x3F) {
  if (!IsOle()) fDragFlags |= kDrag_Option2;
}

CDrag::~CDrag() {
  if (CWinDragObject* data = std::exchange(fDataObject, nullptr)) {
    // A target may still hold the object; it outlives the drag without it.
    data->DetachDrag();
    data->Release();
  }
  if (fDragImage.hbmpDragImage) DeleteObject(fDragImage.hbmpDragImage);
}

void CDrag::SetDragImage(const SHDRAGIMAGE& image) {
  // Setting the same bitmap again, for instance with a new offset, must not free it.
  if (fDragImage.hbmpDragImage && fDragImage.hbmpDragImage != image.hbmpDragImage)
    DeleteObject(fDragImage.hbmpDragImage);
  fDragImage = image;
}

void CDrag::AddFormats(std::uint32_t count, const FORMATETC* formats) {
  if (!formats) return;
  CWinDragObject* data = GetDataObject();
  for (std::uint32_t i = 0; i < count; ++i) data->AddFormat(formats[i]);
}

// Created on first use and kept for later runs; the caller borrows the pointer, since the
// destructor gives up the drag's reference.
CWinDragObject* CDrag::GetDataObject() {
  if (!fDataObject) fDataObject = new CWinDragObject(this);
  return fDataObject;
}

bool CDrag::Drag(const CInputSample& start, const CPointL& threshold) {
  fOutlineCount = 0;
  fThreshold = threshold;
  fDropped = false;
  fResultEffect = kDragResult_None;
  fPerformedEffect = 0;
  fLastDragResult = S_OK;
  SetDragFlag(kDrag_Started, false);
  Track(start);
  // True means the threshold was passed, even if no target took the drop.
  return (fDragFlags & kDrag_Started) != 0;
}

void CDrag::OnStart() {
  if (IsOle()) return;
  try {
    fDesktopPort = std::make_unique<CDesktopPort>();
  } catch (const CSystemError&) {
    fDesktopPort.reset();  // the drag runs without an outline
  }
}

bool CDrag::OnBegin() {
  if (fOutline.IsEmpty()) {
    const CPointL p = GetStart().position;
    const CRectL outer{p.x - 16, p.y - 16, p.x + 17, p.y + 17};
    // With a press at (100, 100) the default outline is a ring from 84 to 117 on both axes, two
    // pixels thick.
    const CRectL inner{outer.left + 2, outer.top + 2, outer.right - 2, outer.bottom - 2};
    fOutline.SetFrame(outer, inner);
  }
  fTargetView = nullptr;
  // One component of zero or less is enough to start without any movement.
  if (fThreshold.x <= 0 || fThreshold.y <= 0) SetDragFlag(kDrag_Started, true);
  if (!(fDragFlags & kDrag_Started)) return true;
  if (IsOle()) {
    RunOleDrag();
    return false;
  }
  DragStep();
  return true;
}

bool CDrag::OnContinue(bool, bool) {
  if (!(fDragFlags & kDrag_Started)) {
    const CPointL now = GetCurrentState().position;
    const CPointL start = GetStart().position;
    // Each axis counts alone: with a threshold of (4, 4), a move by (3, 3) still waits and (4, 0)
    // starts. Once the flag is set, moving back does not undo it.
    if (std::abs(now.x - start.x) >= fThreshold.x || std::abs(now.y - start.y) >= fThreshold.y)
      SetDragFlag(kDrag_Started, true);
    else
      return true;
  }
  if (IsOle()) {
    RunOleDrag();
    return false;
  }
  DragStep();
  return true;
}

void CDrag::OnFinish(bool aborted) {
  if (IsOle()) return;
  const CPointL here = GetCurrentState().position;
  // The count drops to zero whatever its nesting, so the hooks below run with the outline hidden;
  // a balanced hide and show inside them then goes to -1 and back without drawing.
  if (fOutlineCount > 0) {
    fOutlineCount = 0;
    EraseOutline(here);
  }
  if (fDragFlags & kDrag_Started) {
    CDrop drop(this, GetCurrentState());
    // An aborted drag sends the target the same hook as when the pointer leaves it; a release
    // sends DropHook5.
    if (aborted) {
      if (fTargetView) fTargetView->DropHook4(drop);
    } else if (fTargetView) {
      fTargetView->DropHook5(drop);
    } else {
      OnDropRefused();
    }
  }
  // A hook may have shown the outline again.
  if (fOutlineCount > 0) {
    fOutlineCount = 0;
    EraseOutline(here);
  }
}

void CDrag::OnEnd() { fDesktopPort.reset(); }

void CDrag::SetOutline(const CRegion& region) {
  // The old shape has to be erased before fOutline changes, or its pixels would stay on the
  // screen.
  HideOutline();
  fOutline = region;
  ShowOutline();
}

void CDrag::ShowOutline() {
  if (IsOle()) return;
  // Only the step from 0 to 1 draws, and only the step from 1 to 0 in HideOutline erases, so the
  // calls nest when paired.
  if (fOutlineCount++ == 0) DrawOutline(GetCurrentState().position);
}

void CDrag::HideOutline() {
  if (IsOle()) return;
  if (--fOutlineCount == 0) EraseOutline(GetCurrentState().position);
}

void CDrag::DrawOutline(const CPointL& point) {
  if (!fDesktopPort) return;
  CRegion shape(fOutline);
  const CPointL start = GetStart().position;
  // fOutline stays in screen coordinates at the press point; the copy is shifted by the distance
  // moved, so from (100, 100) to (130, 90) it moves by (30, -10).
  shape.Offset(CPointL{point.x - start.x, point.y - start.y});
  fDesktopPort->ScreenToLocal(shape);
  CDrawTools* tools = GetDrawTools();
  CFillTool* dither = tools ? tools->GetDitherPattern() : nullptr;
  CFillTool fill = dither ? CFillTool(*dither) : CFillTool(kOutlineMode);
  fill.SetMode(kOutlineMode);
  fDesktopPort->FillRegion(shape, fill);
  fDesktopPort->Flush();
}

void CDrag::MoveOutline(const CPointL& from, const CPointL& to) {
  EraseOutline(from);
  DrawOutline(to);
}

void CDrag::DragStep() {
  const CInputState& now = GetCurrentState();
  CView* view = FindViewAtScreenPoint(now.position);
  CDrop drop(this, now);
  if (fOutlineCount < 1) {
    fOutlineCount = 1;
    DrawOutline(now.position);
  } else {
    fOutlineCount = 1;
    MoveOutline(GetPrevious().position, now.position);
  }
  if (view) view = view->FindDropView(drop);
  // A changed target sends DropHook4 to the old view, then DropHook1 and DropHook2 to the new one;
  // an unchanged target gets DropHook2 alone. The outline is hidden around the hooks because
  // anything a view paints under it would spoil the later not-xor erase.
  if (view != fTargetView) {
    if (fTargetView) {
      HideOutline();
      fTargetView->DropHook4(drop);
      ShowOutline();
    }
    fTargetView = view;
    if (view) {
      HideOutline();
      view->DropHook1(drop);
      view->DropHook2(drop);
      ShowOutline();
    }
  } else if (view) {
    HideOutline();
    view->DropHook2(drop);
    ShowOutline();
  }
}

void CDrag::RunOleDrag() {
  // DoDragDrop runs its own mouse loop, so the tracker's hold on the mouse ends first.
  ReleaseMouse();
  CWinDragObject* data = GetDataObject();
  CWinDragSource* source = new CWinDragSource(this);
  try {
    DWORD allowed = 0;
    if (fDragFlags & kDrag_Move) allowed |= DROPEFFECT_MOVE;
    if (fDragFlags & kDrag_Copy) allowed |= DROPEFFECT_COPY;
    if (fDragFlags & kDrag_Link) allowed |= DROPEFFECT_LINK;
    if (HBITMAP bitmap = fDragImage.hbmpDragImage) {
      IDragSourceHelper* helper = nullptr;
      bool taken = false;
      if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                     reinterpret_cast<void**>(&helper))) &&
          helper) {
        taken = SUCCEEDED(helper->InitializeFromBitmap(&fDragImage, data));
        helper->Release();
      }
      // Without a helper that took it, nobody else will free the bitmap.
      if (!taken) DeleteObject(bitmap);
      // Cleared in both cases, because the helper owns the bitmap or it is already deleted; an
      // image therefore serves one system drag.
      fDragImage.hbmpDragImage = nullptr;
    }
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data, source, allowed, &effect);
    fLastDragResult = result;
    // The system loop consumed the mouse input, so the tracker's state is read afresh; setting
    // both states alike leaves no false movement between them.
    const CInputState now(GetCursorPoint(), CKeyModifiers::Current(false), CTimeStamp::Now());
    fCurrent = now;
    fPrevious = now;
    if (result == DRAGDROP_S_DROP) {
      // A target may return no effect yet report one through SetData: effect 0 with a performed
      // DROPEFFECT_MOVE still counts as a move. Where several bits are set, move wins over copy
      // and copy over link.
      const DWORD done = effect | fPerformedEffect;
      if (done) {
        fDropped = true;
        fResultEffect = (done & DROPEFFECT_MOVE)   ? kDragResult_Move
                        : (done & DROPEFFECT_COPY) ? kDragResult_Copy
                        : (done & DROPEFFECT_LINK) ? kDragResult_Link
                                                   : kDragResult_Other;
      } else {
        fDropped = false;
        fResultEffect = kDragResult_None;
        OnDropRefused();
      }
    } else if (result == DRAGDROP_S_CANCEL) {
      fDropped = false;
      fResultEffect = kDragResult_None;
    }
  } catch (...) {
    source->Release();
    throw;
  }
  source->Release();
}

HRESULT CDrag::QueryContinueDrag(bool escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT CDrag::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT CDrag::GetData(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

HRESULT CDrag::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT CDrag::QueryGetData(FORMATETC*) { return DV_E_FORMATETC; }

HRESULT CDrag::SetData(FORMATETC* format, STGMEDIUM* medium, bool release) {
  if (!format || !medium) return E_INVALIDARG;
  const UINT targetClsid = GetDragFormat(2);
  const UINT performed = GetDragFormat(3);
  // A format that failed to register is 0 and must not match a request whose cfFormat is 0.
  if (targetClsid && format->cfFormat == targetClsid) {
    CLSID target{};
    if (!ReadGlobal(*medium, &target, sizeof(target))) return DV_E_FORMATETC;
    if (!IsEqualGUID(target, kRecycleBin)) return DV_E_FORMATETC;
    OnDropToRecycleBin();
  } else if (performed && format->cfFormat == performed) {
    DWORD effect = 0;
    if (!ReadGlobal(*medium, &effect, sizeof(effect))) return DV_E_FORMATETC;
    fPerformedEffect = effect;
  } else {
    return DV_E_FORMATETC;
  }
  // Ownership of the medium passes only on success; after each error return above it remains the
  // caller's to release.
  if (release) ReleaseStgMedium(medium);
  return S_OK;
}

HRESULT CDrag::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (out && in) {
    *out = *in;
    // The answer does not depend on a target device, and a copied pointer would leave two
    // structures sharing one allocation.
    out->ptd = nullptr;
  }
  return DATA_S_SAMEFORMATETC;
}

HRESULT CDrag::EnumFormatEtc(IEnumFORMATETC** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace Tarvo
