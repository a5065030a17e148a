// The root of a view tree and at the same time the window port the whole
// tree draws through. It keeps the window's pending invalid region (port
// coordinates) and draws it on request under a re-entrant update lock.
#pragma once

#include "framework/draw/CScreenPort.h"
#include "framework/windows/CView.h"

namespace Tarvo {

class CContext : public CView, public CWindowPort {
 public:
  CContext(CMessenger* super, const CRectL& frame, std::uint32_t options, CObjID id);
  ~CContext() override;

  // Names both bases have: the view's hold; reach the port's through
  // a CSystemPort reference.
  using CView::Draw;
  using CView::GetBackground;
  using CView::GetFont;
  using CView::GetState;

  // View overrides.
  CPointL GetPortOffset() const override { return GetSuperOffset(); }
  void GetVisibleRegion(CRegion& region) const override;
  CRectL GetSuperBounds() const override;
  void UpdateNow() override;
  void ResetView() override;

  // Immediately: UpdateNow; otherwise RefreshAll.
  virtual void Redraw(bool immediately);
  using CView::Redraw;
  virtual void FocusAndClip();
  virtual void GetInvalidRegion(CRegion& region) const;
  virtual void ValidatePortRegion(const CRegion& region);
  virtual void InvalidatePortRegion(const CRegion& region);
  // Draws now what is pending inside a port region.
  virtual void UpdatePortRegionNow(const CRegion& portRegion);
  virtual void UpdateNowBatched();
  virtual void CaptureMouse();
  virtual void ReleaseMouse();

  // Port: the window handle comes from the window. Not abstract, so that
  // the sub-views a context deletes when it goes find none.
  HWND GetWindowHandle() const override { return nullptr; }
  HDC DoGetSystemContext() const override;

 protected:
  // Gives back the device context (the window does when its native window goes).
  void ReleasePortContext();

 private:
  CRegion fInvalidRegion;
  mutable HDC fDc = nullptr;
};

}  // namespace Tarvo
