/*
 * Collects the areas of a window that need drawing and draws them on demand. Invalidating adds to
 * fInvalidRegion and validating subtracts from it; UpdateNow converts the visible region to port
 * coordinates and passes it to UpdatePortRegionNow, which draws the part that is also pending. The
 * device context is fetched on first need and kept until ReleasePortContext.
 */
#include "framework/windows/CContext.h"

#include "framework/core/data/CCriticalSection.h"
#include "framework/draw/CPortState.h"

namespace Tarvo {

namespace {

// Held while a context draws an area at once; the drawing thread may enter
// it again when a view updates another area while it draws.
CCriticalSection& UpdateLock() {
  static CCriticalSection lock;
  return lock;
}

}  // namespace

CContext::CContext(CMessenger* super, const CRectL& frame, std::uint32_t options, CObjID id)
    : CView(super, nullptr, frame, options, kBind_Sizeable | kBind_PinTopLeft, 0, 0, id) {
  fContext = this;
  fPort = this;
}

CContext::~CContext() {
  // Sub-views go first, while the port part of this object still exists for their destructors.
  DeleteAllSubViews();
  ReleasePortContext();
}

HDC CContext::DoGetSystemContext() const {
  // Without a window fDc stays null, so a later call tries again.
  if (!fDc) {
    if (HWND window = GetWindowHandle()) fDc = GetDC(window);
  }
  return fDc;
}

void CContext::ReleasePortContext() {
  if (!fDc) return;
  // The handle may already be gone with its window; the DC goes either way.
  ReleaseDC(nullptr, fDc);
  fDc = nullptr;
}

void CContext::GetVisibleRegion(CRegion& region) const {
  GetWindowRegion(region);
  PortToLocalRegion(region);
  region_intersect_in_place(region, CRegion(fFrame));
}

CRectL CContext::GetSuperBounds() const {
  CRectL client;
  GetPortFrame(client);
  return client;
}

void CContext::Redraw(bool immediately) { immediately ? UpdateNow() : RefreshAll(); }

void CContext::UpdateNow() {
  CRegion r;
  GetVisibleRegion(r);
  LocalToPortRegion(r);
  UpdatePortRegionNow(r);
  // Pending areas outside the visible region are dropped here too.
  fInvalidRegion.MakeEmpty();
}

void CContext::ResetView() {
  fInvalidRegion.MakeEmpty();
  CView::ResetView();
}

void CContext::FocusAndClip() {
  FocusPort();
  CRegion r;
  GetVisibleRegion(r);
  SetClip(r);
}

void CContext::GetInvalidRegion(CRegion& region) const {
  if (IsVisible()) {
    region = fInvalidRegion;
  } else {
    region.MakeEmpty();
  }
}

void CContext::ValidatePortRegion(const CRegion& region) {
  if (!IsVisible()) return fInvalidRegion.MakeEmpty();
  region_subtract_in_place(fInvalidRegion, region);
}

void CContext::InvalidatePortRegion(const CRegion& region) {
  if (!IsVisible()) return fInvalidRegion.MakeEmpty();
  fInvalidRegion.UnionWith(region);
}

void CContext::UpdatePortRegionNow(const CRegion& portRegion) {
  CCriticalSectionLock lock(&UpdateLock());
  if (!IsVisible()) return fInvalidRegion.MakeEmpty();
  CRegion a;
  GetInvalidRegion(a);
  // With x from 0 to 100 pending and 50 to 150 asked for, 50 to 100 is drawn and 0 to 50 stays
  // pending.
  if (!region_intersect_in_place(a, portRegion)) return;
  CRegion b(a);
  CPortState state(*this);
  // Validated before Draw, so that an area invalidated during the drawing is not subtracted along
  // with it.
  ValidatePortRegion(a);
  PortToLocalRegion(b);
  FocusPort();
  SetClip(b);
  Draw(CViewRegion(this, b));
}

void CContext::UpdateNowBatched() { UpdateNow(); }

void CContext::CaptureMouse() {
  if (HWND window = GetWindowHandle()) SetCapture(window);
}

void CContext::ReleaseMouse() { ReleaseCapture(); }

}  // namespace Tarvo
