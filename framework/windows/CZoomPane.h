// A scale pane with a zoom: limits, a fixed ladder of zoom steps, zooming
// about a point or to a dragged rectangle, fine steps with Alt and the
// wheel, panning with the space bar held, cursors that show what a click
// will do, and a print-size mode.
#pragma once

#include <cstdint>

#include "framework/windows/CScalePane.h"

namespace Tarvo {

class CPixmap;

class CZoomPane : public CScalePane {
 public:
  static constexpr double kDefaultZoomMin = 0.0625;
  static constexpr double kDefaultZoomMax = 16.0;

  CZoomPane(CView* super, const CLayoutItem& item);
  CZoomPane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight);
  CZoomPane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight,
            const CScalePair& scale, const CScalePair& resolution);
  CZoomPane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, std::int32_t contentWidth,
            std::int32_t contentHeight, CObjID id, double zoom = 1.0, double zoomMin = kDefaultZoomMin,
            double zoomMax = kDefaultZoomMax);
  CZoomPane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, std::int32_t contentWidth,
            std::int32_t contentHeight, CObjID id, const CScalePair& scale, const CScalePair& baseResolution,
            const CScalePair& localResolution, double zoom = 1.0, double zoomMin = kDefaultZoomMin,
            double zoomMax = kDefaultZoomMax);
  ~CZoomPane() override;

  // How many zoom panes have the pointer inside (a focused system button
  // leaves the space bar alone while this is not zero).
  static std::int32_t CountPanesWithMouse();

  virtual void SetZoom(double zoom, const CPointL* anchor);
  virtual void ZoomIn(const CPointL* anchor);
  virtual void ZoomOut(const CPointL* anchor);
  virtual void ZoomToRect(const CRectL& viewRect, bool noEnlarge);
  virtual double NextZoomIn(double zoom) const;
  virtual double NextZoomOut(double zoom) const;
  virtual double GetFitZoom() const;
  virtual void ZoomToFit();
  virtual void ZoomToFitNoEnlarge();
  virtual void SetPrintSize(bool on);
  virtual void ZoomActualPixels();
  virtual void UpdateZoomLimits();
  virtual void OnZoomChanged() {}
  virtual void ZoomClick(const CInputSample& sample, bool zoomOut);
  virtual void PanClick(const CInputSample& sample);
  virtual void PlainClick(const CInputSample&) {}

  // Scale pane and view overrides.
  void OnScaleChanged() override;
  void FitScale(bool noEnlarge) override;
  void DrawBoundsBackground(const CViewRegion& region) override;
  void DrawOutsideBackground(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseLeave() override;
  void AdjustCursor(const CInputState& state) override;
  void AdjustCursor2(const CInputState& state) override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample&) override {}
  bool Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) override;

  // Draws `source` of the pixmap into `viewRect` with the port's
  // stretching copy.
  void DrawPixmapRect(CPixmap& pixmap, const CRectL& source, const CRectL& viewRect);

  double GetZoom() const { return fZoom; }
  double GetZoomMin() const { return fZoomMin; }
  double GetZoomMax() const { return fZoomMax; }
  double GetMinZoom() const { return fMinZoom; }
  double GetMaxZoom() const { return fMaxZoom; }
  const CRectL& GetAspectRect() const { return fAspectRect; }
  bool IsPrintSize() const { return fPrintSize != 0; }
  bool IsMouseInside() const { return fMouseInside != 0; }

  // The aspect rectangle <-> the bounds.
  CPointL AspectToView(const CPointL& p, RoundingFunction snap) const;
  CPointL ViewToAspect(const CPointL& p, RoundingFunction snap) const;
  CRectL AspectRectToView(const CRectL& r, RoundingFunction snap) const;
  CRectL ViewRectToAspect(const CRectL& r, RoundingFunction snap) const;
  void AspectRegionToView(CRegion& region, RoundingFunction snap) const;
  void ViewRegionToAspect(CRegion& region, RoundingFunction snap) const;

 protected:
  void UpdateAspectRect();

 private:
  void InitZoom(double zoom, double zoomMin, double zoomMax);
  // The space bar pans here (not when a focused system button would take
  // it as a click).
  bool SpacePans() const;

  double fZoom = 1.0;
  double fZoomMin = kDefaultZoomMin;
  double fZoomMax = kDefaultZoomMax;
  double fMinZoom = kDefaultZoomMin;
  double fMaxZoom = kDefaultZoomMax;
  CRectL fAspectRect;
  std::uint8_t fPrintSize = 0;
  std::uint8_t fMouseInside = 0;
};

template <>
class CPaneBuilder<CZoomPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CZoomPane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CZoomPane(super, context.GetItem()); }
};

CPaneBuilder<CZoomPane>& GetZoomPaneBuilder();

}  // namespace Tarvo
